/*
 * Turns menu commands, button presses, pop-up choices and timer ticks into calls on the register,
 * the sidebar, the editors opened through Globals and the hooks. The handlers keep little data of
 * their own: the account filter lives in Preferences and the check state of four buttons, the
 * fiscal year in FiscalYearSplit and the year pop-up's current row. A change to either is stored
 * first, and the list or page that depends on it is read again afterwards. Pop-up menus are filled
 * afresh at each press, and their choices are told apart by translated text, while the year rows
 * and quick actions go by number. Two of the timer handlers put themselves off while a bulk write
 * is running.
 */
#include "mainwindow/MainWindow.h"

// The main window's menu commands, the sidebar's and the register's action buttons and
// menus, the toolbar's actions and the window's timers.

#include "app/AppCommands.h"
#include "controls/ContextMenu.h"
#include "mainwindow/MainWindowSupport.h"
#include "mainwindow/PictureButtons.h"
#include "mainwindow/QuickActionsMenu.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/SidebarView.h"
#include "model/FiscalYearSplit.h"
#include "company/FiscalYearProgressDialog.h"
#include "recurring/RecurringScan.h"
#include "platform/BulkWriteGate.h"
#include "platform/MenuCommands.h"
#include "platform/Prompter.h"
#include "platform/UrlOpener.h"
#include "prefs/Preferences.h"
#include "register/RegisterView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QUrl>

using MainWindowSupport::localized;

// Runs on each menu refresh through enableMenuItems. Printing a check needs a selected register
// row with text in column 2 and a transaction ID other than -1; without a register or a selection
// the row is -1 and the item is switched off. EditClear is touched only while the sidebar has the
// focus, so otherwise whatever state it already has stands.
void MainWindow::onEnableMenuItems()
{
    bool on = false;
    const int row = registerView ? registerView->listIndex() : -1;
    if (row >= 0 && !registerView->cellText(row, 2).isEmpty())
        on = registerView->transactionIDAt(row) != -1;
    MenuCommands::enable(QStringLiteral("FilePrintSelectedTransactionasCheck"), on);
    if (sidebar && QApplication::focusWidget() == sidebar)
        MenuCommands::enable(QStringLiteral("EditClear"), selectedSidebarAccount() > 0);
}

// The result says whether the command was taken, not whether anything was printed: false without a
// selected row, true with one even when the print hook is empty.
bool MainWindow::printSelectedTransactionAsCheck()
{
    const int row = registerView->listIndex();
    if (row < 0)
        return false;
    if (hooks().PrintCheckForTransaction)
        hooks().PrintCheckForTransaction(registerView->transactionIDAt(row));
    return true;
}

// Selecting the old text lets the next typed character replace the previous search instead of
// adding to it.
bool MainWindow::focusSearchField()
{
    searchField->setFocus(Qt::ShortcutFocusReason);
    searchField->selectAll();
    return true;
}

// True means the command was dealt with here; false leaves it to the caller. EditClear without the
// focus in the sidebar therefore returns false.
bool MainWindow::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("FilePrintSelectedTransactionasCheck"), Qt::CaseInsensitive) == 0)
        return printSelectedTransactionAsCheck();
    if (itemName.compare(QLatin1String("EditFind"), Qt::CaseInsensitive) == 0)
        return focusSearchField();
    // Edit > Delete acts on what has the keys: with the focus in the sidebar, the selected
    // account (asked first), never a transaction of the register beside it.
    if (itemName.compare(QLatin1String("EditClear"), Qt::CaseInsensitive) == 0 && sidebar
        && QApplication::focusWidget() == sidebar) {
        deleteSelectedAccount();
        return true;
    }
    return false;
}

void MainWindow::enableMenuItems()
{
    MenuCommands::enable(QStringLiteral("EditFind"));
    onEnableMenuItems();
}

// ---- action buttons and menus ---------------------------------------------------------------

void MainWindow::onAccountDeleteClicked() { deleteSelectedAccount(); }

void MainWindow::onTransactionDeleteClicked() { deleteSelectedTransaction(); }

// The action buttons' menus open under their buttons.
void MainWindow::onAccountActionsPressed()
{
    // Any selected row brings in the account items, even one that is not an account. The handlers
    // of those items check the row again through selectedSidebarAccount.
    openAccountActionsMenu(sidebar->listIndex() != -1, false, ContextMenu::placeBelow(accountActionsButton));
}

