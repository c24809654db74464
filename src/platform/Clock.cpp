/*
 * Gives the time from the installed clock or the system one; the atomic pointer allows reads from
 * several threads.
 */
#include "platform/Clock.h"
#include <atomic>

namespace {
Clock g_systemClock;
std::atomic<Clock*> g_clock{nullptr};
}

QDateTime Clock::now() const { return QDateTime::currentDateTime(); }

Clock& Clock::instance()
{
    Clock* c = g_clock.load();
    return c ? *c : g_systemClock;
}

void Clock::install(Clock* clock) { g_clock.store(clock); }
