#include "register/RegisterModel.h"

#include <algorithm>

#include <QThreadPool>

#include "model/Localization.h"

#include <QColor>
#include <QFont>

using namespace RegisterColumns;

RegisterModel::RegisterModel(QObject* parent) : QAbstractTableModel(parent)
{
    m_headings = {QStringLiteral("Account"), QStringLiteral("Date"),    QStringLiteral("Num"),
                  QStringLiteral("Payee"),   QStringLiteral("Account"), QStringLiteral("Payment"),
                  QString(QChar(0x221A)),    QStringLiteral("Deposit"), QStringLiteral("Cur"),
                  QStringLiteral("Balance")};
    for (QString& h : m_headings)
        h = Localization::localText(h);
}

int RegisterModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : listCount(); }

int RegisterModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count; }

bool RegisterModel::valid(int row, int column) const
{
    return row >= 0 && row < listCount() && column >= 0 && column < Count;
}

RegisterRow& RegisterModel::cells(int row) const
{
    const Entry& e = m_rows[size_t(row)];
    if (!e.cells) {
        static const RowLookups none;
        const RowLookups& lookups = e.compact.lookups < m_lookups.size() && m_lookups[e.compact.lookups]
                                                      ? *m_lookups[e.compact.lookups]
                                                      : none;
        const QString balance = balanceText(e);
        e.cells = std::make_unique<RegisterRow>(RegisterRows::expandRow(e.compact, lookups, m_texts));
        e.cells->text[Balance] = balance;
        e.cells->balanceBold = e.compact.balanceBold;
    }
    return *e.cells;
}

QString RegisterModel::balanceText(const Entry& e) const
{
    if (e.cells)
        return e.cells->text[Balance];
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
        if (c == Balance)
            return balanceText(m_rows[size_t(index.row())]);
        return cells(index.row()).text[size_t(c)];
    case TagRole:
        return cells(index.row()).tag[size_t(c)];
    case Qt::CheckStateRole:
        if (c == Reconciled)
            return cellCheck(index.row(), c) ? Qt::Checked : Qt::Unchecked;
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
        return balanceText(m_rows[size_t(row)]);
    return cells(row).text[size_t(column)];
}

