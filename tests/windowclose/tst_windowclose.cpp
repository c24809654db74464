#include "EntryRow.h"
#include "Fixtures.h"
#include "InEventLoop.h"
#include "TestSupport.h"

#include "app/App.h"
#include "app/AppCommands.h"
#include "app/AppWindows.h"
#include "company/CompanySettingsWindow.h"
#include "controls/LocalizedPushButton.h"
#include "accounts/SelectAccountDialog.h"
#include "export/UpdateWindow.h"
#include "import/ImportFilePost.h"
#include "import/ImportFileWindows.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/PictureButtons.h"
#include "mainwindow/SidebarView.h"
#include "model/CompanySettings.h"
#include "platform/KeyRouter.h"
#include "platform/MenuCommands.h"
#include "platform/Prompter.h"
#include "prefs/Preferences.h"
#include "register/RegisterTextEditor.h"
#include "register/RegisterView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QThread>
#include <QWindow>
#include <atomic>
#include <functional>

// Every window the program opens, closed each way it offers, then a key typed at once: the
// window in front is the one it was opened over, by the program's account at once and by the
// window system's once it has caught up, the key reaches the control focused there, no key is
// held afterwards, and a register row typed next is stored once, as typed.

namespace {

using Keys = QList<QKeyCombination>;

QString describe(const QWidget* w)
{
    if (!w)
        return QStringLiteral("nothing");
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (!w->isWindow())
        name += QStringLiteral(" in ") + describe(w->window());
    return name;
}

QAbstractButton* buttonCaptioned(QWidget* window, const QString& caption)
{
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        QString text = b->text();
        text.remove(QLatin1Char('&'));
        if (text == caption && b->isVisible() && b->isEnabled())
            return b;
    }
    return nullptr;
}

// Notes the control that each key press typed reaches first, among a window's controls (a
// control that leaves a key to its parent passes the same press on).
class KeyRecorder : public QObject {
public:
    explicit KeyRecorder(QWidget* window)
    {
        if (!window)
            return;
        m_watched.append(window);
        for (QWidget* w : window->findChildren<QWidget*>())
            m_watched.append(w);
        for (const QPointer<QWidget>& w : m_watched)
            w->installEventFilter(this);
    }
    ~KeyRecorder() override
    {
        for (const QPointer<QWidget>& w : m_watched)
            if (w)
                w->removeEventFilter(this);
    }
    // Each press: the control it reached and its text.
    QList<std::pair<QPointer<QWidget>, QString>> presses;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && event != m_last) {
            m_last = event;
            presses.append({static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event)->text()});
        }
        return false;
    }

private:
    QList<QPointer<QWidget>> m_watched;
    const QEvent* m_last = nullptr;
};

// The key typed right after a window has closed.
constexpr Qt::Key keyAtOnce = Qt::Key_6;

// Ends the work behind a progress window of a case ("its work ends").
std::atomic<bool> workEnds{false};

// Watches for the window a case opens over `over` and, once it is the active window with its
// focus and no key is held, types `fill` into it, closes it `how`, and types keyAtOnce to the
// control that has the focus at that moment: what the user does, at the user's pace. It runs
// from a timer, in whatever event loop is running (a window run by its own loop included).
class Closer : public QObject {
public:
    Closer(QWidget* over, const QString& how, const Keys& fill) : over(over), m_how(how), m_fill(fill)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { watch(); });
        m_timer.start(10);
    }

    QPointer<QWidget> over;      // the window it was opened over
    QPointer<QWidget> overFocus; // the control focused there when the window came up
    QPointer<QWidget> window;    // the window that came up
    QString windowClass;
    bool done = false;
    QString failure;
    QPointer<QWidget> frontAtOnce; // the window in front by the program's account, right after
    QString keyAtOnceTo;           // where the key typed at once was sent
    KeyRecorder* recorder = nullptr;

