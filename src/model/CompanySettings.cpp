/*
 * Stores and reads named settings in a table that has one value column per kind. Reading picks the
 * column from the kind word the caller passes, while writing picks it from the type the QVariant
 * holds, so both sides have to agree on the kind of a setting. Both look up the row with the
 * lowest ID for a name, which keeps them on the same row if a name occurs twice. A missing row or
 * a failed query falls back to the defaults list.
 */
#include "model/CompanySettings.h"

#include "platform/Db.h"

#include <optional>

namespace Globals {

namespace {

QVariant defaultAt(qint64 index)
{
    const QVector<QVariant>& defaults = companySettingDefaults;
    // The check runs on the 64-bit index, before the narrowing to int; a list not filled yet also
    // ends here and gives 0.
    if (index < 0 || index >= defaults.size())
        return QVariant(qint64(0));
    return defaults.at(int(index));
}

bool readStoredBool(const SQLite::Column& c)
{
    if (c.isNull())
        return false;
    if (c.isInteger() || c.isFloat())
        return c.getDouble() != 0.0;
    // Text counts as true when it reads "true" in whatever letter case or as a number other than
    // 0: "-1" is true, "yes" and an empty text are false.
    const QString t = Db::readText(c).trimmed();
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || (t.toDouble() != 0.0);
}

double readStoredNumber(const SQLite::Column& c)
{
    if (c.isNull())
        return 0.0;
    if (c.isInteger() || c.isFloat())
        return c.getDouble();
    return Db::readText(c).trimmed().toDouble();
}

enum class Column { None, Date, String, Boolean, Number };

// Sorts a value by its stored type without trying a conversion, so the text "5" goes to the string
// column and not to the number column. None tells the writer to leave the value columns alone.
Column columnFor(const QVariant& value)
{
    if (!value.isValid())
        return Column::None;
    switch (value.typeId()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime: return Column::Date;
    case QMetaType::QString: return Column::String;
    case QMetaType::Bool: return Column::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double: return Column::Number;
    default: return Column::None;
    }
}

const char* columnName(Column c)
{
    switch (c) {
    case Column::Date: return "SettingDateValue";
    case Column::String: return "SettingStringValue";
    case Column::Boolean: return "SettingBooleanValue";
    case Column::Number: return "SettingNumberValue";
    case Column::None: break;
    }
    return nullptr;
}

void bindColumnValue(SQLite::Statement& st, int index, Column c, const QVariant& value)
{
    switch (c) {
    case Column::Date:
        if (value.typeId() == QMetaType::QDate)
            Db::bindDate(st, index, value.toDate());
        else
            Db::bindDate(st, index, value.toDateTime());
        break;
    case Column::String: Db::bindText(st, index, value.toString()); break;
    case Column::Boolean: Db::bindBool(st, index, value.toBool()); break;
    case Column::Number: st.bind(index, value.toDouble()); break;
    case Column::None: break;
    }
}

} // namespace

QVariant readCompanySetting(const QString& name, const QString& kind, qint64 defaultIndex)
{
    if (!Db::isOpen())
        return QVariant(qint64(0));
    // Tells two empty results apart: no value means no row was found and the default applies,
    // whereas a row asked for with an unknown kind word gives a value that is itself an empty
    // QVariant.
    std::optional<QVariant> value;
    try {
        SQLite::Statement st(Db::conn(),
                             "SELECT SettingStringValue, SettingBooleanValue, SettingDateValue, "
                             "SettingNumberValue FROM CompanySettings WHERE SettingName = ? "
                             "ORDER BY ID LIMIT 1");
        Db::bindText(st, 1, name);
        if (st.executeStep()) {
            if (kind == QLatin1String("date"))
                value = QVariant(Db::readDate(st.getColumn(2)));
            else if (kind == QLatin1String("number"))
                value = QVariant(readStoredNumber(st.getColumn(3)));
            else if (kind == QLatin1String("string"))
                value = QVariant(Db::readText(st.getColumn(0)));
            else if (kind == QLatin1String("boolean"))
                value = QVariant(readStoredBool(st.getColumn(1)));
            else
                value = QVariant();
        }
    } catch (...) {
        value.reset(); // a failed query counts as a missing row
    }
    if (value)
        return *value;
    return defaultAt(defaultIndex);
}

bool saveCompanySetting(const QString& name, const QVariant& value)
{
    return Db::runWrite([&] { writeCompanySetting(name, value); });
}

void writeCompanySetting(const QString& name, const QVariant& value)
{
    const Column col = columnFor(value);
    {
        SQLite::Database& db = Db::conn();
        // Stays -1 when the name has no row yet, which selects the insert below.
        qint64 id = -1;
        {
            SQLite::Statement find(db, "SELECT ID FROM CompanySettings WHERE SettingName = ? ORDER BY ID LIMIT 1");
            Db::bindText(find, 1, name);
            if (find.executeStep())
                id = find.getColumn(0).getInt64();
        }
        if (id >= 0) {
            if (col == Column::None)
                return; // the row stays as it is
            // The column name comes from the fixed list in columnName and cannot be null here,
            // since None has returned above; the value itself is bound.
            SQLite::Statement upd(db, std::string("UPDATE CompanySettings SET ") + columnName(col) + " = ? WHERE ID = ?");
            bindColumnValue(upd, 1, col, value);
            upd.bind(2, static_cast<int64_t>(id));
            upd.exec();
        } else if (col == Column::None) {
            SQLite::Statement ins(db, "INSERT INTO CompanySettings (SettingName) VALUES (?)");
            Db::bindText(ins, 1, name);
            ins.exec();
        } else {
            // The value columns not named here take the table's own defaults.
            SQLite::Statement ins(db, std::string("INSERT INTO CompanySettings (SettingName, ") + columnName(col) +
                                          ") VALUES (?, ?)");
            Db::bindText(ins, 1, name);
            bindColumnValue(ins, 2, col, value);
            ins.exec();
        }
    }
}

} // namespace Globals
