#include "platform/WorkerThread.h"

WorkerThread::WorkerThread(QObject* parent) : QThread(parent) {}

WorkerThread::~WorkerThread() { release(); }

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

void WorkerThread::run()
{
    m_finished.store(false);
    try {
        work();
    } catch (...) {
        // the work reports its own failures; whatever escapes it still ends the run
    }
    m_finished.store(true);
}
