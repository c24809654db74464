#include "model/ValueText.h"

#include "model/Formatters.h"
#include "model/ValueRanges.h"
#include "platform/Clock.h"
#include "platform/LocalDays.h"

#include <QBuffer>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

namespace ValueText {

namespace {

// A number pattern taken apart.
struct Pattern {
    QChar sign;           // '-', '+' or none
    QString prefix;       // literal text before the digits
    QString suffix;       // literal text after the digits
    int minInt = 0;       // '0' before the point
    bool grouping = false;
    bool hasPoint = false;
    int minFrac = 0;      // '0' after the point
    int maxFrac = 0;      // '0' and '#' after the point
};

Pattern parsePattern(const QString& pattern)
{
    Pattern p;
    int i = 0;
    if (!pattern.isEmpty() && (pattern[0] == u'-' || pattern[0] == u'+')) {
        p.sign = pattern[0];
        i = 1;
    }
    bool seenDigit = false;
    for (; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\') {
            if (i + 1 < pattern.size()) {
                (seenDigit ? p.suffix : p.prefix) += pattern[i + 1];
                ++i;
            }
        } else if (c == u'#' || c == u'0') {
            seenDigit = true;
            if (p.hasPoint) {
                ++p.maxFrac;
                if (c == u'0')
                    p.minFrac = p.maxFrac;
            } else if (c == u'0') {
                ++p.minInt;
            }
        } else if (c == u',') {
            if (!p.hasPoint)
                p.grouping = true;
        } else if (c == u'.') {
            seenDigit = true;
            p.hasPoint = true;
        } else {
            (seenDigit ? p.suffix : p.prefix) += c;
        }
    }
    return p;
}

// Shortest decimal digits of |value| that read back as value: integer and fraction digits.
void decimalDigits(double value, std::string& intDigits, std::string& fracDigits)
{
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    std::string s = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0");
    const auto dot = s.find('.');
    intDigits = s.substr(0, dot);
    fracDigits = dot == std::string::npos ? std::string() : s.substr(dot + 1);
}

// Rounds the decimal digits to `decimals` places, halves away from zero.
void roundDigits(std::string& intDigits, std::string& fracDigits, int decimals)
{
    if (static_cast<int>(fracDigits.size()) <= decimals)
        return;
    const bool up = fracDigits[decimals] >= '5';
    fracDigits.resize(decimals);
    if (!up)
        return;
    std::string all = intDigits + fracDigits;
    int k = static_cast<int>(all.size()) - 1;
    while (k >= 0 && all[k] == '9') {
        all[k] = '0';
        --k;
    }
    if (k >= 0)
        ++all[k];
    else
        all.insert(all.begin(), '1');
    intDigits = all.substr(0, all.size() - decimals);
    fracDigits = all.substr(all.size() - decimals);
}

QString formatWith(double value, const QString& pattern, const QString& decimal, const QString& group)
{
    if (!std::isfinite(value))
        value = 0;
    const Pattern p = parsePattern(pattern);
    std::string intDigits, fracDigits;
    decimalDigits(value, intDigits, fracDigits);
    roundDigits(intDigits, fracDigits, p.hasPoint ? p.maxFrac : 0);

    const bool isZero = intDigits.find_first_not_of('0') == std::string::npos
                        && fracDigits.find_first_not_of('0') == std::string::npos;
    const bool negative = value < 0 && !isZero;

    // integer part: no leading zeros, padded to the pattern's zeros
    const auto firstNonZero = intDigits.find_first_not_of('0');
    intDigits = firstNonZero == std::string::npos ? std::string() : intDigits.substr(firstNonZero);
    if (static_cast<int>(intDigits.size()) < p.minInt)
        intDigits.insert(0, p.minInt - intDigits.size(), '0');
    // fraction: trailing zeros beyond the forced decimals are dropped
    if (static_cast<int>(fracDigits.size()) < p.minFrac)
        fracDigits.append(p.minFrac - fracDigits.size(), '0');
    while (static_cast<int>(fracDigits.size()) > p.minFrac && fracDigits.back() == '0')
        fracDigits.pop_back();

    QString integer;
    const int n = static_cast<int>(intDigits.size());
    for (int i = 0; i < n; ++i) {
        if (p.grouping && i > 0 && (n - i) % 3 == 0)
            integer += group;
        integer += QChar::fromLatin1(intDigits[i]);
    }

    QString out;
    if (negative)
        out += u'-';
    else if (p.sign == u'+')
        out += u'+';
    out += p.prefix;
    out += integer;
    if (p.hasPoint) {
        out += decimal;
        out += QString::fromLatin1(fracDigits.data(), static_cast<qsizetype>(fracDigits.size()));
    }
    out += p.suffix;
    return out;
}

bool isMinus(QChar c) { return c == u'-' || c == QChar(0x2212); }

} // namespace

