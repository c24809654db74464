// Balance recalculation on workers, the queue the main window drains, the change broadcast
// to open registers and the cash total at a date.
#include "model/Globals.h"
#include "model/GlobalsInternal.h"

#include "model/AccountInfo.h"
#include "model/ModCurrency.h"
#include "model/ModDataDoers.h"
#include "model/TransactionInfo.h"
#include "platform/Db.h"

#include <QMutex>
#include <QMutexLocker>
#include "platform/WorkerThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <deque>
#include <exception>
#include <vector>

namespace Globals {

namespace {

// ---- open registers ----
QMutex g_viewsMutex;
RegisterView* g_mainView = nullptr;
QVector<RegisterView*> g_views; // other views, in registration order

// ---- the queue of finished recalculations ----
QMutex g_queueMutex;
QVector<qint64> g_updatedIDs;

// ---- the balance workers: up to one per core, each taking queued recalculations in turn ----
class BalanceRecalcWorker : public WorkerThread {
public:
    ~BalanceRecalcWorker() override { release(); }

protected:
    void work() override;
};

struct RecalcQueue {
    QMutex mutex;
    std::deque<THRcalculateAccountBalance> pending;
    int active = 0;                              // workers that still take from `pending`
    std::vector<BalanceRecalcWorker*> workers;   // started ones, finished ones until reaped

