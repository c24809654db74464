#pragma once
#include "model/CurrencyRates.h"

#include <QByteArray>
#include <QHash>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <SQLiteCpp/SQLiteCpp.h>
#include <memory>
#include <optional>
#include <unordered_map>

// One Transactions row to store. A column left unset is not written (it keeps the table's
// default, NULL), so each caller stores exactly the columns it always stored.
struct TransactionLine {
    std::optional<QDateTime> DateCreated;
    // Unset with a date: the fiscal year of that date.
    std::optional<qint64> FiscalYear;
    std::optional<double> Amount;
    std::optional<qint64> AccountTo;
    std::optional<qint64> AccountFrom;
    std::optional<QString> Currency;
    std::optional<double> ExchangeRate;
    std::optional<QString> Memo;
    std::optional<qint64> CheckNumber;
    std::optional<qint64> Payee;
    std::optional<QString> PaymentMethod;
    std::optional<QString> ExtraNotes;
    // 0 on a plain row, -2 on the first line of several, the first line's ID on the others.
    // Unset in write(): set so for a transaction of several lines, left out for one line.
    std::optional<qint64> TransactionAttachedTo;
    std::optional<bool> Reconciled;
    // The picture's bytes; an empty picture is stored as the empty text.
    std::optional<QByteArray> ImageData;
    // The identifier of the Brackenwell item the row was made from.
    std::optional<QString> BrackenwellID;
};

// Stores transaction rows without any window: lines in, row IDs out. Every row it stores has a
// currency and a rate above 0, so every figure counts it alike whatever the accounts keep
// later. A line given with a currency keeps it (at the given rate, or that currency's rate
// now when none above 0 is given); a line without one is stored in the currency its accounts
// name by CurrencyRates::currencyOfRow (the From account's when both name different ones, the
// default at 1 when neither names one: NULL, empty, "none", an unknown ID and the default's
// say nothing), at that currency's rate now. A writer that knows the money the amount was
// given in (the bank a file is imported into) passes it: currencyOfAccount gives an account's.
// Every call joins the caller's open write group (Db::WriteGroup / Db::runWrite; a
// savepoint inside it) and runs in a group of its own otherwise, so a transaction's lines are
// stored whole or not at all. Inside that group it marks the cached balance of each account
// it touches as not computed. After the outermost commit the caller broadcasts the rows and
// recalculates touchedAccounts() once per batch. Throws SQLite::Exception on failure (the caller's group
// rolls back and reports). One writer serves one group: create it inside the group.
class TransactionWriter {
public:
    TransactionWriter();
    ~TransactionWriter();
    TransactionWriter(const TransactionWriter&) = delete;
    TransactionWriter& operator=(const TransactionWriter&) = delete;

    // Stores one transaction: lines[0] is the first line, the others its further lines.
    // Returns the new row IDs in the order of `lines`.
    QVector<qint64> write(const QVector<TransactionLine>& lines);
    // Stores one row exactly as given (TransactionAttachedTo included). Returns its ID.
    qint64 writeLine(const TransactionLine& line);
    // Stores a copy of the row `row` stands on (a SELECT * of Transactions): every column but
    // ID with its stored value and type unchanged, but TransactionAttachedTo: 0 (also for an
    // empty one) and -2 stay, a line's first-line ID becomes `newFirstLineID`; a row stored
    // without a currency or with a rate not above 0 is copied with the currency and rate it
    // counts in (as insert stamps them).
    qint64 copyLine(SQLite::Statement& row, qint64 newFirstLineID);
    // Changes the columns set in `changes` of the stored row `transactionID` (the others keep
    // their stored values). The accounts in `accountsBefore` (the row's accounts before the
    // change, in the order the caller wants them touched) count as touched first, then the
    // accounts `changes` sets. Returns the number of rows changed (0: no such row).
    // The row keeps its worth: without a currency in `changes` it keeps the one it is in (its
    // own, or for a row stored without one the currency its accounts named before the change:
    // a bill paid from a euro bank stays in the money it was booked in), and it is stored with
    // a rate above 0 (the given one, else its stored one, else the currency's rate now).
    int update(qint64 transactionID, const TransactionLine& changes, const QVector<qint64>& accountsBefore);

    // The currency and rate a row entered into `account` is stored with: the account's currency
    // at its rate now, the default at 1 for an account that names none.
    CurrencyRates::RowCurrency currencyOfAccount(qint64 account);
    // The currency and rate stored for a row given `currency` (empty or "none": the default)
    // and `rate`: the rate when it is above 0, else the currency's rate now (1 for the default).
    static CurrencyRates::RowCurrency storedMoney(const QString& currency, double rate);

    // The accounts the stored rows touched (AccountFrom, then AccountTo of each row; IDs
    // above 0), in first-touched order.
    const QVector<qint64>& touchedAccounts() const { return m_touched; }

private:
    qint64 insert(const TransactionLine& line);
    // Binds the set columns of `line` (year: the fiscal year to write, if any) from index 1 on
    // and returns the next index; columnSet gives the set of columns bound.
    static quint32 columnSet(const TransactionLine& line, const std::optional<qint64>& year);
    static int bindColumns(SQLite::Statement& st, const TransactionLine& line, const std::optional<qint64>& year);
    void touch(qint64 from, qint64 to);
    // The stored Currency of an account (empty for none, NULL or an account not on file).
    QString accountCurrency(qint64 account);
    // The currency and rate a line without a currency is stored with (see above).
    CurrencyRates::RowCurrency currencyOfAccounts(qint64 from, qint64 to);
    // `changes` with the currency and rate the stored row keeps (see update()).
    void keepWorth(qint64 transactionID, TransactionLine& changes);

    std::unique_ptr<SQLite::Statement> m_accountCurrency;
    std::unique_ptr<SQLite::Statement> m_storedRow; // a row's Currency and accounts, for update()
    bool m_accountsWithoutCurrency = false; // the file's Accounts have no Currency column
    std::unordered_map<qint64, QString> m_currencyOf;                // by account
    QHash<QString, CurrencyRates::RowCurrency> m_rowCurrencyOf;     // by the row's currency

    std::unordered_map<quint32, std::unique_ptr<SQLite::Statement>> m_statements; // by column set
    std::unordered_map<quint32, std::unique_ptr<SQLite::Statement>> m_updates;    // by column set
    QVector<qint64> m_touched;
    QVector<qint64> m_unmarked; // touched, cache not yet marked
};
