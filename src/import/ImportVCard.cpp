#include "import/ImportVCard.h"

#include "model/Globals.h"
#include "model/Localization.h"
#include "platform/Db.h"

#include <QCryptographicHash>
#include <QHash>
#include <QStringDecoder>
#include <QUrl>
#include <QVarLengthArray>

#include <algorithm>

namespace ImportVCard {

namespace {

QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

using FileBytes::sameWord;
using FileBytes::trimAscii;

bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

bool containsWord(QByteArrayView text, QByteArrayView word)
{
    for (qsizetype i = 0; i + word.size() <= text.size(); ++i)
        if (sameWord(text.sliced(i, word.size()), word))
            return true;
    return false;
}

// Takes the backslash escapes out of a part of a value ("\n" a line break, "\x" the x).
QString unescape(const QString& part)
{
    QString out;
    out.reserve(part.size());
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part.at(i);
        if (c == QLatin1Char('\\') && i + 1 < part.size()) {
            const QChar n = part.at(++i);
            out.append((n == QLatin1Char('n') || n == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : n);
        } else {
            out.append(c);
        }
    }
    return out;
}

// A part of a value: its bytes, and whether it holds a backslash escape.
struct Part {
    QByteArrayView bytes;
    bool escaped = false;
};

// Splits at separators that no backslash escapes (separator 0: the whole value, one part).
void splitValue(QByteArrayView value, char separator, QVarLengthArray<Part, 8>& parts)
{
    parts.clear();
    qsizetype from = 0;
    bool escaped = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (c == '\\' && i + 1 < value.size()) {
            escaped = true;
            ++i;
        } else if (separator != 0 && c == separator) {
            parts.append({value.sliced(from, i - from), escaped});
            from = i + 1;
            escaped = false;
        }
    }
    parts.append({value.sliced(from), escaped});
}

QByteArray decodeQuotedPrintable(QByteArrayView in)
{
    QByteArray out;
    out.reserve(in.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size() && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
            out.append(char(hex(in[i + 1]) * 16 + hex(in[i + 2])));
            i += 2;
        } else {
            out.append(in[i]);
        }
    }
    return out;
}

QString decodeCharset(const QByteArray& bytes, const QString& charset)
{
    if (!charset.isEmpty() && charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0) {
        if (charset.compare(QLatin1String("windows-1252"), Qt::CaseInsensitive) == 0 ||
            charset.compare(QLatin1String("cp1252"), Qt::CaseInsensitive) == 0)
            return ImportFileText::decode(bytes, false);
        QStringDecoder d(charset.toLatin1().constData());
        if (d.isValid())
            return d.decode(bytes);
    }
    return ImportFileText::decode(bytes); // UTF-8 when valid, else Windows-1252
}

struct Property {
    QByteArray name; // upper case, group prefix dropped
    bool quotedPrintable = false;
    QString charset;
    QByteArrayView value; // raw (still escaped), in the file's encoding
};

bool parseProperty(const FileTexts& texts, QByteArrayView line, Property& p)
{
    // The name and parameters end at the first ':' outside double quotes.
    bool quoted = false;
    qsizetype colon = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c == '"')
            quoted = !quoted;
        else if (c == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon < 0)
        return false;
    const QByteArrayView head = line.first(colon);
    qsizetype from = 0;
    for (int n = 0;; ++n) {
        const qsizetype semicolon = head.indexOf(';', from);
        const QByteArrayView item = trimAscii(head.sliced(from, (semicolon < 0 ? head.size() : semicolon) - from));
        if (n == 0) {
            const qsizetype dot = item.lastIndexOf('.');
            p.name = item.sliced(dot + 1).toByteArray().toUpper();
        } else if (sameWord(item, "QUOTED-PRINTABLE") || sameWord(item, "ENCODING=QUOTED-PRINTABLE")) {
            p.quotedPrintable = true;
        } else if (item.size() >= 8 && sameWord(item.first(8), "CHARSET=")) {
            p.charset = texts.decode(item.sliced(8)).remove(QLatin1Char('"'));
        }
        if (semicolon < 0)
            break;
        from = semicolon + 1;
    }
    p.value = line.sliced(colon + 1);
    return true;
}

bool isQuotedPrintableLine(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    return colon > 0 && containsWord(line.first(colon), "QUOTED-PRINTABLE");
}

// Whether the name and parameters of a line (before its first ':') carry a CHARSET.
bool namesCharset(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    return containsWord(colon < 0 ? line : line.first(colon), "CHARSET=");
}

