#pragma once
#include "controls/alternatelistbox.h"

#include <QVector>

// The account tree that the account pickers of this folder show: association headers with
// their top-level accounts and every sub-account below them, then the accounts without
// association. Column 0 holds the name (indented by depth), column 1 the type's name; the
// tag of column 0 is the account's ID, or the text "association" on a header row.
class AccountPickerList : public alternatelistbox {
    Q_OBJECT
public:
    explicit AccountPickerList(QWidget* parent = nullptr);

    QVector<qint64> additionalrowinfo; // depth of each row (0 on a header)
    QVector<qint64> accounttypes;      // type of each row (-1 on a header and on a tax account)
    bool IsLoading = false;

    // Empties the list and its per-row arrays.
    void clearRows();
    // Appends the account at `depth`; with `withSubAccounts` its sub-accounts follow, to any
    // depth, ordered by type and name.
    void AddAccount(qint64 accountID, const QString& name, qint64 depth, bool withSubAccounts);
    // A header and the top-level accounts stored with the association (exact text) that pass
    // the type filter ("" every type, "expense" income and expense); nothing when none passes.
    void AddAssociation(const QString& association, const QString& typeFilter);
    // The whole tree: every association's group, then the top-level accounts stored with
    // "None", all filtered by type.
    void loadTree(const QString& typeFilter);

    // The account ID of the row, or -1 for a header row or no row.
    qint64 accountAt(int row) const;
    qint64 depthAt(int row) const { return row >= 0 && row < additionalrowinfo.size() ? additionalrowinfo.at(row) : 0; }

private:
    void addRow(qint64 accountID, const QString& name, qint64 depth, qint64 type, bool taxAccount);
};
