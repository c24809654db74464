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

QString textThatFits(double maxWidth, const QString& text, const std::function<double(const QString&)>& width)
{
    static const QString ellipsis = QStringLiteral("...");
    if (width(text) < maxWidth)
        return text;
    // The longest start of the text that leaves room for the dots (widths grow with the length);
    // the dots alone when none does.
    qsizetype low = 0, high = text.size() - 1;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (width(text.left(mid) + ellipsis) < maxWidth)
            low = mid;
        else
            high = mid - 1;
    }
    if (low > 0 && text.at(low - 1).isHighSurrogate())
        --low; // never split a character in two
    return text.left(low) + ellipsis;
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
