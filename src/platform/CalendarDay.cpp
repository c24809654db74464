#include "platform/CalendarDay.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
// The longest sleep between two looks at the clock.
constexpr qint64 kLongestWaitMs = 60 * 1000;
// How long after midnight the timer wakes (a timer may fire a little early).
constexpr qint64 kPastMidnightMs = 50;
} // namespace

CalendarDay& CalendarDay::instance()
{
    // Owned by the application object, so it goes before the event loop's last timers.
    static QPointer<CalendarDay> watch;
    if (!watch)
        watch = new CalendarDay(QCoreApplication::instance());
    return *watch;
}

CalendarDay::CalendarDay(QObject* parent) : QObject(parent), m_day(Clock::instance().today())
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
    arm();
}

QDate CalendarDay::check()
{
    const QDate today = Clock::instance().today();
    if (today != m_day) {
        const QDate previous = m_day;
        m_day = today;
        emit dayChanged(previous, today);
    }
    arm();
    return today;
}

void CalendarDay::arm()
{
    const QDateTime now = Clock::instance().now();
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    // A day that begins later than 00:00 (a clock change at midnight) starts at its first
    // valid moment; QDateTime moves the time forward by itself.
    const qint64 untilMidnight = now.msecsTo(midnight) + kPastMidnightMs;
    m_timer.start(int(qBound<qint64>(kPastMidnightMs, untilMidnight, kLongestWaitMs)));
}
