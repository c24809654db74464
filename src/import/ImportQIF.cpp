#include "import/ImportQIF.h"

#include "model/ModDataDoers.h"
#include "model/localizations.h"

#include "platform/LocalDays.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace ModDataDoers {

QString GetValueFromQIFString(const QString& line)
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

} // namespace ModDataDoers

namespace ImportQIF {

namespace {

QString L(const char* text) { return localizations::getlocalstring(QString::fromUtf8(text)); }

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

struct Collector {
    int line = 0; // 0: nothing collected yet
    QString date, payee, category, memo, amount;
    bool hasDate = false, hasAmount = false;
    bool split = false;
    QStringList sCat, sAmt, sMemo;
    QVector<int> amtLines;

    void clear() { *this = Collector(); }
};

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
    QSet<QString> seen;
    QStringList texts;
    bool transactions = true;
    QVector<ImportProblem> ignored;
    ImportFileText::forEachLine(bytes, ignored, [&](int, const QString& text) {
        if (text.isEmpty())
            return true;
        if (text.front() == QLatin1Char('!')) {
            const Header h = headerKind(text);
            if (h != Header::Option)
                transactions = h == Header::Transactions;
        } else if (transactions && (text.front() == QLatin1Char('D') || text.front() == QLatin1Char('d'))) {
            const QString value = ModDataDoers::GetValueFromQIFString(text);
            if (!seen.contains(value)) {
                seen.insert(value);
                texts.append(value);
            }
        }
        return true;
    });
    return ImportDates::guess(texts, preferred, ImportDates::Years::Qif);
}

bool readQIFAmount(const QString& text, double& value)
{
    if (ImportFileText::readFileAmount(text, value))
        return true;
    double v = 0;
    if (!text.trimmed().isEmpty() && ModDataDoers::readAmount(text.trimmed(), v)) {
        value = v;
        return true;
    }
    return false;
}

Result parse(const QByteArray& bytes, ImportDates::Order order)
{
    Result r;
    Header section = Header::Transactions;
    Collector c;
    // Each distinct date text is read, and made a local moment, once.
    QHash<QString, QDateTime> dates;
    auto readDate = [&](const QString& text, QDateTime& date) {
        auto it = dates.constFind(text);
        if (it == dates.constEnd()) {
            QDateTime d;
            readQIFDate(text, d, order);
            it = dates.insert(text, d);
        }
        date = *it;
        return date.isValid();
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
        } else if (!readDate(c.date, rec.date)) {
            r.problems.append({c.line, ImportFileText::dateProblem(c.date)});
        }
        rec.payee = c.payee;
        rec.category = c.category;
        rec.memo = c.memo;
        if (c.hasAmount && !c.amount.trimmed().isEmpty() && !readQIFAmount(c.amount, rec.amount))
            r.problems.append({c.line, ImportFileText::amountProblem(c.amount)});
        rec.split = c.split;
        if (c.split) {
            const qsizetype n = std::max({c.sCat.size(), c.sAmt.size(), c.sMemo.size()});
            for (qsizetype i = 0; i < n; ++i) {
                Split s;
                s.category = c.sCat.value(i);
                s.memo = c.sMemo.value(i);
                const QString a = c.sAmt.value(i);
                if (!a.trimmed().isEmpty() && !readQIFAmount(a, s.amount))
                    r.problems.append({c.amtLines.value(i, endLine), ImportFileText::amountProblem(a)});
                rec.splits.append(s);
            }
        }
        r.records.append(std::move(rec));
        c.clear();
    };

    ImportFileText::forEachLine(bytes, r.problems, [&](int number, const QString& text) {
        if (text.isEmpty())
            return true;
        const QChar code = text.front().toUpper();
        if (code == QLatin1Char('!')) {
            const Header h = headerKind(text);
            if (h != Header::Option)
                section = h;
            return true;
        }
        if (code == QLatin1Char('^')) {
            finish(number);
            return true;
        }
        const QString value = ModDataDoers::GetValueFromQIFString(text);
        auto mark = [&] {
            if (c.line == 0)
                c.line = number;
        };
        switch (code.unicode()) {
        case 'D':
            mark();
            c.date = value;
            c.hasDate = true;
            break;
        case 'P':
            mark();
            c.payee = value;
            break;
        case 'L':
            mark();
            c.category = value;
            break;
        case 'M':
            mark();
            c.memo = value;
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
                c.sCat.clear();
                c.sAmt.clear();
                c.sMemo.clear();
                c.amtLines.clear();
                c.split = true;
            }
            c.sCat.append(value);
            break;
        case '$':
            mark();
            c.sAmt.append(value);
            c.amtLines.append(number);
            break;
        case 'E':
            mark();
            c.sMemo.append(value);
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
