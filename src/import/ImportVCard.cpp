#include "import/ImportVCard.h"

#include "model/Globals.h"
#include "model/localizations.h"
#include "platform/Db.h"

#include <QCryptographicHash>
#include <QHash>
#include <QStringDecoder>

namespace ImportVCard {

namespace {

QString L(const char* text) { return localizations::getlocalstring(QString::fromUtf8(text)); }

// Splits at separators that no backslash escapes, and unescapes each part.
QStringList splitValue(const QString& value, QChar separator)
{
    QStringList parts;
    QString cur;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value.at(++i);
            if (n == QLatin1Char('n') || n == QLatin1Char('N'))
                cur.append(QLatin1Char('\n'));
            else
                cur.append(n);
        } else if (c == separator) {
            parts.append(cur);
            cur.clear();
        } else {
            cur.append(c);
        }
    }
    parts.append(cur);
    return parts;
}

QString unescape(const QString& value) { return splitValue(value, QChar(0xFFFF)).value(0); }

QByteArray decodeQuotedPrintable(const QString& text)
{
    const QByteArray in = text.toLatin1();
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
        if (in[i] == '=' && i + 2 < in.size() + 0 && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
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
    QString name; // upper case, group prefix dropped
    bool quotedPrintable = false;
    QString charset;
    QString value; // raw (still escaped)
};

bool parseProperty(const QString& line, Property& p)
{
    // The name and parameters end at the first ':' outside double quotes.
    bool quoted = false;
    int colon = -1;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(':') && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon < 0)
        return false;
    const QStringList head = line.left(colon).split(QLatin1Char(';'));
    QString name = head.value(0).trimmed().toUpper();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name = name.mid(dot + 1);
    p.name = name;
    for (int i = 1; i < head.size(); ++i) {
        const QString param = head.at(i).trimmed();
        if (param.compare(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive) == 0 ||
            param.compare(QLatin1String("ENCODING=QUOTED-PRINTABLE"), Qt::CaseInsensitive) == 0)
            p.quotedPrintable = true;
        else if (param.startsWith(QLatin1String("CHARSET="), Qt::CaseInsensitive))
            p.charset = param.mid(8).remove(QLatin1Char('"'));
    }
    p.value = line.mid(colon + 1);
    return true;
}

bool isQuotedPrintableLine(const QString& line)
{
    const int colon = line.indexOf(QLatin1Char(':'));
    return colon > 0 && line.left(colon).contains(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive);
}

// Whether the name and parameters of a line (before its first ':') carry a CHARSET.
bool namesCharset(QByteArrayView raw)
{
    const qsizetype colon = raw.indexOf(':');
    const QByteArrayView head = colon < 0 ? raw : raw.first(colon);
    return QLatin1StringView(head.data(), head.size()).contains(QLatin1String("CHARSET="), Qt::CaseInsensitive);
}

// The bytes of a line's value: after the first ':' outside double quotes.
QByteArray rawValue(const QByteArray& raw)
{
    bool quoted = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) == '"')
            quoted = !quoted;
        else if (raw.at(i) == ':' && !quoted)
            return raw.mid(i + 1);
    }
    return QByteArray();
}

} // namespace

