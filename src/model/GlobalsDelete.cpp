// Deleting and duplicating records with the rows that depend on them. Each operation is one
// group of writes: it joins the caller's group when one is open, rolls back and reports on
// any failure, and starts the balance recalculations only after its writes are stored.
#include "model/Globals.h"
#include "model/BalanceCacheMarks.h"
#include "model/GlobalsInternal.h"
#include "model/RecordChanges.h"
#include "model/TransactionWriter.h"

#include "platform/Db.h"
#include "platform/Prompter.h"
#include "model/Localization.h"

#include <sqlite3.h>

namespace Globals {

namespace {

QString tr(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

void appendOnce(QVector<qint64>& list, qint64 id)
{
    if (!list.contains(id))
        list.append(id);
}

struct RowHead {
    bool found = false;
    qint64 attachedTo = 0;
    qint64 from = 0;
    qint64 to = 0;
    qint64 fiscalYear = 0;
};

RowHead readHead(qint64 id)
{
    RowHead h;
    SQLite::Statement q(Db::conn(),
                        "SELECT TransactionAttachedTo, AccountFrom, AccountTo, FiscalYear FROM Transactions WHERE ID = ?");
    q.bind(1, static_cast<int64_t>(id));
    if (q.executeStep()) {
        h.found = true;
        h.attachedTo = q.getColumn(0).getInt64();
        h.from = q.getColumn(1).getInt64();
        h.to = q.getColumn(2).getInt64();
        h.fiscalYear = q.getColumn(3).getInt64();
    }
    return h;
}

// Finds the row the operation works on: `id` itself, or, for the whole transaction, the first
// line `id` is attached to. Adds its two accounts and gives its fiscal year. False when the
// row is not on file (or the ID is below 1, which names no row).
bool resolveHead(qint64& id, bool thisRowOnly, RowHead& head, QVector<qint64>& accounts, qint64& fiscalYear)
{
    if (id < 1)
        return false;
    head = readHead(id);
    if (!head.found)
        return false;
    if (!thisRowOnly && head.attachedTo > 0) {
        id = head.attachedTo;
        head = readHead(id);
        if (!head.found)
            return false;
    }
    accounts.append(head.from);
    accounts.append(head.to);
    fiscalYear = head.fiscalYear;
    return true;
}

// Deletes the row and the lines attached to it (the whole transaction unless thisRowOnly),
// adding the accounts they name to `accounts`. Throws on any failure; writes inside the
// caller's group. Returns false when the row is not on file (nothing changed).
bool removeTransactionRows(qint64 id, bool thisRowOnly, QVector<qint64>& accounts, qint64& fiscalYear)
{
    RowHead head;
    if (!resolveHead(id, thisRowOnly, head, accounts, fiscalYear))
        return false;
    {
        SQLite::Statement q(Db::conn(), "SELECT AccountTo, AccountFrom FROM Transactions WHERE TransactionAttachedTo = ?");
        q.bind(1, static_cast<int64_t>(id));
        while (q.executeStep()) {
            appendOnce(accounts, q.getColumn(0).getInt64());
            appendOnce(accounts, q.getColumn(1).getInt64());
        }
    }
    SQLite::Statement delLines(Db::conn(), "DELETE FROM Transactions WHERE TransactionAttachedTo = ?");
    delLines.bind(1, static_cast<int64_t>(id));
    delLines.exec();
    SQLite::Statement delRow(Db::conn(), "DELETE FROM Transactions WHERE ID = ?");
    delRow.bind(1, static_cast<int64_t>(id));
    delRow.exec();
    return true;
}

// Copies the transaction `id` (the row and the lines attached to it). Throws on failure.
// Returns false when the row is not on file.
bool duplicateRows(qint64 id, bool thisRowOnly, QVector<qint64>& accounts, qint64& fiscalYear)
{
    RowHead head;
    if (!resolveHead(id, thisRowOnly, head, accounts, fiscalYear))
        return false;
    TransactionWriter writer;
    qint64 newFirst = 0;
    {
        SQLite::Statement q(Db::conn(), "SELECT * FROM Transactions WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(id));
        if (!q.executeStep())
            return false;
        // An attached line copied by itself stays a line of the same transaction.
        newFirst = writer.copyLine(q, head.attachedTo > 0 ? head.attachedTo : 0);
    }
    if (head.attachedTo > 0)
        return true; // an attached line has no lines of its own
    SQLite::Statement q(Db::conn(), "SELECT * FROM Transactions WHERE TransactionAttachedTo = ?");
    q.bind(1, static_cast<int64_t>(id));
    while (q.executeStep()) {
        int toCol = -1;
        int fromCol = -1;
        for (int i = 0; i < q.getColumnCount(); ++i) {
            const QString name = QString::fromUtf8(q.getColumnName(i));
            if (name == QLatin1String("AccountTo"))
                toCol = i;
            else if (name == QLatin1String("AccountFrom"))
                fromCol = i;
        }
        if (toCol >= 0)
            appendOnce(accounts, q.getColumn(toCol).getInt64());
        if (fromCol >= 0)
            appendOnce(accounts, q.getColumn(fromCol).getInt64());
        writer.copyLine(q, newFirst);
    }
    return true;
}

} // namespace

// ---- deleting ----

bool confirmAndDeleteTransaction(qint64 transactionID)
{
    if (transactionID == -1)
        return false;
    if (!prompter().confirmRemoval(
            tr("Are you sure you want to delete this Transaction?"),
            tr("This action cannot be undone. If you are deleting a split transaction, all other parts of the "
               "transaction will be deleted as well."),
            tr("Delete"), tr("Cancel")))
        return false;
    return removeTransaction(transactionID, false, false);
}

bool removeTransaction(qint64 transactionID, bool thisRowOnly, bool noBalanceUpdate)
{
    QVector<qint64> accounts;
    qint64 fiscalYear = 0;
    bool removed = false;
    const bool ok = Db::runWrite([&] {
        removed = removeTransactionRows(transactionID, thisRowOnly, accounts, fiscalYear);
        BalanceCache::markNotComputed(accounts);
    });
    if (!ok)
        return false;
    if (removed && !noBalanceUpdate)
        recalculateAccounts(accounts, fiscalYear);
    return true;
}

bool confirmAndDeleteAccount(qint64 accountID)
{
    if (accountID == -1)
        return false;
    if (!prompter().confirmRemoval(
            tr("Are you sure you want to delete this Account"),
            tr("This action cannot be undone. This will also delete all transactions associated with this account. "
               "Nested accounts will become independant if their parent Account is deleted."),
            tr("Delete"), tr("Cancel")))
        return false;
    return removeAccount(accountID);
}

bool removeAccount(qint64 accountID)
{
    QVector<qint64> accounts;
    const bool ok = Db::runWrite([&] {
        QVector<qint64> rows;
        {
            SQLite::Statement q(Db::conn(), "SELECT ID FROM Transactions WHERE AccountTo = ? OR AccountFrom = ?");
            q.bind(1, static_cast<int64_t>(accountID));
            q.bind(2, static_cast<int64_t>(accountID));
            while (q.executeStep())
                rows.append(q.getColumn(0).getInt64());
        }
        // A row removed with an earlier row's transaction is no longer on file and changes nothing.
        for (qint64 row : rows) {
            QVector<qint64> touched;
            qint64 fy = 0;
            if (removeTransactionRows(row, false, touched, fy)) {
                for (qint64 a : touched)
                    appendOnce(accounts, a);
            }
        }
        auto run = [accountID](const char* sql, int binds) {
            SQLite::Statement st(Db::conn(), sql);
            for (int i = 1; i <= binds; ++i)
                st.bind(i, static_cast<int64_t>(accountID));
            st.exec();
        };
        run("DELETE FROM Accounts WHERE ID = ?", 1);
        // Direct sub-accounts become top-level accounts.
        run("UPDATE Accounts SET AccountAttachedTo = -1 WHERE AccountAttachedTo = ?", 1);
        // IDs are given again after a delete, so nothing may keep pointing at this account.
        run("DELETE FROM HistoricalData WHERE AccountFor = ?", 1);
        run("DELETE FROM RecurringTransactions WHERE AccountFrom = ? OR AccountTo = ?", 2);
        BalanceCache::markNotComputed(accounts);
    });
    if (!ok)
        return false;
    accounts.removeAll(accountID); // the account itself is gone
    recalculateAccounts(accounts, -2);
    // Every open list of accounts lets it go (its ID may be given to the next account made).
    announceRecordsChanged(RecordKind::Accounts);
    return true;
}

bool removePerson(qint64 personID)
{
    return Db::runWrite([personID] {
        const char* statements[] = {
            "DELETE FROM People WHERE ID = ?",
            "UPDATE Transactions SET Payee = 0 WHERE Payee = ?",
            // IDs are given again after a delete, so recurring items must not keep the old one.
            "UPDATE RecurringTransactions SET Payee = 0 WHERE Payee = ?",
        };
        for (const char* sql : statements) {
            SQLite::Statement st(Db::conn(), sql);
            st.bind(1, static_cast<int64_t>(personID));
            st.exec();
        }
    });
}

// ---- duplicating ----

bool confirmAndDuplicateTransaction(qint64 transactionID)
{
    if (transactionID == -1)
        return false;
    const QString dup = tr("Duplicate");
    const QString answer = prompter().askButtons(Prompter::Kind::Warn, tr("Are you sure you want to duplicate this Transaction?"), QString(),
                                                 {dup, tr("Cancel")}, 1, Prompter::Icon::None);
    if (answer != dup)
        return false;
    return duplicateTransaction(transactionID, false, false);
}

bool duplicateTransaction(qint64 transactionID, bool thisRowOnly, bool noBalanceUpdate)
{
    QVector<qint64> accounts;
    qint64 fiscalYear = 0;
    bool copied = false;
    const bool ok = Db::runWrite([&] {
        copied = duplicateRows(transactionID, thisRowOnly, accounts, fiscalYear);
        BalanceCache::markNotComputed(accounts);
    });
    if (!ok || !copied)
        return false;
    if (!noBalanceUpdate)
        recalculateAccounts(accounts, fiscalYear);
    return true;
}

qint64 duplicateTransactionRow(SQLite::Statement& row, qint64 newFirstLineID)
{
    qint64 id = -1;
    if (!Db::runWrite([&] { id = TransactionWriter().copyLine(row, newFirstLineID); }))
        return -1;
    return id;
}

} // namespace Globals