// The sidebar's actions menu: the account's own items when `withAccountItems`, then the
// filter modes. The context menu of the sidebar puts the separator after the account items
// whatever they are and leaves out the fourth filter mode.
void MainWindow::openAccountActionsMenu(bool withAccountItems, bool isContextMenu, const QPoint& globalPos)
{
    // One menu object serves both the sidebar's and the register's actions, so the rows of the
    // last use have to go first.
    actionsMenu->removeAllRows();
    if (withAccountItems) {
        actionsMenu->addRow(localized("View Account In New Window"), QString());
        actionsMenu->AddSeparator();
        actionsMenu->addRow(localized("Edit Account..."), QString());
        actionsMenu->addRow(localized("Delete Account..."), QString());
        if (!isContextMenu)
            actionsMenu->AddSeparator();
    }
    if (isContextMenu)
        actionsMenu->AddSeparator();
    actionsMenu->addRow(localized("All Accounts"), QString());
    actionsMenu->addRow(localized("Bank/Cash Accounts"), QString());
    actionsMenu->addRow(localized("Income/Expense Accounts"), QString());
    if (!isContextMenu)
        actionsMenu->addRow(localized("Bank/Cash and Income Accounts"), QString());
    actionsMenu->Open(globalPos);
}

void MainWindow::onAccountNewPressed()
{
    newMenu->removeAllRows();
    newMenu->addRow(localized("New Account"), QString());
    newMenu->Open(ContextMenu::placeBelow(accountNewButton));
}

void MainWindow::onTransactionActionsPressed()
{
    RegisterView::fillTransactionActions(actionsMenu);
    actionsMenu->Open(ContextMenu::placeBelow(transactionActionsButton));
}

void MainWindow::onTransactionNewPressed()
{
    newMenu->removeAllRows();
    newMenu->addRow(localized("New Transaction"), QString());
    newMenu->Open(ContextMenu::placeBelow(transactionNewButton));
}

// The tag is ignored and the row is recognised by its translated text, so a label here must use
// the same key as the addRow call that made it. A label changed in one place only would match no
// branch, and the choice would silently do nothing.
void MainWindow::onActionsMenuChosen(const QString& text, const QString&)
{
    if (text == localized("View Account In New Window")) {
        // selectedSidebarAccount gives 0 for a row that is not an account, so such a choice ends
        // here without opening anything.
        if (const qint64 id = selectedSidebarAccount(); id > 0)
            Globals::openAccountInNewWindow(id);
    } else if (text == localized("Edit Account...")) {
        if (const qint64 id = selectedSidebarAccount(); id > 0)
            Globals::editAccount(QVariant(id), false);
    } else if (text == localized("Delete Account...")) {
        deleteSelectedAccount();
    } else if (text == localized("All Accounts")) {
        selectFilterMode(0);
    } else if (text == localized("Bank/Cash Accounts")) {
        selectFilterMode(1);
    } else if (text == localized("Income/Expense Accounts")) {
        selectFilterMode(2);
    } else if (text == localized("Bank/Cash and Income Accounts")) {
        selectFilterMode(3);
    } else if (text == localized("Edit Transaction...")) {
        registerView->editSelectedTransactionInWindow();
    } else if (text == localized("Delete Transaction...")) {
        deleteSelectedTransaction();
    }
}

// An ID of -1 asks the editors for a new record rather than an existing one.
void MainWindow::onNewMenuChosen(const QString& text, const QString&)
{
    if (text == localized("New Transaction"))
        Globals::editTransaction(QVariant(qint64(-1)), -1);
    else if (text == localized("New Account"))
        Globals::editAccount(QVariant(qint64(-1)), false);
}

// Expects a mode from 0 to 3. With 2, button 2 goes down and 0, 1 and 3 come up; a mode outside
// the range would leave all four up and still be stored. The mode is stored before the account
// list is reloaded.
void MainWindow::selectFilterMode(qint64 mode)
{
    for (int i = 0; i < 4; ++i)
        m_filters[i]->setChecked(i == mode);
    Preferences::accountFilterMode = mode;
    Preferences::savePreferences();
    reloadAccountList();
}

