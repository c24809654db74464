#pragma once
#include "platform/WorkerThread.h"
#include "register/RegisterModel.h"
#include "register/RegisterRows.h"

#include <QDateTime>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class RegisterView;

// The running-balance input of one row: its transaction ID and the signed change it brings.
// The balance worker fills in the balance (its text is made where it shows).
//
// A large register has one per row. The loader's ordering keys take the same form (`sortKey`
// standing where the balance goes, `place` the row's place in read order), and the balance
// worker's results are the records themselves, numbered by their place in the display order
// and then sorted by ID, so the worker holds no second list of them.
struct LoadedBalanceRow {
    qint64 transactionID = 0;
    double change = 0;
    union {
        double balance = 0;
        qint64 sortKey; // the loader's, until the records are handed over
    };
    quint32 place = 0;
    bool isBold = false;
    bool isReady = false;
};

// One register row built off the user-interface thread (compact: its texts are made when the
// register paints or reads it), or the blank entry row.
class LoadedRow {
public:
    CompactRow row;
    bool isEntryRow = false;
    bool editEntryRow = false;
};

// The register's loader. Each run reads the account's rows on its own thread (unsorted, then
// sorted here), builds one LoadedRow per shown row and files them for the register's load
// timer, which rowsFiled() wakes at once. A run belongs to one load: when the register starts
// another load, the generation changes and the run stops at its next check without filing
// anything more. A rollback on the shared connection during the run makes it read again.
class RegisterLoadJob : public WorkerThread {
    Q_OBJECT
public:
    explicit RegisterLoadJob(RegisterView* owner);
    ~RegisterLoadJob() override;

    // ---- the load (set on the user-interface thread before start) ---------------------------
    RegisterView* owningView = nullptr;
    qint64 viewedAccountID = 0;
    bool withEntryRow = false;
    bool editEntryRow = false;
    qint64 viewedAccountType = 0;
    qint64 registerColumnCount = RegisterColumns::Count;
    QDateTime accountStartDate;
    qint64 displayOrder = 0;        // copy of the preference at load start
    qint64 fiscalYear = 0;          // the viewed fiscal year (0 or less: all)
    QDateTime referenceMoment;      // today at 01:00:00 on the wall clock
    quint64 generation = 0;         // the load this run belongs to
    RegisterRows::RowPrefs rowPreferences; // colour preferences, copied at load start
    // The rows go into the list all at once when the run has ended (a load in place): the run
    // puts them in display order itself and files them whole (takeStagedRows).
    bool gatherWhole = false;

    std::atomic<bool>& isWorking = m_busy;
    std::atomic<bool>& hasFinishedLoading = m_finished;
    std::atomic<qint64> currentDateLineID{-1};

    // Prepares a load on the user-interface thread: start date, empty hand-over lists.
    void prepareStart();

    // Takes up to `max` filed rows (oldest first).
    std::vector<LoadedRow> takePendingRows(size_t max);
    // The rows of a run that gathers them whole (gatherWhole), in display order, moved out
    // once every row filed before them is taken; false until then.
    bool takeStagedRows(RegisterModel::StagedRows& into);
    // The balance inputs of the finished run (moved out once).
    std::vector<LoadedBalanceRow> takeBalanceRows();
    // The rows gathered whole came with their running balances (no records to sum), and the
    // longest of their texts.
    bool hasBalancesInRows() const;
    QString longestBalance() const;
    // The names and texts the filed rows refer to (set before the first row is filed).
    std::shared_ptr<const RowLookups> rowLookups() const;

    // A failed statement of the run: its code and message (code 0: none).
    int errorCode() const { return m_errorCode; }
    QString errorMessage() const { return m_errorMessage; }
    // The run was aborted by a rollback on the shared connection; the register loads again.
    bool isAbortedByRollback() const { return m_abortedByRollback; }

    // Asks the run to stop at its next check (the register's generation moved on).
    void cancel() { requestStop(); }
    bool isCancelled() const { return stopRequested(); }

    // Timing marks of the last run (milliseconds since the run started): rows read and
    // sorted, every row built. For measurements.
    qint64 lastReadMs = 0;
    qint64 lastBuiltMs = 0;
    // The monotonic clock's reading (QElapsedTimer::msecsSinceReference) when every row of the
    // last run was built and filed.
    std::atomic<qint64> readyAtMs{0};
    // Transaction rows the run files (known once they are built; -1 before).
    std::atomic<qint64> totalRows{-1};

    // Builds the rows of an account on the calling thread (the body of a run). Used by the
    // run and by tests.
    void loadRows();

signals:
    // Rows were filed for the load timer (sent from the run's thread).
    void rowsFiled();

protected:
    void work() override;

private:
    void addEntryRow();

    // Rows waiting for the load timer, in hand-over order: blank rows filed before the
    // account's rows, then the account's rows (built in read order, handed over in display
    // order straight from where they were built), then blank rows filed after them.
    mutable QMutex m_mutex;
    std::deque<LoadedRow> m_pendingBefore;
    std::vector<std::vector<CompactRow>> m_builtRows; // by batch, as built
    std::vector<std::pair<quint32, quint32>> m_displayOrder; // (batch, row) in display order
    size_t m_nextShown = 0; // first row of m_displayOrder not yet taken
    size_t m_filedUpTo = 0; // rows of m_displayOrder filed so far
    bool m_builtPublished = false;
    bool m_builtComplete = false;
    std::deque<LoadedRow> m_pendingAfter;
    RegisterModel::StagedRows m_staged;
    bool m_hasStaged = false;
    std::vector<LoadedBalanceRow> m_balanceRows;
    bool m_balancesInRows = false;
    QString m_longestBalance;
    std::vector<LoadedBalanceRow> m_order; // the run's ordering keys (kept for the next load)
    std::shared_ptr<const RowLookups> m_lookups;
    quint64 m_rollbacksAtStart = 0;
    int m_errorCode = 0;
    QString m_errorMessage;
    bool m_abortedByRollback = false;
};

// The register's load timer (250 ms, woken at once when rows are filed): moves filed rows
// into the register in slices paced by time.
class RegisterLoadTimer : public QTimer {
    Q_OBJECT
public:
    RegisterLoadTimer(RegisterView* list, RegisterLoadJob* thread);
    QPointer<RegisterView> owningView;
    RegisterLoadJob* job = nullptr;
    quint64 generation = 0;
    // Rows taken from the loader at a time; a turn of the event loop takes chunks until it has
    // spent BackgroundJobCore::SliceMs, the rest follow on the next turns.
    static int chunkRows;
    // The tick period (250 ms; tests shorten it).
    static int periodMs;
    // While true, a load that has read everything waits on its tick before it ends (tests hold
    // a reload so, whatever the machine's speed).
    static bool holdsEnd;
    // The load replaces rows the register already shows (the account loaded again): the rows
    // gather aside and go into the list at once when the run has ended, so the list, its
    // scroll position and the totals stay as they were meanwhile.
    bool inPlace = false;

    void onTick();

private:
    void slice();
    bool m_draining = false;
    bool m_reserved = false;
    std::shared_ptr<const RowLookups> m_lookups;
    // An in-place load's rows, and where its entry row goes (-1: none).
    RegisterModel::StagedRows m_aside;
    int m_entryAt = -1;
    bool m_editEntry = false;
};