// ---- numbers -------------------------------------------------------------------------------

QString decimalSeparator() { return QLocale().decimalPoint(); }

QString formatNumber(double value, const QString& pattern)
{
    const QLocale loc;
    return formatWith(value, pattern, loc.decimalPoint(), loc.groupSeparator());
}

QString formatCount(qint64 count) { return formatNumber(double(count), QStringLiteral("#,##0")); }

double roundHalfAway(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    std::string intDigits, fracDigits;
    decimalDigits(value, intDigits, fracDigits);
    roundDigits(intDigits, fracDigits, decimals);
    const std::string text = (value < 0 ? "-" : "") + intDigits + "." + fracDigits + "0";
    double out = 0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out == 0 ? 0.0 : out; // no negative zero
}

namespace {

// readNumber's reader; with `withPowerOfTen`, the digits may end in a power of ten ("1e9",
// "2.5E-3", "1E+6"), which must be whole: an exponent without digits is no number.
double readLocaleNumber(const QString& input, bool* ok, bool withPowerOfTen)
{
    const QLocale loc;
    const QString dec = loc.decimalPoint();
    const QString group = loc.groupSeparator();
    const bool groupIsSpace = group.size() == 1 && (group[0].isSpace() || group[0] == QChar(0x202F));
    const QString text = input.trimmed();

    std::string c; // the number in C form
    bool whole = true;
    bool anyDigit = false;
    bool inFraction = false;
    // Grouping marks stand only where the money text puts them: after the first one to three
    // digits and then after every three ("1,234,567"), never first, last or in the fraction.
    int groupDigits = 0;       // digits since the last grouping mark (or the start)
    bool grouped = false;      // a grouping mark was read
    size_t beforeGroups = 0;   // length of `c` at the first grouping mark
    const auto groupsEnd = [&] { return !grouped || groupDigits == 3; };
    std::string exponent;      // the power of ten read after the digits ("e-3"), if any
    int i = 0;
    const int n = static_cast<int>(text.size());
    if (i < n && (isMinus(text[i]) || text[i] == u'+')) {
        if (isMinus(text[i]))
            c += '-';
        ++i;
    }
    // one currency sign after the sign, as the money text writes it ("-$1,234.50")
    if (i < n && !text[i].isDigit() && !text[i].isLetter() && !text[i].isSpace()
        && !text.mid(i).startsWith(dec) && (group.isEmpty() || !text.mid(i).startsWith(group)) && i + 1 < n
        && (text[i + 1].isDigit() || text.mid(i + 1).startsWith(dec)))
        ++i;
    while (i < n) {
        const QChar ch = text[i];
        if (ch.isDigit() && ch.unicode() < 128) {
            c += static_cast<char>(ch.unicode());
            anyDigit = true;
            if (!inFraction)
                ++groupDigits;
            ++i;
        } else if (!inFraction && text.mid(i).startsWith(dec)) {
            if (!groupsEnd())
                break;
            inFraction = true;
            c += '.';
            i += static_cast<int>(dec.size());
        } else if (!inFraction && !group.isEmpty()
                   && (text.mid(i).startsWith(group) || (groupIsSpace && (ch.isSpace() || ch == QChar(0x202F))))) {
            const bool placed = grouped ? groupDigits == 3 : groupDigits >= 1 && groupDigits <= 3;
            if (!grouped)
                beforeGroups = c.size();
            if (!placed) {
                grouped = true;
                groupDigits = 0;
                break;
            }
            grouped = true;
            groupDigits = 0;
            i += text.mid(i).startsWith(group) ? static_cast<int>(group.size()) : 1;
        } else if (withPowerOfTen && anyDigit && (ch == u'e' || ch == u'E') && groupsEnd()) {
            int j = i + 1;
            std::string power = "e";
            if (j < n && (isMinus(text[j]) || text[j] == u'+')) {
                if (isMinus(text[j]))
                    power += '-';
                ++j;
            }
            const int powerDigits = j;
            while (j < n && text[j].isDigit() && text[j].unicode() < 128)
                power += static_cast<char>(text[j++].unicode());
            if (j == powerDigits || j < n)
                whole = false;
            if (j > powerDigits)
                exponent = power;
            break;
        } else {
            whole = false;
            break;
        }
    }
    // A misplaced grouping mark ("1,2,3", "12,50", ",5"): the text is no number, and only
    // what stands before the first mark is read (never the digits run together).
    if (!inFraction && !groupsEnd()) {
        whole = false;
        c.resize(beforeGroups);
        anyDigit = std::any_of(c.begin(), c.end(), [](char d) { return d >= '0' && d <= '9'; });
    }
    if (ok)
        *ok = whole && anyDigit;
    if (!anyDigit) {
        if (ok)
            *ok = text.isEmpty();
        return 0;
    }
    if (c.back() == '.')
        c.pop_back();
    const bool negative = c[0] == '-';
    std::string digits = "0" + (negative ? c.substr(1) : c) + exponent;
    double v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (negative)
        v = -v;
    return v == 0 ? 0.0 : v;
}

} // namespace