AddressBook parse(const QByteArray& bytes)
{
    AddressBook book;
    // A UTF-16 file was converted to UTF-8 as a whole: its CHARSET parameters say nothing
    // of the bytes any more.
    const bool converted = ImportFileText::isUtf16(bytes);
    // Logical lines: folded lines joined (a line starting with a blank or tab continues the
    // one before), quoted-printable soft line breaks ("=" at the end) joined. Lines whose
    // parameters name a charset keep their bytes, to be decoded in that charset.
    struct Logical {
        int line;
        QString text;
        QByteArray raw;
    };
    QHash<QString, int> groupIndex;
    bool inCard = false;
    AddressBookContact card;
    QString fullName;
    QStringList raw;
    auto handle = [&](const Logical& l) {
        Property p;
        if (!parseProperty(l.text, p))
            return;
        if (p.name == QLatin1String("BEGIN") && p.value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            if (inCard)
                book.problems.append({card.line, L("the card begun here has no END:VCARD line")});
            inCard = true;
            card = AddressBookContact();
            card.line = l.line;
            fullName.clear();
            raw.clear();
            return;
        }
        if (!inCard)
            return;
        raw.append(l.text);
        if (p.name == QLatin1String("END")) {
            inCard = false;
            if (card.FirstName.isEmpty() && card.LastName.isEmpty() && !fullName.isEmpty()) {
                card.FirstName = Globals::SplitNameFromString(fullName, QStringLiteral("first"));
                card.LastName = Globals::SplitNameFromString(fullName, QStringLiteral("last"));
            }
            if (card.UniqueID.isEmpty())
                card.UniqueID = QStringLiteral("vcard-") +
                                QString::fromLatin1(QCryptographicHash::hash(raw.join(QLatin1Char('\n')).toUtf8(),
                                                                             QCryptographicHash::Sha1)
                                                        .toHex());
            const int index = int(book.Contacts.size());
            for (const QString& category : std::as_const(card.Categories)) {
                auto it = groupIndex.find(category);
                if (it == groupIndex.end()) {
                    it = groupIndex.insert(category, int(book.Groups.size()));
                    book.Groups.append({category, category, {}});
                }
                QVector<int>& members = book.Groups[it.value()].Contacts;
                if (members.isEmpty() || members.last() != index)
                    members.append(index);
            }
            book.Contacts.append(card);
            return;
        }
        // A charset names the bytes of the value: of the quoted-printable text once decoded,
        // else of the line as the file holds it.
        QString value = p.value;
        if (p.quotedPrintable)
            value = decodeCharset(decodeQuotedPrintable(p.value), p.charset);
        else if (!p.charset.isEmpty() && !l.raw.isEmpty())
            value = decodeCharset(rawValue(l.raw), p.charset);
        if (p.name == QLatin1String("UID")) {
            card.UniqueID = unescape(value).trimmed();
        } else if (p.name == QLatin1String("N")) {
            const QStringList parts = splitValue(value, QLatin1Char(';'));
            card.LastName = parts.value(0).trimmed();
            card.FirstName = parts.value(1).trimmed();
        } else if (p.name == QLatin1String("FN")) {
            fullName = unescape(value).trimmed();
        } else if (p.name == QLatin1String("EMAIL")) {
            const QString e = unescape(value).trimmed();
            if (!e.isEmpty())
                card.EmailAddresses.append(e);
        } else if (p.name == QLatin1String("TEL")) {
            if (card.Phone.isEmpty())
                card.Phone = unescape(value).trimmed();
        } else if (p.name == QLatin1String("ORG")) {
            if (card.Company.isEmpty())
                card.Company = splitValue(value, QLatin1Char(';')).value(0).trimmed();
        } else if (p.name == QLatin1String("ADR")) {
            if (card.Address1.isEmpty() && card.City.isEmpty() && card.Zip.isEmpty() && card.Country.isEmpty()) {
                const QStringList a = splitValue(value, QLatin1Char(';'));
                card.Address1 = a.value(2).trimmed();
                card.Address2 = a.value(1).trimmed();
                card.City = a.value(3).trimmed();
                card.State = a.value(4).trimmed();
                card.Zip = a.value(5).trimmed();
                card.Country = a.value(6).trimmed();
            }
        } else if (p.name == QLatin1String("CATEGORIES")) {
            for (const QString& c : splitValue(value, QLatin1Char(','))) {
                const QString t = c.trimmed();
                if (!t.isEmpty() && !card.Categories.contains(t))
                    card.Categories.append(t);
            }
        }
        };
    // Each logical line is handled as soon as the next physical line shows it complete: the
    // lines of a large file are never all held at once.
    Logical pending;
    bool hasPending = false;
    bool softBreak = false;
    auto flush = [&] {
        if (hasPending)
            handle(pending);
        hasPending = false;
    };
    ImportFileText::forEachLine(bytes, book.problems, [&](int number, const QString& text, QByteArrayView raw) {
        if (softBreak && hasPending) {
            pending.text.chop(1);
            pending.text.append(text);
            if (!pending.raw.isEmpty()) {
                pending.raw.chop(1);
                pending.raw.append(raw);
            }
        } else if (!text.isEmpty() && (text.front() == QLatin1Char(' ') || text.front() == QLatin1Char('\t')) &&
                   hasPending) {
            pending.text.append(text.mid(1));
            if (!pending.raw.isEmpty())
                pending.raw.append(raw.sliced(1));
        } else {
            flush();
            pending = Logical{number, text, (!converted && namesCharset(raw)) ? raw.toByteArray() : QByteArray()};
            hasPending = true;
        }
        softBreak = pending.text.endsWith(QLatin1Char('=')) && isQuotedPrintableLine(pending.text);
        return true;
    });
    flush();

    if (inCard)
        book.problems.append({card.line, L("the card begun here has no END:VCARD line")});
    return book;
}

} // namespace ImportVCard

namespace ModDataDoers {

qint64 importAddressBookPersonMBS(const AddressBookContact& c, qint64 type)
{
    SQLite::Database& db = Db::conn();
    const QString values[] = {c.FirstName, c.LastName, c.EmailAddresses.value(0), c.Phone, c.Company,
                              c.Address1,  c.Address2, c.City, c.State, c.Zip, c.Country};
    qint64 existing = 0;
    if (!c.UniqueID.isEmpty()) {
        SQLite::Statement q(db, "SELECT ID FROM People WHERE AddressBookID = ? ORDER BY ID LIMIT 1");
        Db::bindText(q, 1, c.UniqueID);
        if (q.executeStep())
            existing = q.getColumn(0).getInt64();
    }
    if (existing > 0) {
        SQLite::Statement u(db, "UPDATE People SET FirstName = ?, LastName = ?, Email = ?, Phone1 = ?, Company = ?, "
                                "Address1 = ?, Address2 = ?, City = ?, State = ?, Zip = ?, Country = ? WHERE ID = ?");
        int i = 1;
        for (const QString& v : values)
            Db::bindText(u, i++, v);
        u.bind(i, static_cast<int64_t>(existing));
        u.exec();
        return 1;
    }
    SQLite::Statement ins(db, "INSERT INTO People (Type, FirstName, LastName, Email, Phone1, Company, Address1, "
                              "Address2, City, State, Zip, Country, AddressBookID) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    ins.bind(1, static_cast<int64_t>(type));
    int i = 2;
    for (const QString& v : values)
        Db::bindText(ins, i++, v);
    Db::bindText(ins, i, c.UniqueID);
    ins.exec();
    return 2;
}

} // namespace ModDataDoers
