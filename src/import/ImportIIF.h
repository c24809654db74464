#pragma once
// The IIF reader: the bytes of an IIF file into plain records of one kind (transactions,
// accounts or people, by the import's mode), each with its line number, plus the lines that
// cannot be read. The records name their texts in the file's bytes (Result::texts): a text is
// made when it is read. Nothing here knows the company file.
#include "import/FileTexts.h"
#include "import/ImportFileText.h"

#include <QDate>
#include <QPair>
#include <QString>
#include <QVector>

#include <span>

namespace ValueText {
// One pair of surrounding quotes taken off: mode 0 double quotes, mode 1 single quotes; any
// other mode gives the empty text.
QString stripQuotes(const QString& text, int mode);
// The account type of an IIF account-type word (case ignored): "4" expense, "3" income,
// "0" bank, "2" credit card, "5" receivable, "6" payable; "-1" for any other word.
QString accountTypeFromIIFType(const QString& word);
} // namespace ValueText

namespace ImportIIF {

enum class Mode { Transactions, Accounts, People, None };
// "" transactions, "accounts", "people" (case ignored); any other text imports nothing.
Mode modeFromText(const QString& mode);

struct SplitLine {
    double amount = 0; // AMOUNT as the file gives it (empty: 0)
    int line = 0;
    FileText account;  // ACCNT
    FileText name;     // NAME (the payee)
    FileText memo;     // MEMO
};

struct Transaction {
    QDate date;        // the head's DATE
    int line = 0;      // of its TRNS line
    FileText account;  // the head's ACCNT
    // Its TRNSTYPE names a check or a deposit: the head's account is a bank account.
    bool headIsBank = false;
    // Its split lines: Result::splitLines from firstSplit on (see Result::splitsOf).
    int firstSplit = 0;
    int splitCount = 0;
};

struct Account {
    double startingBalance = 0;
    int line = 0;
    int type = -1;     // 0, 3, 4, 5 or 6
    FileText name;
    FileText description;
};

// The columns of People an IIF people line fills.
enum class PersonColumn : quint8 {
    FirstName, LastName, Phone1, Phone2, Fax, Notes, Address1, Address2, Company, Other1, Other2
};
// The People column's name (a fixed name, never one from the file).
QString columnName(PersonColumn column);

struct PersonValue {
    PersonColumn column = PersonColumn::FirstName;
    FileText value;
};

struct Person {
    int line = 0;
    int type = 3;      // 0 vendor, 1 employee, 2 customer, 3 other
    // Its People columns and their values, in the order the header gives them:
    // Result::personValues from firstValue on (see Result::valuesOf).
    int firstValue = 0;
    int valueCount = 0;
};

// The values of a person among the values of its file.
inline std::span<const PersonValue> valuesOf(const QVector<PersonValue>& values, const Person& p)
{
    return partOf(values, p.firstValue, p.valueCount);
}

struct Result {
    Mode mode = Mode::Transactions;
    FileTexts texts;   // what the records' texts name
    QVector<Transaction> transactions;
    QVector<SplitLine> splitLines; // of all transactions, in file order
    QVector<Account> accounts;
    // Transactions mode: the accounts the file's own account list (ACCNT lines) names with a
    // type that has a counterpart here. Not written: an account made for a name of the
    // transactions starts as the type, description and opening balance given here.
    QVector<Account> namedAccounts;
    // Transactions mode: the lines of the file's account list read (every ACCNT line).
    int accountListLines = 0;
    QVector<Person> people;
    QVector<PersonValue> personValues; // of all people, in file order
    // Accounts mode: accounts of a type that has no counterpart here (the type word, the
    // names), left out and named in the result.
    QVector<QPair<QString, QStringList>> leftOutTypes;
    // Data lines of kinds the mode does not read ("CUST" in a transactions import ...): the
    // kind in capitals and its count, in order of first meeting.
    QVector<QPair<QString, int>> otherKinds;
    // Transactions without split lines (TRNS ... ENDTRNS and nothing between): left out.
    int emptyTransactions = 0;
    QVector<ImportProblem> problems;

    QString text(FileText t) const { return texts.text(t); }
    std::span<const SplitLine> splitsOf(const Transaction& t) const { return partOf(splitLines, t.firstSplit, t.splitCount); }
    std::span<const PersonValue> valuesOf(const Person& p) const { return ImportIIF::valuesOf(personValues, p); }
};

// Reads a whole file. A line that cannot be read is a problem (an unreadable date or amount,
// a split line outside a transaction, a transaction never closed ...); the caller imports
// nothing when there is any.
Result parse(const QByteArray& bytes, Mode mode);

} // namespace ImportIIF
