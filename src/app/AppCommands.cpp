/*
 * Answers the menu commands that come to the application itself. One table gives each item name an
 * availability test and an action, which works through the application object, the Globals openers
 * or a hook set from outside through AppCommands::hooks(). AppCommands::run finds the row, applies
 * the password lock, then the test, then the action; the enabling pass uses the same tests to
 * switch items off, so menu and command agree. installMenuBar registers the handler and starts the
 * tracking of window activation, from which Minimize and Close Window learn which window is in
 * front.
 */
#include "app/AppCommands.h"
#include "app/FileSafety.h"

#include "app/App.h"
#include "app/CompanyFile.h"
#include "app/FileTypes.h"
#include "app/MenuBar.h"
#include "model/Globals.h"
#include "model/Localization.h"
#include "platform/Beeper.h"
#include "platform/CommandHandler.h"
#include "platform/Db.h"
#include "platform/MenuCommands.h"
#include "platform/Prompter.h"
#include "platform/UnsavedWork.h"
#include "platform/UrlOpener.h"
#include "prefs/Preferences.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QToolBar>
#include <QWidget>

using Localization::localText;

namespace {

// One row of the command table. AppCommands::run passes the result of `run` back unchanged, so
// each row keeps its own fixed answer, true or false, even where the user cancelled.
struct Command {
    QString name;
    // True: while the password prompt is open the command is refused with a beep. False lets it
    // run even then.
    bool lockTest = true;
    std::function<bool()> available; // empty: always
    std::function<bool()> run;
};

// The table's lambdas read this when they run, not when the table is built, so a hook may be set
// later. An unset hook must not be called; the availability tests stop run before that happens.
AppCommandHooks g_hooks;

// Captures the pointer to the member, not the hook's present value. hookSet(&H::showCharts)
// therefore answers false until showCharts is assigned and true from then on, though the table is
// built only once.
template <typename F>
std::function<bool()> hookSet(F member)
{
    return [member] { return bool(g_hooks.*member); };
}

// Windows in the order they were last activated, the most recent first: Qt keeps no
// stacking order of its own, and the last activated window is the one in front.
QList<QPointer<QWidget>>& activationOrder()
{
    // QPointer turns null when its window is deleted, so a closed window never leaves a dangling
    // entry; null entries are dropped at the next activation.
    static QList<QPointer<QWidget>> order;
    return order;
}

class ActivationTracker : public QObject {
public:
    using QObject::QObject;
    // Installed on the application, it sees the events of every widget, and it returns false so
    // that each event still reaches its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            // Qt passes WindowActivate on to the child widgets as well; only the window itself
            // belongs in the order.
            if (w->isWindow()) {
                QList<QPointer<QWidget>>& order = activationOrder();
                // Taking the window out before putting it first keeps it in the list once: with A,
                // B, C, activating C gives C, A, B.
                order.removeIf([w](const QPointer<QWidget>& p) { return p.isNull() || p == w; });
                order.prepend(w);
            }
        }
        return false;
    }
};

// The visible top-level windows, the one in front first: the active window, then the others
// by their last activation, then those never activated.
QList<QWidget*> windowsFrontToBack()
{
    QList<QWidget*> out;
    if (QWidget* active = QApplication::activeWindow())
        out.append(active);
    // A hidden window keeps its place in the activation order but is left out of the result, so a
    // hidden main window is not taken for the front one.
    for (const QPointer<QWidget>& w : activationOrder())
        if (w && w->isVisible() && !out.contains(w.data()))
            out.append(w.data());
    // Adds windows that were never activated, in Qt's own order. Menus are top-level widgets too,
    // and are skipped. With B active, A activated earlier and C never, the result is B, A, C.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || out.contains(w) || qobject_cast<QMenu*>(w))
            continue;
        out.append(w);
    }
    return out;
}

// Whether a window the user works in (a document window or a dialog, not a floating one) is
// open beside the main window.
bool anotherWindowOpen(const QWidget* main)
{
    for (QWidget* w : windowsFrontToBack()) {
        const Qt::WindowType type = w->windowType();
        // Tool windows do not count: with nothing but a floating window beside it, the main window
        // is treated as alone.
        if (w != main && (type == Qt::Window || type == Qt::Dialog))
            return true;
    }
    return false;
}

