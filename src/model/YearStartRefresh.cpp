#include "model/YearStartRefresh.h"

#include "model/AccountInfo.h"
#include "model/BalanceCacheMarks.h"
#include "model/Globals.h"
#include "model/FiscalYearSplit.h"
#include "model/BalanceRecalcQueue.h"
#include "model/YearStartMarks.h"
#include "platform/QuietJob.h"
#include "platform/Db.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace YearStartRefresh {

namespace {

// Above this many marked balance accounts one pass over all transactions is cheaper than a
// query per account.
constexpr int kOnePassFrom = 8;

struct Outcome {
    QVector<qint64> stored; // unmarked by this run
    QVector<qint64> left;   // still marked after it
    bool again = false;     // writes kept coming between reading and storing: run again
};

// Passes over the marked accounts in one run while other writes keep their figures from
// being stored.
constexpr int kTries = 3;

std::atomic<quint64> g_completed{0};
// Accounts a run could not unmark since their last marking: views stop waiting for them.
QMutex g_triedMutex;
QSet<qint64> g_triedAndLeft;
quint64 g_triedAtFlush = 0;

bool onUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void rebuildOne(qint64 id)
{
    AccountInfo(id).calculateBalance(0, QDateTime(), QDateTime(), QDateTime(), false, QString(), -2);
}

// Waits while a group of writes is open (a save, an import) or the balance recalculation
// runs: either would share the connection with this run step by step and both would slow down,
// and the recalculation's pass clears most marks itself.
void stepAside(const std::function<bool()>& cancelled)
{
    while (!cancelled() && (Db::WriteGroup::openDepth() > 0 || BalanceRecalcQueue::busy()))
        QThread::msleep(20);
}

// The work of one run (worker thread).
Outcome rebuildMarked(const std::function<bool()>& cancelled)
{
    Outcome out;
    // What it stores is checked against the write stamp: an import that begins need not wait.
    Db::ReaderScope::stopHoldingOffWrites();
    stepAside(cancelled);
    QSet<qint64> marked = YearStartMarks::read();
    if (marked.isEmpty())
        return out;
    // Many balance accounts: one pass stores them all (income and expense accounts are not
    // part of it and follow one by one).
    int balanceAccounts = 0;
    for (qint64 id : marked) {
        const qint64 type = AccountInfo(id).accountType();
        if (type != 3 && type != 4)
            ++balanceAccounts;
    }
    if (balanceAccounts >= kOnePassFrom) {
        for (int attempt = 0; attempt < 3 && !cancelled(); ++attempt) {
            const quint64 marks = BalanceCache::markCount();
            const qint64 stamp = BalanceCache::writeStamp();
            const FiscalYearSplit::YearStartBalanceSet set =
                FiscalYearSplit::computeAllYearStartBalances(cancelled);
            if (set.stopped || cancelled())
                return out;
            bool stored = false;
            Db::runWrite(
                [&] {
                    if (BalanceCache::markCount() != marks || BalanceCache::writeStamp() != stamp)
                        return; // rows changed since they were read
                    BalanceCache::noteCacheWrite(FiscalYearSplit::storeYearStartBalances(set));
                    stored = true;
                },
                false);
            if (stored)
                break;
        }
        marked = YearStartMarks::read();
    }
    // An account's figures are not stored when another write came between their reading and
    // their storing (a save, another worker's store): those accounts are read again, and
    // after a few such tries the run is asked for anew. Only an account that stays marked
    // with nothing written meanwhile counts as tried.
    QSet<qint64> left;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const quint64 rollbacks = Db::rollbackCount();
        const qint64 stamp = BalanceCache::writeStamp();
        for (qint64 id : marked) {
            stepAside(cancelled);
            if (cancelled())
                return out;
            if (YearStartMarks::isMarked(id)) // the recalculation may have stored it meanwhile
                rebuildOne(id);
        }
        left = YearStartMarks::read();
        if (left.isEmpty() || (Db::rollbackCount() == rollbacks && BalanceCache::writeStamp() == stamp))
            break;
        if (attempt + 1 == kTries)
            out.again = true;
    }
    for (qint64 id : marked)
        (left.contains(id) ? out.left : out.stored).append(id);
    return out;
}

using Refresher = QuietJob<Outcome>;

QPointer<Refresher> g_refresher;

Refresher* refresher()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (g_refresher)
        return g_refresher;
    auto* r = new Refresher(app);
    r->job.setPollInterval(200);
    // A failure leaves the marks: the figures are rebuilt at the next request or opening.
    r->job.reportErrors = false;
    r->job.onResult = [](Outcome& outcome) {
        if (outcome.again) {
            request(); // the accounts left are not given up: they wait for the next run
        } else {
            QMutexLocker lock(&g_triedMutex);
            for (qint64 id : outcome.left)
                g_triedAndLeft.insert(id);
        }
        ++g_completed;
        if (!outcome.stored.isEmpty())
            Globals::reloadAllTotals();
    };
    r->job.onFinished = [](BackgroundJobOutcome outcome, const QString&) {
        if (outcome == BackgroundJobOutcome::LoadAgain)
            request();
        else if (outcome == BackgroundJobOutcome::Failed)
            ++g_completed;
    };
    r->startRun = [r] {
        if (Db::isOpen())
            r->job.start([](JobRun<Outcome>& run) { run.post(rebuildMarked([&run] { return run.cancelled(); })); });
    };
    g_refresher = r;
    return r;
}

} // namespace

namespace {
PostedRequests g_requests;
} // namespace

void request()
{
    g_requests.post([] {
        if (Refresher* r = refresher())
            r->request(QuietMs);
    });
}

bool isPending() { return g_requests.any() || (g_refresher && g_refresher->pending()); }

quint64 completedRuns() { return g_completed.load(); }

void cancel()
{
    if (g_refresher)
        g_refresher->cancel();
}

bool mustWaitFor(qint64 accountID, qint64 fiscalYear)
{
    if (fiscalYear < 1 || accountID <= 0 || !YearStartMarks::isMarked(accountID))
        return false;
    {
        QMutexLocker lock(&g_triedMutex);
        // New marks since a run gave up on an account: it is tried again.
        if (g_triedAtFlush != YearStartMarks::flushCount()) {
            g_triedAtFlush = YearStartMarks::flushCount();
            g_triedAndLeft.clear();
        }
        if (g_triedAndLeft.contains(accountID))
            return false;
    }
    if (!isPending())
        request();
    return true;
}

bool ensureFresh(qint64 accountID)
{
    if (onUiThread() || !YearStartMarks::isMarked(accountID))
        return !YearStartMarks::isMarked(accountID);
    rebuildOne(accountID);
    return !YearStartMarks::isMarked(accountID);
}

} // namespace YearStartRefresh
