#include "model/BalanceCacheMarks.h"
#include "model/BalanceRebuild.h"

#include "model/YearStartMarks.h"
#include "model/YearStartRefresh.h"
#include "platform/Db.h"

#include <QMutex>
#include <QHash>
#include <QMutexLocker>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <sqlite3.h>

namespace BalanceCache {

namespace {

QMutex g_mutex;
QSet<qint64> g_computed;
// The mark count at which each account was marked last, and at which every account was
// (guarded by g_mutex).
QHash<qint64, quint64> g_markedAt;
quint64 g_allMarkedAt = 0;
std::atomic<qint64> g_cacheWrites{0};
std::atomic<quint64> g_marks{0};
std::atomic<quint64> g_changesElsewhere{0};
std::atomic<bool> g_cacheWritesHeld{false};

// The date-order totals kept (a few large accounts), the newest last.
struct KeptTotals {
    DateOrderKey key;
    DateOrderTotals totals;
    quint64 rollbacks = 0;
    qint64 stamp = 0;
    quint64 marks = 0;
};
QVector<KeptTotals> g_dateOrderTotals;
constexpr int KeptTotalsLimit = 8;

// Whether the file is still as it was when figures stamped so were read.
bool unchangedSince(quint64 rollbacks, qint64 stamp, quint64 marks)
{
    return !Db::bulkWriteOpen() && Db::rollbackCount() == rollbacks && g_marks.load() == marks
           && writeStamp() == stamp;
}

void forget(const QVector<qint64>& ids)
{
    QMutexLocker lock(&g_mutex);
    for (qint64 id : ids)
        g_computed.remove(id);
}

constexpr const char* kMarkColumns = "CurrentBalance = 0";

} // namespace

void markNotComputed(const QVector<qint64>& accountIDs)
{
    QVector<qint64> ids;
    for (qint64 id : accountIDs)
        if (id > 0 && !ids.contains(id))
            ids.append(id);
    if (ids.isEmpty())
        return;
    const quint64 count = ++g_marks;
    forget(ids);
    {
        QMutexLocker lock(&g_mutex);
        for (qint64 id : ids)
            g_markedAt.insert(id, count);
    }
    SQLite::Statement up(Db::conn(), std::string("UPDATE Accounts SET ") + kMarkColumns + " WHERE ID = ?");
    for (qint64 id : ids) {
        up.reset();
        up.bind(1, static_cast<int64_t>(id));
        up.exec();
    }
}

void markAllNotComputed()
{
    const quint64 count = ++g_marks;
    forgetAll();
    {
        QMutexLocker lock(&g_mutex);
        g_allMarkedAt = count;
    }
    Db::conn().exec(std::string("UPDATE Accounts SET ") + kMarkColumns);
    // Year-start balances in other currencies move with the rates too.
    YearStartMarks::addAllAccounts();
}

quint64 markCount() { return g_marks.load(); }

QSet<qint64> markedSince(quint64 count, bool* all)
{
    QMutexLocker lock(&g_mutex);
    QSet<qint64> ids;
    const bool every = g_allMarkedAt > count;
    if (all)
        *all = every;
    if (every)
        return ids;
    for (auto it = g_markedAt.cbegin(); it != g_markedAt.cend(); ++it)
        if (it.value() > count)
            ids.insert(it.key());
    return ids;
}

void noteComputed(qint64 accountID)
{
    QMutexLocker lock(&g_mutex);
    g_computed.insert(accountID);
}

bool wasComputed(qint64 accountID)
{
    forgetIfChangedElsewhere();
    QMutexLocker lock(&g_mutex);
    return g_computed.contains(accountID);
}

void forgetAll()
{
    QMutexLocker lock(&g_mutex);
    g_computed.clear();
    g_dateOrderTotals.clear();
}

qint64 writeStamp()
{
    if (!Db::isOpen())
        return 0;
    // The cache count first: a cache write between the two reads can only make the stamp
    // look changed (nothing is stored then), never unchanged.
    const qint64 cacheWrites = g_cacheWrites.load();
    const qint64 local = qint64(sqlite3_total_changes64(Db::conn().getHandle())) - cacheWrites;
    // Commits of other connections (another copy of the program) count as writes too.
    return local + (Db::dataVersion() << 40);
}

void noteChangedElsewhere()
{
    // Another program wrote the file: what this one remembers of it may be out of date, and
    // it may have left year-start balances marked.
    forgetAll();
    ++g_changesElsewhere;
    YearStartRefresh::request();
    // It may also have added, changed or removed rows without the figures stored beside them
    // (any SQLite tool does): every stored balance and year-start balance is computed again
    // from the rows, and the open views show them once stored.
    BalanceRebuild::requestEveryAccount();
}

bool forgetIfChangedElsewhere(bool* looked)
{
    if (!Db::changedElsewhere(looked))
        return false;
    noteChangedElsewhere();
    return true;
}

quint64 changesSeenElsewhere() { return g_changesElsewhere.load(); }

void holdCacheWrites(bool held) { g_cacheWritesHeld = held; }

bool cacheWritesHeld() { return g_cacheWritesHeld.load(); }

void noteCacheWrite(int changedRows) { g_cacheWrites += changedRows; }

void rememberDateOrderTotals(const DateOrderKey& key, const DateOrderTotals& totals, quint64 rollbacksBeforeReading,
                             qint64 stampBeforeReading, quint64 marksBeforeReading)
{
    if (!Db::isOpen() || !unchangedSince(rollbacksBeforeReading, stampBeforeReading, marksBeforeReading))
        return;
    QMutexLocker lock(&g_mutex);
    for (qsizetype i = 0; i < g_dateOrderTotals.size(); ++i)
        if (g_dateOrderTotals[i].key.accountID == key.accountID)
            g_dateOrderTotals.remove(i--);
    if (g_dateOrderTotals.size() >= KeptTotalsLimit)
        g_dateOrderTotals.removeFirst();
    g_dateOrderTotals.append(KeptTotals{key, totals, rollbacksBeforeReading, stampBeforeReading, marksBeforeReading});
}

std::optional<DateOrderTotals> dateOrderTotals(const DateOrderKey& key)
{
    if (!Db::isOpen())
        return std::nullopt;
    KeptTotals found;
    {
        QMutexLocker lock(&g_mutex);
        const auto it = std::find_if(g_dateOrderTotals.cbegin(), g_dateOrderTotals.cend(),
                                     [&key](const KeptTotals& k) { return k.key == key; });
        if (it == g_dateOrderTotals.cend())
            return std::nullopt;
        found = *it;
    }
    if (!unchangedSince(found.rollbacks, found.stamp, found.marks))
        return std::nullopt;
    return found.totals;
}

} // namespace BalanceCache
