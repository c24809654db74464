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

// The record being collected: views into the file's bytes.
struct Collector {
    int line = 0; // 0: nothing collected yet
    QByteArrayView date, amount;
    FileText payee, category, memo;
    bool hasDate = false, hasAmount = false;
    bool split = false;
    QVector<FileText> splitCategories, splitMemos;
    QVector<QByteArrayView> splitAmounts;
    QVector<int> splitAmountLines;

    void clear()
    {
        line = 0;
        date = amount = {};
        payee = category = memo = {};
        hasDate = hasAmount = split = false;
        splitCategories.clear();
        splitAmounts.clear();
        splitMemos.clear();
        splitAmountLines.clear();
    }
};

// Reads an amount of the file: its own form, else the user's locale.
bool readAmountOf(const FileTexts& texts, QByteArrayView value, double& out)
{
    return ImportFileText::readFileAmount(texts, value, out) || ImportQIF::readQIFAmount(texts.decode(value), out);
}

} // namespace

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
    Collector c;
    // Each distinct date text is read once.
    PerSpelling<QDate> dates;
    auto readDate = [&](QByteArrayView text) {
        return dates.value(text, [&](QByteArrayView t) {
            QDate d;
            return ImportDates::read(texts.decode(t), order, ImportDates::Years::Qif, d) ? d : QDate();
        });
    };

    auto finish = [&](int endLine) {
        if (c.line == 0) {
            c.clear();
            return; // a "^" with nothing before it
        }
        if (section != Header::Transactions) {
            ++(section == Header::Investments ? r.skippedInvestments : r.skippedRecords);
            c.clear();
            return;
        }
        Record rec;
        rec.line = c.line;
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
        if (c.hasAmount && !texts.isBlank(c.amount) && !readAmountOf(texts, c.amount, rec.amount))
            r.problems.append({c.line, ImportFileText::amountProblem(texts.decode(c.amount))});
        rec.split = c.split;
        if (c.split) {
            const qsizetype n = std::max({c.splitCategories.size(), c.splitAmounts.size(), c.splitMemos.size()});
            rec.firstSplit = int(r.splits.size());
            rec.splitCount = int(n);
            for (qsizetype i = 0; i < n; ++i) {
                Split s;
                s.category = c.splitCategories.value(i);
                s.memo = c.splitMemos.value(i);
                const QByteArrayView a = c.splitAmounts.value(i);
                if (!texts.isBlank(a) && !readAmountOf(texts, a, s.amount))
                    r.problems.append({c.splitAmountLines.value(i, endLine), ImportFileText::amountProblem(texts.decode(a))});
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
            const Header h = headerKind(texts.decode(text));
            if (h != Header::Option)
                section = h;
            return true;
        }
        if (code == '^') {
            finish(number);
            return true;
        }
        const QByteArrayView value = qifValue(texts, code, text);
        auto mark = [&] {
            if (c.line == 0)
                c.line = number;
        };
        switch (code) {
        case 'D':
            mark();
            c.date = value;
            c.hasDate = true;
            break;
        case 'P':
            mark();
            c.payee = texts.at(value);
            break;
        case 'L':
            mark();
            c.category = texts.at(value);
            break;
        case 'M':
            mark();
            c.memo = texts.at(value);
            break;
        case 'T':
            mark();
            c.amount = value;
            c.hasAmount = true;
            break;
        case 'N':
        case 'C':
        case 'A':
            mark();
            break;
        case 'S':
            mark();
            if (!c.split) {
                c.splitCategories.clear();
                c.splitAmounts.clear();
                c.splitMemos.clear();
                c.splitAmountLines.clear();
                c.split = true;
            }
            c.splitCategories.append(texts.at(value));
            break;
        case '$':
            mark();
            c.splitAmounts.append(value);
            c.splitAmountLines.append(number);
            break;
        case 'E':
            mark();
            c.splitMemos.append(texts.at(value));
            break;
        default:
            break; // other codes are not read
        }
        return true;
    });

    if (c.line != 0 && section == Header::Transactions)
        r.problems.append({c.line, L("the record begun here has no closing ^ line")});
    std::stable_sort(r.problems.begin(), r.problems.end(),
                     [](const ImportProblem& a, const ImportProblem& b) { return a.line < b.line; });
    return r;
}

} // namespace ImportQIF
