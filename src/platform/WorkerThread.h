#pragma once
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

// The base of a worker thread: a stop request, busy and finished flags that are set on every
// path (an exception escaping the work included), a generation number for the owner to drop
// stale results, letting go of a busy worker, and a destructor that stops the work and waits
// for it. The work is the subclass's work(); it polls stopRequested() and hands its results
// over under its own lock. Each worker class also calls release() in its own destructor: its
// run must end before its members go. A job of BackgroundJob runs on one of these.
class WorkerThread : public QThread {
    Q_OBJECT
public:
    explicit WorkerThread(QObject* parent = nullptr);
    ~WorkerThread() override;

    quint64 Generation = 0;

    // Starts the run, counted at once as a worker of the shared connection: closing the
    // connection then waits for it even when its thread has not reached its first statement
    // yet. (Hides QThread::start, which would count it only at its first statement.)
    void start(Priority priority = InheritPriority);

    // Work the user waits for in front of a wait window (nothing else can be done meanwhile)
    // runs at the window's priority instead of behind it: behind it, other programs of the
    // user's session took most of its turns on a busy machine. Set before start().
    void setRunsAtWindowPriority(bool atWindowPriority) { m_atWindowPriority = atWindowPriority; }

    // Asks the work to stop; also set by Db::waitForWorkers through requestInterruption().
    void requestStop();
    bool stopRequested() const;
    // True once work() has returned or thrown, until the next start().
    bool hasFinished() const { return m_finished.load(); }
    // Running, or its thread not yet ended.
    bool isBusy() const { return m_busy.load() || isRunning(); }
    // Stops the work and waits until the thread has ended.
    void release();
    // Lets go of a worker without waiting: asks it to stop and deletes it once its thread has
    // ended (at once when it is not running).
    static void abandon(WorkerThread* worker);
    // Connects the worker's ready notification to `slot` of `receiver` as a queued call on the
    // receiver's thread: the owner's polling timer takes the results at once instead of at its
    // next tick (the timer stays as the fallback).
    template <class Receiver, class Slot>
    void notifyReadyTo(Receiver* receiver, Slot slot)
    {
        connect(this, &WorkerThread::resultsReady, receiver, slot, Qt::QueuedConnection);
    }

signals:
    // Emitted on the worker's thread when results are ready to be taken: by the work through
    // notifyReady(), and always once the work has ended (the finished flag is set by then).
    void resultsReady();

protected:
    void notifyReady() { emit resultsReady(); }
    virtual void work() = 0;
    // An exception escaped work() (called on the worker's thread; default: nothing more).
    virtual void failed(int code, const QString& message);
    // Clears the stop request and the finished flag for a new run (before start()).
    void prepareRun()
    {
        m_stop.store(false);
        m_finished.store(false);
    }

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_finished{false};

private:
    void run() final;
    bool m_atWindowPriority = false;
};

// Called first on each thread of the program's background work (WorkerThread does it): the
// thread yields the processor to the user-interface thread when both want it, so the window
// keeps its turns on a machine with one processor while the work runs. With the processor
// free, the work runs as fast as before.
constexpr int BackgroundNice = 5;
void runBehindUserInterface();

// A worker thread that runs one given function once (it catches what it throws, or leaves it
// to failed()): one run of a BackgroundJob, or one long write started by a window. What the
// function holds (the copies it worked on) goes to the freeing thread as it ends: neither the
// thread that deletes the finished worker nor one that waits for it to end waits for that.
class TaskThread : public WorkerThread {
public:
    explicit TaskThread(std::function<void()> body, QObject* parent = nullptr);
    ~TaskThread() override;

protected:
    void work() override;

private:
    std::function<void()> m_body;
};