// Walks from the front and acts on the first window that is not floating, so one command closes at
// most one window. The answer is false in every case, also when the typed work was not settled and
// the window stays.
bool closeFrontWindow()
{
    for (QWidget* w : windowsFrontToBack()) {
        if (w == App().existingMainWindow()) {
            // Beside other windows the main window is only hidden (Main Window shows it again
            // from any of them), its typed work settled first: out of sight, a row typed in
            // its register would be asked about nowhere. Alone, hiding it would leave the
            // program running with nothing on screen and the company file held: it closes as
            // its close box closes it, typed work settled first, and the program ends.
            if (anotherWindowOpen(w)) {
                // Hiding concerns this window alone, so its own work is enough to settle; the
                // closing branch below ends the program and settles the work of all windows.
                if (UnsavedWork::settleWindow(w))
                    w->hide();
            } else if (UnsavedWork::settleAll()) {
                w->close();
            }
            return false;
        }
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Tool)
            continue; // floating windows are passed over
        // A document window closes; a modal dialog, sheet or any other kind ends the walk.
        if (!w->isModal() && (type == Qt::Window || type == Qt::Dialog))
            w->close();
        return false;
    }
    return false;
}

// Shared by the IIF and QIF imports; `mode` goes to the IIF hook only and is empty for
// transactions. The hooks are called untested, because the row's availability test has already
// run. PeopleIIF cancelled in the chooser returns true; with a file chosen it calls
// importIIF(path, "people") and returns false.
bool pickFileAndImport(const QString& mode, bool qif)
{
    // Refused before the file is chosen and before any question about it.
    if (FileSafety::refuseImportWhenViewingOnly())
        return !qif;
    const QString path = prompter().openFileName(QString(), App().chooserFolder(), QString());
    if (path.isEmpty())
        return !qif; // the IIF imports answer true on cancel
    if (qif) {
        g_hooks.importQIF(path);
    } else {
        g_hooks.importIIF(path, mode);
    }
    // An import that wrote rows has announced them, and the open lists have loaded again.
    return false;
}

bool backupCommand()
{
    const QString suggested = CompanyFile::suggestedBackupName();
    // absolutePath leaves out the file name: for a company file /data/books/acme the chooser
    // starts in /data/books, with the suggested backup name filled in.
    const QString folder = QFileInfo(App().companyFilePath).absolutePath();
    const QString target = prompter().saveFileName(localText(QStringLiteral("Backup Data")),
                                                   QDir(folder).filePath(suggested),
                                                   FileTypes::quillmarkBackupFile().filter());
    if (target.isEmpty())
        return false;
    AppCommands::backupTo(target);
    return false;
}