private:
    void watch()
    {
        QWidget* active = QApplication::activeWindow();
        QWidget* focus = QApplication::focusWidget();
        // A window with no control that takes the focus (About) takes its keys itself.
        if (!active || active == over || !active->isVisible() || (focus && focus->window() != active)
            || KeyRouter::instance()->isHolding())
            return;
        m_timer.stop();
        window = active;
        windowClass = QString::fromLatin1(active->metaObject()->className());
        overFocus = over ? over->focusWidget() : nullptr;
        // From a timer of its own: a key or click that closes the window may run in its loop.
        QTimer::singleShot(0, this, [this] { closeAndType(); });
    }

    static QWidget* keyReceiver()
    {
        return QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    }

    void closeAndType()
    {
        recorder = new KeyRecorder(over);
        recorder->setParent(this);
        for (const QKeyCombination key : m_fill)
            QTest::keyClick(keyReceiver(), key.key(), key.keyboardModifiers());
        // A message takes only a key pressed once the user has paused to read it.
        if (KeyRouter::instance()->waitsForReader())
            QTest::qWait(KeyRouter::answerPauseMs + 50);
        if (!window || !window->isVisible()) {
            failure = QStringLiteral("the typing before the closing closed the window");
            done = true;
            return;
        }
        // The key typed at once goes in as soon as the window has gone, behind what its going
        // asked for (a key the user types arrives from the window system so).
        window->installEventFilter(this);
        if (m_how == QLatin1String("Return")) {
            QTest::keyClick(keyReceiver(), Qt::Key_Return);
        } else if (m_how == QLatin1String("Escape")) {
            QTest::keyClick(keyReceiver(), Qt::Key_Escape);
        } else if (m_how == QLatin1String("Ctrl+W")) {
            QTest::keyClick(keyReceiver(), Qt::Key_W, Qt::ControlModifier);
        } else if (m_how == QLatin1String("its work ends")) {
            workEnds = true;
        } else if (m_how == QLatin1String("close box")) {
            window->windowHandle()->close(); // as the window manager's close box asks it
        } else if (QAbstractButton* button = buttonCaptioned(window, m_how)) {
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            failure = QStringLiteral("no button \"%1\" in %2").arg(m_how, windowClass);
            done = true;
            return;
        }
        // A key the closing key follows may be handed on a moment later, and a window that
        // finishes its work first (an export being written) closes once it is done: in the
        // loop that runs it, which must go on (a progress window's loop waits for its work).
        QTimer::singleShot(5000, this, [this] {
            if (done)
                return;
            failure = QStringLiteral("%1 did not close by %2").arg(windowClass, m_how);
            done = true;
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window && event->type() == QEvent::Hide && !m_hidden) {
            m_hidden = true;
            QMetaObject::invokeMethod(this, [this] { typeAtOnce(); }, Qt::QueuedConnection);
        }
        return false;
    }

    void typeAtOnce()
    {
        frontAtOnce = KeyRouter::instance()->windowForKeysOfClosedWindow();
        // Where the window system sends it: the focused control, else the window that closed
        // (its keys still go there), else the one it was opened over.
        if (QWidget* focus = QApplication::focusWidget()) {
            keyAtOnceTo = describe(focus);
            QTest::keyClick(focus, keyAtOnce);
        } else if (QWindow* to = window && window->windowHandle() ? window->windowHandle()
                                  : over                            ? over->windowHandle()
                                                                    : nullptr) {
            keyAtOnceTo = QStringLiteral("the window ") + (window ? windowClass : describe(over));
            QTest::keyClick(to, keyAtOnce);
        }
        done = true;
    }

    bool m_hidden = false;
    QString m_how;
    Keys m_fill;
    QTimer m_timer;
};

// A window of the program and the ways it offers to close it.
struct WindowCase {
    // Run first (rows, settings) while the main window shows its register.
    std::function<void(EntryRow&)> prepare;
    // The window the case's window opens over when that is not the main window: opened from the
    // main window and left in front. One that runs its own event loop until it closes
    // (outerRunsOwnLoop) has the case run inside that loop.
    std::function<void(EntryRow&)> outer;
    bool outerRunsOwnLoop = false;
    // The user's way to the window from the window in front.
    std::function<void(EntryRow&)> open;
    QStringList closings;
    // Typed into it before it closes by OK, Return or a button that acts (a name it needs).
    Keys fill;
    // The program's own questions and messages show for real (the case's window is one).
    bool realQuestions = false;
    // The control that takes the keys once it has closed, when not the one focused before.
    std::function<QWidget*(EntryRow&)> keysGoTo;
};

using TestEnv::chooseMenuItem;

void typeShortcut(QKeyCombination key) { QTest::keyClick(TestEnv::focused(), key.key(), key.keyboardModifiers()); }

// Clicks `button` and chooses `item` in the menu it pops up.
void chooseInMenuOf(QWidget* button, const QString& item)
{
    TestEnv::prompter().menuChoices = {item};
    QTest::mouseClick(button, Qt::LeftButton);
}

// The user's ways to a window, for the table below.
using Path = std::function<void(EntryRow&)>;
Path menuItem(const char* command)
{
    return [command](EntryRow&) { chooseMenuItem(QString::fromLatin1(command)); };
}
Path shortcut(QKeyCombination key)
{
    return [key](EntryRow&) { typeShortcut(key); };
}
// An item of the menu that a button of the main window pops up.
template<typename Button>
Path buttonMenu(Button* MainWindow::*button, const char* item)
{
    return [button, item](EntryRow& row) { chooseInMenuOf(row.main->*button, QString::fromLatin1(item)); };
}
// A window opened over the main window by `open`.
WindowCase opened(Path open, const QStringList& closings, const Keys& fill = {})
{
    WindowCase c;
    c.open = std::move(open);
    c.closings = closings;
    c.fill = fill;
    return c;
}

// The sidebar's row whose first cell reads `text`.
qint64 sidebarRow(MainWindow* main, const QString& text)
{
    for (qint64 r = 0; r < main->sidebar->listCount(); ++r)
        if (main->sidebar->cellText(r, 0) == text)
            return r;
    return -1;
}

