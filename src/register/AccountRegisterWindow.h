#pragma once
#include "controls/LocalizedWindow.h"

#include <QPointer>
#include <functional>

class RegisterView;
class PlusButton;
class MinusButton;
class ActionsButton;
class ContextMenu;
class QPushButton;
class QLabel;

// The account window: one account's register in a window of its own. One window per account
// (Globals::ViewAccountInNewWindow finds an open one by its myaccountviewing property).
class AccountRegisterWindow : public LocalizedWindow {
    Q_OBJECT
    Q_PROPERTY(qint64 myaccountviewing MEMBER myaccountviewing)
public:
    explicit AccountRegisterWindow(QWidget* parent = nullptr);
    ~AccountRegisterWindow() override;

    qint64 myaccountviewing = -1;

    RegisterView* ListTransactions = nullptr;
    MinusButton* CANVminusbutton1 = nullptr;
    ActionsButton* CANVactions1 = nullptr;
    PlusButton* canvplusbutton1 = nullptr;
    QWidget* CanvTotals = nullptr;
    ContextMenu* ContextualMenuPLActions = nullptr;
    ContextMenu* ContextualMenuNewPL = nullptr;

    // Opens (or brings forward) the window of the account.
    static AccountRegisterWindow* Open(qint64 accountID, const QString& title);
    // The open window of the account, or nullptr.
    static AccountRegisterWindow* find(qint64 accountID);

    void IRFLoadTransactions();
    void CANVminusbutton1_Clicked();
    void CANVactions1_MouseDown();
    void canvplusbutton1_MouseDown();
    void ContextualMenuPLActions_Action(const QString& text, const QString& tag);
    void ContextualMenuNewPL_Action(const QString& text, const QString& tag);

    // A totals bar placed by the main-window module, when it offers one (it follows the
    // register's signals). Set before any window opens.
    static std::function<QWidget*(RegisterView* list, QWidget* parent)> makeTotalsBar;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Installs the account window's opener (Globals::openers().openAccountWindow).
void registerRegisterWindows();
