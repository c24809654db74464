#pragma once
#include "model/AccountForRow.h"
#include "controls/LocalizedWindow.h"
#include "platform/UnsavedWork.h"

#include <QString>
#include <QtGlobal>
#include <functional>

class QComboBox;
class QPainter;
class QLabel;
class QTextEdit;
class QWidget;
class LocalizedPopupMenu;
class LocalizedPushButton;
class LocalizedCheckBox;
class SelectAllEditField;
class MoneyField;
class CalendarOpenerView;
class AnchorLayout;

// The "Edit Account" window: creates a new account or edits one row of Accounts (name,
// association, type, parent account, description, notes, bank/account number, opening date
// and balance, tax flags and currency). A new window is made for every use.
//  - Globals::editAccount opens it as a sheet over the main window (or the company settings
//    window), after loadAccountTypes and loadBlankAccount / loadAccount.
//  - showModal(name, row) opens it modally for a missing account named in a row, starting with
//    the type the row needs, and returns the new ID, or -1. A type the row cannot take is
//    refused in the row's words before anything is stored.
// OK stores everything in one group of writes; a failure is shown, nothing is kept and the
// window stays open. Cancel, Escape, the close box and the program leaving the company file
// ask before they drop what was typed (Save / Don't Save / Cancel); a form left as it was
// loaded closes at once.
class AccountWindow : public LocalizedWindow, public UnsavedWork {
    Q_OBJECT
    Q_PROPERTY(qint64 accountID MEMBER accountID)
public:
    explicit AccountWindow(QWidget* parent = nullptr);
    ~AccountWindow() override;

    // ---- properties ----------------------------------------------------------------------
    qint64 accountID = -1;   // the account edited; -1 while the window holds a new account
    qint64 createdAccountID = -1;    // what showModal returns: the new account's ID after a save
    bool isOpenedModally = false;
    bool isInCompanySetup = false;
    QString currentHelpText;
    QString currentHelpTitle;

    // ---- control accessors ---------------------------------------------------------------
    SelectAllEditField* accountNameField() const;
    QComboBox* associationCombo() const;
    LocalizedPopupMenu* typePopup() const;
    LocalizedPopupMenu* parentPopup() const;
    SelectAllEditField* descriptionField() const;
    SelectAllEditField* bankNumberField() const;
    SelectAllEditField* openingDateField() const;
    MoneyField* openingBalanceField() const;
    LocalizedPushButton* okButton() const;
    LocalizedPushButton* cancelButton() const;
    QLabel* openingDateLabel() const;
    QLabel* openingBalanceLabel() const;
    CalendarOpenerView* calendarOpener() const;
    QWidget* helpCanvas() const;
    LocalizedCheckBox* taxableCheckBox() const;
    LocalizedCheckBox* taxAccountCheckBox() const;
    LocalizedPopupMenu* currencyPopup() const;
    QTextEdit* notesField() const;

    // ---- handlers --------------------------------------------------------------------------
    // Hover help: shows the control's help title and text in the help area.
    void showHelpFor(QWidget* control);
    void onAccountNameFieldHovered();
    void onAssociationComboHovered();
    void onTypePopupHovered();
    void onParentPopupHovered();
    void onDescriptionFieldHovered();
    void onBankNumberFieldHovered();
    void onOpeningDateFieldHovered();
    void onOpeningBalanceFieldHovered();
    void onTaxableCheckBoxHovered();
    void onTaxAccountCheckBoxHovered();
    void onCurrencyPopupHovered();
    void onNotesFieldHovered();
    void onTypeChanged();
    void onParentChanged();
    void setUpOpeningDateField();
    void setUpOpeningBalanceField();
    // OK: an empty or "-" association becomes "None", then saveAccount. True when stored.
    bool onOkClicked();
    // Cancel: closes; typed work is asked about first.
    void onCancelClicked();
    bool onCalendarOpenerPressed(qint64 x, qint64 y);
    void paintHelp(QPainter& g, int width, int height);

    // ---- methods ---------------------------------------------------------------------------
    // Checks the name (given, not blank, not another account's) and stores the account;
    // closes the window on success. Returns true when the account was stored.
    bool saveAccount();
    void loadAccount();
    // Refills the parent menu for the selected type: -1 selects "None", -2 keeps the
    // current choice when it is still offered, any other value selects that account.
    void loadParentMenu(qint64 wantedID);
    void loadBlankAccount();
    void loadAccountTypes();
    // Opens the window modally for a new account named `name` in a row; the new account's
    // ID, or -1.
    qint64 showModal(const QString& name, const AccountForRow& row = {});
    // A new window over `parent`, run by showModal and deleted once no key typed into it can
    // still be on its way: the account asked for by a row, or -1.
    static qint64 createNamed(const QString& name, const AccountForRow& row, QWidget* parent);
    // Selects the type row whose tag is `type` (the type rules run).
    void selectType(qint64 type);
    void drawHelp();
    void loadCurrencies(const QString& currencyID);
    // The list follows a change of the company's currencies: the chosen currency stays while
    // the table has it, else the default currency is chosen.
    void followCurrencies();

    // Whether an account of the type shows the opening date/balance group, and the taxable box.
    static bool showsOpeningGroup(qint64 accountType);
    static bool showsTaxable(qint64 accountType);

    // Whether the fields differ from what the window was loaded with (or last stored).
    bool hasUnsavedWork() const;
    // Asks Save / Don't Save / Cancel when the fields hold typed work; Save stores as OK does.
    // True when the window may close (stored, dropped, or nothing typed).
    bool settleUnsavedWork() override;
    // Cancel, Escape and the close box all end here: typed work is settled before the window
    // goes; the answer Cancel (or a refused save) keeps it open with what was typed.
    void reject() override;

    // Reloads the company settings window's account list after a save made from that
    // window (set by the settings window).
    static std::function<void()> reloadCompanySettingsAccounts;

protected:
    // The opening date shows every date of the format whole.
    void Open() override;
    // Esc is Cancel.
    bool keyDown(const QString& key) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // When a stored account with an opening balance or rows is saved with another currency:
    // says what changes (its opening balance is read in the new currency, its rows keep their
    // worth) and asks Save / Cancel. True when the save may go on.
    bool confirmCurrencyChange(double openingBalance);
    // Writes the row (insert or update) inside one group of writes; false after a reported
    // failure. A save that may give rows a currency runs on a worker behind a wait window.
    bool writeAccount();
    // Whether saving the stored account with `currency` may give some of its rows a currency.
    bool givesRowsCurrency(const QString& currency) const;
    // The fields as the user sees them, in one text, for telling typed work apart.
    QString contentSnapshot() const;
    void markClean();

    AnchorLayout* m_layout = nullptr;
    bool m_loadingTypes = false;
    // The stored account could not be read: its fields are not what is on file, and saving
    // them would overwrite it.
    bool m_loadFailed = false;
    // The row the window was opened for by showModal.
    AccountForRow m_row;
    QString m_loadedCurrency; // the stored Currency the window was loaded with
    QString m_cleanSnapshot; // the fields as loaded or last stored
};
