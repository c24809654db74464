/*
 * Exercises the application's menus and the application object behind them through real Qt
 * widgets, real key clicks and a fresh company database for each test. Commands enter by shortcut,
 * by MenuCommands::dispatch() or straight through AppCommands::run(), and their effects are read
 * back from replaceable hooks, from a scripted prompter, a beep counter and a URL recorder, or
 * from SQL counts. These recorders, the hooks, the menu actions and App() are shared by the whole
 * process, so init() resets much of that state and a test that changes anything else has to put it
 * back. Later groups cover error reports and rollback, receivable and payable accounts, sample
 * data, opened documents and the trace file. Order matters in places: the menu captions are
 * checked before an enabling pass rewrites two of them, and the trace test comes last.
 */
#include "TestCompany.h"
#include "TestSupport.h"
#include "platform/Clock.h"
#include "app/AppCommands.h"
#include "app/AppDocuments.h"
#include "app/Errors.h"
#include "app/FileTypes.h"
#include "app/MenuBar.h"
#include "entry/TransactionWindow.h"
#include "mainwindow/MainWindow.h"
#include "model/CompanySettings.h"
#include "model/Globals.h"
#include "platform/CommandHandler.h"
#include "platform/Db.h"
#include "platform/MenuCommands.h"
#include "register/AccountRegisterWindow.h"
#include "register/RegisterView.h"
#include "reports/ReportWindow.h"
#include "register/RegisterModel.h"
#include "prefs/Preferences.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkInterface>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>

namespace {

// A window and a control that answer menu commands and record what reached them.
struct Recorder {
    // One entry per offer, in order of arrival: "window:" or "field:" followed by the item name in
    // the spelling it was sent with.
    QStringList got;
    // The incoming name is lowered before the lookup but these entries are not, so an entry with a
    // capital letter would not match. An empty list refuses whatever is offered.
    QStringList answers; // item names answered true (lower case)
};

// Enabling and answering are set separately here: `enables` decides what the enabling pass
// switches on, `rec.answers` what the window accepts. A test of a window-level shortcut needs
// both, since a disabled action does not react to its key.
class HandlerWindow : public QWidget, public CommandHandler {
public:
    Recorder rec;
    QStringList enables; // items enabled by the enabling pass
    bool handleMenuCommand(const QString& itemName) override
    {
        // Logged before the answer is worked out, so refused offers show up too. The routing tests
        // depend on this to see that a command was passed on.
        rec.got.append(QStringLiteral("window:") + itemName);
        return rec.answers.contains(itemName.toLower());
    }
    void enableMenuItems() override
    {
        // Items are switched on here but not off. An item missing from the list is left in
        // whatever state the pass gives it without this window.
        for (const QString& n : enables)
            MenuCommands::enable(n);
    }
};

// Stands for a control with the keyboard focus. It has no enableMenuItems() of its own, so tests
// that need an item switched on do it through the window or a hook.
class HandlerField : public QLineEdit, public CommandHandler {
public:
    using QLineEdit::QLineEdit;
    Recorder rec;
    bool handleMenuCommand(const QString& itemName) override
    {
        rec.got.append(QStringLiteral("field:") + itemName);
        return rec.answers.contains(itemName.toLower());
    }
};

// An object whose event handler fails, as a slot or handler raising an error would.
class Thrower : public QObject {
public:
    // Has to be set before a User event arrives, as calling an empty std::function throws
    // std::bad_function_call instead of the intended error.
    std::function<void()> fail;
    bool event(QEvent* e) override
    {
        // QEvent::User keeps the failure to the event a test posts. Other events Qt delivers to
        // the object go to the base class untouched.
        if (e->type() == QEvent::User)
            fail();
        return QObject::event(e);
    }
};

// Reads the first column of the first row as an integer. No row and NULL both give -1, so a
// comparison with 0 or 1 also fails when an aggregate such as MIN() had no rows to work on. A
// fractional value loses the part after the point.
qint64 scalar(const char* sql)
{
    SQLite::Statement q(Db::conn(), sql);
    return q.executeStep() && !q.getColumn(0).isNull() ? q.getColumn(0).getInt64() : -1;
}

// Carriage return, the separator used in the error report, in the clipboard text and in the trace
// file. A line feed in its place would fail the exact comparisons below.
const QChar CR(13);

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// each test and around each data row. A slot named like a test plus "_data" supplies that test's
// rows, and runs before init() has opened a company for them.
class TestAppMenus : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test. The menus and actions built here serve the whole run, so
    // enabled states and captions changed in one test are still there in the next.
    void initTestCase()
    {
        App().installMenuBar();
    }

    // Puts the shared recorders, the lock, the hooks and the error preference back to a known
    // state, then opens an empty company. Tests count beeps, prompts and table rows from zero on
    // the strength of this. Other globals, such as sampleDataSeed and confirmSavingChanges, are
    // not covered and are restored by the tests that set them.
    void init()
    {
        TestEnv::prompter().reset();
        TestEnv::beeper().count = 0;
        TestEnv::urlOpener().opened.clear();
        App().isLocked = false;
        // Hooks set by tests capture local variables by reference. Replacing the whole set drops
        // them, so a command run in a later test cannot call into the stack frame of a finished
        // one.
        AppCommands::hooks() = AppCommandHooks();
        Preferences::showErrorWarnings = true;
        TestEnv::openNewCompany();
    }

    // Also runs after a test that stopped at a failed check, so windows left open there do not
    // take the focus or count as the front window in the next test.
    void cleanup()
    {
        TestEnv::closeCompany();
        // Menus are top-level widgets as well and are passed over: the shared ones belong to the
        // menu bar the following tests use.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!qobject_cast<QMenu*>(w))
                w->close();
    }

    // ---- menu bar --------------------------------------------------------------------

