/*
 * Builds one shared set of menus and lends it to the windows that ask for a menu bar. The first
 * call of instance() runs the build methods, which go through addTop(), addSubmenu() and
 * addItem(); these enter what they create in two name maps that menu() and item() read. A parent
 * menu must therefore be registered before anything is added to it. Choosing an item sends its
 * name to MenuCommands::dispatch, and opening a top menu first runs the enabling pass.
 * createContentArea() sets up a window's layout with such a bar above its content.
 */
#include "app/MenuBar.h"

#include "app/App.h"
#include "controls/ScreenFitPane.h"

#include "platform/MenuCommands.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Keys are lower-cased names, so lookups ignore letter case. Items, separators and the actions
// that open menus share this one map, so names have to be unique across all menus: a second insert
// under the same name replaces the first.
QHash<QString, QPointer<QAction>>& itemsByName()
{
    // Items of a submenu rebuilt at run time may be deleted; the pointers then read null.
    static QHash<QString, QPointer<QAction>> items;
    return items;
}
// Unlike the item map this one holds plain pointers, which do not turn null by themselves. A
// registered menu must stay alive until the destructor clears the map; when a submenu is rebuilt,
// its items may be replaced but not the QMenu itself.
QHash<QString, QMenu*>& menusByName()
{
    static QHash<QString, QMenu*> menus;
    return menus;
}
// Null until the first instance() call has finished building, and null again after the destructor,
// so the delete in the post routine does nothing if the object has already gone.
MenuBar* g_instance = nullptr;
} // namespace

// Creates the menus on first use, which needs an existing QApplication. g_instance is assigned
// after the constructor returns, so nothing called while the menus are being built may call
// instance(): it would find null and start a second build.
MenuBar& MenuBar::instance()
{
    if (!g_instance) {
        g_instance = new MenuBar;
        // The menus are windows of their own: they must go while the application object can
        // still close windows, which is no longer so when its children are deleted.
        qAddPostRoutine([] { delete g_instance; });
    }
    return *g_instance;
}

// The application object is the parent, but the post routine set in instance() normally deletes
// this object earlier; a deleted QObject leaves its parent's child list, so it is not deleted
// twice.
MenuBar::MenuBar() : QObject(qApp)
{
    setObjectName(QStringLiteral("MenuBar"));
    buildMenus();
}

// Deleting the top menus also deletes their submenus and items, which are their children. The maps
// are cleared afterwards because menusByName() would otherwise keep pointers to deleted menus.
MenuBar::~MenuBar()
{
    // The menus have no parent widget (they are shared by every window's menu bar).
    qDeleteAll(m_top);
    m_top.clear();
    itemsByName().clear();
    menusByName().clear();
    // Lets a later instance() call build a new set instead of returning a deleted object.
    if (g_instance == this)
        g_instance = nullptr;
}

// Qt reads a single "&" in a caption as the mark of the mnemonic letter and "&&" as a plain
// ampersand, so "R&D" has to become "R&&D" to show as written. Use it for text that comes from
// data, not for captions whose "&" is meant as a mnemonic.
QString MenuBar::escapeCaption(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

// Gives the window its own bar, owned by the window, filled with the shared menus.
// QMenuBar::addMenu does not take ownership, so closing a window destroys its bar and leaves the
// menus for the others. A change to an item shows in all windows at once, as they display the same
// QAction.
QMenuBar* MenuBar::createMenuBar(QWidget* window)
{
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("MenuBar"));
    for (QMenu* m : m_top)
        bar->addMenu(m);
    return bar;
}

// Returns nullptr for an unknown name and also for an item that has been deleted since it was
// registered, so callers have to check the result. For the name of a menu it gives the action that
// opens that menu.
QAction* MenuBar::item(const QString& name) const { return itemsByName().value(name.toLower()); }

// Finds top menus and submenus alike; an unknown name gives nullptr.
QMenu* MenuBar::menu(const QString& name) const { return menusByName().value(name.toLower()); }

