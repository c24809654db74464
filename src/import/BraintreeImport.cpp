/*
 * Turns the text pasted from a merchant statement into payout records and reads the cells of those
 * records. payouts() cuts and cleans the lines, then walks them in blocks of count + 1, adding up
 * gross and fees as it goes. Dates stay as text in the record, because a cell like "Jan5" has no
 * year; the caller passes each one to readDate() with a year from readYear(). The functions keep
 * no state between calls, and CellRead lets a caller tell an empty cell from an unreadable one.
 */
#include "import/BraintreeImport.h"

#include "import/ImportFileText.h"

#include "model/ValueText.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

using PastedImport::CellRead;

namespace BraintreeImport {

// On false, count keeps its old value. "05" reads as 5, while "4" and "100" are refused.
bool readCount(const QString& input, int& count)
{
    const QString text = input.trimmed();
    if (text.isEmpty() || text.size() > 2)
        return false;
    // toInt() would accept a sign, so "+9" has to be refused here.
    for (QChar c : text)
        if (!(c >= u'0' && c <= u'9'))
            return false;
    const int n = text.toInt();
    if (n < MinCount || n > MaxCount)
        return false;
    count = n;
    return true;
}

int steppedCount(const QString& text, int step)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return DefaultCount;
    // Rounding down first makes "9.5" step to 10 or 8. The clamp is done in double because a typed
    // "1e300" would not fit an int; it becomes 99.
    const double moved = std::floor(v) + step;
    return int(std::clamp(moved, double(MinCount), double(MaxCount)));
}

// Blanks inside the line go too: "Jan 5, 2015" becomes "Jan5,2015", the form the patterns in
// readDate() need, as they allow no blank.
QString cleanLine(const QString& line)
{
    QString out;
    out.reserve(line.size());
    for (QChar c : line) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u'\n' || u == u'$' || u == 0)
            continue;
        out.append(c);
    }
    return out;
}

// On Bad, out is left as it was, so callers start it at 0.
CellRead readAmount(const QString& cleaned, double& out)
{
    if (cleaned.isEmpty()) {
        out = 0;
        return CellRead::Empty;
    }
    double v = 0;
    if (ImportFileText::readStatementAmount(cleaned, v) != ValueText::AmountText::Read)
        return CellRead::Bad;
    out = v;
    return CellRead::Ok;
}

// An empty line gives true as well, since none_of holds for an empty range.
bool isHeadingLine(const QString& cleaned)
{
    return std::none_of(cleaned.cbegin(), cleaned.cend(), [](QChar c) { return c.isDigit(); });
}

// The limit lies just above 0.01 so that binary rounding does not flag a difference of exactly one
// cent: 100.00 - 3.20 against 96.79 passes, against 96.78 it differs.
bool Payout::netDiffers() const { return !netRead || std::fabs((gross - fees) - netValue) > 0.0100001; }

QVector<Payout> payouts(const QString& pasted, int count)
{
    QVector<Payout> out;
    if (count < MinCount || count > MaxCount)
        return out;
    // Lines end at LF; CR LF and a lone CR end them too, so a paste from any system reads alike.
    QString text = pasted;
    // CR LF must be replaced first; otherwise each pair would become two line ends, and the extra
    // empty line would shift the offsets inside a record.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    const QStringList raw = text.split(u'\n');
    QStringList lines;
    lines.reserve(raw.size());
    for (const QString& l : raw)
        lines.append(cleanLine(l));
    const int n = int(lines.size());
    // An unreadable line counts as 0 and is kept in badAmounts, so the record survives and the
    // user can be shown the text.
    auto amount = [&](Payout& p, int at) {
        double v = 0;
        if (readAmount(lines[at], v) == CellRead::Bad) {
            p.badAmounts.append(lines[at]);
            return 0.0;
        }
        return v;
    };
    int z = 0;
    while (z < n) {
        // An empty line, or a heading of the statement copied with its lines ("Date", "Gross
        // Sales"; words without a digit, where every date line has its day), starts no record.
        if (lines[z].isEmpty() || isHeadingLine(lines[z])) {
            ++z;
            continue;
        }
        // This check keeps every index up to z + count inside the list. With count 9, a record
        // needs 10 lines: at z = 0 and n = 10 it is read, at n = 9 it is dropped.
        if (z + count >= n)
            break; // an incomplete record at the end
        Payout p;
        p.line = z + 1;
        p.date = lines[z];
        p.gross = amount(p, z + 1) + amount(p, z + 5);
        p.fees = amount(p, z + 2) + amount(p, z + 3) + amount(p, z + 4);
        // For count 9 this adds offsets 6, 7 and 8; offset 9 is the net line.
        for (int k = 6; k < count; ++k)
            p.fees += amount(p, z + k);
        p.net = lines[z + count];
        double net = 0;
        p.netRead = readAmount(p.net, net) != CellRead::Bad;
        p.netValue = net;
        out.append(std::move(p));
        z += count + 1;
    }
    return out;
}

