// The pay window's item list: its rows and what their cells show, the keys of the list and
// of its cell editors, and the checking of an edited cell.
#include "bills/PayBillsWindow.h"

#include "bills/PayBillsWindowHelpers.h"
#include "controls/AlternatingListBox.h"
#include "controls/CellKeyRouter.h"
#include "controls/GraphicsExtras.h"
#include "controls/LocalizedPushButton.h"
#include "controls/MoneyField.h"
#include "controls/RefusedInput.h"
#include "model/CheckNumbers.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "prefs/Preferences.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

using namespace PayBillsWindowHelpers;

namespace {
constexpr int kRowIndexRole = Qt::UserRole + 2; // column 0: the index into the window's rows
constexpr int kPlaceRows = 500;                 // rows made between two clock reads
} // namespace

// user edits is kept by the row itself, as any list row keeps its texts.
class PayBillsWindow::ItemRow : public LocalizedListRow {
public:
    ItemRow(PayBillsWindow* window, int index) : m_window(window), m_index(index)
    {
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    }

    QVariant data(int column, int role) const override
    {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            const QVariant edited = QTreeWidgetItem::data(column, role);
            return edited.isValid() ? edited : m_window->cellData(m_index, column, role);
        }
        case Qt::CheckStateRole:
        case Qt::TextAlignmentRole:
        case Qt::FontRole:
        case Qt::UserRole + 1:
        case kRowIndexRole:
            return m_window->cellData(m_index, column, role);
        default:
            return LocalizedListRow::data(column, role);
        }
    }

    void setData(int column, int role, const QVariant& value) override
    {
        if (role != Qt::CheckStateRole || column != ColCheck) {
            LocalizedListRow::setData(column, role, value);
            return;
        }
        if (size_t(m_index) < m_window->m_rows.size())
            m_window->m_rows[size_t(m_index)].checked = value.toInt() == Qt::Checked;
        shown();
    }

    // Tells the list that the row's check mark changed (the list redraws it and reports the
    // change of column 0, as for a mark set in the cell itself).
    void shown()
    {
        const bool flip = QTreeWidgetItem::data(ColCheck, kChangeRole).toBool();
        LocalizedListRow::setData(ColCheck, kChangeRole, !flip);
    }

private:
    static constexpr int kChangeRole = Qt::UserRole + 9;
    PayBillsWindow* m_window;
    int m_index;
};

QVariant PayBillsWindow::cellData(int index, int column, int role) const
{
    if (index < 0 || size_t(index) >= m_rows.size())
        return {};
    const Row& row = m_rows[size_t(index)];
    const OpenItem& it = *row.item;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (column) {
        case ColCheck:
            return QStringLiteral(" ");
        case ColDate: {
            if (!it.day.isValid())
                return QString();
            auto text = m_dayTexts.constFind(it.day.toJulianDay());
            if (text == m_dayTexts.cend())
                text = m_dayTexts.insert(it.day.toJulianDay(), ValueText::formatDate(it.day));
            return *text;
        }
        case ColPayee:
            return m_names ? m_names->payee(it.payee) : QString();
        case ColAccount:
            return m_names ? m_names->account(it.otherAccount) : QString();
        case ColNum:
            return it.checkNumber != 0 ? QString::number(it.checkNumber) : QString();
        case ColMemo:
            return it.memo;
        case ColAmount:
            return OpenItems::amountText(it.shownAmount);
        case ColCur: {
            auto text = m_currencyTexts.constFind(it.rowCurrency);
            if (text == m_currencyTexts.cend())
                text = m_currencyTexts.insert(it.rowCurrency, CurrencyRates::currencyDescription(it.rowCurrency));
            return *text;
        }
        default:
            return {};
        }
    case Qt::CheckStateRole:
        return column == ColCheck ? QVariant(row.checked ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::UserRole + 1: // the cell tags
        switch (column) {
        case ColCheck:
            return it.id;
        case ColDate:
            return it.firstLineID;
        case ColPayee:
            return it.furtherLine;
        case ColAccount:
            return it.otherAccount;
        case ColCur:
            return it.currency;
        default:
            return {};
        }
    case kRowIndexRole:
        return column == ColCheck ? QVariant(index) : QVariant();
    case Qt::TextAlignmentRole:
        if (column == ColDate || column == ColCur)
            return int(Qt::AlignCenter);
        if (column == ColAmount)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::FontRole:
        return it.furtherLine ? QVariant(m_italic) : QVariant();
    default:
        return {};
    }
}

