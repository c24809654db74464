#pragma once
#include <QDateTime>

// The program's source of "now". Production reads the system clock; tests install a
// clock they set, so everything computed from today (periods, presets, default dates)
// can be checked against fixed dates.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const;
    QDate today() const { return now().date(); }

    // The installed clock (the system clock when none was installed).
    static Clock& instance();
    // Installs a clock; the caller keeps ownership. nullptr restores the system clock.
    static void install(Clock* clock);
};

// A clock that stands still at a set moment until it is moved.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime moment = QDateTime(QDate(2026, 1, 15), QTime(12, 0))) : m_now(moment) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& moment) { m_now = moment; }
    void setDate(const QDate& date) { m_now = QDateTime(date, m_now.time()); }
private:
    QDateTime m_now;
};
