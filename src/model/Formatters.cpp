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

QString textThatFits(const QFontMetrics& metrics, qint64 maxWidth, const QString& text)
{
    static const QString ellipsis = QStringLiteral("...");
    if (metrics.horizontalAdvance(text) < maxWidth)
        return text;
    // drop one more character on every pass; ends with the ellipsis alone
    for (qsizetype keep = text.size() - 1; keep > 0; --keep) {
        qsizetype cut = keep;
        if (text[cut - 1].isHighSurrogate())
            --cut; // never split a character in two
        const QString candidate = text.left(cut) + ellipsis;
        if (metrics.horizontalAdvance(candidate) < maxWidth)
            return candidate;
    }
    return ellipsis;
}

QString textThatFits(QPainter* g, qint64 maxWidth, const QString& text)
{
    if (!g)
        return text;
    return textThatFits(g->fontMetrics(), maxWidth, text);
}

} // namespace Formatters
