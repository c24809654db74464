/*
 * Paints one day cell and turns its mouse events into calls on the calendar window. The Qt event
 * handlers unpack the position and pass it to the on... methods, which hold the behaviour. A left
 * press is accepted so that the release arrives here, and a release inside the cell hands cellDate
 * to chooseDate. Entering and moving set the window's closeCountdown to 0, which holds the window
 * open, while leaving sets it to 4, which starts the countdown. Without owningCalendar the cell
 * still paints but a click or hover changes nothing.
 */
#include "controls/CalendarDayView.h"

#include "controls/GraphicsExtras.h"
#include "controls/CalendarWindow.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

CalendarDayView::CalendarDayView(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, Qt reports moves only while a button is held, and plain hovering would not
    // reset the countdown.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

const QPixmap& CalendarDayView::picture(const QString& name)
{
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(name);
    // A name without a picture is kept as a null pixmap, so its load is not tried again.
    if (it == cache.end())
        it = cache.insert(name, QPixmap(QStringLiteral(":/images/%1.png").arg(name)));
    return it.value();
}

void CalendarDayView::onPaint(QPainter& g)
{
    const int W = width();
    const int H = height();

    QString background;
    switch (state) {
    case 0:
    case 4: background = QStringLiteral("datecell"); break;
    case 1: background = QStringLiteral("datecellselected"); break;
    case 2: background = QStringLiteral("today"); break;
    case 3: background = QStringLiteral("todayselected"); break;
    default: break;
    }
    if (!background.isEmpty()) {
        // Every cell picture is scaled by the size of the selected-day picture.
        const QPixmap& ref = picture(QStringLiteral("datecellselected"));
        g.drawPixmap(QRect(0, 0, W, H), picture(background), QRect(0, 0, ref.width(), ref.height()));
    }

    if (state == 0)
        g.setPen(QColor(50, 50, 50));
    else if (state == 4)
        g.setPen(QColor(150, 150, 150));

    QFont f = g.font();
    f.setPixelSize(14); // a design point is one pixel of the 37 x 35 cell
    f.setBold(true);
    g.setFont(f);

    // The width is cut to whole pixels before centring. In a 37-pixel cell an advance of 16.4
    // gives t = 16 and x = 10.5; the plain text is drawn there, the shadowed text at 10. The 23 is
    // the baseline.
    const qreal t = std::trunc(QFontMetricsF(g.font(), g.device()).horizontalAdvance(dayNumberText));
    const qreal x = W / 2.0 - t / 2.0;
    if (state == 1 || state == 2 || state == 3)
        GraphicsExtras::drawShadowedText(g, dayNumberText, static_cast<qint64>(std::trunc(x)), 23, true);
    else
        g.drawText(QPointF(x, 23), dayNumberText);
}

bool CalendarDayView::onMouseDown(int, int)
{
    return true; // claims the press so that the release comes to this cell
}

void CalendarDayView::onMouseUp(int x, int y)
{
    // The release arrives here even after a drag off the cell, so the position decides: letting go
    // outside chooses nothing.
    if (x >= 0 && x <= width() && y >= 0 && y <= height() && owningCalendar)
        owningCalendar->chooseDate(cellDate);
}

void CalendarDayView::onMouseEnter()
{
    if (owningCalendar)
        owningCalendar->closeCountdown = 0;
}

void CalendarDayView::onMouseMove(int, int)
{
    if (owningCalendar)
        owningCalendar->closeCountdown = 0;
}

void CalendarDayView::onMouseExit()
{
    // The window closes when the count reaches 1, three timer ticks from here. Moving onto a
    // neighbouring cell sets it back to 0 first.
    if (owningCalendar)
        owningCalendar->closeCountdown = 4;
}

void CalendarDayView::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.setRenderHint(QPainter::TextAntialiasing);
    onPaint(g);
}

void CalendarDayView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Other buttons are left to the parent widget.
        event->ignore();
        return;
    }
    const QPoint p = event->position().toPoint();
    if (onMouseDown(p.x(), p.y()))
        event->accept(); // Qt then sends the release to this cell, wherever it happens
    else
        event->ignore();
}

void CalendarDayView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    onMouseUp(p.x(), p.y());
}

void CalendarDayView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    onMouseMove(p.x(), p.y());
}

void CalendarDayView::enterEvent(QEnterEvent*)
{
    onMouseEnter();
}

void CalendarDayView::leaveEvent(QEvent*)
{
    onMouseExit();
}
