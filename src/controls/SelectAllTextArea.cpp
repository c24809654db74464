#include "controls/SelectAllTextArea.h"

#include "platform/MenuCommands.h"

#include <QMimeData>

SelectAllTextArea::SelectAllTextArea(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

bool SelectAllTextArea::_editselectAll_Action()
{
    selectAll();
    return true;
}

bool SelectAllTextArea::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("EditSelectAll"), Qt::CaseInsensitive) == 0)
        return _editselectAll_Action();
    return false;
}

void SelectAllTextArea::enableMenuItems() { MenuCommands::enable(QStringLiteral("EditSelectAll"), true); }

void SelectAllTextArea::insertFromMimeData(const QMimeData* source)
{
    if (source && source->hasText() && acceptPaste && !acceptPaste(source->text()))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}
