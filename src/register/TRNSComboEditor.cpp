/*
 * Turns what the user types or picks in an editable combo box into updates of one register cell,
 * and turns navigation keys and double clicks into register commands. Events of the inner line
 * edit pass through the event filter first; what it lets through reaches the line edit or the
 * combo. Text changes go through Event_TextChanged, which looks for a matching list row and hands
 * name and tag to mylisttrns. setEditCell has to name the cell beforehand, since changes for
 * another cell are dropped. While Editable is false, the handlers swallow input that could alter
 * the entry.
 */
#include "register/TRNSComboEditor.h"

#include "controls/TypeAhead.h"
#include "model/Globals.h"
#include "model/localizations.h"
#include "platform/MenuCommands.h"
#include "platform/Prompter.h"
#include "prefs/ModPrefs.h"
#include "register/LBTransactionViewer.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace {
QString loc(const char* text) { return localizations::getlocalstring(QString::fromUtf8(text)); }
}

TRNSComboEditor::TRNSComboEditor(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    // Without this, Enter would add the typed text to the list as a new entry.
    setInsertPolicy(QComboBox::NoInsert);
    // Completion follows TypeAhead (an exact name first), not the completer's own order.
    setCompleter(nullptr);
    setMaxVisibleItems(15);
    lineEdit()->installEventFilter(this);
    // textEdited fires for the user's edits only, so text set by code does not come back in here.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (loadingme || !Editable)
            return;
        Event_TextChanged(TypeAhead::completeInline(this, text, m_lastTyped));
    });
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (loadingme || !Editable)
            return;
        // A picked entry counts as typed in full, so the next completion compares against the
        // whole name.
        m_lastTyped = currentText();
        Event_TextChanged(currentText());
    });
}

// On a match, name gets the list's own spelling and tag the row's data; without one, both keep the
// caller's values.
bool TRNSComboEditor::findrowfromname(qint64& tag, QString& name) const
{
    const QStringList names = TypeAhead::rowNames(this);
    const int row = TypeAhead::findRow(names, TypeAhead::typedPart(this));
    if (row < 0)
        return false;
    tag = itemData(row).toLongLong();
    name = names.at(row);
    return true;
}

void TRNSComboEditor::setEditCell(qint64 row, qint64 column)
{
    editRow = row;
    editColumn = column;
    m_lastTyped.clear();
}

void TRNSComboEditor::Event_TextChanged(const QString& text)
{
    if (loadingme || !mylisttrns || !Editable)
        return;
    // A late signal from a cell the register has already left must not write into the cell being
    // edited now.
    if (mylisttrns->CurrentEditRow != editRow || mylisttrns->CurrentEditColumn != editColumn)
        return;
    qint64 tag = -1;
    QString name;
    if (findrowfromname(tag, name))
        mylisttrns->UpdateFromInput(name, tag);
    else
        mylisttrns->UpdateFromInput(text, -1);
}

