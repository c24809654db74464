/*
 * Resolves names to People IDs through an in-memory map keyed by case-folded name, and stores a
 * person when a name is unknown. load() has to run first, or people already stored are not found
 * and are added again. A newly stored person also enters the map, so the next lookup of that name
 * finds it without a query. findOrCreate() writes through Db::runWrite and returns 0 on failure,
 * while findOrAdd() reuses one prepared insert and lets errors reach the caller.
 */
#include "model/PayeeIndex.h"

#include "model/Globals.h"
#include "platform/Db.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

// The texts a person with these names answers to, besides each name alone.
QString joinedName(const QString& first, const QString& last) { return first + QLatin1Char(' ') + last; }
QString commaName(const QString& first, const QString& last) { return first + QStringLiteral(", ") + last; }

// Stores a person of type Other with these names through `ins` (the insert of People).
// Returns the new ID; throws when it is not stored.
qint64 storePerson(SQLite::Statement& ins, const QString& first, const QString& last)
{
    // findOrAdd() passes the same statement many times, and SQLite refuses new bindings on a
    // statement that has run until it is reset.
    ins.reset();
    Db::bindText(ins, 1, first);
    Db::bindText(ins, 2, last);
    ins.exec();
    // The row ID belongs to the connection's latest insert, so it is read before anything else can
    // insert.
    const qint64 id = Db::conn().getLastInsertRowid();
    if (id <= 0)
        throw std::runtime_error("The person for a payee could not be stored.");
    return id;
}

constexpr const char* kInsertPerson = "INSERT INTO People (Type, FirstName, LastName) VALUES (3, ?, ?)";

} // namespace

std::u32string PayeeIndex::key(const QString& text)
{
    // Folded code point by code point, as QString::compare(..., Qt::CaseInsensitive) compares.
    std::u32string k;
    k.reserve(size_t(text.size()));
    for (char32_t c : text.toUcs4())
        k.push_back(QChar::toCaseFolded(c));
    return k;
}

bool PayeeIndex::matches(const QString& first, const QString& last, const QString& name)
{
    return first.compare(name, Qt::CaseInsensitive) == 0 || last.compare(name, Qt::CaseInsensitive) == 0 ||
           joinedName(first, last).compare(name, Qt::CaseInsensitive) == 0 ||
           commaName(first, last).compare(name, Qt::CaseInsensitive) == 0;
}

// Enters one person under up to four keys: Ann Lee is found as "ann", "lee", "ann lee" and "ann,
// lee". Keys already taken stay with their first owner.
void PayeeIndex::add(qint64 id, const QString& first, const QString& last)
{
    for (const QString& n : {first, last, joinedName(first, last), commaName(first, last)})
        m_ids.try_emplace(key(n), id); // the lowest ID keeps a name
}

void PayeeIndex::load()
{
    m_ids.clear();
    SQLite::Statement q(Db::conn(), "SELECT ID, FirstName, LastName FROM People");
    std::vector<std::tuple<qint64, QString, QString>> rows;
    while (q.executeStep())
        rows.emplace_back(q.getColumn(0).getInt64(), Db::readText(q.getColumn(1)), Db::readText(q.getColumn(2)));
    // add() keeps the first ID given for a name, so ascending order is what makes the lowest ID
    // win.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    for (const auto& [id, first, last] : rows)
        add(id, first, last);
}

qint64 PayeeIndex::find(const QString& name) const
{
    // A person lacking a first or last name is indexed under an empty key too; this test keeps a
    // blank name from matching them.
    if (name.trimmed().isEmpty())
        return 0;
    const auto it = m_ids.find(key(name));
    return it == m_ids.end() ? 0 : it->second;
}

qint64 PayeeIndex::findOrCreate(const QString& name, Db::WriteError* failure)
{
    if (name.trimmed().isEmpty())
        return 0;
    if (const qint64 id = find(name))
        return id;
    const qint64 id = insertPerson(name, failure);
    if (id > 0)
        add(id, Globals::personNamePart(name, QStringLiteral("first")),
            Globals::personNamePart(name, QStringLiteral("last")));
    return id;
}

qint64 PayeeIndex::findOrAdd(const QString& name, bool* created)
{
    if (created)
        *created = false;
    if (name.trimmed().isEmpty())
        return 0;
    if (const qint64 id = find(name))
        return id;
    if (!m_insert)
        m_insert = std::make_unique<SQLite::Statement>(Db::conn(), kInsertPerson);
    // The names split as the lookup finds them again.
    const QString first = Globals::personNamePart(name, QStringLiteral("first"));
    const QString last = Globals::personNamePart(name, QStringLiteral("last"));
    const qint64 id = storePerson(*m_insert, first, last);
    // Reached only when the insert succeeded, since storePerson() throws otherwise; the map gains
    // no ID for a failed insert.
    add(id, first, last);
    if (created)
        *created = true;
    return id;
}

qint64 PayeeIndex::insertPerson(const QString& name, Db::WriteError* failure)
{
    qint64 newID = 0;
    const bool ok = Db::runWrite([&] {
        SQLite::Statement ins(Db::conn(), kInsertPerson);
        newID = storePerson(ins, Globals::personNamePart(name, QStringLiteral("first")),
                            Globals::personNamePart(name, QStringLiteral("last")));
    }, failure == nullptr, failure);
    // newID may already be set when the write group fails afterwards, so the result of runWrite
    // decides.
    return ok ? newID : 0;
}