// Creates a menu without a parent, which is why m_top keeps it for the destructor. The order of
// the calls is the order of the menus in each bar. The name goes into both maps, so menu() finds
// the QMenu and item() its action.
QMenu* MenuBar::addTop(const QString& name, const QString& caption)
{
    auto* m = new QMenu(caption);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    m->menuAction()->setVisible(true);
    // Every menu's enabling pass runs right before it shows.
    connect(m, &QMenu::aboutToShow, this, [] { MenuCommands::runEnablingPass(); });
    m_top.append(m);
    menusByName().insert(name.toLower(), m);
    itemsByName().insert(name.toLower(), m->menuAction());
    return m;
}

// Adds a command, or a separator when the caption is exactly "-"; a separator ignores the shortcut
// and has nothing connected to it. Both kinds are named, entered in the item map and passed to
// MenuCommands::registerAction. The parent has to be registered already, and Q_ASSERT checks that
// in debug builds only.
QAction* MenuBar::addItem(const QString& parentName, const QString& name, const QString& caption,
                           const QString& shortcut)
{
    QMenu* parent = menu(parentName);
    Q_ASSERT(parent);
    QAction* a = nullptr;
    if (caption == QStringLiteral("-")) {
        a = parent->addSeparator();
    } else {
        a = new QAction(caption, parent); // deleted with its menu, or when the menu is rebuilt
        a->setMenuRole(QAction::NoRole); // role items stay at their places in the File menu
        if (!shortcut.isEmpty()) {
            // PortableText reads key names such as "Ctrl" and "Shift" the same way in any language
            // setting.
            a->setShortcut(QKeySequence(shortcut, QKeySequence::PortableText));
            // The key works whichever window of the application is active. In return, no two items
            // may have the same key: Qt treats such a press as ambiguous and triggers neither
            // action.
            a->setShortcutContext(Qt::ApplicationShortcut);
        }
        parent->addAction(a);
        // The handler outlives this call, so it captures its own copy of the name rather than the
        // reference parameter.
        const QString itemName = name;
        connect(a, &QAction::triggered, this, [itemName] {
            // Qt does not support exceptions passing out of a slot into its event loop, so
            // whatever a command throws is stopped here and handed on for reporting.
            try {
                MenuCommands::dispatch(itemName);
            } catch (...) {
                App().reportEscapedError(std::current_exception());
            }
        });
    }
    a->setObjectName(name);
    a->setVisible(true);
    // Items added again after a submenu is rebuilt replace the old entry, whose pointer has turned
    // null by then.
    itemsByName().insert(name.toLower(), a);
    MenuCommands::registerAction(a);
    return a;
}

// The submenu belongs to its parent menu and is deleted with it, so it does not go into m_top.
// Once registered, its name can serve as parentName for further items or deeper submenus. It gets
// no aboutToShow connection of its own; the enabling pass has already run when the top menu above
// it opened.
QMenu* MenuBar::addSubmenu(const QString& parentName, const QString& name, const QString& caption)
{
    QMenu* parent = menu(parentName);
    Q_ASSERT(parent);
    QMenu* sub = parent->addMenu(caption);
    sub->setObjectName(name);
    sub->menuAction()->setObjectName(name);
    sub->menuAction()->setVisible(true);
    menusByName().insert(name.toLower(), sub);
    itemsByName().insert(name.toLower(), sub->menuAction());
    return sub;
}

// The order here sets the order of the menus in the bars, from File on the left to Help on the
// right in a left-to-right layout.
void MenuBar::buildMenus()
{
    buildFileMenu();
    buildEditMenu();
    buildCompanyMenu();
    buildReportsMenu();
    buildWindowMenu();
    buildHelpMenu();
}

