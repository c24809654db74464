/*
 * Paints, sorts and routes input for a table whose columns can compare as dates or numbers. Mouse
 * presses, keys and heading clicks are offered to the handlers first, and the built-in behavior
 * follows when they answer false. Typed comparisons go through compareForSort(), which works on
 * keys cached in the rows. The delegate and paintEvent() share onCellBackgroundPaint(), so filled
 * and empty rows are shaded alike.
 */
#include "controls/AlternatingListBox.h"

#include "app/App.h"
#include "controls/LocalizedKeys.h"
#include "model/ValueText.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

AlternatingListDelegate::AlternatingListDelegate(AlternatingListBox* list) : QStyledItemDelegate(list), m_list(list) {}

void AlternatingListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect cell = option.rect;
    // The background code expects the cell's corner at 0,0. The painter is restored before the
    // usual drawing, which works from option.rect in viewport coordinates.
    painter->save();
    painter->setClipRect(cell);
    painter->translate(cell.topLeft());
    const bool handled =
        m_list->onCellBackgroundPaint(*painter, cell.width(), cell.height(), index.row(), index.column());
    painter->restore();
    QStyleOptionViewItem opt(option);
    // Otherwise the base class would paint the selection color over the background the handler has
    // drawn.
    if (handled)
        opt.state &= ~QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, opt, index);
}

AlternatingListBox::AlternatingListBox(QWidget* parent) : LocalizedListBox(parent)
{
    setItemDelegate(new AlternatingListDelegate(this));
    // Without tracking, move events arrive only while a button is held, and the hover row would
    // not follow the pointer.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header(), &QHeaderView::sectionPressed, this, &AlternatingListBox::headerPressed);
    connect(header(), &QHeaderView::sectionClicked, this, &AlternatingListBox::headerClicked);
}

void AlternatingListBox::openingSteps()
{
    App().addToMethodTrail(QStringLiteral("0001103"));
    sizeSortColumns();
    raiseOpen();
}

void AlternatingListBox::sizeSortColumns()
{
    App().addToMethodTrail(QStringLiteral("0001107"));
    const int columns = columnCount();
    // Resizing also drops the entries of columns that no longer exist.
    dateSortColumns.resize(columns);   // new entries are false
    numberSortColumns.resize(columns);
}

void AlternatingListBox::repaintAllCells()
{
    App().addToMethodTrail(QStringLiteral("0001109"));
    viewport()->update();
}

// ---- typed sorting -------------------------------------------------------------------------

AlternatingListBox::KeyKind AlternatingListBox::kindOf(int column) const
{
    if (column < 0)
        return NotTyped;
    // A column past the end of the array counts as unmarked, so flags have no effect until the
    // arrays reach that column.
    if (column < dateSortColumns.size() && dateSortColumns.at(column))
        return DateKey;
    if (column < numberSortColumns.size() && numberSortColumns.at(column))
        return NumberKey;
    return NotTyped;
}

LocalizedListRow::SortKey AlternatingListBox::keyOf(const QTreeWidgetItem* item, int column, KeyKind kind) const
{
    const auto* row = dynamic_cast<const LocalizedListRow*>(item);
    // A row holds a single key, for one column and kind. While it matches, a sort reads each text
    // once instead of at every comparison; sorting by another column replaces it. Items that are
    // not a LocalizedListRow have nowhere to keep a key and are read each time.
    if (row && row->sortKey.column == column && row->sortKey.kind == kind)
        return row->sortKey;
    const QString text = item->text(column);
    LocalizedListRow::SortKey key;
    key.column = column;
    key.kind = kind;
    if (kind == DateKey) {
        QDateTime date;
        key.valid = ValueText::parseDate(text, date, false);
        // The 0 of an unreadable date is also the value of the epoch itself, so compareKeys() has
        // to look at valid before it looks at value.
        key.value = key.valid ? static_cast<double>(date.toSecsSinceEpoch()) : 0;
    } else {
        key.valid = true;
        key.value = ValueText::readNumber(text); // an empty cell reads as 0
    }
    if (row)
        row->sortKey = key;
    return key;
}

