#include "platform/LocalDays.h"

namespace LocalDays {

QDateTime start(const QDate& day)
{
    if (!day.isValid())
        return {};
    return day.startOfDay();
}

QDateTime end(const QDate& day)
{
    if (!day.isValid())
        return {};
    const QDateTime last = day.endOfDay();
    return last.addMSecs(-last.time().msec());
}

QDateTime at(const QDate& day, const QTime& time)
{
    if (!day.isValid() || !time.isValid())
        return {};
    const QDateTime plain(day, time);
    if (plain.isValid())
        return plain;
    // In a gap: as far after the start of the day as the time is after midnight.
    const QDateTime shifted = start(day).addSecs(QTime(0, 0).secsTo(time));
    if (shifted.date() != day)
        return end(day);
    return shifted;
}

bool isDayStart(const QDateTime& moment)
{
    return moment.isValid() && moment == moment.date().startOfDay();
}

} // namespace LocalDays
