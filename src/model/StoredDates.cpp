/*
 * Judges whether a stored date lies in a span of days, and words and remembers how many rows were
 * left out. ofDays writes the span's ends as texts once, so holds can compare bytes first and
 * parse the day only of a row between them. The other overloads fetch type and bytes from a
 * statement, column or value for these tests. The counts sit in one table under a mutex, emptied
 * when another file is found open.
 */
#include "model/StoredDates.h"

#include "model/Localization.h"
#include "model/ValueText.h"
#include "platform/Db.h"

#include <QHash>
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <mutex>
#include <string>

namespace StoredDates {

Window Window::ofDays(const QDate& first, const QDate& last)
{
    Window w;
    w.m_first = first;
    w.m_last = last;
    w.m_start = dayText(first);
    w.m_past = pastDayText(last);
    return w;
}

QByteArray dayText(const QDate& day)
{
    return day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")).toUtf8() : QByteArray();
}

QByteArray pastDayText(const QDate& last)
{
    QByteArray text = dayText(last);
    // For 2024-02-29 the end is "2024-02-2:", so "2024-02-29 24:00:00" sorts below it and
    // "2024-03-01" above.
    if (!text.isEmpty())
        ++text[text.size() - 1]; // a digit: '9' becomes ':', still below every later day's text
    return text;
}

// The header spells the type as a plain 3, without sqlite3.h.
static_assert(SQLITE_TEXT == 3, "Window::holds compares text inline");

bool Window::readsAsDate(std::string_view text) { return reads(kTextType, text); }

namespace {

// The stored bytes of a text column, read without turning the value into another storage
// class (the caller may still ask for its type). None for any other: only a text reads as a
// date.
std::string_view textBytes(sqlite3_stmt* st, int column)
{
    if (sqlite3_column_type(st, column) != SQLITE_TEXT)
        return {};
    // Text before length: this call may convert to UTF-8, and the count must be of the converted
    // bytes. The view lasts only until the statement steps or is reset.
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return p ? std::string_view(p, size_t(sqlite3_column_bytes(st, column))) : std::string_view();
}

} // namespace

bool Window::holds(sqlite3_stmt* st, int column) const
{
    // The arguments may be evaluated in either order, since textBytes leaves the type as it was.
    return holds(sqlite3_column_type(st, column), textBytes(st, column));
}

bool Window::holds(const SQLite::Column& c) const
{
    if (!c.isText())
        return false;
    const char* p = static_cast<const char*>(c.getBlob());
    return holds(SQLITE_TEXT, p ? std::string_view(p, size_t(c.getBytes())) : std::string_view());
}

bool reads(int type, std::string_view text)
{
    int y, m, d;
    // The type is tested first, so a BLOB does not read whatever its bytes.
    return type == SQLITE_TEXT && Db::storedDayOf(text.data(), text.size(), y, m, d);
}

bool reads(sqlite3_value* value)
{
    if (sqlite3_value_type(value) != SQLITE_TEXT)
        return false;
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return reads(SQLITE_TEXT, std::string_view(text ? text : "", size_t(text ? sqlite3_value_bytes(value) : 0)));
}

bool reads(sqlite3_stmt* st, int column)
{
    return reads(sqlite3_column_type(st, column), textBytes(st, column));
}

QString leftOutNote(qint64 count)
{
    if (count <= 0)
        return {};
    const QString number = ValueText::formatCount(count);
    return count == 1 ? Localization::localText(QStringLiteral("1 transaction with a date that does not read was left out."))
                      : Localization::localText(QStringLiteral("%1 transactions with a date that does not read were left out."))
                            .arg(number);
}

QString leftOutShortNote(qint64 count)
{
    if (count <= 0)
        return {};
    return Localization::localText(QStringLiteral("%1 left out")).arg(ValueText::formatCount(count));
}

namespace {

struct LeftOutCounts {
    std::mutex mutex;
    std::string file; // the company file the counts are of
    QHash<qint64, qint64> byAccount;

    // The counts of the file open now (forgotten when another one is open).
    QHash<qint64, qint64>& current()
    {
        // Call with the mutex held, and keep it while using the returned reference. With no file
        // open the name is empty, which drops the last file's counts too.
        const std::string open = Db::isOpen() ? Db::conn().getFilename() : std::string();
        if (open != file) {
            file = open;
            byAccount.clear();
        }
        return byAccount;
    }
};

LeftOutCounts& leftOutCounts()
{
    static LeftOutCounts counts;
    return counts;
}

} // namespace

void noteLeftOut(qint64 accountID, qint64 count)
{
    LeftOutCounts& c = leftOutCounts();
    const std::lock_guard<std::mutex> lock(c.mutex);
    // A count of 0 is stored as well, so knownLeftOut can tell it from -1.
    c.current().insert(accountID, count);
}

qint64 knownLeftOut(qint64 accountID)
{
    LeftOutCounts& c = leftOutCounts();
    const std::lock_guard<std::mutex> lock(c.mutex);
    return c.current().value(accountID, -1);
}

} // namespace StoredDates
