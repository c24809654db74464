#pragma once
// The PayPal history page as the user pastes it: rows of TAB-separated cells, and the
// reading of its date and amount texts. No window and no company file.
#include "import/PastedStatementImport.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace PayPalImport {

struct PastedRows {
    QString text;               // the paste with CR line ends
    QVector<QStringList> rows;  // one per line holding a TAB; cells trimmed, padded to `columns`
    int columns = 0;            // the most TAB-separated fields of any line (at least 1)
    int headingLines = 0;       // the page's heading lines passed over
};

// Splits the paste: CR LF, LF and CR end lines; a line without a TAB gives no row, nor does
// the heading line of the history page (isHeadingLine); NUL characters are dropped.
PastedRows splitRows(const QString& pasted);
// The heading line of the history page ("Date  Time  TimeZone  Name  Type  Status  Gross ..."),
// copied with the rows: it names a Date column and a Gross, Net, Fee or Name column, and none
// of its cells reads as a date or an amount.
bool isHeadingLine(const QStringList& cells);

// A date as the page writes it: "Jan 5, 2015" (month name, day, year; anything after the
// year is ignored), "5 Jan 2015", or a numeric date read as typed dates are. Runs of blanks
// are one separator; a two-digit year is 20yy; the day must exist in its month. Bad when the
// text holds no whole date.
PastedImport::CellRead readDate(const QString& text, QDate& out);

// An amount: "$", "€", "£" and "¥" removed, then the first blank-separated field that reads as
// an amount and is not 0, else the second, else 0 ("25.00 USD", "USD 25.00", "0.00 25.00",
// "-$1.03", "(12.50)" as -12.50, "1,234.56"). Bad when no field reads as an amount.
PastedImport::CellRead readAmount(const QString& text, double& out);

// The columns of each type (-1: no column has it).
struct Columns {
    int payee = -1, date = -1, gross = -1, fee = -1;
};

// A cell that did not read, for the question before the import.
struct BadCell {
    int row = 0;          // 1-based row of the list
    QString column;       // "Date", "Gross" or "Fee"
    QString text;
};

// The payments of the rows: dated today when there is no Date column or the cell is empty
// or bad. A row whose Gross is empty or does not read, or whose Fee does not read, gives no
// payment (an empty Fee is 0); a row of empty cells gives none either. `bad` lists the cells
// that did not read, an empty Gross included.
QVector<PastedImport::Payment> payments(const QVector<QStringList>& rows, const Columns& columns, const QDate& today,
                                        QVector<BadCell>* bad);

} // namespace PayPalImport
