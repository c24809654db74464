#include "register/RegisterBalanceJob.h"

#include "model/AccountInfo.h"
#include "model/ValueText.h"
#include "platform/BackgroundJob.h"
#include "platform/Memory.h"
#include "register/RegisterView.h"
#include "register/RegisterRows.h"

#include <QElapsedTimer>
#include <algorithm>
#include <utility>

#include <QMutexLocker>

namespace RegisterBalances {

void sum(std::vector<LoadedBalanceRow>& rows, double opening, qint64 displayOrder, const std::atomic<bool>* stop,
         QString* longest)
{
    if (displayOrder != 0 && displayOrder != 1)
        return;
    const long last = RegisterRows::runningBalances(
        rows.size(), displayOrder == 1, opening,
        [&rows](size_t i, double& change) {
            change = rows[i].change;
            return rows[i].transactionID > 0;
        },
        [&rows](size_t i, double balance) {
            rows[i].balance = balance;
            rows[i].isReady = true;
            rows[i].isBold = false;
        },
        [stop] { return stop && stop->load(); }, longest);
    if (last >= 0)
        rows[size_t(last)].isBold = true;
}

const double* Results::find(qint64 id) const
{
    // The last record of an ID holds, as a later row of the same transaction would.
    const auto it = std::upper_bound(byID.begin(), byID.end(), id,
                                     [](qint64 key, const LoadedBalanceRow& e) { return key < e.transactionID; });
    if (it == byID.begin() || std::prev(it)->transactionID != id)
        return nullptr;
    return &std::prev(it)->balance;
}

} // namespace RegisterBalances

void RegisterBalanceJob::setRows(std::vector<LoadedBalanceRow>&& rows)
{
    QMutexLocker lock(&m_mutex);
    m_rows = std::move(rows);
    m_output = {};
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
    m_output = {};
    prepareRun();
}

RegisterBalances::Results RegisterBalanceJob::takeResults()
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
        RegisterBalances::Results out;
        RegisterBalances::sum(rows, opening, displayOrder, &m_stop, &out.longestText);
        // The records become the results where they stand (a large register's are not copied):
        // the summed ones, numbered by their place in the list so that among records of one ID
        // the later one still holds once they are sorted by ID.
        size_t kept = 0;
        for (size_t k = 0; k < rows.size(); ++k) {
            if (!rows[k].isReady)
                continue;
            if (rows[k].isBold)
                out.boldID = rows[k].transactionID;
            LoadedBalanceRow& r = rows[kept++];
            r = rows[k];
            r.place = quint32(k);
        }
        rows.resize(kept);
        std::sort(rows.begin(), rows.end(), [](const LoadedBalanceRow& x, const LoadedBalanceRow& y) {
            return x.transactionID != y.transactionID ? x.transactionID < y.transactionID : x.place < y.place;
        });
        out.byID = std::move(rows);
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
    // Freeing a large register's balance texts takes milliseconds: the freeing thread does it.
    if (m_results.byID.size() >= 5000)
        Memory::freeLater(std::exchange(m_results.byID, {}));
    m_results = {};
    owningView->finishBalances();
}
