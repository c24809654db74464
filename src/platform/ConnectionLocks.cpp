#include "platform/ConnectionLocks.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace ConnectionLocks {
namespace {

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Lock {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    // Set while the window's thread waits to take the lock.
    std::atomic<int> windowWaiting{0};
    // When the window's turn on the lock ends (steady clock, ns); 0: no turn.
    std::atomic<qint64> windowTurnEnds{0};
};

// SQLite's own locks, one per kind it asks for by number, as its pthread locks they are made
// without a call.
constexpr int FirstStatic = SQLITE_MUTEX_STATIC_MAIN;
constexpr int LastStatic = SQLITE_MUTEX_STATIC_VFS3;
Lock g_static[LastStatic - FirstStatic + 1];

std::atomic<bool> g_installed{false};
// When the window's thread began handling a key (steady clock, ns; 0: it handles none), and
// when it last took the shared connection meanwhile.
std::atomic<qint64> g_keySince{0};
std::atomic<qint64> g_windowUsedConnection{0};
std::atomic<int> g_windowWaitsForWorkers{0};
std::atomic<quint64> g_windowWaits{0};
std::atomic<quint64> g_givenWays{0};

// SQLite locks this thread holds (each taking counted, a lock taken again too).
thread_local int t_held = 0;
// Open ThreadWrites scopes of this thread.
thread_local int t_writes = 0;
// Whether this thread is the window's: -1 not known yet.
thread_local int t_window = -1;

// The window's thread is the process's first one (Qt runs its windows on it).
bool onWindowThread()
{
    if (t_window < 0) {
#if defined(__linux__)
        t_window = syscall(SYS_gettid) == getpid() ? 1 : 0;
#else
        t_window = 0;
#endif
    }
    return t_window == 1;
}

Lock* lockOf(sqlite3_mutex* m) { return reinterpret_cast<Lock*>(m); }
bool isStatic(const Lock* p) { return p >= g_static && p < g_static + std::size(g_static); }

// A worker about to take a lock, holding none: it stays out while the window's turn lasts.
void keepOutOfWindowTurn(Lock* p)
{
    qint64 ends = p->windowTurnEnds.load(std::memory_order_relaxed);
    if (ends == 0)
        return;
    for (qint64 now = nowNs(); now < ends; now = nowNs()) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<qint64>(ends - now, 200000)));
        // a later turn (the window waited again) is waited for too, up to its end
        ends = std::max(ends, p->windowTurnEnds.load(std::memory_order_relaxed));
    }
    p->windowTurnEnds.compare_exchange_strong(ends, 0, std::memory_order_relaxed);
}

bool windowHandlesKeyNow(qint64 now)
{
    const qint64 since = g_keySince.load(std::memory_order_relaxed);
    return since != 0 && now - since < qint64(KeyLongestMilliseconds) * 1000000
           && now - g_windowUsedConnection.load(std::memory_order_relaxed) < qint64(KeyQuietMicroseconds) * 1000
           && g_windowWaitsForWorkers.load(std::memory_order_relaxed) == 0;
}

// A worker about to take the connection, holding no lock of SQLite's, while the window's
// thread handles a key: it stays out until the key is handled (see setWindowHandlesKey).
void keepOutWhileWindowHandlesKey()
{
    if (g_keySince.load(std::memory_order_relaxed) == 0 || t_writes > 0 || !windowHandlesKeyNow(nowNs()))
        return;
    do
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    while (windowHandlesKeyNow(nowNs()));
}

