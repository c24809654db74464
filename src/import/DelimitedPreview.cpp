/*
 * Shows a split delimited file as a read-only grid and lets a column be chosen in it. The model
 * holds shared tables, not copies: the skipped rows come first, the table's rows follow, and text,
 * colours and line numbers are worked out each time the view asks. In the view, a mouse press, a
 * press on a heading and a move of the current cell all lead to selectColumn, which records the
 * column, has the model highlight it and calls columnSelected. That only happens while
 * highlightsColumns is on.
 */
#include "import/DelimitedPreview.h"

#include "model/Localization.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <algorithm>
#include <QKeyEvent>
#include <QMouseEvent>

void DelimitedTableModel::setTable(std::shared_ptr<const DelimitedTable> table, int qualifierMode,
                                   std::shared_ptr<const DelimitedTable> skipped)
{
    beginResetModel();
    m_table = std::move(table);
    // An empty skipped table is kept as null, so it can add no columns in columnCount.
    m_skipped = skipped && !skipped->isEmpty() ? std::move(skipped) : nullptr;
    m_qualifierMode = qualifierMode;
    endResetModel();
}

void DelimitedTableModel::headingsChanged()
{
    // The model holds only a pointer to the caller's headings, so it cannot notice a change in
    // them: the caller has to call this. Without columns the range would end at -1.
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void DelimitedTableModel::setHighlightedColumn(int column, bool on)
{
    // -1 matches no column. The whole grid is reported below because the column highlighted before
    // must be repainted too.
    m_highlighted = on ? column : -1;
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

void DelimitedTableModel::setFirstLine(qint64 line)
{
    if (line == m_firstLine)
        return;
    m_firstLine = line;
    if (rowCount() > 0)
        emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

qint64 DelimitedTableModel::lineNumber(int row) const
{
    if (isSkippedRow(row))
        return m_skipped->lineOf(row) + 1;
    // The table's lines count from the start row, those of the skipped rows from the top of the
    // file. With 3 skipped rows and m_firstLine 3, row 3 is the table's row 0 and shows 3 + 0 + 1
    // = 4; if that record spans two lines, the next row shows 6.
    const int r = row - skippedRows();
    return std::max<qint64>(m_firstLine, 0) + (m_table ? m_table->lineOf(r) : r) + 1;
}

int DelimitedTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : skippedRows() + (m_table ? m_table->rowCount() : 0);
}

int DelimitedTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    const int columns = m_table && m_table->rowCount() > 0 ? m_table->columns : 0;
    // The wider part decides; cells the narrower one lacks read as empty.
    return std::max(columns, m_skipped ? m_skipped->columns : 0);
}

QString DelimitedTableModel::cellText(int row, int column) const
{
    // The stored cells still have their qualifiers, which are taken off at each read: mode 0 turns
    // "a""b" into a"b.
    if (isSkippedRow(row))
        return DelimitedText::trimQualifier(m_skipped->cell(row, column), m_qualifierMode);
    if (!m_table)
        return QString();
    return DelimitedText::trimQualifier(m_table->cell(row - skippedRows(), column), m_qualifierMode);
}

QVariant DelimitedTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole)
        return cellText(index.row(), index.column());
    if (role == Qt::ForegroundRole && isSkippedRow(index.row()))
        return QBrush(QColor(150, 150, 150));
    if (role == Qt::ToolTipRole && isSkippedRow(index.row()))
        return Localization::localText(QStringLiteral("This line lies before the start row: it is not imported."));
    if (role == Qt::BackgroundRole) {
        // Tested before the shading, so the highlight wins on a shaded column.
        if (index.column() == m_highlighted)
            return QBrush(QColor(245, 210, 210));
        if (m_alternate && index.column() % 2 == 1)
            return QBrush(QColor(237, 237, 237));
    }
    return QVariant();
}

QVariant DelimitedTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical && role == Qt::ForegroundRole && isSkippedRow(section))
        return QBrush(QColor(150, 150, 150));
    if (orientation == Qt::Vertical && role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return lineNumber(section);
    if (m_headings && section >= 0 && section < m_headings->size())
        return m_headings->at(section);
    return QStringLiteral(" ");
}

