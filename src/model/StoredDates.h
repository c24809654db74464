#pragma once
// Which transaction rows a date window holds, judged by their stored DateCreated. Every view
// that counts rows by date (balances, reports, charts) asks here, so a date written by another
// program that does not read as a date is counted the same way everywhere: the stored value is
// compared as SQLite compares it (NULL never inside, numbers before any text, text by its
// bytes, BLOBs after text), with the window's ends written as the program writes dates.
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
    Window() = default; // no window: every row is inside
    // The window from the first day `start` (at its midnight) to `end` as stored; an invalid
    // end leaves that side open.
    static Window between(const QDateTime& start, const QDateTime& end);
    // The ends as stored texts ("yyyy-MM-dd..."); an empty text leaves that side open.
    static Window ofTexts(const QByteArray& start, const QByteArray& end);

    bool any() const { return !m_start.isEmpty() || !m_end.isEmpty(); }
    const QByteArray& start() const { return m_start; }
    const QByteArray& end() const { return m_end; }

    // `type` is the SQLite storage class of the value (SQLITE_NULL, SQLITE_TEXT...); `text`
    // its bytes when it is text.
    bool holds(int type, std::string_view text) const
    {
        if (type != kTextType)
            return holdsOther(type);
        return (m_start.isEmpty() || compareText(text, std::string_view(m_start.constData(), size_t(m_start.size()))) >= 0) &&
               (m_end.isEmpty() || compareText(text, std::string_view(m_end.constData(), size_t(m_end.size()))) <= 0);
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
    bool holdsOther(int type) const;
    QByteArray m_start, m_end;
};

// Whether a stored DateCreated reads as a date (Db::readDate gives a valid one).
bool reads(int type, std::string_view text);
bool reads(sqlite3_value* value);

// The line a report or chart shows when it left out rows whose date does not read: "" for
// none, else e.g. "2 transactions with a date that does not read were left out."
QString leftOutNote(qint64 count);

} // namespace StoredDates