void AlternatingListBox::presetDateSortKey(QTreeWidgetItem* item, int column, qint64 daySecsSinceEpoch)
{
    auto* row = dynamic_cast<LocalizedListRow*>(item);
    if (!row)
        return;
    // This fills the row's only key slot, so presetting a second column replaces the first. The
    // value must equal what keyOf() would read from the text, or preset rows and parsed rows would
    // sort inconsistently. Call it after the row's cells are filled, since changing a cell drops
    // the key.
    row->sortKey.column = column;
    row->sortKey.kind = DateKey;
    row->sortKey.valid = true;
    row->sortKey.value = static_cast<double>(daySecsSinceEpoch);
}

int AlternatingListBox::compareKeys(const LocalizedListRow::SortKey& a, const LocalizedListRow::SortKey& b, KeyKind kind)
{
    if (kind == DateKey) {
        if (a.valid && !b.valid)
            return 1; // cells that are no date come first
        if (!a.valid && b.valid)
            return -1;
        if (!a.valid && !b.valid)
            return 0;
    }
    // Compared rather than subtracted, because the values are doubles and the result is an int:
    // 2.5 - 2.25 would be cut to 0 and look equal.
    if (b.value > a.value)
        return -1;
    if (a.value > b.value)
        return 1;
    return 0;
}

bool AlternatingListBox::compareForSort(const QTreeWidgetItem* a, const QTreeWidgetItem* b, int column, int& result) const
{
    if (column < 0 || column > columnCount() - 1 || !a || !b)
        return false;
    const KeyKind kind = kindOf(column);
    // False means there is no typed order for this column, and result is left untouched.
    if (kind == NotTyped)
        return false;
    result = compareKeys(keyOf(a, column, kind), keyOf(b, column, kind), kind);
    return true;
}

bool AlternatingListBox::compareRows(qint64 row1, qint64 row2, qint64 column, qint64& result)
{
    App().addToMethodTrail(QStringLiteral("0001101"));
    if (column < 0 || column > columnCount() - 1)
        return false;
    const qint64 rows = topLevelItemCount();
    // In an empty list rows - 1 is -1, so every row number fails. Passing these checks also
    // guarantees that the casts to int below lose nothing.
    if (row1 < 0 || row1 > rows - 1 || row2 < 0 || row2 > rows - 1)
        return false;
    int r = 0;
    if (!compareForSort(topLevelItem(static_cast<int>(row1)), topLevelItem(static_cast<int>(row2)),
                        static_cast<int>(column), r))
        return false;
    result = r;
    return true;
}

// ---- headings and clicks -------------------------------------------------------------------

void AlternatingListBox::headerPressed(int)
{
    // The heading flips its sort mark on release, before it reports the click. The state at the
    // press is the last chance to see how the list was really sorted.
    m_pressedSortSection = header()->sortIndicatorSection();
    m_pressedSortOrder = header()->sortIndicatorOrder();
}

void AlternatingListBox::headerClicked(int section)
{
    // the heading may have flipped its sort mark on its own: the list decides below
    header()->setSortIndicator(m_pressedSortSection, m_pressedSortOrder);
    if (onHeaderPressed(section))
        return;
    // If column 2 was marked ascending, clicking it gives descending. Clicking it again, or
    // clicking any other column, gives ascending.
    const Qt::SortOrder order = (m_pressedSortSection == section && m_pressedSortOrder == Qt::AscendingOrder)
        ? Qt::DescendingOrder
        : Qt::AscendingOrder;
    App().addToMethodTrail(QStringLiteral("0001101"));
    sortItems(section, order);
}

