#pragma once
#include "controls/LocalizedListBox.h"
#include "model/ShownBalances.h"

#include <QPixmap>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVector>

class AccountTree;
class QPainter;

// The chart of accounts as an indented, flat list: association headers, each group's
// top-level accounts ordered by type and name, each account followed by its sub-accounts one
// step (18 pixels) deeper, with the type icon when the user shows account icons. Three modes,
// chosen once by the owner before the first fill:
//   plain (neither flag): the account's balance is drawn at the right edge;
//   setup (isForSetup): the account type's name is written into column 1;
//   selection (isForSelection): column 0 is a check box, the name is in column 1 and rows
//     carry the account ID (or "association") as row tag.
// The column-0 cell tag is the account ID, or the text "association" on a header row.
//
// Filling (the owner's protocol): set isLoading, removeAllRows() and clearRowInfo(), call
// addAssociation for every name of Globals::listAssociations(), then addAccount for each
// top-level account without association that passes the type filter, then clear isLoading.
// loadAccountTree does exactly that.
class AccountTreeList : public LocalizedListBox {
    Q_OBJECT
public:
    explicit AccountTreeList(QWidget* parent = nullptr);

    QVector<qint64> rowLevels; // depth of each row
    QStringList balanceTexts;        // balance text of each row (plain mode)
    bool isLoading = false;
    bool isForSetup = false;
    // Accounts whose association is NULL or empty are listed as "None" (top level) too, not
    // under a header of their own.
    bool blankAssociationIsNone = false;
    QVector<qint64> rowIconKinds;      // icon entry of each row: the type, or -1
    bool isForSelection = false;
    // Height of every row in pixels; 0 or less: the height the font asks for.
    int defaultRowHeight = 0;
    // The keys that move the current row (the arrows, Page Up and Down, Home, End, and the
    // first row a Tab into the list makes current) pass over association headers to the
    // nearest account in their direction, for a window that only takes accounts.
    bool keysSkipHeaders = false;

    // Appends the association's header and its top-level accounts (stored with the name in
    // any letter case, as Globals::listAssociations merges them) that pass the type filter
    // ("" every type, "bank", "bankinc", "expense"), each with its sub-accounts; nothing at
    // all when none passes. `expanded` has no effect.
    void addAssociation(const QString& association, bool expanded, const QString& typeFilter);
    // Appends the account at `depth` and, with `withSubAccounts`, its sub-accounts (any type)
    // below it, depth first, each level by type and name. An account already on the path from
    // its top-level account (a loop in AccountAttachedTo) is not listed again.
    void addAccount(qint64 accountID, const QString& name, qint64 depth, bool withSubAccounts);
    // Reads balanceTexts again, one entry per row (no repaint), without computing any here:
    // a balance being recalculated keeps the text shown last (painted grey).
    void refreshBalanceTexts();
    bool isBalanceComputing(qint64 accountID) const { return m_balances.computing(accountID); }
    // The icon of the row's entry in rowIconKinds; null when there is none.
    QPixmap accountIcon(qint64 row) const;

    // Empties the per-row arrays (the owner does this together with removeAllRows()).
    void clearRowInfo();
    // The whole fill protocol with the type filter.
    void loadAccountTree(const QString& typeFilter);

    // The account ID of the row; -1 for an association header, a row without an ID or no row.
    qint64 accountIDAt(int row) const;

    // Whether column 0 of the row is a check box (selection mode account rows).
    bool isCheckBoxCell(int row) const;

    // ---- painting ------------------------------------------------------------------------
    // Paints the cell's background; always true.
    bool paintCellBackground(QPainter& g, int width, int height, qint64 row, qint64 column);
    // Draws the cell's text itself (true) or leaves it to the list (false).
    bool paintCellText(QPainter& g, int width, int height, qint64 row, qint64 column);
    // Where the row's text starts: offset (23 with icons on an account row, else 1) plus
    // depth x 18.
    int textLeft(qint64 row) const;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void appendAccountRow(qint64 accountID, const QString& name, qint64 depth);
    QSet<qint64> m_path; // accounts on the path of the addAccount in progress
    // The accounts read once for the fill in progress (none between fills: a call from outside
    // reads them for itself).
    const AccountTree* m_accounts = nullptr;
    ShownBalances::ViewMemory m_balances;
};
