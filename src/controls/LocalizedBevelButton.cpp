/*
 * Shows a tool button whose caption is swapped for its translation at the first polish, and whose
 * menu, if it has one, opens on a left press or Space. Both input handlers leave other input to
 * QToolButton and share one path for popping the menu up.
 */
#include "controls/LocalizedBevelButton.h"

#include "app/App.h"
#include "controls/LocalizedText.h"

#include "platform/Prompter.h"

#include <QEvent>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>

LocalizedBevelButton::LocalizedBevelButton(QWidget* parent) : QToolButton(parent) {}

LocalizedBevelButton::LocalizedBevelButton(const QString& caption, QWidget* parent) : QToolButton(parent)
{
    setText(caption);
}

bool LocalizedBevelButton::event(QEvent* e)
{
    const bool result = QToolButton::event(e);
    if (e->type() == QEvent::Polish && !m_opened)
        onOpen();
    return result;
}

void LocalizedBevelButton::onOpen()
{
    if (m_opened)
        return;
    m_opened = true;
    App().addToMethodTrail(QStringLiteral("0001184"));
    setText(LocalizedText::lookup(text()));
    raiseOpen();
}

void LocalizedBevelButton::raiseOpen()
{
    if (Open)
        Open();
}

void LocalizedBevelButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !menu()) {
        QToolButton::mousePressEvent(event);
        return;
    }
    event->accept();
    openMenu();
}

void LocalizedBevelButton::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeat goes to the base class, so holding Space down does not open the menu again and
    // again.
    if (event->key() != Qt::Key_Space || !menu() || event->isAutoRepeat()) {
        QToolButton::keyPressEvent(event);
        return;
    }
    event->accept();
    openMenu();
}

void LocalizedBevelButton::openMenu()
{
    // Drawn pressed until the prompter call returns.
    setDown(true);
    prompter().execMenu(menu(), mapToGlobal(rect().bottomLeft()));
    setDown(false);
}