// The value of a property as the reader takes its parts: bytes of the file (a place in it, or
// a copy of a line joined from several), or the UTF-8 of a text decoded from a charset.
struct Value {
    QByteArrayView bytes;
    bool inFile = false;      // a view into the file's bytes
    bool fileEncoded = true;  // in the file's encoding (else UTF-8)
    QByteArray own;           // the bytes of a decoded value
};

// A part of a value as a text of the book: trimmed, and unescaped when it holds escapes.
// A plain part of the file's own bytes is named where it lies.
FileText partText(FileTexts& texts, const Value& v, const Part& part)
{
    auto decoded = [&](QByteArrayView b) { return v.fileEncoded ? texts.decode(b) : FileTexts::fromUtf8(b); };
    if (!part.escaped) {
        const QByteArrayView t = trimAscii(part.bytes);
        if (t.isEmpty())
            return FileText();
        if (isAscii(t.front()) && isAscii(t.back()))
            return v.inFile ? texts.at(t) : v.fileEncoded ? texts.add(texts.decode(t)) : texts.addUtf8(t);
        // Blanks beyond ASCII (a no-break space ...) are trimmed too.
        const QString s = decoded(t);
        const QString trimmed = s.trimmed();
        if (v.inFile && trimmed.size() == s.size())
            return texts.at(t);
        return texts.add(trimmed);
    }
    return texts.add(unescape(decoded(part.bytes)).trimmed());
}

QString partString(const FileTexts& texts, const Value& v, const Part& part)
{
    const QString s = v.fileEncoded ? texts.decode(part.bytes) : FileTexts::fromUtf8(part.bytes);
    return (part.escaped ? unescape(s) : s).trimmed();
}

// A telephone written as a URI (vCard 4: "tel:+1-418-656-9254;ext=102") as a user types it:
// "+1-418-656-9254 ext. 102". A local number keeps the global prefix its context gives
// ("tel:863-1234;phone-context=+1-914-555" is "+1-914-555 863-1234"). Any other text: as it is.
QString phoneFromUri(const QString& value)
{
    if (!value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
        return value;
    const QStringList parts = value.mid(4).split(QLatin1Char(';'));
    auto decoded = [](const QString& t) { return QUrl::fromPercentEncoding(t.toUtf8()).trimmed(); };
    QString number = decoded(parts.first());
    QString extension;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype equals = parts.at(i).indexOf(QLatin1Char('='));
        const QString name = parts.at(i).left(equals).trimmed();
        const QString v = equals < 0 ? QString() : decoded(parts.at(i).mid(equals + 1));
        if (name.compare(QLatin1String("ext"), Qt::CaseInsensitive) == 0)
            extension = v;
        else if (name.compare(QLatin1String("phone-context"), Qt::CaseInsensitive) == 0 &&
                 v.startsWith(QLatin1Char('+')) && !number.startsWith(QLatin1Char('+')))
            number = v + QLatin1Char(' ') + number;
    }
    if (!extension.isEmpty())
        number += QStringLiteral(" ext. ") + extension;
    return number;
}

} // namespace

