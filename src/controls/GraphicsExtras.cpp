/*
 * Draws shadowed, fitted and badge text, fills edge bands and makes white pictures. The text
 * routines share small helpers that change the painter's pen colour and font in place, so the
 * colour is put back after drawing and the size is set again before each line. Widths are measured
 * with the painter's current font, so the size has to be set before measuring.
 */
#include "controls/GraphicsExtras.h"

#include "model/Formatters.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <cmath>

namespace GraphicsExtras {

namespace {

void setTextColor(QPainter& g, const QColor& c)
{
    QPen pen = g.pen();
    pen.setColor(c);
    g.setPen(pen);
}

qreal textWidth(QPainter& g, const QString& text)
{
    return QFontMetricsF(g.font(), g.device()).horizontalAdvance(text);
}

// The painter's text size, in the unit its font is given in: points, or pixels for a font
// sized in pixels (the canvases that take the layout's design points as pixels).
qreal textSize(const QPainter& g)
{
    const QFont& f = g.font();
    return f.pixelSize() > 0 ? qreal(f.pixelSize()) : f.pointSizeF();
}

void setTextSize(QPainter& g, qreal size)
{
    // A size of zero or below means "the default size" and leaves the font as it is.
    if (size <= 0)
        return;
    QFont f = g.font();
    // A font sized in pixels reports -1 as its point size, so the size is written in the unit it
    // was read in; pixels are whole and at least 1.
    if (f.pixelSize() > 0)
        f.setPixelSize(qMax(1, int(size)));
    else
        f.setPointSizeF(size);
    g.setFont(f);
}

} // namespace

void drawShadowedText(QPainter& g, const QString& text, qint64 x, qint64 y, bool white)
{
    const QColor saved = g.pen().color();
    setTextColor(g, QColor(87, 100, 102));
    g.drawText(QPointF(x, y + 1), text);
    setTextColor(g, white ? QColor(255, 255, 255) : saved);
    g.drawText(QPointF(x, y), text);
    setTextColor(g, saved);
}

void drawAlignedText(QPainter& g, const QString& text, qint64 x, qint64 y, qint64 width,
                                 const QString& alignment, const QString& unused, bool shrink,
                                 qint64 lineGap)
{
    Q_UNUSED(unused);
    if (text.isEmpty())
        return;
    const QStringList lines = text.split(QChar(13));
    const qreal baseSize = std::trunc(textSize(g));
    const QString align = alignment.toLower();

    for (QString line : lines) {
        setTextSize(g, baseSize);
        if (textWidth(g, line) > width) {
            if (shrink) {
                qreal size = textSize(g);
                // Measures again after each step: from 12 a line tries 11, 10 and so on down to 4,
                // where it is drawn even if still too wide.
                while (size > 4 && textWidth(g, line) > width) {
                    size -= 1;
                    setTextSize(g, size);
                }
            } else {
                line = Formatters::textThatFits(&g, width, line);
            }
        }
        const qint64 w = static_cast<qint64>(std::trunc(textWidth(g, line)));
        qint64 left = x;
        if (align == QLatin1String("middle") || align == QLatin1String("center"))
            left = static_cast<qint64>(std::trunc((2.0 * x + width) / 2.0 - w / 2.0));
        else if (align == QLatin1String("right"))
            left = x + width - w;
        g.drawText(QPointF(left, y), line);
        // The font here may be the shrunk one, so a shrunk line moves the next one down by less.
        y = static_cast<qint64>(std::trunc(y + QFontMetricsF(g.font(), g.device()).ascent() + lineGap));
    }
    setTextSize(g, baseSize);
}

void drawCircledText(QPainter& g, const QString& text, qint64 rightEnd, qint64 y, bool light)
{
    const QColor saved = g.pen().color();
    const qint64 tw = static_cast<qint64>(std::trunc(textWidth(g, text)));
    // Ten pixels of padding on each side: with rightEnd 100 and text 16 wide, left is 64 and the
    // text starts at 82 - 8 = 74.
    const qint64 left = rightEnd - tw - 20;
    const QColor c = light ? QColor(255, 255, 255) : QColor(161, 161, 161);
    setTextColor(g, c);
    g.save();
    g.setBrush(Qt::NoBrush);
    // The outline lies inside the rectangle, as the framework draws a frame.
    g.drawRoundedRect(QRectF(left + 0.5, y + 0.5, rightEnd - left - 1, 19), 10, 10);
    g.restore();
    g.drawText(QPointF((left + rightEnd) / 2.0 - tw / 2.0, y + 15), text);
    setTextColor(g, saved);
}

QImage makeWindowImage(QWidget* window, qint64 width, qint64 height, qint64 depth)
{
    Q_UNUSED(window);
    // Zero passes through and gives a null picture, hence the check before the fill.
    if (width < 0)
        width = 1;
    if (height < 0)
        height = 1;
    const QImage::Format format = depth == 16 ? QImage::Format_RGB16 : QImage::Format_ARGB32_Premultiplied;
    QImage picture(static_cast<int>(width), static_cast<int>(height), format);
    if (!picture.isNull())
        picture.fill(Qt::white); // a new picture starts white, as the framework makes it
    return picture;
}

void fillEdge(QPainter& g, const QRect& rect, int width, const QColor& colour)
{
    g.fillRect(QRect(rect.left(), rect.top(), rect.width(), width), colour);
    // QRect's bottom() is its last row, top + height - 1: with top 0, height 10 and width 2 the
    // band starts at row 8.
    g.fillRect(QRect(rect.left(), rect.bottom() - width + 1, rect.width(), width), colour);
    g.fillRect(QRect(rect.left(), rect.top(), width, rect.height()), colour);
    g.fillRect(QRect(rect.right() - width + 1, rect.top(), width, rect.height()), colour);
}

} // namespace GraphicsExtras