double readNumber(const QString& input, bool* ok) { return readLocaleNumber(input, ok, false); }

double readTypedRate(const QString& input, bool* ok) { return readLocaleNumber(input, ok, true); }

AmountText checkAmount(const QString& input, double& value)
{
    QString text = input.trimmed();
    bool negate = false;
    if (text.size() >= 2 && text.front() == u'(' && text.back() == u')') {
        text = text.mid(1, text.size() - 2).trimmed();
        // "(-50)" or "()" is no amount
        if (text.isEmpty() || isMinus(text[0]) || text[0] == u'+')
            return AmountText::Unreadable;
        negate = true;
    }
    // A parenthesis anywhere else is no amount (readNumber would skip one as a currency sign).
    if (text.contains(u'(') || text.contains(u')'))
        return AmountText::Unreadable;
    bool whole = false;
    const double v = readNumber(text, &whole);
    if (!whole)
        return AmountText::Unreadable;
    // Digits beyond what a double holds at all read as 0 or infinity: far too large either way.
    const bool anyNonZero = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    if (!ValueRanges::amountInRange(v) || (v == 0 && anyNonZero))
        return AmountText::TooLarge;
    value = negate && v != 0 ? -v : v;
    return AmountText::Read;
}

bool readAmount(const QString& input, double& value) { return checkAmount(input, value) == AmountText::Read; }

QString amountCellText(const QString& typed)
{
    double v = 0;
    if (!readAmount(typed, v))
        return typed;
    return Formatters::formatMoney(formatAmount(v));
}

QString formatAmount(double value, bool full)
{
    return formatNumber(value, full ? QStringLiteral("-###,###,###,###,###.00############")
                                    : QStringLiteral("-###,###,###,###,###.00"));
}