// Use year only when the result is true: "0999" passes the pattern and sets it to 999 before being
// refused.
bool readYear(const QString& input, int& year)
{
    static const QRegularExpression four(QStringLiteral("^\\d{4}$"));
    const QString text = input.trimmed();
    if (!four.match(text).hasMatch())
        return false;
    year = text.toInt();
    return year >= 1000;
}

namespace {

// Gives 1 to 12, or 0 for letters that are not a whole short or full name, such as "Janu".
int monthOf(const QString& letters)
{
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    static const char* const full[] = {"january", "february", "march",     "april",   "may",      "june",
                                       "july",    "august",   "september", "october", "november", "december"};
    const QString w = letters.toLower();
    for (int m = 0; m < 12; ++m)
        if (w == QLatin1String(names[m]) || w == QLatin1String(full[m]) || (m == 8 && w == QLatin1String("sept")))
            return m + 1;
    return 0;
}

// Refuses days the month lacks: February 29 is Bad for 2015 and Ok for 2016.
CellRead make(int year, int month, int day, QDate& out)
{
    if (!QDate::isValid(year, month, day))
        return CellRead::Bad;
    out = QDate(year, month, day);
    return CellRead::Ok;
}

} // namespace

// Sets out only when the result is Ok. A two-digit year, as in "3/15/14", fits neither pattern and
// is Bad.
CellRead readDate(const QString& input, int year, QDate& out)
{
    const QString cell = input.trimmed();
    if (cell.isEmpty())
        return CellRead::Empty;
    // "Jan5", "January5", "Jan5,2015"
    static const QRegularExpression named(QStringLiteral("^([A-Za-z]+)\\.?(\\d{1,2})(?:[,/.-](\\d{4}))?$"));
    if (const auto m = named.match(cell); m.hasMatch()) {
        const int month = monthOf(m.captured(1));
        if (!month)
            return CellRead::Bad;
        const int y = m.captured(3).isEmpty() ? year : m.captured(3).toInt();
        return make(y, month, m.captured(2).toInt(), out);
    }
    // "3/15", "3/15/2015": in the order of typed dates.
    static const QRegularExpression numeric(QStringLiteral("^\\d{1,2}([/.-])\\d{1,2}(?:\\1(\\d{4}))?$"));
    // The \1 demands the same separator twice, so "3/15.2015" does not match.
    if (const auto m = numeric.match(cell); m.hasMatch()) {
        // Completes the cell with its own separator: "3/15" and 2014 become "3/15/2014" for
        // parseDate().
        const QString whole = m.captured(2).isEmpty() ? cell + m.captured(1) + QString::number(year) : cell;
        QDateTime d;
        if (!ValueText::parseDate(whole, d, false))
            return CellRead::Bad;
        out = d.date();
        return CellRead::Ok;
    }
    return CellRead::Bad;
}

} // namespace BraintreeImport
