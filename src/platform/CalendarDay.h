#pragma once
#include <QDate>
#include <QObject>
#include <QTimer>

// Tells when the calendar day of the program's clock (Clock) turns: a field that proposes
// today while the user has not edited it moves to the new day, also in a window left open
// across midnight.
//
// A single-shot timer wakes just after the next midnight of the clock (at most a minute away,
// so a system clock set by hand or a machine waking from sleep is noticed soon). check() looks
// at once as well: a window calls it when the user acts on such a field, so the new day is
// there before the timer has fired. Lives on the user-interface thread.
class CalendarDay : public QObject {
    Q_OBJECT
public:
    static CalendarDay& instance();

    // The clock's day now. When it is not the day last seen, dayChanged is announced first.
    QDate check();
    // The day last seen (announced).
    QDate shownDay() const { return m_day; }

    // Runs `follow(previous, today)` on `context` at every turn of the day, until `context`
    // is destroyed.
    template <class Follow>
    static void onChange(QObject* context, Follow follow)
    {
        CalendarDay& watch = instance();
        watch.check();
        QObject::connect(&watch, &CalendarDay::dayChanged, context, follow);
    }

signals:
    void dayChanged(const QDate& previous, const QDate& today);

private:
    explicit CalendarDay(QObject* parent);
    // Sets the timer for the next midnight of the clock.
    void arm();
    QTimer m_timer;
    QDate m_day;
};
