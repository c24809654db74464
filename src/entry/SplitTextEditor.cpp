/*
 * Hands each text change and key press of the in-place editor to the line list, which writes the
 * cell and moves the edit.
 */
#include "entry/SplitTextEditor.h"

#include "controls/CellKeyRouter.h"
#include "entry/SplitLineList.h"

SplitTextEditor::SplitTextEditor(QWidget* parent) : SelectAllEditField(parent)
{
    setFixedHeight(22);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Text put in while isLoading is set must not mark the line changed.
        if (isLoading || !lineList)
            return;
        // -1 because typed text here brings no chosen payee or account ID.
        lineList->takeEditorText(text, -1);
    });
    CellKeyRouter::install(this, [this](int key, Qt::KeyboardModifiers modifiers) {
        return lineList && lineList->editorKeyDown(key, modifiers, false);
    });
}

bool SplitTextEditor::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("EditCopy"), Qt::CaseInsensitive) == 0)
        return false; // copying is left to the platform's editing commands
    return SelectAllEditField::handleMenuCommand(itemName);
}
