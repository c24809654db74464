/*
 * Flattens the account hierarchy into list rows and draws the name column with an indent that
 * shows the nesting. loadTree empties the list, lets AddAssociation add each association's group,
 * then adds the accounts without one. Both hand top-level accounts to AddAccount, which walks down
 * the sub-accounts and writes each row through addRow. Depth and type are kept in two arrays
 * indexed by row number, so whatever appends a row must append to both arrays too. The delegate
 * reads the depth back while painting.
 */
#include "accounts/AccountPickerList.h"

#include "accounts/WinEditAssociation.h"
#include "app/App.h"
#include "model/Globals.h"
#include "platform/Db.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QSet>
#include <QStyledItemDelegate>

namespace {

// Indents the name column by 18 pixels per depth level.
class DepthDelegate : public QStyledItemDelegate {
public:
    DepthDelegate(AccountPickerList* list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int indent = index.column() == 0 ? 18 * int(m_list->depthAt(index.row())) : 0;
        if (indent == 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // the row's background over the whole cell, the text and icon moved right
        QStyleOptionViewItem full(option);
        // Fills in the row's own state and brushes, so that the panel drawn below covers the
        // indent strip as well as the text.
        initStyleOption(&full, index);
        const QWidget* w = option.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &full, painter, w);
        QStyleOptionViewItem o(option);
        // Starts again from the untouched option, because the base paint fills in the index's data
        // itself. At depth 2 the left edge moves 36 pixels.
        o.rect.setLeft(o.rect.left() + indent);
        QStyledItemDelegate::paint(painter, o, index);
    }

private:
    // Not owned: the list is this delegate's parent and deletes it.
    AccountPickerList* m_list;
};

// One account as read from the database. The top-level queries leave tax false, since AddAccount
// reads the flag again.
struct Child {
    qint64 id;
    QString name;
    qint64 type;
    bool tax;
};

} // namespace

AccountPickerList::AccountPickerList(QWidget* parent) : alternatelistbox(parent)
{
    SetColumnCount(2);
    setHeaderHidden(true);
    domanual = true;
    setItemDelegate(new DepthDelegate(this));
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
}

void AccountPickerList::clearRows()
{
    DeleteAllRows();
    additionalrowinfo.clear();
    accounttypes.clear();
}

void AccountPickerList::addRow(qint64 accountID, const QString& name, qint64 depth, qint64 type, bool taxAccount)
{
    // Stays blank for a type outside the known names, such as the -1 of an account that could not
    // be read.
    QString typeName;
    if (type >= 0 && type < App().AccountTypeNames.size())
        typeName = App().AccountTypeNames.at(int(type));
    const int row = AddRow(QStringList{name, typeName});
    SetCellTag(row, 0, accountID);
    additionalrowinfo.append(depth);
    // Only this array hides a tax account's type; its row still shows the type's name.
    accounttypes.append(taxAccount ? -1 : type);
}

