#pragma once
// The QIF reader: the bytes of a QIF file into plain transaction records, each with its line
// number, plus the lines that cannot be read. Only records of the transaction sections
// ("!Type:Bank", "Cash", "CCard", "Oth A", "Oth L", or before any header) are records; those
// of list sections (categories, classes, memorized items, accounts ...) are counted and left
// out. The records name their texts in the file's bytes (Result::texts): a text is made when
// it is read. Nothing here knows the company file.
#include "import/FileTexts.h"
#include "import/ImportDates.h"
#include "import/ImportFileText.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>
#include <span>

namespace ValueText {
// The value of a QIF line: the code dropped, then one tab after it, then for "T" and "$" one
// currency sign ($, €, £) right after that.
QString qifLineValue(const QString& line);
} // namespace ValueText

namespace ImportQIF {

// One split line: an S line with the $ and E lines that follow it.
struct Split {
    double amount = 0;  // $ (missing: 0)
    FileText category;  // S
    FileText memo;      // E
};

struct Record {
    QDate date;         // D
    double amount = 0;  // T (no T line: 0)
    FileText payee;     // P
    FileText category;  // L
    FileText memo;      // M
    // N when it is a check number (a whole number above 0); 0 for none, and for the words
    // some files write there ("ATM", "DEP", "EFT" ...).
    qint64 checkNumber = 0;
    int line = 0;       // its first line
    // An S line was read: the splits are the rows, Result::splits from firstSplit on (see
    // Result::splitsOf).
    bool split = false;
    int firstSplit = 0;
    int splitCount = 0;
};

// The records of one kind of section that the reader passed over.
struct Skipped {
    QString kind;      // its header without the "!": "Type:Cat", "Type:Prices", "Account" ...
    int records = 0;
};

struct Result {
    FileTexts texts;    // what the records' texts name
    QVector<Record> records;
    // The account the records were exported from, as the file names it: the N line of the
    // "!Account" block before the first record's section (empty: the file names none; the
    // account list of an "!Option:AutoSwitch" part names no such account).
    FileText exportedAccount;
    QVector<Split> splits; // of all records, in file order
    QVector<Skipped> skipped; // per kind of section, in order of first meeting
    QVector<ImportProblem> problems;

    QString text(FileText t) const { return texts.text(t); }
    std::span<const Split> splitsOf(const Record& r) const { return partOf(splits, r.firstSplit, r.splitCount); }
};

// The exported account's opening balance: the file's first record when it is not split, its
// payee is "Opening Balance" and its category the exported account's name in square brackets
// ("[Checking]": the account itself; when the file names its account, that name), the QIF way
// of giving an account's balance on the day it starts. Such a record is no transaction.
struct Opening {
    QDate date;
    double amount = 0;    // as the file gives it: the money the account holds (for a credit
                          // card or a liability, negative while it owes)
    QString accountName;  // inside the brackets
};
std::optional<Opening> openingBalance(const Result& parsed);

// Reads a date as QIF files write it, in the given field order: "1/25'05" (2005),
// "12/31/97" (1997), with blanks (" 1/ 5'12"), month names ("04 Nov 2009").
bool readQIFDate(const QString& text, QDateTime& date, ImportDates::Order order = ImportDates::Order::MonthDayYear);

// The field order of the dates of the transaction records, guessed from all of them.
ImportDates::Guess guessDateOrder(const QByteArray& bytes, ImportDates::Order preferred);
// Reads an amount: the files' own form, else the user's locale.
bool readQIFAmount(QStringView text, double& value);

// Reads the records; dates in the given field order.
Result parse(const QByteArray& bytes, ImportDates::Order order = ImportDates::Order::MonthDayYear);

} // namespace ImportQIF
