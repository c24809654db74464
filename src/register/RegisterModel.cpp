#include "register/RegisterModel.h"

#include <QThreadPool>

#include "model/localizations.h"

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
        h = localizations::getlocalstring(h);
}

int RegisterModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ListCount(); }

int RegisterModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count; }

bool RegisterModel::valid(int row, int column) const
{
    return row >= 0 && row < ListCount() && column >= 0 && column < Count;
}

QVariant RegisterModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !valid(index.row(), index.column()))
        return {};
    const RegisterRow& r = m_rows[size_t(index.row())];
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return r.text[size_t(c)];
    case TagRole:
        return r.tag[size_t(c)];
    case Qt::CheckStateRole:
        if (c == Reconciled)
            return r.check[size_t(c)] ? Qt::Checked : Qt::Unchecked;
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

QString RegisterModel::Cell(int row, int column) const
{
    return valid(row, column) ? m_rows[size_t(row)].text[size_t(column)] : QString();
}

void RegisterModel::SetCell(int row, int column, const QString& text)
{
    if (!valid(row, column))
        return;
    m_rows[size_t(row)].text[size_t(column)] = text;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

QVariant RegisterModel::CellTag(int row, int column) const
{
    return valid(row, column) ? m_rows[size_t(row)].tag[size_t(column)] : QVariant();
}

void RegisterModel::SetCellTag(int row, int column, const QVariant& tag)
{
    if (!valid(row, column))
        return;
    m_rows[size_t(row)].tag[size_t(column)] = tag;
    // The colour tag and the ID tag change how the whole row paints.
    emit dataChanged(index(row, 0), index(row, Count - 1));
}

bool RegisterModel::CellCheck(int row, int column) const
{
    return valid(row, column) && m_rows[size_t(row)].check[size_t(column)];
}

void RegisterModel::SetCellCheck(int row, int column, bool checked)
{
    if (!valid(row, column))
        return;
    m_rows[size_t(row)].check[size_t(column)] = checked;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

bool RegisterModel::CellBold(int row, int column) const
{
    return column == Balance && valid(row, column) && m_rows[size_t(row)].balanceBold;
}

void RegisterModel::SetCellBold(int row, int column, bool bold)
{
    if (column != Balance || !valid(row, column))
        return;
    m_rows[size_t(row)].balanceBold = bold;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

void RegisterModel::ReplaceRow(int row, const RegisterRow& cells)
{
    if (row < 0 || row >= ListCount())
        return;
    RegisterRow& r = m_rows[size_t(row)];
    const QString balance = r.text[Balance];
    const bool bold = r.balanceBold;
    r = cells;
    r.text[Balance] = balance;
    r.balanceBold = bold;
    emit dataChanged(index(row, 0), index(row, Count - 1));
}

int RegisterModel::AppendRows(std::vector<RegisterRow>&& rows)
{
    const int first = ListCount();
    if (rows.empty())
        return first;
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    for (RegisterRow& r : rows)
        m_rows.push_back(std::move(r));
    endInsertRows();
    return first;
}

int RegisterModel::AddRow(const RegisterRow& row)
{
    std::vector<RegisterRow> one{row};
    return AppendRows(std::move(one));
}

void RegisterModel::RemoveRow(int row)
{
    if (row < 0 || row >= ListCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void RegisterModel::DeleteAllRows()
{
    if (m_rows.empty())
        return;
    beginResetModel();
    std::vector<RegisterRow> old;
    old.swap(m_rows);
    endResetModel();
    // Freeing a large register's texts takes tens of milliseconds: a worker of the shared
    // pool does it, so the window stays responsive. The rows are nobody else's any more.
    if (old.size() >= 5000)
        QThreadPool::globalInstance()->start([rows = std::move(old)]() mutable { std::vector<RegisterRow>().swap(rows); });
}

int RegisterModel::FindRowByID(qint64 id) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].tag[ID].toLongLong() == id)
            return int(i);
    }
    return -1;
}

void RegisterModel::SetBalances(const std::vector<std::pair<int, QString>>& texts, int boldRow)
{
    if (texts.empty() && boldRow < 0)
        return;
    int lo = ListCount(), hi = -1;
    for (const auto& [row, text] : texts) {
        if (row < 0 || row >= ListCount())
            continue;
        m_rows[size_t(row)].text[Balance] = text;
        lo = std::min(lo, row);
        hi = std::max(hi, row);
    }
    if (boldRow >= 0 && boldRow < ListCount()) {
        m_rows[size_t(boldRow)].balanceBold = true;
        lo = std::min(lo, boldRow);
        hi = std::max(hi, boldRow);
    }
    if (hi >= lo)
        emit dataChanged(index(lo, Balance), index(hi, Balance));
}

QString RegisterModel::Heading(int column) const { return m_headings.value(column); }

void RegisterModel::SetHeading(int column, const QString& text)
{
    if (column < 0 || column >= Count)
        return;
    m_headings[column] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}