    void menuItems_data()
    {
        // `parent` names the menu that holds the item, which may be a submenu: FileImport is an
        // item of FileMenu and also the parent of ImportQIFFile. A caption of "-" stands for a
        // separator, and an empty shortcut asserts that the item has none.
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        // The item name doubles as the row's tag, so a failure report names the item. Captions go
        // through fromUtf8 because two of them contain a non-ASCII sign.
        auto row = [](const char* parent, const char* name, const char* caption, const char* shortcut) {
            QTest::newRow(name) << QString::fromUtf8(parent) << QString::fromUtf8(name) << QString::fromUtf8(caption)
                                << QString::fromUtf8(shortcut);
        };
        row("FileMenu", "FileAboutQuillmark", "About Quillmark", "");
        row("FileMenu", "UntitledSeparator4", "-", "");
        row("FileMenu", "FileCheckForUpdates", "Check For Updates...", "");
        row("FileMenu", "UntitledSeparator19", "-", "");
        row("FileMenu", "FilePreferences", "Preferences...", "Ctrl+,");
        row("FileMenu", "FileNewCompany", "New Company...", "");
        row("FileMenu", "FileShowDataFileinFinder", "Show Data File in File Manager", "");
        row("FileMenu", "FileOpen", "Open...", "Ctrl+O");
        row("FileMenu", "UntitledSeparator2", "-", "");
        row("FileMenu", "FileNewTransaction", "New Transaction...", "Ctrl+N");
        row("FileMenu", "FileNewAccount", "New Account...", "Ctrl+Alt+N");
        row("FileMenu", "FileNewPerson", "New Person...", "");
        row("FileMenu", "UntitledSeparator15", "-", "");
        row("FileMenu", "FileBackupData", "Backup Data...", "");
        row("FileMenu", "UntitledSeparator0", "-", "");
        row("FileMenu", "FileImport", "Import", "");
        row("FileMenu", "FileExport", "Export", "");
        row("FileMenu", "UntitledSeparator", "-", "");
        row("FileMenu", "FilePageSetup", "Page Setup...", "");
        row("FileMenu", "FilePrint", "Print...", "Ctrl+P");
        row("FileMenu", "FilePrintSelectedTransactionasCheck", "Print Selected Transaction as Check...", "Ctrl+Shift+P");
        row("FileMenu", "FileQuit", "E&xit", "");
        row("FileImport", "ImportQuickbooks", "Quickbooks\u00AE IIF File", "");
        row("FileImport", "ImportQIFFile", "QIF File", "");
        row("FileImport", "ImportDelimitedText", "Delimited Text", "");
        row("FileImport", "ImportPayPalHistoryPage", "PayPal\u00AE History Page", "");
        row("FileImport", "BraintreeImport", "Braintree Merchant Statement...", "");
        row("FileImport", "UntitledSeparator12", "-", "");
        row("FileImport", "ImportPeopleFromAddressBook", "People From Address Book...", "");
        row("FileImport", "UntitledSeparator17", "-", "");
        row("FileImport", "ImportBrackenwell", "Brackenwell", "");
        row("ImportQuickbooks", "TransactionsIIF", "Transactions From IIF File...", "");
        row("ImportQuickbooks", "AccountsIIF", "Accounts From IIF File...", "");
        row("ImportQuickbooks", "PeopleIIF", "People From IIF File...", "");
        row("ImportQIFFile", "QIFFileTransactionsfromQIFFile", "Transactions From QIF File...", "");
        // Item names are matched letter for letter apart from case. The spelling in this row is
        // the one commandsAndResults passes to AppCommands::run(), so changing it in one place
        // breaks the other.
        row("ImportDelimitedText", "DelimitedTextDeliimtedAccounts", "Delimited Accounts...", "");
        row("ImportDelimitedText", "DelimitedTextDeliimitedTransactions", "Delimited Transactions...", "");
        row("ImportDelimitedText", "UntitledSeparator13", "-", "");
        row("ImportDelimitedText", "DelimitedTextDelimitedPeopleVendors", "Delimited People - Vendors...", "");
        row("ImportDelimitedText", "DelimitedTextDelimitedPeopleEmployees", "Delimited People - Employees...", "");
        row("ImportDelimitedText", "DelimitedTextDelimitedPeopleCustomers", "Delimited People - Customers...", "");
        row("ImportDelimitedText", "DelimitedTextDelimitedPeopleOther", "Delimited People - Other...", "");
        row("ImportPayPalHistoryPage", "PPtransactionhistory", "Transactions from PayPal History Page...", "");
        row("ImportBrackenwell", "BrackenwellDebtCreditTypesasAccounts", "Debt/Credit Types as Accounts...", "");
        row("ImportBrackenwell", "BrackenwellClientsandContactsasPeople", "Clients and Contacts as People...", "");
        row("ImportBrackenwell", "BrackenwellEmployeesasPeople", "Employees as People...", "");
        row("ImportBrackenwell", "BrackenwellCurrencies", "Currencies...", "");
        row("ImportBrackenwell", "UntitledSeparator18", "-", "");
        row("ImportBrackenwell", "BrackenwellTransactions", "Transactions...", "");
        row("FileExport", "ExportAccounttoTextFile", "Account to Text File...", "");
        row("EditMenu", "EditUndo", "&Undo", "Ctrl+Z");
        row("EditMenu", "UntitledMenu1", "-", "");
        row("EditMenu", "EditCut", "Cu&t", "Ctrl+X");
        row("EditMenu", "EditCopy", "&Copy", "Ctrl+C");
        row("EditMenu", "EditPaste", "&Paste", "Ctrl+V");
        row("EditMenu", "EditClear", "&Delete", "");
        row("EditMenu", "EditDuplicate", "Duplicate...", "Ctrl+D");
        row("EditMenu", "UntitledMenu0", "-", "");
        row("EditMenu", "EditSelectAll", "Select &All", "Ctrl+A");
        row("EditMenu", "UntitledSeparator22", "-", "");
        row("EditMenu", "EditFind", "Find", "Ctrl+F");
        // This caption holds only until an enabling pass replaces it with the company's name, as
        // enablingPass shows. The test using these rows therefore has to run before a pass does.
        row("Company", "CompanyCompanyName", "Company Name", "");
        row("Company", "CompanyCompanySettings", "Company Settings...", "Ctrl+Y");
        row("Company", "CompanySetPassword", "Set Password...", "");
        row("Company", "UntitledSeparator5", "-", "");
        row("Company", "CompanyEditHistoricalData", "Edit Historical Data...", "");
        row("Company", "UntitledSeparator16", "-", "");
        row("Company", "CompanyNewPayableBill", "New Payable Bill...", "Ctrl+B");
        row("Company", "CompanyPayBills", "Pay Bills...", "Ctrl+G");
        row("Company", "CompanyNewReceivablePayment", "New Receivable Payment...", "Ctrl+R");
        row("Company", "CompanyReceivePayments", "Receive Payments...", "Ctrl+T");
        row("ReportsMenu", "ReportsCharts", "Expense/Income Charts", "Ctrl+E");
        row("ReportsMenu", "UntitledSeparator8", "-", "");
        row("ReportsMenu", "ReportsGeneralLedger", "General Ledger", "");
        row("ReportsMenu", "ReportsBalanceSheet", "Balance Sheet", "");
        row("ReportsMenu", "ReportsProfitsLossStandard", "Profit and Loss Standard", "");
        row("ReportsMenu", "ReportsCashFlows", "Cash Flows", "");
        row("ReportsMenu", "UntitledSeparator20", "-", "");
        row("ReportsMenu", "ReportsTaxableIncome", "Taxable Income", "");
        row("ReportsMenu", "ReportsDeductibleExpenses", "Deductible Expenses", "");
        row("ReportsMenu", "ReportsTaxIncAndDedExp", "Taxable Income and Deductible Expenses", "");
        row("ReportsMenu", "UntitledSeparator9", "-", "");
        row("ReportsMenu", "ReportsNonTaxableIncome", "Non-Taxable Income", "");
        row("ReportsMenu", "ReportsNonDeductibleExpenses", "Non-Deductible Expenses", "");
        row("ReportsMenu", "ReportsNonTaxableIncomeNonDeductableExpenses", "Non-Taxable Income and Non-Deductible Expenses", "");
        row("ReportsMenu", "UntitledSeparator10", "-", "");
        row("ReportsMenu", "ReportsAllIncome", "All Income", "");
        row("ReportsMenu", "ReportsAllExpenses", "All Expenses", "");
        row("ReportsMenu", "ReportsAllIncomeAllExpenses", "All Income and All Expenses", "");
        row("ReportsMenu", "UntitledSeparator11", "-", "");
        row("ReportsMenu", "ReportsSpecificAccountReport", "Specific Account Report", "");
        // Another row that depends on the order of tests: after an enabling pass the submenu lists
        // the company's accounts, or one disabled line when there are none, and this caption is
        // gone.
        row("ReportsSpecificAccountReport", "SpecificAccountReportSpecificAccountItem", "Specific Account Item", "");
        row("WindowMenu", "WindowMinimizeWindow", "Minimize Window", "Ctrl+M");
        row("WindowMenu", "WindowCloseWindow", "Close Window", "Ctrl+W");
        row("WindowMenu", "WindowShowHideToolbar", "Show/Hide Toolbar", "Ctrl+Alt+T");
        row("WindowMenu", "UntitledSeparator1", "-", "");
        row("WindowMenu", "WindowRestoreWindowPositions", "Restore Window Positions", "");
        row("WindowMenu", "UntitledSeparator21", "-", "");
        row("WindowMenu", "WindowMainWindow", "Main Window", "Ctrl+0");
        row("HelpMenu", "HelpQuillmarkHelp", "Quillmark Help", "Ctrl+?");
        row("HelpMenu", "UntitledSeparator14", "-", "");
        row("HelpMenu", "HelpReportBug", "Report Bug", "");
        row("HelpMenu", "HelpSubmitSuggestion", "Submit Suggestion", "");
    }

    // Every item: its name, place (parent and position), caption and shortcut.
    void menuItems()
    {
        // Each row looks its item up by name alone and then checks that the named menu holds that
        // same action, so an item placed in the wrong menu fails even when its caption and key are
        // right.
        QFETCH(QString, parent);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        MenuBar& bar = MenuBar::instance();
        QAction* a = bar.item(name);
        // A failed check returns from the test function at once, so the null pointer is not used
        // in the lines that follow.
        QVERIFY2(a, qPrintable(name));
        QCOMPARE(a->objectName(), name);
        QMenu* menu = bar.menu(parent);
        QVERIFY(menu);
        QVERIFY2(menu->actions().contains(a), qPrintable(name + QStringLiteral(" is not in ") + parent));
        if (caption == QStringLiteral("-"))
            QVERIFY(a->isSeparator());
        else
            QCOMPARE(a->text(), caption);
        // An empty text makes an empty key sequence, so rows without a shortcut fail if the item
        // has one. PortableText reads "Ctrl+O" the same way on any platform and in any language.
        QCOMPARE(a->shortcut(), QKeySequence(shortcut, QKeySequence::PortableText));
        // The one item that may be hidden. Both states pass here; debugComputer checks that it is
        // hidden when no debug addresses are set.
        QVERIFY(a->isVisible() || name == QStringLiteral("BraintreeImport"));
    }

    // The menus in order, each holding exactly the listed items in the listed order.
    void menuOrder()
    {
        // Order is compared in full for the top menus and spot-checked for the File menu. Together
        // with the membership check in menuItems, the item count below leaves no room for an
        // unlisted File item.
        MenuBar& bar = MenuBar::instance();
        QStringList tops;
        for (QMenu* m : bar.topMenus())
            tops.append(m->objectName() + QLatin1Char('=') + m->title());
        QCOMPARE(tops, QStringList({"FileMenu=&File", "EditMenu=&Edit", "Company=&Company", "ReportsMenu=&Reports",
                                    "WindowMenu=&Window", "HelpMenu=&Help"}));
        // Each menu opens with Alt and its own letter.
        QSet<QChar> letters;
        // The letter after "&" is the one pressed with Alt. For "&File" the mark is at 0 and the
        // letter is "f"; the six titles give f, e, c, r, w and h. Lowering them first makes
        // "&File" and "&file" count as a clash.
        for (QMenu* m : bar.topMenus()) {
            const QString title = m->title();
            const qsizetype amp = title.indexOf(QLatin1Char('&'));
            // Ruling out a mark at the very end keeps the at() calls below inside the string.
            QVERIFY2(amp >= 0 && amp + 1 < title.size(), qPrintable(title));
            QVERIFY2(!letters.contains(title.at(amp + 1).toLower()), qPrintable(title));
            letters.insert(title.at(amp + 1).toLower());
        }
        // Created without a parent, so no window owns it and the test deletes it itself. It should
        // hold one action for each of the six top menus.
        QMenuBar* mb = bar.createMenuBar(nullptr);
        QCOMPARE(mb->actions().size(), 6);
        delete mb;

        QMenu* file = bar.menu(QStringLiteral("FileMenu"));
        QStringList names;
        for (QAction* a : file->actions())
            names.append(a->objectName());
        QCOMPARE(names.first(), QStringLiteral("FileAboutQuillmark"));
        // Export has to follow Import directly. If Import were missing, the left side would be -1
        // + 1 = 0, which cannot match because position 0 was just found to be FileAboutQuillmark.
        QCOMPARE(names.indexOf("FileImport") + 1, names.indexOf("FileExport"));
        QCOMPARE(names.last(), QStringLiteral("FileQuit"));
        // The same number as the FileMenu rows in menuItems_data, separators included. Adding or
        // removing a File item means changing both.
        QCOMPARE(names.size(), 22);
    }