// A worker has let a lock go while the window's thread waits for it: the worker waits until
// the window has it (or a few milliseconds at most, when the window gets no processor).
void giveWay(Lock* p)
{
    g_givenWays.fetch_add(1, std::memory_order_relaxed);
    const qint64 until = nowNs() + qint64(GiveWayMicroseconds) * 1000;
    for (int round = 0; p->windowWaiting.load(std::memory_order_acquire) > 0; ++round) {
        if (nowNs() > until)
            return;
        // On one processor the window's thread, woken by the unlock, runs at the first yield;
        // on another processor it takes a few microseconds to wake.
        if (round < 20)
            sched_yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

int initLocks() { return SQLITE_OK; }
int endLocks() { return SQLITE_OK; }

sqlite3_mutex* allocLock(int kind)
{
    if (kind >= FirstStatic && kind <= LastStatic)
        return reinterpret_cast<sqlite3_mutex*>(&g_static[kind - FirstStatic]);
    if (kind != SQLITE_MUTEX_FAST && kind != SQLITE_MUTEX_RECURSIVE)
        return nullptr;
    auto* p = new (std::nothrow) Lock;
    if (!p)
        return nullptr;
    if (kind == SQLITE_MUTEX_RECURSIVE) {
        pthread_mutexattr_t recursive;
        pthread_mutexattr_init(&recursive);
        pthread_mutexattr_settype(&recursive, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&p->mutex, &recursive);
        pthread_mutexattr_destroy(&recursive);
    } else {
        pthread_mutex_init(&p->mutex, nullptr);
    }
    return reinterpret_cast<sqlite3_mutex*>(p);
}

void freeLock(sqlite3_mutex* m)
{
    Lock* p = lockOf(m);
    if (!p || isStatic(p))
        return;
    pthread_mutex_destroy(&p->mutex);
    delete p;
}

void enterLock(sqlite3_mutex* m)
{
    Lock* p = lockOf(m);
    if (onWindowThread()) {
        if (!isStatic(p) && g_keySince.load(std::memory_order_relaxed) != 0)
            g_windowUsedConnection.store(nowNs(), std::memory_order_relaxed);
        if (pthread_mutex_trylock(&p->mutex) != 0) {
            g_windowWaits.fetch_add(1, std::memory_order_relaxed);
            p->windowWaiting.fetch_add(1, std::memory_order_release);
            pthread_mutex_lock(&p->mutex);
            p->windowWaiting.fetch_sub(1, std::memory_order_release);
            p->windowTurnEnds.store(nowNs() + qint64(TurnMicroseconds) * 1000, std::memory_order_relaxed);
        }
    } else {
        if (t_held == 0) {
            keepOutOfWindowTurn(p);
            if (!isStatic(p))
                keepOutWhileWindowHandlesKey();
        }
        pthread_mutex_lock(&p->mutex);
    }
    ++t_held;
}

int tryLock(sqlite3_mutex* m)
{
    if (pthread_mutex_trylock(&lockOf(m)->mutex) != 0)
        return SQLITE_BUSY;
    ++t_held;
    return SQLITE_OK;
}

void leaveLock(sqlite3_mutex* m)
{
    Lock* p = lockOf(m);
    pthread_mutex_unlock(&p->mutex);
    // Only a thread that holds nothing else waits: the window may need what it holds.
    if (--t_held == 0 && p->windowWaiting.load(std::memory_order_acquire) > 0 && !onWindowThread())
        giveWay(p);
}

} // namespace

bool install()
{
    static const bool installed = [] {
        static const sqlite3_mutex_methods methods = {
            initLocks, endLocks, allocLock, freeLock, enterLock, tryLock, leaveLock,
            nullptr,   nullptr, // whether a lock is held: asked only by SQLite's debugging builds
        };
        return sqlite3_config(SQLITE_CONFIG_MUTEX, &methods) == SQLITE_OK;
    }();
    g_installed = installed;
    return installed;
}

void setWindowHandlesKey(bool handles)
{
    const qint64 now = handles ? nowNs() : 0;
    if (handles)
        g_windowUsedConnection.store(now, std::memory_order_relaxed);
    g_keySince.store(now, std::memory_order_relaxed);
}

WindowWaitsForWorkers::WindowWaitsForWorkers() { g_windowWaitsForWorkers.fetch_add(1, std::memory_order_relaxed); }
WindowWaitsForWorkers::~WindowWaitsForWorkers() { g_windowWaitsForWorkers.fetch_sub(1, std::memory_order_relaxed); }

ThreadWrites::ThreadWrites() { ++t_writes; }
ThreadWrites::~ThreadWrites() { --t_writes; }

bool isInstalled() { return g_installed.load(); }
quint64 windowWaits() { return g_windowWaits.load(); }
quint64 givenWays() { return g_givenWays.load(); }

} // namespace ConnectionLocks
