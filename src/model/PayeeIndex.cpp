#include "model/PayeeIndex.h"

#include "model/Globals.h"
#include "platform/Db.h"

#include <algorithm>
#include <tuple>
#include <vector>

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
           (first + QLatin1Char(' ') + last).compare(name, Qt::CaseInsensitive) == 0;
}

void PayeeIndex::add(qint64 id, const QString& first, const QString& last)
{
    for (const QString& n : {first, last, first + QLatin1Char(' ') + last})
        m_ids.try_emplace(key(n), id); // the lowest ID keeps a name
}

void PayeeIndex::load()
{
    m_ids.clear();
    SQLite::Statement q(Db::conn(), "SELECT ID, FirstName, LastName FROM People");
    std::vector<std::tuple<qint64, QString, QString>> rows;
    while (q.executeStep())
        rows.emplace_back(q.getColumn(0).getInt64(), Db::readText(q.getColumn(1)), Db::readText(q.getColumn(2)));
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    for (const auto& [id, first, last] : rows)
        add(id, first, last);
}

qint64 PayeeIndex::find(const QString& name) const
{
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

qint64 PayeeIndex::insertPerson(const QString& name, Db::WriteError* failure)
{
    qint64 newID = 0;
    const bool ok = Db::runWrite([&] {
        SQLite::Statement ins(Db::conn(), "INSERT INTO People (Type, FirstName, LastName) VALUES (3, ?, ?)");
        Db::bindText(ins, 1, Globals::personNamePart(name, QStringLiteral("first")));
        Db::bindText(ins, 2, Globals::personNamePart(name, QStringLiteral("last")));
        ins.exec();
        newID = Db::conn().getLastInsertRowid();
    }, failure == nullptr, failure);
    return ok ? newID : 0;
}
