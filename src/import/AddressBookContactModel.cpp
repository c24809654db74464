/*
 * Feeds a view from an address book by index: setBook points the model at a book and sizes the
 * check marks, then showContacts says which contacts are rows and in what order. Check marks
 * belong to contacts, not rows, so they outlast a change of the rows shown and go only with
 * uncheckAll or a new setBook. Two records of them are kept in step, a flag for quick lookup and a
 * list in order of checking.
 */
#include "import/AddressBookContactModel.h"

#include "import/AddressBookImportWindow.h"
#include "model/Localization.h"

void AddressBookContactModel::setBook(const AddressBook* book)
{
    beginResetModel();
    m_book = book;
    m_shown.clear();
    m_order.clear();
    // One unchecked flag for each contact, none for a null book. No row is listed until
    // showContacts is called.
    m_checked.assign(book ? size_t(book->contacts.size()) : 0, false);
    endResetModel();
}

void AddressBookContactModel::showContacts(QVector<int> contacts)
{
    beginResetModel();
    m_shown = std::move(contacts);
    endResetModel();
}

bool AddressBookContactModel::isChecked(int contact) const
{
    return contact >= 0 && size_t(contact) < m_checked.size() && m_checked[size_t(contact)];
}

void AddressBookContactModel::setChecked(int contact, bool checked)
{
    // An unchanged mark returns early; without that, checking a contact twice would put it in
    // m_order twice.
    if (contact < 0 || size_t(contact) >= m_checked.size() || m_checked[size_t(contact)] == checked)
        return;
    m_checked[size_t(contact)] = checked;
    if (checked)
        m_order.append(contact);
    else
        m_order.removeOne(contact);
    // A contact filtered out of the list has row -1: its mark changes, but there is no row to
    // repaint.
    const int row = int(m_shown.indexOf(contact));
    if (row >= 0)
        changedRows(row, row);
}

void AddressBookContactModel::checkShown()
{
    // Marks made earlier keep their place: with 5 checked and rows 2, 5, 7 shown, the order
    // becomes 5, 2, 7. The shown indexes are used without a range check, so they must belong to
    // the current book.
    for (int contact : std::as_const(m_shown)) {
        if (!m_checked[size_t(contact)]) {
            m_checked[size_t(contact)] = true;
            m_order.append(contact);
        }
    }
    if (!m_shown.isEmpty())
        changedRows(0, int(m_shown.size()) - 1);
}

void AddressBookContactModel::uncheckAll()
{
    std::fill(m_checked.begin(), m_checked.end(), false);
    m_order.clear();
    if (!m_shown.isEmpty())
        changedRows(0, int(m_shown.size()) - 1);
}

void AddressBookContactModel::changedRows(int first, int last)
{
    emit dataChanged(index(first, CheckColumn), index(last, CheckColumn), {Qt::CheckStateRole});
}

int AddressBookContactModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int AddressBookContactModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant AddressBookContactModel::data(const QModelIndex& index, int role) const
{
    if (!m_book || !index.isValid() || index.row() >= m_shown.size())
        return {};
    const int contact = m_shown.at(index.row());
    if (index.column() == CheckColumn && role == Qt::CheckStateRole)
        return isChecked(contact) ? Qt::Checked : Qt::Unchecked;
    if (index.column() == NameColumn && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        return AddressBookImportWindow::displayName(*m_book, m_book->contacts.at(contact));
    return {};
}

bool AddressBookContactModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != CheckColumn || role != Qt::CheckStateRole ||
        index.row() >= m_shown.size())
        return false;
    // Anything but Qt::Checked, a partial check included, unchecks the contact.
    setChecked(m_shown.at(index.row()), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags AddressBookContactModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == CheckColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant AddressBookContactModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == CheckColumn)
        return QStringLiteral(" ");
    if (section == NameColumn)
        return Localization::localText(QStringLiteral("People"));
    return {};
}
