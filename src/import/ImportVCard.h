#pragma once
// The address book read from a vCard file (.vcf, versions 2.1 to 4.0): its contacts and the
// groups their CATEGORIES name, plus the lines that cannot be read. The contacts name their
// texts in the file's bytes or in texts the reader made (AddressBook::texts): a text is made
// when it is read. Nothing here knows the company file;
// ValueText::importAddressBookPerson stores one contact.
#include "import/FileTexts.h"
#include "import/ImportFileText.h"

#include <QString>
#include <QStringList>
#include <QMultiHash>
#include <QVector>

#include <memory>

// One card of the file.
struct AddressBookContact {
    int line = 0;
    FileText uniqueID;   // UID, else a digest of the card's text
    FileText firstName;  // from N, else from FN
    FileText lastName;
    FileText email;      // the first EMAIL that is not empty
    FileText phone;      // the first TEL
    FileText company;    // the first part of ORG
    FileText addressLine1, addressLine2, city, state, zip, country; // the first ADR
};

// A group: one category, with the cards that name it.
struct AddressBookGroup {
    QString uniqueID;   // the category's text
    QString name;
    QVector<int> contacts; // indexes into AddressBook::contacts, in file order
};

struct AddressBook {
    FileTexts texts;    // what the contacts' texts name
    QVector<AddressBookContact> contacts;
    QVector<AddressBookGroup> groups;
    QVector<ImportProblem> problems;

    QString text(FileText t) const { return texts.text(t); }
};

namespace ImportVCard {

// A larger file is refused unread.
inline constexpr qint64 kMaxFileBytes = qint64(64) << 20;

AddressBook parse(const QByteArray& bytes);

} // namespace ImportVCard

namespace ValueText {
// Stores contacts as people, one after another in the caller's write group (throws
// SQLite::Exception on failure). The people an address book made before are looked up by
// their AddressBookID once, when it is made; its statements are prepared once.
class AddressBookPeople {
public:
    AddressBookPeople();
    ~AddressBookPeople();
    AddressBookPeople(const AddressBookPeople&) = delete;
    AddressBookPeople& operator=(const AddressBookPeople&) = delete;

    // Stores one contact (its texts in `texts`) as a person of `type` (0 vendor, 1 employee,
    // 2 customer, 3 other): updates the first person whose AddressBookID is the contact's
    // identifier (returns 1), or inserts a new one (returns 2).
    qint64 store(const FileTexts& texts, const AddressBookContact& contact, qint64 type);

private:
    struct Statements;
    qint64 find(const QString& uniqueID);
    // The People IDs by the hash of their AddressBookID (a hit is checked against the
    // stored identifier; of several people with one identifier, the first is taken).
    QMultiHash<size_t, qint64> m_byID;
    std::unique_ptr<Statements> m_statements;
};
// One contact through an AddressBookPeople of its own.
qint64 importAddressBookPerson(const FileTexts& texts, const AddressBookContact& contact, qint64 type);
} // namespace ValueText