// Items appear in the order of the calls for their own parent. The name strings are keys, not
// labels: they are what item() looks up and what MenuCommands::dispatch receives, so a changed
// spelling must be changed wherever the name is used. Captions can be changed freely, except that
// "-" makes a separator.
void MenuBar::buildFileMenu()
{
    const QString F = QStringLiteral("FileMenu");
    addTop(F, QStringLiteral("&File"));
    addItem(F, QStringLiteral("FileAboutQuillmark"), QStringLiteral("About Quillmark"));
    // Separators have distinct names because they share the item map with the commands; reusing
    // one would hide the earlier separator from item().
    addItem(F, QStringLiteral("UntitledSeparator4"), QStringLiteral("-"));
    addItem(F, QStringLiteral("FileCheckForUpdates"), QStringLiteral("Check For Updates..."));
    addItem(F, QStringLiteral("UntitledSeparator19"), QStringLiteral("-"));
    addItem(F, QStringLiteral("FilePreferences"), QStringLiteral("Preferences..."), QStringLiteral("Ctrl+,"));
    addItem(F, QStringLiteral("FileNewCompany"), QStringLiteral("New Company..."));
    addItem(F, QStringLiteral("FileShowDataFileinFinder"), QStringLiteral("Show Data File in File Manager"));
    addItem(F, QStringLiteral("FileOpen"), QStringLiteral("Open..."), QStringLiteral("Ctrl+O"));
    addItem(F, QStringLiteral("UntitledSeparator2"), QStringLiteral("-"));
    addItem(F, QStringLiteral("FileNewTransaction"), QStringLiteral("New Transaction..."), QStringLiteral("Ctrl+N"));
    addItem(F, QStringLiteral("FileNewAccount"), QStringLiteral("New Account..."), QStringLiteral("Ctrl+Alt+N"));
    addItem(F, QStringLiteral("FileNewPerson"), QStringLiteral("New Person..."));
    addItem(F, QStringLiteral("UntitledSeparator15"), QStringLiteral("-"));
    addItem(F, QStringLiteral("FileBackupData"), QStringLiteral("Backup Data..."));
    addItem(F, QStringLiteral("UntitledSeparator0"), QStringLiteral("-"));
    addSubmenu(F, QStringLiteral("FileImport"), QStringLiteral("Import"));

    // The import menu is three levels deep: "ImportQuickbooks", for instance, is added to
    // "FileImport", which was added to "FileMenu". Each level is created before its items, since
    // addItem() finds the parent by name.
    const QString I = QStringLiteral("FileImport");
    addSubmenu(I, QStringLiteral("ImportQuickbooks"), QStringLiteral("Quickbooks\u00AE IIF File"));
    addItem(QStringLiteral("ImportQuickbooks"), QStringLiteral("TransactionsIIF"),
            QStringLiteral("Transactions From IIF File..."));
    addItem(QStringLiteral("ImportQuickbooks"), QStringLiteral("AccountsIIF"), QStringLiteral("Accounts From IIF File..."));
    addItem(QStringLiteral("ImportQuickbooks"), QStringLiteral("PeopleIIF"), QStringLiteral("People From IIF File..."));
    addSubmenu(I, QStringLiteral("ImportQIFFile"), QStringLiteral("QIF File"));
    addItem(QStringLiteral("ImportQIFFile"), QStringLiteral("QIFFileTransactionsfromQIFFile"),
            QStringLiteral("Transactions From QIF File..."));
    const QString D = QStringLiteral("ImportDelimitedText");
    addSubmenu(I, D, QStringLiteral("Delimited Text"));
    addItem(D, QStringLiteral("DelimitedTextDeliimtedAccounts"), QStringLiteral("Delimited Accounts..."));
    addItem(D, QStringLiteral("DelimitedTextDeliimitedTransactions"), QStringLiteral("Delimited Transactions..."));
    addItem(D, QStringLiteral("UntitledSeparator13"), QStringLiteral("-"));
    addItem(D, QStringLiteral("DelimitedTextDelimitedPeopleVendors"), QStringLiteral("Delimited People - Vendors..."));
    addItem(D, QStringLiteral("DelimitedTextDelimitedPeopleEmployees"),
            QStringLiteral("Delimited People - Employees..."));
    addItem(D, QStringLiteral("DelimitedTextDelimitedPeopleCustomers"),
            QStringLiteral("Delimited People - Customers..."));
    addItem(D, QStringLiteral("DelimitedTextDelimitedPeopleOther"), QStringLiteral("Delimited People - Other..."));
    addSubmenu(I, QStringLiteral("ImportPayPalHistoryPage"), QStringLiteral("PayPal\u00AE History Page"));
    addItem(QStringLiteral("ImportPayPalHistoryPage"), QStringLiteral("PPtransactionhistory"),
            QStringLiteral("Transactions from PayPal History Page..."));
    addItem(I, QStringLiteral("BraintreeImport"), QStringLiteral("Braintree Merchant Statement..."));
    addItem(I, QStringLiteral("UntitledSeparator12"), QStringLiteral("-"));
    addItem(I, QStringLiteral("ImportPeopleFromAddressBook"), QStringLiteral("People From Address Book..."));
    addItem(I, QStringLiteral("UntitledSeparator17"), QStringLiteral("-"));
    const QString B = QStringLiteral("ImportBrackenwell");
    addSubmenu(I, B, QStringLiteral("Brackenwell"));
    addItem(B, QStringLiteral("BrackenwellDebtCreditTypesasAccounts"), QStringLiteral("Debt/Credit Types as Accounts..."));
    addItem(B, QStringLiteral("BrackenwellClientsandContactsasPeople"),
            QStringLiteral("Clients and Contacts as People..."));
    addItem(B, QStringLiteral("BrackenwellEmployeesasPeople"), QStringLiteral("Employees as People..."));
    addItem(B, QStringLiteral("BrackenwellCurrencies"), QStringLiteral("Currencies..."));
    addItem(B, QStringLiteral("UntitledSeparator18"), QStringLiteral("-"));
    addItem(B, QStringLiteral("BrackenwellTransactions"), QStringLiteral("Transactions..."));

    // Filling the import submenus does not disturb the File menu's own order, so Export comes
    // directly below Import.
    addSubmenu(F, QStringLiteral("FileExport"), QStringLiteral("Export"));
    addItem(QStringLiteral("FileExport"), QStringLiteral("ExportAccounttoTextFile"), QStringLiteral("Account to Text File..."));
    addItem(F, QStringLiteral("UntitledSeparator"), QStringLiteral("-"));
    addItem(F, QStringLiteral("FilePageSetup"), QStringLiteral("Page Setup..."));
    addItem(F, QStringLiteral("FilePrint"), QStringLiteral("Print..."), QStringLiteral("Ctrl+P"));
    addItem(F, QStringLiteral("FilePrintSelectedTransactionasCheck"), QStringLiteral("Print Selected Transaction as Check..."),
            QStringLiteral("Ctrl+Shift+P"));
    addItem(F, QStringLiteral("FileQuit"), QStringLiteral("E&xit"));
}

