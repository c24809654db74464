/*
 * Turns the stored text of a check layout into item texts and back, and takes single items apart
 * or puts them together. parse and build share the numbered tags, read and make the item form.
 * None of them keeps state, and bad input gives zeros or a shorter list instead of an error.
 */
#include "checks/CheckLayoutText.h"

#include <cmath>

namespace CheckLayoutText {

namespace {
QString tag(int i) { return QLatin1Char('<') + QString::number(i) + QLatin1Char('>'); }

double number(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}
} // namespace

QStringList parse(const QString& layoutText)
{
    QStringList items;
    for (int i = 0;; ++i) {
        const QString t = tag(i);
        // Each search starts at the beginning of the text, so items are found by their number and
        // not by their position.
        const int start = layoutText.indexOf(t);
        if (start < 0)
            break;
        const int from = start + t.size();
        const int end = layoutText.indexOf(t, from);
        items.append(end < 0 ? layoutText.mid(from) : layoutText.mid(from, end - from));
    }
    return items;
}

QString build(const QStringList& items)
{
    QString out;
    for (int i = 0; i < items.size(); ++i)
        out += tag(i) + items.at(i) + tag(i);
    return out;
}

Item read(const QString& itemText)
{
    Item item;
    const int dash = itemText.indexOf(QLatin1Char('-'));
    item.label = dash < 0 ? itemText : itemText.left(dash);
    if (dash < 0)
        return item;
    const int second = itemText.indexOf(QLatin1Char('-'), dash + 1);
    // For "Date-454,58,26.78906" the dash at 4 gives the label Date and the numbers
    // "454,58,26.78906". A field that is missing comes out of value() as an empty text, which
    // number() turns into 0.
    const QString numbers = second < 0 ? itemText.mid(dash + 1) : itemText.mid(dash + 1, second - dash - 1);
    const QStringList fields = numbers.split(QLatin1Char(','));
    item.x = number(fields.value(0));
    item.y = number(fields.value(1));
    item.widthText = fields.value(2);
    item.width = number(item.widthText);
    return item;
}

QString make(const QString& label, qint64 x, qint64 y, const QString& widthText)
{
    return label + QLatin1Char('-') + QString::number(x) + QLatin1Char(',') + QString::number(y) + QLatin1Char(',') +
           widthText;
}

QString widthText(double width)
{
    if (!std::isfinite(width) || width <= 0)
        return QStringLiteral("0");
    return QString::number(width, 'g', 7);
}

} // namespace CheckLayoutText
