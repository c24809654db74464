/*
 * Supports editing list cells from the keyboard: it decides which key opens an editor, opens a
 * line editor in a tree list, names the action a key stands for, and ends the edit. openLineEditor
 * installs a CellKeyRouter on the new editor, and the router offers each key press to the caller's
 * handler before the editor sees it. The handler can use actionFor to interpret the key and
 * endLineEdit to finish. The router itself uses actionFor to claim keys from window shortcuts.
 */
#include "controls/CellKeyRouter.h"

#include "controls/LocalizedListBox.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QFocusEvent>
#include <QTreeWidget>
#include <QKeyEvent>
#include <QLineEdit>

namespace CellKeys {

bool opensCellEditor(const QKeyEvent* key, QString& typed)
{
    // An empty typed with the answer true means "edit the present value"; openLineEditor then
    // selects the whole text.
    typed.clear();
    // Shift is allowed for capitals and the keypad flag for its digits; with Ctrl, Alt or Meta
    // held the key opens nothing.
    const Qt::KeyboardModifiers held = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (held != Qt::NoModifier)
        return false;
    if (key->key() == Qt::Key_F2 || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        return true;
    const QString text = key->text();
    // Keys without text, control characters and Space do not open an editor.
    if (text.isEmpty() || !text.at(0).isPrint() || text.at(0).isSpace())
        return false;
    typed = text;
    return true;
}

QLineEdit* openLineEditor(QTreeWidget* list, QTreeWidgetItem* item, int column, const QString& typed,
                          const std::function<bool(QWidget*, int, Qt::KeyboardModifiers)>& handler)
{
    list->setCurrentItem(item, column); // closes an editor open on another cell
    auto* editor = qobject_cast<QLineEdit*>(list->indexWidget(list->currentIndex()));
    // An editor already open on this cell is reused without a second router, which would offer
    // unused keys to the handler twice.
    if (!editor) {
        list->editItem(item, column);
        editor = qobject_cast<QLineEdit*>(list->indexWidget(list->currentIndex()));
        if (!editor)
            return nullptr;
        // The keys that move and end the edit go to the window before the list's own
        // handling (installed after the list's, so it sees them first).
        CellKeyRouter::install(editor, [editor, handler](int key, Qt::KeyboardModifiers modifiers) {
            // The router is a child of the editor and dies with it, so the captured pointer does
            // not outlive its target.
            return handler(editor, key, modifiers);
        });
    }
    editor->setFocus(Qt::OtherFocusReason);
    // Typed text replaces the old value, so the key that opened the editor is not lost.
    if (typed.isEmpty())
        editor->selectAll();
    else
        editor->setText(typed);
    return editor;
}

void endLineEdit(QAbstractItemView* list, QWidget* editor, bool keep)
{
    QAbstractItemDelegate* delegate = list->itemDelegate();
    // The commit has to come first: the view reads the value out of the editor, and closing gives
    // the editor up.
    if (keep)
        emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, keep ? QAbstractItemDelegate::NoHint : QAbstractItemDelegate::RevertModelCache);
}

// arrows sets which arrow keys act: 0 none, 1 Up and Down, above 1 also Left and Right. In a combo
// editor Down acts for 1 and 3, so with 2 Up leaves the cell while Down stays with the combo box.
Action actionFor(int key, Qt::KeyboardModifiers modifiers, bool comboEditor, qint64 arrows)
{
    switch (key) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Without Ctrl these keys go on deleting characters in the editor.
        return modifiers.testFlag(Qt::ControlModifier) ? Action::Delete : Action::None;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Action::Confirm;
    case Qt::Key_Escape:
        return Action::Cancel;
    case Qt::Key_Tab:
        return modifiers.testFlag(Qt::ShiftModifier) ? Action::Left : Action::Right;
    case Qt::Key_Backtab:
        return Action::Left;
    case Qt::Key_Left:
        return arrows > 1 ? Action::Left : Action::None;
    case Qt::Key_Right:
        return arrows > 1 ? Action::Right : Action::None;
    case Qt::Key_Up:
        return arrows > 0 ? Action::Up : Action::None;
    case Qt::Key_Down:
        if (comboEditor)
            return arrows == 1 || arrows == 3 ? Action::Down : Action::None;
        return arrows > 0 ? Action::Down : Action::None;
    default:
        return Action::None;
    }
}

void chooseFirstRowOnTabIn(LocalizedListBox* list, const QEvent* event, int column)
{
    if (event->type() != QEvent::FocusIn)
        return;
    const auto reason = static_cast<const QFocusEvent*>(event)->reason();
    // Focus gained by a click or from code selects nothing, an existing selection is kept, and an
    // empty list has no row 0 to choose.
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && list->listIndex() < 0
        && list->listCount() > 0)
        list->setCurrentItem(list->Row(0), column);
}

} // namespace CellKeys

CellKeyRouter::CellKeyRouter(QWidget* editor, Handler handler) : QObject(editor), m_handler(std::move(handler)) {}

CellKeyRouter* CellKeyRouter::install(QWidget* editor, Handler handler)
{
    auto* router = new CellKeyRouter(editor, std::move(handler));
    editor->installEventFilter(router);
    // An editable combo box contains a line edit of its own, which is watched as well so that keys
    // delivered to it reach the handler.
    if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(router);
    return router;
}

bool CellKeyRouter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto* k = static_cast<QKeyEvent*>(event);
    const int key = k->key();
    const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    if (type == QEvent::ShortcutOverride) {
        // The keys that end or move the edit belong to the editor, not to a window shortcut
        // (a dialog's Escape, a menu's Return).
        const CellKeys::Action a = CellKeys::actionFor(key, k->modifiers(), false, 0);
        // Tab is tested separately because actionFor reports it as Left or Right. Accepting the
        // override makes Qt deliver the key as a normal KeyPress, which then comes back through
        // this filter.
        if (a == CellKeys::Action::Confirm || a == CellKeys::Action::Cancel || a == CellKeys::Action::Delete || tab)
            k->accept();
        return false;
    }
    const bool used = m_handler && m_handler(key, k->modifiers());
    // Tab is consumed even when the handler has no use for it, or Qt would move the focus out of
    // the editor.
    if (used || tab) {
        k->accept();
        return true;
    }
    return false;
}
