#pragma once
#include "platform/WorkerThread.h"
#include "register/RegisterLoadJob.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <vector>

class RegisterView;

namespace RegisterBalances {
// Sums the records from the oldest row to the newest (order 0: first to last, 1: last to
// first, other: none) starting at `opening`; fills balance and isReady,
// marks the last counted record bold. `stop` (may be null) ends the walk early. `longest`
// (may be null) receives the longest of the balance texts. Both the immediate and the
// background recalculation sum through here; a reload in place walks its rows the same way
// (RegisterRows::runningBalances).
void sum(std::vector<LoadedBalanceRow>& rows, double opening, qint64 displayOrder,
         const std::atomic<bool>* stop = nullptr, QString* longest = nullptr);

// The finished balances of a run: figures by transaction ID, the row marked bold and the
// longest text (the register's column is made wide enough for it). Texts are made where a
// balance shows, so a large register holds one figure per row.
struct Results {
    // The summed records, sorted by ID (the load's own records, kept where they stand).
    std::vector<LoadedBalanceRow> byID;
    qint64 boldID = 0;                           // 0: none
    QString longestText;
    // The balance of a transaction, or null when the run gave it none.
    const double* find(qint64 id) const;
};
}

// The running-balance worker of a register: sums one load's balance records on its own
// thread. Results are read by the balance timer under the worker's lock.
class RegisterBalanceJob : public WorkerThread {
    Q_OBJECT
public:
    explicit RegisterBalanceJob(QObject* parent = nullptr) : WorkerThread(parent) {}
    ~RegisterBalanceJob() override { release(); }

    qint64 viewedAccountID = 0;
    qint64 displayOrder = 0;
    qint64 fiscalYear = 0;
    quint64 generation = 0;
    std::atomic<bool>& isWorking = m_busy;
    std::atomic<bool>& hasFinishedLoading = m_finished;

    // Hands a load's records over (before start).
    void setRows(std::vector<LoadedBalanceRow>&& rows);
    // The cells of a register's rows, for a recalculation of rows already in the list: the
    // run turns them into records itself (rows dated before `startDate` count for nothing).
    struct CellInput {
        qint64 id = 0;
        QDateTime date;
        double change = 0; // the row's change to the balance, as its cells read back
    };
    void setCells(std::vector<CellInput>&& cells, const QDateTime& startDate, bool useCurrencies, qint64 accountType);
    // The finished balances, moved out once. Empty until the run has finished.
    RegisterBalances::Results takeResults();

    void cancel() { requestStop(); }

protected:
    void work() override;

private:
    mutable QMutex m_mutex;
    std::vector<LoadedBalanceRow> m_rows;
    std::vector<CellInput> m_cells;
    QDateTime m_startDate;
    bool m_useCurrencies = false;
    qint64 m_accountType = 0;
    RegisterBalances::Results m_output;
};

// The register's balance timer (1250 ms, woken at once when the worker ends): writes the
// finished balances into the register,
// then has the totals refreshed and switches itself off. It stops only after a pass that
// began with the worker finished, so every balance and the bold mark are in.
class RegisterBalanceTimer : public QTimer {
    Q_OBJECT
public:
    RegisterBalanceTimer(RegisterView* list, RegisterBalanceJob* thread);
    QPointer<RegisterView> owningView;
    RegisterBalanceJob* job = nullptr;
    quint64 generation = 0;
    // The tick period (1250 ms; tests shorten it).
    static int periodMs;
    // Rows written at a time; a turn of the event loop writes chunks until it has spent
    // BackgroundJobCore::SliceMs.
    static int sliceRows;

    void onTick();

private:
    void writeSlice();
    RegisterBalances::Results m_results;
    int m_next = 0;
    bool m_writing = false;
};
