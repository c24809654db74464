#include "model/Formatters.h"

#include "model/ModDataDoers.h"
#include "model/localizations.h"
#include "platform/MethodTrail.h"

#include <QFontMetrics>
#include <QPainter>

namespace Formatters {

QString formatmoney(const QString& value, bool raw, bool showPlus, const QString& symbol)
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
    return ModDataDoers::formatNumber(ModDataDoers::readNumber(value), pattern);
}

QString formattimevalue(const QString& value)
{
    MethodTrail::note(QStringLiteral("0000779"));
    return ModDataDoers::formatNumber(ModDataDoers::readNumber(value), QStringLiteral("-#.0000"));
}

void RemoveCurrencyInfo(QString& text)
{
    text.remove(u'$');
    text.remove(QChar(0x00A3));
    text.remove(QChar(0x20AC));
}

QString getmonthtext(qint64 month, bool shortForm)
{
    MethodTrail::note(QStringLiteral("0000781"));
    static const char* const names[12] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    static const char* const shortNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (month < 1 || month > 12)
        return QString();
    return localizations::getlocalstring(QString::fromLatin1(shortForm ? shortNames[month - 1] : names[month - 1]));
}

QString getstringthatfits(const QFontMetrics& metrics, qint64 maxWidth, const QString& text)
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

QString getstringthatfits(QPainter* g, qint64 maxWidth, const QString& text)
{
    if (!g)
        return text;
    return getstringthatfits(g->fontMetrics(), maxWidth, text);
}

} // namespace Formatters