// Built at the first call and not changed afterwards, so pointers to its rows stay valid for the
// whole run. The order of rows has no effect on lookup, but names must differ even when case is
// ignored: of two equal names the index would keep the later.
const QList<Command>& commands()
{
    using H = AppCommandHooks;
    static const QList<Command> table = [] {
        QList<Command> t;
        // An empty `available` means the command can always run. Rows that leave out the last
        // argument are locked during the password prompt; restoring window positions, setting the
        // password and showing the data file pass false.
        auto add = [&t](const char* name, std::function<bool()> available, std::function<bool()> run,
                        bool lockTest = true) {
            t.append(Command{QString::fromLatin1(name), lockTest, std::move(available), std::move(run)});
        };
        // `type` goes to the openReport hook and `result` is the command's answer: the
        // ReportsAllExpenses row opens report 9 and returns false, the ReportsBalanceSheet row
        // opens 14 and returns true.
        auto report = [&add](const char* name, int type, bool result) {
            add(name, hookSet(&H::openReport), [type, result] {
                g_hooks.openReport(type);
                return result;
            });
        };
        // `row` is passed to the import hook as it stands. A file open for viewing only is refused
        // before the import window appears.
        auto delimited = [&add](const char* name, int row) {
            add(name, hookSet(&H::showDelimitedImport), [row] {
                if (FileSafety::refuseImportWhenViewingOnly())
                    return false;
                g_hooks.showDelimitedImport(row);
                return false;
            });
        };
        auto brack = [&add](const char* name, const char* request) {
            const QString req = QString::fromLatin1(request);
            add(name, hookSet(&H::brackenwellRequest), [req] {
                g_hooks.brackenwellRequest(req);
                return false;
            });
        };

        // The -1 stands where an existing account's ID would go; the new person and new
        // transaction rows do the same.
        add("FileNewAccount", [] { return bool(Globals::openers().openAccount); }, [] {
            Globals::editAccount(QVariant(qint64(-1)), false);
            return false;
        });
        add("FilePreferences", hookSet(&H::showPreferences), [] {
            g_hooks.showPreferences();
            return false;
        });
        add("WindowMinimizeWindow", {}, [] {
            const QList<QWidget*> front = windowsFrontToBack();
            if (!front.isEmpty())
                front.first()->showMinimized();
            return false;
        });
        add("WindowCloseWindow", {}, [] { return closeFrontWindow(); });
        add("WindowShowHideToolbar", [] { return App().mainToolBar() != nullptr; }, [] {
            if (QToolBar* bar = App().mainToolBar()) {
                bar->setVisible(!bar->isVisible());
                // Read after the switch, so the new state is stored: in a window on screen, a bar
                // just hidden gives isVisible() false and toolBarHidden true.
                Preferences::toolBarHidden = !bar->isVisible();
                Preferences::savePreferences();
            }
            return false;
        });
        add("FileNewTransaction", [] { return bool(Globals::openers().openBlankTransaction); }, [] {
            Globals::editTransaction(QVariant(qint64(-1)), -1);
            return false;
        });
        add("CompanyCompanySettings", hookSet(&H::showCompanySettings), [] {
            g_hooks.showCompanySettings();
            return false;
        });
        add("FileNewPerson", [] { return bool(Globals::openers().openPerson); }, [] {
            Globals::editPerson(QVariant(qint64(-1)), false);
            return false;
        });
        add("FileOpen", {}, [] {
            App().chooseFileToOpen(false);
            return false;
        });
        add("FilePageSetup", {}, [] {
            // Made at first use and then kept in the application object, so the dialog is given
            // the same printer each time.
            if (!App().printerPageSetup)
                App().printerPageSetup = std::make_unique<QPrinter>();
            prompter().pageSetupDialog(*App().printerPageSetup, nullptr);
            return false;
        });
        add("WindowMainWindow", {}, [] {
            App().bringMainWindowToFront();
            return false;
        });
        add("FileNewCompany", {}, [] {
            App().createNewCompany(false, false);
            return false;
        });
        add("TransactionsIIF", hookSet(&H::importIIF), [] { return pickFileAndImport(QString(), false); });
        add("AccountsIIF", hookSet(&H::importIIF), [] { return pickFileAndImport(QStringLiteral("accounts"), false); });
        // Has no availability test, so the item stays enabled without the hook, and choosing it
        // then explains why nothing can be imported.
        add("ImportPeopleFromAddressBook", {}, [] {
            if (FileSafety::refuseImportWhenViewingOnly())
                return true;
            if (g_hooks.showAddressBookImport)
                g_hooks.showAddressBookImport(false);
            else
                prompter().showMessageBox(localText(QStringLiteral("This features is only available on Macintosh computers.")));
            return true;
        });
        add("PeopleIIF", hookSet(&H::importIIF), [] { return pickFileAndImport(QStringLiteral("people"), false); });
        add("CompanyEditHistoricalData", hookSet(&H::showHistoricalData), [] {
            g_hooks.showHistoricalData();
            return false;
        });
        add("ReportsCharts", hookSet(&H::showCharts), [] {
            g_hooks.showCharts();
            return false;
        });
        report("ReportsAllExpenses", 9, false);
        report("ReportsAllIncome", 8, false);
        report("ReportsAllIncomeAllExpenses", 10, false);
        report("ReportsDeductibleExpenses", 1, false);
        report("ReportsNonDeductibleExpenses", 5, false);
        report("ReportsNonTaxableIncome", 4, false);
        report("ReportsNonTaxableIncomeNonDeductableExpenses", 6, false);
        report("ReportsTaxableIncome", 0, false);
        report("ReportsTaxIncAndDedExp", 2, false);
        delimited("DelimitedTextDeliimitedTransactions", 1);
        delimited("DelimitedTextDeliimtedAccounts", 0);
        delimited("DelimitedTextDelimitedPeopleCustomers", 5);
        delimited("DelimitedTextDelimitedPeopleEmployees", 4);
        delimited("DelimitedTextDelimitedPeopleOther", 6);
        delimited("DelimitedTextDelimitedPeopleVendors", 3);
        add("HelpReportBug", {}, [] {
            UrlOpener::open(QUrl(QuillmarkApp::supportRequestUrl));
            return false;
        });
        add("HelpSubmitSuggestion", {}, [] {
            UrlOpener::open(QUrl(QuillmarkApp::suggestionUrl));
            return false;
        });
        add("HelpQuillmarkHelp", {}, [] {
            UrlOpener::open(QUrl(QuillmarkApp::helpUrl));
            return false;
        });
        // Needs an open file, since the folder offered for the backup is taken from the company
        // file's path.
        add("FileBackupData", [] { return Db::isOpen(); }, [] { return backupCommand(); });
        // 5 and 6 are the account types of Accounts Receivable and Accounts Payable, as in
        // findOrCreateReceivablePayable; the four rows from here on tell the two sides apart by
        // them.
        add("CompanyReceivePayments", hookSet(&H::payBillsOrPayments), [] {
            g_hooks.payBillsOrPayments(5);
            return false;
        });
        add("CompanyPayBills", hookSet(&H::payBillsOrPayments), [] {
            g_hooks.payBillsOrPayments(6);
            return false;
        });
        add("CompanyNewPayableBill", hookSet(&H::newBillOrPayment), [] {
            g_hooks.newBillOrPayment(6);
            return false;
        });
        add("CompanyNewReceivablePayment", hookSet(&H::newBillOrPayment), [] {
            g_hooks.newBillOrPayment(5);
            return false;
        });
        brack("BrackenwellDebtCreditTypesasAccounts", "01-DEBTCREDITTYPES");
        brack("BrackenwellClientsandContactsasPeople", "01-CLIENTCONTACTS");
        brack("BrackenwellEmployeesasPeople", "01-EMPLOYEES");
        add("FileAboutQuillmark", hookSet(&H::showAbout), [] {
            g_hooks.showAbout();
            return false;
        });
        add("BrackenwellTransactions", hookSet(&H::brackenwellTransactions), [] {
            g_hooks.brackenwellTransactions();
            return false;
        });
        add("FileCheckForUpdates", hookSet(&H::checkForUpdates), [] {
            App().addToMethodTrail(QStringLiteral("0000700"));
            g_hooks.checkForUpdates();
            return false;
        });
        report("ReportsBalanceSheet", 14, true);
        add("ExportAccounttoTextFile", hookSet(&H::showExportAccount), [] {
            g_hooks.showExportAccount();
            return true;
        });
        add("QIFFileTransactionsfromQIFFile", hookSet(&H::importQIF), [] {
            pickFileAndImport(QString(), true);
            return true;
        });
        add("PPtransactionhistory", hookSet(&H::showPayPalImport), [] {
            if (FileSafety::refuseImportWhenViewingOnly())
                return true;
            g_hooks.showPayPalImport();
            return true;
        });
        brack("BrackenwellCurrencies", "01-CURRENCIES");
        report("ReportsProfitsLossStandard", 15, true);
        report("ReportsCashFlows", 16, true);
        // Moves hidden windows too, so a hidden main window is at the new place when it is next
        // shown. Popups, tooltips, splash screens and menus are left alone. The closing false lets
        // the command run while the password prompt is open.
        add(
            "WindowRestoreWindowPositions", {},
            [] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    const Qt::WindowType type = w->windowType();
                    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen ||
                        qobject_cast<QMenu*>(w))
                        continue;
                    w->move(200, 200);
                }
                return true;
            },
            false);
        // The hook goes before the main window's register. The test passes when either is there,
        // so in the else branch the register exists. EditDuplicate follows the same pattern.
        add("EditClear", [] { return g_hooks.deleteSelectedTransaction || App().hasMainRegister(); }, [] {
            if (g_hooks.deleteSelectedTransaction)
                g_hooks.deleteSelectedTransaction();
            else
                App().deleteInMainRegister();
            return true;
        });
        add("EditDuplicate", [] { return g_hooks.duplicateSelectedTransaction || App().hasMainRegister(); }, [] {
            if (g_hooks.duplicateSelectedTransaction)
                g_hooks.duplicateSelectedTransaction();
            else
                App().duplicateInMainRegister();
            return true;
        });
        add(
            "CompanySetPassword", [] { return Db::isOpen(); },
            [] {
                App().setCompanyPassword();
                return true;
            },
            false);
        add("braintreeImport", hookSet(&H::showBraintreeImport), [] {
            if (FileSafety::refuseImportWhenViewingOnly())
                return true;
            g_hooks.showBraintreeImport();
            return true;
        });
        report("ReportsGeneralLedger", 18, true);
        add(
            "FileShowDataFileinFinder", [] { return Db::isOpen(); },
            [] {
                App().showCompanyFileInFolder();
                return true;
            },
            false);
        return t;
    }();
    return table;
}