// Right-clicks the sidebar's row `text` and chooses `item` in its menu.
void chooseInSidebarMenu(EntryRow& row, const QString& text, const QString& item)
{
    const qint64 r = sidebarRow(row.main, text);
    QVERIFY2(r >= 0, qPrintable(text));
    TestEnv::prompter().menuChoices = {item};
    QTest::mouseClick(row.main->sidebar, Qt::RightButton, {}, row.main->sidebar->rowRect(r).center());
}

void doubleClickSidebarRow(EntryRow& row, const QString& text)
{
    const qint64 r = sidebarRow(row.main, text);
    QVERIFY2(r >= 0, qPrintable(text));
    const QPoint at = row.main->sidebar->rowRect(r).center();
    // The second click comes within the double-click time however long the first one's work
    // took on a busy machine.
    row.main->sidebar->tickSource = [] { return qint64(1000); };
    QTest::mouseClick(row.main->sidebar, Qt::LeftButton, {}, at);
    QTest::mouseClick(row.main->sidebar, Qt::LeftButton, {}, at);
    row.main->sidebar->tickSource = nullptr;
}

// Clicks the sidebar's special row `text` (Recurring Transactions, People).
void showSidebarPage(EntryRow& row, const QString& text)
{
    const qint64 r = sidebarRow(row.main, text);
    QVERIFY2(r >= 0, qPrintable(text));
    QTest::mouseClick(row.main->sidebar, Qt::LeftButton, {}, row.main->sidebar->rowRect(r).center());
}

Keys typed(const QString& text)
{
    Keys keys;
    for (const QChar c : text)
        keys.append(c.isUpper() ? QKeyCombination(Qt::ShiftModifier, Qt::Key(c.unicode()))
                                : QKeyCombination(Qt::Key(c.toUpper().unicode())));
    return keys;
}

const QString Return = QStringLiteral("Return");
const QString Escape = QStringLiteral("Escape");
const QString CloseBox = QStringLiteral("close box");
const QString CtrlW = QStringLiteral("Ctrl+W");
const QString OK = QStringLiteral("OK");
const QString Cancel = QStringLiteral("Cancel");
const QStringList dialogClosings{Return, Escape, CloseBox, OK, Cancel};
const QStringList documentClosings{Escape, CloseBox, CtrlW};

// A recurring item due today, shown in the recurring pane.
void addDueRecurringItem(EntryRow& row)
{
    const qint64 income = Fixture::value("SELECT ID FROM Accounts WHERE Name = 'Sales Income'").toLongLong();
    Fixture::insert("RecurringTransactions", {{"AccountFrom", income},
                                              {"AccountTo", row.checking},
                                              {"Payee", 0},
                                              {"LastRecur", QDateTime(QDate(2016, 6, 15), QTime(0, 0))},
                                              {"RecurInterval", 0},
                                              {"RecurValue", 10},
                                              {"Amount", 12.0},
                                              {"Memo", QStringLiteral("rent")}});
    row.main->reloadRecurringItems();
}