// True means the key is used up; false lets the line edit and then the combo have it.
bool TRNSComboEditor::Event_KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (!mylisttrns)
        return false;
    const bool control = modifiers & Qt::ControlModifier;
    // Tested ahead of the editor's own keys, so Ctrl+Backspace deletes the transaction and not the
    // word before the caret.
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && control) {
        TellDeleteTransaction();
        return true;
    }
    if (key == Qt::Key_Enter || key == Qt::Key_Return) {
        DoConfirmInput();
        return true;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return mylisttrns->MoveEdit(key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier) ? QStringLiteral("left")
                                                                                              : QStringLiteral("right"));
    if (key == Qt::Key_Escape) {
        mylisttrns->InputCancelled(false);
        return true;
    }
    // With 1, Up and Down leave the cell; with 2, Left, Right and Up do, while Down stays with the
    // combo; with 3, all four do; with 0, none.
    const qint64 arrows = ModPrefs::ArrowKeyFunction;
    bool moved = false;
    bool asked = false;
    if (key == Qt::Key_Left && arrows > 1) {
        asked = true;
        moved = mylisttrns->MoveEdit(QStringLiteral("left"));
    } else if (key == Qt::Key_Right && arrows > 1) {
        asked = true;
        moved = mylisttrns->MoveEdit(QStringLiteral("right"));
    } else if (key == Qt::Key_Up && arrows > 0) {
        asked = true;
        moved = mylisttrns->MoveEdit(QStringLiteral("up"));
    } else if (key == Qt::Key_Down && (arrows == 1 || arrows == 3)) {
        asked = true;
        moved = mylisttrns->MoveEdit(QStringLiteral("down"));
    }
    if (asked && moved)
        return true;
    // Pressing Shift or Ctrl alone must not bring up the message below.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta)
        return false;
    // An arrow whose move was refused also ends here and acts inside the editor.
    if (Editable)
        return asked ? moved : false;
    // A row of a transaction of several lines: the arrows may not pick another entry either.
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down
        || key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End)
        return true;
    prompter().msgBox(loc("You cannot edit split transactions here!"),
                      loc("Double click the transaction to edit it in a separate window."), window());
    return true;
}

bool TRNSComboEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Keys reach the editable combo through its line edit, which has the focus; a key the line
    // edit leaves goes on to the combo box's own handling (its list).
    if (watched == lineEdit()) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(event);
            if (Event_KeyDown(k->key(), k->modifiers()))
                return true;
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (mouseDown())
                return true;
            break;
        case QEvent::Wheel:
            if (!Editable)
                return true;
            break;
        // Composed text arrives without a key press, so the key check alone would not stop it.
        case QEvent::InputMethod:
            if (!Editable)
                return true;
            break;
        default:
            break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void TRNSComboEditor::keyPressEvent(QKeyEvent* event)
{
    // On a row that cannot be edited, no key may pick another entry of the list.
    if (!Editable && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) {
        // Accepting keeps the key from travelling on to the parent widget.
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TRNSComboEditor::wheelEvent(QWheelEvent* event)
{
    if (!Editable) {
        event->accept();
        return;
    }
    QComboBox::wheelEvent(event);
}

void TRNSComboEditor::mousePressEvent(QMouseEvent* event)
{
    if (mouseDown()) {
        event->accept();
        return;
    }
    QComboBox::mousePressEvent(event);
}

// Detects double clicks by time between presses. With a limit of 500, presses at 10000 and 10300
// make a pair; the reset to 0 makes one at 10400 start afresh. A single press is swallowed only
// when the cell is not editable.
bool TRNSComboEditor::mouseDown()
{
    const qint64 now = LBTransactionViewer::Ticks();
    if (now - lastClickTicks <= LBTransactionViewer::DoubleClickLimitTicks()) {
        lastClickTicks = 0;
        DoubleClick();
        return true;
    }
    lastClickTicks = now;
    return !Editable;
}

bool TRNSComboEditor::_EditDuplicate_Action()
{
    if (mylisttrns)
        mylisttrns->DoDuplicate();
    return true;
}

void TRNSComboEditor::DoConfirmInput()
{
    if (mylisttrns)
        mylisttrns->InputConfirmed();
}

void TRNSComboEditor::TellDeleteTransaction()
{
    // The register deletes its selected transaction (asking first) and drops the row.
    if (mylisttrns)
        mylisttrns->TellDeleteTransaction();
}

void TRNSComboEditor::DoubleClick()
{
    if (mylisttrns)
        mylisttrns->EditSelectedTransactionInSeparateWindow();
}

bool TRNSComboEditor::handleMenuCommand(const QString& itemName)
{
    // The name matches in any case; false tells the caller that the command was not handled here.
    if (itemName.compare(QLatin1String("EditDuplicate"), Qt::CaseInsensitive) == 0)
        return _EditDuplicate_Action();
    return false;
}

void TRNSComboEditor::enableMenuItems() { MenuCommands::enable(QStringLiteral("EditDuplicate")); }
