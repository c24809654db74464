#pragma once
#include <QObject>
#include <Qt>
#include <functional>

class LocalizedListBox;
class QAbstractItemView;
class QEvent;
class QKeyEvent;
class QLineEdit;
class QString;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The keys of an in-place cell editor of a list (the register's cells, the transaction
// window's lines and every later list that edits its cells in place).
namespace CellKeys {

enum class Action { None, Left, Right, Up, Down, Confirm, Cancel, Delete };

// What a key asks of the list: Tab and Shift+Tab the next and previous cell, Return and
// Enter end the edit keeping it, Escape ends it dropping it, Ctrl+Delete (or
// Ctrl+Backspace) deletes the row. The arrows move by the arrowKeyMode preference: 0
// never (they move within the cell), 1 up and down, 2 left, right and up (Down opens a
// combo's list, in a text cell it moves too), 3 all four. In a combo cell Down moves only
// with 1 and 3. Any other key is the editor's own.
Action actionFor(int key, Qt::KeyboardModifiers modifiers, bool comboEditor, qint64 arrowKeyFunction);

// A key on a list of editable cells with no editor open: true when it opens the current
// cell's editor, F2, Return and Enter with nothing in `typed`, a printable character other
// than a space with that character (its first text) in `typed`. Shift and the keypad count
// as no modifier.
bool opensCellEditor(const QKeyEvent* key, QString& typed);

// Opens the line editor of `item`'s `column` in `list` (an editable item), or takes the one
// open there; a new editor gets `handler` (with itself as first argument) through a
// CellKeyRouter. The editor takes the focus with its whole text selected, so that typing
// replaces it, or holding `typed` when a key opened it. Null when no line editor opened.
QLineEdit* openLineEditor(QTreeWidget* list, QTreeWidgetItem* item, int column, const QString& typed,
                          const std::function<bool(QWidget*, int, Qt::KeyboardModifiers)>& handler);

// Ends the edit of `editor` in `list`: dropped (the cell keeps its text) or taken into the
// cell (the list's itemChanged follows).
void endLineEdit(QAbstractItemView* list, QWidget* editor, bool keep);

// A list of editable cells tabbed into (by Tab or Shift+Tab, `event` its FocusIn) with no row
// chosen chooses its first row's `column`, so that the keys work at once.
void chooseFirstRowOnTabIn(LocalizedListBox* list, const QEvent* event, int column);

} // namespace CellKeys

// Routes an editor's keys to its list before Qt's own handling, wherever Qt delivers them:
// to the editor itself, or, for an editable combo box, to the combo or its line edit (the
// combo holds the focus and passes keys to its line edit directly, past any filter on it).
// The handler answers true when it used the key; Tab and Shift+Tab never move the focus out
// of the editor, whatever the handler answers.
class CellKeyRouter : public QObject {
public:
    using Handler = std::function<bool(int key, Qt::KeyboardModifiers modifiers)>;

    // Installs the router on `editor` (it becomes the editor's child).
    static CellKeyRouter* install(QWidget* editor, Handler handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CellKeyRouter(QWidget* editor, Handler handler);
    Handler m_handler;
};