QMap<QString, WindowCase>& windowCases()
{
    static QMap<QString, WindowCase> cases;
    if (!cases.isEmpty())
        return cases;
    const Keys accountName = typed(QStringLiteral("Travel"));
    const Keys personName = typed(QStringLiteral("Nora"));
    // The account window.
    cases[QStringLiteral("New Account, File menu")] = opened(menuItem("FileNewAccount"), dialogClosings, accountName);
    cases[QStringLiteral("New Account, Ctrl+Alt+N")] =
        opened(shortcut(Qt::ControlModifier | Qt::AltModifier | Qt::Key_N), dialogClosings, accountName);
    cases[QStringLiteral("New Account, toolbar +")] =
        opened(buttonMenu(&MainWindow::newButton, "New Account"), dialogClosings, accountName);
    cases[QStringLiteral("New Account, sidebar +")] =
        opened(buttonMenu(&MainWindow::accountNewButton, "New Account"), dialogClosings, accountName);
    cases[QStringLiteral("Edit Account, sidebar menu")] = {
        {}, {}, false,
        [](EntryRow& row) { chooseInSidebarMenu(row, QStringLiteral("Checking"), QStringLiteral("Edit Account...")); },
        dialogClosings, {}};
    cases[QStringLiteral("Edit Account, sidebar double-click")] = {
        {}, {}, false, [](EntryRow& row) { doubleClickSidebarRow(row, QStringLiteral("Sales Income")); },
        dialogClosings, {}};
    // A message over the account window: OK with no name.
    cases[QStringLiteral("message over New Account")] = {
        {}, [](EntryRow&) { chooseMenuItem(QStringLiteral("FileNewAccount")); }, false,
        [](EntryRow&) { QTest::keyClick(TestEnv::focused(), Qt::Key_Return); }, {Return, Escape, CloseBox, OK}, {},
        true};
    cases[QStringLiteral("Account register, sidebar menu")] = {
        {}, {}, false,
        [](EntryRow& row) {
            chooseInSidebarMenu(row, QStringLiteral("Sales Income"), QStringLiteral("View Account In New Window"));
        },
        {CloseBox, CtrlW}, {}};
    cases[QStringLiteral("Association, sidebar double-click")] = {
        [](EntryRow& row) {
            Fixture::addAccount(QStringLiteral("Office Cash"), 0, {{"Association", QStringLiteral("Office")}});
            row.main->reloadAccountList();
            row.main->selectAccountRow(row.checking);
        },
        {}, false, [](EntryRow& row) { doubleClickSidebarRow(row, QStringLiteral("Office")); }, dialogClosings, {}};
    // The person window.
    cases[QStringLiteral("New Person, toolbar +")] =
        opened(buttonMenu(&MainWindow::newButton, "New Person"), dialogClosings, personName);
    cases[QStringLiteral("New Person, File menu")] = opened(menuItem("FileNewPerson"), dialogClosings, personName);
    cases[QStringLiteral("New Person, people pane +")] = {
        [](EntryRow& row) { showSidebarPage(row, QStringLiteral("People")); }, {}, false,
        [](EntryRow& row) { QTest::mouseClick(row.main->peopleAddButton, Qt::LeftButton); }, dialogClosings,
        personName};
    // Recurring transactions.
    cases[QStringLiteral("Recurring item, recurring pane +")] = {
        [](EntryRow& row) { showSidebarPage(row, QStringLiteral("Recurring Transactions")); }, {}, false,
        [](EntryRow& row) { QTest::mouseClick(row.main->recurringAddButton, Qt::LeftButton); },
        {Escape, CloseBox, Cancel}, {}};
    cases[QStringLiteral("Reminder, Review button")] = {
        [](EntryRow& row) {
            addDueRecurringItem(row);
            showSidebarPage(row, QStringLiteral("Recurring Transactions"));
            QTRY_VERIFY(row.main->reviewRecurringButton->isEnabled());
        },
        {}, false, [](EntryRow& row) { QTest::mouseClick(row.main->reviewRecurringButton, Qt::LeftButton); },
        {Escape, CloseBox, QStringLiteral("Later"), QStringLiteral("Create")}, {}};
    // The transaction window: closed by OK or Cancel, it hands the keys to the entry row.
    const auto entryRow = [](EntryRow& row) -> QWidget* { return row.reg->textEditor; };
    cases[QStringLiteral("New Transaction, Ctrl+N")] =
        opened(shortcut(Qt::ControlModifier | Qt::Key_N), {Escape, CloseBox, Cancel, CtrlW});
    cases[QStringLiteral("New Transaction, toolbar +")] =
        opened(buttonMenu(&MainWindow::newButton, "New Transaction"), {Escape, CloseBox, Cancel});
    cases[QStringLiteral("New Transaction, register +")] =
        opened(buttonMenu(&MainWindow::transactionNewButton, "New Transaction"), {Escape, CloseBox, Cancel});
    for (const char* name : {"New Transaction, Ctrl+N", "New Transaction, toolbar +", "New Transaction, register +"})
        cases[QString::fromLatin1(name)].keysGoTo = entryRow;
    cases[QStringLiteral("stored row, register ...")] = {
        [](EntryRow& row) {
            const qint64 income = Fixture::value("SELECT ID FROM Accounts WHERE Name = 'Sales Income'").toLongLong();
            Fixture::addTransaction(income, row.checking, 25.0, QStringLiteral("2026-06-01 00:00:00"));
            row.main->reloadRegister();
            QTRY_VERIFY(!row.reg->IsLoading() && row.reg->listCount() == 2);
            QVERIFY(row.open());
        },
        {}, false,
        [](EntryRow& row) {
            row.reg->setListIndex(0);
            buttonMenu(&MainWindow::transactionActionsButton, "Edit Transaction...")(row);
        },
        {Return, Escape, CloseBox, OK, Cancel}, {}, false, entryRow};
    // Bills.
    cases[QStringLiteral("New Payable Bill, Ctrl+B")] =
        opened(shortcut(Qt::ControlModifier | Qt::Key_B), {Escape, CloseBox, Cancel});
    cases[QStringLiteral("Pay Bills, Ctrl+G")] = opened(shortcut(Qt::ControlModifier | Qt::Key_G), {Escape, CloseBox, Cancel});
    cases[QStringLiteral("Receive Payments, toolbar other")] =
        opened(buttonMenu(&MainWindow::otherButton, "Receive Payments"), {Escape, CloseBox, Cancel});
    for (const char* name : {"New Payable Bill, Ctrl+B", "Pay Bills, Ctrl+G", "Receive Payments, toolbar other"})
        cases[QString::fromLatin1(name)].prepare = [](EntryRow&) {
            Globals::writeCompanySetting(QStringLiteral("UseAccountsPayable"), true);
        };
    // Exports, settings, reports, charts.
    cases[QStringLiteral("Account export, File menu")] =
        opened(menuItem("ExportAccounttoTextFile"), {Return, Escape, CloseBox, QStringLiteral("Export..."), Cancel});
    cases[QStringLiteral("Account export, File menu")].prepare = [](EntryRow&) {
        TestEnv::prompter().files = {TestEnv::newPath(QStringLiteral(".txt"))};
    };
    cases[QStringLiteral("Preferences, Ctrl+,")] = opened(shortcut(Qt::ControlModifier | Qt::Key_Comma), documentClosings);
    cases[QStringLiteral("Preferences, toolbar other")] =
        opened(buttonMenu(&MainWindow::otherButton, "Preferences"), documentClosings);
    cases[QStringLiteral("Company Settings, Ctrl+Y")] = opened(shortcut(Qt::ControlModifier | Qt::Key_Y), documentClosings);
    cases[QStringLiteral("Historical data, Company menu")] = opened(menuItem("CompanyEditHistoricalData"), dialogClosings);
    cases[QStringLiteral("About, File menu")] = opened(menuItem("FileAboutQuillmark"), documentClosings);
    cases[QStringLiteral("Charts, Ctrl+E")] = opened(shortcut(Qt::ControlModifier | Qt::Key_E), documentClosings);
    cases[QStringLiteral("Charts, toolbar other")] = opened(buttonMenu(&MainWindow::otherButton, "Charts"), documentClosings);
    cases[QStringLiteral("General Ledger, Reports menu")] = opened(menuItem("ReportsGeneralLedger"), documentClosings);
    cases[QStringLiteral("Balance Sheet, Reports menu")] = opened(menuItem("ReportsBalanceSheet"), documentClosings);
    cases[QStringLiteral("Excluded accounts, report's button")] = {
        {}, [](EntryRow&) { chooseMenuItem(QStringLiteral("ReportsGeneralLedger")); }, false,
        [](EntryRow&) {
            QWidget* report = QApplication::activeWindow();
            QVERIFY(report);
            QAbstractButton* exclude = buttonCaptioned(report, QStringLiteral("Exclude Accounts..."));
            QVERIFY(exclude);
            QTest::mouseClick(exclude, Qt::LeftButton);
        },
        {CloseBox, QStringLiteral("Done")}, {}};
    // Shown by the program once the update check finds a newer version.
    cases[QStringLiteral("Update offer, after the check")] =
        opened([](EntryRow&) { UpdateWindow::offer(QStringLiteral("99.0")); },
               {CloseBox, CtrlW, QStringLiteral("Later"), QStringLiteral("Download")});
    // Imports.
    cases[QStringLiteral("Delimited import, File menu")] = {
        [](EntryRow&) {
            TestEnv::prompter().files = {
                TestEnv::newFile(QStringLiteral(".csv"), "Date,Amount,Memo\n6/1/2026,5.00,coffee\n")};
        },
        {}, false, [](EntryRow&) { chooseMenuItem(QStringLiteral("DelimitedTextDeliimitedTransactions")); },
        {Escape, CloseBox, Cancel}, {}};
    cases[QStringLiteral("PayPal import, File menu")] = opened(menuItem("PPtransactionhistory"), {CloseBox, CtrlW});
    cases[QStringLiteral("Address book import, File menu")] = {
        [](EntryRow&) {
            TestEnv::prompter().files = {TestEnv::newFile(
                QStringLiteral(".vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\nEND:VCARD\r\n")};
        },
        {}, false, [](EntryRow&) { chooseMenuItem(QStringLiteral("ImportPeopleFromAddressBook")); },
        {Escape, CloseBox, Cancel}, {}};
    // Windows the program opens from its own work, with no key being handled: the account
    // picker an import shows from a timer once its job has read the file, over the import
    // window; the progress window of an import's work, which a letter or a space typed into it
    // does not cancel.
    const auto delimitedImport = [](EntryRow&) {
        TestEnv::prompter().files = {TestEnv::newFile(QStringLiteral(".csv"), "Date,Amount,Memo\n6/1/2026,5.00,coffee\n")};
        chooseMenuItem(QStringLiteral("DelimitedTextDeliimitedTransactions"));
    };
    cases[QStringLiteral("Account picker, shown by the import's work")] = {
        {}, delimitedImport, false,
        [](EntryRow&) {
            QTimer::singleShot(20, QApplication::activeWindow(), [] {
                SelectAccountDialog picker(QApplication::activeWindow());
                picker.promptMode = -1;
                picker.showModal(QStringLiteral("Cafe Roma"));
            });
        },
        {Return, Escape, OK, Cancel}, {}};
    cases[QStringLiteral("Import progress, shown by the import's work")] = {
        {}, {}, false,
        [](EntryRow&) {
            workEnds = false;
            QTimer::singleShot(20, QApplication::activeWindow(), [] {
                ImportFilePost::Control control;
                ImportProgressDialog::run(QStringLiteral("Importing..."), 0, control, [&control] {
                    while (!workEnds.load() && !control.cancel.load())
                        QThread::msleep(5);
                });
            });
        },
        {QStringLiteral("its work ends"), Escape}, typed(QStringLiteral("ab c"))};

    // The setup assistant, run by its own loop, and the account window it opens.
    cases[QStringLiteral("setup assistant, Create New Account")] = {
        {}, [](EntryRow&) { AppCommands::hooks().runSetupAssistant(); }, true,
        [](EntryRow&) {
            auto* settings = qobject_cast<CompanySettingsWindow*>(QApplication::activeWindow());
            QVERIFY(settings);
            QAbstractButton* create = buttonCaptioned(settings, QStringLiteral("Create New Account..."));
            for (int page = 0; !create && page < 12; ++page) {
                QTest::mouseClick(settings->nextButton, Qt::LeftButton);
                create = buttonCaptioned(settings, QStringLiteral("Create New Account..."));
            }
            QVERIFY(create);
            QTest::mouseClick(create, Qt::LeftButton);
        },
        dialogClosings, accountName};
    return cases;
}

} // namespace

