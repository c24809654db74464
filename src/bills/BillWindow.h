#pragma once
#include "controls/LocalizedWindow.h"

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
// settles it. One shared instance, prepared again by each command (PrepForType, then
// CreateSemiBlank).
class BillWindow : public LocalizedWindow {
    Q_OBJECT
public:
    explicit BillWindow(QWidget* parent = nullptr);
    ~BillWindow() override;

    // The shared instance, created when none is open.
    static BillWindow* instance();
    // The open instance, or nullptr.
    static BillWindow* current();

    qint64 CurrentAPARAccountNumber = 0;
    qint64 AccountTypeHere = 6;
    bool boolloading = false;

    // ---- controls (creation and tab order) -------------------------------------------------
    QPushButton* PushButton1 = nullptr; // OK
    QPushButton* PushButton2 = nullptr; // Cancel
    QPushButton* PushButton3 = nullptr; // Create Another
    LocalizedStaticText* StaticText1 = nullptr;
    CalendarOpenerView* CanvCalendarOpener1 = nullptr;
    SelectAllEditField* DateField = nullptr;
    QComboBox* CombAccountTo = nullptr;
    QComboBox* CombPayee = nullptr;
    MoneyField* EditField1 = nullptr;
    SelectAllEditField* EditField11 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText3 = nullptr;
    LocalizedStaticText* StaticText4 = nullptr;
    LocalizedStaticText* StaticText41 = nullptr;
    QLabel* StaticText5 = nullptr;
    QComboBox* PopCurrency = nullptr;
    MoneyField* EDexchangerate = nullptr;

    // ---- operations ------------------------------------------------------------------------
    void PrepForType(qint64 kind, qint64 aparAccountID);
    void CreateSemiBlank();
    void loadcurrencies(const QString& currencyID);
    // Checks and stores the item; true when it was stored (and the balances recalculated).
    bool DoSave();
    bool CheckAccount();
    bool CheckPayee();
    // Stores the item in one group of writes and announces it; false when the write failed
    // (reported; nothing stored).
    bool ActuallySave();

    // ---- handlers ----------------------------------------------------------------------------
    void PushButton1_Action();
    void PushButton2_Action();
    void PushButton3_Action();
    bool CanvCalendarOpener1_MouseDown(qint64 x, qint64 y);
    void PopCurrency_Change();
    void EditField1_Open();
    void EDexchangerate_Open();

    // The editors opened for a name not on file; they answer the new ID or -1. Tests
    // replace them.
    static std::function<qint64(const QString& name)> createAccount;
    static std::function<qint64(const QString& name)> quickAddPerson;

protected:
    void Open() override;
    bool KeyDown(const QString& key) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Layout();
    void CreateControls();
    void setKindTexts(qint64 kind);

    QWidget* m_content = nullptr;
    AnchorLayout* m_layout = nullptr;
};
