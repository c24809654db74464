/*
 * Provides a clickable link arrow and the hand cursor shown over it. Press and release work as a
 * pair through m_pressed: the left press sets it, and the left release clears it and calls
 * onReleased if the owner has set one. Opening the address is left to the owner, which can call
 * openAddress from that callback.
 */
#include "export/WebLinkView.h"

#include "app/App.h"
#include "mainwindow/InterfacePictures.h"
#include "model/Localization.h"
#include "platform/UrlOpener.h"

#include <QMouseEvent>
#include <QPainter>

PointingHandView::PointingHandView(QWidget* parent) : QWidget(parent) {}

void PointingHandView::enterEvent(QEnterEvent* event)
{
    App().addToMethodTrail(QStringLiteral("0001206"));
    setCursor(Qt::PointingHandCursor);
    QWidget::enterEvent(event);
}

void PointingHandView::leaveEvent(QEvent* event)
{
    App().addToMethodTrail(QStringLiteral("0001207"));
    setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}

WebLinkView::WebLinkView(QWidget* parent) : PointingHandView(parent)
{
    App().addToMethodTrail(QStringLiteral("0001204"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(Localization::localText(QStringLiteral("View this website in your default browser")));
}

void WebLinkView::openAddress(const QString& address)
{
    App().addToMethodTrail(QStringLiteral("0001205"));
    const QUrl url(address.trimmed());
    // Blank text and addresses that do not parse are ignored silently.
    if (!address.trimmed().isEmpty() && url.isValid())
        UrlOpener::open(url);
}

void WebLinkView::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.drawImage(QPoint(0, 0), InterfacePictures::picture(QStringLiteral("I8Arrow")));
}

void WebLinkView::mousePressEvent(QMouseEvent* event)
{
    // Taking the press makes the release come here, wherever it happens.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void WebLinkView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // The release of another button leaves m_pressed as it is, so a left press still under way is
    // not lost.
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    // Cleared before the callback, so one press raises onReleased at most once.
    m_pressed = false;
    if (onReleased) {
        // In this view's own coordinates. There is no test that the point is inside, so a drag off
        // the arrow still counts; an owner that minds can check x and y.
        const QPoint p = event->position().toPoint();
        onReleased(p.x(), p.y());
    }
}
