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

// Stores transaction rows without any window: lines in, row IDs out. A line written without
// a currency (unset or empty) whose accounts kept in a currency all keep the same one, other
// than the default, is stored in that currency at the table's rate, as a register row in that
// account is; accounts kept in no currency say nothing of it. So a pasted statement, an
// import, a recurring item or a received payment into a euro bank from an income account
// without a currency is stored in euros. A row without a currency counts as whatever currency
// it is counted in: such a row would count as euros in the bank but as the default in totals
// and in the other account, and would change its worth when the default changes. Rows between
// accounts in the default currency or in none, or in different currencies, are stored as
// given. Every call joins the caller's open write group (Db::WriteGroup / Db::runWrite; a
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
    // empty one) and -2 stay, a line's first-line ID becomes `newFirstLineID`.
    qint64 copyLine(SQLite::Statement& row, qint64 newFirstLineID);
    // Changes the columns set in `changes` of the stored row `transactionID` (the others keep
    // their stored values). The accounts in `accountsBefore` (the row's accounts before the
    // change, in the order the caller wants them touched) count as touched first, then the
    // accounts `changes` sets. Returns the number of rows changed (0: no such row).
    // A row stored without a currency between accounts that gave it none (so worth its amount
    // in the default currency everywhere) and moved by `changes`, without a currency of their
    // own, onto an account kept in another currency (a bill paid from a euro bank) is stored in
    // the default currency at 1: it keeps its worth, where it would otherwise count as euros in
    // the bank and as the default in every other figure.
    int update(qint64 transactionID, const TransactionLine& changes, const QVector<qint64>& accountsBefore);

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
    // The currency and rate a line without a currency is stored with (see above); none to
    // store it as given.
    std::optional<CurrencyRates::RowCurrency> currencyOfAccounts(qint64 from, qint64 to);
    // The currency and rate an update of the stored row stores with `changes` (see update());
    // none to store the changes as given.
    std::optional<CurrencyRates::RowCurrency> currencyKeepingWorth(qint64 transactionID, const TransactionLine& changes);

    std::unique_ptr<SQLite::Statement> m_accountCurrency;
    std::unique_ptr<SQLite::Statement> m_storedRow; // a row's Currency and accounts, for update()
    bool m_accountsWithoutCurrency = false; // the file's Accounts have no Currency column
    std::unordered_map<qint64, std::optional<QString>> m_currencyOf; // by account; unset: not on file
    QHash<QString, std::optional<CurrencyRates::RowCurrency>> m_rowCurrencyOf; // by account currency

    std::unordered_map<quint32, std::unique_ptr<SQLite::Statement>> m_statements; // by column set
    std::unordered_map<quint32, std::unique_ptr<SQLite::Statement>> m_updates;    // by column set
    QVector<qint64> m_touched;
    QVector<qint64> m_unmarked; // touched, cache not yet marked
};
