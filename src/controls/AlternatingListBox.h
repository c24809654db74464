#pragma once
#include "controls/LocalizedListBox.h"

#include <QColor>
#include <QStyledItemDelegate>
#include <QVector>
#include <functional>

class QPainter;
class AlternatingListBox;

// The cell drawing of an AlternatingListBox: each cell's background first (the list's shading
// and its paintCellBackground), then the usual cell; a cell whose background handler
// answered true is drawn without the selection highlight. A list that needs a delegate of
// its own derives it from this one.
class AlternatingListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit AlternatingListDelegate(AlternatingListBox* list);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    AlternatingListBox* m_list;
};

// The list box the windows place for their tables. On top of LocalizedListBox it
//   - sorts the columns marked in dateSortColumns by date and those marked in numberSortColumns by
//     number (a column marked in both sorts as dates); other columns sort as text,
//   - fills every row of even index white, down to the bottom of the list (the empty rows
//     below the last row included),
//   - with alternateColumnColors, shades the even cells of odd rows light gray and draws a
//     gray line at the right edge of every cell,
//   - with columnHighlighting, lets a click on a cell or heading choose a column instead
//     of a row, tints that column and announces it with ColumnSelectionChanged,
//   - tracks the row under the pointer (hoverRow).
// It passes its events on to the host through the handlers below (a missing handler
// answers false); a subclass overrides the raise...() hooks instead.
class AlternatingListBox : public LocalizedListBox {
    Q_OBJECT
public:
    explicit AlternatingListBox(QWidget* parent = nullptr);

    // ---- properties ------------------------------------------------------------------------
    QVector<bool> dateSortColumns;   // entry i true: column i sorts as dates
    QVector<bool> numberSortColumns; // entry i true: column i sorts as numbers
    bool alternateColumnColors = false;
    qint64 highlightedColumn = 0;
    bool columnHighlighting = false;
    bool grayBackground = false;
    // A key that moves by rows (Up, Down, Page Up, Page Down, Home, End) lands on this column
    // of the row it reaches (its own at the list's edge), so that what F2 or typing opens next
    // never depends on the cell where the last edit ended. -1: the column stays.
    int rowKeysColumn = -1;

    // ---- events relayed to the host ----------------------------------------------------------
    // (Open is inherited from LocalizedListBox and raised after the flag arrays are sized.)
    std::function<bool(qint64 row, qint64 column, qint64 x, qint64 y)> CellClick;
    std::function<void(qint64 column)> ColumnSelectionChanged;
    std::function<bool(qint64 column)> HeaderPressed;
    std::function<bool(qint64 x, qint64 y)> MouseDown;
    std::function<bool(const QString& key)> keyDown;
    // `g` paints one cell: its origin is the cell's top-left corner and it is clipped to
    // the cell, which is `width` x `height` pixels.
    std::function<bool(QPainter& g, int width, int height, qint64 row, qint64 column)> paintCellBackground;

    // ---- handlers ----------------------------------------------------------------------------
    // How row1 and row2 compare by `column` (result -1, 0 or 1 in ascending order); false
    // when the column is not typed or a row or the column is outside the list.
    bool compareRows(qint64 row1, qint64 row2, qint64 column, qint64& result);
    bool onKeyDown(const QString& key);
    bool onMouseDown(qint64 x, qint64 y);
    // Answers true to keep the list from sorting.
    bool onHeaderPressed(qint64 column);
    bool onCellClick(qint64 row, qint64 column, qint64 x, qint64 y);
    bool onCellBackgroundPaint(QPainter& g, int width, int height, qint64 row, qint64 column);

    // Gives a row the date key its `column` sorts by, as a date column reads it from the
    // cell's text (the day's first moment, in seconds since the epoch). A list that fills
    // many rows with dates it already knows spares reading every text back; the key is
    // dropped as soon as a cell of the row changes.
    static void presetDateSortKey(QTreeWidgetItem* item, int column, qint64 daySecsSinceEpoch);

    // Gives dateSortColumns and numberSortColumns one entry per column; entries already set are kept.
    void sizeSortColumns();
    // Repaints every cell.
    void repaintAllCells();

    // The row under the pointer (-1: none, or an empty row).
    int hoverRow() const { return m_hoverRow; }

    bool compareForSort(const QTreeWidgetItem* a, const QTreeWidgetItem* b, int column, int& result) const override;

signals:
    void hoverRowChanged(int row);

protected:
    // Sizes the flag arrays, then raises Open (a subclass handles Open by overriding
    // raiseOpen(), after these steps).
    void openingSteps() final;
    virtual bool raiseCellClick(qint64 row, qint64 column, qint64 x, qint64 y);
    virtual void raiseColumnSelectionChanged(qint64 column);
    virtual bool raiseHeaderPressed(qint64 column);
    virtual bool raiseMouseDown(qint64 x, qint64 y);
    virtual bool raiseKeyDown(const QString& key);
    virtual bool raiseCellBackgroundPaint(QPainter& g, int width, int height, qint64 row, qint64 column);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    enum KeyKind { NotTyped = 0, DateKey = 1, NumberKey = 2 };
    KeyKind kindOf(int column) const;
    // The sort key of a cell: whether it is a date (DateKey) and its value.
    LocalizedListRow::SortKey keyOf(const QTreeWidgetItem* item, int column, KeyKind kind) const;
    static int compareKeys(const LocalizedListRow::SortKey& a, const LocalizedListRow::SortKey& b, KeyKind kind);
    void headerPressed(int section);
    void headerClicked(int section);
    void setHoverRow(int row);
    int emptyRowHeight() const;

    int m_pressedSortSection = -1;
    Qt::SortOrder m_pressedSortOrder = Qt::AscendingOrder;
    int m_hoverRow = -1;
};
