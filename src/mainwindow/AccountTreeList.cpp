/*
 * Fills a flat list with the accounts of the database and paints its rows. loadAccountTree empties
 * the list, then adds the groups through addAssociation and the ungrouped accounts through
 * addAccount, which walks down the sub-accounts and has appendAccountRow add each row. A row added
 * here also gets an entry in rowLevels and rowIconKinds, so the row number serves as index into
 * both. The fill shares one reading of the accounts through m_accounts. Balances are apart from
 * it: refreshBalanceTexts reads them for the rows present at that moment. The delegate then passes
 * each cell to paintCellBackground and paintCellText, which work from these arrays and the cell
 * tags.
 */
#include "mainwindow/AccountTreeList.h"

#include "app/App.h"
#include "controls/GraphicsExtras.h"
#include "mainwindow/InterfacePictures.h"
#include "model/AccountInfo.h"
#include "model/AccountTree.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "platform/Db.h"
#include "platform/BulkWriteGate.h"
#include "prefs/Preferences.h"

#include <QPainter>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <SQLiteCpp/SQLiteCpp.h>

namespace {

const QString kAssociation = QStringLiteral("association");

// Lets the list paint its own cells and falls back on the standard drawing where paintCellText
// returns false.
class AccountTreeListDelegate : public QStyledItemDelegate {
public:
    explicit AccountTreeListDelegate(AccountTreeList* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        painter->save();
        // The list's paint functions count from the cell's top left corner, while the option's
        // rectangle is in view coordinates. The restore below has to come before the standard
        // drawing, which expects view coordinates again.
        painter->translate(r.topLeft());
        painter->setClipRect(QRect(0, 0, r.width(), r.height()));
        painter->setFont(option.font);
        QFont itemFont = index.data(Qt::FontRole).value<QFont>();
        if (index.data(Qt::FontRole).isValid())
            painter->setFont(itemFont);
        m_list->paintCellBackground(*painter, r.width(), r.height(), index.row(), index.column());
        const bool drawn = m_list->paintCellText(*painter, r.width(), r.height(), index.row(), index.column());
        painter->restore();
        if (!drawn) {
            // The list's own text (check boxes, type names) without its own background.
            QStyleOptionViewItem opt = option;
            // The background with its selection is painted already, so the standard drawing must
            // not lay its own highlight or focus frame over it. Without the selected state it
            // takes the normal text colour, hence the white set for the current row.
            opt.state &= ~QStyle::State_Selected;
            opt.state &= ~QStyle::State_HasFocus;
            opt.backgroundBrush = Qt::NoBrush;
            if (index.row() == m_list->listIndex())
                opt.palette.setColor(QPalette::Text, Qt::white);
            QStyledItemDelegate::paint(painter, opt, index);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (m_list->defaultRowHeight > 0)
            size.setHeight(m_list->defaultRowHeight);
        return size;
    }

private:
    AccountTreeList* m_list;
};

// The type is tested first because a QVariant holding an account ID converts to a string as well;
// an ID tag is ruled out before its text is compared.
bool isAssociationTag(const QVariant& tag)
{
    return tag.typeId() == QMetaType::QString && tag.toString() == kAssociation;
}

} // namespace

AccountTreeList::AccountTreeList(QWidget* parent) : LocalizedListBox(parent)
{
    keepsLaidOutHeadings = true;
    setItemDelegate(new AccountTreeListDelegate(this));
    // Depth is not a matter of tree levels here: it is drawn as an indent from rowLevels, so the
    // tree's branch marks have no use.
    setRootIsDecorated(false);
    setUniformRowHeights(true);
}

// balanceTexts is not emptied here; loadAccountTree clears it separately.
void AccountTreeList::clearRowInfo()
{
    rowLevels.clear();
    rowIconKinds.clear();
}

void AccountTreeList::addAssociation(const QString& association, bool expanded, const QString& typeFilter)
{
    // Outside a fill the accounts are read for this one call, which then runs again with
    // m_accounts set. The rollback is declared after the local tree and so is undone before the
    // tree is destroyed, even on an exception: m_accounts does not outlive what it points to.
    if (!m_accounts) {
        const AccountTree accounts;
        const QScopedValueRollback<const AccountTree*> reading(m_accounts, &accounts);
        addAssociation(association, expanded, typeFilter);
        return;
    }
    struct Row {
        qint64 type, id;
        QString name;
    };
    // The matches are gathered first and the statement is reset before rows are added, so no read
    // stays open during the walk through the sub-accounts.
    QVector<Row> rows;
    // The association list merges names that differ only in letter case ("Biz", "biz"), so
    // the group gathers every spelling; otherwise the accounts of the other spellings would
    // be listed nowhere.
    SQLite::Statement q(Db::conn(), "SELECT Type, ID, Name, Association FROM Accounts WHERE "
                                    "AccountAttachedTo = -1 AND length(coalesce(Association, '')) = length(?) "
                                    "ORDER BY Type, Name");
    Db::bindText(q, 1, association);
    while (q.executeStep()) {
        // The query narrows by length alone; the letters are compared here, because SQLite's own
        // case folding covers just ASCII. "Café" and "CAFÉ" both have length 4 and meet in one
        // group.
        if (Db::readText(q.getColumn(3)).compare(association, Qt::CaseInsensitive) == 0)
            rows.append({q.getColumn(0).getInt64(), q.getColumn(1).getInt64(), Db::readText(q.getColumn(2))});
    }
    q.reset();

    bool headerAdded = false;
    for (const Row& r : rows) {
        if (!Globals::accountTypeMatchesFilter(r.type, typeFilter))
            continue;
        // The header waits for the first account that passes the filter, so a group without one
        // leaves no empty header.
        if (!headerAdded) {
            headerAdded = true;
            int row;
            if (isForSelection) {
                row = addRow(QStringList{QStringLiteral(" "), association});
                setRowTag(row, kAssociation);
            } else {
                row = addRow(association);
            }
            // The tag sits in column 0 in selection mode too, where the name is in column 1:
            // accountIDAt, textLeft and the painting look for it there.
            setCellTag(row, 0, kAssociation);
            rowLevels.append(0);
            rowIconKinds.append(-1);
        }
        addAccount(r.id, r.name, 1, true);
    }
}

// Adds one row with its tags and per-row entries, without its sub-accounts. The icon kind and the
// type name come from m_accounts; without it the row gets -1 and no type name.
void AccountTreeList::appendAccountRow(qint64 accountID, const QString& name, qint64 depth)
{
    int row;
    if (isForSelection) {
        row = addRow(QStringList{QStringLiteral(" "), name});
        setRowTag(row, accountID);
        QTreeWidgetItem* item = Row(row);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    } else {
        row = addRow(name);
    }
    setCellTag(row, 0, accountID);
    if (isForSetup)
        Row(row)->setToolTip(0, name); // the whole name, where the row's room cuts it
    rowLevels.append(depth);

    const AccountTree::Account* account = m_accounts ? m_accounts->account(accountID) : nullptr;
    rowIconKinds.append(m_accounts ? m_accounts->iconKind(accountID) : -1);
    const QuillmarkApp& app = App();
    if (account && isForSetup && account->type >= 0 && account->type < app.accountTypeNames.size()) {
        // The type leads to the name in two steps: accountTypeIDs holds, at the type's place, an
        // index into accountTypeNames. If type 3 holds 5 there, the sixth name is shown. Either
        // value out of range leaves the cell without a name.
        const qint64 nameIndex = app.accountTypeIDs.value(account->type, -1);
        if (nameIndex >= 0 && nameIndex < app.accountTypeNames.size())
            setCellText(row, 1, app.accountTypeNames.at(nameIndex));
    }
}

void AccountTreeList::addAccount(qint64 accountID, const QString& name, qint64 depth, bool withSubAccounts)
{
    if (!m_accounts) {
        const AccountTree accounts;
        const QScopedValueRollback<const AccountTree*> reading(m_accounts, &accounts);
        addAccount(accountID, name, depth, withSubAccounts);
        return;
    }
    // With 5 attached to 7 and 7 attached to 5, a call for 5 lists 5, then 7 below it, and stops
    // here when it comes to 5 again.
    if (m_path.contains(accountID))
        return; // a loop in AccountAttachedTo: this account is listed above already
    appendAccountRow(accountID, name, depth);
    if (!withSubAccounts)
        return;
    m_path.insert(accountID);
    for (const AccountTree::Account& sub : m_accounts->subAccounts(accountID))
        addAccount(sub.id, sub.name, depth + 1, true);
    // Taken off once its sub-accounts are listed, so that m_path holds the ancestors of the
    // account in progress and not every account listed so far.
    m_path.remove(accountID);
}

// Rebuilds all rows and leaves balanceTexts empty: until refreshBalanceTexts is called, plain mode
// draws no figures.
void AccountTreeList::loadAccountTree(const QString& typeFilter)
{
    isLoading = true;
    removeAllRows();
    clearRowInfo();
    balanceTexts.clear();
    try {
        const AccountTree accounts;
        const QScopedValueRollback<const AccountTree*> reading(m_accounts, &accounts);
        // With blankAssociationIsNone, an account without an association (NULL, empty or "None"
        // in any letter case) is listed at the top level, never under a group of its own.
        for (const QString& association : Globals::listAssociations())
            if (!blankAssociationIsNone || !association.isEmpty())
                addAssociation(association, true, typeFilter);
        struct Top {
            qint64 id, type;
            QString name;
        };
        QVector<Top> tops;
        {
            // "None" in any letter case: the association list leaves out every spelling of it.
            SQLite::Statement q(Db::conn(), "SELECT ID, Name, Type, Association FROM Accounts WHERE "
                                            "AccountAttachedTo = -1 AND length(coalesce(Association, '')) IN (0, 4) "
                                            "ORDER BY Type, Name");
            while (q.executeStep()) {
                // The length test lets through blank names and any name of four characters. "NONE"
                // passes the comparison below, "Bank" does not. Blank ones count just when
                // blankAssociationIsNone is set; otherwise they are left to the groups.
                const QString association = Db::readText(q.getColumn(3));
                if ((blankAssociationIsNone && association.isEmpty()) ||
                    association.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0)
                    tops.append({q.getColumn(0).getInt64(), q.getColumn(2).getInt64(), Db::readText(q.getColumn(1))});
            }
        }
        for (const Top& t : tops) {
            if (Globals::accountTypeMatchesFilter(t.type, typeFilter))
                addAccount(t.id, t.name, 0, true);
        }
    } catch (const std::exception&) {
        // A failed statement ends the fill; the rows added so far stay with their entries.
        isLoading = false;
        // The exception goes on to the caller, with isLoading cleared first; m_accounts was
        // already put back when the try block was left.
        throw;
    }
    isLoading = false;
}

// If deferRead takes the read over, the call ends with the old texts in place. The function handed
// to it repeats the read and repaints, which a direct caller has to do itself.
void AccountTreeList::refreshBalanceTexts()
{
    // While an import writes, the balances shown stay until it has ended.
    if (BulkWriteGate::deferRead(this, "balances", [this] {
            refreshBalanceTexts();
            update();
        }))
        return;
    // 0 marks a header row, which gets an empty text so that texts and rows keep the same index. A
    // header followed by accounts 12 and 15 gives 0, 12, 15, and only the two accounts are asked
    // for.
    QVector<qint64> ids(listCount(), 0);
    QVector<qint64> accounts;
    for (int row = 0; row < listCount(); ++row) {
        const QVariant tag = cellTag(row, 0);
        if (!isAssociationTag(tag))
            accounts.append(ids[row] = tag.toLongLong());
    }
    const QHash<qint64, ShownBalances::Figure> figures = m_balances.refresh(accounts);
    QStringList balances;
    for (qint64 id : std::as_const(ids))
        balances << (id != 0 ? figures.value(id).text : QString());
    balanceTexts = balances;
}

QPixmap AccountTreeList::accountIcon(qint64 row) const
{
    if (row < 0 || row >= rowIconKinds.size())
        return {};
    const QString name = InterfacePictures::accountIconName(rowIconKinds.at(row));
    return name.isEmpty() ? QPixmap() : InterfacePictures::pixmap(name);
}

qint64 AccountTreeList::accountIDAt(int row) const
{
    if (row < 0 || row >= listCount())
        return -1;
    const QVariant tag = cellTag(row, 0);
    if (!tag.isValid() || isAssociationTag(tag))
        return -1;
    // A tag that is no number would convert to 0 and pass for an account ID; the flag turns it
    // into -1.
    bool ok = false;
    const qint64 id = tag.toLongLong(&ok);
    return ok ? id : -1;
}

QModelIndex AccountTreeList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = LocalizedListBox::moveCursor(action, modifiers);
    if (!keysSkipHeaders || !next.isValid() || accountIDAt(next.row()) >= 0)
        return next;
    // The nearest account in the key's direction, else the nearest the other way (a header
    // as the last row); the row stays where there is no account at all.
    const bool upwards = action == MoveUp || action == MovePrevious || action == MovePageUp || action == MoveEnd;
    // With accounts in rows 1 and 2 and headers in rows 0 and 3, Down from row 2 lands on 3, finds
    // nothing below and comes back to 2. End counts as upwards, since it lands on the last row.
    for (const int step : {upwards ? -1 : 1, upwards ? 1 : -1})
        for (int row = next.row() + step; row >= 0 && row < listCount(); row += step)
            if (accountIDAt(row) >= 0)
                return next.siblingAtRow(row);
    return currentIndex();
}

