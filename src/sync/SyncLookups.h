#pragma once
// Matching received Brackenwell items to rows of the company file through the BrackenwellID
// that Accounts, People and Transactions carry, and the transfer request that the company's
// sync settings choose.
#include <QHash>
#include <QString>
#include <optional>
#include <utility>

namespace Globals {

// Asks Brackenwell for transaction items as the sync settings say ("all": every item instead
// of those since the last import); with syncing off, opens the company settings at
// "Brackenwell Syncing" and asks nothing.
void requestBrackenwellTransfers(const QString& since = QString());
// The request requestBrackenwellTransfers sends for the current settings ("02-DEBTS", ...); the empty
// text for mode 0 or an unknown mode.
QString brackenwellRequestForSettings(qint64* mainMode = nullptr);

// The account whose BrackenwellID is `id`; -1 for an empty id or none.
qint64 accountForBrackenwellID(const QString& id);
// The person whose BrackenwellID is `id`, else (addressBookID given) whose AddressBookID is
// it; -1 for none. An empty id matches nobody.
qint64 personForBrackenwellID(const QString& id, const QString& addressBookID);
// The income account of a received item: the income side of a transaction carrying the item
// ID, else the account of the type ID, else BRKSYNCdefaultincome.
qint64 incomeAccountForItem(const QString& itemID, const QString& typeID);
// 1 new item, 2 on file with an Accounts Receivable side, 0 imported.
qint64 importInfo(const QString& itemID);

} // namespace Globals

namespace SyncLookups {

// The two decisions over a transaction found by BrackenwellID (its AccountTo and AccountFrom
// types), shared by the single lookups and the cache.
struct FoundTransaction {
    qint64 accountTo = 0, accountFrom = 0;
    qint64 typeTo = -1, typeFrom = -1;
};
qint64 importInfoOf(const QString& itemID, const std::optional<FoundTransaction>& found);
// The income side of the transaction (0: neither side is an income account).
qint64 incomeSideOf(const std::optional<FoundTransaction>& found);

// The same lookups for a whole reply: the company file's identifiers are read once.
class Cache {
public:
    // Reads Accounts, People and the Transactions that carry a BrackenwellID. Throws
    // SQLite::Exception when it cannot.
    void load();
    qint64 accountFromDebtID(const QString& id) const;
    qint64 personFromIDAndABID(const QString& id, const QString& addressBookID) const;
    qint64 accountFromItemAndType(const QString& itemID, const QString& typeID) const;
    qint64 importInfo(const QString& itemID) const;
    // The account's name and whether it is on file.
    bool accountExists(qint64 id) const { return m_accountNames.contains(id); }
    QString accountName(qint64 id) const { return m_accountNames.value(id); }
    qint64 accountType(qint64 id) const { return m_accountTypes.value(id, -1); }

private:
    std::optional<FoundTransaction> transaction(const QString& itemID) const;
    QHash<qint64, QString> m_accountNames;
    QHash<qint64, qint64> m_accountTypes;
    QHash<QString, qint64> m_accountByBrackenwellID;
    QHash<QString, qint64> m_personByBrackenwellID;
    QHash<QString, qint64> m_personByAddressBookID;
    QHash<QString, std::pair<qint64, qint64>> m_transactionByBrackenwellID; // to, from
    qint64 m_defaultIncome = 0;
};

} // namespace SyncLookups
