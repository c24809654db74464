#include "model/BalanceRecalcQueue.h"

#include "model/BalanceCacheMarks.h"
#include "model/Globals.h"
#include "model/GlobalsInternal.h"
#include "model/FiscalYearSplit.h"
#include "platform/ConnectionLocks.h"
#include "platform/Db.h"
#include "platform/WorkerThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>

#include <vector>

namespace BalanceRecalcQueue {

namespace {

class RecalcWorker : public WorkerThread {
public:
    ~RecalcWorker() override { release(); }

protected:
    void work() override;
};

// A fiscal-year selection that serves two requests for one account: the same one, or the
// rebuild of every year, which gives what either asks for.
qint64 merged(qint64 a, qint64 b) { return a == b ? a : -2; }

struct Queue {
    QMutex mutex;
    QVector<qint64> order;        // waiting accounts, first asked first
    QHash<qint64, qint64> years;  // their fiscal-year selections
    QSet<qint64> running;         // the batch being recalculated
    bool active = false;          // a worker takes from the queue
    std::vector<RecalcWorker*> workers; // the running one and ended ones until reaped

    // Deletes the workers whose thread has ended (under `mutex`; user-interface thread only,
    // where waitIdle looks at them outside the lock).
    void reapLocked()
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() != app->thread())
            return;
        for (auto it = workers.begin(); it != workers.end();) {
            if ((*it)->isFinished()) {
                delete *it;
                it = workers.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Lives until the process ends, then waits for a running recalculation.
    ~Queue()
    {
        std::vector<RecalcWorker*> left;
        {
            QMutexLocker lock(&mutex);
            order.clear();
            years.clear();
            left.swap(workers);
        }
        for (RecalcWorker* w : left)
            delete w; // joins
    }
};

Queue& queue()
{
    static Queue q;
    return q;
}

void RecalcWorker::work()
{
    // Figures are stored only when nothing was written or rolled back since they were read:
    // an import that begins need not wait for this run.
    Db::ReaderScope::stopHoldingOffWrites();
    Queue& q = queue();
    for (;;) {
        QVector<qint64> batch;
        QHash<qint64, qint64> years;
        {
            QMutexLocker lock(&q.mutex);
            if (stopRequested()) {
                // The connection closes: the waiting accounts keep their "not computed" mark
                // and are computed on their next use.
                q.order.clear();
                q.years.clear();
            }
            q.running.clear();
            if (q.order.isEmpty()) {
                q.active = false;
                return;
            }
            batch.swap(q.order);
            years.swap(q.years);
            q.running = QSet<qint64>(batch.cbegin(), batch.cend());
        }
        QVector<qint64> left = batch;
        if (batch.size() > OnePassAccounts) {
            const QVector<qint64> stored = recalculateInOnePass(batch, [this] { return stopRequested(); });
            const QSet<qint64> done(stored.cbegin(), stored.cend());
            left.clear();
            for (qint64 id : batch)
                if (!done.contains(id))
                    left.append(id); // the file kept changing under the pass: one by one
        }
        for (qint64 id : left) {
            if (stopRequested())
                break;
            Globals::BalanceCalculation one;
            one.accountID = id;
            one.fiscalYearSelection = years.value(id, -2);
            one.run();
            Globals::announceBalanceUpdates();
        }
    }
}

} // namespace

void request(qint64 accountID, qint64 fiscalYearSelection)
{
    Queue& q = queue();
    QMutexLocker lock(&q.mutex);
    auto it = q.years.find(accountID);
    if (it != q.years.end()) {
        *it = merged(*it, fiscalYearSelection);
    } else {
        q.order.append(accountID);
        q.years.insert(accountID, fiscalYearSelection);
    }
    q.reapLocked();
    if (q.active)
        return; // the running worker takes it
    q.active = true;
    auto* worker = new RecalcWorker;
    q.workers.push_back(worker);
    worker->start();
}

bool isPending(qint64 accountID)
{
    Queue& q = queue();
    QMutexLocker lock(&q.mutex);
    return q.years.contains(accountID) || q.running.contains(accountID);
}

bool busy()
{
    Queue& q = queue();
    QMutexLocker lock(&q.mutex);
    return !q.order.isEmpty() || q.active;
}

bool waitIdle(int msecs)
{
    Queue& q = queue();
    QDeadlineTimer deadline(msecs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(msecs));
    const ConnectionLocks::WindowWaitsForWorkers waiting;
    for (;;) {
        std::vector<RecalcWorker*> running;
        bool idle = false;
        {
            QMutexLocker lock(&q.mutex);
            q.reapLocked();
            idle = q.order.isEmpty() && !q.active;
            running = q.workers;
        }
        // Workers are deleted only under the queue's lock by reapLocked, which runs on the
        // user-interface thread only, so none goes away here.
        for (RecalcWorker* w : running)
            if (!w->wait(deadline))
                return false;
        if (idle)
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

QVector<qint64> recalculateInOnePass(const QVector<qint64>& accountIDs, const std::function<bool()>& stop)
{
    QVector<qint64> ids;
    for (qint64 id : accountIDs)
        if (id > 0 && !ids.contains(id))
            ids.append(id);
    if (ids.isEmpty() || !Db::isOpen() || BalanceCache::cacheWritesHeld())
        return {};
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (stop && stop())
            return {};
        // Read once the group of writes open now has ended, so its rows are read committed.
        { std::lock_guard<std::recursive_mutex> wait(Db::writeLock()); }
        const quint64 rollbacks = Db::rollbackCount();
        const qint64 stamp = BalanceCache::writeStamp();
        FiscalYearSplit::YearStartBalanceSet set;
        try {
            set = FiscalYearSplit::computeYearStartBalances(ids, stop);
        } catch (...) {
            return {}; // the marks stay; each balance is computed on its next read
        }
        if (set.stopped)
            return {};
        bool stored = false, noted = false;
        QVector<qint64> done;
        const bool ok = Db::runWrite(
            [&] {
                // Rows written or rolled back since they were read: these figures may be old.
                if (Db::rollbackCount() != rollbacks || BalanceCache::writeStamp() != stamp)
                    return;
                BalanceCache::noteCacheWrite(FiscalYearSplit::storeYearStartBalances(set));
                for (const auto& a : set.accounts)
                    done.append(a.id);
                // Remembered under the write lock, so no mark slips in between; only when
                // this group is the outermost one (a caller's group could still roll back).
                if (Db::WriteGroup::openDepth() == 1) {
                    for (qint64 id : done)
                        BalanceCache::noteComputed(id);
                    noted = true;
                }
                stored = true;
            },
            false);
        if (!ok) {
            if (noted)
                BalanceCache::forgetAll(); // not stored after all
            return {};
        }
        if (stored) {
            Globals::queueUpdatedAccounts(done);
            Globals::announceBalanceUpdates();
            return done;
        }
    }
    return {};
}

} // namespace BalanceRecalcQueue
