#pragma once
// The changes of the company's currency table a window open meanwhile must follow, as rows of a
// data-driven test: the table starts as $ (USD, the default, rate 1), E (EUR, 2) and L (GBP, 4),
// the window has the pound chosen at 4, and the row's change is made while it is open.
#include <QString>

class QComboBox;
#include <QStringList>

namespace CurrencyChanges {

inline const QString kDollar = QStringLiteral("CU-1111");
inline const QString kEuro = QStringLiteral("CU-2222");
inline const QString kPound = QStringLiteral("CU-3333");

// Sets the starting table and default.
void setStartingTable();
// Columns: change (QString), ids (QStringList: the IDs listed after it, in order), chosen
// (QString: the ID chosen after it), rate (double: the rate the window holds after it), text
// (QString: the chosen row's text as the list shows it, DEFAULT mark aside).
void addRows();
// The current row's columns.
struct Row {
    QString change;
    QStringList ids;
    QString chosen;
    double rate = 1;
    QString text;
};
Row fetch();
// Makes the change the row names.
void make(const QString& change);
// The currency IDs a window's list offers, in order (None Specified and separators aside).
QStringList listedIDs(const QComboBox* list);

} // namespace CurrencyChanges
