#include "controls/LocalizedWindow.h"

#include "app/App.h"
#include "controls/LocalizedKeys.h"
#include "controls/LocalizedText.h"
#include "platform/WindowPlacement.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QShowEvent>
#include <cmath>

LocalizedWindow::LocalizedWindow(QWidget* parent, FrameKind frame) : QDialog(parent)
{
    setMouseTracking(true);
    setFrameKind(frame);
}

void LocalizedWindow::setFrameKind(FrameKind frame)
{
    m_frame = frame;
    switch (frame) {
    case Document:
        setWindowFlags(Qt::Window);
        setWindowModality(Qt::NonModal);
        break;
    case Sheet:
        setWindowFlags(Qt::Dialog);
        setWindowModality(Qt::WindowModal);
        break;
    case MovableModal:
    case ModalDialog:
        setWindowFlags(Qt::Dialog);
        setWindowModality(Qt::ApplicationModal);
        break;
    }
}

void LocalizedWindow::onOpen()
{
    if (m_opened)
        return;
    m_opened = true;
    App().addToMethodTrail(QStringLiteral("0001196"));
    setWindowTitle(LocalizedText::lookup(windowTitle()));
    Open();
}

bool LocalizedWindow::onKeyDown(const QString& key)
{
    App().addToMethodTrail(QStringLiteral("0001195"));
    // Esc closes a sheet unless its own keyDown takes it (a window with typed work asks first).
    if (!key.isEmpty() && key.at(0).unicode() == 27 && isSheet()) {
        if (!keyDown(key))
            close();
        return true;
    }
    return keyDown(key);
}

bool LocalizedWindow::closeOnEscape(const QString& key)
{
    if (key != QString(QChar(27)))
        return false;
    close();
    return true;
}

void LocalizedWindow::onMouseMove(qint64 x, qint64 y) { MouseMove(x, y); }

QPoint LocalizedWindow::centredPosition(const QSize& screen, const QSize& window)
{
    const int left = static_cast<int>(std::trunc(screen.width() / 2.0 - window.width() / 2.0));
    const int top = static_cast<int>(std::trunc(screen.height() / 2.0 - window.height() / 2.0));
    return QPoint(left, top);
}

void LocalizedWindow::centerOnScreen()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    const QPoint p = centredPosition(screens.first()->geometry().size(), size());
    setGeometry(QRect(p, size()));
}

void LocalizedWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_opened)
        onOpen();
    // A place made for another screen or scale (a stored place, a centring on the first
    // screen) is moved inside the screen, so every control stays where it can be reached;
    // a window larger than the screen keeps its size with its top-left corner on screen.
    if (isWindow() && !isFullScreen() && !isMaximized()) {
        const QRect inside = WindowPlacement::onScreen(geometry());
        if (inside.topLeft() != geometry().topLeft())
            move(pos() + (inside.topLeft() - geometry().topLeft()));
        WindowPlacement::keepFrameOnScreenWhenFramed(this);
    }
}

void LocalizedWindow::keyPressEvent(QKeyEvent* event)
{
    // Return on a focused button never comes here: ButtonReturnKey presses that button, never
    // the window's default one (Cancel with the keys must not do what OK does).
    const QString key = localizedKeyText(event);
    if (key.isEmpty()) {
        QDialog::keyPressEvent(event);
        return;
    }
    if (onKeyDown(key)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // only a sheet closes on Esc: the key is not handled here
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LocalizedWindow::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    onMouseMove(p.x(), p.y());
    QDialog::mouseMoveEvent(event);
}
