/*
 * One query in the constructor fills two hashes, accounts by ID and sub-accounts by parent ID; the
 * lookups read only these, so later changes to the table need a new tree.
 */
#include "model/AccountTree.h"

#include "platform/Db.h"

#include <SQLiteCpp/SQLiteCpp.h>

AccountTree::AccountTree()
{
    // One order for the whole table gives every account's sub-accounts in the order a query
    // for them alone would (by type, then name).
    SQLite::Statement q(Db::conn(),
                        "SELECT ID, Name, Type, TaxAccount, AccountAttachedTo FROM Accounts ORDER BY Type, Name");
    while (q.executeStep()) {
        Account a;
        a.id = q.getColumn(0).getInt64();
        a.name = Db::readText(q.getColumn(1));
        a.type = q.getColumn(2).getInt64();
        a.tax = !q.getColumn(3).isNull() && q.getColumn(3).getInt64() != 0;
        m_accounts.insert(a.id, a);
        // A NULL parent puts the account in no sub-account list; it is still found by ID.
        if (!q.getColumn(4).isNull())
            m_subAccounts[q.getColumn(4).getInt64()].append(a);
    }
}

const QVector<AccountTree::Account>& AccountTree::subAccounts(qint64 accountID) const
{
    // Returned by reference, so the empty list must outlive the call.
    static const QVector<Account> none;
    const auto it = m_subAccounts.constFind(accountID);
    return it == m_subAccounts.cend() ? none : *it;
}

const AccountTree::Account* AccountTree::account(qint64 accountID) const
{
    const auto it = m_accounts.constFind(accountID);
    // The pointer leads into the hash and must not outlive the tree.
    return it == m_accounts.cend() ? nullptr : &*it;
}

qint64 AccountTree::iconKind(qint64 accountID) const
{
    const Account* a = account(accountID);
    return a && !a->tax ? a->type : -1;
}
