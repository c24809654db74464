#include "import/ImportFileText.h"

#include "model/ValueText.h"
#include "model/ValueRanges.h"
#include "model/Localization.h"

#include <QFile>
#include <QIODevice>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <limits>

namespace ImportFileText {

namespace {

QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

// Windows-1252 at 0x80..0x9F (0 where the code page leaves a byte unassigned: kept as C1).
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool hasBom(const QByteArray& bytes) { return bytes.startsWith("\xEF\xBB\xBF"); }

thread_local std::function<bool()> t_stop;

} // namespace

StopScope::StopScope(std::function<bool()> stop) : m_previous(std::move(t_stop)) { t_stop = std::move(stop); }
StopScope::~StopScope() { t_stop = std::move(m_previous); }

bool stopRequested() { return t_stop && t_stop(); }

bool readAll(QIODevice& device, QByteArray& out, QString& error, qint64 limit)
{
    out.clear();
    char buffer[1 << 16];
    for (;;) {
        if (stopRequested()) { // a cancelled import: what was read is dropped
            error = L("The import was cancelled.");
            out.clear();
            return false;
        }
        const qint64 n = device.read(buffer, sizeof buffer);
        if (n < 0) {
            error = L("The file could not be read to its end.");
            out.clear();
            return false;
        }
        if (n == 0) {
            if (device.atEnd() || device.isSequential())
                break;
            error = L("The file could not be read to its end.");
            out.clear();
            return false;
        }
        if (limit >= 0 && out.size() + n > limit) {
            error = L("The file is too large to be imported.");
            out.clear();
            return false;
        }
        out.append(buffer, n);
    }
    return true;
}

bool readFile(const QString& path, QByteArray& out, QString& error, qint64 limit)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = L("The file could not be opened.");
        return false;
    }
    return readAll(f, out, error, limit);
}

bool tooLarge(const QByteArray& bytes, QVector<ImportProblem>& problems)
{
    if (FileTexts::fits(bytes))
        return false;
    problems.append({1, L("the file is too large to be imported")});
    return true;
}

bool isUtf16(const QByteArray& bytes) { return TextEncoding::utf16Order(bytes) != TextEncoding::Utf16::None; }

QByteArray toUtf8IfUtf16(const QByteArray& bytes)
{
    const TextEncoding::Utf16 order = TextEncoding::utf16Order(bytes);
    if (order == TextEncoding::Utf16::None)
        return bytes;
    QStringDecoder d(order == TextEncoding::Utf16::LittleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                     QStringDecoder::Flag::Stateless);
    return QString(d.decode(QByteArrayView(bytes).sliced(TextEncoding::utf16MarkSize(bytes)))).toUtf8();
}

bool isBinary(const QByteArray& bytes)
{
    if (!isUtf16(bytes))
        return bytes.contains('\0');
    // A UTF-16 NUL character: a pair of NUL bytes on a character boundary.
    const char* p = bytes.constData();
    for (qsizetype i = TextEncoding::utf16MarkSize(bytes); i + 1 < bytes.size(); i += 2)
        if (p[i] == 0 && p[i + 1] == 0)
            return true;
    return false;
}

bool isUtf8(const QByteArray& bytes) { return bytes.isValidUtf8(); }

QString decodeWindows1252(QByteArrayView bytes)
{
    QString s;
    s.resize(bytes.size());
    QChar* out = s.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return s;
}

QString decode(const QByteArray& bytes, bool utf8)
{
    if (utf8)
        return QString::fromUtf8(hasBom(bytes) ? QByteArrayView(bytes).sliced(3) : QByteArrayView(bytes));
    return decodeWindows1252(bytes);
}

QString decode(const QByteArray& bytes) { return decode(bytes, isUtf8(bytes)); }

void forEachLine(const QByteArray& bytes, QVector<ImportProblem>& problems,
                 const std::function<bool(int number, const QString& text)>& onLine)
{
    forEachLine(bytes, problems, [&onLine](int number, const QString& text, QByteArrayView) {
        return onLine(number, text);
    });
}

void forEachLine(const QByteArray& input, QVector<ImportProblem>& problems,
                 const std::function<bool(int number, const QString& text, QByteArrayView raw)>& onLine)
{
    const FileTexts texts(input);
    forEachLine(texts, problems, [&](int number, QByteArrayView raw) { return onLine(number, texts.decode(raw), raw); });
}

void forEachLine(const FileTexts& texts, QVector<ImportProblem>& problems,
                 const std::function<bool(int number, QByteArrayView line)>& onLine)
{
    const char* data = texts.bytes().constData();
    const qsizetype size = texts.bytes().size();
    const bool utf8 = texts.isUtf8();
    qsizetype pos = texts.textStart();
    int number = 0;
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && data[end] != '\r' && data[end] != '\n')
            ++end;
        ++number;
        if ((number & 0x1FFF) == 0 && t_stop && t_stop())
            return;
        const qsizetype length = end - pos;
        bool go = true;
        if (length > kMaxLineBytes) {
            problems.append({number, L("the line is longer than 1 MiB")});
        } else {
            QByteArrayView line(data + pos, length);
            // A byte-order mark at the start of a line (files joined one after another) is
            // no part of the line.
            if (utf8 && line.startsWith("\xEF\xBB\xBF"))
                line = line.sliced(3);
            go = onLine(number, line);
        }
        if (!go)
            return;
        pos = end;
        if (pos < size) {
            if (data[pos] == '\r' && pos + 1 < size && data[pos + 1] == '\n')
                ++pos; // CR LF is one line end
            ++pos;
        }
    }
}

