#include "register/RegisterView.h"

#include "controls/CellKeyRouter.h"
#include "model/Globals.h"
#include "prefs/Preferences.h"
#include "register/RegisterComboEditor.h"
#include "register/RegisterTextEditor.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

// The register's keys: those of its cell editors (routed by CellKeyRouter), those of the list
// itself, and the hand-back of the keys from a transaction window it opened.

using namespace RegisterColumns;

bool RegisterView::handleEditorKey(int key, Qt::KeyboardModifiers modifiers, bool comboEditor, bool editable)
{
    using CellKeys::Action;
    if (isEditTransactionKey(key, modifiers)) {
        editSelectedTransactionInWindow();
        return true;
    }
    const Action action = CellKeys::actionFor(key, modifiers, comboEditor, Preferences::arrowKeyMode);
    switch (action) {
    case Action::Delete:
        deleteSelectedRow();
        return true;
    case Action::Confirm:
        confirmEdit();
        return true;
    case Action::Cancel:
        cancelEdit(false);
        return true;
    case Action::Left:
    case Action::Right:
    case Action::Up:
    case Action::Down: {
        static const char* const names[] = {"", "left", "right", "up", "down"};
        if (action == Action::Up || action == Action::Down)
            unmarkSavedRow(true);
        const bool moved = moveEdit(QString::fromLatin1(names[int(action)]));
        // Tab stays in the register even when the edit cannot move.
        return moved || key == Qt::Key_Tab || key == Qt::Key_Backtab;
    }
    case Action::None:
        break;
    }
    const bool modifierOnly = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta;
    if (editable && !modifierOnly && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        m_keyTypedInCell = true; // the editor's own key: a character, or a move of its caret
    if (editable || modifierOnly)
        return false;
    // A row of a transaction of several lines: the keys that move within a cell change nothing
    // (in a combo they would pick another entry); anything typed is refused.
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down
        || key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End)
        return comboEditor;
    refuseSplitEdit();
    return true;
}

void RegisterView::editSelectedTransactionInWindow()
{
    const bool newRow = isEditing && hasTypedChanges && editedTransactionID == -1;
    m_lastStoredNewID = 0;
    if (isEditing && hasTypedChanges && !saveRow(true, false))
        return;
    hideEditors();
    isEditing = false;
    currentEditRow = currentEditColumn = editedTransactionID = -2;
    hasTypedChanges = false;
    // A new row just stored opens as stored (the fresh entry row has the selection now).
    const int row = newRow && m_lastStoredNewID > 0 ? m_model->rowOfTransaction(m_lastStoredNewID) : listIndex();
    if (row < 0)
        return;
    setListIndex(row);
    const qint64 id = transactionIDAt(row);
    Globals::editTransaction(QVariant(id), viewedAccountID);
    // Once the window closes, the keys come back here.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->inherits("TransactionWindow") && top->isVisible()
            && top->property("transactionID").toLongLong() == id) {
            if (m_entryWindow)
                m_entryWindow->removeEventFilter(this);
            m_entryWindow = top;
            top->installEventFilter(this);
            break;
        }
    }
}

void RegisterView::openEntryRowKeepingView()
{
    if (isEditing && currentEditRow >= 0 && (editedTransactionID == -1 || hasTypedChanges)) {
        QWidget* editor = currentEditColumn == Payee || currentEditColumn == Account ? static_cast<QWidget*>(comboEditor)
                                                                                     : textEditor;
        openCellEditor(editedTransactionID, currentEditRow, currentEditColumn, true);
        if (editor->isVisible())
            editor->setFocus(Qt::OtherFocusReason);
        selectUntouchedEntryCell();
        return;
    }
    const int scroll = verticalScrollBar()->value();
    editEntryRow();
    if (!isEditing)
        return;
    verticalScrollBar()->setValue(scroll);
    openCellEditor(editedTransactionID, currentEditRow, currentEditColumn, true);
}

void RegisterView::takeKeys()
{
    setFocus(Qt::OtherFocusReason);
    openEntryRowKeepingView();
}

void RegisterView::selectUntouchedEntryCell()
{
    // Nothing typed into the entry row yet: the next key replaces what its cell proposes, as
    // when it opened (a click that put the caret in, or a list that popped up over the editor,
    // took its selection away). A row being typed keeps its caret: a key typed into a cell
    // counts as much as a cell changed.
    if (!isEditing || editedTransactionID != -1 || hasTypedChanges || m_keyTypedInCell)
        return;
    QWidget* focus = window()->focusWidget();
    if (focus && focus == textEditor)
        textEditor->selectAll();
    else if (focus && (focus == comboEditor || comboEditor->isAncestorOf(focus)) && comboEditor->lineEdit())
        comboEditor->lineEdit()->selectAll();
}

