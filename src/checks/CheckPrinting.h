#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

class QWidget;
class PrintedCheck;
namespace SQLite {
class Statement;
}

namespace Globals {

// Prints a bank-account transaction as a check: a plain transaction or a further line alone,
// the first line of a transaction of several lines with the lines the user picks. The check
// is the standard check (the account's format 0, through the shared page setup) or the
// account's layout for preprinted stock (formats 1 to 4, through the layout's own page
// setup). Writes nothing.
void printCheckForTransaction(qint64 id);
// Opens the check layout window for format n (0 to 4) within `parent`.
void openCheckFormatWindow(QWidget* parent, qint64 n);

} // namespace Globals

namespace CheckPrinting {

// What the lines of one check give: the record (all but the bank numbers), the bank account
// decided by the first line (-1: no line read) and the net the lines move out of it.
struct Gathered {
    PrintedCheck* check = nullptr; // filled in place
    qint64 bankAccount = -1;
    double netOut = 0;
};
// One transaction line as the check reads it.
struct Line {
    double amount = 0;
    qint64 from = 0;
    qint64 to = 0;
    QString memo;
    QDateTime date;
    qint64 checkNumber = 0;
    qint64 payee = 0;
    qint64 attachedTo = 0;
};
// The line the statement stands on (Transactions columns by name).
Line readLine(SQLite::Statement& row);
// Adds a line: the first decides the bank account (AccountFrom when its amount is 0 or more,
// else AccountTo); every line adds what it moves out of that account.
void addLine(const Line& line, Gathered& into, QStringList& memos);

// "12345 678901 x": routing number before the first blank, account number up to the second.
void splitBankNumber(const QString& bankNo, QString& routing, QString& account);

// Registers the check-print command and the check layout window with the main window, the
// transaction window and the company settings window.
void registerCheckWindows();

} // namespace CheckPrinting