void PayBillsWindow::placeRows()
{
    if (m_rows.empty()) {
        // room for the whole list at once: growing by copies would hold the window up
        m_rows.reserve(size_t(m_items.size()));
        m_italic = itemList->font();
        m_italic.setItalic(true);
    }
    const int end = std::min<int>(int(m_items.size()), int(m_rows.size()) + kPlaceRows);
    QList<QTreeWidgetItem*>& made = m_madeCells;
    made.reserve(m_items.size());
    for (int index = int(m_rows.size()); index < end; ++index) {
        const OpenItem& it = m_items.at(index);
        Row row;
        row.item = &it;
        row.amount = ValueText::roundHalfAway(it.shownAmount, 2);
        row.checkNumber = it.checkNumber;
        row.memo = it.memo;
        // a further line placed after its transaction was ticked goes with it
        for (int other : rowsOfTransaction(it.firstLineID))
            if (size_t(other) < m_rows.size() && m_rows[size_t(other)].checked)
                row.checked = true;
        row.cell = new ItemRow(this, index);
        made.append(row.cell);
        m_rows.push_back(std::move(row));
    }
    // The list takes every row at once: each addition lays out and draws the whole list again.
    if (m_rows.size() == size_t(m_items.size()))
        itemList->addTopLevelItems(std::exchange(made, {}));
}

QVector<int> PayBillsWindow::rowsOfTransaction(qint64 firstLineID) const
{
    auto at = std::lower_bound(m_rowsOfTransaction.begin(), m_rowsOfTransaction.end(), firstLineID,
                               [](const std::pair<qint64, int>& a, qint64 id) { return a.first < id; });
    QVector<int> rows;
    for (; at != m_rowsOfTransaction.end() && at->first == firstLineID; ++at)
        rows.append(at->second);
    return rows;
}

int PayBillsWindow::rowIndexOf(const QTreeWidgetItem* item) const
{
    if (!item)
        return -1;
    bool ok = false;
    const int index = item->data(ColCheck, kRowIndexRole).toInt(&ok);
    return ok && index >= 0 && index < int(m_rows.size()) ? index : -1;
}

// ---- the list's cells ---------------------------------------------------------------------

bool PayBillsWindow::onItemCellClicked(qint64 row, qint64 column, qint64, qint64)
{
    return beginCellEdit(int(row), int(column));
}

bool PayBillsWindow::isEditableColumn(int column)
{
    return column == ColDate || column == ColNum || column == ColMemo || column == ColAmount;
}

int PayBillsWindow::keyColumn() const
{
    const int column = itemList->currentColumn();
    return isEditableColumn(column) ? column : ColDate;
}

// Draws the cell that F2 or typing opens on the current row with a frame inside its edge, in
// the colour of the row's text, so the user sees which cell the keys edit and not only the
// row's highlight.
class PayBillsWindow::ItemCellDelegate : public AlternatingListDelegate {
public:
    ItemCellDelegate(PayBillsWindow* window, AlternatingListBox* list) : AlternatingListDelegate(list), m_window(window)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        AlternatingListDelegate::paint(painter, option, index);
        const QModelIndex current = m_window->itemList->currentIndex();
        if (!current.isValid() || index.row() != current.row() || index.column() != m_window->keyColumn())
            return;
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                                   : QPalette::Inactive;
        const bool selected = option.state & QStyle::State_Selected;
        const QColor colour = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        // Two pixels wide where the row has the room, one on a short row, where two would
        // cover the text.
        GraphicsExtras::fillEdge(*painter, option.rect, option.rect.height() >= 20 ? 2 : 1, colour);
    }

private:
    PayBillsWindow* m_window;
};

AlternatingListBox* PayBillsWindow::makeItemList(QWidget* parent)
{
    auto* list = new AlternatingListBox(parent);
    list->rowKeysColumn = ColDate;
    list->setItemDelegate(new ItemCellDelegate(this, list));
    return list;
}

