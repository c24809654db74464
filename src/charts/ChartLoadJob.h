#pragma once
#include "charts/ChartSeries.h"
#include "model/CurrencyRates.h"
#include "platform/WorkerThread.h"

#include <QMutex>
#include <atomic>

// One load of a chart's series on its own thread. The canvas seeds it with its own chart
// (choice and mode; series c passes through unless the chart is expensevsincome), starts it,
// and its polling timer takes the result once HasFinishedLoading is set. A stopped load never
// sets HasFinishedLoading.
class ChartLoadJob : public WorkerThread {
    Q_OBJECT
public:
    explicit ChartLoadJob(QObject* parent = nullptr);
    ~ChartLoadJob() override;

    // Before Run(), on the owner's thread: the chart to compute, and what the computation
    // reads of the company settings and the currency table.
    void seed(const ChartSeries::ChartData& chart);
    // Starts the load; it counts as running from here.
    void Run();
    // Stops the load; it will deliver nothing.
    void Kill();

    // True from Run() until the computation has ended (or Kill()).
    bool runningnow() const { return m_running.load(); }
    // True once a load has ended with something to hand over, until take() takes it.
    bool HasFinishedLoading() const { return m_finishedLoading.load(); }

    struct Handover {
        ChartSeries::ChartData chart;
        ChartSeries::Outcome outcome = ChartSeries::Outcome::Cancelled;
        QString error;
    };
    // Takes the result when HasFinishedLoading is set (and clears it); false otherwise.
    bool take(Handover& out);

    // Test hook: called on the worker thread before the rows are read.
    static std::function<void()> beforeLoad;

protected:
    void work() override;

private:
    ChartSeries::ChartData m_chart;
    ChartSeries::LoadInput m_input;
    CurrencyRates::Snapshot m_currencies;
    Handover m_result;
    QMutex m_mutex;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_finishedLoading{false};
};
