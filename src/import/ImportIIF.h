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

#include <optional>
#include <span>

namespace ValueText {
// One pair of surrounding quotes taken off: mode 0 double quotes, mode 1 single quotes; any
// other mode gives the empty text.
QString stripQuotes(const QString& text, int mode);
// The account type of an IIF account-type word (case ignored): "4" expense (EXP, EXEXP, COGS),
// "3" income (INC, EXINC), "0" bank, "2" credit card, "5" receivable, "6" payable, "7" asset
// (OCASSET, FIXASSET, OASSET), "8" liability (OCLIAB, LTLIAB), "9" equity; "-1" for any other
// word (NONPOSTING among them).
QString accountTypeFromIIFType(const QString& word);
} // namespace ValueText

namespace ImportIIF {

enum class Mode { Transactions, Accounts, People, None };
// "" transactions, "accounts", "people" (case ignored); any other text imports nothing.
Mode modeFromText(const QString& mode);

// What a transaction's TRNSTYPE says of its lines (TransactionType::Journal: nothing).
enum class TransactionType : quint8 {
    Journal,     // GENERAL JOURNAL, a type not below, or none
    Check,       // CHECK
    Deposit,     // DEPOSIT
    CashSale,    // CASH SALE
    CreditCard,  // CREDIT CARD, CCARD REFUND
    Invoice,     // INVOICE, CREDIT MEMO
    Payment,     // PAYMENT (a customer's)
    Bill,        // BILL, ITEM RECEIPT
    BillPayment, // BILLPMT
    Paycheck,    // PAYCHECK
    Transfer,    // TRANSFER
};
// The type of a TRNSTYPE word (case ignored, blanks around it too).
TransactionType transactionTypeOf(QByteArrayView word);
// The account type a line of a transaction of `type` stands for, by what the type says of its
// lines: the head (`isHead`, its TRNS line) or a split line, and its amount as the file gives
// it (positive a debit, negative a credit). None when the type says nothing of it (a journal's
// lines, a line of 0 whose side the type tells by its sign).
//   check, deposit: the head a bank; a split line an expense when debited, an income when credited
//   cash sale: the head a bank; its split lines income
//   credit card charge or refund: the head a credit card; split lines as a check's
//   invoice, credit memo: the head a receivable; its split lines income
//   bill, item receipt: the head a payable; its split lines expense
//   customer payment: the credited line the receivable, the debited one the bank it goes into
//   bill payment: the debited line the payable, the credited one the bank it is paid from
//   paycheck: the head a bank; a split line an expense when debited (wages, the employer's
//     taxes), a liability when credited (what is withheld or owed)
//   transfer: every line a bank
std::optional<qint64> lineType(TransactionType type, bool isHead, double amount);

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
    TransactionType type = TransactionType::Journal; // its TRNSTYPE
    // Its TRNSTYPE names a check or a deposit: the head's account is a bank account.
    bool headIsBank = false;
    // Its split lines: Result::splitLines from firstSplit on (see Result::splitsOf).
    int firstSplit = 0;
    int splitCount = 0;
};

struct Account {
    double startingBalance = 0; // OBAMOUNT as the file writes it (a credit negative)
    int line = 0;
    int type = -1;     // an account type; -1: its type word has none
    bool isNonPosting = false; // its type word is NONPOSTING: nothing on it posts to the books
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
    // Transactions mode: the accounts the file's own account list (ACCNT lines) names. Not
    // written: an account made for a name of the transactions starts as the type, description
    // and opening balance given here (a type word without a counterpart here gives no type).
    QVector<Account> namedAccounts;
    // Transactions mode: the lines of the file's account list read (every ACCNT line).
    int accountListLines = 0;
    QVector<Person> people;
    QVector<PersonValue> personValues; // of all people, in file order
    // Accounts of a type word that has no counterpart here (the word, the names), named in the
    // result: in accounts mode left out; in transactions mode an account made for one of
    // them starts as the type its rows imply.
    QVector<QPair<QString, QStringList>> leftOutTypes;
    // Data lines of kinds the mode does not read ("CUST" in a transactions import ...): the
    // kind in capitals and its count, in order of first meeting.
    QVector<QPair<QString, int>> otherKinds;
    // Transactions without split lines (TRNS ... ENDTRNS and nothing between): left out.
    int emptyTransactions = 0;
    // Transactions mode: what the file marks as not posting, left out of the books (no row,
    // no account made for it): the transactions whose TRNSTYPE is ESTIMATE or PURCHORD (the
    // word and its count, in order of first meeting), and the rows on an account the file's
    // account list names NONPOSTING (a transaction whose head is such an account: all its rows).
    QVector<QPair<QString, int>> nonPostingTransactions;
    int nonPostingRows = 0;
    // Transactions mode: split lines that name no account and no amount, left out: how many,
    // and the numbers of the first few.
    int emptySplitLines = 0;
    QVector<int> emptySplitLineNumbers;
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
