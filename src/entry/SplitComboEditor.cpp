/*
 * Provides the combo laid over a cell of the split lines, tied to one cell at a time. The list
 * calls setEditCell while loading it; from then on typed or picked text is matched to a row and
 * handed to takeEditorText. Keys go through the router to the list's editorKeyDown.
 */
#include "entry/SplitComboEditor.h"

#include "controls/CellKeyRouter.h"
#include "controls/TypeAhead.h"
#include "entry/SplitLineList.h"

#include <QLineEdit>

SplitComboEditor::SplitComboEditor(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setFixedHeight(20);
    // Completion follows TypeAhead (an exact name first), not the completer's own order.
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(15);
    CellKeyRouter::install(this, [this](int key, Qt::KeyboardModifiers modifiers) {
        // With no list the key is reported as not handled.
        return lineList && lineList->editorKeyDown(key, modifiers, true);
    });
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (isLoading)
            return;
        onTextChanged(TypeAhead::completeInline(this, text, m_lastTyped));
    });
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (isLoading)
            return;
        m_lastTyped = currentText();
        onTextChanged(currentText());
    });
}

bool SplitComboEditor::findRowFromName(qint64& id, QString& name) const
{
    const QStringList names = TypeAhead::rowNames(this);
    const int row = TypeAhead::findRow(names, TypeAhead::typedPart(this));
    if (row < 0)
        return false;
    // A row added without data gives 0 here, as payment methods do; the list ignores the ID for
    // that column.
    id = itemData(row).toLongLong();
    name = names.at(row);
    return true;
}

void SplitComboEditor::onTextChanged(const QString& text)
{
    if (isLoading || !lineList)
        return;
    // A late report for a cell the edit has left is dropped here, since takeEditorText writes to
    // whatever cell is current.
    if (lineList->currentEditRow != editRow || lineList->currentEditColumn != editColumn)
        return;
    qint64 id = -1;
    QString name;
    if (findRowFromName(id, name))
        lineList->takeEditorText(name, id);
    else
        lineList->takeEditorText(text, -1);
}

void SplitComboEditor::confirmInput()
{
    if (!lineList)
        return;
    lineList->hideEditors();
    lineList->isEditing = false;
}

void SplitComboEditor::setEditCell(qint64 row, qint64 column)
{
    editRow = row;
    editColumn = column;
    m_lastTyped.clear();
}
