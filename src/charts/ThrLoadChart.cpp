/*
 * Loads a chart on a worker thread: seed stores the inputs, Run starts the thread, and the
 * finished result waits under a mutex until take moves it out.
 */
#include "charts/ThrLoadChart.h"

#include <QMutexLocker>

std::function<void()> ThrLoadChart::beforeLoad;

ThrLoadChart::ThrLoadChart(QObject* parent) : WorkerThread(parent) {}

ThrLoadChart::~ThrLoadChart() { release(); }

void ThrLoadChart::seed(const ChartSeries::ChartData& chart)
{
    m_chart = chart;
    m_input = ChartSeries::readInput();
    m_currencies = ModCurrency::Snapshot();
    // Drops the mark of an earlier result nobody took, so take cannot return it for this chart.
    m_finishedLoading.store(false);
}

void ThrLoadChart::Run()
{
    m_running.store(true);
    start();
}

void ThrLoadChart::Kill()
{
    requestStop();
    m_running.store(false);
}

bool ThrLoadChart::take(Handover& out)
{
    if (!m_finishedLoading.load())
        return false;
    QMutexLocker lock(&m_mutex);
    m_finishedLoading.store(false);
    out = std::move(m_result);
    m_result = Handover();
    return true;
}

void ThrLoadChart::work()
{
    if (beforeLoad)
        beforeLoad();
    Handover result;
    result.chart = m_chart;
    result.outcome = ChartSeries::load(result.chart, m_input, m_currencies, [this] { return stopRequested(); },
                                       result.error);
    // Any outcome but Cancelled is handed over with its error text; a stop requested during the
    // load discards the result.
    if (result.outcome != ChartSeries::Outcome::Cancelled && !stopRequested()) {
        QMutexLocker lock(&m_mutex);
        m_result = std::move(result);
        // Set only after the result is stored, so a take that sees true finds it complete.
        m_finishedLoading.store(true);
    }
    m_running.store(false);
}
