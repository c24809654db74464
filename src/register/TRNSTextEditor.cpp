#include "register/TRNSTextEditor.h"

#include "model/localizations.h"
#include "platform/MenuCommands.h"
#include "platform/Prompter.h"
#include "prefs/ModPrefs.h"
#include "register/LBTransactionViewer.h"

#include <QKeyEvent>

namespace {
QString loc(const char* text) { return localizations::getlocalstring(QString::fromUtf8(text)); }
}

TRNSTextEditor::TRNSTextEditor(QWidget* parent) : SelectAllEditField(parent)
{
    setFrame(true);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    setPalette(p);
    connect(this, &QLineEdit::textChanged, this, [this] { Event_TextChange(); });
}

void TRNSTextEditor::Event_TextChange()
{
    if (loadingme || !mylisttrns || !Editable)
        return;
    mylisttrns->UpdateFromInput(text(), -1);
}

bool TRNSTextEditor::Event_KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (!mylisttrns)
        return false;
    const bool control = modifiers & Qt::ControlModifier;
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && control) {
        TellDeleteTransaction();
        return true;
    }
    if (key == Qt::Key_Enter || key == Qt::Key_Return) {
        mylisttrns->InputConfirmed();
        return true;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return mylisttrns->MoveEdit(key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier) ? QStringLiteral("left")
                                                                                              : QStringLiteral("right"));
    if (key == Qt::Key_Escape) {
        mylisttrns->InputCancelled(false);
        return true;
    }
    const qint64 arrows = ModPrefs::ArrowKeyFunction;
    if (key == Qt::Key_Left)
        return arrows > 1 ? mylisttrns->MoveEdit(QStringLiteral("left")) : false;
    if (key == Qt::Key_Right)
        return arrows > 1 ? mylisttrns->MoveEdit(QStringLiteral("right")) : false;
    if (key == Qt::Key_Up)
        return arrows > 0 ? mylisttrns->MoveEdit(QStringLiteral("up")) : false;
    if (key == Qt::Key_Down)
        return arrows > 0 ? mylisttrns->MoveEdit(QStringLiteral("down")) : false;
    if (Editable)
        return false;
    // Modifier keys alone change nothing.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta)
        return false;
    prompter().msgBox(loc("You cannot edit split transactions here!"),
                      loc("Double click the transaction to edit it in a separate window."), window());
    return true;
}

void TRNSTextEditor::keyPressEvent(QKeyEvent* event)
{
    if (Event_KeyDown(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    SelectAllEditField::keyPressEvent(event);
}

void TRNSTextEditor::inputMethodEvent(QInputMethodEvent* event)
{
    if (!Editable) {
        event->ignore();
        return;
    }
    SelectAllEditField::inputMethodEvent(event);
}

bool TRNSTextEditor::event(QEvent* e)
{
    // Tab never moves the focus: it moves the edit to the neighbouring cell.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            Event_KeyDown(k->key(), k->modifiers());
            return true;
        }
    }
    if (e->type() == QEvent::MouseButtonDblClick) {
        auto* m = static_cast<QMouseEvent*>(e);
        raiseMouseDown(qint64(m->position().x()), qint64(m->position().y()));
        return SelectAllEditField::event(e);
    }
    return SelectAllEditField::event(e);
}

bool TRNSTextEditor::raiseMouseDown(qint64, qint64)
{
    const qint64 now = LBTransactionViewer::Ticks();
    if (now - lastClickTicks <= LBTransactionViewer::DoubleClickLimitTicks()) {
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