void AccountPickerList::AddAccount(qint64 accountID, const QString& name, qint64 depth, bool withSubAccounts)
{
    // The account's own type and tax flag, then its sub-accounts depth first. An account met
    // twice on the way down (a loop of parents) is not followed again.
    QSet<qint64> seen;
    // A std::function, because the lambda has to call itself. If A and B are each other's parent,
    // starting at A adds A and B, then stops.
    std::function<void(qint64, const QString&, qint64, qint64, bool)> add =
        [&](qint64 id, const QString& n, qint64 d, qint64 type, bool tax) {
            addRow(id, n, d, type, tax);
            seen.insert(id);
            if (!withSubAccounts)
                return;
            // Children are collected first, so the statement is closed before the next level opens
            // its own.
            QVector<Child> children;
            try {
                SQLite::Statement q(Db::conn(), "SELECT ID, Name, Type, TaxAccount FROM Accounts "
                                                "WHERE AccountAttachedTo = ? ORDER BY Type, Name");
                q.bind(1, static_cast<int64_t>(id));
                while (q.executeStep())
                    children.append({q.getColumn(0).getInt64(), Db::readText(q.getColumn(1)),
                                     q.getColumn(2).getInt64(), q.getColumn(3).getInt() != 0});
            } catch (const SQLite::Exception&) {
                // The account's own row stays; its sub-accounts are left out and its siblings
                // still follow.
                return;
            }
            for (const Child& c : children) {
                if (!seen.contains(c.id))
                    add(c.id, c.name, d + 1, c.type, c.tax);
            }
        };
    // These values stand when the account is missing or the read fails; its row is added all the
    // same.
    qint64 type = -1;
    bool tax = false;
    try {
        SQLite::Statement q(Db::conn(), "SELECT Type, TaxAccount FROM Accounts WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(accountID));
        if (q.executeStep()) {
            type = q.getColumn(0).getInt64();
            tax = q.getColumn(1).getInt() != 0;
        }
    } catch (const SQLite::Exception&) {
    }
    add(accountID, name, depth, type, tax);
}

void AccountPickerList::AddAssociation(const QString& association, const QString& typeFilter)
{
    QVector<Child> accounts;
    try {
        // The association list merges texts that differ only in the case of A-Z, so the
        // group gathers them all; "%" and "_" in a name are plain characters.
        SQLite::Statement q(Db::conn(), "SELECT ID, Name, Type FROM Accounts WHERE Association LIKE ? ESCAPE '\\' "
                                        "AND AccountAttachedTo = -1 ORDER BY Type, Name");
        Db::bindText(q, 1, WinEditAssociation::likePattern(association));
        while (q.executeStep())
            accounts.append({q.getColumn(0).getInt64(), Db::readText(q.getColumn(1)), q.getColumn(2).getInt64(), false});
    } catch (const SQLite::Exception&) {
        return;
    }
    // The header waits for the first account that passes the filter, so no group appears empty.
    bool headerAdded = false;
    for (const Child& a : accounts) {
        if (!Globals::checkAccountMatchTypeFilter(a.type, typeFilter))
            continue;
        if (!headerAdded) {
            // Headers bypass addRow, so both arrays are extended here.
            const int row = AddRow(QStringList{association, QString()});
            SetCellTag(row, 0, QStringLiteral("association"));
            additionalrowinfo.append(0);
            accounttypes.append(-1);
            headerAdded = true;
        }
        // The filter tested only this top-level account; its sub-accounts follow whatever their
        // type.
        AddAccount(a.id, a.name, 1, true);
    }
}

void AccountPickerList::loadTree(const QString& typeFilter)
{
    IsLoading = true;
    clearRows();
    const QStringList associations = Globals::GetAssociationsList();
    for (const QString& a : associations)
        AddAssociation(a, typeFilter);
    QVector<Child> loose;
    try {
        // LIKE without wildcards also matches "none" in other letter case, and NULL needs its own
        // test because LIKE never matches it. If the read fails midway, the accounts gathered so
        // far are still added and IsLoading is still reset.
        SQLite::Statement q(Db::conn(), "SELECT Type, ID, Name FROM Accounts WHERE (Association LIKE 'None' "
                                        "OR Association IS NULL) AND AccountAttachedTo = -1 ORDER BY Type, Name");
        while (q.executeStep())
            loose.append({q.getColumn(1).getInt64(), Db::readText(q.getColumn(2)), q.getColumn(0).getInt64(), false});
    } catch (const SQLite::Exception&) {
    }
    for (const Child& a : loose) {
        if (Globals::checkAccountMatchTypeFilter(a.type, typeFilter))
            AddAccount(a.id, a.name, 0, true);
    }
    IsLoading = false;
}

qint64 AccountPickerList::accountAt(int row) const
{
    if (row < 0 || row >= ListCount())
        return -1;
    const QVariant tag = CellTag(row, 0);
    // The tag is compared as text; an account ID turns into digits and cannot equal the header's
    // word.
    if (!tag.isValid() || tag.toString() == QLatin1String("association"))
        return -1;
    return tag.toLongLong();
}
