#pragma once
#include "platform/WorkerThread.h"
#include <QMutex>
#include <QPointer>
#include <QDate>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class LocalizedListBox;
struct TransactionHits;

// One row found by the search, handed from the worker to a list box; or a run of transactions
// found (`hits`), whose records are made one by one as they go into the list.
class SearchResultRow {
public:
    QString itemType;          // "TypeHeader", "TypeAccount", "TypePerson", "TypeTransaction"
    QStringList columns;
    qint64 itemID = 0;         // tag of column 0
    qint64 associatedAccountID = 0; // tag of column 1
    // The run's transactions firstHit .. firstHit + hitCount - 1, in the order shown.
    std::shared_ptr<TransactionHits> hits;
    qint64 firstHit = 0;
    qint64 hitCount = 0;

    // The records this entry stands for.
    qint64 records() const { return hits ? hitCount : 1; }
    // Appends a row with the columns; tags column 0 and 1 and the row.
    void addToList(LocalizedListBox* list) const;
};

// The background search over accounts, transactions and people (and the people pane's list).
// Set the properties, call prepareStart(), then start(). Records arrive in pendingRows and
// pendingPeopleRows (oldest first, guarded by `mutex`); HasFinishedLoading is set after the
// last record, also when the run failed (the failure is kept in errorMessage) or was stopped.
class SearchJob : public WorkerThread {
    Q_OBJECT
public:
    explicit SearchJob(QObject* parent = nullptr) : WorkerThread(parent) {}
    ~SearchJob() override { release(); }

    std::atomic<bool>& runningnow = m_busy;
    QString searchText;
    std::atomic<bool>& HasFinishedLoading = m_finished;
    qint64 personType = -1;  // -1 every person type, else People.Type
    bool isPeopleOnly = false;
    // The viewed fiscal year for the transaction query (> 0 limits to it); taken from
    // FiscalYearSplit::selectedFiscalYear by prepareStart.
    qint64 FiscalYear = 0;

    QMutex mutex;
    std::deque<SearchResultRow> pendingRows;
    std::deque<SearchResultRow> pendingPeopleRows;
    QString errorMessage;      // set when a query failed (guarded by `mutex`)
    int errorCode = 0;
    // Copies taken by prepareStart on the user-interface thread.
    QStringList accountTypeNames;
    QStringList PersonTypeNames;

    // The day the search text names when it is a whole date as dates are shown ("7/16/2024",
    // day, month and year); invalid otherwise ("12.5", "7", "rent"). Transactions of that
    // day are found, and the text is not read as an amount.
    QDate searchedDay;
    static QDate dayOfText(const QString& text);

    // Empties both pending lists, clears the error, reads the viewed fiscal year and the
    // searched day.
    void prepareStart();
    void addHeaderRow(const QString& caption);
    void loadAccounts();
    void loadTransactions();
    void loadPeople();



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

    QPointer<LocalizedListBox> resultsList;
    QPointer<SearchJob> job;
    QPointer<QWidget> progressWheel;
    QPointer<QWidget> noResultsLabel;
    QPointer<LocalizedListBox> peopleResultsList;
    // Longest time one tick spends moving rows before it lets the window run.
    int sliceMilliseconds = 8;
    // A run refused by another program's lock says so over `busyWhere` and calls `runAgain`
    // once the file is free (BusyFile).
    QPointer<QWidget> busyWhere;
    std::function<void()> runAgain;

    void onTimeout();
    // Emitted once when the run has ended (after the last row was moved).
    Q_SIGNAL void finishedRun();
};

// What the main window gives a search run.
struct SearchStart {
    QString text;
    bool peopleOnly = false;
    qint64 personType = -1;               // the people filter's index minus one
    LocalizedListBox* results = nullptr;  // searchResults
    LocalizedListBox* people = nullptr;   // peopleList
    QWidget* progressWheel = nullptr;     // searchProgressWheel
    QWidget* noResultsLabel = nullptr;    // noPeopleLabel (people only) or noResultsLabel
    QWidget* otherNoResultsLabel = nullptr; // the other of the two, hidden at the start
    // Starts the run again (with the text the field holds then) once a file that another
    // program held is free.
    std::function<void()> again;
};

// The main window's start of a search run: keeps `worker` when it is idle, else lets go of
// it and makes a new one; empties both lists, shows the wheel, hides the label, puts a new
// timer into `timer` (the previous one stops) and starts the worker.
void startSearchRun(SearchJob*& worker, std::unique_ptr<SearchTimer>& timer, const SearchStart& start,
                       QObject* owner);
