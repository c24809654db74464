#include "register/AccountRegisterWindow.h"

#include "controls/ContextMenu.h"
#include "accounts/AccountWindow.h"
#include "model/Globals.h"
#include "people/PeopleWindows.h"
#include "model/Localization.h"
#include "mainwindow/PictureButtons.h"
#include "register/RegisterView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString loc(const char* text) { return Localization::localText(QString::fromUtf8(text)); }
}

std::function<QWidget*(RegisterView*, QWidget*)> AccountRegisterWindow::makeTotalsBar;

AccountRegisterWindow::AccountRegisterWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    setObjectName(QStringLiteral("AccountRegisterWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(697, 408);
    setMinimumSize(600, 200);
    setMaximumSize(32000, 32000);

    registerView = new RegisterView(this);
    QFont f = registerView->font();
    f.setPointSize(12);
    registerView->setFont(f);
    registerView->setColumnWidths(QStringLiteral("0,80,50,*,*,80,28,80,40,100"));

    totalsBar = makeTotalsBar ? makeTotalsBar(registerView, this) : new QWidget(this);
    totalsBar->setObjectName(QStringLiteral("totalsBar"));
    totalsBar->setFixedHeight(24);
    // The same picture buttons as under the main window's register.
    plusButton = new PlusButton(this);
    plusButton->setObjectName(QStringLiteral("plusButton"));
    minusButton = new MinusButton(this);
    minusButton->setObjectName(QStringLiteral("minusButton"));
    actionsButton = new ActionsButton(this);
    actionsButton->setObjectName(QStringLiteral("actionsButton"));
    // Tab reaches them after the register, as they read (Space or Return presses them); a
    // click leaves the focus where it was, in the register's cell editor too.
    for (PictureButton* b : std::initializer_list<PictureButton*>{plusButton, minusButton, actionsButton}) {
        b->setFixedSize(32, 24);
        b->setFocusPolicy(Qt::TabFocus);
    }
    setTabOrder(registerView, plusButton);
    setTabOrder(plusButton, minusButton);
    setTabOrder(minusButton, actionsButton);
    actionsMenu = new ContextMenu(this);
    actionsMenu->setObjectName(QStringLiteral("actionsMenu"));
    newMenu = new ContextMenu(this);
    newMenu->setObjectName(QStringLiteral("newMenu"));

    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(0, 0, 14, 0);
    strip->setSpacing(0);
    strip->addWidget(totalsBar, 1);
    strip->addWidget(plusButton);
    strip->addWidget(minusButton);
    strip->addWidget(actionsButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(registerView, 1);
    layout->addLayout(strip);

    connect(minusButton, &PictureButton::Clicked, this, &AccountRegisterWindow::onMinusClicked);
    connect(actionsButton, &PictureButton::MouseDown, this, [this] { onActionsPressed(); });
    connect(plusButton, &PictureButton::MouseDown, this, [this] { onPlusPressed(); });
    actionsMenu->Action = [this](const QString& text, const QString& tag) {
        onActionsMenuChosen(text, tag);
    };
    newMenu->Action = [this](const QString& text, const QString& tag) {
        onNewMenuChosen(text, tag);
    };

    // Changes elsewhere reach this register: a changed transaction is read again, a totals
    // refresh reloads the whole window.
    registerView->reloadHook = [this] { reloadRegister(); };
    registerView->registerAsView(false);
}

AccountRegisterWindow::~AccountRegisterWindow()
{
    if (registerView)
        registerView->stopBackgroundWork();
}

AccountRegisterWindow* AccountRegisterWindow::find(qint64 accountID)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        auto* win = qobject_cast<AccountRegisterWindow*>(w);
        if (win && win->isVisible() && win->shownAccountID == accountID)
            return win;
    }
    return nullptr;
}

AccountRegisterWindow* AccountRegisterWindow::openFor(qint64 accountID, const QString& title)
{
    if (AccountRegisterWindow* open = find(accountID)) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    auto* win = new AccountRegisterWindow;
    win->shownAccountID = accountID;
    win->setWindowTitle(title);
    win->show();
    win->raise();
    win->reloadRegister();
    return win;
}

void AccountRegisterWindow::reloadRegister()
{
    registerView->showAccount(shownAccountID);
}

void AccountRegisterWindow::onMinusClicked()
{
    const int row = registerView->listIndex();
    if (row < 0)
        return;
    if (!Globals::confirmAndDeleteTransaction(registerView->transactionIDAt(row)))
        return;
    registerView->cancelEdit(false);
    const int now = registerView->listIndex();
    if (now >= 0 && now < registerView->listCount()) {
        registerView->model()->deleteRow(now);
        registerView->recalculateBalances();
    }
}

void AccountRegisterWindow::onActionsPressed()
{
    RegisterView::fillTransactionActions(actionsMenu);
    actionsMenu->Open(ContextMenu::placeBelow(actionsButton));
}

void AccountRegisterWindow::onPlusPressed()
{
    newMenu->removeAllRows();
    newMenu->addRow(loc("New Transaction"), QString());
    newMenu->Open(ContextMenu::placeBelow(plusButton));
}

void AccountRegisterWindow::onActionsMenuChosen(const QString& text, const QString&)
{
    if (text == loc("Edit Transaction..."))
        registerView->editSelectedTransactionInWindow();
    else if (text == loc("Delete Transaction..."))
        onMinusClicked();
}

void AccountRegisterWindow::onNewMenuChosen(const QString& text, const QString&)
{
    if (text == loc("New Transaction"))
        Globals::editTransaction(QVariant(qint64(-1)), shownAccountID);
}

bool AccountRegisterWindow::keyDown(const QString& key)
{
    // Escape closes the window as the program's other windows close. An open cell editor takes
    // Escape first (the cell's edit is dropped, as in the main window's register); a row
    // changed in place is settled before the window goes (closeEvent).
    return closeOnEscape(key);
}

void AccountRegisterWindow::closeEvent(QCloseEvent* event)
{
    // Escape, the close box, Close Window and the program closing its windows all end here: a
    // row typed and not saved is settled first, as choosing another row settles it; kept, the
    // window stays with the row as typed.
    if (!registerView->settleUnsavedWork()) {
        event->ignore();
        return;
    }
    // Nothing of a load may reach the list after the window has closed.
    registerView->stopBackgroundWork();
    Globals::unregisterView(registerView);
    LocalizedWindow::closeEvent(event);
}

void registerRegisterWindows()
{
    // A payee or an account typed into a register row that is not on file is created in its
    // own window; the register takes the new row's ID.
    registerServices().quickAddPerson = [](const QString& name, QWidget* parent) {
        return PeopleWindows::quickAddPersonNamed(name, parent);
    };
    registerServices().createAccount = [](const QString& name, const AccountForRow& row, QWidget* parent) {
        return AccountWindow::createNamed(name, row, parent);
    };
    Globals::openers().openAccountWindow = [](qint64 accountID, const QString& title) {
        AccountRegisterWindow::openFor(accountID, title);
    };
}
