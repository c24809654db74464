#include "platform/WorkerThread.h"

#include "platform/Db.h"
#include "platform/Memory.h"

#include <SQLiteCpp/Exception.h>
#include <cerrno>
#include <exception>
#include <utility>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

void runBehindUserInterface()
{
#if defined(__linux__)
    // On Linux a thread has a nice value of its own, set through its thread ID; raising it
    // needs no rights. Threads this one starts inherit it.
    const auto tid = id_t(syscall(SYS_gettid));
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, tid);
    if (errno == 0 && nice < BackgroundNice)
        setpriority(PRIO_PROCESS, tid, BackgroundNice);
#endif
}

WorkerThread::WorkerThread(QObject* parent) : QThread(parent) {}

WorkerThread::~WorkerThread() { release(); }

void WorkerThread::start(Priority priority)
{
    Db::registerWorker(this);
    QThread::start(priority);
}

void WorkerThread::requestStop()
{
    m_stop.store(true);
    requestInterruption();
}

bool WorkerThread::stopRequested() const { return m_stop.load() || isInterruptionRequested(); }

void WorkerThread::release()
{
    requestStop();
    wait();
}

void WorkerThread::abandon(WorkerThread* worker)
{
    if (!worker)
        return;
    worker->requestStop();
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    if (!worker->isRunning())
        worker->deleteLater();
}

void WorkerThread::failed(int, const QString&) {}

void WorkerThread::run()
{
    m_finished.store(false);
    m_busy.store(true);
    if (!m_atWindowPriority)
        runBehindUserInterface();
    try {
        // While an import's long group of writes is open, the work waits for its commit:
        // through the shared connection it would read rows not committed yet.
        const Db::ReaderScope reading([this] { return stopRequested(); });
        work();
    } catch (const SQLite::Exception& e) {
        failed(e.getErrorCode(), QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        failed(-1, QString::fromUtf8(e.what()));
    } catch (...) {
        // the work reports its own failures; whatever escapes it still ends the run
        failed(-1, QStringLiteral("The background work stopped on an unknown error."));
    }
    m_busy.store(false);
    m_finished.store(true, std::memory_order_release);
    notifyReady();
}

TaskThread::TaskThread(std::function<void()> body, QObject* parent) : WorkerThread(parent), m_body(std::move(body)) {}

TaskThread::~TaskThread() { release(); }

void TaskThread::work()
{
    std::function<void()> body = std::exchange(m_body, {});
    if (!body)
        return;
    // What it holds goes to the freeing thread also when it throws.
    struct HandOver {
        std::function<void()>& body;
        ~HandOver() { Memory::freeLater(std::move(body)); }
    } handOver{body};
    body();
}