void RegisterModel::setCellText(int row, int column, const QString& text)
{
    if (!valid(row, column))
        return;
    if (column == Balance) {
        // A text of its own lives in the row's cells; an empty one needs none.
        Entry& e = m_rows[size_t(row)];
        e.compact.hasBalance = false;
        if (e.cells || !text.isEmpty())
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
    if (column == ID && !e.cells)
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
    const Entry& e = m_rows[size_t(row)];
    if (!e.cells)
        return column == Reconciled && e.compact.reconciled;
    return e.cells->check[size_t(column)];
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
    Entry& e = m_rows[size_t(row)];
    e.compact.balanceBold = bold;
    if (e.cells)
        e.cells->balanceBold = bold;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

void RegisterModel::replaceRow(int row, const RegisterRow& cells)
{
    if (row < 0 || row >= listCount())
        return;
    Entry& e = m_rows[size_t(row)];
    const QString balance = balanceText(e);
    e.cells = std::make_unique<RegisterRow>(cells);
    e.cells->text[Balance] = balance;
    e.cells->balanceBold = e.compact.balanceBold;
    emit dataChanged(index(row, 0), index(row, Count - 1));
}

int RegisterModel::appendRows(std::vector<RegisterRow>&& rows)
{
    const int first = listCount();
    if (rows.empty())
        return first;
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    for (RegisterRow& r : rows) {
        Entry e;
        e.compact.balanceBold = r.balanceBold;
        e.compact.id = r.id();
        e.cells = std::make_unique<RegisterRow>(std::move(r));
        m_rows.push_back(std::move(e));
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
    if (m_lookups.empty() || m_lookups.back() != lookups) {
        if (m_lookups.size() < MaxLookups) {
            m_lookups.push_back(lookups);
        } else if (lookups) {
            // Every number is taken (rows of tens of thousands of loads appended without one
            // reset): the last table learns what the new one knows.
            auto merged = std::make_shared<RowLookups>(m_lookups.back() ? *m_lookups.back() : RowLookups());
            merged->merge(*lookups);
            m_lookups.back() = std::move(merged);
        }
    }
    const auto at = quint16(m_lookups.size() - 1);
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    for (CompactRow& r : rows) {
        Entry e;
        e.compact = std::move(r);
        e.compact.lookups = at;
        m_rows.push_back(std::move(e));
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
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void RegisterModel::removeAllRows()
{
    if (m_rows.empty())
        return;
    beginResetModel();
    std::vector<Entry> old;
    old.swap(m_rows);
    std::vector<std::shared_ptr<const RowLookups>> lookups;
    lookups.swap(m_lookups);
    endResetModel();
    discard(std::move(old), std::move(lookups));
}

void RegisterModel::discard(std::vector<Entry>&& rows, std::vector<std::shared_ptr<const RowLookups>>&& lookups)
{
    // Freeing a large register's rows takes tens of milliseconds: a worker of the shared
    // pool does it, so the window stays responsive. The rows are nobody else's any more.
    if (rows.size() >= 5000) {
        auto doomed = std::make_shared<std::vector<Entry>>(std::move(rows));
        QThreadPool::globalInstance()->start([doomed, names = std::move(lookups)]() mutable {
            doomed->clear();
            doomed->shrink_to_fit();
        });
    }
}

void RegisterModel::insertRow(int at, const RegisterRow& row)
{
    at = std::clamp(at, 0, listCount());
    beginInsertRows(QModelIndex(), at, at);
    Entry e;
    e.compact.balanceBold = row.balanceBold;
    e.compact.id = row.id();
    e.cells = std::make_unique<RegisterRow>(row);
    m_rows.insert(m_rows.begin() + at, std::move(e));
    endInsertRows();
}

void RegisterModel::StagedRows::add(CompactRow&& row)
{
    Entry& e = m_rows.emplace_back();
    e.compact = std::move(row);
}

void RegisterModel::StagedRows::arrange(const std::vector<quint32>& placeOf)
{
    // Each cycle of the permutation is followed once; a bit a row marks the rows placed.
    std::vector<bool> placed(m_rows.size(), false);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (placed[i])
            continue;
        placed[i] = true;
        size_t to = placeOf[i];
        if (to == i)
            continue;
        Entry moving = std::move(m_rows[i]);
        while (to != i) {
            std::swap(moving, m_rows[to]);
            placed[to] = true;
            to = placeOf[to];
        }
        m_rows[i] = std::move(moving);
    }
}

bool RegisterModel::StagedRows::sumBalances(double opening, bool newestFirst, qint64 startKey, bool useCurrencies,
                                            qint64 viewedType, const std::function<bool()>& stop, QString& longest)
{
    const long last = RegisterRows::runningBalances(
        m_rows.size(), newestFirst, opening,
        [&](size_t i, double& change) {
            CompactRow& row = m_rows[i].compact;
            row.balanceBold = false;
            row.hasBalance = row.id > 0 && RegisterRows::countsInBalance(row.sortKey, startKey);
            if (row.hasBalance)
                change = row.balanceChange(useCurrencies, viewedType);
            return bool(row.hasBalance);
        },
        [&](size_t i, double balance) { m_rows[i].balance = balance; },
        [&stop] { return stop && stop(); }, &longest);
    if (last == -2)
        return false;
    if (last >= 0)
        m_rows[size_t(last)].compact.balanceBold = true;
    return true;
}

void RegisterModel::replaceWithStagedRows(StagedRows&& rows, const std::shared_ptr<const RowLookups>& lookups)
{
    std::vector<Entry> fresh = std::move(rows.m_rows);
    fresh.reserve(fresh.size() + 1); // room for the entry row
    std::vector<std::shared_ptr<const RowLookups>> freshLookups;
    if (lookups)
        freshLookups.push_back(lookups);
    beginResetModel();
    m_rows.swap(fresh);
    m_lookups.swap(freshLookups);
    // Number and date texts follow the locale and preferences of now, as in a fresh load.
    m_texts = RegisterRows::TextCache();
    endResetModel();
    discard(std::move(fresh), std::move(freshLookups));
}

qint64 RegisterModel::transactionIDAt(int row) const
{
    if (row < 0 || row >= listCount())
        return 0;
    const Entry& e = m_rows[size_t(row)];
    return e.cells ? e.cells->id() : e.compact.id;
}

QDateTime RegisterModel::rowDate(int row) const
{
    if (row < 0 || row >= listCount())
        return {};
    const Entry& e = m_rows[size_t(row)];
    return e.cells ? e.cells->tag[Number].toDateTime() : e.compact.date();
}

double RegisterModel::rowBalanceChange(int row, bool useCurrencies, qint64 viewedType) const
{
    if (row < 0 || row >= listCount())
        return 0;
    const Entry& e = m_rows[size_t(row)];
    return e.cells ? RegisterRows::balanceChange(*e.cells, useCurrencies, viewedType)
                   : e.compact.balanceChange(useCurrencies, viewedType);
}

int RegisterModel::rowOfTransaction(qint64 id) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Entry& e = m_rows[i];
        if ((e.cells ? e.cells->id() : e.compact.id) == id)
            return int(i);
    }
    return -1;
}

void RegisterModel::setBalances(const std::vector<std::pair<int, double>>& balances, int boldRow)
{
    if (balances.empty() && boldRow < 0)
        return;
    int lo = listCount(), hi = -1;
    for (const auto& [row, balance] : balances) {
        if (row < 0 || row >= listCount())
            continue;
        Entry& e = m_rows[size_t(row)];
        e.balance = balance;
        e.compact.hasBalance = true;
        if (e.cells)
            e.cells->text[Balance] = m_texts.money(balance);
        lo = std::min(lo, row);
        hi = std::max(hi, row);
    }
    if (boldRow >= 0 && boldRow < listCount()) {
        Entry& e = m_rows[size_t(boldRow)];
        e.compact.balanceBold = true;
        if (e.cells)
            e.cells->balanceBold = true;
        lo = std::min(lo, boldRow);
        hi = std::max(hi, boldRow);
    }
    if (hi >= lo)
        emit dataChanged(index(lo, Balance), index(hi, Balance));
}

QString RegisterModel::heading(int column) const { return m_headings.value(column); }

void RegisterModel::setHeading(int column, const QString& text)
{
    if (column < 0 || column >= Count)
        return;
    m_headings[column] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}
