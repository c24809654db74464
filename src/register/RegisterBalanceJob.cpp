#include "register/RegisterBalanceJob.h"

#include "model/AccountInfo.h"
#include "model/ValueText.h"
#include "platform/BackgroundJob.h"
#include "register/RegisterView.h"
#include "register/RegisterRows.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <utility>

#include <QMutexLocker>

namespace RegisterBalances {

void sum(std::vector<LoadedBalanceRow>& rows, double opening, qint64 displayOrder, const std::atomic<bool>* stop)
{
    if (displayOrder != 0 && displayOrder != 1)
        return;
    const RegisterRows::TextCache texts;
    double balance = opening;
    LoadedBalanceRow* last = nullptr;
    const long n = long(rows.size());
    for (long k = 0; k < n; ++k) {
        if (stop && (k & 4095) == 0 && stop->load())
            return;
        LoadedBalanceRow& r = rows[size_t(displayOrder == 0 ? k : n - 1 - k)];
        if (r.transactionID <= 0)
            continue;
        balance += r.change;
        r.balanceText = texts.money(balance);
        r.isReady = true;
        r.isBold = false;
        last = &r;
    }
    if (last)
        last->isBold = true;
}

} // namespace RegisterBalances

void RegisterBalanceJob::setRows(std::vector<LoadedBalanceRow>&& rows)
{
    QMutexLocker lock(&m_mutex);
    m_rows = std::move(rows);
    m_output.clear();
    prepareRun();
}

void RegisterBalanceJob::setCells(std::vector<CellInput>&& cells, const QDateTime& startDate, bool useCurrencies,
                                         qint64 accountType)
{
    QMutexLocker lock(&m_mutex);
    m_rows.clear();
    m_cells = std::move(cells);
    m_startDate = startDate;
    m_useCurrencies = useCurrencies;
    m_accountType = accountType;
    m_output.clear();
    prepareRun();
}

QHash<qint64, std::pair<QString, bool>> RegisterBalanceJob::takeResults()
{
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_output, {});
}

void RegisterBalanceJob::work()
{
    isWorking.store(true);
    try {
        const double opening = AccountInfo(viewedAccountID).startingBalance(QString(), fiscalYear);
        std::vector<LoadedBalanceRow> rows;
        std::vector<CellInput> cells;
        {
            QMutexLocker lock(&m_mutex);
            rows.swap(m_rows);
            cells.swap(m_cells);
        }
        if (!cells.empty()) {
            // Rows already in a list: each counts as its cells say, as the immediate
            // recalculation reads them.
            rows.reserve(cells.size());
            for (const CellInput& c : cells) {
                if (c.id == -1 || !RegisterRows::countsInBalance(c.date, m_startDate))
                    continue;
                LoadedBalanceRow b;
                b.transactionID = c.id;
                b.change = c.change;
                rows.push_back(b);
            }
        }
        RegisterBalances::sum(rows, opening, displayOrder, &m_stop);
        QHash<qint64, std::pair<QString, bool>> out;
        out.reserve(qsizetype(rows.size()));
        for (const LoadedBalanceRow& r : rows) {
            if (r.isReady)
                out.insert(r.transactionID, {r.balanceText, r.isBold});
        }
        QMutexLocker lock(&m_mutex);
        m_output = std::move(out);
    } catch (...) {
        // An unreadable opening balance leaves the balances empty; the run still ends.
    }
    hasFinishedLoading.store(true);
    isWorking.store(false);
}

// ---- the balance timer -----------------------------------------------------------------------------

int RegisterBalanceTimer::periodMs = 1250;
int RegisterBalanceTimer::sliceRows = 1000;

RegisterBalanceTimer::RegisterBalanceTimer(RegisterView* list, RegisterBalanceJob* thread)
    : QTimer(list), owningView(list), job(thread)
{
    setInterval(periodMs);
    setSingleShot(false);
    connect(this, &QTimer::timeout, this, &RegisterBalanceTimer::onTick);
    // The finished balances are written as soon as the worker ends; the tick stays as the
    // fallback.
    if (thread)
        connect(thread, &QThread::finished, this, &RegisterBalanceTimer::onTick, Qt::QueuedConnection);
}

void RegisterBalanceTimer::onTick()
{
    // A wake-up queued before the pass that stopped the timer finds nothing more to do.
    if (!owningView || !job || m_writing || !isActive())
        return;
    if (owningView->m_generation != generation) {
        stop();
        return;
    }
    // Read before the pass: when the run had ended by now, this pass writes everything.
    if (!job->hasFinishedLoading.load())
        return;
    stop();
    m_results = job->takeResults();
    m_next = 0;
    m_writing = true;
    writeSlice();
}

void RegisterBalanceTimer::writeSlice()
{
    if (!owningView || owningView->m_generation != generation) {
        m_writing = false;
        return;
    }
    // Rows are written a chunk at a time until this turn's share of time is used, so painting
    // and input go on in between.
    QElapsedTimer clock;
    clock.start();
    do {
        m_next = owningView->writeBalances(m_results, m_next, sliceRows);
    } while (m_next < owningView->listCount() && clock.elapsed() < BackgroundJobCore::SliceMs);
    if (m_next < owningView->listCount()) {
        BackgroundJobCore::afterWaitingEvents(this, [this] { writeSlice(); });
        return;
    }
    m_writing = false;
    // Freeing a large register's balance texts takes milliseconds: a worker of the shared pool
    // does it.
    if (m_results.size() >= 5000)
        QThreadPool::globalInstance()->start([done = std::exchange(m_results, {})]() mutable { done.clear(); });
    m_results.clear();
    owningView->finishBalances();
}
