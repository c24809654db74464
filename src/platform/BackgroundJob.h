#pragma once
// The one base for background work that reads the company file for a view.
//
// How a new job uses it:
//   1. Give the view a member `BackgroundJob<MyResult> m_job{this};` (MyResult: a plain record).
//   2. In the view's constructor: `m_job.setPollInterval(ms)` (the view's polling period),
//      `m_job.onResult = [this](MyResult& r) { ... }` (UI thread, in hand-over order) and
//      `m_job.onFinished = [this](BackgroundJobOutcome o, const QString& error) { ... }`.
//   3. To load: copy the inputs into the lambda (never let it touch widgets) and call
//      `m_job.start([in](JobRun<MyResult>& run) { ... run.post(MyResult{...}); ... })`.
//      The work reads through Db::conn() outside the write lock; it checks `run.cancelled()`
//      between statements and leaves when it turns true.
//   4. onFinished is called once per run that was not replaced: Done after the last result,
//      LoadAgain when a rollback on the connection may have taken rows it read (start again),
//      Failed with the error text after an exception (already reported unless the view set
//      reportErrors = false). A run replaced by a newer start() or stopped by cancel() ends
//      silently; its results never reach the view.
// Results reach the view at once through a queued notification, the polling timer being the
// fallback; each turn of the event loop takes at most SliceMs of them. The destructor cancels
// and joins every run; Db::waitForWorkers joins them too before the connection closes.
#include "platform/WorkerThread.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QTimer>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

enum class BackgroundJobOutcome { Done, Cancelled, LoadAgain, Failed };

// What the work of one run sees: its generation and whether it should stop.
class JobContext {
public:
    virtual ~JobContext() = default;
    // True once the run was replaced or cancelled, its thread asked to stop (the connection is
    // closing), or a rollback happened on the connection since the run began.
    bool cancelled() const;
    quint64 generation() const { return m_generation; }

protected:
    friend class BackgroundJobCore;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
    quint64 m_generation = 0;
    quint64 m_rollbacksAtStart = 0;
    BackgroundJobOutcome m_outcome = BackgroundJobOutcome::Done;
    int m_errorCode = 0;
    QString m_error;
    // Called by post(): the hand-over queue went from empty to not empty.
    std::function<void()> m_notify;
};

// The untyped part: threads, generations, the polling timer and the finish.
class BackgroundJobCore : public QObject {
    Q_OBJECT
public:
    // UI-thread work per turn of the event loop when results are handed over.
    static int SliceMs;
    // Runs `next` (the next slice of such work) on `context`'s thread once the events waiting
    // by then have been handled: a zero timer, not a posted call, so input, painting and due
    // timers always get a turn between two slices. Nothing runs when `context` is gone.
    static void afterWaitingEvents(QObject* context, std::function<void()> next);

    explicit BackgroundJobCore(QObject* parent = nullptr);
    ~BackgroundJobCore() override;

    void setPollInterval(int ms) { m_poll.setInterval(ms); }
    int pollInterval() const { return m_poll.interval(); }
    // Cancels the current run (its results are dropped, onFinished is not called).
    void cancel();
    // Cancels every run and waits until their threads have ended.
    void cancelAndWait();
    // A run is current (started, its results or finish not all handed over yet).
    bool isActive() const { return m_current != nullptr; }
    // The current run's work has ended (every path, failure included).
    bool hasFinished() const { return m_current && m_current->m_finished.load(); }
    quint64 generation() const { return m_generation; }
    // Failed runs are reported with Db::reportError on the UI thread (default on).
    bool reportErrors = true;
    // The user waits for the runs in front of a wait window: they run at the window's
    // priority (WorkerThread::setRunsAtWindowPriority). Default off: behind the window.
    bool runsAtWindowPriority = false;
    // Where a run refused by another program's lock says so (the busy notice, BusyFile): such
    // a run is not reported as failed; once the file is free onFinished gets LoadAgain. Unset:
    // it fails as any other run.
    QPointer<QWidget> busyWhere;

    std::function<void(BackgroundJobOutcome, const QString& error)> onFinished;

    // Takes what is ready now (the polling timer and the notification call this).
    void deliver();

protected:
    // Starts `work` on a new thread for `run` (a new generation); the previous run is cancelled.
    void launch(std::shared_ptr<JobContext> run, std::function<void()> work);
    // Hands the current run's queued results to the view until `budget` runs out; returns
    // true when results remain.
    virtual bool take(JobContext& run, const QElapsedTimer& budget) = 0;

private:
    void finish();
    void reap();

    QTimer m_poll;
    std::shared_ptr<JobContext> m_current;
    quint64 m_generation = 0;
    std::vector<QThread*> m_threads;
    bool m_delivering = false;
    bool m_sliceQueued = false;
};

// One run of a job with results of type Result.
template <class Result>
class JobRun : public JobContext {
public:
    void post(Result&& r)
    {
        bool wasEmpty;
        {
            QMutexLocker lock(&m_mutex);
            wasEmpty = m_queue.empty();
            m_queue.push_back(std::move(r));
        }
        if (wasEmpty && m_notify)
            m_notify();
    }
    void post(const Result& r) { post(Result(r)); }

private:
    template <class> friend class BackgroundJob;
    QMutex m_mutex;
    std::deque<Result> m_queue;
    std::deque<Result> m_taken; // UI thread only
};

template <class Result>
class BackgroundJob : public BackgroundJobCore {
public:
    using BackgroundJobCore::BackgroundJobCore;
    ~BackgroundJob() override { cancelAndWait(); }

    // Called on the UI thread for each result of the current run, in the order posted.
    std::function<void(Result&)> onResult;

    void start(std::function<void(JobRun<Result>&)> work)
    {
        auto run = std::make_shared<JobRun<Result>>();
        JobRun<Result>* raw = run.get();
        launch(run, [raw, work = std::move(work)] { work(*raw); });
    }

protected:
    bool take(JobContext& base, const QElapsedTimer& budget) override
    {
        auto& run = static_cast<JobRun<Result>&>(base);
        const quint64 generation = run.generation();
        for (;;) {
            if (run.m_taken.empty()) {
                QMutexLocker lock(&run.m_mutex);
                run.m_taken.swap(run.m_queue);
            }
            if (run.m_taken.empty())
                return false;
            while (!run.m_taken.empty()) {
                Result r = std::move(run.m_taken.front());
                run.m_taken.pop_front();
                if (onResult)
                    onResult(r);
                if (this->generation() != generation || !isActive())
                    return false; // the view started again or cancelled from its handler
                if (budget.elapsed() >= SliceMs)
                    return true; // at least one per turn; the rest on the next
            }
        }
    }
};
