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
    connect(this, &QLineEdit::textChanged, this, [this] { Event_TextChange(); });
    CellKeyRouter::install(this, [this](int key, Qt::KeyboardModifiers modifiers) { return Event_KeyDown(key, modifiers); });
}

void RegisterTextEditor::Event_TextChange()
{
    if (loadingme || !mylisttrns || !Editable)
        return;
    mylisttrns->UpdateFromInput(text(), -1);
}

bool RegisterTextEditor::Event_KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    return mylisttrns && mylisttrns->EditorKeyDown(key, modifiers, false, Editable);
}

void RegisterTextEditor::inputMethodEvent(QInputMethodEvent* event)
{
    if (!Editable) {
        event->ignore();
        return;
    }
    SelectAllEditField::inputMethodEvent(event);
}

bool RegisterTextEditor::event(QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick) {
        auto* m = static_cast<QMouseEvent*>(e);
        raiseMouseDown(qint64(m->position().x()), qint64(m->position().y()));
    }
    return SelectAllEditField::event(e);
}

bool RegisterTextEditor::raiseMouseDown(qint64, qint64)
{
    const qint64 now = RegisterView::Ticks();
    if (now - lastClickTicks <= RegisterView::DoubleClickLimitTicks()) {
        lastClickTicks = 0;
        DoubleClick();
        return false;
    }
    lastClickTicks = now;
    return false;
}

bool RegisterTextEditor::_EditDuplicate_Action()
{
    if (mylisttrns)
        mylisttrns->DoDuplicate();
    return true;
}

void RegisterTextEditor::DoubleClick()
{
    if (mylisttrns)
        mylisttrns->EditSelectedTransactionInSeparateWindow();
}

void RegisterTextEditor::TellDeleteTransaction()
{
    // The register deletes its selected transaction (asking first) and drops the row.
    if (mylisttrns)
        mylisttrns->TellDeleteTransaction();
}

bool RegisterTextEditor::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("EditDuplicate"), Qt::CaseInsensitive) == 0)
        return _EditDuplicate_Action();
    return SelectAllEditField::handleMenuCommand(itemName);
}

void RegisterTextEditor::enableMenuItems()
{
    SelectAllEditField::enableMenuItems();
    MenuCommands::enable(QStringLiteral("EditDuplicate"));
}