    // Two actions with one key make Qt treat the shortcut as ambiguous and trigger neither, so a
    // clash would silently disable both commands.
    void shortcutsAreUniqueAndNamesFoundAnyCase()
    {
        QHash<QKeySequence, QString> seen;
        for (QAction* a : MenuCommands::actions()) {
            // Items without a key would all collide on the empty sequence.
            if (a->shortcut().isEmpty())
                continue;
            QVERIFY2(!seen.contains(a->shortcut()), qPrintable(a->objectName() + " vs " + seen.value(a->shortcut())));
            seen.insert(a->shortcut(), a->objectName());
        }
        // Matches the rows of menuItems_data with a shortcut: 6 in File, 7 in Edit, 5 in Company,
        // 1 in Reports, 4 in Window and 1 in Help.
        QCOMPARE(seen.size(), 24);
        // The lookup ignores case and returns the action under its own spelling, both through the
        // menu bar and through MenuCommands.
        QCOMPARE(MenuBar::instance().item(QStringLiteral("braintreeimport"))->objectName(),
                 QStringLiteral("BraintreeImport"));
        QCOMPARE(MenuCommands::action(QStringLiteral("FILEOPEN"))->objectName(), QStringLiteral("FileOpen"));
    }

    // ---- routing -----------------------------------------------------------------------

    void routing_data()
    {
        // `expected` is the field's log followed by the window's. `appCalls` counts how often the
        // command got as far as the application's own hook.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("fieldAnswers");
        QTest::addColumn<QStringList>("windowAnswers");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("appCalls");
        QTest::newRow("control takes it") << "EditDuplicate" << QStringList{"editduplicate"} << QStringList{}
                                          << QStringList{"field:EditDuplicate"} << 0;
        QTest::newRow("window after control") << "EditDuplicate" << QStringList{} << QStringList{"editduplicate"}
                                              << QStringList{"field:EditDuplicate", "window:EditDuplicate"} << 0;
        QTest::newRow("App last") << "EditDuplicate" << QStringList{} << QStringList{}
                                  << QStringList{"field:EditDuplicate", "window:EditDuplicate"} << 1;
        // The name is passed along as sent: both logs keep "editDUPLICATE", while the lookup still
        // finds the command and its hook.
        QTest::newRow("name in any case") << "editDUPLICATE" << QStringList{} << QStringList{}
                                          << QStringList{"field:editDUPLICATE", "window:editDUPLICATE"} << 1;
        QTest::newRow("window-only item") << "EditFind" << QStringList{} << QStringList{"editfind"}
                                          << QStringList{"field:EditFind", "window:EditFind"} << 0;
    }

    // A command goes to the focused control, then the front window, then App.
    void routing()
    {
        QFETCH(QString, item);
        QFETCH(QStringList, fieldAnswers);
        QFETCH(QStringList, windowAnswers);
        QFETCH(QStringList, expected);
        QFETCH(int, appCalls);
        int calls = 0;
        // The hook stands in for the application's own handling of EditDuplicate, so the count
        // shows whether the command got past both widgets.
        AppCommands::hooks().duplicateSelectedTransaction = [&calls] { ++calls; };
        HandlerWindow win;
        auto* field = new HandlerField(&win);
        win.rec.answers = windowAnswers;
        field->rec.answers = fieldAnswers;
        win.show();
        win.activateWindow();
        // Focus is reported only for the active window. Without this wait focusWidget() could
        // still be null and the command would miss the field.
        QVERIFY(QTest::qWaitForWindowActive(&win));
        field->setFocus();
        QCOMPARE(QApplication::focusWidget(), field);

        MenuCommands::dispatch(item);
        // The two logs are joined with the field first, whatever the timing, so the order shows
        // from the rows together: a field that answers leaves the window's log empty, and a window
        // that answers keeps the count at 0.
        QCOMPARE(field->rec.got + win.rec.got, expected);
        QCOMPARE(calls, appCalls);
    }