QString formatMoneyValue(double value, bool longDecimals)
{
    if (longDecimals)
        return formatNumber(value, QStringLiteral("-###,###,###,###,###.00######"));
    return formatNumber(readNumber(formatAmount(value, false)), QStringLiteral("-###,###,###,###.00"));
}

QString storedNumberText(double value)
{
    // written with a fixed point separator, so the text never depends on the locale
    const QString text = formatWith(value, QStringLiteral("-#######################.00######"),
                                    QStringLiteral("."), QString());
    const auto dot = text.indexOf(u'.');
    return QStringLiteral("stdbl/\\") + text.left(dot) + QStringLiteral("/\\") + text.mid(dot + 1);
}

double readNumberText(const QString& text)
{
    if (!text.left(6).startsWith(QStringLiteral("stdbl/"), Qt::CaseInsensitive) || text.size() < 6)
        return readNumber(text);
    const QStringList pieces = text.split(QStringLiteral("/\\"));
    const QString intField = pieces.value(1);
    const QString fracField = pieces.value(2);
    const bool negative = intField.startsWith(u'-');

    double integer = 0;
    {
        std::string digits;
        for (QChar ch : intField) {
            if (ch.isDigit() && ch.unicode() < 128)
                digits += static_cast<char>(ch.unicode());
            else if (!digits.empty())
                break;
        }
        if (!digits.empty())
            std::from_chars(digits.data(), digits.data() + digits.size(), integer);
    }
    double fraction = 0;
    {
        std::string digits = "0.";
        for (QChar ch : fracField) {
            if (!(ch.isDigit() && ch.unicode() < 128))
                break;
            digits += static_cast<char>(ch.unicode());
        }
        digits += '0';
        std::from_chars(digits.data(), digits.data() + digits.size(), fraction);
    }
    const double v = integer + fraction;
    return negative && v != 0 ? -v : v;
}

QString booleanText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

bool readBoolean(const QString& text) { return text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0; }

void copyList(const QStringList& source, QStringList& destination) { destination = source; }

void copyList(const QVector<double>& source, QVector<double>& destination) { destination = source; }

// ---- dates -------------------------------------------------------------------------------

namespace {

struct FieldOrder {
    bool known = false;
    int year = 2, month = 0, day = 1; // positions among the three fields
    QChar separator;                  // of the locale's numeric short date; none when not numeric
};

std::mutex g_orderMutex;
FieldOrder g_order;

FieldOrder fieldOrder()
{
    std::lock_guard lock(g_orderMutex);
    if (!g_order.known) {
        const QString probe = QLocale().toString(QDate(2005, 12, 31), shortDateFormat());
        const auto y = probe.indexOf(QStringLiteral("05"));
        const auto m = probe.indexOf(QStringLiteral("12"));
        const auto d = probe.indexOf(QStringLiteral("31"));
        FieldOrder o;
        if (y >= 0 && m >= 0 && d >= 0) {
            o.year = (y > m) + (y > d);
            o.month = (m > y) + (m > d);
            o.day = (d > y) + (d > m);
            for (const QChar ch : probe)
                if (!ch.isDigit()) {
                    o.separator = ch;
                    break;
                }
        } // else: the short date is not numeric; typed numeric dates read month/day/year
        o.known = true;
        g_order = o;
    }
    return g_order;
}

int currentYear() { return Clock::instance().today().year(); }

qint64 dateFormatUsed()
{
    return dateReaderKind;
}

// The year of a date as its text gives it: four digits stand as typed, one or two take the
// current century, three are no year. `read` is the year a reader made of the text, which
// may have taken one or two digits as they stand (5) or in a century of its own (1905).
// 0 when the text's year has three digits.
int yearAsTyped(const QString& text, int read)
{
    int longest = 0;       // digits of the longest run that reads as the year itself
    bool lastTwo = false;  // a run of one or two digits that is the year's last two
    for (qsizetype i = 0; i < text.size();) {
        if (!(text[i] >= u'0' && text[i] <= u'9')) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end] >= u'0' && text[end] <= u'9')
            ++end;
        const qsizetype digits = end - i;
        if (digits <= 9) {
            const int value = text.mid(i, digits).toInt();
            if (value == read)
                longest = std::max(longest, int(digits));
            if (digits <= 2 && value == read % 100)
                lastTwo = true;
        }
        i = end;
    }
    if (longest >= 4)
        return read;
    if (longest == 3)
        return 0;
    if (longest > 0 || lastTwo)
        return currentYear() / 100 * 100 + read % 100;
    return read;
}

