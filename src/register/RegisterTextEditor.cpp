/*
 * Runs an in-place text field of the register that leaves the real work to the view owning it.
 * Changed text goes to `owningView`, keys are offered to it through the installed router, and a
 * double click or the duplicate and delete commands act on the view's selected row.
 * `isRowEditable` decides whether text is taken over. Without an owning view these handlers change
 * nothing.
 */
#include "register/RegisterTextEditor.h"

#include "controls/CellKeyRouter.h"

#include "platform/MenuCommands.h"
#include "register/RegisterView.h"

#include <QKeyEvent>

RegisterTextEditor::RegisterTextEditor(QWidget* parent) : SelectAllEditField(parent)
{
    setFrame(true);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    setPalette(p);
    connect(this, &QLineEdit::textChanged, this, [this] { onTextChanged(); });
    CellKeyRouter::install(this, [this](int key, Qt::KeyboardModifiers modifiers) { return handleKey(key, modifiers); });
}

void RegisterTextEditor::onTextChanged()
{
    // QLineEdit emits textChanged for text set by code too, so without the `isBeingLoaded` test
    // filling the field would come back as an edit.
    if (isBeingLoaded || !owningView || !isRowEditable)
        return;
    owningView->takeEditorText(text(), -1);
}

bool RegisterTextEditor::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    return owningView && owningView->handleEditorKey(key, modifiers, false, isRowEditable);
}

void RegisterTextEditor::inputMethodEvent(QInputMethodEvent* event)
{
    if (!isRowEditable) {
        // Text an input method types into a split's row is refused in words, as typed keys are.
        event->ignore();
        // Text still being composed has an empty commit string and passes silently; of committed
        // text, only the first UTF-16 unit is handed on as the key.
        if (owningView && !event->commitString().isEmpty())
            owningView->handleEditorKey(int(event->commitString().at(0).unicode()), Qt::NoModifier, false, false);
        return;
    }
    SelectAllEditField::inputMethodEvent(event);
}

bool RegisterTextEditor::event(QEvent* e)
{
    // Qt delivers the second press of a double click as this event instead of a press, so the
    // click timing must be fed from here.
    if (e->type() == QEvent::MouseButtonDblClick) {
        auto* m = static_cast<QMouseEvent*>(e);
        raiseMouseDown(qint64(m->position().x()), qint64(m->position().y()));
    }
    return SelectAllEditField::event(e);
}

bool RegisterTextEditor::raiseMouseDown(qint64, qint64)
{
    const qint64 now = RegisterView::ticksNow();
    if (now - lastClickTicks <= RegisterView::doubleClickLimitTicks()) {
        // Zero makes a third quick click start a new pair: with a limit of 500, presses at 1000,
        // 1300 and 1500 open the window once, at 1300.
        lastClickTicks = 0;
        onDoubleClicked();
        return false;
    }
    lastClickTicks = now;
    return false;
}

bool RegisterTextEditor::onDuplicateCommand()
{
    if (owningView)
        owningView->duplicateSelectedRow();
    // True even without a view, so the command counts as handled.
    return true;
}

void RegisterTextEditor::onDoubleClicked()
{
    if (owningView)
        owningView->editSelectedTransactionInWindow();
}

void RegisterTextEditor::deleteSelectedRow()
{
    // The register deletes its selected transaction (asking first) and drops the row.
    if (owningView)
        owningView->deleteSelectedRow();
}

bool RegisterTextEditor::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("EditDuplicate"), Qt::CaseInsensitive) == 0)
        return onDuplicateCommand();
    return SelectAllEditField::handleMenuCommand(itemName);
}

void RegisterTextEditor::enableMenuItems()
{
    SelectAllEditField::enableMenuItems();
    MenuCommands::enable(QStringLiteral("EditDuplicate"));
}
