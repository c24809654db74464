#pragma once
#include <QHash>
#include <QString>
#include <QtGlobal>

namespace SQLite { class Database; }

// The record of one person (a People row): holds only the row ID and reads the person's
// display name, phone and address from the company file when asked.
class PayeeInfo {
public:
    PayeeInfo() = default;
    explicit PayeeInfo(qint64 id) : PayeeNumber(id) {}
    virtual ~PayeeInfo() = default;

    qint64 PayeeNumber = 0;

    // First and last name, else the one that is set, else the company and " (*)".
    virtual QString name() const;
    // The first of Phone1, Phone2, Mobile and Fax that is not empty.
    virtual QString defaultPhone() const;
    // The address block: Address1, Address2, "City, State Zip", Country, one a line.
    virtual QString formattedAddress() const;

    static QString composeName(const QString& firstName, const QString& lastName, const QString& company);
    // Every person's display name by ID, in one read (for lists and exports that name many rows).
    static QHash<qint64, QString> allNames(SQLite::Database& db);
};