// The editing keys are application-wide like the others, so a press of Ctrl+C or Ctrl+V can reach
// these actions from any window. Delete is given no key here.
void MenuBar::buildEditMenu()
{
    const QString E = QStringLiteral("EditMenu");
    addTop(E, QStringLiteral("&Edit"));
    addItem(E, QStringLiteral("EditUndo"), QStringLiteral("&Undo"), QStringLiteral("Ctrl+Z"));
    addItem(E, QStringLiteral("UntitledMenu1"), QStringLiteral("-"));
    addItem(E, QStringLiteral("EditCut"), QStringLiteral("Cu&t"), QStringLiteral("Ctrl+X"));
    addItem(E, QStringLiteral("EditCopy"), QStringLiteral("&Copy"), QStringLiteral("Ctrl+C"));
    addItem(E, QStringLiteral("EditPaste"), QStringLiteral("&Paste"), QStringLiteral("Ctrl+V"));
    addItem(E, QStringLiteral("EditClear"), QStringLiteral("&Delete"));
    addItem(E, QStringLiteral("EditDuplicate"), QStringLiteral("Duplicate..."), QStringLiteral("Ctrl+D"));
    addItem(E, QStringLiteral("UntitledMenu0"), QStringLiteral("-"));
    addItem(E, QStringLiteral("EditSelectAll"), QStringLiteral("Select &All"), QStringLiteral("Ctrl+A"));
    addItem(E, QStringLiteral("UntitledSeparator22"), QStringLiteral("-"));
    addItem(E, QStringLiteral("EditFind"), QStringLiteral("Find"), QStringLiteral("Ctrl+F"));
}

