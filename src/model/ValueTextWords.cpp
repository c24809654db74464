// Amounts written out in words, as checks state them.
#include "model/ValueText.h"

#include "model/Localization.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace ValueText {

namespace {
QString word(const char* text) { return Localization::localText(QString::fromLatin1(text)); }
} // namespace

QString digitWord(qint64 n)
{
    static const char* const words[] = {"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
    if (n < 1 || n > 9)
        return QString();
    return word(words[n - 1]);
}

QString threeDigitWords(const QString& digits)
{
    static const char* const teens[] = {"Ten",     "Eleven",  "Twelve",    "Thirteen", "Fourteen",
                                        "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
    static const char* const tens[] = {"Twenty", "Thirty", "Forty", "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};
    if (digits.size() != 3)
        return QString();
    auto digit = [&digits](int i) { return qint64(digits.at(i).digitValue()); };
    QString out;
    if (digits.toInt() > 99)
        out += digitWord(digit(0)) + QStringLiteral(" ") + word("Hundred") + QStringLiteral(" ");
    const int pair = digits.mid(1).toInt();
    if (pair < 10) {
        out += digitWord(digit(2));
    } else if (digit(1) == 1) {
        out += word(teens[pair - 10]);
    } else if (digit(1) >= 2 && digit(1) <= 9) {
        out += word(tens[digit(1) - 2]) + QStringLiteral(" ") + digitWord(digit(2));
    }
    return out;
}

QString wordsForAmount(double amount, QPainter* g, qint64 width)
{
    if (!std::isfinite(amount))
        return QString();
    // One rounding to cents, the money text's own, so the words say what the figures say.
    const double rounded = roundHalfAway(amount, 2);
    if (rounded < 0 || rounded > MaxCheckAmount)
        return QString();
    const qint64 cents = std::llround(rounded * 100.0);
    const QString whole = QString::number(cents / 100).rightJustified(9, QLatin1Char('0'));
    const QString fraction = QString::number(cents % 100).rightJustified(2, QLatin1Char('0'));

    QString text;
    const QString millions = whole.mid(0, 3), thousands = whole.mid(3, 3), units = whole.mid(6, 3);
    if (millions.toInt() > 0)
        text += threeDigitWords(millions) + QStringLiteral(" ") + word("Million") + QStringLiteral(" ");
    if (thousands.toInt() > 0)
        text += threeDigitWords(thousands) + QStringLiteral(" ") + word("Thousand") + QStringLiteral(" ");
    if (units.toInt() > 0)
        text += threeDigitWords(units) + QStringLiteral(" ");
    text += word("and") + QStringLiteral(" ") + fraction + QStringLiteral("/100");
    while (text.contains(QStringLiteral("  ")))
        text.replace(QStringLiteral("  "), QStringLiteral(" "));

    if (!g)
        return text;
    // Stars fill the room up to `width`: counted from the measured widths, so a font in which
    // "*" has no width adds none instead of adding forever.
    const QFontMetricsF metrics(g->font(), g->device());
    const double star = metrics.horizontalAdvance(QStringLiteral("*"));
    if (star <= 0)
        return text;
    double measured = metrics.horizontalAdvance(text);
    if (measured >= double(width))
        return text;
    int count = int(std::ceil((double(width) - measured) / star));
    QString filled = text + QString(count, QLatin1Char('*'));
    // Kerning may make the run a little wider or narrower than the sum: settle on the first
    // count that reaches the width.
    while (count > 0 && metrics.horizontalAdvance(text + QString(count - 1, QLatin1Char('*'))) >= double(width))
        filled = text + QString(--count, QLatin1Char('*'));
    for (int extra = 0; extra < 8 && metrics.horizontalAdvance(filled) < double(width); ++extra)
        filled += QLatin1Char('*');
    return filled;
}

} // namespace ValueText
