#include "recurring/RecurringScan.h"
#include "recurring/RecurringCreate.h"

#include "model/CompanySettings.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/Prompter.h"
#include "platform/LocalDays.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <optional>

namespace {

QString tr(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

QDateTime g_lastRecurCheck;

qint64 remindSeconds()
{
    const qint64 setting = Globals::readCompanySetting(QStringLiteral("RecurRemindTime"), QStringLiteral("number"), 3)
                               .toLongLong();
    switch (setting) {
    case 0: return 86400;
    case 1: return 3600;
    case 2: return 1800;
    default: return setting;
    }
}

} // namespace

namespace ValueText {

namespace {

const QLatin1String kRecurDayPrefix("RecurDay=");

// `d` stepped by `value` units of `interval`, on `day` of the month reached or its last day.
QDate stepRecurDay(const QDate& d, qint64 interval, qint64 value, int day)
{
    // Beyond any year a company file stores; keeps the int conversions below exact.
    constexpr qint64 farthestMonths = 12 * 100000;
    QDate stepped;
    switch (interval) {
    case 0:
        if (value > farthestMonths / 12 || value < -farthestMonths / 12)
            return {};
        stepped = d.addYears(static_cast<int>(value)); // February 29 lands on February 28
        break;
    case 1:
        if (value > farthestMonths || value < -farthestMonths)
            return {};
        stepped = d.addMonths(static_cast<int>(value)); // a day the month lacks lands on its last day
        break;
    case 2: return d.addDays(value);
    default: return {};
    }
    if (!stepped.isValid() || day <= 0)
        return stepped;
    return QDate(stepped.year(), stepped.month(), std::min(day, stepped.daysInMonth()));
}

} // namespace

int recurDay(const QDate& lastRecur, const QString& stored)
{
    if (!lastRecur.isValid())
        return 0;
    if (stored.startsWith(kRecurDayPrefix)) {
        bool ok = false;
        const int day = stored.mid(kRecurDayPrefix.size()).toInt(&ok);
        if (ok && day >= 1 && day <= 31 && std::min(day, lastRecur.daysInMonth()) == lastRecur.day())
            return day;
    }
    return lastRecur.day();
}

QString recurDayText(int day) { return kRecurDayPrefix + QString::number(day); }

QDateTime steppedRecurDate(const QDateTime& date, qint64 interval, qint64 value, bool* ok, int day)
{
    if (ok)
        *ok = false;
    if (!date.isValid())
        return date;
    const QDate stepped = stepRecurDay(date.date(), interval, value, day);
    if (!stepped.isValid())
        return date;
    if (ok)
        *ok = true;
    if (date.timeSpec() == Qt::LocalTime)
        return LocalDays::at(stepped, date.time()); // never a time the clocks skipped
    return QDateTime(stepped, date.time(), date.timeSpec());
}

QDateTime lastRecurCheck() { return g_lastRecurCheck; }
void resetLastRecurCheck() { g_lastRecurCheck = QDateTime(); }

RecurReminderHooks& recurReminderHooks()
{
    static RecurReminderHooks hooks;
    return hooks;
}

void showDueOccurrence(const QDateTime& date, qint64 itemID)
{
    if (recurReminderHooks().addItem)
        recurReminderHooks().addItem(date, itemID);
}

namespace {

struct RecurringItemDates {
    qint64 id;
    QDateTime last;
    qint64 interval;
    qint64 value;
    int day; // the item's own day of the month
};

// The dates of every recurring item; nullopt when the table cannot be read.
std::optional<QVector<RecurringItemDates>> readItemDates()
{
    QVector<RecurringItemDates> items;
    try {
        SQLite::Statement q(Db::conn(),
                            "SELECT ID, LastRecur, RecurInterval, RecurValue, PaymentMethod FROM RecurringTransactions");
        while (q.executeStep()) {
            const QDateTime last = Db::readDate(q.getColumn(1));
            items.append({q.getColumn(0).getInt64(), last, q.getColumn(2).getInt64(), q.getColumn(3).getInt64(),
                          recurDay(last.date(), Db::readText(q.getColumn(4)))});
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return items;
}

// Steps every item from its LastRecur to today; `visit` (when given) gets each due occurrence
// with its exact moment. Returns the count. Occurrences are stepped by their calendar day: a
// day before today's is due and a later one is not, so without `visit` only an occurrence on
// today's date needs the exact moment (local-time conversions are slow, and an item far behind
// has thousands of occurrences).
qint64 stepDueOccurrences(const QVector<RecurringItemDates>& items, const QDateTime& today,
                          const std::function<void(qint64, const QDateTime&)>& visit,
                          const std::function<bool()>& stop = {})
{
    const QDate todayDate = today.date();
    qint64 count = 0;
    for (const RecurringItemDates& item : items) {
        if (stop && stop())
            break;
        if (!item.last.isValid() || !(item.last < today))
            continue;
        if (item.value <= 0 || item.interval < 0 || item.interval > 2)
            continue;
        const QTime time = item.last.time(); // stepping keeps the time of day
        // Each occurrence is counted from LastRecur onto the item's own day, so a day that a
        // shorter month lacked comes back in the longer months: monthly from January 31 gives
        // February 28, March 31, April 30.
        for (qint64 steps = item.value;; steps += item.value) {
            const QDate next = stepRecurDay(item.last.date(), item.interval, steps, item.day);
            if (!next.isValid() || next > todayDate)
                break;
            QDateTime occurrence;
            if (next == todayDate || visit) {
                occurrence = LocalDays::at(next, time);
                if (!occurrence.isValid() || (next == todayDate && occurrence > today))
                    break; // today, but later than midnight: due tomorrow
            }
            ++count;
            if (visit)
                visit(item.id, occurrence);
        }
    }
    return count;
}

} // namespace

std::vector<DueOccurrence> dueOccurrences(const QDateTime& now, const std::function<bool()>& stop)
{
    std::vector<DueOccurrence> due;
    const std::optional<QVector<RecurringItemDates>> items = readItemDates();
    if (!items)
        return due;
    stepDueOccurrences(*items, LocalDays::start(now.date()),
                       [&due](qint64 id, const QDateTime& date) { due.push_back({id, date}); }, stop);
    return due;
}

qint64 scanDueOccurrences(bool show, bool force)
{
    // Occurrences being created now still show as due until their group commits.
    if (RecurringCreate::isWriting())
        return 0;
    const QDateTime now = Clock::instance().now();
    if (g_lastRecurCheck.isValid() && !force) {
        if (remindSeconds() > g_lastRecurCheck.secsTo(now))
            return 0;
    }
    g_lastRecurCheck = now;
    const QDateTime today = LocalDays::start(now.date());
    const std::optional<QVector<RecurringItemDates>> items = readItemDates();
    if (!items)
        return 0;
    // A showing scan with the reminder window wired counts here and lets the window read the
    // occurrences on a worker: thousands of rows are made and sorted off this thread.
    const bool onWorker = show && recurReminderHooks().showDue;
    qint64 shown = 0;
    std::function<void(qint64, const QDateTime&)> visit;
    if (show && !onWorker) {
        visit = [&shown](qint64 id, const QDateTime& date) {
            showDueOccurrence(date, id);
            ++shown;
        };
    }
    const qint64 count = stepDueOccurrences(*items, today, visit);
    if (onWorker && count > 0)
        recurReminderHooks().showDue();
    if (shown > 0 && recurReminderHooks().endSort)
        recurReminderHooks().endSort();
    return count;
}

qint64 countDueOccurrences()
{
    if (RecurringCreate::isWriting())
        return -1;
    const std::optional<QVector<RecurringItemDates>> items = readItemDates();
    if (!items)
        return -1;
    return stepDueOccurrences(*items, LocalDays::start(Clock::instance().today()), {});
}

QString nextRecurDateText(qint64 interval, qint64 value, const QDateTime& lastRecur, int day)
{
    if (!lastRecur.isValid())
        return tr("None");
    // LastRecur itself is never an occurrence, also when it lies ahead: the next one is always
    // a step after it, the date Create writes first.
    bool ok = false;
    const QDateTime next = steppedRecurDate(lastRecur, interval, value, &ok, day);
    if (!ok && interval >= 0 && interval <= 2)
        return QStringLiteral("Error");
    // Another unit leaves the date where it is.
    const QString text = formatDate(next);
    return text.isEmpty() ? QStringLiteral("Error") : text;
}

QString recurIntervalText(qint64 interval, qint64 value)
{
    const QString ending = (value == 0 || value >= 2) ? QStringLiteral("s") : QString();
    QString word;
    switch (interval) {
    case 0: word = tr("Year"); break;
    case 1: word = tr("Month"); break;
    case 2: word = tr("Day"); break;
    default: break;
    }
    return QString::number(value) + QLatin1Char(' ') + word + ending;
}

} // namespace ValueText

namespace Globals {

bool removeRecurringItem(qint64 itemID)
{
    return Db::runWrite([itemID] {
        SQLite::Statement del(Db::conn(), "DELETE FROM RecurringTransactions WHERE ID = ?");
        del.bind(1, static_cast<int64_t>(itemID));
        del.exec();
    });
}

bool askDeleteRecurringItem(qint64 itemID)
{
    if (itemID == -1)
        return false;
    if (!prompter().confirmRemoval(
            tr("Are you sure you want to delete this Recurring Transaction?"),
            tr("This action cannot be undone. This will only delete the Recurring Transaction, and will not delete "
               "any Transactions created from this Recurring Transaction."),
            tr("Delete"), tr("Cancel")))
        return false;
    return removeRecurringItem(itemID);
}

} // namespace Globals
