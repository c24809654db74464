/*
 * Keeps a flat, sortable table of rows on a tree widget, with headings translated at the first
 * polish. Rows compare themselves by asking the list's compareForSort first, and carry a sort key
 * that setData clears. Row and cell accessors go through topLevelItem, so a row index outside the
 * list reads as empty and writes nothing. Long lists are emptied by small steps that runInSlices
 * queues on the event loop.
 */
#include "controls/LocalizedListBox.h"

#include "app/App.h"
#include "controls/LocalizedText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPointer>
#include <QSignalBlocker>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <memory>

bool LocalizedListRow::operator<(const QTreeWidgetItem& other) const
{
    const QTreeWidget* view = treeWidget();
    const int column = view ? view->sortColumn() : 0;
    if (const auto* list = qobject_cast<const LocalizedListBox*>(view)) {
        int result = 0;
        // Equal rows answer false whichever is asked first, as a strict ordering needs.
        if (list->compareForSort(this, &other, column, result))
            return result < 0;
    }
    return QString::compare(text(column), other.text(column), Qt::CaseInsensitive) < 0;
}

void LocalizedListRow::setData(int column, int role, const QVariant& value)
{
    // Tags, fonts and other roles leave the key alone; only a change of the cell's text drops it.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        sortKey = SortKey();
    QTreeWidgetItem::setData(column, role, value);
}

QVariant LocalizedListRow::data(int column, int role) const
{
    if (role != Qt::ToolTipRole)
        return QTreeWidgetItem::data(column, role);
    const QVariant own = QTreeWidgetItem::data(column, role);
    const QTreeWidget* view = treeWidget();
    // A tooltip set on the cell wins over the worked-out one.
    if (own.isValid() || !view)
        return own;
    const QString shown = text(column);
    // Eight pixels are taken off the column: one 100 wide has room for 92, so a text 93 wide gets
    // the tooltip.
    const int room = view->columnWidth(column) - 8;
    const QVariant ownFont = QTreeWidgetItem::data(column, Qt::FontRole);
    const QFont font = ownFont.isValid() ? ownFont.value<QFont>() : view->font();
    if (shown.isEmpty() || QFontMetrics(font).horizontalAdvance(shown) <= room)
        return own;
    return shown;
}

LocalizedListBox::LocalizedListBox(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    // A new tree heads its first column "1"; this blanks it.
    headerItem()->setText(0, QString());
}

bool LocalizedListBox::event(QEvent* e)
{
    const bool result = QTreeWidget::event(e);
    if (e->type() == QEvent::Polish && !m_opened)
        onOpen();
    return result;
}

void LocalizedListBox::onOpen()
{
    if (m_opened)
        return;
    m_opened = true;
    App().addToMethodTrail(QStringLiteral("0001192"));
    openingSteps();
    // Tested after openingSteps, so an Open handler can still set it; the loop below likewise
    // counts columns made there.
    if (keepsLaidOutHeadings)
        return;
    for (int i = 0; i <= columnCount() - 1; ++i)
        headerItem()->setText(i, LocalizedText::lookup(headerItem()->text(i)));
}

void LocalizedListBox::raiseOpen()
{
    if (Open)
        Open();
}

bool LocalizedListBox::compareForSort(const QTreeWidgetItem*, const QTreeWidgetItem*, int, int&) const
{
    return false;
}

int LocalizedListBox::addRow(const QStringList& cells)
{
    auto* row = new LocalizedListRow(cells);
    addTopLevelItem(row);
    // Holds as the new row's index while sorting is off, as the constructor leaves it.
    return topLevelItemCount() - 1;
}

void LocalizedListBox::insertListRow(int row, const QStringList& cells)
{
    // In a list of 5 rows, -2 inserts at 0 and 9 appends at 5.
    insertTopLevelItem(qBound(0, row, topLevelItemCount()), new LocalizedListRow(cells));
}

void LocalizedListBox::runInSlices(std::function<bool()> step)
{
    // The timer hangs on the application object, so the steps go on after a list is destroyed; a
    // zero delay lets waiting events in between two steps.
    QTimer::singleShot(0, QCoreApplication::instance(), [step = std::move(step)] {
        if (step())
            runInSlices(step);
    });
}

