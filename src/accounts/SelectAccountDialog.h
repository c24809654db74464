#pragma once
#include "controls/LocalizedWindow.h"
#include "model/AccountForRow.h"

#include <QString>

class QLabel;
class QPushButton;
class AccountTreeList;

// The "Select Account" dialog: the user chooses the account an import needs (a name read
// from a file that matches no account, or the one account of a whole import). A new dialog
// per question; showModal returns the chosen account's ID, or -1. It writes nothing.
class SelectAccountDialog : public LocalizedWindow {
    Q_OBJECT
public:
    explicit SelectAccountDialog(QWidget* parent = nullptr);

    qint64 chosenAccountID = -1;
    // The prompt: -1 the named account was not found, 1 Account From, 2 Account To,
    // 3 the default account of the import.
    qint64 promptMode = -1;
    // The list never opens on this account, and OK refuses it: the import's own account, or
    // the account on the other side of the rows asked for (an account never pays itself).
    // showModal takes it from the row when it is not set.
    qint64 passedOverAccountID = 0;

    QLabel* promptLabel() const;
    AccountTreeList* accountList() const;
    QPushButton* okButton() const;
    QPushButton* cancelButton() const;
    QPushButton* newAccountButton() const; // New Account...

    // OK (and a double click): takes the selected account row; headers and no selection do
    // nothing, and the passed-over account is refused in words, the dialog kept open.
    void onOkClicked();
    void onCancelClicked();
    // New Account...: the account editor, with the name asked for filled in and the type the
    // row needs (a type the row cannot take is refused there); an account saved there is the
    // answer.
    void onNewAccountClicked();
    void onAccountDoubleClicked();
    // Puts the list in its setup form (type names in column 1, no balances).
    void onAccountListOpened();
    // `row`: what the row that asks needs of an account. The list opens on the first account
    // of the type an account made with New Account... starts as (an expense account for a
    // payment, an income account for a deposit) that the row's other side can exchange money
    // with (of that type, whatever the other side, when the row takes any pairing), else on
    // the first account it can exchange money with, else on the first account; never on the
    // passed-over account.
    qint64 showModal(const QString& name, const AccountForRow& row = {});
    // The list row showModal opens on (-1: no account to choose).
    int firstChoice(const AccountForRow& row) const;
    void loadAccounts();

    // Makes the prompt as tall as its text (a name may be long or hold line breaks).
    void fitPrompt();
    // The prompt shown for the mode and name.
    static QString promptText(qint64 mode, const QString& name);

protected:
    bool keyDown(const QString& key) override; // Esc: Cancel

private:
    QString m_name;
    AccountForRow m_row;
};
