#include "platform/ConnectionTurns.h"

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace ConnectionTurns {
namespace {

sqlite3_mutex_methods g_base{};
std::atomic<bool> g_installed{false};
// The mutex the served thread is waiting for (null: none).
std::atomic<sqlite3_mutex*> g_wanted{nullptr};
thread_local bool t_served = false;

// The mutexes this thread holds (SQLite holds few at a time, some of them recursively).
struct Held {
    sqlite3_mutex* mutex = nullptr;
    int depth = 0;
};
thread_local std::array<Held, 16> t_held{};

Held* heldEntry(sqlite3_mutex* m)
{
    for (Held& h : t_held)
        if (h.mutex == m)
            return &h;
    return nullptr;
}

void noteEntered(sqlite3_mutex* m)
{
    if (Held* h = heldEntry(m)) {
        ++h->depth;
        return;
    }
    if (Held* free = heldEntry(nullptr))
        *free = {m, 1};
    // More than 16 at once never happens; such a mutex is then treated as not held.
}

void noteLeft(sqlite3_mutex* m)
{
    if (Held* h = heldEntry(m); h && --h->depth == 0)
        *h = {};
}

void enter(sqlite3_mutex* m)
{
    if (heldEntry(m)) { // a nested entry of a mutex this thread holds never waits
        g_base.xMutexEnter(m);
        noteEntered(m);
        return;
    }
    if (t_served) {
        g_wanted.store(m, std::memory_order_release);
        g_base.xMutexEnter(m);
        g_wanted.store(nullptr, std::memory_order_release);
    } else {
        if (g_wanted.load(std::memory_order_acquire) == m) {
            // The served thread waits for this mutex: it goes first (bounded, so that no
            // order of locks can make both wait for good).
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            while (g_wanted.load(std::memory_order_acquire) == m && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        g_base.xMutexEnter(m);
    }
    noteEntered(m);
}

int tryEnter(sqlite3_mutex* m)
{
    const int rc = g_base.xMutexTry(m);
    if (rc == SQLITE_OK)
        noteEntered(m);
    return rc;
}

void leave(sqlite3_mutex* m)
{
    noteLeft(m);
    g_base.xMutexLeave(m);
}

} // namespace

bool install()
{
    if (g_installed.load())
        return true;
    // SQLite's own mutex methods are set when it starts: started once, asked for them and
    // stopped again, it takes the wrapped ones when it starts anew (at the first connection).
    // Stopping is safe only while nothing of it is in use: nothing allocated.
    if (sqlite3_memory_used() > 0 || sqlite3_initialize() != SQLITE_OK || sqlite3_memory_used() > 0)
        return false;
    sqlite3_shutdown();
    sqlite3_mutex_methods base{};
    if (sqlite3_config(SQLITE_CONFIG_GETMUTEX, &base) != SQLITE_OK || !base.xMutexEnter || !base.xMutexLeave
        || !base.xMutexTry)
        return false;
    sqlite3_mutex_methods wrapped = base;
    wrapped.xMutexEnter = enter;
    wrapped.xMutexTry = tryEnter;
    wrapped.xMutexLeave = leave;
    g_base = base;
    if (sqlite3_config(SQLITE_CONFIG_MUTEX, &wrapped) != SQLITE_OK)
        return false; // SQLite has started: its own mutexes stay
    t_served = true;
    g_installed.store(true);
    return true;
}

bool installed() { return g_installed.load(); }

bool servedThreadWaiting() { return g_wanted.load() != nullptr; }

} // namespace ConnectionTurns
