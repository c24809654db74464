/*
 * Writes and reads rows of the open company file through small SQL helpers. The add functions
 * merge their defaults with the caller's columns and pass them to insert(), which builds the
 * statement and hands it to exec(). Reads go through value(), texts() or count(), each taking the
 * first column only. Values are bound by position, while table and column names become part of the
 * text and pass identifier() first. All but execAsOtherProgram() share the program's own
 * connection, so they see its uncommitted changes too.
 */
#include "Fixtures.h"

#include "platform/Db.h"

#include <QRegularExpression>
#include <stdexcept>

namespace Fixture {
namespace {

// Names go into the statement's text, so only plain identifiers are accepted.
std::string identifier(const QString& name)
{
    // The pattern is anchored at both ends, so a space, quote or dot anywhere refuses the name,
    // and so do an empty name and one that starts with a digit.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw std::invalid_argument("not a plain table or column name: " + name.toStdString());
    return name.toStdString();
}

// SQLite numbers its parameters from 1 and the list from 0, hence the shift. Values must come in
// the order of the statement's question marks.
void bindAll(SQLite::Statement& st, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        Db::bindValue(st, i + 1, values.at(i));
}

// The type comes from the stored value and not from the column's declaration, so a real column can
// give a qint64 in one row and a double in another if SQLite holds them so. Text and bytes both
// fall through to the last line.
QVariant read(const SQLite::Column& c)
{
    if (c.isNull())
        return {};
    if (c.isInteger())
        return QVariant::fromValue<qint64>(c.getInt64());
    if (c.isFloat())
        return c.getDouble();
    return Db::readText(c);
}

// `defaults` followed by `more`, where a column of `more` takes the place of a default of the same name.
Columns merged(Columns defaults, const Columns& more)
{
    // For an account added with StartingBalance 500.0, the default 0.0 is replaced in its place,
    // so the INSERT names the column once. Names are compared without regard to case, as SQLite
    // compares column names. A new column is appended to the same list, so when `more` names it
    // twice the later value wins.
    for (const auto& [name, v] : more) {
        bool replaced = false;
        for (auto& d : defaults) {
            if (d.first.compare(name, Qt::CaseInsensitive) == 0) {
                d.second = v;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            defaults.append({name, v});
    }
    return defaults;
}

} // namespace

// Statements that do not begin with INSERT, or that bring their own RETURNING, take the plain path
// at the end. The ID returned there is the connection's last inserted one, so after an UPDATE or
// DELETE it tells nothing about that statement.
qint64 exec(const std::string& sql, const QVariantList& values)
{
    // An insert says which row it made itself: the connection's last inserted row ID may be
    // another thread's by the time it is read (a worker rebuilding a table between the two).
    const QString head = QString::fromStdString(sql).trimmed().left(6).toUpper();
    if (head == QLatin1String("INSERT") && sql.find("RETURNING") == std::string::npos) {
        SQLite::Statement st(Db::conn(), sql + " RETURNING rowid");
        bindAll(st, values);
        qint64 id = 0;
        // Stepping to the end finishes the statement, and each step overwrites the ID, so an
        // insert of three rows gives the third row's ID.
        while (st.executeStep())
            id = st.getColumn(0).getInt64();
        return id;
    }
    SQLite::Statement st(Db::conn(), sql);
    bindAll(st, values);
    st.exec();
    return Db::conn().getLastInsertRowid();
}

// The statement runs on a second connection to the same file, so it sees only what the program has
// committed, and it commits on its own.
void execAsOtherProgram(const std::string& sql, const QVariantList& values)
{
    SQLite::Database other(Db::conn().getFilename(), SQLite::OPEN_READWRITE);
    // When the program holds a lock, SQLite retries for up to 5 s before the statement fails with
    // an exception.
    other.setBusyTimeout(5000);
    SQLite::Statement st(other, sql);
    bindAll(st, values);
    st.exec();
}

QVariant value(const std::string& sql, const QVariantList& values)
{
    SQLite::Statement q(Db::conn(), sql);
    bindAll(q, values);
    // Rows after the first are never stepped to; a query that can match several needs its own
    // ORDER BY to give a definite answer.
    return q.executeStep() ? read(q.getColumn(0)) : QVariant();
}

QStringList texts(const std::string& sql, const QVariantList& values)
{
    SQLite::Statement q(Db::conn(), sql);
    bindAll(q, values);
    QStringList out;
    while (q.executeStep())
        out.append(Db::readText(q.getColumn(0)));
    return out;
}

qint64 count(const std::string& sql, const QVariantList& values)
{
    SQLite::Statement q(Db::conn(), sql);
    bindAll(q, values);
    // The missing row is told apart here because value() gives the same invalid result for NULL
    // and for no row.
    if (!q.executeStep())
        return -1;
    return q.getColumn(0).getInt64();
}

// Only the ID is bound; both names are checked as identifiers, since SQL takes no parameters for
// them. The table must have an ID column.
QVariant column(const char* table, qint64 id, const char* name)
{
    return value("SELECT " + identifier(QLatin1String(name)) + " FROM " + identifier(QLatin1String(table)) +
                     " WHERE ID = ?",
                 {id});
}

// Name and Type for Accounts become "INSERT INTO Accounts (Name, Type) VALUES (?, ?)", with the
// values collected in the same order as the marks. At least one column is needed, as SQLite does
// not accept empty parentheses.
qint64 insert(const char* table, const Columns& columns)
{
    std::string names, marks;
    QVariantList values;
    for (const auto& [name, v] : columns) {
        names += (names.empty() ? "" : ", ") + identifier(name);
        marks += marks.empty() ? "?" : ", ?";
        values.append(v);
    }
    return exec("INSERT INTO " + identifier(QLatin1String(table)) + " (" + names + ") VALUES (" + marks + ")", values);
}

qint64 addAccount(const QString& name, qint64 type, const Columns& more)
{
    return insert("Accounts", merged({{QStringLiteral("Name"), name},
                                      {QStringLiteral("Type"), type},
                                      {QStringLiteral("AccountAttachedTo"), qint64(-1)},
                                      {QStringLiteral("Association"), QStringLiteral("None")},
                                      {QStringLiteral("StartingBalance"), 0.0}},
                                     more));
}

qint64 addPerson(const QString& first, const QString& last, const Columns& more)
{
    // A last name left out arrives as a null QString and is turned into the empty text, the same
    // as the Company default.
    return insert("People", merged({{QStringLiteral("Type"), qint64(0)},
                                    {QStringLiteral("FirstName"), first},
                                    {QStringLiteral("LastName"), last.isNull() ? QStringLiteral("") : last},
                                    {QStringLiteral("Company"), QStringLiteral("")}},
                                   more));
}

// The date is a QVariant so that a test can also store text that is no valid date. Nothing checks
// that the two accounts exist before the insert.
qint64 addTransaction(qint64 from, qint64 to, double amount, const QVariant& date, const Columns& more)
{
    return insert("Transactions", merged({{QStringLiteral("AccountFrom"), from},
                                          {QStringLiteral("AccountTo"), to},
                                          {QStringLiteral("Amount"), amount},
                                          {QStringLiteral("DateCreated"), date},
                                          {QStringLiteral("TransactionAttachedTo"), qint64(0)},
                                          {QStringLiteral("Currency"), QStringLiteral("CU-1111")},
                                          {QStringLiteral("ExchangeRate"), 0.0}},
                                         more));
}

qint64 addHistory(qint64 account, double amount, const QString& dateInfo)
{
    return insert("HistoricalData", {{QStringLiteral("AccountFor"), account},
                                     {QStringLiteral("Amount"), amount},
                                     {QStringLiteral("DateInfo"), dateInfo}});
}

// The old years go first, so an empty list leaves the table empty. Years are inserted one by one
// in the caller's order, without sorting or dropping repeats.
void setFiscalYears(const QList<qint64>& years)
{
    Db::conn().exec("DELETE FROM FiscalYears");
    SQLite::Statement st(Db::conn(), "INSERT INTO FiscalYears (YearNumber) VALUES (?)");
    for (qint64 y : years) {
        st.bind(1, static_cast<int64_t>(y));
        st.exec();
        // A statement that has run must be reset before it can be bound again for the next year.
        st.reset();
    }
}

// The int and brace-list forms only convert to a list of qint64 and call the one that writes.
void setFiscalYears(const QList<int>& years) { setFiscalYears(QList<qint64>(years.begin(), years.end())); }
void setFiscalYears(std::initializer_list<qint64> years) { setFiscalYears(QList<qint64>(years)); }

QVector<qint64> fiscalYears()
{
    QVector<qint64> years;
    SQLite::Statement q(Db::conn(), "SELECT YearNumber FROM FiscalYears ORDER BY ID");
    while (q.executeStep())
        years.append(q.getColumn(0).getInt64());
    return years;
}

QVariant companySetting(const QString& name, const char* valueColumn)
{
    return value("SELECT " + identifier(QLatin1String(valueColumn)) + " FROM CompanySettings WHERE SettingName = ?",
                 {name});
}

// A row holding 1, "Cash" and NULL becomes the line "1|Cash||". NULL and the empty text look the
// same here, so a change from one to the other does not show. Tables follow each other without
// their names, so two snapshots compare only when taken with the same list.
QString snapshot(const QList<const char*>& tables)
{
    QString out;
    for (const char* t : tables) {
        SQLite::Statement q(Db::conn(), "SELECT * FROM " + identifier(QLatin1String(t)) + " ORDER BY ID");
        while (q.executeStep()) {
            for (int i = 0; i < q.getColumnCount(); ++i)
                out += Db::readText(q.getColumn(i)) + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
    }
    return out;
}

} // namespace Fixture