class TestWindowClose : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        App().installMenuBar(false);
        AppWindows::registerAll();
        QVERIFY(KeyRouter::instance());
    }

    void init()
    {
        TestEnv::prompter().reset();
        Preferences::confirmSavingChanges = false;
    }

    void cleanup()
    {
        Prompter::install(&TestEnv::prompter());
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != MainWindow::existing() && w->windowType() != Qt::Popup)
                w->close();
        // Keys a failed row left held go into a window of their own, not into the next row.
        if (KeyRouter::instance()->isHolding()) {
            QWidget sink;
            sink.setWindowTitle(QStringLiteral("Held keys"));
            sink.show();
            sink.activateWindow();
            QTest::qWait(100);
        }
        QTRY_VERIFY(!KeyRouter::instance()->isHolding());
    }

    void closeThenType_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("closing");
        const QMap<QString, WindowCase>& cases = windowCases();
        for (auto it = cases.cbegin(); it != cases.cend(); ++it)
            for (const QString& closing : it->closings)
                QTest::newRow(qPrintable(it.key() + QStringLiteral(" / ") + closing)) << it.key() << closing;
    }

    void closeThenType()
    {
        QFETCH(QString, window);
        QFETCH(QString, closing);
        const WindowCase& c = windowCases()[window];
        EntryRow row;
        QVERIFY(row.open());
        QVERIFY(row.isEditingEntryRow());
        if (c.prepare) {
            c.prepare(row);
            if (QTest::currentTestFailed())
                return;
        }
        // A window left open by a failed row goes away unanswered, so that the row fails instead
        // of hanging.
        QTimer givingUp;
        givingUp.setSingleShot(true);
        connect(&givingUp, &QTimer::timeout, this, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->hide();
        });
        givingUp.start(30000);
        TestEnv::inEventLoop([&] { closeThenTypeInLoop(row, c, closing); });
    }

    // Commands that only ask through a file chooser or a message (answered by the fakes, as
    // Cancel or OK at once): the key typed right after reaches the entry row, and a row typed
    // on is stored once.
    void askOnlyThenType_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* command : {"TransactionsIIF", "AccountsIIF", "PeopleIIF", "QIFFileTransactionsfromQIFFile",
                                    "FileBackupData", "FileCheckForUpdates", "FileOpen", "FileNewCompany"})
            QTest::newRow(command) << QString::fromLatin1(command);
    }

    void askOnlyThenType()
    {
        QFETCH(QString, command);
        EntryRow row;
        QVERIFY(row.open());
        TestEnv::inEventLoop([&] {
            KeyRouter* router = KeyRouter::instance();
            chooseMenuItem(command);
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(!TestEnv::prompter().fileCaptions.isEmpty() || !TestEnv::prompter().asked.isEmpty(),
                     "a chooser or a message asked");
            QVERIFY2(QApplication::activeWindow() == row.main, qPrintable(describe(QApplication::activeWindow())));
            QTest::keyClick(QApplication::focusWidget(), keyAtOnce);
            QVERIFY(QTest::qWaitFor([router] { return !router->isHolding(); }, 3000));
            QCOMPARE(router->heldKeyCount(), 0);
            QVERIFY(row.isEditingEntryRow());
            QCOMPARE(row.reg->textEditor->text(), QStringLiteral("6"));
            row.typeRow(QString(), QString(), QStringLiteral("Sales Income"), QStringLiteral("6"));
            QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
            QTRY_COMPARE(storedRows(), qint64(1));
            QVERIFY(!router->isHolding());
        });
    }

    // A menu of the menu bar closed by Escape, and About chosen from the File menu by keys and
    // closed by Escape: the keys stay where they were, and a register row typed next is stored
    // once, as typed (not typed into the menu bar, then on by Tab into the search field, the
    // year pop-up and the toolbar's "+").
    void menuClosedByEscapeKeepsKeysWhereTheyWere_data()
    {
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<bool>("atOnce");
        const QKeyCombination altH = Qt::AltModifier | Qt::Key_H;
        const QKeyCombination altF = Qt::AltModifier | Qt::Key_F;
        const QKeyCombination Escape_(Qt::Key_Escape);
        const QKeyCombination Return_(Qt::Key_Return);
        for (const bool atOnce : {false, true}) {
            const char* when = atOnce ? ", row typed at once" : ", row typed after";
            QTest::newRow(QByteArray("Alt+H, Escape") + when) << Keys{altH, Escape_} << atOnce;
            QTest::newRow(QByteArray("Alt+H, Escape, About, Escape") + when)
                << Keys{altH, Escape_, altF, Return_, Escape_} << atOnce;
            QTest::newRow(QByteArray("About, Escape") + when) << Keys{altF, Return_, Escape_} << atOnce;
        }
    }

    void menuClosedByEscapeKeepsKeysWhereTheyWere()
    {
        QFETCH(Keys, keys);
        QFETCH(bool, atOnce);
        EntryRow row;
        QVERIFY(row.open());
        QWidget* entry = QApplication::focusWidget();
        QCOMPARE(entry, static_cast<QWidget*>(row.reg->textEditor));
        const qint64 accounts = Fixture::count("SELECT COUNT(*) FROM Accounts");
        TestEnv::inEventLoop([&] {
            KeyRouter* router = KeyRouter::instance();
            for (const QKeyCombination key : keys) {
                // Each key once what the one before opened or closed is on screen, to where the
                // window system sends it: an open menu, else the focused control.
                QTRY_VERIFY(!router->isHolding());
                QTest::qWait(50);
                QWidget* to = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                              : QApplication::focusWidget()     ? QApplication::focusWidget()
                                                                : QApplication::activeWindow();
                QVERIFY2(to, "no window of the program is active");
                QTest::keyClick(to, key.key(), key.keyboardModifiers());
            }
            if (!atOnce) {
                QTRY_VERIFY(!QApplication::activePopupWidget());
                QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(row.main));
                QTest::qWait(50);
                QTRY_VERIFY(!router->isHolding());
                QCOMPARE(describe(QApplication::focusWidget()), describe(entry));
            }
            row.typeRow(QString(), QString(), QStringLiteral("Sales Income"));
            QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
            QTRY_COMPARE(storedRows(), qint64(1));
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Amount = 77 AND DateCreated LIKE "
                                    "'2026-06-10%'"),
                     qint64(1));
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), accounts);
        });
    }

    // The account export typed on at once: Return presses Export..., and a register row typed
    // right after, while the file is being written with the window's Cancel focused, waits for
    // the window to close, then is stored once, as typed; the file is written (the space of the
    // account's name did not press Cancel).
    void exportTypedOnWhileWritingReachesTheRow()
    {
        EntryRow row;
        QVERIFY(row.open());
        const QString path = TestEnv::newPath(QStringLiteral(".txt"));
        TestEnv::prompter().files = {path};
        TestEnv::inEventLoop([&] {
            KeyRouter* router = KeyRouter::instance();
            chooseMenuItem(QStringLiteral("ExportAccounttoTextFile"));
            QTRY_VERIFY(QApplication::activeWindow() && QApplication::activeWindow() != row.main
                        && QApplication::focusWidget() && QApplication::focusWidget()->window() == QApplication::activeWindow()
                        && !router->isHolding());
            const QPointer<QWidget> window = QApplication::activeWindow();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // Export...
            QVERIFY2(window && window->isVisible(), "the file is being written");
            row.typeRow(QString(), QString(), QStringLiteral("Sales Income"));
            QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
            QVERIFY2(window && window->isVisible(), "the file is still being written");
            QVERIFY(router->heldKeyCount() > 0);
            QTRY_VERIFY(!window || !window->isVisible());
            QTRY_COMPARE(storedRows(), qint64(1));
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Amount = 77 AND DateCreated LIKE "
                                    "'2026-06-10%'"),
                     qint64(1));
            QVERIFY2(QFileInfo(path).size() > 0, "the export was written");
            QTRY_VERIFY(!router->isHolding());
            QVERIFY(row.isEditingEntryRow());
        });
    }

