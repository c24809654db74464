#pragma once
// The QIF reader: the bytes of a QIF file into plain transaction records, each with its line
// number, plus the lines that cannot be read. Only records of the transaction sections
// ("!Type:Bank", "Cash", "CCard", "Oth A", "Oth L", or before any header) are records; those
// of list sections (categories, classes, memorized items, accounts ...) are counted and left
// out. Nothing here knows the company file.
#include "import/ImportDates.h"
#include "import/ImportFileText.h"

#include <QDateTime>
#include <QString>
#include <QVector>

namespace ModDataDoers {
// The value of a QIF line: the code dropped, then one tab after it, then for "T" and "$" one
// currency sign ($, €, £) right after that.
QString GetValueFromQIFString(const QString& line);
} // namespace ModDataDoers

namespace ImportQIF {

struct Split {
    QString category; // S
    double amount = 0; // $ (missing: 0)
    QString memo;     // E
};

struct Record {
    int line = 0;     // its first line
    QDateTime date;   // D
    QString payee;    // P
    QString category; // L
    QString memo;     // M
    double amount = 0; // T (no T line: 0)
    bool split = false; // an S line was read: the splits are the rows
    QVector<Split> splits;
};

struct Result {
    QVector<Record> records;
    int skippedRecords = 0;    // records of list sections (categories, classes, accounts ...)
    int skippedInvestments = 0; // records of investment sections ("!Type:Invst")
    QVector<ImportProblem> problems;
};

// Reads a date as QIF files write it, in the given field order: "1/25'05" (2005),
// "12/31/97" (1997), with blanks (" 1/ 5'12"), month names ("04 Nov 2009").
bool readQIFDate(const QString& text, QDateTime& date, ImportDates::Order order = ImportDates::Order::MonthDayYear);

// The field order of the dates of the transaction records, guessed from all of them.
ImportDates::Guess guessDateOrder(const QByteArray& bytes, ImportDates::Order preferred);
// Reads an amount: the files' own form, else the user's locale.
bool readQIFAmount(const QString& text, double& value);

// Reads the records; dates in the given field order.
Result parse(const QByteArray& bytes, ImportDates::Order order = ImportDates::Order::MonthDayYear);

} // namespace ImportQIF