namespace {

// The number of an amount cell, whatever its size.
bool readFileNumber(QStringView input, double& value)
{
    const QStringView text = input.trimmed();
    int i = 0;
    const int n = text.size();
    bool negative = false, sign = false, currency = false;
    auto isCurrency = [](QChar c) {
        return c == QLatin1Char('$') || c == QChar(0x20AC) || c == QChar(0x00A3) || c == QChar(0x00A5);
    };
    // A sign and one currency sign, in either order.
    for (int k = 0; k < 2 && i < n; ++k) {
        const QChar c = text.at(i);
        if (!sign && (c == QLatin1Char('-') || c == QLatin1Char('+'))) {
            sign = true;
            negative = c == QLatin1Char('-');
            ++i;
        } else if (!currency && isCurrency(c)) {
            currency = true;
            ++i;
        }
    }
    QVarLengthArray<char, 64> digits;
    bool any = false, point = false;
    // Grouping: after the first one to three digits of the whole part, then after every three.
    int groupDigits = 0;
    bool grouped = false;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isDigit() && c.unicode() < 128) {
            digits.append(char(c.unicode()));
            any = true;
            if (!point)
                ++groupDigits;
        } else if (c == QLatin1Char(',') && !point) {
            if (grouped ? groupDigits != 3 : (groupDigits < 1 || groupDigits > 3))
                return false;
            grouped = true;
            groupDigits = 0;
        } else if (c == QLatin1Char('.') && !point) {
            if (grouped && groupDigits != 3)
                return false;
            point = true;
            digits.append('.');
        } else {
            return false;
        }
    }
    if (!any || (!point && grouped && groupDigits != 3))
        return false;
    bool ok = false;
    double v = QByteArrayView(digits.constData(), digits.size()).toDouble(&ok);
    if (!ok) // the digits are a number by now: only one beyond any double fails to convert
        v = std::numeric_limits<double>::infinity();
    value = negative ? -v : v;
    return true;
}

} // namespace

bool readFileAmount(QStringView text, double& value)
{
    double v = 0;
    if (!readFileNumber(text, v) || !ValueRanges::amountInRange(v))
        return false;
    value = v;
    return true;
}

bool readFileAmount(const FileTexts& texts, QByteArrayView fileBytes, double& value)
{
    QVarLengthArray<char16_t, 64> wide;
    for (const char c : fileBytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return readFileAmount(texts.decode(fileBytes), value);
        wide.append(char16_t(c));
    }
    return readFileAmount(QStringView(wide.constData(), wide.size()), value);
}

ValueText::AmountText readStatementAmount(const QString& cell, double& value)
{
    QString text = cell;
    for (const QChar sign : {QChar(u'$'), QChar(0x20AC), QChar(0x00A3), QChar(0x00A5)})
        text.remove(sign);
    text = text.trimmed();
    if (text.isEmpty() && !cell.trimmed().isEmpty())
        return ValueText::AmountText::Unreadable; // a currency sign alone
    const auto isSign = [](QChar c) { return c == u'-' || c == QChar(0x2212) || c == u'+'; };
    if (text.size() < 2 || !(text.back() == u'-' || text.back() == QChar(0x2212)))
        return ValueText::checkAmount(text, value);
    // "12.50-": a negative written the way some banks and ledgers print it
    text.chop(1);
    text = text.trimmed();
    if (text.isEmpty() || isSign(text.front()) || text.front() == u'(' || text.back() == u')')
        return ValueText::AmountText::Unreadable;
    double v = 0;
    const ValueText::AmountText read = ValueText::checkAmount(text, v);
    if (read == ValueText::AmountText::Read)
        value = v == 0 ? 0.0 : -v;
    return read;
}

QString amountProblem(const QString& text)
{
    double v = 0;
    if (readFileNumber(text, v) && !ValueRanges::amountInRange(v))
        return L("the amount") + QStringLiteral(" \"") + text + QStringLiteral("\" ") + L("is too large");
    return L("the amount") + QStringLiteral(" \"") + text + QStringLiteral("\" ") + L("cannot be read");
}

QString dateProblem(const QString& text) { return L("the date") + QLatin1Char(' ') + text + QLatin1Char(' ') + L("cannot be read"); }

QString problemsText(const QVector<ImportProblem>& problems, int shown)
{
    QStringList lines;
    for (int i = 0; i < problems.size() && i < shown; ++i)
        lines.append(L("line") + QLatin1Char(' ') + QString::number(problems.at(i).line) + QStringLiteral(": ") +
                     problems.at(i).message);
    if (problems.size() > shown)
        lines.append(QStringLiteral("..."));
    return lines.join(QLatin1Char('\n'));
}

} // namespace ImportFileText
