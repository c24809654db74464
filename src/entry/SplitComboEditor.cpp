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
        return mylisttrns && mylisttrns->EditorKeyDown(key, modifiers, true);
    });
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (loadingme)
            return;
        Event_TextChanged(TypeAhead::completeInline(this, text, m_lastTyped));
    });
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (loadingme)
            return;
        m_lastTyped = currentText();
        Event_TextChanged(currentText());
    });
}

bool SplitComboEditor::findrowfromname(qint64& id, QString& name) const
{
    const QStringList names = TypeAhead::rowNames(this);
    const int row = TypeAhead::findRow(names, TypeAhead::typedPart(this));
    if (row < 0)
        return false;
    id = itemData(row).toLongLong();
    name = names.at(row);
    return true;
}

void SplitComboEditor::Event_TextChanged(const QString& text)
{
    if (loadingme || !mylisttrns)
        return;
    if (mylisttrns->CurrentEditRow != editRow || mylisttrns->CurrentEditColumn != editColumn)
        return;
    qint64 id = -1;
    QString name;
    if (findrowfromname(id, name))
        mylisttrns->UpdateFromInput(name, id);
    else
        mylisttrns->UpdateFromInput(text, -1);
}

void SplitComboEditor::DoConfirmInput()
{
    if (!mylisttrns)
        return;
    mylisttrns->HideInputs();
    mylisttrns->IsEditing = false;
}

void SplitComboEditor::setEditCell(qint64 row, qint64 column)
{
    editRow = row;
    editColumn = column;
    m_lastTyped.clear();
}
