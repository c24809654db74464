/*
 * Holds the register's rows as compact records and expands a record into full cells when a text,
 * tag or edit needs them. The records sit in m_rows; full cells, once made, sit in m_cells under
 * their row number and from then on take precedence over the record. Inserting or deleting a row
 * therefore has to renumber m_cells too. The names and texts that compact rows refer to come from
 * the numbered tables in m_lookups. Rows arrive in chunks through the append methods, or whole as
 * StagedRows, which are sorted, then summed, then swapped in.
 */
#include "register/RegisterModel.h"

#include <algorithm>
#include <thread>

#include "model/Localization.h"
#include "platform/Memory.h"

#include <QColor>
#include <QFont>

using namespace RegisterColumns;

RegisterModel::RegisterModel(QObject* parent) : QAbstractTableModel(parent)
{
    // The position in this list is the column number that headerData() and heading() look up, so
    // the order must follow the register's columns.
    m_headings = {QStringLiteral("Account"), QStringLiteral("Date"),    QStringLiteral("Num"),
                  QStringLiteral("Payee"),   QStringLiteral("Account"), QStringLiteral("Payment"),
                  QString(QChar(0x221A)),    QStringLiteral("Deposit"), QStringLiteral("Cur"),
                  QStringLiteral("Balance")};
    for (QString& h : m_headings)
        h = Localization::localText(h);
}

// A table's cells have no children, so a valid parent gets 0 rows and columns.
int RegisterModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : listCount(); }

int RegisterModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count; }

bool RegisterModel::valid(int row, int column) const
{
    return row >= 0 && row < listCount() && column >= 0 && column < Count;
}

const RowExtras* RegisterModel::extrasOf(int row) const
{
    // The row's table number may lie past m_lookups, for instance when no table was ever added;
    // the row then has no extras and null comes back.
    const quint8 at = m_rows[size_t(row)].compact.lookups;
    return at < m_lookups.size() && m_lookups[at] ? m_lookups[at]->extras.get() : nullptr;
}

RegisterRow* RegisterModel::madeCells(int row) const
{
    // The flag spares rows without cells a search in the map. The row must be in range; callers
    // check that first.
    if (!m_rows[size_t(row)].compact.hasCells)
        return nullptr;
    const auto it = m_cells.find(row);
    return it == m_cells.end() ? nullptr : it->second.get();
}

// Stores a row's full cells, replacing earlier ones, and marks the record so madeCells() finds
// them. The cells live behind a pointer, so the returned reference survives growth of the map, but
// not a later replacement or deletion of that row.
RegisterRow& RegisterModel::keepCells(int row, std::unique_ptr<RegisterRow> cells) const
{
    // Taken before the move, which leaves the pointer empty.
    RegisterRow& kept = *cells;
    m_cells[row] = std::move(cells);
    const_cast<Entry&>(m_rows[size_t(row)]).compact.hasCells = true;
    return kept;
}

// Renumbers the cells from row `from` on by `by`. The flag in each record moves with the record
// itself, so just the map's keys need this.
void RegisterModel::shiftCells(int from, int by)
{
    if (m_cells.empty())
        return;
    // A second map is filled because renumbering in place could run into a key not yet moved. When
    // shifting down, the key just below `from` must already be free, as emplace does not
    // overwrite.
    CellsByRow shifted;
    shifted.reserve(m_cells.size());
    for (auto& [row, cells] : m_cells)
        shifted.emplace(row >= from ? row + by : row, std::move(cells));
    m_cells.swap(shifted);
}

// Returns the row's full cells, making them from the record on first use. Even a const read can
// thus change m_cells and the record's flag, so reads must not run on several threads at once.
RegisterRow& RegisterModel::cells(int row) const
{
    if (RegisterRow* made = madeCells(row))
        return *made;
    const Entry& e = m_rows[size_t(row)];
    static const RowLookups none;
    const RowLookups& lookups = e.compact.lookups < m_lookups.size() && m_lookups[e.compact.lookups]
                                                  ? *m_lookups[e.compact.lookups]
                                                  : none;
    // Fetched before the new cells are kept: afterwards balanceText() would answer from those
    // cells instead of the record's balance.
    const QString balance = balanceText(row);
    RegisterRow& made = keepCells(
        row, std::make_unique<RegisterRow>(RegisterRows::expandRow(e.compact.facts(lookups.extras.get()), lookups, m_texts)));
    made.text[Balance] = balance;
    made.balanceBold = e.compact.balanceBold;
    return made;
}

