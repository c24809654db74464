#include "import/ImportQIF.h"

#include "model/ValueText.h"
#include "model/Localization.h"

#include "platform/LocalDays.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace ValueText {

QString qifLineValue(const QString& line)
{
    if (line.isEmpty())
        return QString();
    const QChar code = line.front().toUpper();
    QString v = line.mid(1);
    if (v.startsWith(QLatin1Char('\t')))
        v.remove(0, 1);
    if ((code == QLatin1Char('T') || code == QLatin1Char('$')) && !v.isEmpty() &&
        (v.front() == QLatin1Char('$') || v.front() == QChar(0x20AC) || v.front() == QChar(0x00A3)))
        v.remove(0, 1);
    return v;
}

} // namespace ValueText

namespace ImportQIF {

namespace {

QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

// Whether a header line starts a section of transactions (true), of lists (false) or leaves
// the section as it is (options).
enum class Header { Transactions, List, Investments, Option };
Header headerKind(const QString& line)
{
    const QString h = line.mid(1).trimmed();
    if (h.startsWith(QLatin1String("Option:"), Qt::CaseInsensitive) ||
        h.startsWith(QLatin1String("Clear:"), Qt::CaseInsensitive))
        return Header::Option;
    if (h.startsWith(QLatin1String("Type:"), Qt::CaseInsensitive)) {
        const QString type = h.mid(5).trimmed();
        for (const char* t : {"Bank", "Cash", "CCard", "Oth A", "Oth L"})
            if (type.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
                return Header::Transactions;
        if (type.startsWith(QLatin1String("Invst"), Qt::CaseInsensitive))
            return Header::Investments;
    }
    return Header::List;
}

// The value of a line whose code `code` (upper case) is its first byte: as
// ValueText::qifLineValue takes it, a view into the same bytes.
QByteArrayView qifValue(const FileTexts& texts, char code, QByteArrayView line)
{
    QByteArrayView v = line.sliced(1);
    if (v.startsWith('\t'))
        v = v.sliced(1);
    if ((code == 'T' || code == '$') && !v.isEmpty()) {
        if (v.front() == '$')
            v = v.sliced(1);
        else if (texts.isUtf8() && v.startsWith("\xE2\x82\xAC")) // €
            v = v.sliced(3);
        else if (texts.isUtf8() && v.startsWith("\xC2\xA3")) // £
            v = v.sliced(2);
        else if (!texts.isUtf8() && (v.front() == '\x80' || v.front() == '\xA3'))
            v = v.sliced(1);
    }
    return v;
}

// The code of a line (its first byte, upper case); 0 for a line that starts beyond ASCII.
char codeOf(QByteArrayView line)
{
    const char c = line.front();
    if (static_cast<unsigned char>(c) >= 0x80)
        return 0;
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// The kind of section a header line names: the header without its "!" ("Type:Cat",
// "Type:Prices", "Account").
QString sectionKind(const QString& line)
{
    QString h = line.mid(1).trimmed();
    if (h.startsWith(QLatin1String("Type:"), Qt::CaseInsensitive))
        h = QStringLiteral("Type:") + h.mid(5).trimmed();
    return h;
}

// A split line being collected: its S line, then the $ and E lines after it.
struct PendingSplit {
    FileText category, memo;
    QByteArrayView amount;
    int amountLine = 0;
};

// The record being collected: views into the file's bytes.
struct Collector {
    int line = 0; // 0: nothing collected yet
    QByteArrayView date, amount, number;
    FileText payee, category, memo;
    bool hasDate = false, hasAmount = false;
    QVector<PendingSplit> splits;

    void clear()
    {
        line = 0;
        date = amount = number = {};
        payee = category = memo = {};
        hasDate = hasAmount = false;
        splits.clear();
    }
};

// The lines that start with "^" (records end there) and with "S" or "s" (split lines): what
// the reader holds at most, so its arrays are made once at their size.
void countEnds(const FileTexts& texts, qsizetype& ends, qsizetype& splits)
{
    ends = splits = 0;
    const char* p = texts.bytes().constData() + texts.textStart();
    const char* const end = texts.bytes().constData() + texts.bytes().size();
    bool lineStart = true;
    for (; p < end; ++p) {
        if (((p - texts.bytes().constData()) & 0xFFFFF) == 0 && ImportFileText::stopRequested())
            return; // a cancelled import: the counts only size the arrays
        const char c = *p;
        if (lineStart) {
            ends += c == '^';
            splits += c == 'S' || c == 's';
        }
        lineStart = c == '\n' || c == '\r';
    }
}

// A check number: a whole number above 0 of at most 18 digits, blanks around; 0 otherwise.
qint64 checkNumberOf(QByteArrayView text)
{
    text = FileBytes::trimAscii(text);
    if (text.isEmpty() || text.size() > 18)
        return 0;
    qint64 n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Reads an amount of the file: its own form, else the user's locale.
bool readAmountOf(const FileTexts& texts, QByteArrayView value, double& out)
{
    return ImportFileText::readFileAmount(texts, value, out) || ImportQIF::readQIFAmount(texts.decode(value), out);
}

} // namespace

std::optional<Opening> openingBalance(const Result& parsed)
{
    if (parsed.records.isEmpty())
        return std::nullopt;
    const Record& first = parsed.records.first();
    if (first.split || !first.date.isValid() ||
        parsed.text(first.payee).trimmed().compare(QLatin1String("Opening Balance"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString category = parsed.text(first.category).trimmed();
    if (category.size() < 3 || !category.startsWith(QLatin1Char('[')) || !category.endsWith(QLatin1Char(']')))
        return std::nullopt;
    const QString name = category.mid(1, category.size() - 2).trimmed();
    const QString exported = parsed.text(parsed.exportedAccount).trimmed();
    if (name.isEmpty() || (!exported.isEmpty() && name.compare(exported, Qt::CaseInsensitive) != 0))
        return std::nullopt; // money moved to or from another account
    return Opening{first.date, first.amount, name};
}

bool readQIFDate(const QString& text, QDateTime& date, ImportDates::Order order)
{
    QDate d;
    if (!ImportDates::read(text, order, ImportDates::Years::Qif, d))
        return false;
    date = LocalDays::start(d);
    return true;
}

ImportDates::Guess guessDateOrder(const QByteArray& bytes, ImportDates::Order preferred)
{
    // The distinct date texts of transaction sections (a file repeats its dates many times).
    const FileTexts texts(bytes);
    PerSpelling<bool> seen;
    QStringList dates;
    bool transactions = true;
    QVector<ImportProblem> ignored;
    ImportFileText::forEachLine(texts, ignored, [&](int, QByteArrayView text) {
        if (text.isEmpty())
            return true;
        const char code = codeOf(text);
        if (code == '!') {
            const Header h = headerKind(texts.decode(text));
            if (h != Header::Option)
                transactions = h == Header::Transactions;
        } else if (transactions && code == 'D') {
            seen.value(qifValue(texts, code, text), [&](QByteArrayView value) {
                dates.append(texts.decode(value));
                return true;
            });
        }
        return true;
    });
    return ImportDates::guess(dates, preferred, ImportDates::Years::Qif);
}

bool readQIFAmount(QStringView text, double& value)
{
    if (ImportFileText::readFileAmount(text, value))
        return true;
    double v = 0;
    if (!text.trimmed().isEmpty() && ValueText::readAmount(text.trimmed().toString(), v)) {
        value = v;
        return true;
    }
    return false;
}

Result parse(const QByteArray& bytes, ImportDates::Order order)
{
    Result r;
    if (ImportFileText::tooLarge(bytes, r.problems))
        return r;
    r.texts = FileTexts(bytes);
    const FileTexts& texts = r.texts;
    Header section = Header::Transactions;
    QString kind; // of a section passed over
    // The account an "!Account" block names (not one of an AutoSwitch list of accounts).
    FileText accountName;
    bool autoSwitch = false;
    Collector c;
    {
        qsizetype ends = 0, splits = 0;
        countEnds(texts, ends, splits);
        r.records.reserve(ends);
        r.splits.reserve(splits);
    }
    // Each distinct date text is read once.
    PerSpelling<QDate> dates;
    auto readDate = [&](QByteArrayView text) {
        return dates.value(text, [&](QByteArrayView t) {
            QDate d;
            return ImportDates::read(texts.decode(t), order, ImportDates::Years::Qif, d) ? d : QDate();
        });
    };
    // A record of a section passed over: counted under its section's kind.
    auto skip = [&] {
        auto it = std::find_if(r.skipped.begin(), r.skipped.end(),
                               [&](const Skipped& s) { return s.kind.compare(kind, Qt::CaseInsensitive) == 0; });
        if (it == r.skipped.end())
            it = r.skipped.insert(r.skipped.end(), Skipped{kind, 0});
        ++it->records;
        c.clear();
    };

    auto finish = [&] {
        if (c.line == 0) {
            c.clear();
            return; // a "^" with nothing before it
        }
        if (section != Header::Transactions) {
            skip();
            return;
        }
        Record rec;
        rec.line = c.line;
        if (r.records.isEmpty())
            r.exportedAccount = accountName;
        if (!c.hasDate) {
            r.problems.append({c.line, L("the record has no date")});
        } else {
            rec.date = readDate(c.date);
            if (!rec.date.isValid())
                r.problems.append({c.line, ImportFileText::dateProblem(texts.decode(c.date))});
        }
        rec.payee = c.payee;
        rec.category = c.category;
        rec.memo = c.memo;
        rec.checkNumber = checkNumberOf(c.number);
        if (c.hasAmount && !texts.isBlank(c.amount) && !readAmountOf(texts, c.amount, rec.amount))
            r.problems.append({c.line, ImportFileText::amountProblem(texts.decode(c.amount))});
        rec.split = !c.splits.isEmpty();
        if (rec.split) {
            rec.firstSplit = int(r.splits.size());
            rec.splitCount = int(c.splits.size());
            for (const PendingSplit& p : std::as_const(c.splits)) {
                Split s;
                s.category = p.category;
                s.memo = p.memo;
                if (!texts.isBlank(p.amount) && !readAmountOf(texts, p.amount, s.amount))
                    r.problems.append({p.amountLine, ImportFileText::amountProblem(texts.decode(p.amount))});
                r.splits.append(s);
            }
        }
        r.records.append(rec);
        c.clear();
    };

    ImportFileText::forEachLine(texts, r.problems, [&](int number, QByteArrayView text) {
        if (text.isEmpty())
            return true;
        const char code = codeOf(text);
        if (code == '!') {
            const QString header = texts.decode(text);
            const Header h = headerKind(header);
            if (header.mid(1).trimmed().compare(QLatin1String("Option:AutoSwitch"), Qt::CaseInsensitive) == 0)
                autoSwitch = true;
            else if (header.mid(1).trimmed().compare(QLatin1String("Clear:AutoSwitch"), Qt::CaseInsensitive) == 0)
                autoSwitch = false;
            if (h != Header::Option) {
                section = h;
                kind = sectionKind(header);
            }
            return true;
        }
        if (code == '^') {
            finish();
            return true;
        }
        if (c.line == 0)
            c.line = number;
        if (section != Header::Transactions) {
            if (code == 'N' && !autoSwitch && kind.compare(QLatin1String("Account"), Qt::CaseInsensitive) == 0)
                accountName = texts.at(qifValue(texts, code, text));
            return true; // only counted: any line makes a record ("!Type:Prices" lines start with a quote)
        }
        const QByteArrayView value = qifValue(texts, code, text);
        // The split line the $ and E lines belong to: the S line before them.
        auto currentSplit = [&](const char* what) -> PendingSplit* {
            if (!c.splits.isEmpty())
                return &c.splits.last();
            r.problems.append({number, L(what)});
            return nullptr;
        };
        switch (code) {
        case 'D':
            c.date = value;
            c.hasDate = true;
            break;
        case 'N': c.number = value; break;
        case 'P': c.payee = texts.at(value); break;
        case 'L': c.category = texts.at(value); break;
        case 'M': c.memo = texts.at(value); break;
        case 'T':
            c.amount = value;
            c.hasAmount = true;
            break;
        case 'S': c.splits.append(PendingSplit{texts.at(value), FileText(), {}, 0}); break;
        case '$':
            if (PendingSplit* s = currentSplit("the split amount ($) comes before any split category (S) line of its record")) {
                s->amount = value;
                s->amountLine = number;
            }
            break;
        case 'E':
            if (PendingSplit* s = currentSplit("the split memo (E) comes before any split category (S) line of its record"))
                s->memo = texts.at(value);
            break;
        case 'C':
        case 'A':
            break;
        default:
            if (c.line == number)
                c.line = 0; // other codes are not read, and make no record on their own
            break;
        }
        return true;
    });

    if (c.line != 0) {
        if (section == Header::Transactions)
            r.problems.append({c.line, L("the record begun here has no closing ^ line")});
        else
            skip();
    }
    std::stable_sort(r.problems.begin(), r.problems.end(),
                     [](const ImportProblem& a, const ImportProblem& b) { return a.line < b.line; });
    return r;
}

} // namespace ImportQIF
