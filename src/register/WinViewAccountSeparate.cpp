/*
 * Shows the register of one account in a window of its own, with a totals bar and buttons for
 * adding, deleting and editing. Open brings forward the window that already shows the account, or
 * creates one, stores the account ID in it and then loads the list. The list is registered as a
 * view, so later refreshes come back through its reload hook. Closing stops the load, removes the
 * registration and lets the window delete itself. The last function hands these windows to the
 * rest of the program as callbacks.
 */
#include "register/WinViewAccountSeparate.h"

#include "controls/NewContMenu.h"
#include "accounts/WinNewAccount.h"
#include "model/Globals.h"
#include "people/PeopleWindows.h"
#include "model/localizations.h"
#include "mainwindow/PictureButtons.h"
#include "register/LBTransactionViewer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString loc(const char* text) { return localizations::getlocalstring(QString::fromUtf8(text)); }
}

std::function<QWidget*(LBTransactionViewer*, QWidget*)> WinViewAccountSeparate::makeTotalsBar;

WinViewAccountSeparate::WinViewAccountSeparate(QWidget* parent) : LocalizedWindow(parent, Document)
{
    setObjectName(QStringLiteral("WinViewAccountSeparate"));
    // Open creates the window without a parent, so closing is what frees it. A pointer returned by
    // Open must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(697, 408);
    setMinimumSize(600, 200);
    setMaximumSize(32000, 32000);

    ListTransactions = new LBTransactionViewer(this);
    QFont f = ListTransactions->font();
    f.setPointSize(12);
    ListTransactions->setFont(f);
    ListTransactions->SetColumnWidths(QStringLiteral("0,80,50,*,*,80,28,80,40,100"));

    // The factory is optional. Without one, an empty widget takes its place, so the strip keeps
    // its height and the buttons stay at the right.
    CanvTotals = makeTotalsBar ? makeTotalsBar(ListTransactions, this) : new QWidget(this);
    CanvTotals->setObjectName(QStringLiteral("CanvTotals"));
    CanvTotals->setFixedHeight(24);
    // The same picture buttons as under the main window's register.
    canvplusbutton1 = new CANVplusbutton(this);
    canvplusbutton1->setObjectName(QStringLiteral("canvplusbutton1"));
    CANVminusbutton1 = new CANVminusbutton(this);
    CANVminusbutton1->setObjectName(QStringLiteral("CANVminusbutton1"));
    CANVactions1 = new CANVactions(this);
    CANVactions1->setObjectName(QStringLiteral("CANVactions1"));
    for (PictureButton* b : std::initializer_list<PictureButton*>{canvplusbutton1, CANVminusbutton1, CANVactions1}) {
        b->setFixedSize(32, 24);
        // Clicking a button leaves the keyboard focus where it was, for example in the list.
        b->setFocusPolicy(Qt::NoFocus);
    }
    ContextualMenuPLActions = new NewContMenu(this);
    ContextualMenuPLActions->setObjectName(QStringLiteral("ContextualMenuPLActions"));
    ContextualMenuNewPL = new NewContMenu(this);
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

    connect(CANVminusbutton1, &PictureButton::Clicked, this, &WinViewAccountSeparate::CANVminusbutton1_Clicked);
    // The two menu buttons act on the press and the minus button on the click, so a menu is
    // already open while the mouse is down.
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
    // Registered last, when the reload hook is in place. closeEvent removes the registration
    // again.
    ListTransactions->registerAsView(false);
}

WinViewAccountSeparate::~WinViewAccountSeparate()
{
    // Covers a window destroyed without being closed. The list is a child widget, which Qt deletes
    // only after this body has run.
    if (ListTransactions)
        ListTransactions->StopWork();
}

WinViewAccountSeparate* WinViewAccountSeparate::find(qint64 accountID)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        auto* win = qobject_cast<WinViewAccountSeparate*>(w);
        // A closed window can stay among the top-level widgets until its deferred deletion runs.
        // The visibility test keeps it from being found and shown again.
        if (win && win->isVisible() && win->myaccountviewing == accountID)
            return win;
    }
    return nullptr;
}