bool AlternatingListBox::onHeaderPressed(qint64 column)
{
    App().addToMethodTrail(QStringLiteral("0001102"));
    // With highlighting on, HeaderPressed is not raised, and the true answer keeps headerClicked()
    // from sorting.
    if (!columnHighlighting)
        return raiseHeaderPressed(column);
    highlightedColumn = column;
    repaintAllCells();
    raiseColumnSelectionChanged(column);
    return true;
}

bool AlternatingListBox::onCellClick(qint64 row, qint64 column, qint64 x, qint64 y)
{
    App().addToMethodTrail(QStringLiteral("0001100"));
    // With highlighting on, CellClick is not raised, and the true answer keeps the press from the
    // base class, which would select the clicked row.
    if (!columnHighlighting)
        return raiseCellClick(row, column, x, y);
    highlightedColumn = column;
    repaintAllCells();
    setListIndex(-1);
    raiseColumnSelectionChanged(column);
    return true;
}

bool AlternatingListBox::onKeyDown(const QString& key) { return raiseKeyDown(key); }

bool AlternatingListBox::onMouseDown(qint64 x, qint64 y) { return raiseMouseDown(x, y); }

// ---- cell backgrounds ----------------------------------------------------------------------

bool AlternatingListBox::onCellBackgroundPaint(QPainter& g, int width, int height, qint64 row, qint64 column)
{
    // Later steps paint over earlier ones: shading, edge line, column tint, then the host's
    // handler. An odd row without shading is not filled here at all. Only the host's answer is
    // returned, so the list's own shading never suppresses the selection highlight.
    if (row % 2 == 0)
        g.fillRect(QRect(0, 0, width, height), QColor(255, 255, 255));
    else if (alternateColumnColors && column % 2 == 0)
        g.fillRect(QRect(0, 0, width, height), QColor(230, 230, 230));
    if (alternateColumnColors) {
        g.save();
        g.setRenderHint(QPainter::Antialiasing, false);
        // Width 0 is a cosmetic pen, one pixel wide under any scaling; at width - 1 it lies on the
        // cell's last pixel column.
        g.setPen(QPen(QColor(210, 210, 210), 0));
        g.drawLine(width - 1, 0, width - 1, height);
        g.restore();
    }
    if (columnHighlighting && column == highlightedColumn)
        g.fillRect(QRect(0, 0, width, height), QColor(245, 210, 210));
    return raiseCellBackgroundPaint(g, width, height, row, column);
}

int AlternatingListBox::emptyRowHeight() const
{
    // The first row stands for all of them. A hidden row has no height, so the font decides then,
    // as in an empty list: a font 16 pixels high gives 20.
    if (topLevelItemCount() > 0) {
        const int h = visualItemRect(topLevelItem(0)).height();
        if (h > 0)
            return h;
    }
    return fontMetrics().height() + 4;
}

void AlternatingListBox::paintEvent(QPaintEvent* event)
{
    LocalizedListBox::paintEvent(event);
    // the empty rows under the last one, down to the bottom of the list
    const int rowHeight = emptyRowHeight();
    if (rowHeight <= 0)
        return;
    const int rows = topLevelItemCount();
    int y = 0;
    if (rows > 0) {
        const QRect last = visualItemRect(topLevelItem(rows - 1));
        // Without a usable rectangle for the last row, y starts at the bottom edge and the loop
        // below paints nothing.
        y = last.isValid() ? last.bottom() + 1 : viewport()->height();
    }
    QPainter p(viewport());
    // Row numbers run on from the real rows to keep the striping unbroken, so background handlers
    // also receive rows at or beyond topLevelItemCount(). With 5 rows ending at pixel 99, a height
    // of 20 and a viewport of 165, rows 5 to 8 start at 100, 120, 140 and 160.
    for (qint64 row = rows; y < viewport()->height(); ++row, y += rowHeight) {
        for (int column = 0; column < columnCount(); ++column) {
            if (header()->isSectionHidden(column))
                continue;
            const int x = header()->sectionViewportPosition(column);
            const int w = header()->sectionSize(column);
            p.save();
            p.setClipRect(QRect(x, y, w, rowHeight));
            p.translate(x, y);
            onCellBackgroundPaint(p, w, rowHeight, row, column);
            p.restore();
        }
    }
}