QString RegisterModel::balanceText(int row) const
{
    if (const RegisterRow* made = madeCells(row))
        return made->text[Balance];
    const Entry& e = m_rows[size_t(row)];
    // The balance is kept as a number and formatted on demand; a row without one shows an empty
    // text, not zero.
    return e.compact.hasBalance ? m_texts.money(e.balance) : QString();
}

const RegisterRow& RegisterModel::rowCells(int row) const { return cells(row); }

QVariant RegisterModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !valid(index.row(), index.column()))
        return {};
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // Balance is answered without making the row's cells, so painting that column alone keeps
        // rows compact.
        if (c == Balance)
            return balanceText(index.row());
        return cells(index.row()).text[size_t(c)];
    case TagRole:
        return cells(index.row()).tag[size_t(c)];
    case Qt::CheckStateRole:
        if (c == Reconciled)
            return cellCheck(index.row(), c) ? Qt::Checked : Qt::Unchecked;
        // An invalid value, rather than unchecked, keeps the view from drawing a check box in the
        // other columns.
        return {};
    case Qt::TextAlignmentRole:
        switch (c) {
        case Date:
        case Number:
        case Reconciled:
        case Currency:
            return int(Qt::AlignCenter);
        case Amount5:
        case Amount7:
        case Balance:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    default:
        return {};
    }
}

QVariant RegisterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < Count)
        return m_headings.value(section);
    return {};
}

Qt::ItemFlags RegisterModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == Reconciled)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QString RegisterModel::cellText(int row, int column) const
{
    if (!valid(row, column))
        return QString();
    if (column == Balance)
        return balanceText(row);
    return cells(row).text[size_t(column)];
}

