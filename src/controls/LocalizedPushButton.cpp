/*
 * Translates the button's caption once, at the first polish event, and then calls Open, so a
 * handler sees the translated caption.
 */
#include "controls/LocalizedPushButton.h"

#include "app/App.h"
#include "controls/LocalizedText.h"

#include <QEvent>

LocalizedPushButton::LocalizedPushButton(QWidget* parent) : QPushButton(parent)
{
    // Inside a dialog a push button is auto-default unless told otherwise, and Return could then
    // press it.
    setAutoDefault(false);
}

LocalizedPushButton::LocalizedPushButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
    setAutoDefault(false);
}

bool LocalizedPushButton::event(QEvent* e)
{
    const bool result = QPushButton::event(e);
    if (e->type() == QEvent::Polish && !m_opened)
        onOpen();
    return result;
}

void LocalizedPushButton::onOpen()
{
    if (m_opened)
        return;
    m_opened = true;
    App().addToMethodTrail(QStringLiteral("0001183"));
    setText(LocalizedText::lookup(text()));
    raiseOpen();
}

void LocalizedPushButton::raiseOpen()
{
    if (Open)
        Open();
}