// Reads the button's state after the click has toggled it. Clicking 2 while 0 is down finds 2
// checked, releases the others and stores mode 2.
void MainWindow::onAccountFilterClicked(AccountFilter* button)
{
    const qint64 i = button->filterMode;
    if (button->isChecked()) {
        for (int j = 0; j < 4; ++j)
            if (j != i)
                m_filters[j]->setChecked(false);
        Preferences::accountFilterMode = i;
        Preferences::savePreferences();
        reloadAccountList();
        return;
    }
    // The click released the button. If another one is still down, that filter stays in force and
    // there is nothing to reload.
    for (AccountFilter* f : m_filters)
        if (f->isChecked())
            return;
    // Releasing the last pressed button is undone, so one filter stays chosen. The stored mode is
    // still the right one and is not written again.
    button->setChecked(true);
    reloadAccountList();
}

// ---- toolbar --------------------------------------------------------------------------------

void MainWindow::onNewClicked()
{
    QuickActionsMenu menu(this);
    menu.chooseAction(QStringLiteral("MenuTypeAdd"), newButton, [this](qint64 code) { performQuickAction(code); });
}

void MainWindow::onOtherClicked()
{
    QuickActionsMenu menu(this);
    menu.chooseAction(QStringLiteral("MenuTypeOther"), otherButton, [this](qint64 code) { performQuickAction(code); });
}

// Codes 0 to 2 open an editor on a new record; the others call an application hook, and only when
// it is set. Codes 3 and 8 pass 6 while 4 and 9 pass 5, so each pair must keep the same argument.
// Codes without a case, such as 5 and 7, do nothing.
void MainWindow::performQuickAction(qint64 code)
{
    AppCommandHooks& app = AppCommands::hooks();
    switch (code) {
    case 0:
        Globals::editTransaction(QVariant(qint64(-1)), -1);
        break;
    case 1:
        Globals::editAccount(QVariant(qint64(-1)), false);
        break;
    case 2:
        Globals::editPerson(QVariant(qint64(-1)), false);
        break;
    case 3:
        if (app.newBillOrPayment)
            app.newBillOrPayment(6);
        break;
    case 4:
        if (app.newBillOrPayment)
            app.newBillOrPayment(5);
        break;
    case 6:
        if (app.showCharts)
            app.showCharts();
        break;
    case 8:
        if (app.payBillsOrPayments)
            app.payBillsOrPayments(6);
        break;
    case 9:
        if (app.payBillsOrPayments)
            app.payBillsOrPayments(5);
        break;
    case 10:
        if (app.brackenwellTransactions)
            app.brackenwellTransactions();
        break;
    case 11:
        if (app.showPreferences)
            app.showPreferences();
        break;
    default:
        break;
    }
}

QString MainWindow::yearPopupText() { return yearPopup->currentText(); }

// Shows the year pop-up's rows as a menu at the pointer and carries the choice back by moving the
// pop-up's current row, so the pop-up remains the one place that holds the chosen year.
void MainWindow::onToolbarStripPopup()
{
    QMenu menu(this);
    for (int i = 0; i < yearPopup->count(); ++i) {
        const QVariant tag = yearPopup->itemData(i);
        // A row without data is a separator in the pop-up and becomes one here.
        if (!tag.isValid()) {
            menu.addSeparator();
            continue;
        }
        QAction* item = Globals::makeMenuItem(yearPopup->itemText(i), QPixmap(), QPixmap(), tag.toLongLong(),
                                                   true, true, false);
        // Owned by the menu, which lives on the stack, the items are destroyed with it on return.
        item->setParent(&menu);
        menu.addAction(item);
    }
    QAction* chosen = prompter().execMenu(&menu, QCursor::pos());
    if (chosen && !chosen->isSeparator()) {
        const QString tagText = chosen->data().toString();
        if (!tagText.isEmpty() && tagText != QLatin1String("-")) {
            // The row is looked up by its tag, not its text, and rows without data are passed over
            // because an invalid value would convert to 0.
            for (int i = 0; i < yearPopup->count(); ++i) {
                const QVariant rowTag = yearPopup->itemData(i);
                if (rowTag.isValid() && rowTag.toLongLong() == chosen->data().toLongLong()) {
                    yearPopup->setCurrentIndex(i);
                    break;
                }
            }
        }
    }
    // Reached after a dismissed menu as well as after a choice, so the strip hears of the closing
    // either way.
    toolbarStrip->onPopupClosed();
}