void MenuBar::buildCompanyMenu()
{
    // This top menu's name has no "Menu" at the end, unlike the other five, so menu() has to be
    // asked for "Company".
    const QString C = QStringLiteral("Company");
    addTop(C, QStringLiteral("&Company"));
    QAction* name = addItem(C, QStringLiteral("CompanyCompanyName"), QStringLiteral("Company Name"));
    // This line is a caption rather than a command. Disabling it takes effect at once, and its
    // name is also given to MenuCommands because an enabling pass runs each time a top menu opens.
    name->setEnabled(false);
    MenuCommands::setAlwaysDisabled(name->objectName());
    addItem(C, QStringLiteral("CompanyCompanySettings"), QStringLiteral("Company Settings..."), QStringLiteral("Ctrl+Y"));
    addItem(C, QStringLiteral("CompanySetPassword"), QStringLiteral("Set Password..."));
    addItem(C, QStringLiteral("UntitledSeparator5"), QStringLiteral("-"));
    addItem(C, QStringLiteral("CompanyEditHistoricalData"), QStringLiteral("Edit Historical Data..."));
    addItem(C, QStringLiteral("UntitledSeparator16"), QStringLiteral("-"));
    addItem(C, QStringLiteral("CompanyNewPayableBill"), QStringLiteral("New Payable Bill..."), QStringLiteral("Ctrl+B"));
    addItem(C, QStringLiteral("CompanyPayBills"), QStringLiteral("Pay Bills..."), QStringLiteral("Ctrl+G"));
    addItem(C, QStringLiteral("CompanyNewReceivablePayment"), QStringLiteral("New Receivable Payment..."),
            QStringLiteral("Ctrl+R"));
    addItem(C, QStringLiteral("CompanyReceivePayments"), QStringLiteral("Receive Payments..."), QStringLiteral("Ctrl+T"));
}

// The reports are grouped by separators: statements, tax reports, non-taxable and non-deductible
// ones, then totals, with the submenu for a single account last.
void MenuBar::buildReportsMenu()
{
    const QString R = QStringLiteral("ReportsMenu");
    addTop(R, QStringLiteral("&Reports"));
    addItem(R, QStringLiteral("ReportsCharts"), QStringLiteral("Expense/Income Charts"), QStringLiteral("Ctrl+E"));
    addItem(R, QStringLiteral("UntitledSeparator8"), QStringLiteral("-"));
    addItem(R, QStringLiteral("ReportsGeneralLedger"), QStringLiteral("General Ledger"));
    addItem(R, QStringLiteral("ReportsBalanceSheet"), QStringLiteral("Balance Sheet"));
    addItem(R, QStringLiteral("ReportsProfitsLossStandard"), QStringLiteral("Profit and Loss Standard"));
    addItem(R, QStringLiteral("ReportsCashFlows"), QStringLiteral("Cash Flows"));
    addItem(R, QStringLiteral("UntitledSeparator20"), QStringLiteral("-"));
    addItem(R, QStringLiteral("ReportsTaxableIncome"), QStringLiteral("Taxable Income"));
    addItem(R, QStringLiteral("ReportsDeductibleExpenses"), QStringLiteral("Deductible Expenses"));
    addItem(R, QStringLiteral("ReportsTaxIncAndDedExp"), QStringLiteral("Taxable Income and Deductible Expenses"));
    addItem(R, QStringLiteral("UntitledSeparator9"), QStringLiteral("-"));
    addItem(R, QStringLiteral("ReportsNonTaxableIncome"), QStringLiteral("Non-Taxable Income"));
    addItem(R, QStringLiteral("ReportsNonDeductibleExpenses"), QStringLiteral("Non-Deductible Expenses"));
    addItem(R, QStringLiteral("ReportsNonTaxableIncomeNonDeductableExpenses"),
            QStringLiteral("Non-Taxable Income and Non-Deductible Expenses"));
    addItem(R, QStringLiteral("UntitledSeparator10"), QStringLiteral("-"));
    addItem(R, QStringLiteral("ReportsAllIncome"), QStringLiteral("All Income"));
    addItem(R, QStringLiteral("ReportsAllExpenses"), QStringLiteral("All Expenses"));
    addItem(R, QStringLiteral("ReportsAllIncomeAllExpenses"), QStringLiteral("All Income and All Expenses"));
    addItem(R, QStringLiteral("UntitledSeparator11"), QStringLiteral("-"));
    // The submenu is created with one item in it, registered like any other and dispatched under
    // its own name.
    addSubmenu(R, QStringLiteral("ReportsSpecificAccountReport"), QStringLiteral("Specific Account Report"));
    addItem(QStringLiteral("ReportsSpecificAccountReport"), QStringLiteral("SpecificAccountReportSpecificAccountItem"),
            QStringLiteral("Specific Account Item"));
}