bool RegisterView::holdsWindowKeys() const
{
    const QWidget* focus = window()->focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

bool RegisterView::eventFilter(QObject* watched, QEvent* event)
{
    // Another window comes in front of the entry row's open cell: whenever the keys come back
    // (at once or once the window system has caught up), a row nothing was typed into takes
    // what is typed next in place of what its cell proposes.
    if ((watched == textEditor || watched == comboEditor) && event->type() == QEvent::FocusOut
        && static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason)
        selectUntouchedEntryCell();
    // The window closed (a window minimised stays visible and keeps what it is doing).
    if (watched == m_entryWindow && event->type() == QEvent::Hide && !m_entryWindow->isVisible()) {
        m_entryWindow->removeEventFilter(this);
        m_entryWindow = nullptr;
        // However it closed (OK, Cancel, Escape, Don't Save), the row it showed is done with:
        // what is typed next starts a new row here, in the entry row opened now. The row it
        // showed stays as it is (marked, when the window stored it). An edit typed here while
        // the window was open goes on where it was.
        window()->activateWindow();
        takeKeys();
    }
    return QTableView::eventFilter(watched, event);
}

bool RegisterView::handleKey(const QString& key, Qt::KeyboardModifiers modifiers)
{
    const QChar c = key.isEmpty() ? QChar() : key.at(0);
    // Ctrl+Delete or Ctrl+Backspace, and Delete on a selected row of the list itself (an open
    // cell editor keeps its own Delete), delete the row after the delete command's question.
    const bool onRow = c == QChar(127) && hasFocus() && listIndex() >= 0;
    if (((c == QChar(127) || c == QChar(8)) && (modifiers & Qt::ControlModifier)) || onRow) {
        deleteSelectedRow();
        return true;
    }
    return false;
}

void RegisterView::keyPressEvent(QKeyEvent* event)
{
    if (isEditTransactionKey(event->key(), event->modifiers())) {
        editSelectedTransactionInWindow();
        event->accept();
        return;
    }
    QString key = event->text();
    if (event->key() == Qt::Key_Delete)
        key = QString(QChar(127));
    else if (event->key() == Qt::Key_Backspace)
        key = QString(QChar(8));
    if (handleKey(key, event->modifiers()) || beginEditFromKey(event)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool RegisterView::beginEditFromKey(QKeyEvent* event)
{
    if (textEditor->isVisible() || comboEditor->isVisible())
        return false;
    const Qt::KeyboardModifiers held = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (held != Qt::NoModifier)
        return false;
    const int key = event->key();
    const QString text = event->text();
    const bool opens = key == Qt::Key_F2 || key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool typed = !opens && !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace();
    if (!opens && !typed)
        return false;
    int row = keyRow();
    if (row < 0)
        return false;
    const qint64 id = transactionIDAt(row);
    // Typed changes of another row are saved first, as on moving to another row.
    if (isEditing && hasTypedChanges && id != editedTransactionID) {
        if (!saveRow(true, true))
            return true;
        hasTypedChanges = false;
        row = m_model->rowOfTransaction(id); // where the save left it
        if (row < 0)
            return true;
    }
    unmarkSavedRow(id != -1);
    // A new row is typed from its date on; another row opens in the cell edited last.
    const bool entryRowGoesOn = isEditing && hasTypedChanges && editedTransactionID == -1;
    const qint64 column = transactionIDAt(row) == -1 && !entryRowGoesOn ? qint64(Date) : m_keyEditColumn;
    setListIndex(row);
    openCellEditor(transactionIDAt(row), row, column, false);
    if (typed) {
        // The character goes to the editor now holding the focus, replacing its selected text.
        QWidget* editor = column == Payee || column == Account ? static_cast<QWidget*>(comboEditor) : textEditor;
        if (editor->isVisible()) {
            QKeyEvent again(QEvent::KeyPress, key, event->modifiers(), text, event->isAutoRepeat());
            QApplication::sendEvent(editor, &again);
        }
    }
    return true;
}

int RegisterView::keyRow() const
{
    const int row = listIndex() >= 0 ? listIndex() : m_model->rowOfTransaction(-1);
    return row >= 0 && row < listCount() ? row : -1;
}

void RegisterView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    const bool byKeys = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (byKeys) {
        // An open cell editor takes the keys it was given before the register was left.
        for (QWidget* editor : {static_cast<QWidget*>(textEditor), static_cast<QWidget*>(comboEditor)}) {
            if (editor->isVisible()) {
                editor->setFocus(event->reason());
                return;
            }
        }
        // Arrived by the keyboard: the row the keys work on shows (the entry row when none is
        // chosen, so that typing begins a new row there).
        const int row = keyRow();
        if (row >= 0) {
            if (listIndex() < 0)
                setListIndex(row);
            scrollTo(m_model->index(row, Date));
        }
    }
    viewport()->update();
}

void RegisterView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}
