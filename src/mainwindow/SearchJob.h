#pragma once
#include "platform/WorkerThread.h"
#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <deque>
#include <memory>

class LocalizedListBox;

// One row found by the search, handed from the worker to a list box.
class SearchResultRow {
public:
    QString itemType;          // "TypeHeader", "TypeAccount", "TypePerson", "TypeTransaction"
    QStringList columns;
    qint64 itemID = 0;         // tag of column 0
    qint64 AssociatedAccountID = 0; // tag of column 1

    // Appends a row with the columns; tags column 0 and 1 and the row.
    void AddToListbox(LocalizedListBox* list) const;
};

// The background search over accounts, transactions and people (and the people pane's list).
// Set the properties, call SetupToStart(), then start(). Records arrive in PendingRows and
// PendingContactRows (oldest first, guarded by `mutex`); HasFinishedLoading is set after the
// last record, also when the run failed (the failure is kept in ErrorMessage) or was stopped.
class SearchJob : public WorkerThread {
    Q_OBJECT
public:
    explicit SearchJob(QObject* parent = nullptr) : WorkerThread(parent) {}
    ~SearchJob() override { release(); }

    std::atomic<bool>& runningnow = m_busy;
    QString MySearchString;
    std::atomic<bool>& HasFinishedLoading = m_finished;
    qint64 MySearchType = -1;  // -1 every person type, else People.Type
    bool ContactsOnly = false;
    // The viewed fiscal year for the transaction query (> 0 limits to it); taken from
    // FiscalYearSplit::CurrentSelectedFiscalYear by SetupToStart.
    qint64 FiscalYear = 0;

    QMutex mutex;
    std::deque<SearchResultRow> PendingRows;
    std::deque<SearchResultRow> PendingContactRows;
    QString ErrorMessage;      // set when a query failed (guarded by `mutex`)
    int ErrorCode = 0;
    // Copies taken by SetupToStart on the user-interface thread.
    QStringList AccountTypeNames;
    QStringList PersonTypeNames;

    // Empties both pending lists, clears the error and reads the viewed fiscal year.
    void SetupToStart();
    void AddHeaderRow(const QString& caption);
    void LoadAccounts();
    void LoadTransactions();
    void LoadPeople();



signals:
    // A pending list went from empty to not empty (sent from the worker's thread).
    void rowsPending();

protected:
    void work() override;

private:
    void append(SearchResultRow&& row, bool contact);
};

// Moves the worker's records into the lists on the user-interface thread: at once when the
// worker files records or ends, and every 250 ms as the fallback, in slices of a few
// milliseconds (continuing at once while records wait), first in first out.
// The run ends, hiding the wheel, showing the no-results label when the results list is
// empty and stopping the timer, only once the worker has finished and nothing is pending.
class SearchTimer : public QTimer {
    Q_OBJECT
public:
    explicit SearchTimer(QObject* parent = nullptr);

    QPointer<LocalizedListBox> MyLB;
    QPointer<SearchJob> MyThread;
    QPointer<QWidget> MyProgressWheel;
    QPointer<QWidget> myNoResultsLabel;
    QPointer<LocalizedListBox> myContactLB;
    // Longest time one tick spends moving rows before it lets the window run.
    int SliceMilliseconds = 8;

    void Event_Action();
    // Emitted once when the run has ended (after the last row was moved).
    Q_SIGNAL void finishedRun();
};

// What the main window gives a search run.
struct SearchStart {
    QString text;
    bool peopleOnly = false;
    qint64 personType = -1;               // the people filter's index minus one
    LocalizedListBox* results = nullptr;  // LBSearch
    LocalizedListBox* people = nullptr;   // LBPeople
    QWidget* progressWheel = nullptr;     // ProgressWheel2
    QWidget* noResultsLabel = nullptr;    // STNoResultsContacts (people only) or STNoResults
    QWidget* otherNoResultsLabel = nullptr; // the other of the two, hidden at the start
};

// The main window's start of a search run: keeps `worker` when it is idle, else lets go of
// it and makes a new one; empties both lists, shows the wheel, hides the label, puts a new
// timer into `timer` (the previous one stops) and starts the worker.
void StartSearchThread(SearchJob*& worker, std::unique_ptr<SearchTimer>& timer, const SearchStart& start,
                       QObject* owner);
