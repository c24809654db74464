/*
 * Shows an arrow picture that acts like a link, and hands web addresses to the system browser. A
 * left press is remembered in m_pressed, and the release that ends it calls MouseUp, when one is
 * set, with the position. The click itself opens nothing: Gotointernetpage is a separate call that
 * takes the address.
 */
#include "export/GoInternet.h"

#include "app/App.h"
#include "mainwindow/InterfacePictures.h"
#include "model/localizations.h"
#include "platform/UrlOpener.h"

#include <QMouseEvent>
#include <QPainter>

CursorCanvas::CursorCanvas(QWidget* parent) : QWidget(parent) {}

void CursorCanvas::enterEvent(QEnterEvent* event)
{
    App().addcurrentmethod(QStringLiteral("0001206"));
    setCursor(Qt::PointingHandCursor);
    QWidget::enterEvent(event);
}

void CursorCanvas::leaveEvent(QEvent* event)
{
    App().addcurrentmethod(QStringLiteral("0001207"));
    setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}

GoInternet::GoInternet(QWidget* parent) : CursorCanvas(parent)
{
    App().addcurrentmethod(QStringLiteral("0001204"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(localizations::getlocalstring(QStringLiteral("View this website in your default browser")));
}

void GoInternet::Gotointernetpage(const QString& address)
{
    App().addcurrentmethod(QStringLiteral("0001205"));
    const QUrl url(address.trimmed());
    // A blank or unparsable address is dropped without a message.
    if (!address.trimmed().isEmpty() && url.isValid())
        UrlOpener::open(url);
}

void GoInternet::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.drawImage(QPoint(0, 0), InterfacePictures::picture(QStringLiteral("I8Arrow")));
}

void GoInternet::mousePressEvent(QMouseEvent* event)
{
    // Taking the press makes the release come here, wherever it happens.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void GoInternet::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Pressing another button meanwhile clears m_pressed, so the left release after it raises
    // nothing.
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (MouseUp) {
        // Relative to this widget, and outside it (negative, say) when the mouse was dragged away
        // before the release.
        const QPoint p = event->position().toPoint();
        MouseUp(p.x(), p.y());
    }
}
