#pragma once
// The contacts list of the address-book import: the contacts of an AddressBook that the chosen
// group and search show, each with its check mark. Nothing is copied from the book: a row is an
// index into its contacts, a name is made when the view asks for it, and the check marks are
// one bit a contact (an address book may hold 100,000s of cards).
#include <QAbstractTableModel>
#include <QVector>

#include <vector>

struct AddressBook;

class AddressBookContactModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { CheckColumn = 0, NameColumn = 1, ColumnCount = 2 };

    using QAbstractTableModel::QAbstractTableModel;

    // Lists nothing and checks nothing; the book must outlive its use here.
    void setBook(const AddressBook* book);
    // Lists these contacts (indexes into the book's contacts), in this order.
    void showContacts(QVector<int> contacts);

    // The contact a row lists.
    int contactAt(int row) const { return m_shown.value(row, -1); }
    bool isChecked(int contact) const;
    void setChecked(int contact, bool checked);
    // Checks every contact listed.
    void checkShown();
    void uncheckAll();
    // The checked contacts, in the order they were checked.
    const QVector<int>& checkedInOrder() const { return m_order; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void changedRows(int first, int last);

    const AddressBook* m_book = nullptr;
    QVector<int> m_shown;
    std::vector<bool> m_checked; // one a contact of the book
    QVector<int> m_order;
};