AddressBook parse(const QByteArray& bytes)
{
    AddressBook book;
    if (ImportFileText::tooLarge(bytes, book.problems))
        return book;
    book.texts = FileTexts(bytes);
    FileTexts& texts = book.texts;
    // A UTF-16 file was converted to UTF-8 as a whole: its CHARSET parameters say nothing
    // of the bytes any more.
    const bool converted = texts.wasUtf16();
    QHash<QString, int> groupIndex;
    bool inCard = false;
    AddressBookContact card;
    FileText fullName;
    QStringList categories;
    // The card's text, for the digest that identifies a card without UID.
    QCryptographicHash digest(QCryptographicHash::Sha1);
    int cardLines = 0;
    QVarLengthArray<Part, 8> parts;
    Value value;

    // One logical line: folded lines joined (a line starting with a blank or tab continues the
    // one before), quoted-printable soft line breaks ("=" at the end) joined.
    auto handle = [&](int number, QByteArrayView text) {
        Property p;
        if (!parseProperty(texts, text, p))
            return;
        if (p.name == "BEGIN" && texts.decode(p.value).trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            if (inCard)
                book.problems.append({card.line, L("the card begun here has no END:VCARD line")});
            inCard = true;
            card = AddressBookContact();
            card.line = number;
            fullName = FileText();
            categories.clear();
            digest.reset();
            cardLines = 0;
            return;
        }
        if (!inCard)
            return;
        if (cardLines++ > 0)
            digest.addData(QByteArrayView("\n"));
        if (texts.isUtf8())
            digest.addData(text);
        else
            digest.addData(texts.toUtf8(text));
        if (p.name == "END") {
            inCard = false;
            if (card.firstName.isEmpty() && card.lastName.isEmpty() && !fullName.isEmpty()) {
                const QString full = texts.text(fullName);
                card.firstName = texts.add(Globals::personNamePart(full, QStringLiteral("first")));
                card.lastName = texts.add(Globals::personNamePart(full, QStringLiteral("last")));
            }
            if (card.uniqueID.isEmpty())
                card.uniqueID = texts.addUtf8("vcard-" + digest.result().toHex());
            const int index = int(book.contacts.size());
            for (const QString& category : std::as_const(categories)) {
                auto it = groupIndex.find(category);
                if (it == groupIndex.end()) {
                    it = groupIndex.insert(category, int(book.groups.size()));
                    book.groups.append({category, category, {}});
                }
                QVector<int>& members = book.groups[it.value()].contacts;
                if (members.isEmpty() || members.last() != index)
                    members.append(index);
            }
            book.contacts.append(card);
            return;
        }
        static const char* const read[] = {"UID", "N", "FN", "EMAIL", "TEL", "ORG", "ADR", "CATEGORIES"};
        if (std::none_of(std::begin(read), std::end(read), [&p](const char* n) { return p.name == n; }))
            return;
        if ((p.name == "TEL" && !card.phone.isEmpty()) || (p.name == "ORG" && !card.company.isEmpty()) ||
            (p.name == "ADR" && !(card.addressLine1.isEmpty() && card.city.isEmpty() && card.zip.isEmpty() &&
                                   card.country.isEmpty())))
            return; // the first one serves
        // A charset names the bytes of the value: of the quoted-printable text once decoded,
        // else of the line as the file holds it.
        value = Value();
        if (p.quotedPrintable || (!p.charset.isEmpty() && !converted && namesCharset(text))) {
            QByteArray raw = p.value.toByteArray();
            if (p.quotedPrintable) {
                // The value's characters as single bytes, then its escapes decoded.
                for (const char c : p.value) {
                    if (!isAscii(c)) {
                        raw = texts.decode(p.value).toLatin1();
                        break;
                    }
                }
                raw = decodeQuotedPrintable(raw);
            }
            value.own = decodeCharset(raw, p.charset).toUtf8();
            value.bytes = value.own;
            value.fileEncoded = false;
        } else {
            value.bytes = p.value;
            value.inFile = texts.holds(p.value);
        }
        if (p.name == "UID") {
            splitValue(value.bytes, 0, parts);
            card.uniqueID = partText(texts, value, parts.first());
        } else if (p.name == "N") {
            splitValue(value.bytes, ';', parts);
            card.lastName = partText(texts, value, parts.first());
            card.firstName = parts.size() > 1 ? partText(texts, value, parts.at(1)) : FileText();
        } else if (p.name == "FN") {
            splitValue(value.bytes, 0, parts);
            fullName = partText(texts, value, parts.first());
        } else if (p.name == "EMAIL") {
            if (card.email.isEmpty()) {
                splitValue(value.bytes, 0, parts);
                card.email = partText(texts, value, parts.first());
            }
        } else if (p.name == "TEL") {
            splitValue(value.bytes, 0, parts);
            const QString phone = partString(texts, value, parts.first());
            const QString typed = phoneFromUri(phone);
            card.phone = typed == phone ? partText(texts, value, parts.first()) : texts.add(typed);
        } else if (p.name == "ORG") {
            splitValue(value.bytes, ';', parts);
            card.company = partText(texts, value, parts.first());
        } else if (p.name == "ADR") {
            splitValue(value.bytes, ';', parts);
            FileText* fields[] = {nullptr, &card.addressLine2, &card.addressLine1, &card.city, &card.state, &card.zip, &card.country};
            for (int i = 1; i < 7; ++i)
                *fields[i] = i < parts.size() ? partText(texts, value, parts.at(i)) : FileText();
        } else if (p.name == "CATEGORIES") {
            splitValue(value.bytes, ',', parts);
            for (const Part& part : parts) {
                const QString t = partString(texts, value, part);
                if (!t.isEmpty() && !categories.contains(t))
                    categories.append(t);
            }
        }
    };

    // Each logical line is handled as soon as the next physical line shows it complete: the
    // lines of a large file are never all held at once. A logical line of one physical line
    // is a view into the file; one joined from several is put together in `joined`.
    QByteArray joined;
    QByteArrayView pending;
    int pendingLine = 0;
    bool hasPending = false, isJoined = false, softBreak = false;
    auto flush = [&] {
        if (hasPending)
            handle(pendingLine, pending);
        hasPending = false;
    };
    auto join = [&](QByteArrayView more, bool dropLast) {
        if (!isJoined) {
            joined = pending.toByteArray();
            isJoined = true;
        }
        if (dropLast)
            joined.chop(1);
        joined.append(more);
        pending = joined;
    };
    ImportFileText::forEachLine(texts, book.problems, [&](int number, QByteArrayView text) {
        if (softBreak && hasPending) {
            join(text, true);
        } else if (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t') && hasPending) {
            join(text.sliced(1), false);
        } else {
            flush();
            pending = text;
            pendingLine = number;
            hasPending = true;
            isJoined = false;
        }
        softBreak = pending.endsWith('=') && isQuotedPrintableLine(pending);
        return true;
    });
    flush();

    if (inCard)
        book.problems.append({card.line, L("the card begun here has no END:VCARD line")});
    texts.squeeze();
    return book;
}

} // namespace ImportVCard

