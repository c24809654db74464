#include "controls/SelectAllTextArea.h"

#include "platform/MenuCommands.h"

#include <QMimeData>
#include <QPointer>
#include <QTextCursor>

SelectAllTextArea::SelectAllTextArea(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

bool SelectAllTextArea::onEditSelectAll()
{
    selectAll();
    return true;
}

bool SelectAllTextArea::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("EditSelectAll"), Qt::CaseInsensitive) == 0)
        return onEditSelectAll();
    return false;
}

void SelectAllTextArea::enableMenuItems() { MenuCommands::enable(QStringLiteral("EditSelectAll"), true); }

void SelectAllTextArea::insertFromMimeData(const QMimeData* source)
{
    // The clipboard's data belongs to the clipboard: reading it (a conversion from another
    // program) or the filter's message runs events, and a new clipboard owner deletes it
    // meanwhile. So its text is copied once, and only the copy is used afterwards.
    const QPointer<const QMimeData> data(source);
    if (!data || !data->hasText() || !data)
        return;
    const QString text = data->text();
    if (acceptPaste && !acceptPaste(text))
        return;
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
}
