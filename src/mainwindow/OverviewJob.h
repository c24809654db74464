#pragma once
#include <functional>
#include "mainwindow/OverviewView.h"
#include "platform/WorkerThread.h"

#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

// Computes the overview's figures of the last daysBack days on its own thread: the number of
// transaction rows, and the change of every bank, cash, credit-card, income and expense
// account (expense changes negated), sorted ascending. HasFinishedLoading is set after the
// last figure, also when the run failed (errorMessage) or was stopped.
class OverviewJob : public WorkerThread {
    Q_OBJECT
public:
    explicit OverviewJob(QObject* parent = nullptr) : WorkerThread(parent) {}
    ~OverviewJob() override { release(); }

    std::atomic<bool>& HasFinishedLoading = m_finished;
    std::atomic<bool>& runningnow = m_busy;
    std::shared_ptr<OverviewBalances> accountBalances;
    qint64 daysBack = 30;
    qint64 transactionCount = 0;
    QVector<qint64> balancedAccounts;
    QVector<double> balancedAccountAmounts;
    QVector<qint64> incomeAccounts;
    QVector<double> incomeAccountAmounts;
    double maxExpenseAmount = 0;
    double totalIncome = 0;
    double totalExpense = 0;
    double maxAccountChange = 0;
    QString companyName;
    QString errorMessage;
    int errorCode = 0;

    void prepareStart();
    // The computation itself (what the thread runs); callable directly in tests.
    void compute();


protected:
    void work() override;
};

// Waits for the worker, then hands its figures to the pane, repaints it, hides the wheel and
// stops. A failed run is reported (App().showDatabaseError) and ends the same way; a run that
// another program's lock refused leaves the pane as it was, says so over it and calls
// `runAgain` once the file is free (BusyFile).
class OverviewTimer : public QTimer {
    Q_OBJECT
public:
    explicit OverviewTimer(QObject* parent = nullptr);
    QPointer<OverviewJob> job;
    QPointer<QWidget> progressWheel;
    QPointer<OverviewView> overviewView;
    std::function<void()> runAgain;
    void onTimeout();
    Q_SIGNAL void finishedRun();
};

// The main window's start of an overview run (see startSearchRun).
void startOverviewRun(OverviewJob*& worker, std::unique_ptr<OverviewTimer>& timer, OverviewView* canvas,
                         QWidget* progressWheel, QObject* owner, std::function<void()> again = {});