bool AccountTreeList::isCheckBoxCell(int row) const
{
    const QTreeWidgetItem* item = Row(row);
    // Qt makes tree items checkable by default, so the flag alone proves nothing. The check state
    // tells: appendAccountRow sets one, addAssociation does not.
    return item && (item->flags() & Qt::ItemIsUserCheckable) && item->data(0, Qt::CheckStateRole).isValid();
}

// Must agree with the x that paintCellText works out for itself. An account at depth 2 starts at
// 23 + 36 = 59 with icons and at 37 without.
int AccountTreeList::textLeft(qint64 row) const
{
    const qint64 depth = (row >= 0 && row < rowLevels.size()) ? rowLevels.at(row) : 0;
    const bool association = isAssociationTag(cellTag(int(row), 0));
    const int offset = (Preferences::showAccountIcons && !association) ? 23 : 1;
    return int(offset + depth * 18);
}

bool AccountTreeList::paintCellBackground(QPainter& g, int width, int height, qint64 row, qint64)
{
    g.fillRect(0, 0, width, height, QColor(219, 223, 230));
    // A strip one pixel wide and 20 high is stretched over the cell. The test is on the row alone,
    // so each column of the current row gets it.
    if (row == listIndex())
        g.drawPixmap(QRect(0, 0, width, height), InterfacePictures::pixmap(QStringLiteral("GraySelected20")), QRect(0, 0, 1, 20));
    return true;
}

