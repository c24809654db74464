/*
 * Loads a chart on a worker thread: seed stores the inputs, launch starts the load, and take hands
 * each finished result over once, under the mutex.
 */
#include "charts/ChartLoadJob.h"

#include <QMutexLocker>

std::function<void()> ChartLoadJob::beforeLoad;

ChartLoadJob::ChartLoadJob(QObject* parent) : WorkerThread(parent) {}

ChartLoadJob::~ChartLoadJob() { release(); }

void ChartLoadJob::seed(const ChartSeries::ChartData& chart)
{
    // work reads these fields without the lock, so seed must not run during a load.
    m_chart = chart;
    m_input = ChartSeries::readInput();
    m_currencies = CurrencyRates::Snapshot();
    m_finishedLoading.store(false);
}

void ChartLoadJob::launch()
{
    // Set before start, or a quick load's closing false could be overwritten and the job would
    // seem to run forever.
    m_running.store(true);
    start();
}

void ChartLoadJob::cancel()
{
    requestStop();
    m_running.store(false);
}

bool ChartLoadJob::take(Handover& out)
{
    if (!m_finishedLoading.load())
        return false;
    QMutexLocker lock(&m_mutex);
    m_finishedLoading.store(false);
    out = std::move(m_result);
    m_result = Handover();
    return true;
}

void ChartLoadJob::work()
{
    if (beforeLoad)
        beforeLoad();
    Handover result;
    result.chart = m_chart;
    result.outcome = ChartSeries::load(result.chart, m_input, m_currencies, [this] { return stopRequested(); },
                                       result.error);
    // A stop arriving after the load completes still discards the result, so take keeps returning
    // false.
    if (result.outcome != ChartSeries::Outcome::Cancelled && !stopRequested()) {
        QMutexLocker lock(&m_mutex);
        m_result = std::move(result);
        m_finishedLoading.store(true);
    }
    m_running.store(false);
}