WinViewAccountSeparate* WinViewAccountSeparate::Open(qint64 accountID, const QString& title)
{
    if (WinViewAccountSeparate* open = find(accountID)) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    auto* win = new WinViewAccountSeparate;
    // Must be set before the load, which reads the account from this field. find also recognises
    // the window by it.
    win->myaccountviewing = accountID;
    win->setWindowTitle(title);
    win->show();
    win->raise();
    win->IRFLoadTransactions();
    return win;
}

void WinViewAccountSeparate::IRFLoadTransactions()
{
    ListTransactions->IRFLoadTransactions(myaccountviewing);
}

void WinViewAccountSeparate::CANVminusbutton1_Clicked()
{
    const int row = ListTransactions->ListIndex();
    if (row < 0)
        return;
    // The list is touched only after the deletion has succeeded; on false the row stays.
    if (!Globals::TryDeleteTransaction(ListTransactions->RowID(row)))
        return;
    ListTransactions->InputCancelled(false);
    // The index is read afresh after the cell input is dropped, and the range check keeps
    // RemoveRow from an index the list does not have.
    const int now = ListTransactions->ListIndex();
    if (now >= 0 && now < ListTransactions->ListCount()) {
        ListTransactions->model()->RemoveRow(now);
        // Runs after the removal, so the balances are worked out from the rows that remain.
        ListTransactions->PutInBalances();
    }
}

void WinViewAccountSeparate::CANVactions1_MouseDown()
{
    // The menu object is reused for each press. Without emptying it first, the rows would pile up.
    ContextualMenuPLActions->DeleteAllRows();
    ContextualMenuPLActions->AddRow(loc("Edit Transaction..."), QString());
    ContextualMenuPLActions->AddRow(loc("Delete Transaction..."), QString());
    ContextualMenuPLActions->Open();
}

void WinViewAccountSeparate::canvplusbutton1_MouseDown()
{
    ContextualMenuNewPL->DeleteAllRows();
    ContextualMenuNewPL->AddRow(loc("New Transaction"), QString());
    ContextualMenuNewPL->Open();
}

void WinViewAccountSeparate::ContextualMenuPLActions_Action(const QString& text, const QString&)
{
    // The choice is recognised by its translated text, since the tags are empty. The keys here
    // must stay identical to those used when the rows were added.
    if (text == loc("Edit Transaction..."))
        ListTransactions->EditSelectedTransactionInSeparateWindow();
    else if (text == loc("Delete Transaction..."))
        CANVminusbutton1_Clicked();
}

void WinViewAccountSeparate::ContextualMenuNewPL_Action(const QString& text, const QString&)
{
    if (text == loc("New Transaction"))
        Globals::EditTransaction(QVariant(qint64(-1)), myaccountviewing);
}

void WinViewAccountSeparate::closeEvent(QCloseEvent* event)
{
    // Nothing of a load may reach the list after the window has closed.
    ListTransactions->StopWork();
    // The window deletes itself after closing, so the shared view list must not keep a pointer to
    // its list widget.
    Globals::unregisterView(ListTransactions);
    LocalizedWindow::closeEvent(event);
}

// Fills the callback slots through which other code reaches these windows without including their
// headers. It has to run before the first of those callbacks is needed.
void registerRegisterWindows()
{
    // A payee or an account typed into a register row that is not on file is created in its
    // own window; the register takes the new row's ID.
    registerServices().quickAddPerson = [](const QString& name, QWidget* parent) {
        return PeopleWindows::QuickAddPerson(name, parent);
    };
    registerServices().createAccount = [](const QString& name, QWidget* parent) {
        WinNewAccount editor(parent);
        return editor.ShowModal(name);
    };
    Globals::openers().openAccountWindow = [](qint64 accountID, const QString& title) {
        WinViewAccountSeparate::Open(accountID, title);
    };
}