bool AccountTreeList::paintCellText(QPainter& g, int width, int, qint64 row, qint64 column)
{
    // Returning false for the other columns leaves the check box in selection mode, and the type
    // name in setup mode, to the standard drawing.
    const int textColumn = isForSelection ? 1 : 0;
    if (column != textColumn)
        return false;
    // A row is added before its rowLevels entry, so a paint in between finds none. True keeps the
    // delegate from drawing the text in its place.
    if (row < 0 || row >= rowLevels.size())
        return true;
    const qint64 depth = rowLevels.at(row);
    const bool selected = row == listIndex();
    const bool association = isAssociationTag(cellTag(int(row), 0));

    int reserved = 0;
    const bool plain = !isForSetup && !isForSelection;
    if (plain && !association) {
        // A row added after the last refreshBalanceTexts has no balance yet.
        const QString balance = balanceTexts.value(int(row));
        const int w = g.fontMetrics().horizontalAdvance(balance);
        if (selected && w >= 1) {
            g.setRenderHint(QPainter::Antialiasing);
            g.setPen(Qt::NoPen);
            g.setBrush(QColor(60, 60, 60));
            // The dark shape is one pixel wider and taller than the white one over it and shows as
            // an edge at the right and bottom. In a cell 200 wide with a figure of 50, both start
            // at 140 and the text at 143.
            g.drawRoundedRect(QRectF(width - 10 - w, 2, w + 7, 18), 4, 4);
            g.setBrush(QColor(255, 255, 255));
            g.drawRoundedRect(QRectF(width - 10 - w, 2, w + 6, 17), 3.5, 3.5);
            g.setBrush(Qt::NoBrush);
        }
        reserved = w + 6;
        // The sign is read back from the shown text, as balanceTexts holds no numbers.
        const bool negative = ValueText::readNumber(balance) < 0;
        if (isBalanceComputing(cellTag(int(row), 0).toLongLong()))
            g.setPen(QColor(150, 150, 150)); // the last figure; its new one is being computed
        else
            g.setPen(Preferences::colorFor(negative ? QStringLiteral("negativebalance") : QStringLiteral("positivebalance")));
        g.drawText(width - 7 - w, 15, balance);
    }

    const QColor textColor = selected ? QColor(255, 255, 255) : QColor(25, 25, 26);
    int offset = 1;
    if (Preferences::showAccountIcons && !association) {
        // The offset applies even when the row has no picture, so names of the same depth line up.
        offset = 23;
        const QPixmap icon = accountIcon(row);
        if (!icon.isNull()) {
            // A picture 20 pixels wide is drawn as it is; for any other width the top left 32 by
            // 32 pixels are scaled to 20 by 20.
            if (icon.width() == 20)
                g.drawPixmap(int(depth * 18), 1, icon);
            else
                g.drawPixmap(QRect(int(depth * 18), 1, 20, 20), icon, QRect(0, 0, 32, 32));
        }
    }
    const int x = int(offset + depth * 18);
    const QString text = cellText(int(row), textColumn);
    // With a width of 200, a figure of 50 and depth 1 with icons, 200 - 56 - 23 - 18 = 103 pixels
    // remain for the name.
    const int room = width - reserved - offset - int(depth * 18);
    const QString shown = Formatters::textThatFits(&g, room, text);
    // Setup mode shows the current row by its white text alone, without the bold, shadowed name of
    // the other modes.
    if (isForSetup) {
        g.setPen(textColor);
        g.drawText(x, 15, shown);
        return true;
    }
    if (selected) {
        QFont f = g.font();
        const bool wasBold = f.bold();
        f.setBold(true);
        g.setFont(f);
        GraphicsExtras::drawShadowedText(g, shown, x, 15, true);
        // The weight is put back so that bold does not carry over to whatever is drawn next with
        // this painter.
        f.setBold(wasBold);
        g.setFont(f);
    } else {
        g.setPen(textColor);
        g.drawText(x, 15, shown);
    }
    return true;
}