    // The shortcut of an item reaches its handler, and the enabling pass runs first, so an
    // item that became available since the last pass answers its key at once.
    void shortcutRunsEnablingPassFirst()
    {
        HandlerWindow win;
        // Passing the window as parent hands the new menu bar to it, so it goes away with the
        // window at the end of the test.
        MenuBar::instance().createMenuBar(&win); // shortcuts answer while a window shows the menu bar
        // A plain line edit, not a command handler, so the window is the first to be offered a
        // command.
        auto* field = new QLineEdit(&win);
        // Placed below the menu bar, which takes the top of the window.
        field->move(0, 40);
        win.show();
        win.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&win));
        field->setFocus();
        MenuCommands::runEnablingPass();
        // Disabled because init() left the showPreferences hook empty. This is the starting point
        // for the next step, which needs the item to be off.
        QVERIFY(!MenuCommands::action(QStringLiteral("FilePreferences"))->isEnabled());
        int shown = 0;
        // No pass is run after setting the hook. A disabled action ignores its key, so `shown` can
        // reach 1 only if the key press itself ran a pass before the shortcut was matched.
        AppCommands::hooks().showPreferences = [&shown] { ++shown; };
        QTest::keyClick(field, Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(shown, 1);
        // The window has no answers set and refuses the command, after which the application's
        // hook takes it.
        QCOMPARE(win.rec.got, QStringList{"window:FilePreferences"}); // offered to the window first
        win.rec.got.clear();

        // A window-level item answers its key only in the window that enables it.
        QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier);
        // The window does not enable EditFind here, so the key reaches no handler and nothing is
        // logged.
        QVERIFY(win.rec.got.isEmpty());
        win.enables = {QStringLiteral("EditFind")};
        win.rec.answers = {QStringLiteral("editfind")};
        QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(win.rec.got, QStringList{"window:EditFind"});

        // A key a text field takes as its own (Ctrl+E: to the end of the line) belongs to the
        // menu item that has it; the editing items' keys still edit the field.
        int charts = 0;
        // Saved and put back before the next part, so the counter is in place only for the Ctrl+E
        // check.
        const auto savedCharts = AppCommands::hooks().showCharts;
        AppCommands::hooks().showCharts = [&charts] { ++charts; };
        field->setText(QStringLiteral("abc"));
        // With the cursor at the start, the result tells who took the key: the field's own Ctrl+E
        // would have moved it to 3, behind "abc", while the menu command leaves it at 0.
        field->setCursorPosition(0);
        QTest::keyClick(field, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(charts, 1);
        QCOMPARE(field->cursorPosition(), 0);
        // The counterpart: Ctrl+A belongs to an Edit menu item, yet the text ends up selected in
        // the field as a user expects.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(field->selectedText(), QStringLiteral("abc"));
        AppCommands::hooks().showCharts = savedCharts;

        // The pass before a shortcut changes no item that keeps its state (a change updates
        // every menu and shortcut that shows the item), and leaves the lists only a menu on
        // screen shows: a fast typist's Ctrl keys cost no more than their letters.
        QAction* find = MenuCommands::action(QStringLiteral("EditFind"));
        QMenu* perAccount = MenuBar::instance().menu(QStringLiteral("ReportsSpecificAccountReport"));
        // Holds the action pointers. A submenu rebuilt with equal captions would have new actions
        // and differ in the later comparison.
        const QList<QAction*> names = perAccount->actions();
        int changes = 0;
        // QAction emits changed() only when a property really changes. A pass that switched the
        // item off and on again would count 2 while leaving it enabled, which is why the final
        // state alone is not enough. The window is the context object, so the connection ends with
        // it.
        connect(find, &QAction::changed, &win, [&changes] { ++changes; });
        win.rec.got.clear();
        // Pressing Ctrl comes before the letter when someone types a shortcut, so both key events
        // are sent and neither may disturb the item.
        QTest::keyClick(field, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(win.rec.got, QStringList{"window:EditFind"});
        QVERIFY(find->isEnabled());
        QCOMPARE(changes, 0);
        QCOMPARE(perAccount->actions(), names);
        // With the item no longer enabled by the window, an explicit pass turns it off in a single
        // change. This also shows that the counter was connected and able to count.
        win.enables.clear();
        MenuCommands::runEnablingPass();
        QVERIFY(!find->isEnabled());
        QCOMPARE(changes, 1);
    }

    // Starts from a new company with no hooks and no window that enables items, then adds one
    // condition at a time and runs the pass again to see its effect.
    void enablingPass()
    {
        MenuCommands::runEnablingPass();
        auto on = [](const char* n) { return MenuCommands::action(QString::fromLatin1(n))->isEnabled(); };
        QVERIFY(on("FileOpen"));
        QVERIFY(on("FileBackupData"));
        QVERIFY(!on("FilePrint"));
        QVERIFY(!on("EditFind"));
        QVERIFY(!on("ReportsBalanceSheet")); // its window is not there
        QVERIFY(!on("CompanyCompanyName"));
        // The presence of the hook is what counts; its empty body does nothing. Reports become
        // available as soon as something can open them.
        AppCommands::hooks().openReport = [](int) {};
        MenuCommands::runEnablingPass();
        QVERIFY(on("ReportsBalanceSheet"));

        QAction* caption = MenuBar::instance().item(QStringLiteral("CompanyCompanyName"));
        // What the caption shows for the new company before the test saves a name of its own.
        QCOMPARE(caption->text(), QStringLiteral("New Company"));
        // An ampersand in a menu text marks the Alt letter and is not drawn, so the pass doubles
        // it: "Smith & Sons" becomes "Smith && Sons" and is shown with one.
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("Smith & Sons")));
        // Emitting the signal by hand has the effect of a user opening the menu, without a popup
        // on the screen.
        emit MenuBar::instance().menu(QStringLiteral("Company"))->aboutToShow(); // a menu opening runs the pass
        QCOMPARE(caption->text(), QStringLiteral("Smith && Sons"));
        QVERIFY(!caption->isEnabled());
        // The name is a caption, not a command: the item stays disabled and dispatch() answers
        // false for it.
        QVERIFY(!MenuCommands::dispatch(QStringLiteral("CompanyCompanyName")));

        // The per-account report submenu follows the company file.
        QMenu* perAccount = MenuBar::instance().menu(QStringLiteral("ReportsSpecificAccountReport"));
        // A company without accounts gets one disabled line in place of an empty submenu.
        QCOMPARE(perAccount->actions().size(), 1);
        QCOMPARE(perAccount->actions().first()->text(), QStringLiteral("    No Available Accounts"));
        QVERIFY(!perAccount->actions().first()->isEnabled());
        // Inserted in reverse order, with the higher type on the second row, so the expected list
        // shows that the submenu is sorted by name. The ampersand is doubled here as well.
        Db::conn().exec("INSERT INTO Accounts (Name, Type) VALUES ('b&c', 0), ('Alpha', 3)");
        MenuCommands::runEnablingPass();
        QCOMPARE(perAccount->actions().size(), 2);
        QCOMPARE(perAccount->actions().at(0)->text(), QStringLiteral("Alpha"));
        QCOMPARE(perAccount->actions().at(1)->text(), QStringLiteral("b&&c"));

        // While the password prompt is open the caption keeps what the last pass left.
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("Other")));
        // Both the company name and the account list have changed in the file by the time the pass
        // runs. The old caption and the two old entries show that a locked pass takes neither
        // over.
        App().isLocked = true;
        Db::conn().exec("INSERT INTO Accounts (Name, Type) VALUES ('Gamma', 0)");
        MenuCommands::runEnablingPass();
        QCOMPARE(caption->text(), QStringLiteral("Smith && Sons"));
        QCOMPARE(perAccount->actions().size(), 2);
    }

    void lockBeeps_data()
    {
        // Each of these would otherwise leave a trace: a question, a file dialog, an opened page,
        // a report or a closed window.
        QTest::addColumn<QString>("item");
        QTest::newRow("open") << "FileOpen";
        QTest::newRow("new company") << "FileNewCompany";
        QTest::newRow("backup") << "FileBackupData";
        QTest::newRow("help") << "HelpQuillmarkHelp";
        QTest::newRow("report") << "ReportsGeneralLedger";
        QTest::newRow("address book") << "ImportPeopleFromAddressBook";
        QTest::newRow("close window") << "WindowCloseWindow";
    }

    // While the password prompt is open, the tested commands beep, answer true and do nothing.
    void lockBeeps()
    {
        QFETCH(QString, item);
        int reports = 0;
        // The hook is set although the item should not reach it. Without it, a count of 0 would
        // prove nothing for the report row.
        AppCommands::hooks().openReport = [&reports](int) { ++reports; };
        App().isLocked = true;
        // The answer differs from normal use: FileBackupData, for one, answers false in
        // backupCommand and true here.
        QVERIFY(AppCommands::run(item));
        // Exactly one beep, so a command tested for the lock at two levels would fail.
        QCOMPARE(TestEnv::beeper().count, 1);
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QVERIFY(TestEnv::prompter().fileCaptions.isEmpty());
        QVERIFY(TestEnv::urlOpener().opened.isEmpty());
        QCOMPARE(reports, 0);
    }

    void lockSparesRestoreWindowPositions()
    {
        // The exception to the lock: the command moves the visible window from 40,50 to 200,200,
        // keeps its size and does not beep.
        QWidget w;
        w.setGeometry(40, 50, 300, 200);
        w.show();
        App().isLocked = true;
        QVERIFY(AppCommands::run(QStringLiteral("WindowRestoreWindowPositions")));
        QCOMPARE(TestEnv::beeper().count, 0);
        QCOMPARE(w.pos(), QPoint(200, 200));
        QCOMPARE(w.size(), QSize(300, 200));
    }

    void commandsAndResults()
    {
        // Counts the names bound to a command. It has to be changed along with the bindings.
        QCOMPARE(AppCommands::boundNames().size(), 61);
        // Help pages open in the browser.
        QVERIFY(!AppCommands::run(QStringLiteral("HelpReportBug")));
        QCOMPARE(TestEnv::urlOpener().opened, QStringList{QuillmarkApp::supportRequestUrl});
        // Reports open a new window of their kind each time.
        QList<int> kinds;
        // Records the kind number handed to the report hook. The four commands below give 0, 14,
        // 18 and 6, and two of them answer true where the other two answer false.
        AppCommands::hooks().openReport = [&kinds](int k) { kinds.append(k); };
        QVERIFY(!AppCommands::run(QStringLiteral("ReportsTaxableIncome")));
        QVERIFY(AppCommands::run(QStringLiteral("ReportsBalanceSheet")));
        QVERIFY(AppCommands::run(QStringLiteral("ReportsGeneralLedger")));
        QVERIFY(!AppCommands::run(QStringLiteral("ReportsNonTaxableIncomeNonDeductableExpenses")));
        QCOMPARE(kinds, (QList<int>{0, 14, 18, 6}));
        // The address book is a message only.
        QVERIFY(AppCommands::run(QStringLiteral("ImportPeopleFromAddressBook")));
        QCOMPARE(TestEnv::prompter().lastMessage(),
                 QStringLiteral("This features is only available on Macintosh computers."));
        // IIF: cancel answers true and imports nothing; a chosen file goes to the import.
        QStringList imports;
        // Path and mode are joined with "|", so one string shows both: the file chosen for
        // PeopleIIF arrives as "/x/a.iif|people".
        AppCommands::hooks().importIIF = [&imports](const QString& p, const QString& m) { imports << p + "|" + m; };
        // No file has been queued in the prompter, which acts as a cancelled file dialog. The list
        // compared below has no entry for it.
        QVERIFY(AppCommands::run(QStringLiteral("AccountsIIF")));
        TestEnv::prompter().files = {QStringLiteral("/x/a.iif")};
        QVERIFY(!AppCommands::run(QStringLiteral("PeopleIIF")));
        QCOMPARE(imports, QStringList{"/x/a.iif|people"});
        // Delimited text: the wizard's row.
        QList<int> rows;
        // The commands share one hook and differ in the row they pass: accounts give 0 and other
        // people 6.
        AppCommands::hooks().showDelimitedImport = [&rows](int r) { rows.append(r); };
        AppCommands::run(QStringLiteral("DelimitedTextDeliimtedAccounts"));
        AppCommands::run(QStringLiteral("DelimitedTextDelimitedPeopleOther"));
        QCOMPARE(rows, (QList<int>{0, 6}));
    }

    void closeWindow()
    {
        // The plain case first: one ordinary window in front, which the command closes.
        QWidget doc;
        doc.show();
        doc.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&doc));
        AppCommands::run(QStringLiteral("WindowCloseWindow"));
        QVERIFY(!doc.isVisible());

        // Floating windows in front are passed over; the document behind them closes. The
        // order in front is that of activation, not of creation.
        QWidget front, back;
        QWidget floating(nullptr, Qt::Tool);
        // Activated in the order back, front, floating but created in the order front, back,
        // floating. Going by creation, `back` would be the topmost document; going by activation
        // it is `front`, which is the one that must close. Waiting for each window keeps the
        // activations from overtaking one another.
        for (QWidget* w : {&back, &front, &floating}) {
            w->show();
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
        }
        AppCommands::run(QStringLiteral("WindowCloseWindow"));
        QVERIFY(floating.isVisible());
        QVERIFY(!front.isVisible());
        QVERIFY(back.isVisible());

        // The main window is hidden, not closed, and Main Window brings it back.
        MainWindow* main = MainWindow::instance();
        // instance() creates the main window when there is none, while existing() only looks it
        // up. That makes existing() the right check below that hiding did not destroy it.
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        AppCommands::run(QStringLiteral("WindowCloseWindow"));
        QVERIFY(!main->isVisible());
        QCOMPARE(MainWindow::existing(), main);
        AppCommands::run(QStringLiteral("WindowMainWindow"));
        QVERIFY(main->isVisible());

        // A modal dialog in front must be answered by the user, so the command leaves it open.
        QDialog modal;
        modal.setModal(true);
        modal.show();
        modal.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&modal));
        AppCommands::run(QStringLiteral("WindowCloseWindow"));
        QVERIFY(modal.isVisible());
    }

    // Main Window (Ctrl+0) pressed in any other window brings the main window back, shown and
    // in front with the keys, also after Close Window (Ctrl+W) hid it, when no window that
    // shows the menu bar is left. While a modal question is up it waits, as the menus do; a
    // menu shown keeps its own items.
    void mainWindowKeyFromEveryWindow_data()
    {
        // The column holds functions, not windows, because these rows are made before init() opens
        // a company. The window is created inside the test, when its account exists.
        QTest::addColumn<std::function<QWidget*()>>("open");
        // Account 1 is the Bank account the test inserts first into the new company.
        QTest::newRow("account window") << std::function<QWidget*()>([] {
            return AccountRegisterWindow::openFor(1, QStringLiteral("Bank"));
        });
        QTest::newRow("transaction window") << std::function<QWidget*()>([] {
            auto* w = new TransactionWindow;
            // Makes close() delete the window, which the test's clean-up counts on for a window it
            // created itself with new.
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->loadBlankTransaction(false);
            w->show();
            return w;
        });
        QTest::newRow("report") << std::function<QWidget*()>([] { return ReportWindow::open(9, -1); });
    }
    void mainWindowKeyFromEveryWindow()
    {
        QFETCH(std::function<QWidget*()>, open);
        Db::conn().exec("INSERT INTO Accounts (Name, Type, AccountAttachedTo, Association, Inactive) "
                        "VALUES ('Bank', 0, -1, 'None', 0)");
        MainWindow* main = MainWindow::instance();
        // The account was inserted directly by SQL, so the list in the main window is told to read
        // it.
        main->reloadAccountList();
        main->show();
        // A guarded pointer: it turns null if the window is deleted during the test, and the
        // clean-up then leaves it alone.
        QPointer<QWidget> other = open();
        QVERIFY(other);
        // A guard is used because a failed check returns early and the windows must go in that
        // case too.
        const auto closeAll = qScopeGuard([&] {
            if (other)
                other->close();
            if (MainWindow* w = MainWindow::existing())
                w->close();
            // Deferred deletions wait for an event loop that does not run here. Sending them now
            // destroys the windows before cleanup() closes the company they work on.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        // Key clicks below go to the focused widget, so a window counts as being in front only
        // when it is active and something in it has the focus.
        const auto front = [](QWidget* w) {
            w->activateWindow();
            return QTest::qWaitForWindowActive(w) && TestEnv::focused();
        };
        // Behind the other window, then hidden by Close Window.
        for (const bool hidden : {false, true}) {
            if (hidden) {
                QVERIFY(front(main));
                QTest::keyClick(TestEnv::focused(), Qt::Key_W, Qt::ControlModifier);
                QVERIFY(!main->isVisible());
                // Still the same object after Ctrl+W: the other window is open, so the command
                // hides the main window and does not end the program.
                QCOMPARE(MainWindow::existing(), main);
            }
            QVERIFY(front(other));
            QTest::keyClick(TestEnv::focused(), Qt::Key_0, Qt::ControlModifier);
            QVERIFY(main->isVisible());
            QVERIFY(QTest::qWaitForWindowActive(main));
        }
        // A menu shown keeps its items, those with shortcuts among them.
        QMenu* file = MenuBar::instance().menu(QStringLiteral("FileMenu"));
        // Counted before the menu is shown, to be compared once it has been shown and closed
        // again.
        const int items = int(file->actions().size());
        file->popup(other->mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(file->isVisible());
        file->close();
        QCOMPARE(file->actions().size(), items);
        // A modal question over the other window keeps it.
        QVERIFY(front(main));
        // Hides the main window again, so that a Ctrl+0 getting past the question would be visible
        // as a change.
        QTest::keyClick(TestEnv::focused(), Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!main->isVisible());
        // Lives on the stack although `other` is its parent. It is declared after the guard and so
        // destroyed before the guard closes `other`, which would otherwise delete its child a
        // second time.
        QDialog question(other);
        question.setModal(true);
        auto* answer = new QLineEdit(&question);
        question.show();
        QVERIFY(front(&question));
        // The cast gives both sides the same pointer type, which QCOMPARE needs.
        QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(answer));
        QTest::keyClick(answer, Qt::Key_0, Qt::ControlModifier);
        QVERIFY(!main->isVisible());
        QVERIFY(question.isVisible());
    }

    // Close Window (Ctrl+W) with no window open beside the main window (a floating one does
    // not count) ends the program as the close box does: typed work is asked about first and
    // Cancel keeps the window; otherwise the main window closes, leaving no window that keeps
    // the program running, and with it the company file.
    void closeWindowOnTheLastWindowEndsTheProgram()
    {
        Db::conn().exec("INSERT INTO Accounts (Name, Type, AccountAttachedTo, Association, Inactive) "
                        "VALUES ('Bank', 0, -1, 'None', 0), ('Sales', 3, -1, 'None', 0)");
        MainWindow* main = MainWindow::instance();
        main->reloadAccountList();
        main->selectAccountRow(1);
        // A tool window stays open through the whole test. The command must treat the main window
        // as the last one in spite of it.
        QWidget floating(nullptr, Qt::Tool);
        floating.show();
        main->show();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        RegisterView* reg = main->registerView;
        // The register loads in the background. Typing can start once loading has ended and the
        // row looked up as transaction -1, the one for a new entry, is there.
        QTRY_VERIFY(!reg->IsLoading() && reg->model()->rowOfTransaction(-1) >= 0);
        reg->setFocus(Qt::OtherFocusReason);
        // A row typed into the entry row, not saved.
        const auto type = [](const QString& text) {
            for (QChar c : text)
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        };
        // The date goes into the field that has the focus first, three tabs lead to the account
        // field and one more to the amount. A change in the column order would put the text in the
        // wrong fields.
        type(QStringLiteral("6/1/2026"));
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        type(QStringLiteral("Sales"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        type(QStringLiteral("40"));
        QVERIFY(reg->hasTypedChanges);
        // init() does not touch this preference, hence the guard on the next line. Left on, it
        // would bring up an extra question in later tests that save.
        Preferences::confirmSavingChanges = true; // asked before a save
        const auto restore = qScopeGuard([] { Preferences::confirmSavingChanges = false; });

        ScriptedPrompter& p = TestEnv::prompter();
        // Cancel has to stop the closing: one question is logged, the window stays visible and is
        // still the same object.
        p.answers = {QStringLiteral("Cancel")};
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(p.messages(), QStringList{"Would you like to save the changes to this Transaction?"});
        QVERIFY(main->isVisible());
        QCOMPARE(MainWindow::existing(), main);

        // The message log keeps growing, so 2 means one new question. This time closing goes on
        // and the typed row is dropped.
        p.answers = {QStringLiteral("Don't Save")};
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(p.messages().size(), 2);
        // Carries out the window's pending deletion, which existing() can then confirm.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!MainWindow::existing());
        // "Don't Save" left no row behind, not even a partly filled one.
        QCOMPARE(scalar("SELECT COUNT(*) FROM Transactions"), 0);
        // Only the floating window is left, and it keeps no program running (Qt ends the
        // program when the last window that does closes).
        QVERIFY(!floating.testAttribute(Qt::WA_QuitOnClose));
        // Hidden top-level widgets, such as the menus, may remain. A visible one other than the
        // floating window would keep the program from ending, and the failure names its class.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible() || w == &floating, qPrintable(w->metaObject()->className()));
    }

    void backupCommand()
    {
        SQLite::Database& db = Db::conn();
        db.exec("INSERT INTO Accounts (Name, Type) VALUES ('Kept', 0)");
        const QString target = TestEnv::newPath(QStringLiteral(".qmkb"));
        // Queued as the answer to the next file dialog. The queue is used up by one command, so
        // the second backup below finds it empty and counts as cancelled.
        TestEnv::prompter().files = {target};
        QVERIFY(!AppCommands::run(QStringLiteral("FileBackupData")));
        {
            // The copy is opened on its own connection, which shows that it is a complete database
            // by itself. The inner braces close the file again before the test goes on.
            SQLite::Database copy(target.toStdString(), SQLite::OPEN_READONLY);
            SQLite::Statement q(copy, "SELECT Name FROM Accounts");
            QVERIFY(q.executeStep());
            QCOMPARE(q.getColumn(0).getString(), std::string("Kept"));
        }
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        // The proposed name is the company's name (the file's when it has none), " Backup " and
        // the date, beside the company file.
        const QString folder = QFileInfo(App().companyFilePath).absolutePath();
        // Taken from the application's clock, not the system's, so the expected name agrees with
        // the proposed one even when the two dates differ.
        const QString date = Clock::instance().today().toString(QStringLiteral("yyyy-MM-dd"));
        // value() gives an empty string when nothing was proposed, so a missing dialog fails the
        // comparison without an out-of-range access. With a company file "x.qmkd" and the clock at
        // 2026-06-15 the proposal is "x Backup 2026-06-15.qmkb".
        QCOMPARE(TestEnv::prompter().suggestedPaths.value(0),
                 QDir(folder).filePath(QFileInfo(App().companyFilePath).completeBaseName() + QStringLiteral(" Backup ") + date
                                       + QStringLiteral(".qmkb")));
        // A slash in the name would be read as a folder in the path, so it is replaced: "A/B
        // Traders" is proposed as "A-B Traders Backup" and the date.
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("A/B Traders")));
        QVERIFY(!AppCommands::run(QStringLiteral("FileBackupData"))); // cancelled: nothing happens
        QCOMPARE(TestEnv::prompter().suggestedPaths.value(1),
                 QDir(folder).filePath(QStringLiteral("A-B Traders Backup %1.qmkb").arg(date)));
        QVERIFY(TestEnv::prompter().asked.isEmpty());

        // A target that cannot be written is reported, not passed over.
        const QString blocker = TestEnv::newPath(QStringLiteral(".file"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // An ordinary file is used as if it were a folder, so the target cannot be created
        // whatever the user's rights or the platform.
        TestEnv::prompter().files = {blocker + QStringLiteral("/x.qmkb")};
        AppCommands::run(QStringLiteral("FileBackupData"));
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
    }

    // Delete and Duplicate of the Edit menu act on the main window's register selection.
    void editCommandsActOnMainRegister()
    {
        SQLite::Database& db = Db::conn();
        // In an empty table these get the IDs 1 for Bank and 2 for Sales, which the transaction
        // below refers to.
        db.exec("INSERT INTO Accounts (Name, Type, AccountAttachedTo, Association, Inactive) "
                "VALUES ('Bank', 0, -1, 'None', 0), ('Sales', 3, -1, 'None', 0)");
        db.exec("INSERT INTO Transactions (TransactionAttachedTo, AccountFrom, AccountTo, Payee, DateCreated, Amount, "
                "Currency, Reconciled) VALUES (0, 2, 1, 0, '2026-06-01 00:00:00', 40, 'CU-1111', 0)");
        // Both commands need the main window's register, so without a main window they are not
        // available.
        QVERIFY(!AppCommands::isAvailable(QStringLiteral("EditDuplicate"))); // no main window yet
        MainWindow* w = MainWindow::instance();
        w->reloadAccountList();
        w->selectAccountRow(1);
        RegisterView* reg = w->registerView;
        // Loading runs in the background. Looking up the row before it ends could give -1, and the
        // command would then act on nothing.
        QTRY_VERIFY(!reg->IsLoading() && reg->model()->rowOfTransaction(1) >= 0);
        QVERIFY(AppCommands::isAvailable(QStringLiteral("EditClear")));

        reg->setListIndex(reg->model()->rowOfTransaction(1));
        // The confirmation is answered in advance, as the command asks before it copies. EditClear
        // is handled the same way with "Delete".
        TestEnv::prompter().answers = {QStringLiteral("Duplicate")};
        QVERIFY(AppCommands::run(QStringLiteral("EditDuplicate")));
        // Waits for the background balance work the change starts, so it does not overlap the next
        // step on the same company.
        Globals::waitForBalanceWorkers(5000);
        QCOMPARE(scalar("SELECT COUNT(*) FROM Transactions"), 2);

        QTRY_VERIFY(!reg->IsLoading());
        // The row is looked up again because the duplicate is now in the list too and may have
        // moved it.
        reg->setListIndex(reg->model()->rowOfTransaction(1));
        TestEnv::prompter().answers = {QStringLiteral("Delete")};
        QVERIFY(AppCommands::run(QStringLiteral("EditClear")));
        Globals::waitForBalanceWorkers(5000);
        // Checking the ID as well as the count shows that the original went and the copy stayed,
        // not the other way round.
        QCOMPARE(scalar("SELECT COUNT(*) FROM Transactions WHERE ID = 1"), 0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM Transactions"), 1);

        // Nothing selected: nothing is asked or changed.
        QTRY_VERIFY(!reg->IsLoading());
        // With no row selected the command still answers true, but the prompter's log and the
        // table stay as they were.
        reg->setListIndex(-1);
        const qsizetype asked = TestEnv::prompter().asked.size();
        QVERIFY(AppCommands::run(QStringLiteral("EditClear")));
        QCOMPARE(TestEnv::prompter().asked.size(), asked);
        QCOMPARE(scalar("SELECT COUNT(*) FROM Transactions"), 1);
    }

    // ---- errors ------------------------------------------------------------------------

    void methodTrail()
    {
        // Pads the number to seven digits, so 1 is added as "0000001". Twelve entries go into a
        // trail that keeps 11: the oldest drops out and "0000002" becomes the first.
        for (int i = 1; i <= 12; ++i)
            App().addToMethodTrail(QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0')));
        QStringList trail = App().methodTrail();
        QCOMPARE(trail.size(), 11);
        QCOMPARE(trail.first(), QStringLiteral("0000002"));
        QCOMPARE(trail.last(), QStringLiteral("0000012"));
        App().addToMethodTrail(QStringLiteral("00503-0027R"));
        // An empty entry takes a place of its own. After these two additions the trail still holds
        // 11, now from "0000004" on, with the new ones at 9 and 10.
        App().addToMethodTrail(QString());
        trail = App().methodTrail();
        QCOMPARE(trail.at(9), QStringLiteral("00503-0027R"));
        QCOMPARE(trail.at(10), QString());
    }

    void unhandledErrorReport_data()
    {
        // An index into the `errors` array of the test. The rows and that array have to be kept in
        // the same order.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phrase");
        QTest::newRow("nil") << 0 << "NilObjectException" << "a NilObjectException error";
        QTest::newRow("bounds") << 1 << "OutOfBoundsException" << "an OutOfBoundsException error";
        // The standard library's range error is reported under the same name as the application's
        // own.
        QTest::newRow("std bounds") << 2 << "OutOfBoundsException" << "an OutOfBoundsException error";
        QTest::newRow("key") << 3 << "KeyNotFoundException" << "a KeyNotFoundException error";
        // An error of no known kind has two texts: the clipboard gets "UnknownException", while
        // the message says just "an error". Database errors and thrown values that are not
        // exceptions, such as the 42 of the last row, are treated alike.
        QTest::newRow("other") << 4 << "UnknownException" << "an error";
        QTest::newRow("database") << 5 << "UnknownException" << "an error";
        QTest::newRow("not an exception") << 6 << "UnknownException" << "an error";
    }

    // The report names the kind, lists the trail; OK copies name and trail and opens the page.
    void unhandledErrorReport()
    {
        QFETCH(int, which);
        QFETCH(QString, name);
        QFETCH(QString, phrase);
        // Stored as exception pointers, the form the handler takes, so that seven unrelated types
        // fit in one array and nothing has to be thrown.
        const std::exception_ptr errors[] = {
            std::make_exception_ptr(NilObjectException()),   std::make_exception_ptr(OutOfBoundsException()),
            std::make_exception_ptr(std::out_of_range("x")), std::make_exception_ptr(KeyNotFoundException()),
            std::make_exception_ptr(std::runtime_error("x")), std::make_exception_ptr(SQLite::Exception("x", 1)),
            std::make_exception_ptr(42)};
        // The trail holds 11 entries, so 11 empty ones push out what earlier tests left. The two
        // codes added next replace two of them, leaving nine empty entries followed by the codes.
        for (int i = 0; i < 11; ++i)
            App().addToMethodTrail(QString());
        App().addToMethodTrail(QStringLiteral("0001183"));
        App().addToMethodTrail(QStringLiteral("0000806ccw"));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        TestEnv::prompter().answers = {QStringLiteral("OK")};

        // The handler answers true, meaning the error was dealt with. It does so for the other
        // buttons and with reports switched off as well.
        QVERIFY(App().onUnhandledException(errors[which]));

        // Each entry is written with a CR in front of it: nine for the empty entries, one before
        // each code, 11 in all. The text that comes before the trail adds a CR of its own.
        const QString trail = QString(9, CR) + CR + QStringLiteral("0001183") + CR + QStringLiteral("0000806ccw");
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        const Prompter::Request& r = TestEnv::prompter().asked.first();
        QCOMPARE(r.message, QStringLiteral("Quillmark has encountered ") + phrase);
        QCOMPARE(r.explanation, QStringLiteral("You may want to restart Quillmark. Press OK to copy the error code to "
                                               "your clipboard and go to the Brimsel Software Support Site.") +
                                    CR + trail);
        QCOMPARE(r.buttons, (QStringList{"OK", "Cancel", "Don't Show Errors"}));
        // Only the name and the trail are copied, not the message. The earlier content "before" is
        // replaced.
        QCOMPARE(QGuiApplication::clipboard()->text(), name + CR + trail);
        QCOMPARE(TestEnv::urlOpener().opened, QStringList{QuillmarkApp::supportRequestUrl});
    }

    void unhandledErrorCancelAndDontShow()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // Cancel closes the report and changes nothing else: the clipboard, the browser and the
        // preference stay as they were.
        TestEnv::prompter().answers = {QStringLiteral("Cancel")};
        QVERIFY(App().onUnhandledException(std::make_exception_ptr(NilObjectException())));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QVERIFY(TestEnv::urlOpener().opened.isEmpty());
        QVERIFY(Preferences::showErrorWarnings);

        TestEnv::prompter().answers = {QStringLiteral("Don't Show Errors")};
        QVERIFY(App().onUnhandledException(std::make_exception_ptr(NilObjectException())));
        QVERIFY(!Preferences::showErrorWarnings);
        // The preference is on disk right after the button is pressed, not just in memory, so it
        // outlasts a program that goes down with the error.
        QFile prefs(Preferences::preferencesFilePath());
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(prefs.readAll()).contains(QStringLiteral("<ModPrefs.ShowErrorWarnings>")));

        // Reports are off now: nothing is shown, copied or opened.
        TestEnv::prompter().reset();
        QVERIFY(App().onUnhandledException(std::make_exception_ptr(NilObjectException())));
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    // An error escaping an event handler is caught at the event loop, the abandoned writes are
    // rolled back before the report, and later commits cannot store them.
    void errorAtEventLoopRollsBack()
    {
        Thrower t;
        // Leaves a transaction open, as a method would that fails between BEGIN and COMMIT.
        t.fail = [] {
            Db::conn().exec("BEGIN");
            Db::conn().exec("INSERT INTO Accounts (Name, Type) VALUES ('Half', 0)");
            throw OutOfBoundsException();
        };
        TestEnv::prompter().answers = {QStringLiteral("Cancel")};
        // Posted, not called directly, so that it is delivered by the event loop, where the error
        // is caught. Qt takes ownership of a posted event, which is why it is made with new.
        QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Quillmark has encountered an OutOfBoundsException error"));
        // If the failed transaction were still open, this later write could end up committing the
        // row 'Half' together with its own. The two counts below tell the cases apart.
        QVERIFY(Db::runWrite([] { Db::conn().exec("INSERT INTO Accounts (Name, Type) VALUES ('Later', 0)"); }));
        QCOMPARE(scalar("SELECT COUNT(*) FROM Accounts WHERE Name = 'Half'"), 0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM Accounts WHERE Name = 'Later'"), 1);

        // A failing menu command, reached through a signal, is reported the same way.
        AppCommands::hooks().showAbout = [] { throw KeyNotFoundException(); };
        TestEnv::prompter().answers = {QStringLiteral("Cancel")};
        // The hook has just been set, so a pass is needed to enable the item. Triggering a
        // disabled action does nothing and no report would appear.
        MenuCommands::runEnablingPass();
        // Runs the trigger from the event loop, so the exception has the same way out as one
        // raised by a real click.
        QTimer::singleShot(0, [] { MenuCommands::action(QStringLiteral("FileAboutQuillmark"))->trigger(); });
        QTRY_COMPARE(TestEnv::prompter().asked.size(), 2);
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Quillmark has encountered a KeyNotFoundException error"));
    }

    void displayDatabaseError()
    {
        SQLite::Database& db = Db::conn();
        db.exec("BEGIN");
        db.exec("INSERT INTO Accounts (Name, Type) VALUES ('Pending', 0)");
        // The failure is swallowed on purpose. What matters is that the connection remembers it
        // for the next call.
        try {
            db.exec("INSERT INTO NoSuchTable VALUES (1)");
        } catch (const SQLite::Exception&) {
        }
        // With no code and text passed, the message is built from the connection's last error:
        // code 1 and SQLite's own wording. This has to come before another statement replaces that
        // error.
        App().showDatabaseError(false);
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Database Error: 1\n\nno such table: NoSuchTable"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM Accounts WHERE Name = 'Pending'"), 1); // kept without rollback

        // A code and text passed in are shown in place of the connection's, and the true argument
        // rolls the open transaction back. The row that survived the first call is gone
        // afterwards.
        App().showDatabaseError(true, 19, QStringLiteral("constraint failed"));
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Database Error: 19\n\nconstraint failed"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM Accounts WHERE Name = 'Pending'"), 0);
    }

    // Compares a comma-separated list of hardware addresses with those of this computer. The list
    // is a static setting that init() does not reset, so the test empties it again at the end.
    void debugComputer()
    {
        // Holds the last usable address: loopback interfaces and missing or all-zero addresses are
        // left out. It stays empty on a computer without a network interface, and the matching
        // case is then skipped.
        QString mac;
        for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
            if (!i.flags().testFlag(QNetworkInterface::IsLoopBack) && !i.hardwareAddress().isEmpty() &&
                i.hardwareAddress() != QStringLiteral("00:00:00:00:00:00"))
                mac = i.hardwareAddress();
        QuillmarkApp::debugComputerAddresses = QString();
        QVERIFY(!App().isDebugComputer());
        // Neither the nonsense entry nor the empty ones after the commas may match, although some
        // interfaces have an empty address.
        QuillmarkApp::debugComputerAddresses = QStringLiteral("not an address,,");
        QVERIFY(!App().isDebugComputer());
        if (!mac.isEmpty()) {
            // The real address is second in the list and in capitals, so both the splitting and a
            // comparison that ignores case are needed to find it.
            QuillmarkApp::debugComputerAddresses = QStringLiteral("00:00:5E:00:53:01,") + mac.toUpper();
            QVERIFY(App().isDebugComputer());
        }
        QuillmarkApp::debugComputerAddresses = QString();
        QVERIFY(!MenuBar::instance().item(QStringLiteral("BraintreeImport"))->isVisible());
    }

    // ---- receivable and payable accounts ------------------------------------------------

    void checkForAndCreateAPAR()
    {
        // Asks for the payable account (type 6) in a company that has neither, which creates both
        // and returns the ID of the one asked for.
        const qint64 payable = App().findOrCreateReceivablePayable(6);
        QVERIFY(payable > 0);
        QCOMPARE(scalar("SELECT ID FROM Accounts WHERE Type = 6"), payable);
        // the receivable account is made first
        QCOMPARE(scalar("SELECT COUNT(*) FROM Accounts WHERE Type = 5 AND ID < (SELECT ID FROM Accounts WHERE Type = 6)"),
                 1);
        // Reads the columns a new account needs, so that one left to the table's default by
        // mistake would show up here.
        SQLite::Statement row(Db::conn(), "SELECT Name, AccountAttachedTo, Association, Inactive, Taxable, StartDate, "
                                          "TotalsFields FROM Accounts WHERE Type = 5");
        QVERIFY(row.executeStep());
        QCOMPARE(row.getColumn(0).getString(), std::string("Accounts Receivable"));
        QCOMPARE(row.getColumn(1).getInt(), -1);
        QCOMPARE(row.getColumn(2).getString(), std::string("None"));
        QCOMPARE(row.getColumn(3).getInt(), 0);
        QCOMPARE(row.getColumn(4).getInt(), 0);
        QVERIFY(row.getColumn(5).isNull());
        // The totals bar of a new balance-sheet account, not Balance in every slot.
        QCOMPARE(row.getColumn(6).getString(), std::string("0,2,3,5,7,4,"));

        // Found again, nothing created; 0 asks only that both exist.
        QCOMPARE(App().findOrCreateReceivablePayable(6), payable);
        QCOMPARE(App().findOrCreateReceivablePayable(0), qint64(0));
        QCOMPARE(scalar("SELECT COUNT(*) FROM Accounts"), 2);
        // The lowest ID serves.
        Db::conn().exec("INSERT INTO Accounts (ID, Name, Type) VALUES (1000, 'Second', 5)");
        Db::conn().exec("UPDATE Accounts SET ID = 900 WHERE Name = 'Accounts Receivable'");
        Db::conn().exec("INSERT INTO Accounts (ID, Name, Type) VALUES (7, 'Lowest', 5)");
        QCOMPARE(App().findOrCreateReceivablePayable(5), qint64(7));
        QVERIFY(TestEnv::prompter().asked.isEmpty());
    }

    void checkForAndCreateAPARFailure_data()
    {
        // Holds the SQL that damages the company before the call. Renaming the table makes the
        // first lookup fail; the trigger lets the receivable row in and stops the payable one.
        QTest::addColumn<QString>("breakage");
        QTest::newRow("select fails") << "ALTER TABLE Accounts RENAME TO Gone";
        QTest::newRow("second insert fails")
            << "CREATE TRIGGER t BEFORE INSERT ON Accounts WHEN NEW.Type = 6 BEGIN SELECT RAISE(ABORT, 'no'); END";
    }

    // A failed statement returns 0, is reported, and leaves no half of the pair behind.
    void checkForAndCreateAPARFailure()
    {
        QFETCH(QString, breakage);
        Db::conn().exec(breakage.toStdString());
        // Asks for the receivable account, whose insert succeeds in the trigger case. The result
        // is still 0, because the pair is made together or not at all.
        QCOMPARE(App().findOrCreateReceivablePayable(5), qint64(0));
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        // Counted in the trigger case only: in the other one the table no longer has this name and
        // the query itself would throw.
        if (breakage.startsWith(QStringLiteral("CREATE")))
            QCOMPARE(scalar("SELECT COUNT(*) FROM Accounts"), 0);
    }

    // The exchange check looks up a number with a comma on both sides, ",3," for example, so that
    // it matches a whole entry and not part of a longer one. All 100 pairs are compared in both
    // directions, and an entry added for one type but not for its partner fails.
    void accountTypesAndDefaults()
    {
        QCOMPARE(App().accountTypeNames.size(), 10);
        QCOMPARE(App().accountTypeNames.at(5), QStringLiteral("Accounts Receivable"));
        // The exchange relation is symmetric.
        for (int a = 0; a < 10; ++a)
            for (int b = 0; b < 10; ++b)
                QCOMPARE(App().acceptableTransactionsByType.at(a).contains(QStringLiteral(",%1,").arg(b)),
                         App().acceptableTransactionsByType.at(b).contains(QStringLiteral(",%1,").arg(a)));
        QCOMPARE(Globals::companySettingDefaults.size(), 15);
        QCOMPARE(Globals::companySettingDefaults.at(0).toDateTime(), QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        QCOMPARE(Globals::readCompanySetting(QStringLiteral("BRKSYNClasttime"), QStringLiteral("string"), 12).toString(),
                 QStringLiteral("NONE"));
        QCOMPARE(App().defaultPaymentMethods.size(), 10);
        QCOMPARE(App().defaultPaymentMethods.last(), QStringLiteral("Other"));
        QCOMPARE(Preferences::accountColors.size(), 10);
    }

    // ---- sample data ------------------------------------------------------------------------

    void sampleData()
    {
        // Fixes the random choices. init() does not clear the seed, so the test resets it at the
        // end and a later run is not tied to it.
        App().sampleDataSeed = 7;
        int charts = 0;
        AppCommands::hooks().showCharts = [&charts] { ++charts; };
        QVERIFY(App().generateSampleData());
        QCOMPARE(charts, 1);
        QCOMPARE(scalar("SELECT COUNT(*) FROM Accounts"), 6);
        QCOMPARE(scalar("SELECT COUNT(*) FROM People"), 4);
        // The clock stands at 2026-06-15: rent from 2023-06-01 to 2026-06-01, a sale every
        // fourth day from 2023-06-15 (1096 days, one 29 February), fees from the start date.
        QCOMPARE(scalar("SELECT COUNT(*) FROM Transactions WHERE Amount = 850"), 37);
        // 1096 days in steps of four give 274 intervals and so 275 sales, the first and the last
        // day included.
        QCOMPARE(scalar("SELECT COUNT(*) FROM Transactions WHERE TransactionAttachedTo = -2"), 275);
        // Joins each fee of -3.5 to the sale it is attached to and demands the same date and
        // fiscal year. A total equal to the number of sales shows that none is left without a
        // matching fee.
        QCOMPARE(scalar("SELECT COUNT(*) FROM Transactions t JOIN Transactions f ON f.TransactionAttachedTo = t.ID "
                        "WHERE f.Amount = -3.5 AND f.DateCreated = t.DateCreated AND f.FiscalYear = t.FiscalYear"),
                 275);
        // What remains at the top level once the rent is taken out. Its number is checked as a
        // range, unlike the fixed counts above.
        const qint64 fees = scalar("SELECT COUNT(*) FROM Transactions WHERE TransactionAttachedTo = 0 AND Amount <> 850");
        QVERIFY(fees >= 17 && fees <= 74);
        // The comparison is done in SQL and yields 1 when true. Without any sales MIN() is NULL,
        // scalar() gives -1 and the check fails as it should.
        QCOMPARE(scalar("SELECT MIN(DateCreated) = '2023-06-15 10:30:00' FROM Transactions WHERE "
                        "TransactionAttachedTo = -2"), 1);
        QCOMPARE(scalar("SELECT COUNT(*) FROM Transactions WHERE AccountTo = (SELECT ID FROM Accounts "
                        "WHERE Name = 'Misc Income') OR AccountFrom = (SELECT ID FROM Accounts WHERE Name = 'Misc Income')"),
                 0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM Accounts WHERE StartingBalance = 10000 AND StartDate = "
                        "'2023-06-15 10:30:00' AND Name = 'Bank Account'"), 1);
        QCOMPARE(scalar("SELECT MIN(Amount) >= 90 AND MAX(Amount) <= 800 FROM Transactions WHERE "
                        "TransactionAttachedTo = -2"), 1);
        // The fiscal-year table and the year-start balances are built with the rows.
        QCOMPARE(scalar("SELECT COUNT(*) FROM FiscalYears WHERE YearNumber BETWEEN 2023 AND 2026"), 4);
        QCOMPARE(scalar("SELECT COUNT(*) FROM Accounts WHERE Name = 'Bank Account' AND YearStartBalances IS NOT NULL"), 1);

        // The same seed gives the same data.
        const qint64 sum1 = scalar("SELECT SUM(Amount) FROM Transactions");
        // The seed is still set and survives the change of company, so the second run starts from
        // the same point in an empty file.
        TestEnv::openNewCompany();
        QVERIFY(App().generateSampleData());
        QCOMPARE(scalar("SELECT SUM(Amount) FROM Transactions"), sum1);
        App().sampleDataSeed.reset();
    }

    // A failure part way leaves nothing behind and is reported.
    void sampleDataFailure()
    {
        App().sampleDataSeed = 1;
        // Lets the accounts and the first rows in and fails at the first fee. An error at this
        // point shows whether the work before it is undone as well.
        Db::conn().exec("CREATE TRIGGER t BEFORE INSERT ON Transactions WHEN NEW.Amount = -3.5 "
                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        QVERIFY(!App().generateSampleData());
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("disk full")));
        // The accounts were inserted before the failing row, so an empty table means that the
        // whole generation is rolled back as one.
        QCOMPARE(scalar("SELECT COUNT(*) FROM Accounts"), 0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM Transactions"), 0);
        App().sampleDataSeed.reset();
    }

    // ---- documents ------------------------------------------------------------------------

    void fileTypes()
    {
        QCOMPARE(FileTypes::all().size(), 11);
        QCOMPARE(FileTypes::all().first().displayName, QStringLiteral("text"));
        QCOMPARE(FileTypes::quillmarkCompanyFile().extensions, QStringLiteral(".qmkd"));
        // The form a Qt file dialog expects: the display name with the pattern in brackets.
        QCOMPARE(FileTypes::quillmarkBackupFile().filter(), QStringLiteral("Quillmark Backup File (*.qmkb)"));
        // The type knows more than one spelling of its extension and ignores case.
        QVERIFY(FileTypes::imageJpeg().matches(QStringLiteral("photo.JPEG")));
        // Only the end of the name decides, so ".iif" in the middle does not make this an IIF
        // file.
        QVERIFY(!FileTypes::quickbooksIifFile().matches(QStringLiteral("a.iif.txt")));
    }

    void openDocument()
    {
        QStringList imports;
        AppCommands::hooks().importIIF = [&imports](const QString& p, const QString& m) { imports << p + "|" + m; };
        const QString before = App().companyFilePath;
        // An IIF file goes to the import with an empty mode, seen as nothing after the "|",
        // whereas the menu commands pass one such as "people".
        App().onOpenDocument(QStringLiteral("/tmp/Ledger.IIF"));
        // This and the text file are ignored without a message: no import, no question and no
        // change of company.
        App().onOpenDocument(QStringLiteral("/tmp/statement.qif"));
        App().onOpenDocument(QStringLiteral("/tmp/notes.txt"));
        QCOMPARE(imports, QStringList{"/tmp/Ledger.IIF|"});
        QCOMPARE(App().companyFilePath, before);
        QVERIFY(TestEnv::prompter().asked.isEmpty());

        // When locked, a company file and an import file are both refused with one beep each. The
        // import list keeps its single entry from before.
        App().isLocked = true;
        App().onOpenDocument(QStringLiteral("/tmp/Other.qmkd"));
        App().onOpenDocument(QStringLiteral("/tmp/Ledger.iif"));
        QCOMPARE(TestEnv::beeper().count, 2);
        QCOMPARE(imports.size(), 1);
        QCOMPARE(App().companyFilePath, before);
    }

    // A company file or backup handed over replaces the open file (the extension in any case).
    void openDocumentSwitchesCompanyFile()
    {
        const QString other = TestEnv::openNewCompany();
        // Cuts the five characters of ".qmkd" and adds the backup extension in capitals, so one
        // file covers both the backup type and the disregard for case.
        const QString backup = other.left(other.size() - 5) + QStringLiteral(".QMKB");
        QVERIFY(QFile::rename(other, backup));
        TestEnv::openNewCompany();
        // Leaves a transaction open on the current company, to find out what happens to unsaved
        // rows when another file takes its place.
        Db::conn().exec("BEGIN");
        Db::conn().exec("INSERT INTO Accounts (Name, Type) VALUES ('Pending', 0)");
        const QString first = App().companyFilePath;

        App().onOpenDocument(backup);
        QCOMPARE(App().companyFilePath, backup);
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        // A separate connection sees only what has been committed to the file, so finding the row
        // here cannot be owed to the old connection's own view.
        SQLite::Database old(first.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement q(old, "SELECT COUNT(*) FROM Accounts WHERE Name = 'Pending'");
        QVERIFY(q.executeStep());
        QCOMPARE(q.getColumn(0).getInt(), 1); // the pending group was committed before the switch
    }

    // While a modal window works on the open file, a company file handed over only beeps.
    void openDocumentRefusedUnderModalWindow()
    {
        const QString other = TestEnv::openNewCompany();
        TestEnv::openNewCompany();
        const QString current = App().companyFilePath;
        QDialog editor;
        editor.setModal(true);
        editor.show();
        // Makes sure Qt regards the dialog as modal. If it did not, the refusal below would have
        // another cause.
        QVERIFY(QApplication::activeModalWidget() == &editor);
        App().onOpenDocument(other);
        QCOMPARE(App().companyFilePath, current);
        QCOMPARE(TestEnv::beeper().count, 1);
        QVERIFY(editor.isVisible());
        // With the dialog out of the way the same call goes through, so it was the dialog that
        // blocked it and not the file.
        editor.hide();
        App().onOpenDocument(other);
        QCOMPARE(App().companyFilePath, other);
    }

    // The company file already open (the command line naming the file the preferences just
    // opened, in any spelling) is not closed and opened again.
    void openDocumentOfTheOpenFile()
    {
        const QString path = TestEnv::openNewCompany();
        // A temporary table belongs to the connection that made it, so it works as a mark: closing
        // and opening the same file would lose it.
        App().companyDb->exec("CREATE TEMP TABLE SameConnection (x)"); // gone with a new connection
        const QFileInfo info(path);
        // The second spelling puts "/./" before the file name. It is a different string for the
        // same file, so comparing the texts alone would open it again.
        for (const QString& spelling : {path, info.absolutePath() + QStringLiteral("/./") + info.fileName()}) {
            App().onOpenDocument(spelling);
            QVERIFY(App().companyDb);
            QCOMPARE(App().companyDb->execAndGet("SELECT COUNT(*) FROM sqlite_temp_master WHERE name = 'SameConnection'")
                         .getInt(),
                     1);
            // The path keeps its first spelling, even after the file was handed over in the other
            // one.
            QCOMPARE(App().companyFilePath, path);
        }
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QCOMPARE(TestEnv::beeper().count, 0);
    }

    void reopenRequest()
    {
        // Before the main window has been opened for the first time, a reopen request must not
        // create it.
        App().hasOpenedMainWindow = false;
        App().onReopen();
        QVERIFY(!MainWindow::existing());
        App().hasOpenedMainWindow = true;
        MainWindow* w = MainWindow::instance();
        w->hide();
        // When locked, the request beeps and leaves the window hidden. The same call brings it
        // back once the lock is off.
        App().isLocked = true;
        App().onReopen();
        QCOMPARE(TestEnv::beeper().count, 1);
        QVERIFY(!w->isVisible());
        App().isLocked = false;
        App().onReopen();
        QVERIFY(w->isVisible());
        // init() does not reset this flag, so it is put back by hand.
        App().hasOpenedMainWindow = false;
    }

    // A document sent by a second start arrives through the channel.
    void documentChannel()
    {
        QStringList imports;
        AppCommands::hooks().importIIF = [&imports](const QString& p, const QString&) { imports << p; };
        QVERIFY(AppDocuments::startListening());
        // The file does not have to exist: what travels through the channel is its path, and the
        // hook just records it.
        const QString doc = QDir(TestEnv::tempDir()).filePath(QStringLiteral("sent.iif"));
        QVERIFY(AppDocuments::sendToRunningInstance({doc}));
        // The path arrives through the event loop, so the check is repeated until it is there.
        QTRY_COMPARE(imports, QStringList{doc});
        AppDocuments::stopListening();
        // With no one listening the send fails and says so, which lets a second start know that it
        // is on its own.
        QVERIFY(!AppDocuments::sendToRunningInstance({doc}, 200));
        // The program's own name and the option are dropped, and the document's path is what
        // remains.
        QCOMPARE(AppDocuments::documentsFromArguments({"Quillmark", "--verbose", "/a/b.qmkd"}),
                 QStringList{"/a/b.qmkd"});
    }

    // Run last: switches the trace file on for the rest of the process.
    void traceFile()
    {
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quillmarkdebug.txt"));
        // A file left by an interrupted run would spoil the comparison with the whole content.
        QFile::remove(path);
        App().setUpDebugTrace(true);
        // Switching the trace on is announced by three beeps, counted from the zero set in init().
        QCOMPARE(TestEnv::beeper().count, 3);
        App().addToMethodTrail(QStringLiteral("0000001"));
        App().addToMethodTrail(QStringLiteral("00501-0021"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A break line between carriage returns opens the file, and each code follows with a CR in
        // front of it, as in the error report. The file is read straight after the calls, so an
        // entry has to reach the disk at once, which is what makes the trace useful after a crash.
        QCOMPARE(QString::fromUtf8(f.readAll()), CR + QStringLiteral("---------------BREAK-------------") +
                                                     QString(3, CR) + CR + QStringLiteral("0000001") + CR +
                                                     QStringLiteral("00501-0021"));
        f.close();
        QFile::remove(path);
    }
};

QM_TEST_MAIN(TestAppMenus)
#include "tst_appmenus.moc"