// ---- pointer and keys ----------------------------------------------------------------------

void AlternatingListBox::mousePressEvent(QMouseEvent* event)
{
    const QPoint inViewport = event->position().toPoint();
    // onMouseDown() gets coordinates of the whole list, heading included, while onCellClick() gets
    // the offset inside the cell. A press at 130,45 in the viewport, on a cell whose corner is
    // 100,40, arrives there as 30,5.
    const QPoint inList = viewport()->mapTo(this, inViewport);
    if (onMouseDown(inList.x(), inList.y())) {
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(inViewport);
    // A press below the last row hits no cell, so it skips onCellClick() and goes to the base
    // class.
    if (index.isValid()) {
        const QRect cell = visualRect(index);
        if (onCellClick(index.row(), index.column(), inViewport.x() - cell.left(), inViewport.y() - cell.top())) {
            event->accept();
            return;
        }
    }
    LocalizedListBox::mousePressEvent(event);
}

void AlternatingListBox::setHoverRow(int row)
{
    if (row == m_hoverRow)
        return;
    // Stored before the signal, so a slot that calls hoverRow() sees the new row. Moves within the
    // same row stay silent.
    m_hoverRow = row;
    emit hoverRowChanged(row);
}

void AlternatingListBox::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    setHoverRow(index.isValid() ? index.row() : -1);
    LocalizedListBox::mouseMoveEvent(event);
}

void AlternatingListBox::leaveEvent(QEvent* event)
{
    // No move event reports the pointer outside the list, so the last row would stay hovered
    // without this.
    setHoverRow(-1);
    LocalizedListBox::leaveEvent(event);
}

void AlternatingListBox::keyPressEvent(QKeyEvent* event)
{
    const QString key = localizedKeyText(event);
    if (!key.isEmpty() && onKeyDown(key)) {
        event->accept();
        return;
    }
    LocalizedListBox::keyPressEvent(event);
}

QModelIndex AlternatingListBox::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = LocalizedListBox::moveCursor(action, modifiers);
    const bool byRows = action == MoveUp || action == MoveDown || action == MovePageUp || action == MovePageDown
                        || action == MoveHome || action == MoveEnd;
    // Only the column is replaced; the base class has already chosen the row. With rowKeysColumn
    // 1, Down from row 3, column 4 lands on row 4, column 1. Moves such as Left and Right keep
    // their own target, and an invalid one, as in an empty list, is passed through.
    if (rowKeysColumn >= 0 && byRows && next.isValid())
        return next.siblingAtColumn(rowKeysColumn);
    return next;
}

// ---- hooks ---------------------------------------------------------------------------------

bool AlternatingListBox::raiseCellClick(qint64 row, qint64 column, qint64 x, qint64 y)
{
    // Calling an empty std::function throws, so each of these hooks tests its handler first.
    return CellClick ? CellClick(row, column, x, y) : false;
}

void AlternatingListBox::raiseColumnSelectionChanged(qint64 column)
{
    if (ColumnSelectionChanged)
        ColumnSelectionChanged(column);
}

bool AlternatingListBox::raiseHeaderPressed(qint64 column) { return HeaderPressed ? HeaderPressed(column) : false; }

bool AlternatingListBox::raiseMouseDown(qint64 x, qint64 y) { return MouseDown ? MouseDown(x, y) : false; }

bool AlternatingListBox::raiseKeyDown(const QString& key) { return keyDown ? keyDown(key) : false; }

bool AlternatingListBox::raiseCellBackgroundPaint(QPainter& g, int width, int height, qint64 row, qint64 column)
{
    return paintCellBackground ? paintCellBackground(g, width, height, row, column) : false;
}