private:
    void closeThenTypeInLoop(EntryRow& row, const WindowCase& c, const QString& closing)
    {
        std::unique_ptr<Closer> closer;
        const auto closeAndCheck = [&] {
            if (c.realQuestions)
                Prompter::install(nullptr);
            closeWindowAndCheck(row, c, closing, closer);
            Prompter::install(&TestEnv::prompter());
        };
        if (!c.outer) {
            closeAndCheck();
        } else {
            // The window the case's window opens over; closed once the case is done.
            QPointer<QWidget> outer;
            bool ran = false;
            const auto inOuter = [&] {
                outer = QApplication::activeWindow();
                closeAndCheck();
                ran = true;
                TestEnv::prompter().answers = {QStringLiteral("Don't Save")};
                if (outer)
                    outer->close();
            };
            if (c.outerRunsOwnLoop) {
                QTimer watch;
                connect(&watch, &QTimer::timeout, this, [&] {
                    QWidget* active = QApplication::activeWindow();
                    if (ran || !active || active == row.main || KeyRouter::instance()->isHolding())
                        return;
                    watch.stop();
                    inOuter();
                });
                watch.start(10);
                c.outer(row); // returns once the outer window closed
                QVERIFY2(ran, "the outer window did not come up");
            } else {
                c.outer(row);
                QTRY_VERIFY(QApplication::activeWindow() && QApplication::activeWindow() != row.main
                            && !KeyRouter::instance()->isHolding());
                inOuter();
            }
            if (QTest::currentTestFailed())
                return;
            QTRY_VERIFY(!outer || !outer->isVisible());
        }
        if (QTest::currentTestFailed())
            return;
        // A register row typed next is stored once, as typed.
        KeyRouter* router = KeyRouter::instance();
        const bool inEntryRow = closer->over == row.main && QApplication::focusWidget() == row.reg->textEditor
                                && row.reg->textEditor->text() == QLatin1String("6");
        if (!inEntryRow) {
            // The user goes back to the register of Checking and clicks its entry row's Date cell.
            if (!row.reg->isVisible() || row.reg->viewedAccountID != row.checking)
                row.main->selectAccountRow(row.checking);
            row.main->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(row.main));
            QTRY_VERIFY(!row.reg->IsLoading() && row.reg->viewedAccountID == row.checking);
            // The click on the entry row before the window opened is long past for a user: this
            // click is not the second of a double click (which opens the row in a window).
            row.reg->lastClickTicks = 0;
            if (!row.isEditingEntryRow())
                QVERIFY(row.open());
            // The date shown is replaced by the one typed.
            QTest::keyClick(TestEnv::focused(), Qt::Key_A, Qt::ControlModifier);
        }
        QVERIFY(row.isEditingEntryRow());
        const qint64 before = storedRows();
        row.typeRow(QString(), QString(), QStringLiteral("Sales Income"), inEntryRow ? QStringLiteral("6") : QString());
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        QTRY_COMPARE(storedRows(), before + 1);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions t JOIN Accounts a ON a.ID IN (t.AccountFrom, t.AccountTo) "
                                "WHERE t.Amount = 77 AND a.Name = 'Sales Income' AND t.DateCreated LIKE '2026-06-10%'"),
                 before + 1);
        QTRY_VERIFY(!router->isHolding());
        QCOMPARE(router->heldKeyCount(), 0);
    }

    // Opens the case's window from the window in front, closes it `closing`, types a key at
    // once and checks where it went.
    void closeWindowAndCheck(EntryRow& row, const WindowCase& c, const QString& closing, std::unique_ptr<Closer>& closer)
    {
        KeyRouter* router = KeyRouter::instance();
        const bool acts = closing == Return || closing == OK || (closing != Escape && closing != Cancel
                                                                 && closing != CloseBox && closing != CtrlW);
        closer = std::make_unique<Closer>(QApplication::activeWindow(), closing, acts ? c.fill : Keys{});
        c.open(row);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(closer->done, "no window came up", 10000);
        QVERIFY2(closer->failure.isEmpty(), qPrintable(closer->failure));
        // Every way the keys went astray, named at once.
        QStringList faults;
        // At once, by the program's own account, the window it was opened over is in front.
        if (closer->frontAtOnce != closer->over)
            faults << QStringLiteral("in front at once: ") + describe(closer->frontAtOnce);
        // Once the window system has caught up: nothing held, the same window active with the
        // same control focused, and the key typed at once went there.
        if (!QTest::qWaitFor([router] { return !router->isHolding(); }, 3000))
            faults << QStringLiteral("keys held: %1").arg(router->heldKeyCount());
        if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == closer->over; }, 1000))
            faults << QStringLiteral("active: ") + describe(QApplication::activeWindow());
        if (router->windowForKeysOfClosedWindow() != closer->over)
            faults << QStringLiteral("in front then: ") + describe(router->windowForKeysOfClosedWindow());
        // The control that takes the keys there: the one focused when the window came up, or
        // the one the case names (a transaction window hands the keys to the entry row).
        // A control disabled or hidden meanwhile has passed the focus on (the Review button once
        // nothing is left to review).
        QWidget* expected = c.keysGoTo                                                              ? c.keysGoTo(row)
                            : closer->overFocus && closer->overFocus->isVisible() && closer->overFocus->isEnabled()
                                ? closer->overFocus.data()
                                : closer->over->focusWidget();
        if (QApplication::focusWidget() != expected)
            faults << QStringLiteral("focus on ") + describe(QApplication::focusWidget()) + QStringLiteral(", expected on ")
                          + describe(expected);
        QStringList reached;
        for (const auto& [control, text] : closer->recorder->presses)
            if (text == QLatin1String("6"))
                reached << describe(control);
        if (reached != QStringList{describe(expected)})
            faults << QStringLiteral("the key typed at once reached: ") + (reached.isEmpty() ? QStringLiteral("nothing")
                                                                                               : reached.join(QStringLiteral(", ")));
        if (!faults.isEmpty())
            qInfo("%s", qPrintable(faults.join(QStringLiteral("; "))));
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 closed by %2, key at once sent to %3: ")
                                                   .arg(closer->windowClass, closing, closer->keyAtOnceTo)
                                               + faults.join(QStringLiteral("; "))));
    }
};

QM_TEST_MAIN(TestWindowClose)
#include "tst_windowclose.moc"
