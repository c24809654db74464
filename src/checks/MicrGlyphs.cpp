/*
 * Draws the bottom line of a check from small vector pictures, one per digit or symbol. drawLine
 * reduces its inputs to digits and turns each into a key; glyph maps the key to an index and
 * builds that picture from filled rectangles the first time it is wanted. The pen position moves
 * on with each placed picture, so the groups are drawn strictly from left to right.
 */
#include "checks/MicrGlyphs.h"

#include <QHash>
#include <QPainter>
#include <QRectF>
#include <QVector>

namespace MicrGlyphs {

namespace {

// Each glyph as filled rectangles on its 10 x 13 cell (x, y, width, height). The strokes
// follow the blocky forms of the E-13B set, heavy where those are heavy.
QVector<QRectF> shapeOf(int index)
{
    // The strokes of all shapes lie between x = 1 and x = 8 of the cell. With cells placed 9
    // apart, one glyph ends at 8 and the next starts no earlier than 9 + 1 = 10, so neighbours do
    // not touch although their cells overlap.
    switch (index) {
    case 0: return {{2, 0, 6, 2}, {2, 11, 6, 2}, {1, 1, 2, 11}, {6, 1, 2, 11}};
    case 1: return {{2, 0, 4, 2}, {4, 0, 2, 8}, {3, 7, 5, 6}};
    case 2: return {{2, 0, 6, 2}, {6, 0, 2, 6}, {2, 5, 6, 2}, {1, 5, 3, 8}, {1, 11, 7, 2}};
    case 3: return {{1, 0, 6, 2}, {5, 0, 2, 6}, {2, 5, 5, 2}, {5, 5, 3, 8}, {1, 11, 7, 2}};
    case 4: return {{1, 0, 2, 8}, {1, 6, 7, 2}, {5, 3, 3, 10}};
    case 5: return {{1, 0, 7, 2}, {1, 0, 2, 6}, {1, 5, 6, 2}, {5, 5, 3, 8}, {1, 11, 7, 2}};
    case 6: return {{1, 0, 6, 2}, {1, 0, 3, 13}, {1, 6, 7, 2}, {6, 6, 2, 7}, {1, 11, 7, 2}};
    case 7: return {{1, 0, 7, 2}, {6, 0, 2, 6}, {4, 5, 3, 8}};
    case 8: return {{2, 0, 5, 2}, {2, 0, 2, 6}, {5, 0, 2, 6}, {1, 5, 7, 2}, {1, 5, 3, 8}, {5, 5, 3, 8}, {1, 11, 7, 2}};
    case 9: return {{1, 0, 7, 2}, {1, 0, 2, 7}, {1, 5, 7, 2}, {5, 0, 3, 13}, {1, 11, 4, 2}};
    case 10: return {{1, 2, 2, 9}, {5, 2, 3, 3}, {5, 8, 3, 3}};             // transit
    case 11: return {{1, 3, 2, 5}, {4, 3, 2, 5}, {7, 3, 1, 5}, {1, 9, 3, 2}}; // on-us
    default: return {};
    }
}

QPicture makeGlyph(int index)
{
    QPicture picture;
    QPainter p(&picture);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const QRectF& r : shapeOf(index))
        p.drawRect(r);
    p.end();
    // Fixes the size at the whole cell. The painted extent differs from shape to shape, and
    // drawLine takes its step from this width.
    picture.setBoundingRect(QRect(0, 0, Width, Height));
    return picture;
}

int indexOf(const QString& key)
{
    if (key == QLatin1String("-1"))
        return 10;
    if (key == QLatin1String("-2"))
        return 11;
    if (key.size() == 1 && key.at(0) >= QLatin1Char('0') && key.at(0) <= QLatin1Char('9'))
        return key.at(0).unicode() - '0';
    return 0;
}

QString digitsOf(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    }
    return out;
}

} // namespace

const QPicture& glyph(const QString& key)
{
    static QHash<int, QPicture> cache;
    const int index = indexOf(key);
    auto it = cache.find(index);
    if (it == cache.end())
        it = cache.insert(index, makeGlyph(index));
    // The reference points into the cache. drawLine is done with it before it asks for the next
    // key, which may insert.
    return it.value();
}

QString checkNumberText(qint64 checkNumber)
{
    // The magnitude is padded before the sign is added: -7 gives "-0007", not "00-7". Longer
    // numbers are not cut.
    if (checkNumber < 0)
        return QStringLiteral("-") + QString::number(-checkNumber).rightJustified(4, QLatin1Char('0'));
    return QString::number(checkNumber).rightJustified(4, QLatin1Char('0'));
}

double drawLine(QPainter& g, double x, double top, const QString& routingNumber, const QString& accountNumber,
                qint64 checkNumber)
{
    auto place = [&](const QString& key) {
        const QPicture& picture = glyph(key);
        g.drawPicture(QPointF(x, top), picture);
        // The step is 10 - 1 = 9. A nine-digit routing number with its two symbols takes 11 * 9 =
        // 99, and 113 with the gap.
        x += picture.boundingRect().width() - 1;
    };
    const QString routing = digitsOf(routingNumber);
    if (!routing.isEmpty()) {
        place(QStringLiteral("-1"));
        for (const QChar c : routing)
            place(QString(c));
        place(QStringLiteral("-1"));
        x += 14;
    }
    const QString account = digitsOf(accountNumber);
    if (!account.isEmpty()) {
        for (const QChar c : account)
            place(QString(c));
        place(QStringLiteral("-2"));
        x += 14;
    }
    // This group is placed even for 0, as "0000"; a minus sign has no glyph and drops out.
    for (const QChar c : digitsOf(checkNumberText(checkNumber)))
        place(QString(c));
    return x;
}

} // namespace MicrGlyphs
