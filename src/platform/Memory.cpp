#include "platform/Memory.h"

#include "platform/WorkerThread.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace Memory {

namespace {
void startFreeingThread();
} // namespace

void setUpAllocator()
{
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    constexpr int LargeBuffer = 1024 * 1024;
    // Setting the threshold also turns off its automatic raising. That raising, if it already
    // happened while the program started, also raised how much free memory a heap keeps at its
    // top before giving any back: that is set to the same size.
    mallopt(M_MMAP_THRESHOLD, LargeBuffer);
    mallopt(M_TRIM_THRESHOLD, LargeBuffer);
#endif
    // The freeing thread is there before the first window: starting a thread later would
    // fall to the user-interface thread in the middle of its work.
    startFreeingThread();
}

namespace {

// The program's own thread for letting memory go: tasks in the order given, then the giving
// back asked for. Started at start-up (or on first use); at the end of the process it does
// what it was given and ends.
class FreeingThread {
public:
    static FreeingThread& instance()
    {
        static FreeingThread thread;
        return thread;
    }

    void add(std::function<void()> task)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_all();
    }

    void askGiveBack()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_giveBack)
                return; // asked already and not begun: one pass serves both
            m_giveBack = true;
        }
        m_wake.notify_all();
    }

    bool waitUntilDone(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_wake.wait_for(lock, std::chrono::milliseconds(std::max(0, ms)),
                               [this] { return m_tasks.empty() && !m_giveBack && !m_busy; });
    }

private:
    FreeingThread() : m_thread([this] { loop(); }) {}
    ~FreeingThread()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void loop()
    {
        // A window that hands its records over here finishes its turn first, also on a machine
        // with one processor.
        runBehindUserInterface();
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty() || m_giveBack; });
            if (!m_tasks.empty()) {
                std::function<void()> task = std::move(m_tasks.front());
                m_tasks.pop_front();
                m_busy = true;
                lock.unlock();
                try {
                    task();
                } catch (...) {
                    // letting memory go has no failure to report: the next task runs
                }
                task = nullptr; // what it holds goes here too, outside the lock
                lock.lock();
            } else if (m_stop) {
                return;
            } else { // woken for a giving back
                m_giveBack = false;
                m_busy = true;
                lock.unlock();
                giveBackNow();
                lock.lock();
            }
            m_busy = false;
            m_wake.notify_all();
        }
    }

    static void giveBackNow()
    {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_giveBack = false;
    bool m_stop = false;
    bool m_busy = false; // a task or a giving back runs
    std::thread m_thread;
};

void startFreeingThread() { FreeingThread::instance(); }

} // namespace

void giveBackFreed() { FreeingThread::instance().askGiveBack(); }

void onFreeingThread(std::function<void()> task)
{
    if (task)
        FreeingThread::instance().add(std::move(task));
}

bool waitUntilFreed(int ms) { return FreeingThread::instance().waitUntilDone(ms); }

namespace {
std::timed_mutex g_largePass;
thread_local int t_largePassDepth = 0;
} // namespace

LargePass::LargePass(size_t rows, const std::function<bool()>& stop)
{
    if (rows < LargeRows)
        return;
    if (t_largePassDepth > 0) {
        ++t_largePassDepth;
        m_held = true;
        return;
    }
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(MaxWaitMs);
    while (!g_largePass.try_lock_for(std::chrono::milliseconds(20))) {
        if ((stop && stop()) || std::chrono::steady_clock::now() >= giveUp)
            return;
    }
    t_largePassDepth = 1;
    m_held = true;
}

LargePass::~LargePass() { release(); }

void LargePass::release()
{
    if (!m_held)
        return;
    m_held = false;
    if (--t_largePassDepth == 0)
        g_largePass.unlock();
}

} // namespace Memory
