#pragma once
// Braintree merchant-statement lines as the user pastes them: cleaned lines grouped into
// payout records of a date line and N further lines, and the reading of their dates and
// amounts. No window and no company file.
#include "import/PastedStatementImport.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace BraintreeImport {

// The line count of a record: a whole number from MinCount to MaxCount.
inline constexpr int MinCount = 5;
inline constexpr int MaxCount = 99;
inline constexpr int DefaultCount = 9;
// The count the field's text gives; false for any other text (the list then holds no row).
bool readCount(const QString& text, int& count);
// The count the arrows write after `text` moved by `step` (+1 or -1), kept from MinCount to
// MaxCount; a text that is no number gives the default count.
int steppedCount(const QString& text, int step);

// A line without blanks, line feeds and "$" (parentheses stay: "(12.50)" is a negative amount).
QString cleanLine(const QString& line);

// One payout record.
struct Payout {
    int line = 0;          // 1-based line of the pasted text where the record starts
    QString date;          // the cleaned date line
    double gross = 0;      // offsets 1 and 5
    double fees = 0;       // offsets 2, 3, 4 and 6 .. N-1
    QString net;           // the cleaned net line, as shown
    bool netRead = false;  // the net line reads as an amount
    double netValue = 0;
    QStringList badAmounts; // the amount lines of the record that do not read
    // Gross - Fees and Net differ by more than a cent (or Net does not read).
    bool netDiffers() const;
};

// A cleaned line that holds no digit: a heading of the statement, never a payout's date line.
bool isHeadingLine(const QString& cleaned);

// The payouts of the pasted text for a count N (MinCount..MaxCount): lines cut at line feeds
// and cleaned; a record starts at a line that is neither empty nor a heading (isHeadingLine)
// and takes N + 1 lines (empty lines inside count as lines and read as 0); an incomplete
// record at the end is dropped.
QVector<Payout> payouts(const QString& pasted, int count);

// The year of the year field: four digits.
bool readYear(const QString& text, int& year);

// The payout's day: a month name or number and the day from the cell ("Jan5", "January5",
// "3/15"), the year from `year` unless the cell has one of its own ("Jan5,2015", "3/15/2015").
PastedImport::CellRead readDate(const QString& cell, int year, QDate& out);

// The amount of a cleaned line: empty reads as 0, else the whole line must be an amount.
PastedImport::CellRead readAmount(const QString& cleaned, double& out);

} // namespace BraintreeImport