// The keys act application-wide, so Ctrl+0 for the main window also works while another window is
// active.
void MenuBar::buildWindowMenu()
{
    const QString W = QStringLiteral("WindowMenu");
    addTop(W, QStringLiteral("&Window"));
    addItem(W, QStringLiteral("WindowMinimizeWindow"), QStringLiteral("Minimize Window"), QStringLiteral("Ctrl+M"));
    addItem(W, QStringLiteral("WindowCloseWindow"), QStringLiteral("Close Window"), QStringLiteral("Ctrl+W"));
    addItem(W, QStringLiteral("WindowShowHideToolbar"), QStringLiteral("Show/Hide Toolbar"), QStringLiteral("Ctrl+Alt+T"));
    addItem(W, QStringLiteral("UntitledSeparator1"), QStringLiteral("-"));
    addItem(W, QStringLiteral("WindowRestoreWindowPositions"), QStringLiteral("Restore Window Positions"));
    addItem(W, QStringLiteral("UntitledSeparator21"), QStringLiteral("-"));
    addItem(W, QStringLiteral("WindowMainWindow"), QStringLiteral("Main Window"), QStringLiteral("Ctrl+0"));
}

// Completes the set; a further top menu needs its own build method called from buildMenus(),
// before any bar is created, as createMenuBar() copies the list as it stands.
void MenuBar::buildHelpMenu()
{
    const QString H = QStringLiteral("HelpMenu");
    addTop(H, QStringLiteral("&Help"));
    addItem(H, QStringLiteral("HelpQuillmarkHelp"), QStringLiteral("Quillmark Help"), QStringLiteral("Ctrl+?"));
    addItem(H, QStringLiteral("UntitledSeparator14"), QStringLiteral("-"));
    addItem(H, QStringLiteral("HelpReportBug"), QStringLiteral("Report Bug"));
    addItem(H, QStringLiteral("HelpSubmitSuggestion"), QStringLiteral("Submit Suggestion"));
}

// Gives the window its menu bar and returns the widget to put controls in. A usable minimum makes
// a resizable window; an empty one, meaning a width or height of zero or less such as the default
// QSize(), makes a window of one size. The window must not have a layout yet in the resizable
// case, because a widget accepts just one.
QWidget* MenuBar::createContentArea(QWidget* window, QSize designed, QSize minimum)
{
    if (minimum.isEmpty()) {
        // A window of one size: the fixed content area of any window, with the menu bar on top.
        QWidget* content = ScreenFitPane::fixedContentArea(window, designed);
        // The cast is unchecked and relies on fixedContentArea() having given the window a
        // QVBoxLayout. The bar goes into the layout's menu bar slot, so it takes no room from the
        // content.
        static_cast<QVBoxLayout*>(window->layout())->setMenuBar(createMenuBar(window));
        return content;
    }
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->setMenuBar(createMenuBar(window));
    auto* pane = new ScreenFitPane(window);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ContentArea"));
    content->setMinimumSize(minimum);
    content->setMaximumSize(32000, 32000);
    content->resize(designed);
    pane->resize(designed); // the content keeps its designed size when the pane takes it
    pane->setWidgetResizable(true);
    pane->setWidget(content);
    outer->addWidget(pane);
    // Takes the larger of hint and minimum hint separately for width and height.
    const QSize fitted = pane->sizeHint().expandedTo(pane->minimumSizeHint());
    // The window opens no larger than designed, and smaller if the pane asks for less. The bar's
    // height is added afterwards because the designed size covers the content alone: designed 800
    // x 600, fitted 800 x 500 and a bar 25 high give 800 x 525. The bar's size hint is used since
    // the layout has not yet given it a real height.
    window->resize(std::min(designed.width(), fitted.width()),
                   std::min(designed.height(), fitted.height()) + outer->menuBar()->sizeHint().height());
    return content;
}
