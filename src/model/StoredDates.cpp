#include "model/StoredDates.h"

#include "model/Localization.h"
#include "model/ValueText.h"
#include "platform/Db.h"

#include <SQLiteCpp/Column.h>
#include <sqlite3.h>

namespace StoredDates {

Window Window::between(const QDateTime& start, const QDateTime& end)
{
    return ofTexts(start.isValid() ? start.date().toString(QStringLiteral("yyyy-MM-dd")).toUtf8() : QByteArray(),
                   end.isValid() ? Db::dateText(end).toUtf8() : QByteArray());
}

Window Window::ofTexts(const QByteArray& start, const QByteArray& end)
{
    Window w;
    w.m_start = start;
    w.m_end = end;
    return w;
}

bool Window::holds(int type, std::string_view text) const
{
    if (!any())
        return true;
    switch (type) {
    case SQLITE_NULL: return false;
    case SQLITE_TEXT:
        if (!m_start.isEmpty() && text < std::string_view(m_start.constData(), size_t(m_start.size())))
            return false;
        if (!m_end.isEmpty() && text > std::string_view(m_end.constData(), size_t(m_end.size())))
            return false;
        return true;
    case SQLITE_BLOB: return m_end.isEmpty();
    default: return m_start.isEmpty(); // a number sorts before any text
    }
}

bool Window::holds(sqlite3_stmt* st, int column) const
{
    if (!any())
        return true;
    const int type = sqlite3_column_type(st, column);
    if (type != SQLITE_TEXT)
        return holds(type, {});
    return holds(type, std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
                                        size_t(sqlite3_column_bytes(st, column))));
}

bool Window::holds(const SQLite::Column& c) const
{
    if (!any())
        return true;
    const int type = c.getType();
    if (type != SQLITE_TEXT)
        return holds(type, {});
    return holds(type, std::string_view(static_cast<const char*>(c.getBlob()), size_t(c.getBytes())));
}

bool reads(int type, std::string_view text)
{
    if (type == SQLITE_NULL)
        return false;
    // The form the program writes, read without a QDateTime.
    if (type == SQLITE_TEXT && text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' &&
        text[13] == ':' && text[16] == ':') {
        int v[6] = {};
        const int at[6] = {0, 5, 8, 11, 14, 17}, len[6] = {4, 2, 2, 2, 2, 2};
        bool digits = true;
        for (int i = 0; i < 6 && digits; ++i)
            for (int k = at[i]; k < at[i] + len[i]; ++k) {
                if (text[size_t(k)] < '0' || text[size_t(k)] > '9') {
                    digits = false;
                    break;
                }
                v[i] = v[i] * 10 + (text[size_t(k)] - '0');
            }
        if (digits)
            return QDate::isValid(v[0], v[1], v[2]) && QTime::isValid(v[3], v[4], v[5]);
    }
    return Db::parseStoredDate(QString::fromUtf8(text.data(), qsizetype(text.size()))).isValid();
}

bool reads(sqlite3_stmt* st, int column)
{
    const int type = sqlite3_column_type(st, column);
    if (type == SQLITE_NULL)
        return false;
    // Numbers and bytes are read as their text, as Db::readDate reads them.
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return reads(SQLITE_TEXT, std::string_view(p ? p : "", size_t(sqlite3_column_bytes(st, column))));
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

} // namespace StoredDates
