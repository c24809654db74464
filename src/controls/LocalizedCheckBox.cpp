/*
 * Runs the check box's one-time opening at its first polish: the caption goes through the text
 * lookup, then the Open callback is called if one is set.
 */
#include "controls/LocalizedCheckBox.h"

#include "app/App.h"
#include "controls/LocalizedText.h"

#include <QEvent>

LocalizedCheckBox::LocalizedCheckBox(QWidget* parent) : QCheckBox(parent) {}

LocalizedCheckBox::LocalizedCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {}

bool LocalizedCheckBox::event(QEvent* e)
{
    const bool result = QCheckBox::event(e);
    if (e->type() == QEvent::Polish && !m_opened)
        onOpen();
    return result;
}

void LocalizedCheckBox::onOpen()
{
    if (m_opened)
        return;
    // Set first, so an Open handler that calls onOpen again returns at once.
    m_opened = true;
    App().addToMethodTrail(QStringLiteral("0001189"));
    setText(LocalizedText::lookup(text()));
    raiseOpen();
}

void LocalizedCheckBox::raiseOpen()
{
    if (Open)
        Open();
}
