/*
 * Translates a label's text through one colon rule, used both at the first polish and when code
 * sets a text through SetText.
 */
#include "controls/LocalizedStaticText.h"

#include "app/App.h"
#include "controls/LocalizedText.h"

#include <QEvent>

LocalizedStaticText::LocalizedStaticText(QWidget* parent) : QLabel(parent) {}

LocalizedStaticText::LocalizedStaticText(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QString LocalizedStaticText::translated(const QString& text)
{
    // Just one colon is cut: "Size::" is looked up as "Size:" and gets its last colon back, while
    // a lone ":" looks up the empty text.
    if (text.endsWith(QLatin1Char(':')))
        return LocalizedText::lookup(text.left(text.size() - 1)) + QLatin1Char(':');
    return LocalizedText::lookup(text);
}

bool LocalizedStaticText::event(QEvent* e)
{
    const bool result = QLabel::event(e);
    if (e->type() == QEvent::Polish && !m_opened)
        onOpen();
    return result;
}

void LocalizedStaticText::onOpen()
{
    if (m_opened)
        return;
    m_opened = true;
    App().addToMethodTrail(QStringLiteral("0001185"));
    // Open runs before the flag is tested, so a handler can still set keepsLaidOutText.
    raiseOpen();
    if (keepsLaidOutText)
        return;
    setText(translated(text()));
}

void LocalizedStaticText::SetText(const QString& text)
{
    App().addToMethodTrail(QStringLiteral("0001186"));
    setText(translated(text));
}

void LocalizedStaticText::raiseOpen()
{
    if (Open)
        Open();
}