// Returns null for a name without a row; otherwise a pointer into the static table, which the
// caller must not delete.
const Command* findCommand(const QString& itemName)
{
    // Keys are in lower case because spellings differ: the card-processor import row begins with a
    // small letter, its menu item with a capital.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < commands().size(); ++i)
            h.insert(commands().at(i).name.toLower(), i);
        return h;
    }();
    const int i = index.value(itemName.toLower(), -1);
    return i < 0 ? nullptr : &commands().at(i);
}

// The application object's answer to menu commands (the last receiver of the router).
class AppMenuHandler : public CommandHandler {
public:
    bool handleMenuCommand(const QString& itemName) override { return AppCommands::run(itemName); }
    // Only switches items off, never on. The password lock is not looked at, so an item may appear
    // enabled while locked; run then answers it with a beep.
    void enableMenuItems() override
    {
        for (const Command& c : commands())
            if (c.available && !c.available())
                MenuCommands::enable(c.name, false);
        App().enableAppMenuItems();
    }
};

// MenuCommands is given this object's address, so it has to live as long as the program; it holds
// no state of its own.
AppMenuHandler g_appHandler;

} // namespace

namespace AppCommands {

AppCommandHooks& hooks() { return g_hooks; }

QStringList boundNames()
{
    QStringList out;
    for (const Command& c : commands())
        out.append(c.name);
    return out;
}

// Tells whether the row's own test passes, false for an unknown name. It ignores the password
// lock, so a true answer does not mean that run would carry the command out now.
bool isAvailable(const QString& itemName)
{
    const Command* c = findCommand(itemName);
    return c && (!c->available || c->available());
}

// The lock comes before the availability test: while locked, a FileNewAccount that could not run
// anyway still beeps and returns true. Unlocked, it returns false without calling the action,
// which is what keeps unset hooks from being called.
bool run(const QString& itemName)
{
    const Command* c = findCommand(itemName);
    if (!c)
        return false;
    if (c->lockTest && App().isLocked) {
        Beeper::beep();
        return true;
    }
    if (c->available && !c->available())
        return false;
    return c->run();
}

// Tests for an open file itself, because it can be called directly, without the row's availability
// test.
bool backupTo(const QString& target)
{
    if (!Db::isOpen())
        return false;
    return CompanyFile::backupCompanyFile(target);
}

} // namespace AppCommands

