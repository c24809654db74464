#pragma once
#include <QImage>
#include <QString>

class QColor;
class QPainter;
class QRect;
class QWidget;

// Drawing helpers shared by canvases and lists. The text functions draw on the painter
// they are given (x is the left end of the text, y its baseline) and leave its pen colour
// as they found it.
namespace GraphicsExtras {

// The text in white (or the painter's colour when `white` is false) over a grey-blue
// shadow one pixel lower.
void drawShadowedText(QPainter& g, const QString& text, qint64 x, qint64 y, bool white);

// Lines of text (split at carriage returns) fitted into a box `width` wide: each line
// starting again from the painter's whole text size, shrunk (`shrink`, down to 4 points)
// or shortened with "..." when too wide, aligned "left", "right" or "center"/"middle"
// (any case) within the box, the next line one ascent plus `lineGap` lower. `unused` has
// no effect. The painter's text size ends at the whole part of what it was.
void drawAlignedText(QPainter& g, const QString& text, qint64 x, qint64 y, qint64 width,
                                 const QString& alignment, const QString& unused, bool shrink,
                                 qint64 lineGap);

// A count badge: the text in a capsule 20 pixels high whose right end is `rightEnd`, white
// when `light`, grey otherwise.
void drawCircledText(QPainter& g, const QString& text, qint64 rightEnd, qint64 y, bool light);

// A new white off-screen picture; a negative width or height becomes 1. Depth 16 gives a
// 16-bit picture, any other depth a 32-bit one (with an alpha channel the caller may use).
QImage makeWindowImage(QWidget* window, qint64 width, qint64 height, qint64 depth);

// Fills the band `width` pixels wide inside the edge of `rect`: a frame drawn over what the
// rectangle shows.
void fillEdge(QPainter& g, const QRect& rect, int width, const QColor& colour);

} // namespace GraphicsExtras
