/*
 * Decides which account, person or stored transaction a received Brackenwell item belongs to, and
 * which request the company's sync settings lead to. The functions in Globals query the database
 * for one item, while Cache reads the identifiers once and then answers from hash tables, so
 * load() has to run before the cache is asked anything. Both hand the transaction they found to
 * importInfoOf and incomeSideOf, which keeps each decision in one place. Where several rows carry
 * the same identifier, both pick the lowest ID.
 */
#include "sync/SyncLookups.h"

#include "app/AppCommands.h"
#include "model/Globals.h"
#include "platform/Db.h"
#include "sync/SyncProtocol.h"
#include "sync/SyncConnection.h"

#include <cmath>

namespace {

// The value is cut toward zero, so 2.9 becomes 2. NaN or an infinite value gives 0, which
// requestBrackenwellTransfers takes as syncing off.
qint64 wholeSetting(const char* name, qint64 defaultIndex)
{
    const double v = Globals::readCompanySetting(QString::fromLatin1(name), QStringLiteral("number"), defaultIndex)
                         .toDouble();
    return std::isfinite(v) ? qint64(v) : 0;
}

bool boolSetting(const char* name)
{
    return Globals::readCompanySetting(QString::fromLatin1(name), QStringLiteral("boolean"), 9).toBool();
}

// The first ID the query gives for `value`, or -1 (also when the query fails).
qint64 firstID(const char* sql, const QString& value)
{
    try {
        SQLite::Statement st(Db::conn(), sql);
        Db::bindText(st, 1, value);
        if (st.executeStep())
            return st.getColumn(0).getInt64();
    } catch (const SQLite::Exception&) {
    }
    return -1;
}

qint64 typeOf(qint64 accountID)
{
    try {
        SQLite::Statement st(Db::conn(), "SELECT Type FROM Accounts WHERE ID = ?");
        // qint64 is long long, while int64_t is plain long on some platforms; the cast picks the
        // 64-bit overload of bind without ambiguity.
        st.bind(1, static_cast<int64_t>(accountID));
        if (st.executeStep())
            return st.getColumn(0).getInt64();
    } catch (const SQLite::Exception&) {
    }
    return -1;
}

std::optional<SyncLookups::FoundTransaction> findTransaction(const QString& itemID)
{
    try {
        SQLite::Statement st(Db::conn(),
                             "SELECT AccountTo, AccountFrom FROM Transactions WHERE BrackenwellID = ? ORDER BY ID LIMIT 1");
        Db::bindText(st, 1, itemID);
        if (!st.executeStep())
            return std::nullopt;
        SyncLookups::FoundTransaction f;
        f.accountTo = st.getColumn(0).getInt64();
        f.accountFrom = st.getColumn(1).getInt64();
        f.typeTo = typeOf(f.accountTo);
        f.typeFrom = typeOf(f.accountFrom);
        return f;
    } catch (const SQLite::Exception&) {
        return std::nullopt;
    }
}

constexpr qint64 IncomeType = 3;
constexpr qint64 ReceivableType = 5;

} // namespace

namespace SyncLookups {

// The order of the tests matters: an item on file whose ID starts with PY gives 0 even when one
// side is an Accounts Receivable account. For other IDs on file, sides of type 5 and 3 give 2, and
// sides of type 1 and 3 give 0.
qint64 importInfoOf(const QString& itemID, const std::optional<FoundTransaction>& found)
{
    if (!found)
        return 1;
    if (SyncProtocol::startsWith(itemID, QStringLiteral("PY")))
        return 0;
    if (found->typeTo == ReceivableType || found->typeFrom == ReceivableType)
        return 2;
    return 0;
}

// AccountTo is tested first, so it wins when both sides are income accounts.
qint64 incomeSideOf(const std::optional<FoundTransaction>& found)
{
    if (!found)
        return 0;
    if (found->typeTo == IncomeType)
        return found->accountTo;
    if (found->typeFrom == IncomeType)
        return found->accountFrom;
    return 0;
}

// The old content is dropped first and each table is filled in turn, so after a throw the cache
// holds only part of the file and must not be used. Later changes to the file are not seen until
// the next load.
void Cache::load()
{
    SQLite::Database& db = Db::conn();
    *this = Cache();
    {
        SQLite::Statement st(db, "SELECT ID, Name, Type, BrackenwellID FROM Accounts ORDER BY ID");
        while (st.executeStep()) {
            const qint64 id = st.getColumn(0).getInt64();
            m_accountNames.insert(id, Db::readText(st.getColumn(1)));
            m_accountTypes.insert(id, st.getColumn(2).getInt64());
            const QString b = Db::readText(st.getColumn(3));
            // Rows come in ID order, so keeping the first one seen gives the same account as the
            // ORDER BY ID LIMIT 1 of the single lookup.
            if (!b.isEmpty() && !m_accountByBrackenwellID.contains(b))
                m_accountByBrackenwellID.insert(b, id);
        }
    }
    {
        SQLite::Statement st(db, "SELECT ID, BrackenwellID, AddressBookID FROM People ORDER BY ID");
        while (st.executeStep()) {
            const qint64 id = st.getColumn(0).getInt64();
            const QString b = Db::readText(st.getColumn(1));
            const QString a = Db::readText(st.getColumn(2));
            if (!b.isEmpty() && !m_personByBrackenwellID.contains(b))
                m_personByBrackenwellID.insert(b, id);
            if (!a.isEmpty() && !m_personByAddressBookID.contains(a))
                m_personByAddressBookID.insert(a, id);
        }
    }
    {
        // unsorted (the index answers the filter); the lowest ID of each identifier wins
        SQLite::Statement st(db, "SELECT ID, BrackenwellID, AccountTo, AccountFrom FROM Transactions "
                                 "WHERE BrackenwellID > ''");
        QHash<QString, qint64> lowest;
        while (st.executeStep()) {
            const qint64 id = st.getColumn(0).getInt64();
            const QString b = Db::readText(st.getColumn(1));
            auto it = lowest.find(b);
            // If rows 9, 4 and 7 share an identifier and come in that order, 9 is stored, 4
            // replaces it and 7 is passed over.
            if (it != lowest.end() && *it < id)
                continue;
            lowest.insert(b, id);
            m_transactionByBrackenwellID.insert(b, {st.getColumn(2).getInt64(), st.getColumn(3).getInt64()});
        }
    }
    m_defaultIncome = wholeSetting("BRKSYNCdefaultincome", 10);
}

qint64 Cache::accountFromDebtID(const QString& id) const
{
    return id.isEmpty() ? -1 : m_accountByBrackenwellID.value(id, -1);
}

// The address book ID is only a second try, for a Brackenwell ID that is empty or unknown. A match
// on the Brackenwell ID wins even if the address book ID belongs to someone else.
qint64 Cache::personFromIDAndABID(const QString& id, const QString& addressBookID) const
{
    qint64 found = id.isEmpty() ? -1 : m_personByBrackenwellID.value(id, -1);
    if (found == -1 && !addressBookID.isEmpty())
        found = m_personByAddressBookID.value(addressBookID, -1);
    return found;
}

std::optional<FoundTransaction> Cache::transaction(const QString& itemID) const
{
    if (itemID.isEmpty())
        return std::nullopt;
    const auto it = m_transactionByBrackenwellID.constFind(itemID);
    if (it == m_transactionByBrackenwellID.cend())
        return std::nullopt;
    FoundTransaction f;
    f.accountTo = it->first;
    f.accountFrom = it->second;
    f.typeTo = accountType(f.accountTo);
    f.typeFrom = accountType(f.accountFrom);
    return f;
}

// An item on file keeps the income account it was booked to, even if its type now leads to another
// one. The two tests differ because incomeSideOf reports a miss as 0 and accountFromDebtID as -1.
qint64 Cache::accountFromItemAndType(const QString& itemID, const QString& typeID) const
{
    if (const qint64 income = incomeSideOf(transaction(itemID)); income != 0)
        return income;
    if (!typeID.isEmpty())
        if (const qint64 a = accountFromDebtID(typeID); a != -1)
            return a;
    return m_defaultIncome;
}

qint64 Cache::importInfo(const QString& itemID) const { return importInfoOf(itemID, transaction(itemID)); }

} // namespace SyncLookups

