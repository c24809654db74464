/*
 * Passes the group box's title through the text lookup once, when Qt first polishes it, then calls
 * Open if it is set.
 */
#include "controls/LocalizedGroupBox.h"

#include "app/App.h"
#include "controls/LocalizedText.h"

#include <QEvent>

LocalizedGroupBox::LocalizedGroupBox(QWidget* parent) : QGroupBox(parent) {}

LocalizedGroupBox::LocalizedGroupBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

bool LocalizedGroupBox::event(QEvent* e)
{
    // The base class handles the event first, so the title changes after Qt's own polish handling.
    const bool result = QGroupBox::event(e);
    if (e->type() == QEvent::Polish && !m_opened)
        onOpen();
    return result;
}

void LocalizedGroupBox::onOpen()
{
    if (m_opened)
        return;
    m_opened = true;
    App().addToMethodTrail(QStringLiteral("0001193"));
    setTitle(LocalizedText::lookup(title()));
    raiseOpen();
}

void LocalizedGroupBox::raiseOpen()
{
    if (Open)
        Open();
}
