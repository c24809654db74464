#pragma once
#include <QThread>
#include <atomic>

// The base of a worker thread: a stop request, a finished flag that is set on every path
// (failure included), a generation number for the owner to drop stale results, and a
// destructor that stops the work and waits for it. The work is the subclass's work(); it
// polls stopRequested() and hands its results over under its own lock.
class WorkerThread : public QThread {
    Q_OBJECT
public:
    explicit WorkerThread(QObject* parent = nullptr);
    ~WorkerThread() override;

    quint64 Generation = 0;

    // Asks the work to stop; also set by Db::waitForWorkers through requestInterruption().
    void requestStop();
    bool stopRequested() const;
    // True once work() has returned or thrown, until the next start().
    bool hasFinished() const { return m_finished.load(); }
    // Stops the work and waits until the thread has ended.
    void release();

protected:
    virtual void work() = 0;

private:
    void run() final;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
};
