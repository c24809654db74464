/*
 * Paints a push button from one of three state pictures and turns mouse and key input into
 * MouseDown and Clicked. The handlers share isPressed: a press sets it, and a release or the
 * pointer leaving clears it. Each change is followed by repaint(), which paints at once, so the
 * new picture is on screen before a signal's slots run.
 */
#include "mainwindow/PictureButtons.h"

#include "controls/GraphicsExtras.h"
#include "mainwindow/InterfacePictures.h"

#include <QMouseEvent>
#include <QPainter>

PictureButton::PictureButton(QWidget* parent) : QWidget(parent)
{
    resize(32, 24);
}

bool PictureButton::drawsDisabled() const
{
    return !isEnabled() || (enableListener && !enableListener->isEnabled());
}

void PictureButton::drawAll(QPainter& g)
{
    // Disabled wins over pressed: a held button whose enableListener is disabled shows the
    // disabled picture at its next paint.
    const QString name = drawsDisabled() ? disabledPicture() : (isPressed ? pressedPicture() : normalPicture());
    g.drawPixmap(0, 0, InterfacePictures::pixmap(name));
    g.setPen(QColor(202, 202, 202));
    g.drawLine(0, height() - 1, width(), height() - 1);
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    drawAll(g);
    if (hasFocus())
        GraphicsExtras::fillEdge(g, rect(), 2, palette().color(QPalette::Active, QPalette::Highlight));
}

void PictureButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool presses = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    // Enter on the number pad carries KeypadModifier, so that one is masked out; with Ctrl, Alt or
    // Shift held the key goes to the base class instead.
    if (!presses || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !isEnabled()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat()) // a held key presses once
        return;
    // A slot of MouseDown may delete this button. The guarded pointer is then null, and the method
    // returns before it touches a member again.
    QPointer<PictureButton> alive(this);
    isPressed = true;
    repaint();
    emit MouseDown(width() / 2, height() / 2);
    if (!alive)
        return;
    isPressed = false;
    repaint();
    emit Clicked();
}

void PictureButton::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void PictureButton::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void PictureButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    isPressed = true;
    repaint();
    const QPoint p = event->position().toPoint();
    emit MouseDown(p.x(), p.y());
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    isPressed = false;
    repaint();
    const QPoint p = event->position().toPoint();
    // Only the release position counts, so dragging out and back in still clicks. At the default
    // 32 by 24 size, x from 0 to 32 and y from 0 to 24 are inside, the same limits mouseMoveEvent
    // uses.
    if (p.x() >= 0 && p.x() <= width() && p.y() >= 0 && p.y() <= height())
        emit Clicked();
}

void PictureButton::mouseMoveEvent(QMouseEvent* event)
{
    // While the button holds the pointer it gets no leave event: leaving shows as a move
    // outside.
    const QPoint p = event->position().toPoint();
    if (isPressed && (p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height()))
        pointerLeft();
}

void PictureButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    pointerLeft();
}

void PictureButton::pointerLeft()
{
    // Coming back with the mouse button still held does not show the pressed picture again, since
    // only a new press sets the flag.
    isPressed = false;
    repaint();
}

void PictureButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}
