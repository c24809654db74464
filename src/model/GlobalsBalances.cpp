// Balance recalculation on workers, the queue the main window drains, the change broadcast
// to open registers and the cash total at a date.
#include "model/Globals.h"
#include "model/GlobalsInternal.h"

#include "model/AccountInfo.h"
#include "model/BalanceRecalcQueue.h"
#include "model/CurrencyRates.h"
#include "model/FiscalYearSplit.h"
#include "model/ValueText.h"
#include "model/TransactionInfo.h"
#include "platform/Db.h"

#include <QMutex>
#include <QMutexLocker>
#include "platform/WorkerThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <deque>
#include <exception>
#include <vector>

namespace Globals {

namespace {

// ---- open registers ----
QMutex g_viewsMutex;
RegisterObserver* g_mainView = nullptr;
QVector<RegisterObserver*> g_views; // other views, in registration order

// ---- the queue of finished recalculations ----
QMutex g_queueMutex;
QVector<qint64> g_updatedIDs;

bool stillRegistered(RegisterObserver* view)
{
    QMutexLocker lock(&g_viewsMutex);
    return view == g_mainView || g_views.contains(view);
}

// Reads a money text back into a number: the sign, the digits and the decimal separator
// count; the currency symbol and the digit grouping are left out.
double moneyTextToNumber(const QString& text)
{
    const QString decimal = ValueText::decimalSeparator();
    QString kept;
    for (const QChar c : text) {
        if (c.isDigit() || c == QLatin1Char('-') || decimal.contains(c))
            kept.append(c);
    }
    return ValueText::readNumber(kept);
}

} // namespace

RegisterObserver::~RegisterObserver() { unregisterView(this); }

void registerView(RegisterObserver* view, bool mainWindow)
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

void unregisterView(RegisterObserver* view)
{
    QMutexLocker lock(&g_viewsMutex);
    if (g_mainView == view)
        g_mainView = nullptr;
    g_views.removeAll(view);
}

QVector<RegisterObserver*> registeredViews()
{
    QMutexLocker lock(&g_viewsMutex);
    QVector<RegisterObserver*> all;
    if (g_mainView)
        all.append(g_mainView);
    all += g_views;
    return all;
}

// ---- recalculation ----

void BalanceCalculation::run()
{
    try {
        if (!Db::isOpen())
            return;
        // A recalculation asked for inside an open group of writes reads the file once that
        // group has ended, so it never stores a balance of writes that were rolled back.
        { std::lock_guard<std::recursive_mutex> wait(Db::writeLock()); }
        AccountInfo account(accountID);
        account.calculateBalance(0, QDateTime(), QDateTime(), QDateTime(), false, QString(),
                                   fiscalYearSelection);
    } catch (...) {
        // A failed recalculation queues nothing; the cache keeps what it held.
        return;
    }
    queueUpdatedAccounts({accountID});
}

void recalculateAccountBalance(qint64 accountID, qint64 fiscalYearSelection, bool skipReload)
{
    BalanceRecalcQueue::request(accountID, fiscalYearSelection);
    if (!skipReload)
        reloadAllTotals();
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
        recalculateAccountBalance(real.at(i), fiscalYearSelection, i + 1 < real.size());
}

bool waitForBalanceWorkers(int msecs) { return BalanceRecalcQueue::waitIdle(msecs); }

namespace {
QMutex g_listenerMutex;
std::function<void()> g_listener;
std::atomic<bool> g_announced{false};
} // namespace

void setBalanceUpdateListener(std::function<void()> listener)
{
    QMutexLocker lock(&g_listenerMutex);
    g_listener = std::move(listener);
}

void announceBalanceUpdates()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || g_announced.exchange(true))
        return; // one announcement on its way covers every account queued before it runs
    QMetaObject::invokeMethod(
        app,
        [] {
            g_announced.store(false);
            std::function<void()> listener;
            {
                QMutexLocker lock(&g_listenerMutex);
                listener = g_listener;
            }
            if (listener && !pendingBalanceUpdates().isEmpty())
                listener();
        },
        Qt::QueuedConnection);
}

void queueUpdatedAccounts(const QVector<qint64>& accountIDs)
{
    QMutexLocker lock(&g_queueMutex);
    for (qint64 id : accountIDs)
        if (!g_updatedIDs.contains(id))
            g_updatedIDs.append(id);
}

QVector<qint64> pendingBalanceUpdates()
{
    QMutexLocker lock(&g_queueMutex);
    return g_updatedIDs;
}

QVector<qint64> drainBalanceUpdates(const std::function<void(const QVector<qint64>&)>& refreshTexts,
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

void reloadAllTotals()
{
    for (RegisterObserver* view : registeredViews()) {
        if (stillRegistered(view))
            view->reloadTotals();
    }
}

void broadcastTransaction(qint64 transactionID)
{
    const TransactionInfo info(transactionID);
    for (RegisterObserver* view : registeredViews()) {
        if (!stillRegistered(view))
            continue;
        if (info.isAttachedToAccount(view->registerAccount()))
            view->reloadTransaction(transactionID);
    }
}

std::function<void(qint64 fiscalYear)> chooseShownFiscalYear;

void showSavedRows(const QVector<qint64>& transactionIDs)
{
    const qint64 shown = std::atomic_ref<qint64>(FiscalYearSplit::selectedFiscalYear).load();
    QSet<qint64> years;          // of the rows some open register shows the accounts of
    QVector<RegisterObserver*> views; // the registers showing one of the rows' accounts
    bool isOutOfSight = false;
    const QVector<RegisterObserver*> open = registeredViews();
    for (qint64 id : transactionIDs) {
        if (id <= 0)
            continue;
        const TransactionInfo info(id);
        bool isListed = false;
        for (RegisterObserver* view : open) {
            const qint64 account = view->registerAccount();
            if (account <= 0 || !stillRegistered(view) || !info.isAttachedToAccount(account))
                continue;
            isListed = true;
            if (!views.contains(view))
                views.append(view);
        }
        if (!isListed || shown <= 0) // every fiscal year is shown
            continue;
        const qint64 year = FiscalYearSplit::fiscalYearOfTransaction(id);
        years.insert(year);
        isOutOfSight = isOutOfSight || year != shown;
    }
    if (isOutOfSight) {
        const qint64 year = years.size() == 1 && *years.cbegin() > 0 ? *years.cbegin() : -1;
        if (chooseShownFiscalYear)
            chooseShownFiscalYear(year);
        else
            std::atomic_ref<qint64>(FiscalYearSplit::selectedFiscalYear).store(year);
    }
    for (RegisterObserver* view : std::as_const(views)) {
        if (stillRegistered(view))
            view->showSavedTransactions(transactionIDs);
    }
}

double cashTotalAtDate(const QDateTime& date)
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
        const QString target = CurrencyRates::defaultCurrency();
        double sum = 0;
        for (qint64 id : ids)
            sum += moneyTextToNumber(AccountInfo(id).balanceText(date, target));
        return sum;
    } catch (...) {
        return 0;
    }
}

} // namespace Globals
