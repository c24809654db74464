#pragma once
#include "controls/AlternatingListBox.h"
#include "controls/TextFit.h"

#include <QPointer>
#include <functional>

class QComboBox;
class QLabel;
class SplitTextEditor;
class SplitComboEditor;

// The line list of the transaction window. Every row is one line of the transaction:
// payee, amount, the line's own account ("From Account"), check number, memo, payment
// method and a narrow last column that shows the delete mark and carries the line's state
// ("nochange", "change", "error" or empty for a line as loaded) as its text and the line's
// Transactions ID (-1 while not stored) as its tag.
//
// The list never edits a cell itself: the window's two editors are laid over one cell at a
// time (editCell), and every change typed into them is written into the cell at once.
class SplitLineList : public AlternatingListBox {
    Q_OBJECT
public:
    enum Column { ColPayee = 0, ColAmount = 1, ColAccount = 2, ColNum = 3, ColMemo = 4, ColPmtMeth = 5, ColState = 6 };

    explicit SplitLineList(QWidget* parent = nullptr);

    // ---- properties set by the window --------------------------------------------------------
    QPointer<SplitTextEditor> textEditor;
    QPointer<SplitComboEditor> comboEditor;
    qint64 currentEditRow = -2;
    qint64 currentEditColumn = -2;
    bool isEditing = false;
    QPointer<QComboBox> toAccountBox;
    QPointer<QLabel> totalLabel;
    // The window's currency box: the summary sentence names the currency chosen there.
    QPointer<QComboBox> currencyBox;

    // ---- events raised to the window ---------------------------------------------------------
    std::function<void(qint64 lineID)> rowDeleted;
    std::function<void()> backToDateRequested;

    // ---- operations --------------------------------------------------------------------------
    // Appends an untouched blank line and refreshes the summary (the argument has no effect).
    void addBlankLine(bool unused);
    // Places the editor of the column over the cell, loads it and gives it the focus; with
    // onlyMove, only moves the editor of an edit in progress (nothing when none is).
    void editCell(qint64 row, qint64 column, bool onlyMove);
    // Writes an editor's text (and for the payee and account cells the chosen ID) into the
    // cell being edited, marks the line changed and refreshes the summary.
    void takeEditorText(const QString& text, qint64 id);
    // Hides both editors and ends the edit.
    void hideEditors();
    // Moves the edit to a neighbouring cell: "left", "right", "up" or "down" (true); any other
    // direction does nothing (false).
    bool moveEdit(const QString& direction);
    // The account ID of the To account named by toAccountBox's text: -1 for an empty text,
    // -2 when no row matches, -3 when none matches while the list waits for a busy file (the
    // name may be on file). A row whose name equals the text (letter case ignored) wins,
    // else the first row that begins with it; the match is selected in the combo box.
    qint64 findToAccount();
    // Announces the removal of the row (rowDeleted); true when it may be removed.
    bool checkDelete(qint64 row);
    // Rewrites the summary sentence in totalLabel.
    void updateSummary();
    // Puts the person's name and ID into the row's Payee cell.
    void putPersonIn(qint64 personID, qint64 row);

    // The summary sentence for the current lines and To box (what updateSummary shows).
    QString summarySentence();
    // Whether a row is an untouched blank line (drawn grey and italic).
    bool isUntouchedBlank(int row) const;
    // How wide the list must be to show every line whole in the window's type: each column as
    // wide as its heading and the text of every line (the first line in bold, untouched blank
    // lines in italics).
    int neededWidth() const;
    // Sizes the columns to what the lines hold, now: the fixed columns show their texts whole,
    // Payee, From Account and Memo share the rest (TextFit::shareColumnsInType), in smaller type
    // where the list is too narrow for every line whole. Changes to the lines size them again by
    // themselves once the change is done, after asking the window for the width they need.
    void fitColumnsToLines();
    // Asked, once a change of the lines is done, for the pixels the list lacks to show every
    // line whole in the window's type (the window grows as far as its screen allows).
    std::function<void(int missing)> wantsWidth;
    // The money text of an amount as the lines show it.
    static QString moneyText(double amount);
    static QString payeePlaceholder();
    static QString accountPlaceholder();

    // The key handling of both editors; true when the key was consumed. `fromComboEditor` tells
    // which editor asks (Down stays in the combo editor with arrow mode 2).
    bool editorKeyDown(int key, Qt::KeyboardModifiers modifiers, bool fromComboEditor);

protected:
    void raiseOpen() override;
    bool raiseMouseDown(qint64 x, qint64 y) override;
    bool raiseHeaderPressed(qint64 column) override;
    bool raiseCellBackgroundPaint(QPainter& g, int width, int height, qint64 row, qint64 column) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Hides an editor; when it holds the focus, the focus goes to the lines first, never on to
    // the window's next control.
    void putAway(QWidget* editor);
    void applyColumnWidths();
    // Sizes the columns again once the present change of the lines is done.
    void fitColumnsLater();
    // The frame and the vertical scroll bar: what of the list's width the columns cannot use.
    int chromeWidth() const;
    // What a cell keeps beside its text.
    int cellMargin() const;
    // The width a fixed column has at least in `type` (0 for a shared one).
    int fixedWidth(int column, const QFont& type) const;
    // Each column's room for its heading and the lines' texts in `type`.
    QVector<TextFit::ColumnRoom> columnRooms(const QFont& type) const;
    QWidget* editorHost() const;
    // The line a key typed into the list with no cell open begins: the one after the line
    // edited last; after the last line, a blank line (that one itself while nothing is typed
    // into it).
    int lineAfterEdit();
    bool m_fitQueued = false;
    // The type the lines are shown in where they fit: the window's.
    QFont windowType() const;
    bool m_fittingType = false; // applyColumnWidths is giving the list its type
};