namespace Globals {

// mainMode receives the mode even when the result is empty, which lets the caller tell mode 0 from
// an unknown one. In mode 1 a BRKSYNCdcmode of 0 gives 02-DEBTS whatever BRKSYNCdoconvertdebts
// holds.
QString brackenwellRequestForSettings(qint64* mainMode)
{
    const qint64 mode = wholeSetting("BRKSYNCmainmode", 10);
    if (mainMode)
        *mainMode = mode;
    switch (mode) {
    case 1:
        if (wholeSetting("BRKSYNCdcmode", 11) == 0)
            return QStringLiteral("02-DEBTS");
        return boolSetting("BRKSYNCdoconvertdebts") ? QStringLiteral("04-DEBTS") : QStringLiteral("03-DEBTS");
    case 2:
        return QStringLiteral("02-PAYMENTS");
    case 3:
        return boolSetting("BRKSYNCdoconvertinvoices") ? QStringLiteral("04-INVOICES") : QStringLiteral("03-INVOICES");
    default:
        return QString();
    }
}

void requestBrackenwellTransfers(const QString& since)
{
    qint64 mode = 0;
    const QString request = brackenwellRequestForSettings(&mode);
    if (mode == 0) {
        if (AppCommands::hooks().showCompanySettingsAt)
            AppCommands::hooks().showCompanySettingsAt(4); // "Brackenwell Syncing"
        return;
    }
    SyncConnection* syncer = SyncConnection::ensureShared();
    if (SyncProtocol::same(since, QStringLiteral("all")))
        syncer->nextAsksForAll = true;
    syncer->sendRequest(request, false);
}

qint64 accountForBrackenwellID(const QString& id)
{
    if (id.isEmpty())
        return -1;
    return firstID("SELECT ID FROM Accounts WHERE BrackenwellID = ? ORDER BY ID LIMIT 1", id);
}

qint64 personForBrackenwellID(const QString& id, const QString& addressBookID)
{
    qint64 found = -1;
    if (!id.isEmpty())
        found = firstID("SELECT ID FROM People WHERE BrackenwellID = ? ORDER BY ID LIMIT 1", id);
    if (found == -1 && !addressBookID.isEmpty())
        found = firstID("SELECT ID FROM People WHERE AddressBookID = ? ORDER BY ID LIMIT 1", addressBookID);
    return found;
}

// Takes the same steps as Cache::accountFromItemAndType; a change to their order has to be made in
// both, or single items and whole replies would get different accounts.
qint64 incomeAccountForItem(const QString& itemID, const QString& typeID)
{
    if (!itemID.isEmpty())
        if (const qint64 income = SyncLookups::incomeSideOf(findTransaction(itemID)); income != 0)
            return income;
    if (!typeID.isEmpty())
        if (const qint64 a = accountForBrackenwellID(typeID); a != -1)
            return a;
    return wholeSetting("BRKSYNCdefaultincome", 10);
}

qint64 importInfo(const QString& itemID)
{
    // An empty ID counts as new without a query, just as Cache::transaction finds nothing for one.
    if (itemID.isEmpty())
        return 1;
    return SyncLookups::importInfoOf(itemID, findTransaction(itemID));
}

} // namespace Globals
