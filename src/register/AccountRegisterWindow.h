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
// (Globals::openAccountInNewWindow finds an open one by its shownAccountID property). Driven by
// keys as by the mouse: Tab goes from the register to the +, - and gear buttons (Space or
// Return presses them, the menus are chosen by keys), Ctrl+Return opens the selected row in
// the transaction window, and Escape closes the window as the program's other windows close.
class AccountRegisterWindow : public LocalizedWindow {
    Q_OBJECT
    Q_PROPERTY(qint64 shownAccountID MEMBER shownAccountID)
public:
    explicit AccountRegisterWindow(QWidget* parent = nullptr);
    ~AccountRegisterWindow() override;

    qint64 shownAccountID = -1;

    RegisterView* registerView = nullptr;
    MinusButton* minusButton = nullptr;
    ActionsButton* actionsButton = nullptr;
    PlusButton* plusButton = nullptr;
    QWidget* totalsBar = nullptr;
    ContextMenu* actionsMenu = nullptr;
    ContextMenu* newMenu = nullptr;

    // Opens (or brings forward) the window of the account.
    static AccountRegisterWindow* openFor(qint64 accountID, const QString& title);
    // The open window of the account, or nullptr.
    static AccountRegisterWindow* find(qint64 accountID);

    void reloadRegister();
    void onMinusClicked();
    void onActionsPressed();
    void onPlusPressed();
    void onActionsMenuChosen(const QString& text, const QString& tag);
    void onNewMenuChosen(const QString& text, const QString& tag);

    // A totals bar placed by the main-window module, when it offers one (it follows the
    // register's signals). Set before any window opens.
    static std::function<QWidget*(RegisterView* list, QWidget* parent)> makeTotalsBar;

protected:
    bool keyDown(const QString& key) override;
    void closeEvent(QCloseEvent* event) override;
};

// Installs the account window's opener (Globals::openers().openAccountWindow).
void registerRegisterWindows();
