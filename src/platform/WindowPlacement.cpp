/*
 * Turns a window's client rectangle into text and back, and fits rectangles to a screen. onScreen
 * picks the screen and leaves the fitting to insideArea; keepFrameOnScreen calls insideArea too,
 * with an area shrunk by the frame, so it can work in client coordinates throughout.
 */
#include "platform/WindowPlacement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QTimer>
#include <QScreen>
#include <QStringList>
#include <QWidget>
#include <cmath>

namespace WindowPlacement {

QString text(const QWidget* window)
{
    const QRect r = window->geometry();
    return QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

bool parse(const QString& text, QRect& rect)
{
    const QStringList fields = text.split(QLatin1Char(','));
    // Fields after the fourth are ignored, and rect stays untouched on failure.
    if (fields.size() < 4)
        return false;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const double d = fields.at(i).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return false;
        // Bounded before the cast, since converting a double outside int's range is undefined;
        // "12.9" gives 12 and "-3.7" gives -3.
        v[i] = int(std::trunc(qBound(-1.0e6, d, 1.0e6)));
    }
    rect = QRect(v[0], v[1], qMax(v[2], 0), qMax(v[3], 0));
    return true;
}

QRect onScreen(const QRect& rect)
{
    const QScreen* best = QGuiApplication::primaryScreen();
    qint64 bestArea = 0;
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect common = s->geometry().intersected(rect);
        const qint64 area = qint64(common.width()) * common.height();
        // Strictly greater, so on a tie the screen found earlier stays.
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    if (!best)
        return rect;
    return insideArea(rect, best->availableGeometry());
}

QRect insideArea(const QRect& rect, const QRect& area)
{
    QRect r = rect;
    r.setWidth(qMin(r.width(), area.width()));
    r.setHeight(qMin(r.height(), area.height()));
    // With the width already capped, pulling in the right edge cannot push the left one out: left
    // 1800 and width 400 in an area from 0 to 1919 end at left 1520.
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r;
}

void keepFrameOnScreen(QWidget* window)
{
    if (!window || !window->isWindow() || !window->isVisible() || window->isFullScreen() || window->isMaximized()
        || !window->screen())
        return;
    const QRect client = window->geometry();
    const QRect frame = window->frameGeometry();
    // A pixel more on each framed side: at a fractional scale the frame's screen pixels round
    // either way.
    const auto side = [](int width) { return width > 0 ? width + 1 : 0; };
    // A border of 4 reserves 5; a side without a frame reserves nothing.
    const QMargins margins(side(client.left() - frame.left()), side(client.top() - frame.top()),
                           side(frame.right() - client.right()), side(frame.bottom() - client.bottom()));
    const QRect area = window->screen()->availableGeometry().marginsRemoved(margins);
    QRect r = insideArea(client, area);
    // The minimum size wins over the area; growth goes right and down, so the top left corner
    // stays put.
    r.setSize(r.size().expandedTo(window->minimumSize()));
    if (r.size() != client.size())
        window->setGeometry(r);
    else if (r.topLeft() != client.topLeft())
        window->move(window->pos() + (r.topLeft() - client.topLeft()));
}

void keepFrameOnScreenWhenFramed(QWidget* window)
{
    keepFrameOnScreen(window);
    // The frame is known only once the window manager has put it around the window.
    const QPointer<QWidget> guard(window);
    // Repeated because the frame may arrive late; a run that finds it inside changes nothing.
    for (const int ms : {0, 150, 500})
        QTimer::singleShot(ms, window, [guard] { keepFrameOnScreen(guard); });
}

} // namespace WindowPlacement
