#pragma once
#include <QRect>
#include <QString>

class QWidget;

// Stored window places: "left,top,width,height" of the window's client area, the rectangle
// QWidget::geometry() gives and setGeometry() takes, so a window put back where it was
// stored does not move by its frame each time.
namespace WindowPlacement {

// The stored text of a window's place.
QString text(const QWidget* window);
// Reads a stored text; false when it is empty or not four numbers.
bool parse(const QString& text, QRect& rect);
// The rectangle moved (and made smaller where it must) so that it lies wholly within the
// available area of the screen it overlaps most, the primary screen when it meets none.
QRect onScreen(const QRect& rect);
// The rectangle made no larger than `area` and moved the least so that it lies wholly
// within it (what onScreen does with the chosen screen's available area).
QRect insideArea(const QRect& rect, const QRect& area);

// Moves a shown top-level window the least so that its frame (title bar and borders, as the
// window manager drew them) lies within the available area of its screen, and makes it
// smaller where it must and may (never below its minimum size): at a large scale a window
// placed by its client area alone loses its title bar or its bottom edge off the screen.
void keepFrameOnScreen(QWidget* window);
// keepFrameOnScreen now and once the window manager has framed the window.
void keepFrameOnScreenWhenFramed(QWidget* window);

} // namespace WindowPlacement