bool PayBillsWindow::beginCellEdit(int row, int column, const QString& typed)
{
    if (row < 0 || row >= itemList->listCount() || m_paying || !isEditableColumn(column))
        return false;
    QTreeWidgetItem* item = itemList->Row(row);
    textBeforeEdit = item->text(column);
    m_quiet = true;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_quiet = false;
    CellKeys::openLineEditor(itemList, item, column, typed,
                             [this, row, column](QWidget* editor, int key, Qt::KeyboardModifiers modifiers) {
                                 return editorKey(editor, row, column, key, modifiers);
                             });
    return true;
}

bool PayBillsWindow::listKey(QKeyEvent* key)
{
    if (m_paying || QApplication::focusWidget() != itemList) // not a key an open editor let through
        return false;
    // Return with no cell open presses OK, as it does from the account box; F2 opens a cell.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (okButton->isEnabled())
            okButton->click();
        return true;
    }
    const int row = itemList->listIndex();
    if (row < 0)
        return false;
    const int column = keyColumn();
    const Qt::KeyboardModifiers held = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    // Space ticks or unticks the row, whichever of its cells is the current one.
    if (held == Qt::NoModifier && key->key() == Qt::Key_Space) {
        if (!key->isAutoRepeat()) {
            QTreeWidgetItem* item = itemList->Row(row);
            item->setCheckState(ColCheck, item->checkState(ColCheck) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
        return true;
    }
    // F2 opens the cell; typing on a row starts editing it with what was typed (Return was taken
    // above, Space stays the check box's).
    QString typed;
    return CellKeys::opensCellEditor(key, typed) && beginCellEdit(row, column, typed);
}

bool PayBillsWindow::editorKey(QWidget* editor, int row, int column, int key, Qt::KeyboardModifiers modifiers)
{
    using CellKeys::Action;
    const Action action = CellKeys::actionFor(key, modifiers, false, Preferences::arrowKeyMode);
    if (action == Action::None || action == Action::Delete)
        return false;
    if (action == Action::Cancel) {
        CellKeys::endLineEdit(itemList, editor, false);
        itemList->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // The cell's text is taken (and checked) before the edit moves.
    m_cellRefused = false;
    CellKeys::endLineEdit(itemList, editor, true);
    if (m_cellRefused) {
        // Refused: the cell shows its text before the edit, selected, to be typed again.
        beginCellEdit(row, column);
        return true;
    }
    static const int order[] = {ColDate, ColNum, ColMemo, ColAmount};
    const int at = int(std::find(std::begin(order), std::end(order), column) - std::begin(order));
    int nextRow = row;
    int nextColumn = column;
    switch (action) {
    case Action::Right:
        if (at < 3)
            nextColumn = order[at + 1];
        else if (row + 1 < itemList->listCount())
            nextRow = row + 1, nextColumn = order[0];
        break;
    case Action::Left:
        if (at > 0)
            nextColumn = order[at - 1];
        else if (row > 0)
            nextRow = row - 1, nextColumn = order[3];
        break;
    case Action::Up:
        nextRow = std::max(0, row - 1);
        break;
    case Action::Down:
        nextRow = std::min(int(itemList->listCount()) - 1, row + 1);
        break;
    default: // Return: the edit ends on the cell
        itemList->setFocus(Qt::OtherFocusReason);
        return true;
    }
    beginCellEdit(nextRow, nextColumn);
    return true;
}

void PayBillsWindow::setMark(Row& row, bool checked)
{
    if (row.checked == checked)
        return;
    row.checked = checked;
    if (row.cell) {
        m_quiet = true;
        static_cast<ItemRow*>(row.cell)->shown();
        m_quiet = false;
    }
}

void PayBillsWindow::onItemCellChanged(qint64 rowNumber, qint64 column)
{
    m_leaveAnswered = false; // a new choice is asked about again
    if (rowNumber < 0 || rowNumber >= itemList->listCount())
        return;
    QTreeWidgetItem* item = itemList->Row(int(rowNumber));
    const int index = rowIndexOf(item);
    if (index < 0)
        return;
    Row& row = m_rows[index];
    const int c = int(column);
    const auto setText = [&](const QString& text) {
        m_quiet = true;
        item->setText(c, text);
        m_quiet = false;
    };
    // Refused with a word: the text before the edit comes back, and the cell opens again
    // with it selected, to be typed again. Nothing else holds the edit on its cell, so one
    // Tab leaves every cell, emptied or not.
    const auto refuse = [&](const std::function<void()>& tell) {
        setText(textBeforeEdit);
        m_cellRefused = true;
        tell();
        const int shownRow = int(rowNumber);
        QTimer::singleShot(0, this, [this, shownRow, c] {
            if (!m_paying && shownRow < itemList->listCount())
                onItemCellClicked(shownRow, c, 0, 0);
        });
    };
    const QString typed = item->text(c);
    switch (c) {
    case ColCheck: {
        const bool checked = item->checkState(ColCheck) == Qt::Checked;
        row.checked = checked;
        // every line of the transaction (and a transaction listed twice) goes with it
        const QVector<int> same = rowsOfTransaction(row.item->firstLineID);
        for (int other : same)
            if (other != index && size_t(other) < m_rows.size()) // the rows placed so far
                setMark(m_rows[other], checked);
        showResultingBalance();
        break;
    }
    case ColDate: {
        // An emptied cell shows the row's date again; a text that is no date, or a year out of
        // range, is refused with a word.
        QDateTime date;
        if (typed.trimmed().isEmpty()) {
            setText(textBeforeEdit);
        } else if (ValueText::parseDate(typed, date, false)) {
            setText(ValueText::formatDate(date));
            row.dateEdited = true;
            row.editedDate = date;
        } else {
            refuse([&] {
                RefusedInput::refuseCellDate(typed, row.item->day.isValid() ? row.item->day : Clock::instance().today(),
                                             this);
            });
        }
        break;
    }
    case ColNum: {
        // An emptied cell (or 0, which the list shows empty) pays with no number; a number
        // that is not whole, negative or too large for a check is refused with a word.
        qint64 number = 0;
        const CheckNumbers::Reading read = CheckNumbers::read(typed, number);
        if (read != CheckNumbers::Reading::Whole) {
            refuse([&] {
                RefusedInput::refuseCheckNumber(typed, read == CheckNumbers::Reading::Negative, this);
            });
        } else {
            row.checkNumber = number;
            setText(number != 0 ? QString::number(number) : QString());
        }
        break;
    }
    case ColAmount: {
        double v = 0;
        // Refused with a word and the cell opened again: an amount that does not read or is too
        // large, and a payment against the item's sign (-40 on a bill of 1,234.56).
        // An emptied cell shows the row's amount again.
        const ValueText::AmountText read = ValueText::checkAmount(typed, v);
        if (typed.trimmed().isEmpty()) {
            setText(textBeforeEdit);
        } else if (read != ValueText::AmountText::Read) {
            refuse([&] { MoneyField::refuseAmount(typed, this); });
        } else if (ValueText::roundHalfAway(v, 2) != 0 && (v < 0) != (row.item->shownAmount < 0)) {
            refuse([&] {
                prompter().showMessageBox(L(row.item->shownAmount < 0 ? "This amount cannot be positive." : "A payment cannot be negative."),
                                  L("Please type the amount as the list shows it, such as ") + moneyText(row.item->shownAmount)
                                      + QStringLiteral("."),
                                  this);
            });
        } else if (ValueText::roundHalfAway(v, 2) == 0) {
            // Nothing paid is no payment: the mark is what leaves an item out.
            refuse([&] {
                prompter().showMessageBox(L("Please enter an Amount."),
                                          L("To leave this item unpaid, clear its mark."), this);
            });
        } else {
            row.amount = ValueText::roundHalfAway(v, 2);
            row.amountEdited = true;
            setText(moneyText(row.amount));
        }
        showResultingBalance();
        break;
    }
    case ColMemo:
        row.memo = item->text(c); // kept as typed, an empty text included
        break;
    default:
        break; // never edited
    }
}

void PayBillsWindow::onSelectAllClicked()
{
    if (m_paying)
        return;
    m_leaveAnswered = false;
    if (m_loading) {
        m_checkAllPending = true; // applied to the whole list once it is in
        return;
    }
    const bool checked = selectAllCheckBox->isChecked();
    for (Row& r : m_rows)
        r.checked = checked;
    // The check cells show the rows' marks: drawing the list again shows them all.
    itemList->viewport()->update();
    showResultingBalance();
}
