#pragma once
#include <QDate>
#include <QDateTime>
#include <QTime>

// Calendar days as local moments. Where the clocks move forward at midnight (the Azores,
// Santiago, Beirut, Havana, Asuncion on their change days) 00:00 of that day never happens:
// a day built as "that date at 00:00" would be no moment at all. These never fall in a gap.
namespace LocalDays {

// The first moment of the day: 00:00:00, or the moment the clocks jumped to when they
// skipped midnight. Invalid for an invalid date.
QDateTime start(const QDate& day);

// The last whole second of the day (23:59:59 on the clock, or the last second before a
// clock change at midnight). Invalid for an invalid date.
QDateTime end(const QDate& day);

// The day at a wall-clock time. A time the clocks skipped becomes the moment as long after
// the day's start (counted in real seconds) as the time is after 00:00, so it stays on its
// day and keeps its order; an invalid date or time gives an invalid value.
QDateTime at(const QDate& day, const QTime& time);

// Whether the moment is the first moment of its day.
bool isDayStart(const QDateTime& moment);

} // namespace LocalDays