// The locale's own reader: the shown short date, ISO dates, and the locale's long date.
bool localeRead(const QString& text, QDate& out)
{
    const QLocale loc;
    QDate d = loc.toDate(text, shortDateFormat());
    if (!d.isValid())
        d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid())
        d = loc.toDate(text, QLocale::LongFormat);
    if (!d.isValid())
        return false;
    const int year = yearAsTyped(text, d.year());
    if (year != d.year())
        d = QDate(year, d.month(), d.day());
    if (!d.isValid())
        return false;
    out = d;
    return true;
}

bool tolerantRead(const QString& text, QDate& out)
{
    QDateTime dt;
    if (!validDate(text, dt))
        return false;
    out = dt.date();
    return true;
}

bool readEither(const QString& text, QDate& out)
{
    if (dateFormatUsed() == 2)
        return tolerantRead(text, out) || localeRead(text, out);
    return localeRead(text, out) || tolerantRead(text, out);
}

} // namespace

QString shortDateFormat()
{
    QString f = QLocale().dateFormat(QLocale::ShortFormat);
    if (f.contains(QStringLiteral("yyyy")))
        return f;
    // widen the first run of 'y' to four
    const auto at = f.indexOf(u'y');
    if (at < 0)
        return f;
    auto end = at;
    while (end < f.size() && f[end] == u'y')
        ++end;
    f.replace(at, end - at, QStringLiteral("yyyy"));
    return f;
}

qint64 probeShortDateFormat()
{
    const QDate probe(2010, 2, 1);
    const QLocale loc;
    const QString text = loc.toString(probe, shortDateFormat());
    const QDate back = loc.toDate(text, shortDateFormat());
    return back.isValid() && back == probe ? 0 : 2;
}

void resetDateFieldOrder()
{
    std::lock_guard lock(g_orderMutex);
    g_order = FieldOrder();
}

namespace {

enum class NumericDate { Read, NoSuchDate, NotNumeric };

// The tolerant numeric reader: NoSuchDate for the numeric form of a date whose day or month
// does not exist (each at most two digits).
NumericDate readNumericDate(const QString& text, QDate& out)
{
    const FieldOrder order = fieldOrder();

    QString rest;
    for (QChar ch : text)
        if (!(ch >= u'0' && ch <= u'9'))
            rest += ch;
    if (rest.isEmpty() || rest.size() > 2 || (rest.size() == 2 && rest[0] != rest[1]))
        return NumericDate::NotNumeric;
    // The separators of a typed date: "/", "-", "." and the locale's own. Other marks are no
    // date ("1,2,3" is a slip in an amount's place, never January 2, 2003).
    const QChar sep = rest[0];
    if (sep != u'/' && sep != u'-' && sep != u'.' && sep != order.separator)
        return NumericDate::NotNumeric;

    QStringList fields = text.split(sep);
    if (fields.size() == 2)
        fields.insert(order.year, QString::number(currentYear()));
    if (fields.size() != 3)
        return NumericDate::NotNumeric;
    for (const QString& f : fields)
        if (f.size() > 9)
            return NumericDate::NotNumeric;

    // One or two digits (or none) take the current century, four or more stand as typed
    // (parseDate refuses those outside the years a date may have), three are no year.
    const QString yearField = fields[order.year];
    if (yearField.size() == 3)
        return NumericDate::NotNumeric;
    int year = yearField.isEmpty() ? 0 : yearField.toInt();
    if (yearField.size() <= 2)
        year += currentYear() / 100 * 100;
    const int month = fields[order.month].toInt();
    const int day = fields[order.day].toInt();
    if (!QDate::isValid(year, month, day)) {
        const bool dateShaped = !fields[order.month].isEmpty() && fields[order.month].size() <= 2
            && !fields[order.day].isEmpty() && fields[order.day].size() <= 2 && !yearField.isEmpty();
        return dateShaped ? NumericDate::NoSuchDate : NumericDate::NotNumeric;
    }
    out = QDate(year, month, day);
    return NumericDate::Read;
}

} // namespace

