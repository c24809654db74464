#pragma once
#include "charts/ChartSeries.h"
#include "model/CurrencyRates.h"
#include "platform/WorkerThread.h"

#include <QMutex>
#include <atomic>

// One load of a chart's series on its own thread. The canvas seeds it with its own chart
// (choice and mode; series c passes through unless the chart is expensevsincome), starts it,
// and its polling timer takes the result once hasResult is set. A stopped load never
// sets hasResult.
class ChartLoadJob : public WorkerThread {
    Q_OBJECT
public:
    explicit ChartLoadJob(QObject* parent = nullptr);
    ~ChartLoadJob() override;

    // Before launch(), on the owner's thread: the chart to compute, and what the computation
    // reads of the company settings and the currency table.
    void seed(const ChartSeries::ChartData& chart);
    // Starts the load; it counts as running from here.
    void launch();
    // Stops the load; it will deliver nothing.
    void cancel();

    // True from launch() until the computation has ended (or cancel()).
    bool isLoadRunning() const { return m_running.load(); }
    // True once a load has ended with something to hand over, until take() takes it.
    bool hasResult() const { return m_finishedLoading.load(); }

    struct Handover {
        ChartSeries::ChartData chart;
        ChartSeries::Outcome outcome = ChartSeries::Outcome::Cancelled;
        QString error;
    };
    // Takes the result when hasResult is set (and clears it); false otherwise.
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