// ---- the application object's side ----------------------------------------------------------

void QuillmarkApp::installMenuBar()
{
    // queryKeyboardModifiers asks for the keys held at this moment, where keyboardModifiers would
    // depend on events already processed, and the Open event comes early in the run.
    installMenuBar(isDebugComputer() || QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
}

void QuillmarkApp::installMenuBar(bool braintreeVisible)
{
    // The menu bar may be installed more than once, but a second tracker would handle each
    // activation twice. The tracker is a child of the application and is deleted with it.
    static bool tracking = false;
    if (!tracking) {
        tracking = true;
        installEventFilter(new ActivationTracker(this));
    }
    MenuBar& bar = MenuBar::instance();
    // Must come before the enabling pass at the end, or that first pass would not reach this
    // handler and unavailable items would stay enabled.
    MenuCommands::setAppHandler(&g_appHandler, AppCommands::boundNames());
    if (QAction* braintree = bar.item(QStringLiteral("BraintreeImport")))
        braintree->setVisible(braintreeVisible);
    MenuCommands::runEnablingPass();
}

void QuillmarkApp::enableAppMenuItems()
{
    // What follows reads the company file and rebuilds a submenu, so it is left out while locked,
    // with no file open and in a shortcut pass.
    if (isLocked || !Db::isOpen() || MenuCommands::isShortcutPass())
        return;
    MenuBar& bar = MenuBar::instance();
    if (QAction* caption = bar.item(QStringLiteral("CompanyCompanyName"))) {
        const QString name =
            Globals::readCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("string"), 1).toString();
        // Qt reads a single & in an action's text as the mark of a shortcut letter, so a name such
        // as Acme & Sons has to be escaped to appear whole.
        caption->setText(name.isEmpty() ? localText(QStringLiteral("New Company"))
                                        : MenuBar::escapeCaption(name));
        // This item only displays the name: the command table has no row for it, so it is kept
        // disabled.
        caption->setEnabled(false);
    }
    Globals::buildAccountsMenu(bar.menu(QStringLiteral("ReportsSpecificAccountReport")));
}