void MainWindow::onYearChanged()
{
    // Row changes made while the sidebar is loading are not the user's choice and must not start
    // another reload.
    if (sidebar->isLoading)
        return;
    const int index = yearPopup->currentIndex();
    if (index < 0)
        return;
    const QVariant data = yearPopup->itemData(index);
    if (!data.isValid())
        return;
    const qint64 tag = data.toLongLong();
    // Help is an action, not a year: the selected fiscal year is left alone, and the reload
    // refills the pop-up so that it marks the year in use again.
    if (tag == -10) {
        UrlOpener::open(QUrl(fiscalYearHelpUrl));
        reloadAccountList();
        return;
    }
    // Also an action row. The dialog is shown and flagged to start its work later; no year is
    // stored here.
    if (tag == -11) {
        FiscalYearProgressDialog* progress = FiscalYearProgressDialog::instance();
        progress->show();
        progress->isDelayedStartPending = true;
        return;
    }
    showFiscalYear(tag);
}

void MainWindow::onYearChosen()
{
    const QVariant tag = yearPopup->itemData(yearPopup->currentIndex());
    // All Time (-1) counts as a year, while the action tags -10 and -11 fall below the limit. With
    // no current row the data is invalid and the test fails too.
    const bool year = tag.isValid() && tag.toLongLong() >= -1; // not the help or the year list's refresh
    if (!year || yearPopup->hasFocus() || pages->currentIndex() != 0 || registerView->viewedAccountID <= 0)
        return;
    registerView->takeKeys();
}

// The year is set before the reload so that the reading already runs under it. On pages other than
// the register and the search results it is only stored.
void MainWindow::showFiscalYear(qint64 year)
{
    FiscalYearSplit::selectedFiscalYear = year;
    if (pages->currentIndex() == 0)
        reloadRegister();
    else if (pages->currentIndex() == 1)
        startSearch();
    Preferences::savePreferences();
}

void MainWindow::chooseFiscalYear(qint64 year)
{
    // A year stored a moment ago may not be among the rows yet (the list follows the change
    // notice on the next turn of the event loop).
    int row = yearPopup->findData(QVariant(year));
    // Only a real year is worth a second look after refilling. If 2031 is still not found, the
    // code below falls back to -1 and selects the All Time row.
    if (row < 0 && year > 0) {
        fillYearPopup();
        row = yearPopup->findData(QVariant(year));
    }
    if (row < 0) {
        year = -1;
        row = yearPopup->findData(QVariant(year));
    }
    {
        // Without the blocker the row change could reach onYearChanged and show the year twice.
        // The explicit call at the end also covers the case where the row was already current and
        // no signal would come.
        const QSignalBlocker quiet(yearPopup);
        yearPopup->setCurrentIndex(row);
    }
    if (toolbarStrip)
        toolbarStrip->update();
    showFiscalYear(year);
}

// ---- timers ---------------------------------------------------------------------------------

void MainWindow::onRecurringTimeout()
{
    // When the gate defers the call, neither the scan nor the backup hook runs now; the whole
    // handler is handed over to be run again.
    if (BulkWriteGate::deferRead(this, "recurring", [this] { onRecurringTimeout(); }))
        return;
    ValueText::scanDueOccurrences(true, false);
    if (hooks().checkScheduledBackup)
        hooks().checkScheduledBackup();
}

void MainWindow::onStartupTimeout()
{
    if (hasRunStartupCheck)
        return;
    // Set before the preference is looked at, so the one chance is used up even when automatic
    // checks are off; turning them on later starts no check from here in this window.
    hasRunStartupCheck = true;
    if (Preferences::checkForUpdatesAutomatically && hooks().checkForUpdates)
        hooks().checkForUpdates();
}

// Drains the queued balance updates, refreshing the sidebar's texts and repainting it through the
// two callbacks. The overview and search are read again only when some account was updated, which
// keeps idle ticks cheap.
void MainWindow::onBalanceUpdateTimeout()
{
    // While an import writes, the stored balances wait in their queue until it has ended.
    if (BulkWriteGate::deferRead(this, "balances", [this] { onBalanceUpdateTimeout(); }))
        return;
    // The balance texts are read again before the repaint, so the sidebar shows the
    // balances the workers have just stored.
    const QVector<qint64> updated = Globals::drainBalanceUpdates(
        [this](const QVector<qint64>&) { sidebar->refreshBalanceTexts(); }, [this] { sidebar->update(); });
    // The figures of the overview and the search follow the balances just stored.
    if (!updated.isEmpty())
        refreshFigureViews();
}
