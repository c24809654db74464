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
    if (!text.isEmpty())
        ++text[text.size() - 1]; // a digit: '9' becomes ':', still below every later day's text
    return text;
}

static_assert(SQLITE_TEXT == 3, "Window::holds compares text inline");

bool Window::holdsOther(int type) const
{
    if (!any())
        return true;
    switch (type) {
    case SQLITE_NULL: return false;
    case SQLITE_BLOB: return m_past.isEmpty();
    default: return m_start.isEmpty(); // a number sorts before any text
    }
}

bool Window::readsAsDate(int type, std::string_view text) { return reads(type, text); }

namespace {

// The stored bytes of a text or BLOB column, read without turning the value into another
// storage class (the caller may still ask for its type). None for NULL and numbers: no number
// reads as a date (Db::readDate reads its text, which is no "yyyy-MM-dd" day).
std::string_view columnBytes(sqlite3_stmt* st, int column)
{
    const int type = sqlite3_column_type(st, column);
    if (type != SQLITE_TEXT && type != SQLITE_BLOB)
        return {};
    const char* p = type == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_column_text(st, column))
                                        : static_cast<const char*>(sqlite3_column_blob(st, column));
    return p ? std::string_view(p, size_t(sqlite3_column_bytes(st, column))) : std::string_view();
}

} // namespace

bool Window::holds(sqlite3_stmt* st, int column) const
{
    const int type = sqlite3_column_type(st, column);
    return holds(type, columnBytes(st, column));
}

bool Window::holds(const SQLite::Column& c) const
{
    const int type = c.getType();
    if (type != SQLITE_TEXT && type != SQLITE_BLOB)
        return holds(type, {});
    const char* p = static_cast<const char*>(c.getBlob());
    return holds(type, p ? std::string_view(p, size_t(c.getBytes())) : std::string_view());
}

// Whether the two characters at p are decimal digits.
static bool twoDigits(const unsigned char* p)
{
    return unsigned(p[0]) - unsigned('0') <= 9 && unsigned(p[1]) - unsigned('0') <= 9;
}

// The number the two digits at p write.
static int twoDigitNumber(const unsigned char* p) { return int(p[0] - '0') * 10 + int(p[1] - '0'); }

bool reads(int type, std::string_view text)
{
    if (type == SQLITE_NULL)
        return false;
    // The form the program writes, read without a QDateTime.
    if (type == SQLITE_TEXT && text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' &&
        text[13] == ':' && text[16] == ':') {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        if (twoDigits(p) && twoDigits(p + 2) && twoDigits(p + 5) && twoDigits(p + 8) && twoDigits(p + 11) &&
            twoDigits(p + 14) && twoDigits(p + 17)) {
            const int v[6] = {twoDigitNumber(p) * 100 + twoDigitNumber(p + 2), twoDigitNumber(p + 5),
                              twoDigitNumber(p + 8), twoDigitNumber(p + 11), twoDigitNumber(p + 14),
                              twoDigitNumber(p + 17)};
            // A day that every month has is found without the calendar. A day with a time of
            // day reads; anything else is read below as the program reads it.
            const bool day = (v[0] != 0 && v[1] >= 1 && v[1] <= 12 && v[2] >= 1 && v[2] <= 28) ||
                             QDate::isValid(v[0], v[1], v[2]);
            if (day && v[3] < 24 && v[4] < 60 && v[5] < 60)
                return true;
        }
    }
    return Db::parseStoredDate(QString::fromUtf8(text.data(), qsizetype(text.size()))).isValid();
}

namespace {

// Numbers and bytes are read as their text, as Db::readDate reads them.
bool readsAsText(const unsigned char* text, int bytes)
{
    const char* p = reinterpret_cast<const char*>(text);
    return reads(SQLITE_TEXT, std::string_view(p ? p : "", size_t(p ? bytes : 0)));
}

} // namespace

bool reads(sqlite3_value* value)
{
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return false;
    const unsigned char* text = sqlite3_value_text(value);
    return readsAsText(text, sqlite3_value_bytes(value));
}

bool reads(sqlite3_stmt* st, int column)
{
    const int type = sqlite3_column_type(st, column);
    return (type == SQLITE_TEXT || type == SQLITE_BLOB) && reads(type, columnBytes(st, column));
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
    c.current().insert(accountID, count);
}

qint64 knownLeftOut(qint64 accountID)
{
    LeftOutCounts& c = leftOutCounts();
    const std::lock_guard<std::mutex> lock(c.mutex);
    return c.current().value(accountID, -1);
}

} // namespace StoredDates
