#pragma once
// Which transaction rows a date window holds, judged by their stored DateCreated. Every view
// that counts rows by date (balances, reports, charts, the year-start figures) asks here, so a
// date written by another program is counted the same way everywhere. A stored date reads when
// it is a text that begins with its day, "yyyy-MM-dd" (Db::parseStoredDate): then its text
// sorts among the others as its day does, so comparing texts (here, in SQL, through an index
// on DateCreated) and comparing days agree. Any other value (NULL, a number, bytes, "",
// "garbage", "2024-02-30", " 2024-02-05" with a blank before it, "2024/02/05") is inside no
// window, not even the open one: no balance up to a day can place it, so no figure counts it,
// and the views that leave such rows out say how many (leftOutNote). A date that reads is
// compared by its stored text, against the window's ends written as days: from the first day's
// text on, and below the text just past the last day (so a row stored at any time of the last
// day, "24:00:00" or a fraction of its last second included, counts in it as its date shows).
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtEndian>

#include <cstring>
#include <string_view>

struct sqlite3_stmt;
struct sqlite3_value;
namespace SQLite {
class Column;
}

namespace StoredDates {

class Window {
public:
    Window() = default; // no window: every row whose date reads is inside
    // The days `first` through `last`, each taken whole: a stored text counts on the day its
    // first ten characters name, whatever time of day follows ("24:00:00", "23:59:60", a
    // fraction of a second), as its date cell shows it. An invalid day leaves that side open.
    static Window ofDays(const QDate& first, const QDate& last);

    bool any() const { return !m_start.isEmpty() || !m_past.isEmpty(); }
    QDate firstDay() const { return m_first; }
    QDate lastDay() const { return m_last; }

    // `type` is the SQLite storage class of the value (SQLITE_NULL, SQLITE_TEXT...); `text`
    // its bytes when it is text or a BLOB.
    bool holds(int type, std::string_view text) const
    {
        if (type != kTextType)
            return false;
        if (!m_start.isEmpty() && compareText(text, std::string_view(m_start.constData(), size_t(m_start.size()))) < 0)
            return false;
        if (!m_past.isEmpty() && compareText(text, std::string_view(m_past.constData(), size_t(m_past.size()))) >= 0)
            return false;
        return readsAsDate(text);
    }
    bool holds(sqlite3_stmt* st, int column) const;
    bool holds(const SQLite::Column& c) const;

private:
    // Compares bytes as std::string_view does, deciding on the first eight where they differ
    // (where a stored date and a window's end differ as a rule: in the year or the month).
    static int compareText(std::string_view a, std::string_view b)
    {
        if (a.size() >= 8 && b.size() >= 8) {
            quint64 x, y;
            std::memcpy(&x, a.data(), 8);
            std::memcpy(&y, b.data(), 8);
            if (x != y)
                return qFromBigEndian(x) < qFromBigEndian(y) ? -1 : 1;
        }
        return a.compare(b);
    }

    static constexpr int kTextType = 3; // SQLITE_TEXT
    static bool readsAsDate(std::string_view text);
    QByteArray m_start; // a text from this one on is inside: the first day's text
    QByteArray m_past;  // a text below this one is inside: pastDayText of the last day
    QDate m_first, m_last;
};

// The text "yyyy-MM-dd" of a day, as stored dates begin.
QByteArray dayText(const QDate& day);

// The text every stored date of the day `last` sorts below, whatever time follows its day, and
// no stored date of a later day: the day's text with its last digit one higher ("2024-12-31"
// gives "2024-12-32"). A text is below it exactly when its first ten characters are not after
// `last`, so `DateCreated < ?` with it bound ends a period at the whole of its last day, and an
// index on DateCreated still serves the comparison. Empty for an invalid day.
QByteArray pastDayText(const QDate& last);

// Whether a stored DateCreated reads as a date (Db::readDate gives a valid one): a text that
// begins with a day. `text` holds the bytes of a text or BLOB.
bool reads(int type, std::string_view text);
bool reads(sqlite3_value* value);
bool reads(sqlite3_stmt* st, int column);

// The line a view shows when it left out rows whose date does not read: "" for none, else
// e.g. "2 transactions with a date that does not read were left out." Reports, charts, the
// totals bar under a register and the sidebar's balances say it alike.
QString leftOutNote(qint64 count);
// Its short form, for a view with little room that gives the whole line as its tooltip:
// "" for none, else e.g. "2 left out".
QString leftOutShortNote(qint64 count);

// How many rows of each account were last found with a date that does not read, by whichever
// computation read the account's rows (a balance, the rebuild of every balance): the views
// that show a stored balance without reading rows (the sidebar) say so from here. Kept for
// the company file open; any thread.
void noteLeftOut(qint64 accountID, qint64 count);
// -1 while no computation since the file opened has read the account's rows.
qint64 knownLeftOut(qint64 accountID);

} // namespace StoredDates
