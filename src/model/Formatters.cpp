#include "model/Formatters.h"

#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/MethodTrail.h"

#include <QFontMetrics>
#include <QPainter>

namespace Formatters {

QString formatMoney(const QString& value, bool raw, bool showPlus, const QString& symbol)
{
    MethodTrail::note(QStringLiteral("0000778"));
    if (raw)
        return value;
    QString pattern = showPlus ? QStringLiteral("+") : QStringLiteral("-");
    if (!symbol.isEmpty()) {
        pattern += u'\\';
        pattern += symbol[0];
        if (symbol[0].isHighSurrogate() && symbol.size() > 1) { // keep a whole character
            pattern += u'\\';
            pattern += symbol[1];
        }
    }
    pattern += QStringLiteral("###,###,###,###.00");
    return ValueText::formatNumber(ValueText::readNumber(value), pattern);
}

QString formatTime(const QString& value)
{
    MethodTrail::note(QStringLiteral("0000779"));
    return ValueText::formatNumber(ValueText::readNumber(value), QStringLiteral("-#.0000"));
}

void withoutCurrency(QString& text)
{
    text.remove(u'$');
    text.remove(QChar(0x00A3));
    text.remove(QChar(0x20AC));
}

QString monthText(qint64 month, bool shortForm)
{
    MethodTrail::note(QStringLiteral("0000781"));
    static const char* const names[12] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    static const char* const shortNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (month < 1 || month > 12)
        return QString();
    return Localization::localText(QString::fromLatin1(shortForm ? shortNames[month - 1] : names[month - 1]));
}

namespace {
const QString kEllipsis = QStringLiteral("...");

// The longest of `shortened(n)` (n characters of the text kept, from 0 to size - 1) narrower
// than maxWidth (widths grow with n); the dots alone when none is.
QString longestThatFits(double maxWidth, qsizetype size, const std::function<QString(qsizetype)>& shortened,
                        const std::function<double(const QString&)>& width)
{
    qsizetype low = 0, high = size - 1;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (width(shortened(mid)) < maxWidth)
            low = mid;
        else
            high = mid - 1;
    }
    return low > 0 ? shortened(low) : kEllipsis;
}

// The first n characters of `text`, never a character split in two.
QString startOf(const QString& text, qsizetype n)
{
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// The last n characters of `text`, never a character split in two.
QString endOf(const QString& text, qsizetype n)
{
    if (n > 0 && n < text.size() && text.at(text.size() - n).isLowSurrogate())
        --n;
    return text.right(n);
}
} // namespace

QString textThatFits(double maxWidth, const QString& text, const std::function<double(const QString&)>& width)
{
    if (width(text) < maxWidth)
        return text;
    return longestThatFits(
        maxWidth, text.size(), [&text](qsizetype n) { return startOf(text, n) + kEllipsis; }, width);
}

QString textThatFitsKeepingEnd(const QFontMetrics& metrics, qint64 maxWidth, const QString& text)
{
    const auto width = [&metrics](const QString& t) { return double(metrics.horizontalAdvance(t)); };
    if (width(text) < double(maxWidth))
        return text;
    // Two thirds of the characters kept before the dots, where a name says most, one third
    // after them.
    return longestThatFits(
        double(maxWidth), text.size(),
        [&text](qsizetype n) { return startOf(text, n - n / 3) + kEllipsis + endOf(text, n / 3); }, width);
}

QString textThatFits(const QFontMetrics& metrics, qint64 maxWidth, const QString& text)
{
    return textThatFits(double(maxWidth), text, [&metrics](const QString& t) { return metrics.horizontalAdvance(t); });
}

QString textThatFits(QPainter* g, qint64 maxWidth, const QString& text)
{
    if (!g)
        return text;
    return textThatFits(g->fontMetrics(), maxWidth, text);
}

} // namespace Formatters
