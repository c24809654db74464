#pragma once
#include "platform/Db.h"

#include <QString>
#include <memory>
#include <string>
#include <unordered_map>

// The people of the company file by name, loaded once, for work that looks up many names
// (imports, sync). Answers as Globals::findOrCreatePayee does, without reading People per name:
// the person of lowest ID whose first name, last name, "first last" or "first, last" equals
// the name, letter case aside. "first, last" is the form a name with one ", " is split from
// when a person is made for it, so the text that made a person finds that person again.
class PayeeIndex {
public:
    // Reads People once. Throws SQLite::Exception when it cannot.
    void load();

    // The person's ID, 0 for an empty name or when nobody matches.
    qint64 find(const QString& name) const;
    // find(), or a new person (type 3, the name split into first and last name) stored in the
    // caller's write group and added to the index. 0 for an empty name or a failed write.
    // With `failure` a failed write is not shown but described there (for work on a worker).
    qint64 findOrCreate(const QString& name, Db::WriteError* failure = nullptr);
    // find(), or a new person as findOrCreate makes it, for work that has its write group open
    // and stores many rows: one statement serves every person added. 0 for an empty name;
    // throws when the person cannot be stored. `created` tells whether a person was added.
    qint64 findOrAdd(const QString& name, bool* created = nullptr);

    // Adds a person the index does not know yet (a lower ID than one known under the same
    // name is not expected: IDs grow).
    void add(qint64 id, const QString& first, const QString& last);

    // Whether a person with these names answers to `name`, as the lookup compares.
    static bool matches(const QString& first, const QString& last, const QString& name);
    // Stores a new person for `name` as findOrCreatePayee does (joins the caller's group,
    // reports a failure, or describes it in `failure` when given). Returns the new ID, or 0
    // on failure.
    static qint64 insertPerson(const QString& name, Db::WriteError* failure = nullptr);

private:
    static std::u32string key(const QString& text);
    std::unordered_map<std::u32string, qint64> m_ids;
    std::unique_ptr<SQLite::Statement> m_insert; // prepared by the first findOrAdd that adds
};
