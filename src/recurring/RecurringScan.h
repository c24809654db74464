#pragma once
// Recurring items (rows of RecurringTransactions): stepping an item from one occurrence to
// the next, the scan for occurrences that have fallen due, the two texts the main window's
// recurring pane shows for an item, and deleting an item.
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

namespace ValueText {

// Steps `date` once by `value` units of `interval` (0 years, 1 months, 2 days). Years and
// months land on `day` of the month reached (0: the day of `date`), or on that month's last
// day when it is shorter (January 31 plus one month is February 28, February 29 in a leap
// year; February 29 plus one year is February 28), so no month is skipped. The time of day
// is kept. Any other interval leaves the date unchanged and sets `ok` false.
QDateTime steppedRecurDate(const QDateTime& date, qint64 interval, qint64 value, bool* ok = nullptr, int day = 0);

// The day of the month a yearly or monthly item keeps, whatever day a shorter month moved
// LastRecur to: the 31st gives January 31, February 28, March 31. The item stores it in its
// PaymentMethod column (a column nothing else of the program uses) as "RecurDay=31". A
// stored day counts while LastRecur agrees with it (falls on that day, or on the last day of
// a month shorter than it); otherwise, and for items stored without one, the item keeps the
// day of LastRecur, as before.
int recurDay(const QDate& lastRecur, const QString& stored);
// The text stored for `day`.
QString recurDayText(int day);

// Counts the occurrences that have fallen due (after LastRecur, on or before today at
// midnight) over every recurring item; the k-th occurrence is LastRecur stepped by k
// intervals onto the item's own day (recurDay), so a month-end day comes back after a
// shorter month, also after LastRecur has moved onto a shorter month's last day. Unless
// `force`, a scan that comes sooner after the
// previous one than the reminder interval (company setting RecurRemindTime: 0 a day, 1 an
// hour, 2 thirty minutes, else that many seconds) returns 0 at once. Every scan that runs
// restarts the interval. With `show`, each due occurrence is handed to showDueOccurrence.
qint64 scanDueOccurrences(bool show, bool force);
// The number of occurrences due today, counted as a scan counts them, without the interval
// gate and without restarting the interval (the reminder's timed scan keeps its turn); -1
// while occurrences are being created or the table cannot be read.
qint64 countDueOccurrences();
// Lists one due occurrence in the reminder window (nothing while no reminder window is wired).
void showDueOccurrence(const QDateTime& date, qint64 itemID);

// One occurrence that has fallen due: the item and the occurrence's date and time.
struct DueOccurrence {
    qint64 itemID = 0;
    QDateTime date;
};
// Every occurrence due at `now` (after LastRecur, on or before today at midnight), item by
// item in the order of the table, each item's in date order. Reads through the shared
// connection, so any thread may ask; `stop`, when given, is asked between items. Empty when
// the table cannot be read.
std::vector<DueOccurrence> dueOccurrences(const QDateTime& now, const std::function<bool()>& stop = {});
// The item's next occurrence, the first date Create writes: "None" without a date; otherwise
// the date stepped once onto the item's own `day` (see recurDay; 0: the day of lastRecur),
// also when LastRecur lies ahead; "Error" when the step fails. Dates are short dates.
QString nextRecurDateText(qint64 interval, qint64 value, const QDateTime& lastRecur, int day = 0);
// "1 Year", "2 Months", "0 Days", "-1 Day".
QString recurIntervalText(qint64 interval, qint64 value);

// When the last scan passed its interval gate (invalid: no scan yet in this process).
QDateTime lastRecurCheck();
// Forgets the last scan, as at the start of the process.
void resetLastRecurCheck();

// The reminder window's side of a showing scan. Its module sets these when it is built;
// unset entries do nothing.
struct RecurReminderHooks {
    std::function<void(const QDateTime& date, qint64 itemID)> addItem; // shows the window and adds a row
    std::function<void()> endSort;                                      // sorts its list once at the end
    // Shows the window, which lists the due occurrences it reads on a worker (a showing scan
    // that found any calls this instead of addItem and endSort).
    std::function<void()> showDue;
};
RecurReminderHooks& recurReminderHooks();

} // namespace ValueText

namespace Globals {

// Asks "Are you sure you want to delete this Recurring Transaction?" and deletes the item on
// "Delete". False for -1 (nothing asked), on "Cancel", and when the delete failed (the
// failure is shown and nothing is changed).
bool askDeleteRecurringItem(qint64 itemID);
// Deletes the item without asking, in one group of writes (joining the caller's group when
// one is open). Transactions created from it stay. False when the delete failed (shown).
bool removeRecurringItem(qint64 itemID);

} // namespace Globals
