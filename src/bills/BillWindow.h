#pragma once
#include "model/AccountForRow.h"
#include "controls/LocalizedWindow.h"
#include "platform/UnsavedWork.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <functional>

class AnchorLayout;
class CalendarOpenerView;
class LocalizedStaticText;
class QComboBox;
class QLabel;
class QPushButton;
class SelectAllEditField;
class MoneyField;

// The window that records one payable bill (kind 6) or one receivable payment (kind 5): a
// transaction held in the Accounts Payable or Receivable account until the pay window
// settles it. One shared instance, prepared again by each command (prepareForKind, then
// clearEntries).
class BillWindow : public LocalizedWindow, public UnsavedWork {
    Q_OBJECT
public:
    explicit BillWindow(QWidget* parent = nullptr);
    ~BillWindow() override;

    // The shared instance, created when none is open.
    static BillWindow* instance();
    // The open instance, or nullptr.
    static BillWindow* current();

    qint64 holdingAccountID = 0;
    qint64 itemKind = 6;
    bool isFilling = false;

    // ---- controls (creation and tab order) -------------------------------------------------
    QPushButton* okButton = nullptr; // OK
    QPushButton* cancelButton = nullptr; // Cancel
    QPushButton* createAnotherButton = nullptr; // Create Another
    LocalizedStaticText* explanationLabel = nullptr;
    CalendarOpenerView* calendarOpener = nullptr;
    SelectAllEditField* dateField = nullptr;
    QComboBox* accountCombo = nullptr;
    QComboBox* payeeCombo = nullptr;
    MoneyField* amountField = nullptr;
    SelectAllEditField* memoField = nullptr;
    QLabel* dueDateLabel = nullptr;
    QLabel* accountLabel = nullptr;
    LocalizedStaticText* amountLabel = nullptr;
    LocalizedStaticText* memoLabel = nullptr;
    QLabel* payeeLabel = nullptr;
    QComboBox* currencyPopup = nullptr;
    MoneyField* exchangeRateField = nullptr;

    // ---- operations ------------------------------------------------------------------------
    // Sets the window up for the kind. A holding account of 0 is not known yet (another
    // program holds the file): the lists stay empty until findHoldingAccount fills them.
    void prepareForKind(qint64 kind, qint64 holdingAccount);
    // The account that holds the window's kind of item, found (or made) when it is not known
    // yet, and the lists filled for it, keeping what was typed meanwhile. False while another
    // program holds the file (the window says so above its fields and tries again by itself
    // once the file is free; with `sayBusy`, a save, a message says so too), when the company
    // has AR/AP turned off (explained) or when the account could not be made (reported). A
    // window left waiting that holds nothing typed closes when the account cannot be had.
    bool findHoldingAccount(bool sayBusy);
    void clearEntries();
    void loadCurrencies(const QString& currencyID);
    // The list follows a change of the company's currencies: the chosen currency stays (at the
    // rate it was taken at) while the table has it, else the default currency is chosen.
    void followCurrencies();
    // Checks and stores the item; true when it was stored (and the balances recalculated).
    bool save();
    bool checkAccount();
    bool checkPayee();
    // Stores the item in one group of writes, with the accounts' start dates the user chose to
    // move for it, and announces it; false when the write failed (reported; nothing stored).
    bool storeItem(const QHash<qint64, QDate>& startDateMoves = {});
    // What the user typed since the form was last prepared, cleared or stored.
    bool hasUnsavedWork() const;
    // Before typed work is dropped (Escape, Cancel, the window closed, the company file left or
    // the program ending): asks Save / Don't Save / Cancel. True when the window may close
    // (nothing typed, stored, or let go).
    bool settleUnsavedWork() override;

    // ---- handlers ----------------------------------------------------------------------------
    void onOkClicked();
    void onCancelClicked();
    void onCreateAnotherClicked();
    bool onCalendarOpenerPressed(qint64 x, qint64 y);
    void onCurrencyChanged();
    void setUpAmountField();
    void setUpExchangeRateField();

    // The editors opened for a name not on file; they answer the new ID or -1. Tests
    // replace them. An account starts as an expense account for a bill, an income account
    // for a receivable payment; a person is proposed as a Customer (2) from a receivable
    // window, else as a Vendor (0).
    static std::function<qint64(const QString& name, const AccountForRow& row)> createAccount;
    static std::function<qint64(const QString& name, int personType)> quickAddPerson;

protected:
    void Open() override;
    bool keyDown(const QString& key) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setUpFrame();
    void createControls();
    void setKindTexts(qint64 kind);
    // Fills the account and payee lists for the holding account, keeping the names typed (a
    // window clean before stays clean).
    void fillLists();
    QString contentSnapshot() const;
    void markClean();

    QWidget* m_content = nullptr;
    AnchorLayout* m_layout = nullptr;
    QString m_cleanSnapshot; // the form as prepared, cleared or stored
};
