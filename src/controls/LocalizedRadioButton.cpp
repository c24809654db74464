/*
 * Swaps the radio button's caption for its looked-up text at the first polish, then calls Open if
 * it is set.
 */
#include "controls/LocalizedRadioButton.h"

#include "app/App.h"
#include "controls/LocalizedText.h"

#include <QEvent>

LocalizedRadioButton::LocalizedRadioButton(QWidget* parent) : QRadioButton(parent) {}

LocalizedRadioButton::LocalizedRadioButton(const QString& caption, QWidget* parent) : QRadioButton(caption, parent) {}

bool LocalizedRadioButton::event(QEvent* e)
{
    const bool result = QRadioButton::event(e);
    if (e->type() == QEvent::Polish && !m_opened)
        onOpen();
    return result;
}

void LocalizedRadioButton::onOpen()
{
    if (m_opened)
        return;
    // The flag goes up before the lookup and the callback, so neither can start a second opening
    // by calling back into onOpen.
    m_opened = true;
    App().addToMethodTrail(QStringLiteral("0001194"));
    setText(LocalizedText::lookup(text()));
    raiseOpen();
}

void LocalizedRadioButton::raiseOpen()
{
    if (Open)
        Open();
}