void LocalizedListBox::removeAllRowsAside()
{
    if (topLevelItemCount() < LongList) {
        clear();
        return;
    }
    // Taken out of the list, the rows belong to no view or model: freeing them later touches
    // nothing the list still uses.
    const QSignalBlocker quiet(this);
    // A shared pointer lets every queued copy of the step work on the same list of rows.
    auto rows = std::make_shared<QList<QTreeWidgetItem*>>(invisibleRootItem()->takeChildren());
    runInSlices([rows] {
        constexpr qsizetype Slice = 2000;
        // 4500 rows leave 2500, then 500, then 0, which answers false and ends the steps.
        const qsizetype keep = std::max<qsizetype>(0, rows->size() - Slice);
        for (qsizetype i = keep; i < rows->size(); ++i)
            delete rows->at(i);
        rows->resize(keep);
        return keep > 0;
    });
}

void LocalizedListBox::removeAllRowsInSlices(std::function<void()> done)
{
    QPointer<LocalizedListBox> list(this);
    runInSlices([list, done = std::move(done)] {
        if (!list)
            return false;
        // From the end, a range at a time: the list's model takes the range out with one
        // notice to the view.
        constexpr int Slice = 2000;
        const QSignalBlocker quiet(list.data());
        // Counted afresh at each step, so rows added in between are removed too; an empty list
        // goes straight on to done.
        const int count = list->topLevelItemCount();
        const int slice = std::min(count, Slice);
        if (slice > 0)
            list->model()->removeRows(count - slice, slice);
        if (list->topLevelItemCount() > 0)
            return true;
        if (done)
            done();
        return false;
    });
}

void LocalizedListBox::deleteRow(int row)
{
    // Taking an index outside the list gives null, and deleting null does nothing.
    delete takeTopLevelItem(row);
}

QString LocalizedListBox::cellText(int row, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

void LocalizedListBox::setCellText(int row, int column, const QString& text)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setText(column, text);
}

QVariant LocalizedListBox::rowTag(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->data(0, Qt::UserRole) : QVariant();
}

void LocalizedListBox::setRowTag(int row, const QVariant& tag)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setData(0, Qt::UserRole, tag);
}

QVariant LocalizedListBox::cellTag(int row, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    // One role above the row tag's, so a tag on cell 0 does not overwrite the tag of its row.
    return item ? item->data(column, Qt::UserRole + 1) : QVariant();
}

void LocalizedListBox::setCellTag(int row, int column, const QVariant& tag)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setData(column, Qt::UserRole + 1, tag);
}

QString LocalizedListBox::heading(int column) const { return headerItem()->text(column); }

void LocalizedListBox::setListColumnCount(int columns)
{
    const int before = columnCount();
    setColumnCount(columns);
    // A list of one column shows its rows across its whole width.
    if (columns == 1)
        header()->setStretchLastSection(true);
    // the tree numbers new headings from 1; a new column of this list has none
    for (int i = before; i < columns; ++i)
        headerItem()->setText(i, QString());
}

void LocalizedListBox::setHeading(int column, const QString& text)
{
    // With 2 columns, a heading for column 3 makes 4, and column 2 stays blank.
    if (column >= columnCount())
        setListColumnCount(column + 1);
    headerItem()->setText(column, text);
}

void LocalizedListBox::SetHeadings(const QStringList& headings)
{
    if (headings.size() > columnCount())
        setListColumnCount(headings.size());
    for (int i = 0; i < headings.size(); ++i)
        headerItem()->setText(i, headings.at(i));
}

int LocalizedListBox::listIndex() const
{
    const QTreeWidgetItem* item = currentItem();
    // The current item can outlive its selection, so being current is not enough.
    if (!item || !item->isSelected())
        return -1;
    return indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
}

void LocalizedListBox::setListIndex(int row)
{
    if (row < 0 || row >= topLevelItemCount()) {
        // Both are cleared, as the current item is kept apart from the selection.
        clearSelection();
        setCurrentItem(nullptr);
        return;
    }
    setCurrentItem(topLevelItem(row));
}
