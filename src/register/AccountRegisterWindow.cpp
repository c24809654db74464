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

    ListTransactions = new RegisterView(this);
    QFont f = ListTransactions->font();
    f.setPointSize(12);
    ListTransactions->setFont(f);
    ListTransactions->SetColumnWidths(QStringLiteral("0,80,50,*,*,80,28,80,40,100"));

    CanvTotals = makeTotalsBar ? makeTotalsBar(ListTransactions, this) : new QWidget(this);
    CanvTotals->setObjectName(QStringLiteral("CanvTotals"));
    CanvTotals->setFixedHeight(24);
    // The same picture buttons as under the main window's register.
    canvplusbutton1 = new PlusButton(this);
    canvplusbutton1->setObjectName(QStringLiteral("canvplusbutton1"));
    CANVminusbutton1 = new MinusButton(this);
    CANVminusbutton1->setObjectName(QStringLiteral("CANVminusbutton1"));
    CANVactions1 = new ActionsButton(this);
    CANVactions1->setObjectName(QStringLiteral("CANVactions1"));
    for (PictureButton* b : std::initializer_list<PictureButton*>{canvplusbutton1, CANVminusbutton1, CANVactions1}) {
        b->setFixedSize(32, 24);
        b->setFocusPolicy(Qt::NoFocus);
    }
    ContextualMenuPLActions = new ContextMenu(this);
    ContextualMenuPLActions->setObjectName(QStringLiteral("ContextualMenuPLActions"));
    ContextualMenuNewPL = new ContextMenu(this);
    ContextualMenuNewPL->setObjectName(QStringLiteral("ContextualMenuNewPL"));

    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(0, 0, 14, 0);
    strip->setSpacing(0);
    strip->addWidget(CanvTotals, 1);
    strip->addWidget(canvplusbutton1);
    strip->addWidget(CANVminusbutton1);
    strip->addWidget(CANVactions1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ListTransactions, 1);
    layout->addLayout(strip);

    connect(CANVminusbutton1, &PictureButton::Clicked, this, &AccountRegisterWindow::CANVminusbutton1_Clicked);
    connect(CANVactions1, &PictureButton::MouseDown, this, [this] { CANVactions1_MouseDown(); });
    connect(canvplusbutton1, &PictureButton::MouseDown, this, [this] { canvplusbutton1_MouseDown(); });
    ContextualMenuPLActions->Action = [this](const QString& text, const QString& tag) {
        ContextualMenuPLActions_Action(text, tag);
    };
    ContextualMenuNewPL->Action = [this](const QString& text, const QString& tag) {
        ContextualMenuNewPL_Action(text, tag);
    };

    // Changes elsewhere reach this register: a changed transaction is read again, a totals
    // refresh reloads the whole window.
    ListTransactions->reloadHook = [this] { IRFLoadTransactions(); };
    ListTransactions->registerAsView(false);
}

AccountRegisterWindow::~AccountRegisterWindow()
{
    if (ListTransactions)
        ListTransactions->StopWork();
}

AccountRegisterWindow* AccountRegisterWindow::find(qint64 accountID)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        auto* win = qobject_cast<AccountRegisterWindow*>(w);
        if (win && win->isVisible() && win->myaccountviewing == accountID)
            return win;
    }
    return nullptr;
}

AccountRegisterWindow* AccountRegisterWindow::Open(qint64 accountID, const QString& title)
{
    if (AccountRegisterWindow* open = find(accountID)) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    auto* win = new AccountRegisterWindow;
    win->myaccountviewing = accountID;
    win->setWindowTitle(title);
    win->show();
    win->raise();
    win->IRFLoadTransactions();
    return win;
}

void AccountRegisterWindow::IRFLoadTransactions()
{
    ListTransactions->IRFLoadTransactions(myaccountviewing);
}

void AccountRegisterWindow::CANVminusbutton1_Clicked()
{
    const int row = ListTransactions->ListIndex();
    if (row < 0)
        return;
    if (!Globals::TryDeleteTransaction(ListTransactions->RowID(row)))
        return;
    ListTransactions->InputCancelled(false);
    const int now = ListTransactions->ListIndex();
    if (now >= 0 && now < ListTransactions->ListCount()) {
        ListTransactions->model()->RemoveRow(now);
        ListTransactions->PutInBalances();
    }
}

void AccountRegisterWindow::CANVactions1_MouseDown()
{
    ContextualMenuPLActions->DeleteAllRows();
    ContextualMenuPLActions->AddRow(loc("Edit Transaction..."), QString());
    ContextualMenuPLActions->AddRow(loc("Delete Transaction..."), QString());
    ContextualMenuPLActions->Open();
}

void AccountRegisterWindow::canvplusbutton1_MouseDown()
{
    ContextualMenuNewPL->DeleteAllRows();
    ContextualMenuNewPL->AddRow(loc("New Transaction"), QString());
    ContextualMenuNewPL->Open();
}

void AccountRegisterWindow::ContextualMenuPLActions_Action(const QString& text, const QString&)
{
    if (text == loc("Edit Transaction..."))
        ListTransactions->EditSelectedTransactionInSeparateWindow();
    else if (text == loc("Delete Transaction..."))
        CANVminusbutton1_Clicked();
}

void AccountRegisterWindow::ContextualMenuNewPL_Action(const QString& text, const QString&)
{
    if (text == loc("New Transaction"))
        Globals::EditTransaction(QVariant(qint64(-1)), myaccountviewing);
}

void AccountRegisterWindow::closeEvent(QCloseEvent* event)
{
    // Nothing of a load may reach the list after the window has closed.
    ListTransactions->StopWork();
    Globals::unregisterView(ListTransactions);
    LocalizedWindow::closeEvent(event);
}

void registerRegisterWindows()
{
    // A payee or an account typed into a register row that is not on file is created in its
    // own window; the register takes the new row's ID.
    registerServices().quickAddPerson = [](const QString& name, QWidget* parent) {
        return PeopleWindows::QuickAddPerson(name, parent);
    };
    registerServices().createAccount = [](const QString& name, QWidget* parent) {
        AccountWindow editor(parent);
        return editor.showModal(name);
    };
    Globals::openers().openAccountWindow = [](qint64 accountID, const QString& title) {
        AccountRegisterWindow::Open(accountID, title);
    };
}
