/*
 * Sets up a toolbar with one blank action, and a strip that paints a rule and turns presses into
 * signals. A press inside the pop-up bounds sets isPushed and emits popupWanted; the flag then
 * stays set until onPopupClosed() is called.
 */
#include "mainwindow/MainToolBar.h"

#include <QAction>
#include <QMouseEvent>
#include <QPainter>

MainToolBar::MainToolBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("mainToolBar"));
    placeholderItem = new QAction(this);
    placeholderItem->setObjectName(QStringLiteral("ToolItem1"));
    placeholderItem->setEnabled(false);
    placeholderItem->setText(QString());
    placeholderItem->setToolTip(QString());
    addAction(placeholderItem);
}

ToolbarStripView::ToolbarStripView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("toolbarStrip"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void ToolbarStripView::onPopupClosed()
{
    isPushed = false;
    update();
}

void ToolbarStripView::Paint(QPainter& g)
{
    const int w = g.device() ? g.device()->width() : width();
    const int h = g.device() ? g.device()->height() : height();
    g.setPen(QColor(100, 100, 100));
    g.drawLine(0, h - 1, w, h - 1);
}

bool ToolbarStripView::onMouseDown(qint64 x, qint64 y)
{
    // The bounds are inclusive on all four sides.
    if (popupLeft <= x && x <= popupRight && popupTop <= y && y <= popupBottom) {
        // Set before the signal, so a slot that calls onPopupClosed() directly leaves it cleared.
        isPushed = true;
        update();
        emit popupWanted();
        return true;
    }
    return false;
}

void ToolbarStripView::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    Paint(g);
}

void ToolbarStripView::mousePressEvent(QMouseEvent* e)
{
    if (onMouseDown(qint64(e->position().x()), qint64(e->position().y())))
        e->accept();
    else
        e->ignore();
}

void ToolbarStripView::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A widget can be shown many times, but Open goes out only the first time.
    if (!m_opened) {
        m_opened = true;
        emit Open();
    }
}