DelimitedPreview::DelimitedPreview(QWidget* parent) : QTableView(parent), m_model(new DelimitedTableModel(this))
{
    setModel(m_model);
    // Tab goes on to the next control; the arrows move between the cells.
    setTabKeyNavigation(false);
    makeRowHeader();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // sectionPressed, connected below, is only sent by clickable headings.
    horizontalHeader()->setSectionsClickable(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(horizontalHeader(), &QHeaderView::sectionPressed, this, [this](int section) {
        if (highlightsColumns)
            selectColumn(section);
    });
}

void DelimitedPreview::makeRowHeader()
{
    auto* header = new QHeaderView(Qt::Vertical, this);
    header->setDefaultSectionSize(fontMetrics().height() + 4);
    header->setSectionResizeMode(QHeaderView::Fixed);
    setVerticalHeader(header); // the header before, if any, is deleted
}

void DelimitedPreview::setTable(std::shared_ptr<const DelimitedTable> table, int qualifierMode,
                                std::shared_ptr<const DelimitedTable> skipped)
{
    // Must be read before the model takes the new table. Going from 10000 rows to 3000 rebuilds
    // the header, going to 6000 keeps it.
    const int before = m_model->rowCount();
    m_model->setTable(std::move(table), qualifierMode, std::move(skipped));
    if (before > 4096 && m_model->rowCount() < before / 2)
        makeRowHeader();
}

void DelimitedPreview::setAlternateColumnColors(bool on) { m_model->setAlternateColumnColors(on); }

QString DelimitedPreview::heading(int column) const
{
    return m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

void DelimitedPreview::applyColumnWidths(int wideWidth)
{
    const int columns = m_model->columnCount();
    if (columns == 0)
        return;
    // A viewport of 800 pixels holds 10 columns at 80 each; with 11 the list counts as narrow.
    const bool narrow = viewport()->width() / 80.0 < columns;
    QHeaderView* h = horizontalHeader();
    h->setStretchLastSection(false);
    if (narrow) {
        h->setSectionResizeMode(QHeaderView::Fixed);
        h->setDefaultSectionSize(80);
        for (int c = 0; c < columns; ++c)
            h->resizeSection(c, 80);
    } else if (wideWidth > 0) {
        h->setSectionResizeMode(QHeaderView::Fixed);
        // Only the first 11 columns get wideWidth, the others 80 pixels.
        for (int c = 0; c < columns; ++c)
            h->resizeSection(c, c < 11 ? wideWidth : 80);
    } else {
        h->setSectionResizeMode(QHeaderView::Stretch);
    }
}

void DelimitedPreview::selectColumn(int column)
{
    if (column < 0)
        return;
    // Set before the current cell moves: currentChanged then finds the column already chosen and
    // does not call back here, so columnSelected runs once.
    highlightedColumn = column;
    m_model->setHighlightedColumn(column, highlightsColumns);
    clearSelection();
    // The keys go on from the chosen column.
    const QModelIndex current = currentIndex();
    // Keeps the current row, or takes row 0 when there is none. A column past the last one is
    // still recorded and reported, but the current cell stays.
    if (column < m_model->columnCount() && m_model->rowCount() > 0 && (!current.isValid() || current.column() != column))
        selectionModel()->setCurrentIndex(m_model->index(current.isValid() ? current.row() : 0, column),
                                          QItemSelectionModel::NoUpdate);
    if (columnSelected)
        columnSelected(column);
}

void DelimitedPreview::mousePressEvent(QMouseEvent* event)
{
    if (highlightsColumns) {
        const QModelIndex at = indexAt(event->position().toPoint());
        if (at.isValid()) {
            selectColumn(at.column());
            // selectColumn kept the old row; this goes to the pressed one. The column is already
            // the highlighted one, so it is not reported again.
            selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void DelimitedPreview::keyPressEvent(QKeyEvent* event)
{
    // Keys of the number pad count as plain keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && (mods & Qt::ControlModifier)) {
        const bool back = event->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        focusNextPrevChild(!back);
        event->accept();
        return;
    }
    if (highlightsColumns && event->key() == Qt::Key_Space && !(mods & ~Qt::ShiftModifier)) {
        // The highlighted column can lie past the end of a narrower table. Space is used up even
        // then, so the base class never acts on it.
        if (columnMenuRequested && highlightedColumn < m_model->columnCount())
            columnMenuRequested(highlightedColumn);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DelimitedPreview::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // Reached by keys with no cell chosen: the highlighted column's first cell, so that the
    // arrows work at once.
    if (!currentIndex().isValid() && m_model->rowCount() > 0 && m_model->columnCount() > 0) {
        // Column 7 in a list of 5 columns becomes 4; while columns are highlighted, currentChanged
        // then chooses column 4.
        const int column = int(std::clamp<qint64>(highlightedColumn, 0, m_model->columnCount() - 1));
        selectionModel()->setCurrentIndex(m_model->index(0, column), QItemSelectionModel::NoUpdate);
    }
}

void DelimitedPreview::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // Makes Left and Right choose a column. Moves within the same column report nothing, and
    // losing the current cell leaves the highlight as it was.
    if (highlightsColumns && current.isValid() && current.column() != highlightedColumn)
        selectColumn(current.column());
}