namespace ValueText {

struct AddressBookPeople::Statements {
    SQLite::Statement check{Db::conn(), "SELECT AddressBookID FROM People WHERE ID = ?"};
    SQLite::Statement update{Db::conn(), "UPDATE People SET FirstName = ?, LastName = ?, Email = ?, Phone1 = ?, "
                                         "Company = ?, Address1 = ?, Address2 = ?, City = ?, State = ?, Zip = ?, "
                                         "Country = ? WHERE ID = ?"};
    SQLite::Statement insert{Db::conn(), "INSERT INTO People (Type, FirstName, LastName, Email, Phone1, Company, "
                                         "Address1, Address2, City, State, Zip, Country, AddressBookID) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};
};

AddressBookPeople::AddressBookPeople() : m_statements(std::make_unique<Statements>())
{
    SQLite::Statement q(Db::conn(), "SELECT ID, AddressBookID FROM People WHERE AddressBookID <> ''");
    while (q.executeStep())
        m_byID.insert(qHash(Db::readText(q.getColumn(1))), q.getColumn(0).getInt64());
}

AddressBookPeople::~AddressBookPeople() = default;

qint64 AddressBookPeople::find(const QString& uniqueID)
{
    qint64 found = 0;
    for (auto it = m_byID.constFind(qHash(uniqueID)); it != m_byID.constEnd() && it.key() == qHash(uniqueID); ++it) {
        SQLite::Statement& check = m_statements->check;
        check.reset();
        check.bind(1, static_cast<int64_t>(it.value()));
        if (check.executeStep() && Db::readText(check.getColumn(0)) == uniqueID && (found == 0 || it.value() < found))
            found = it.value();
    }
    return found;
}

qint64 AddressBookPeople::store(const FileTexts& texts, const AddressBookContact& c, qint64 type)
{
    QString values[11];
    const FileText fields[] = {c.firstName, c.lastName, c.email, c.phone, c.company, c.addressLine1,
                               c.addressLine2,  c.city,     c.state, c.zip,   c.country};
    for (int i = 0; i < 11; ++i)
        values[i] = texts.text(fields[i]);
    const QString uniqueID = texts.text(c.uniqueID);
    const qint64 existing = uniqueID.isEmpty() ? 0 : find(uniqueID);
    if (existing > 0) {
        SQLite::Statement& u = m_statements->update;
        u.reset();
        int i = 1;
        for (const QString& v : values)
            Db::bindText(u, i++, v);
        u.bind(i, static_cast<int64_t>(existing));
        u.exec();
        return 1;
    }
    SQLite::Statement& ins = m_statements->insert;
    ins.reset();
    ins.bind(1, static_cast<int64_t>(type));
    int i = 2;
    for (const QString& v : values)
        Db::bindText(ins, i++, v);
    Db::bindText(ins, i, uniqueID);
    ins.exec();
    const qint64 id = Db::conn().getLastInsertRowid();
    if (!uniqueID.isEmpty())
        m_byID.insert(qHash(uniqueID), id);
    return 2;
}

qint64 importAddressBookPerson(const FileTexts& texts, const AddressBookContact& c, qint64 type)
{
    AddressBookPeople people;
    return people.store(texts, c, type);
}

} // namespace ValueText