bool validDate(const QString& text, QDateTime& date)
{
    QDate d;
    if (readNumericDate(text, d) != NumericDate::Read)
        return false;
    date = LocalDays::start(d);
    return true;
}

bool parseDate(const QString& input, QDateTime& date, bool addYear)
{
    return checkDate(input, date, addYear) == DateText::Read;
}

DateText checkDate(const QString& input, QDateTime& date, bool addYear, int* year)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return DateText::Unreadable;
    QDate d;
    bool ok = readEither(text, d);
    if (!ok && addYear)
        ok = readEither(withCurrentYear(text), d);
    if (!ok) {
        QDate unused;
        if (readNumericDate(text, unused) == NumericDate::NoSuchDate
            || (addYear && readNumericDate(withCurrentYear(text), unused) == NumericDate::NoSuchDate))
            return DateText::NoSuchDate;
        return DateText::Unreadable;
    }
    // A year outside the years a date may have is a slip of the keyboard ("1/5/1234"), never
    // moved into another era.
    if (!ValueRanges::dateInRange(d)) {
        if (year)
            *year = d.year();
        return DateText::YearOutOfRange;
    }
    date = LocalDays::start(d);
    return DateText::Read;
}

QString withCurrentYear(const QString& text)
{
    QString sep;
    if (text.contains(u'/'))
        sep = QStringLiteral("/");
    else if (text.contains(u'-'))
        sep = QStringLiteral("-");
    else if (text.contains(u'.'))
        sep = QStringLiteral(".");
    return text + sep + QString::number(currentYear());
}

QDateTime dayFromDateOrText(const QDateTime& date, const QString& text)
{
    if (date.isValid())
        return LocalDays::start(date.date());
    QDateTime read;
    if (!text.isEmpty() && parseDate(text, read, false))
        return LocalDays::start(read.date());
    return LocalDays::start(Clock::instance().today());
}

QString formatDate(const QDate& date)
{
    if (!date.isValid())
        return QString();
    return QLocale().toString(date, shortDateFormat());
}

QString formatDate(const QDateTime& date) { return date.isValid() ? formatDate(date.date()) : QString(); }

bool isOnOrAfter(const QDateTime& a, const QDateTime& b)
{
    if (!a.isValid() || !b.isValid())
        return false;
    return a.date() >= b.date();
}

bool isSameDay(const QDateTime& a, const QDateTime& b)
{
    if (!a.isValid() || !b.isValid())
        return false;
    return a.date() == b.date();
}

// ---- pictures ----------------------------------------------------------------------------

QByteArray imageBytes(const QImage& image)
{
    if (image.isNull())
        return QByteArray();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no transparency: flatten onto white first, as a saved file would look
    QImage flat = image;
    if (image.hasAlphaChannel()) {
        flat = QImage(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, image);
    }
    if (!flat.save(&buffer, "JPEG"))
        return QByteArray();
    return bytes;
}

QImage imageFromBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QImage();
    QImage image;
    image.loadFromData(bytes);
    return image;
}

} // namespace ValueText
