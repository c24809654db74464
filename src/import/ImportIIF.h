#pragma once
// The IIF reader: the bytes of an IIF file into plain records of one kind (transactions,
// accounts or people, by the import's mode), each with its line number, plus the lines that
// cannot be read. Nothing here knows the company file.
#include "import/ImportFileText.h"

#include <QDateTime>
#include <QPair>
#include <QString>
#include <QVector>

namespace ModDataDoers {
// One pair of surrounding quotes taken off: mode 0 double quotes, mode 1 single quotes; any
// other mode gives the empty text.
QString TrimQuotes(const QString& text, int mode);
// The account type of an IIF account-type word (case ignored): "4" expense, "3" income,
// "0" bank, "2" credit card, "5" receivable, "6" payable; "-1" for any other word.
QString GetQuillmarkTypeNumberFromQuickbooksType(const QString& word);
} // namespace ModDataDoers

namespace ImportIIF {

enum class Mode { Transactions, Accounts, People, None };
// "" transactions, "accounts", "people" (case ignored); any other text imports nothing.
Mode modeFromText(const QString& mode);

struct SplitLine {
    int line = 0;
    QString account;  // ACCNT
    QString name;     // NAME (the payee)
    double amount = 0; // AMOUNT as the file gives it (empty: 0)
    QString memo;     // MEMO
};

struct Transaction {
    int line = 0;      // of its TRNS line
    QDateTime date;    // the head's DATE
    QString account;   // the head's ACCNT
    QVector<SplitLine> splits;
};

struct Account {
    int line = 0;
    QString name;
    QString description;
    int type = -1;     // 0, 3, 4, 5 or 6
    double startingBalance = 0;
};

struct Person {
    int line = 0;
    int type = 3;      // 0 vendor, 1 employee, 2 customer, 3 other
    // People columns and their values, in the order the header gives them.
    QVector<QPair<QString, QString>> columns;
};

struct Result {
    Mode mode = Mode::Transactions;
    QVector<Transaction> transactions;
    QVector<Account> accounts;
    QVector<Person> people;
    // Accounts mode: accounts of a type that has no counterpart here (the type word, the
    // names), left out and named in the result.
    QVector<QPair<QString, QStringList>> leftOutTypes;
    QVector<ImportProblem> problems;
};

// Reads a whole file. A line that cannot be read is a problem (an unreadable date or amount,
// a split line outside a transaction, a transaction never closed ...); the caller imports
// nothing when there is any.
Result parse(const QByteArray& bytes, Mode mode);

} // namespace ImportIIF
