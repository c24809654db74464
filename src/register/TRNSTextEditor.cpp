/*
 * Connects a plain text field to a cell of the register. Text changes and key presses go to the
 * list in mylisttrns, as do the double click, duplicate and delete requests, and each of these
 * does nothing while that pointer is null. Loading the field from code needs loadingme set, or the
 * loaded text counts as input.
 */
#include "register/TRNSTextEditor.h"

#include "controls/CellKeyRouter.h"

#include "platform/MenuCommands.h"
#include "register/LBTransactionViewer.h"

#include <QKeyEvent>

TRNSTextEditor::TRNSTextEditor(QWidget* parent) : SelectAllEditField(parent)
{
    setFrame(true);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    setPalette(p);
    connect(this, &QLineEdit::textChanged, this, [this] { Event_TextChange(); });
    CellKeyRouter::install(this, [this](int key, Qt::KeyboardModifiers modifiers) { return Event_KeyDown(key, modifiers); });
}

void TRNSTextEditor::Event_TextChange()
{
    if (loadingme || !mylisttrns || !Editable)
        return;
    mylisttrns->UpdateFromInput(text(), -1);
}

bool TRNSTextEditor::Event_KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    return mylisttrns && mylisttrns->EditorKeyDown(key, modifiers, false, Editable);
}

void TRNSTextEditor::inputMethodEvent(QInputMethodEvent* event)
{
    // Composed text from an input method does not arrive as plain key presses, so a read-only cell
    // has to refuse it here.
    if (!Editable) {
        event->ignore();
        return;
    }
    SelectAllEditField::inputMethodEvent(event);
}

bool TRNSTextEditor::event(QEvent* e)
{
    // Qt reports the second press of a quick pair as a double click instead of a press, so it is
    // passed on here to be timed.
    if (e->type() == QEvent::MouseButtonDblClick) {
        auto* m = static_cast<QMouseEvent*>(e);
        raiseMouseDown(qint64(m->position().x()), qint64(m->position().y()));
    }
    return SelectAllEditField::event(e);
}

bool TRNSTextEditor::raiseMouseDown(qint64, qint64)
{
    const qint64 now = LBTransactionViewer::Ticks();
    if (now - lastClickTicks <= LBTransactionViewer::DoubleClickLimitTicks()) {
        // Cleared so that a third quick press is not paired with the second.
        lastClickTicks = 0;
        DoubleClick();
        return false;
    }
    lastClickTicks = now;
    return false;
}

bool TRNSTextEditor::_EditDuplicate_Action()
{
    if (mylisttrns)
        mylisttrns->DoDuplicate();
    return true;
}

void TRNSTextEditor::DoubleClick()
{
    if (mylisttrns)
        mylisttrns->EditSelectedTransactionInSeparateWindow();
}

void TRNSTextEditor::TellDeleteTransaction()
{
    // The register deletes its selected transaction (asking first) and drops the row.
    if (mylisttrns)
        mylisttrns->TellDeleteTransaction();
}

bool TRNSTextEditor::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("EditDuplicate"), Qt::CaseInsensitive) == 0)
        return _EditDuplicate_Action();
    return SelectAllEditField::handleMenuCommand(itemName);
}

void TRNSTextEditor::enableMenuItems()
{
    SelectAllEditField::enableMenuItems();
    MenuCommands::enable(QStringLiteral("EditDuplicate"));
}
