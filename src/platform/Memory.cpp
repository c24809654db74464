#include "platform/Memory.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <mutex>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace Memory {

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
}

void giveBackFreed()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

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