    // Deletes the workers whose thread has ended (under `mutex`; only on the user-interface
    // thread, where WaitForBalanceThreads looks at them outside the lock).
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
    // Lives until the process ends, then waits for running recalculations.
    ~RecalcQueue()
    {
        std::vector<BalanceRecalcWorker*> left;
        {
            QMutexLocker lock(&mutex);
            pending.clear();
            left.swap(workers);
        }
        for (BalanceRecalcWorker* w : left)
            delete w; // joins
    }
};

RecalcQueue& recalcQueue()
{
    static RecalcQueue queue;
    return queue;
}

void BalanceRecalcWorker::work()
{
    RecalcQueue& q = recalcQueue();
    for (;;) {
        THRcalculateAccountBalance next;
        {
            QMutexLocker lock(&q.mutex);
            if (stopRequested()) {
                // The connection closes: the waiting accounts keep their "not computed" mark
                // and are computed on their next use.
                q.pending.clear();
            }
            if (q.pending.empty()) {
                --q.active;
                return;
            }
            next = q.pending.front();
            q.pending.pop_front();
        }
        next.run();
    }
}

void startRecalculation(const THRcalculateAccountBalance& request)
{
    RecalcQueue& q = recalcQueue();
    QMutexLocker lock(&q.mutex);
    q.pending.push_back(request);
    q.reapLocked();
    if (q.active >= qMax(1, QThread::idealThreadCount()))
        return; // a running worker takes it
    ++q.active;
    auto* worker = new BalanceRecalcWorker;
    q.workers.push_back(worker);
    Db::registerWorker(worker);
    worker->start();
}

bool stillRegistered(RegisterView* view)
{
    QMutexLocker lock(&g_viewsMutex);
    return view == g_mainView || g_views.contains(view);
}

// Reads a money text back into a number: the sign, the digits and the decimal separator
// count; the currency symbol and the digit grouping are left out.
double moneyTextToNumber(const QString& text)
{
    const QString decimal = ModDataDoers::decimalSeparator();
    QString kept;
    for (const QChar c : text) {
        if (c.isDigit() || c == QLatin1Char('-') || decimal.contains(c))
            kept.append(c);
    }
    return ModDataDoers::readNumber(kept);
}

} // namespace

RegisterView::~RegisterView() { unregisterView(this); }

void registerView(RegisterView* view, bool mainWindow)
{
    if (!view)
        return;
    QMutexLocker lock(&g_viewsMutex);
    if (mainWindow) {
        g_views.removeAll(view);
        g_mainView = view;
    } else if (view != g_mainView && !g_views.contains(view)) {
        g_views.append(view);
    }
}

void unregisterView(RegisterView* view)
{
    QMutexLocker lock(&g_viewsMutex);
    if (g_mainView == view)
        g_mainView = nullptr;
    g_views.removeAll(view);
}

QVector<RegisterView*> registeredViews()
{
    QMutexLocker lock(&g_viewsMutex);
    QVector<RegisterView*> all;
    if (g_mainView)
        all.append(g_mainView);
    all += g_views;
    return all;
}

// ---- recalculation ----

void THRcalculateAccountBalance::run()
{
    try {
        if (!Db::isOpen())
            return;
        // A recalculation asked for inside an open group of writes reads the file once that
        // group has ended, so it never stores a balance of writes that were rolled back.
        { std::lock_guard<std::recursive_mutex> wait(Db::writeLock()); }
        AccountInfo account(MyAccountForID);
        account.CalculateMyBalance(0, QDateTime(), QDateTime(), QDateTime(), false, QString(),
                                   FiscalYearSelectionToDealWith);
    } catch (...) {
        // A failed recalculation queues nothing; the cache keeps what it held.
        return;
    }
    QMutexLocker lock(&g_queueMutex);
    if (!g_updatedIDs.contains(MyAccountForID))
        g_updatedIDs.append(MyAccountForID);
}

void UpdateAccountBalances(qint64 accountID, qint64 fiscalYearSelection, bool skipReload)
{
    THRcalculateAccountBalance request;
    request.MyAccountForID = accountID;
    request.FiscalYearSelectionToDealWith = fiscalYearSelection;
    startRecalculation(request);
    if (!skipReload)
        UpdateAllTotals();
}

void recalculateAccounts(const QVector<qint64>& accounts, qint64 fiscalYearSelection)
{
    // A side left without an account (0 or less) has no balance to recalculate.
    QVector<qint64> real;
    for (qint64 id : accounts) {
        if (id > 0)
            real.append(id);
    }
    for (int i = 0; i < real.size(); ++i)
        UpdateAccountBalances(real.at(i), fiscalYearSelection, i + 1 < real.size());
}

bool WaitForBalanceThreads(int msecs)
{
    RecalcQueue& q = recalcQueue();
    QDeadlineTimer deadline(msecs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(msecs));
    for (;;) {
        std::vector<BalanceRecalcWorker*> running;
        bool idle = false;
        {
            QMutexLocker lock(&q.mutex);
            q.reapLocked();
            idle = q.pending.empty() && q.active == 0;
            running = q.workers;
        }
        // Workers are deleted only under the queue's lock by reapLocked, called from here and
        // from startRecalculation on the user-interface thread only, so none goes away here.
        for (BalanceRecalcWorker* w : running)
            if (!w->wait(deadline))
                return false;
        if (idle)
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

QVector<qint64> AccountBalanceUpdatedID()
{
    QMutexLocker lock(&g_queueMutex);
    return g_updatedIDs;
}

QVector<qint64> DrainAccountBalanceUpdates(const std::function<void(const QVector<qint64>&)>& refreshTexts,
                                           const std::function<void()>& repaint)
{
    QVector<qint64> taken;
    {
        // Test and empty in one step: an account queued after this is kept for the next tick.
        QMutexLocker lock(&g_queueMutex);
        if (g_updatedIDs.isEmpty())
            return taken;
        taken.swap(g_updatedIDs);
    }
    if (refreshTexts)
        refreshTexts(taken);
    if (repaint)
        repaint();
    return taken;
}

void UpdateAllTotals()
{
    for (RegisterView* view : registeredViews()) {
        if (stillRegistered(view))
            view->reloadTotals();
    }
}

void BroadCastTransaction(qint64 transactionID)
{
    const TransactionInfo info(transactionID);
    for (RegisterView* view : registeredViews()) {
        if (!stillRegistered(view))
            continue;
        if (info.IsAttachedToAccount(view->registerAccount()))
            view->reloadTransaction(transactionID);
    }
}

double GetCashTotalAtDate(const QDateTime& date)
{
    if (!date.isValid())
        return 0;
    try {
        QVector<qint64> ids;
        {
            SQLite::Statement q(Db::conn(),
                                "SELECT ID, Type FROM Accounts WHERE Type = 0 OR Type = 1 ORDER BY Name COLLATE NOCASE");
            while (q.executeStep())
                ids.append(q.getColumn(0).getInt64());
        }
        // Every balance is taken in the default currency, so accounts kept in other
        // currencies add up to one figure.
        const QString target = ModCurrency::defaultcurrency();
        double sum = 0;
        for (qint64 id : ids)
            sum += moneyTextToNumber(AccountInfo(id).GetMyBalance(date, target));
        return sum;
    } catch (...) {
        return 0;
    }
}

} // namespace Globals
