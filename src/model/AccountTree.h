#pragma once
#include <QHash>
#include <QString>
#include <QVector>

// The accounts as the account lists show them, read in one pass: each account's type and
// whether it is a tax account, and the sub-accounts of each account by type, then name. A list
// of a few hundred accounts built from it reads the file once, not twice for every account.
// Reading throws SQLite::Exception as any read does (a busy file, a damaged one).
class AccountTree {
public:
    struct Account {
        qint64 id = 0;
        QString name;
        qint64 type = -1;
        bool tax = false;
    };

    AccountTree();

    // The accounts attached to `accountID` (AccountAttachedTo), by type, then name.
    const QVector<Account>& subAccounts(qint64 accountID) const;
    // The account, or nullptr when it is not on file.
    const Account* account(qint64 accountID) const;
    // The kind of icon the lists show for the account: its type, or -1 for a tax account or
    // one not on file.
    qint64 iconKind(qint64 accountID) const;

private:
    QHash<qint64, Account> m_accounts;
    QHash<qint64, QVector<Account>> m_subAccounts;
};