void RegisterModel::setCellText(int row, int column, const QString& text)
{
    if (!valid(row, column))
        return;
    if (column == Balance) {
        // A text of its own lives in the row's cells; an empty one needs none.
        Entry& e = m_rows[size_t(row)];
        // From here the stored number no longer counts, and cells made below start with an empty
        // balance that the new text then replaces.
        e.compact.hasBalance = false;
        if (madeCells(row) || !text.isEmpty())
            cells(row).text[Balance] = text;
    } else {
        cells(row).text[size_t(column)] = text;
    }
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

QVariant RegisterModel::cellTag(int row, int column) const
{
    if (!valid(row, column))
        return QVariant();
    const Entry& e = m_rows[size_t(row)];
    // The record already knows the ID, so asking for it does not expand the row.
    if (column == ID && !e.compact.hasCells)
        return QVariant(e.compact.id);
    return cells(row).tag[size_t(column)];
}

void RegisterModel::setCellTag(int row, int column, const QVariant& tag)
{
    if (!valid(row, column))
        return;
    cells(row).tag[size_t(column)] = tag;
    // The colour tag and the ID tag change how the whole row paints.
    emit dataChanged(index(row, 0), index(row, Count - 1));
}

bool RegisterModel::cellCheck(int row, int column) const
{
    if (!valid(row, column))
        return false;
    if (const RegisterRow* made = madeCells(row))
        return made->check[size_t(column)];
    // Without full cells, Reconciled is the one column that can be checked; its state comes from
    // the record.
    return column == Reconciled && m_rows[size_t(row)].compact.reconciled;
}

void RegisterModel::setCellCheck(int row, int column, bool checked)
{
    if (!valid(row, column))
        return;
    cells(row).check[size_t(column)] = checked;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

bool RegisterModel::cellBold(int row, int column) const
{
    return column == Balance && valid(row, column) && m_rows[size_t(row)].compact.balanceBold;
}

void RegisterModel::setCellBold(int row, int column, bool bold)
{
    if (column != Balance || !valid(row, column))
        return;
    // The bold mark is held twice: cellBold() reads the record, while full cells carry a copy that
    // has to agree.
    m_rows[size_t(row)].compact.balanceBold = bold;
    if (RegisterRow* made = madeCells(row))
        made->balanceBold = bold;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

// Swaps in new cells but keeps the row's own balance text and bold mark, whatever the given row
// holds for them.
void RegisterModel::replaceRow(int row, const RegisterRow& cells)
{
    if (row < 0 || row >= listCount())
        return;
    // Read before keepCells(), which puts the new row's text in its place.
    const QString balance = balanceText(row);
    RegisterRow& kept = keepCells(row, std::make_unique<RegisterRow>(cells));
    kept.text[Balance] = balance;
    kept.balanceBold = m_rows[size_t(row)].compact.balanceBold;
    emit dataChanged(index(row, 0), index(row, Count - 1));
}

int RegisterModel::appendRows(std::vector<RegisterRow>&& rows)
{
    const int first = listCount();
    if (rows.empty())
        return first;
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    for (RegisterRow& r : rows) {
        Entry& e = m_rows.emplace_back();
        e.compact.balanceBold = r.balanceBold;
        // The ID is read before the row is moved into its cells two steps on.
        e.compact.id = r.id();
        keepCells(int(m_rows.size()) - 1, std::make_unique<RegisterRow>(std::move(r)));
    }
    endInsertRows();
    return first;
}

int RegisterModel::appendCompactRows(std::vector<CompactRow>&& rows,
                                     const std::shared_ptr<const RowLookups>& lookups)
{
    const int first = listCount();
    if (rows.empty())
        return first;
    if (m_lookups.empty()) {
        // A fresh load: number and date texts follow the locale and preferences of now.
        m_texts = RegisterRows::TextCache();
    }
    // Where the facts the new rows keep aside now stand in their table (moved on when the
    // table is merged into another).
    quint32 extrasFrom = 0;
    // Tables are compared by pointer, so the chunks of one load, which pass the same table, share
    // one number.
    if (m_lookups.empty() || m_lookups.back() != lookups) {
        if (m_lookups.size() < MaxLookups) {
            m_lookups.push_back(lookups);
        } else if (lookups) {
            // Every number is taken (rows of many loads appended without one reset): the last
            // table learns what the new one knows, and takes its rows' extras after its own.
            const RowLookups last = m_lookups.back() ? *m_lookups.back() : RowLookups();
            // The merge works on a copy because the stored table is const and shared. Its extras
            // get a table of their own, filled with the old ones first, so the positions held by
            // rows already in the list stay right.
            auto merged = std::make_shared<RowLookups>(last);
            merged->merge(*lookups);
            merged->extras = std::make_shared<RowExtras>();
            if (last.extras)
                merged->extras->append(*last.extras);
            if (lookups->extras)
                extrasFrom = merged->extras->append(*lookups->extras);
            m_lookups.back() = std::move(merged);
        }
    }
    const auto at = quint8(m_lookups.size() - 1);
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    for (CompactRow& r : rows) {
        Entry& e = m_rows.emplace_back();
        e.compact = r;
        e.compact.lookups = at;
        // For a row with an extra, `check` is its position in the extras table. If the new extras
        // were appended from position 40, a row holding 3 now holds 43; without a merge the offset
        // is 0.
        if (e.compact.hasExtra)
            e.compact.check = qint32(quint32(e.compact.check) + extrasFrom);
    }
    endInsertRows();
    return first;
}

int RegisterModel::addRow(const RegisterRow& row)
{
    std::vector<RegisterRow> one{row};
    return appendRows(std::move(one));
}

void RegisterModel::deleteRow(int row)
{
    if (row < 0 || row >= listCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    if (m_rows[size_t(row)].compact.hasCells)
        m_cells.erase(row);
    m_rows.erase(m_rows.begin() + row);
    // Deleting row 3 moves the cells of row 5 to key 4. The deleted row's own cells went first,
    // which leaves key 3 free for row 4.
    shiftCells(row + 1, -1);
    endRemoveRows();
}

void RegisterModel::removeAllRows()
{
    if (m_rows.empty())
        return;
    // The contents are swapped into locals, so the views learn of the empty list before the old
    // rows are freed. Emptying m_lookups also makes the next compact append start with a new text
    // cache.
    beginResetModel();
    std::vector<Entry> old;
    old.swap(m_rows);
    std::vector<std::shared_ptr<const RowLookups>> lookups;
    lookups.swap(m_lookups);
    CellsByRow cells;
    cells.swap(m_cells);
    endResetModel();
    discard(std::move(old), std::move(lookups), std::move(cells));
}

// Small contents are not moved from here; they are freed when the caller's own variables go out of
// scope.
void RegisterModel::discard(std::vector<Entry>&& rows, std::vector<std::shared_ptr<const RowLookups>>&& lookups,
                            CellsByRow&& cells)
{
    // Freeing a large register's rows takes tens of milliseconds: the freeing thread does it,
    // so the window stays responsive. The rows are nobody else's any more.
    if (rows.size() >= 5000 || cells.size() >= 5000) {
        Memory::freeLater(std::move(rows));
        Memory::freeLater(std::move(cells));
        Memory::freeLater(std::move(lookups));
    }
}

void RegisterModel::insertRow(int at, const RegisterRow& row)
{
    at = std::clamp(at, 0, listCount());
    beginInsertRows(QModelIndex(), at, at);
    Entry e;
    e.compact.balanceBold = row.balanceBold;
    e.compact.id = row.id();
    m_rows.insert(m_rows.begin() + at, std::move(e));
    // Must come before keepCells(): inserting at 2 first moves the old row 2's cells to 3, which
    // would otherwise be overwritten.
    shiftCells(at, 1);
    keepCells(at, std::make_unique<RegisterRow>(row));
    endInsertRows();
}

void RegisterModel::StagedRows::add(CompactRow&& row)
{
    Entry& e = m_rows.emplace_back();
    e.compact = std::move(row);
}

void RegisterModel::StagedRows::sortForDisplay(bool oldestFirst)
{
    const auto before = [oldestFirst](const Entry& x, const Entry& y) {
        if (x.compact.sortKey != y.compact.sortKey)
            return oldestFirst ? x.compact.sortKey < y.compact.sortKey : x.compact.sortKey > y.compact.sortKey;
        // Equal sort keys are ordered by ID in the same direction, since std::sort does not keep
        // the order of equal rows.
        return oldestFirst ? x.compact.id < y.compact.id : x.compact.id > y.compact.id;
    };
    // A long list is parted at its middle, then its halves are sorted at once (a merge would
    // hold half the list again beside it).
    if (m_rows.size() < 16384) {
        std::sort(m_rows.begin(), m_rows.end(), before);
        return;
    }
    const auto middle = m_rows.begin() + std::ptrdiff_t(m_rows.size() / 2);
    // With 20000 rows, the 10000 that come first in display order are now in the first half,
    // unsorted. The halves then share no rows, so both threads sort without a lock.
    std::nth_element(m_rows.begin(), middle, m_rows.end(), before);
    std::thread other([&] { std::sort(middle, m_rows.end(), before); });
    std::sort(m_rows.begin(), middle, before);
    // The thread refers to this method's locals and rows, so it must end before the method
    // returns.
    other.join();
}

// Fills in the running balances in the rows' present order, so sortForDisplay() has to come first.
// Returns false if `stop` ended the run early; some rows may then lack their balance.
bool RegisterModel::StagedRows::sumBalances(double opening, bool newestFirst, qint64 startKey, const RowExtras* extras,
                                            bool useCurrencies, qint64 viewedType, const std::function<bool()>& stop,
                                            QString& longest)
{
    const long last = RegisterRows::runningBalances(
        m_rows.size(), newestFirst, opening,
        [&](size_t i, double& change) {
            CompactRow& row = m_rows[i].compact;
            row.balanceBold = false;
            // Rows without a positive ID, or which countsInBalance() rejects for the start key,
            // add nothing and show no balance.
            row.hasBalance = row.id > 0 && RegisterRows::countsInBalance(row.sortKey, startKey);
            if (row.hasBalance)
                change = row.balanceChange(extras, useCurrencies, viewedType);
            return bool(row.hasBalance);
        },
        [&](size_t i, double balance) { m_rows[i].balance = balance; },
        [&stop] { return stop && stop(); }, &longest);
    if (last == -2)
        return false;
    // A result of 0 or more is the row whose balance is shown bold; another negative value than -2
    // means there is none.
    if (last >= 0)
        m_rows[size_t(last)].compact.balanceBold = true;
    return true;
}

// Replaces the whole list in one model reset. The single table gets number 0, and the staged rows
// keep the table number they came with, so that number must be 0.
void RegisterModel::replaceWithStagedRows(StagedRows&& rows, const std::shared_ptr<const RowLookups>& lookups)
{
    std::vector<Entry> fresh = std::move(rows.m_rows);
    fresh.reserve(fresh.size() + 1); // room for the entry row
    std::vector<std::shared_ptr<const RowLookups>> freshLookups;
    if (lookups)
        freshLookups.push_back(lookups);
    CellsByRow oldCells;
    beginResetModel();
    m_rows.swap(fresh);
    m_lookups.swap(freshLookups);
    m_cells.swap(oldCells);
    // Number and date texts follow the locale and preferences of now, as in a fresh load.
    m_texts = RegisterRows::TextCache();
    endResetModel();
    // After the swaps these variables hold the previous contents.
    discard(std::move(fresh), std::move(freshLookups), std::move(oldCells));
}

qint64 RegisterModel::transactionIDAt(int row) const
{
    if (row < 0 || row >= listCount())
        return 0;
    const RegisterRow* made = madeCells(row);
    // Full cells may have been replaced or edited since the record was written, so their ID wins.
    return made ? made->id() : m_rows[size_t(row)].compact.id;
}

QDateTime RegisterModel::rowDate(int row) const
{
    if (row < 0 || row >= listCount())
        return {};
    const RegisterRow* made = madeCells(row);
    return made ? made->tag[Number].toDateTime() : m_rows[size_t(row)].compact.facts(extrasOf(row)).date();
}

qint64 RegisterModel::rowSortKey(int row) const
{
    if (row < 0 || row >= listCount())
        return -1;
    const RegisterRow* made = madeCells(row);
    // In full cells the date is the tag of the Number column, and the key is worked out from it
    // anew, so an edited date counts at once.
    return made ? RegisterRows::sortKeyOf(made->tag[Number].toDateTime()) : m_rows[size_t(row)].compact.sortKey;
}

double RegisterModel::rowBalanceChange(int row, bool useCurrencies, qint64 viewedType) const
{
    if (row < 0 || row >= listCount())
        return 0;
    const RegisterRow* made = madeCells(row);
    return made ? RegisterRows::balanceChange(*made, useCurrencies, viewedType)
                : m_rows[size_t(row)].compact.balanceChange(extrasOf(row), useCurrencies, viewedType);
}

// Searches from the top and returns the first row with this ID, or -1. Rows without full cells are
// compared directly from their records.
int RegisterModel::rowOfTransaction(qint64 id) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Entry& e = m_rows[i];
        if ((e.compact.hasCells ? transactionIDAt(int(i)) : e.compact.id) == id)
            return int(i);
    }
    return -1;
}

// Gathers candidates for the longest text in one of the two amount columns, without expanding
// compact rows; another column gives an empty list. Compact amounts of 12, 1200 and -3 give the
// texts of 1200 and -3.
QStringList RegisterModel::amountTexts(int column) const
{
    const quint8 kept = column == Amount5 ? 1 : column == Amount7 ? 2 : 0;
    if (kept == 0)
        return {};
    bool any = false;
    double high = 0, low = 0;
    for (const Entry& e : m_rows) {
        if (e.compact.hasCells || e.compact.amountColumn != kept)
            continue;
        high = any ? std::max(high, e.compact.shown) : e.compact.shown;
        low = any ? std::min(low, e.compact.shown) : e.compact.shown;
        any = true;
    }
    QStringList texts;
    if (any) {
        // A figure's text grows with its size: the largest and the most negative are the longest.
        texts << m_texts.money(high);
        if (low != high)
            texts << m_texts.money(low);
    }
    qsizetype longest = 0;
    for (const auto& [row, cells] : m_cells)
        longest = std::max(longest, cells->text[size_t(column)].size());
    // Of equal length, digits, signs and separators take different room: each long one counts.
    for (const auto& [row, cells] : m_cells) {
        const QString& text = cells->text[size_t(column)];
        // If the longest text has 8 characters, those with 7 or 8 are taken, without repeats,
        // until the list holds 64.
        if (!text.isEmpty() && text.size() >= longest - 1 && !texts.contains(text) && texts.size() < 64)
            texts << text;
    }
    return texts;
}

// Stores balances by row number, skipping rows out of range, and marks boldRow unless it is
// negative. It does not clear bold marks; setCellBold() can.
void RegisterModel::setBalances(const std::vector<std::pair<int, double>>& balances, int boldRow)
{
    if (balances.empty() && boldRow < 0)
        return;
    // The range starts out empty, so nothing is sent if no row was valid. Rows 7 and 2 with bold
    // row 9 give one signal for rows 2 to 9.
    int lo = listCount(), hi = -1;
    for (const auto& [row, balance] : balances) {
        if (row < 0 || row >= listCount())
            continue;
        Entry& e = m_rows[size_t(row)];
        e.balance = balance;
        e.compact.hasBalance = true;
        if (RegisterRow* made = madeCells(row))
            made->text[Balance] = m_texts.money(balance);
        lo = std::min(lo, row);
        hi = std::max(hi, row);
    }
    if (boldRow >= 0 && boldRow < listCount()) {
        m_rows[size_t(boldRow)].compact.balanceBold = true;
        if (RegisterRow* made = madeCells(boldRow))
            made->balanceBold = true;
        lo = std::min(lo, boldRow);
        hi = std::max(hi, boldRow);
    }
    if (hi >= lo)
        emit dataChanged(index(lo, Balance), index(hi, Balance));
}

// A column out of range gives an empty text.
QString RegisterModel::heading(int column) const { return m_headings.value(column); }

void RegisterModel::setHeading(int column, const QString& text)
{
    if (column < 0 || column >= Count)
        return;
    m_headings[column] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}
