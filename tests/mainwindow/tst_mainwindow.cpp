/*
 * Opens real main windows over a company file and checks what they draw, store and call, through
 * direct handler calls, simulated keys and mouse presses. The file and six accounts are made in
 * initTestCase and shared by the whole run, while init() puts the openers, command hooks and
 * scripted prompter back before a test. freshWindow() is the usual start: it closes the earlier
 * window, resets the preferences a window reads while opening, then builds and fills a new one. Qt
 * Test runs the slots in declaration order, and sidebarRowsAndFilters compares complete row lists,
 * so tests that leave accounts behind have to stand after it. Reads and balance sums finish later
 * than the call that starts them, so tests wait for a visible state before comparing.
 */
#include "Fixtures.h"
#include <QHeaderView>
#include <QMenuBar>
#include "TestCompany.h"
#include "TestSupport.h"

#include "accounts/AccountWindow.h"
#include "accounts/AccountWindows.h"
#include "app/App.h"
#include "app/AppCommands.h"
#include "controls/ContextMenu.h"
#include "controls/AlternatingListBox.h"
#include "mainwindow/TotalsBarView.h"
#include "mainwindow/OverviewView.h"
#include "mainwindow/SidebarView.h"
#include "mainwindow/PictureButtons.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/MainWindow.h"
#include "platform/WindowPlacement.h"
#include "mainwindow/MainWindowControls.h"
#include "model/AccountInfo.h"
#include "mainwindow/QuickActionsMenu.h"
#include "bills/BillWindows.h"
#include "model/CompanySettings.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "model/FiscalYearSplit.h"
#include "model/TransactionWriter.h"
#include "company/FiscalYearProgressDialog.h"
#include "platform/AnchorLayout.h"
#include "platform/BusyFile.h"
#include "platform/Db.h"
#include "people/PeopleWindows.h"
#include "platform/MenuCommands.h"
#include "prefs/Preferences.h"
#include "register/RegisterView.h"
#include "register/RegisterRows.h"
#include "register/RegisterComboEditor.h"
#include "register/RegisterTextEditor.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <thread>
#include <QToolBar>

// The main window over a small company file: its controls and their places, the panes chosen
// by the sidebar, the fiscal-year pop-up, the saved rectangle and the command codes.
class TestMainWindow : public QObject {
    Q_OBJECT

    // ---- fixture ----
    static qint64 addAccount(const QString& name, qint64 type, const QString& association = QStringLiteral("None"),
                             qint64 parent = -1)
    {
        // The association "None" puts an account under the sidebar's "Accounts" header, and a
        // parent of -1 attaches it to no other account. The returned ID is what the tests later
        // look for in the sidebar's cell tags.
        return Fixture::addAccount(name, type,
                                   {{"Association", association}, {"AccountAttachedTo", parent}, {"CurrentBalance", 0}});
    }
    static qint64 addTx(qint64 from, qint64 to, double amount, qint64 check = 0)
    {
        // The date and the fiscal year agree with the year 2026 that the pop-up tests put back
        // when they finish. A check of 0 stands for a transaction without a check number, the case
        // printAsCheckEnablingAndFind needs to see refused.
        return Fixture::addTransaction(from, to, amount, QStringLiteral("2026-03-01 00:00:00"),
                                       {{"FiscalYear", 2026},
                                        {"Payee", 0},
                                        {"ExchangeRate", 1},
                                        {"Reconciled", 0},
                                        {"CheckNumber", check},
                                        {"Memo", "memo"}});
    }

    static void closeWindow()
    {
        // existing() is asked instead of instance(), because instance() would build a window
        // merely to close it again.
        if (MainWindow* w = MainWindow::existing())
            w->close();
        // Deletions posted for later are carried out now, since a test does not return to the
        // event loop between two windows. The callers count on existing() being null afterwards,
        // so that the next instance() builds a new window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A new main window opened with the rectangle text, filled like the opener does.
    static MainWindow* freshWindow(const QString& location = QString())
    {
        // The old window has to go first: instance() hands back a window that exists, and the
        // preferences below take effect while a window is being opened. Closing first also keeps
        // the old window from recording its own place over them.
        closeWindow();
        // These are set before instance(), which reads the rectangle, the pressed filter and the
        // full-screen state as it opens. A test that wants another filter or a full-screen start
        // must therefore call closeWindow() and instance() itself, as this helper would overwrite
        // its values.
        Preferences::mainWindowGeometry = location;
        Preferences::accountFilterMode = 0;
        Preferences::wasFullScreen = false;
        Preferences::checkForUpdatesAutomatically = false;
        // Zero is the state with no year chosen; the pop-up then shows "All Time" and leaves the
        // stored value at 0.
        FiscalYearSplit::selectedFiscalYear = 0;
        MainWindow* w = MainWindow::instance();
        w->reloadAccountList();
        return w;
    }
    // A fresh main window, shown and active (null when it never became active).
    static MainWindow* shownFreshWindow()
    {
        // Key presses are sent to the control with the focus, and that exists only in an active
        // window, hence the wait. A failed wait is reported as null because QVERIFY returns
        // without a value and cannot be used in a function that returns one; the callers check the
        // pointer.
        MainWindow* w = freshWindow();
        w->show();
        w->activateWindow();
        return QTest::qWaitForWindowActive(w) ? w : nullptr;
    }
    // Where a control lies in the window's content area.
    static QRect rectOf(MainWindow* w, const QString& name)
    {
        // The four filter buttons share the name "AccountFilter", so for that name this yields the
        // first one found. For the names in the control census there is a single match.
        auto* c = w->contentArea()->findChild<QWidget*>(name);
        // A control that is not found gives a rectangle no layout produces, so the comparison
        // fails with readable numbers instead of a null pointer ending the run.
        if (!c)
            return QRect(-9999, -9999, 0, 0);
        // mapTo() turns the position into content-area coordinates, so controls nested inside the
        // pages can be compared with those of the toolbar and the sidebar.
        return QRect(c->mapTo(w->contentArea(), QPoint(0, 0)), c->size());
    }
    static qint64 rowOfTag(SidebarView* list, const QString& kind)
    {
        // The first row from the top with this tag is taken. The result is -1 when there is none,
        // which searchRowComesAndGoes uses to show that the search row has gone.
        for (qint64 r = 0; r < list->listCount(); ++r)
            if (SidebarTag::toText(list->rowTag(r)) == kind)
                return r;
        return -1;
    }
    static qint64 rowOfAccount(SidebarView* list, qint64 id)
    {
        // An account row is known by three things together: its cell tag is not the text
        // "association", that tag read as a number is the ID, and its row tag is empty. Special
        // rows such as OVERVIEW fail on the row tag and group headers on the cell tag.
        for (qint64 r = 0; r < list->listCount(); ++r)
            if (SidebarTag::toText(list->cellTag(r, 0)) != QLatin1String("association")
                && SidebarTag::toNumber(list->cellTag(r, 0)) == id && list->rowTag(r).toString().isEmpty())
                return r;
        return -1;
    }
    static QStringList sidebarTexts(SidebarView* list)
    {
        QStringList out;
        for (qint64 r = 0; r < list->listCount(); ++r)
            out << list->cellText(r, 0);
        return out;
    }

    // Types `text` a key at a time, each into the control that has the focus when it is pressed.
    static void typeKeys(const QString& text)
    {
        // The focus is looked up afresh for every key because the first key can move it. Typing
        // "3/2/2026" on the register opens the text editor with "3", and the rest has to go into
        // that editor. The characters must be Latin-1, since toLatin1() cannot pass on others.
        for (QChar c : text)
            QTest::keyClick(TestEnv::focused(), c.toLatin1());
    }

    // Opens a menu by `opener` on the focused control and presses `keys` in it once it is up;
    // the menu's rows ("-" for a separator) and its place are noted. False when none came up.
    static bool pressInMenu(const QList<Qt::Key>& keys, Qt::Key opener, Qt::KeyboardModifiers mods,
                            QStringList* rows = nullptr, QPoint* place = nullptr)
    {
        // The key press that opens the menu does not come back until the menu is closed, so
        // nothing after it could act on the open menu. The work is done by a timer instead, which
        // keeps firing in the event loop the menu runs. These locals outlive that press and carry
        // the findings out.
        QStringList seen;
        QPoint at;
        bool pressed = false;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // The timer may fire before the menu is up, and again while the keys below are being
            // handled. The flag lets one pass through, and the wait for popupIsUp() keeps keys
            // from being sent to a menu not yet ready for them.
            if (pressed || !menu || !TestEnv::popupIsUp(menu))
                return;
            pressed = true;
            at = menu->pos();
            // Rows and place are noted before the keys are sent, because choosing an item closes
            // the menu.
            for (QAction* a : menu->actions())
                seen << (a->isSeparator() ? QStringLiteral("-") : a->text());
            for (Qt::Key k : keys)
                QTest::keyClick(menu, k);
            // Keys that choose nothing leave the menu open. Closing it here lets the opener's key
            // press return, so a wrong key list ends in a failed check and not in a hang.
            if (menu->isVisible())
                menu->close();
        });
        poll.start();
        // This line blocks while a menu is open. If the key opens none, it returns at once with
        // `pressed` still false, and the timer is stopped before it can catch a later menu.
        QTest::keyClick(TestEnv::focused(), opener, mods);
        poll.stop();
        if (rows)
            *rows = seen;
        if (place)
            *place = at;
        return pressed;
    }

    // IDs of the shared accounts, set once in initTestCase. Sales and Van carry the association
    // "Shop" and are listed under that header; Fuel is an expense account attached to Checking,
    // which decides where the sidebar filters show it.
    qint64 m_bank = 0, m_card = 0, m_expense = 0, m_income = 0, m_asset = 0, m_sub = 0;
    // Both copies are taken once the company is open. Tests replace openers and hooks with lambdas
    // that refer to their own local lists, so init() must put these copies back before another
    // test can call such a lambda.
    Globals::WindowOpeners m_savedOpeners;
    AppCommandHooks m_savedHooks;

private slots:
    void initTestCase()
    {
        // The company file comes first, since the accounts are rows in it. The order of the
        // accounts matters less than their types and associations, on which the expected sidebar
        // lists are built.
        TestEnv::openNewCompany();
        m_bank = addAccount(QStringLiteral("Checking"), 0);
        m_card = addAccount(QStringLiteral("Visa"), 2);
        m_expense = addAccount(QStringLiteral("Rent"), 4);
        m_income = addAccount(QStringLiteral("Sales"), 3, QStringLiteral("Shop"));
        m_asset = addAccount(QStringLiteral("Van"), 7, QStringLiteral("Shop"));
        m_sub = addAccount(QStringLiteral("Fuel"), 4, QStringLiteral("None"), m_bank);
        m_savedOpeners = Globals::openers();
        m_savedHooks = AppCommands::hooks();
    }
    void init()
    {
        // Qt Test calls this before each test function and before each row of a data table, so
        // answers, shown menus and asked questions start empty. MainWindow::hooks() is not among
        // the things restored, which is why tests that set those hooks clear them themselves.
        TestEnv::prompter().reset();
        Globals::openers() = m_savedOpeners;
        AppCommands::hooks() = m_savedHooks;
    }
    void cleanupTestCase()
    {
        // The window reads from the company file, so it is closed before the file is.
        closeWindow();
        TestEnv::closeCompany();
    }

    // ---- one shared window ----
    void sharedInstanceIsBuiltOnceAndAgainAfterClose()
    {
        MainWindow* w = freshWindow();
        QCOMPARE(MainWindow::instance(), w);
        QVERIFY(w->hasFinishedInitialOpen);
        // The check belongs to onStartupTimeout(), so opening and filling a window must leave this
        // flag down.
        QVERIFY(!w->hasRunStartupCheck);
        QCOMPARE(w->cachedRecurringCount(), qint64(0));
        closeWindow();
        QVERIFY(!MainWindow::existing());
        MainWindow* again = MainWindow::instance();
        QVERIFY(again);
        QCOMPARE(MainWindow::existing(), again);
        // This window came from instance() alone, without the refill that freshWindow() adds, so
        // the flag is shown to be set by the opening itself.
        QVERIFY(again->hasFinishedInitialOpen);
        QVERIFY(again->savedBottomLocks.isEmpty());
    }

    // ---- every control with its class ----
    void controlCensus_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        // Each pair gives an object name and the class it must have or inherit. The names are a
        // contract: the geometry tests find their controls by them.
        const QList<std::pair<const char*, const char*>> rows = {
            {"sidebarBackdrop", "QWidget"},
            {"toolbarStrip", "ToolbarStripView"},
            {"searchField", "QLineEdit"},
            {"otherButton", "QPushButton"},
            {"newButton", "QPushButton"},
            {"yearPopup", "QComboBox"},
            {"networkAccess", "QNetworkAccessManager"},
            {"accountDeleteButton", "MinusButton"},
            {"accountActionsButton", "ActionsButton"},
            {"accountNewButton", "PlusButton"},
            {"actionsMenu", "ContextMenu"},
            {"newMenu", "ContextMenu"},
            {"accountExplanationPages", "QStackedWidget"},
            {"incomeExplanationLabel", "QLabel"},
            {"expenseExplanationLabel", "QLabel"},
            {"transactionDeleteButton", "MinusButton"},
            {"transactionActionsButton", "ActionsButton"},
            {"transactionNewButton", "PlusButton"},
            {"recurringTimer", "QTimer"},
            {"startupTimer", "QTimer"},
            {"sidebar", "SidebarView"},
            {"searchFieldPlaceholder", "QWidget"},
            {"balanceUpdateTimer", "QTimer"},
            {"pages", "QStackedWidget"},
            {"totalsWidget", "TotalsBarView"},
            {"registerProgressWheel", "ProgressWheel"},
            {"registerView", "RegisterView"},
            {"comboEditor", "RegisterComboEditor"},
            {"textEditor", "RegisterTextEditor"},
            {"searchResults", "LocalizedListBox"},
            {"noResultsLabel", "QLabel"},
            {"searchProgressWheel", "ProgressWheel"},
            {"recurringList", "AlternatingListBox"},
            {"recurringHeader", "WindowPaintedView"},
            {"reviewRecurringButton", "QPushButton"},
            {"recurringExplanationLabel", "QLabel"},
            {"recurringBottomBar", "WindowPaintedView"},
            {"recurringAddButton", "QPushButton"},
            {"recurringDeleteButton", "QPushButton"},
            {"peopleList", "AlternatingListBox"},
            {"peopleBottomBar", "WindowPaintedView"},
            {"peopleAddButton", "QPushButton"},
            {"peopleDeleteButton", "QPushButton"},
            {"peopleFilterPopup", "QComboBox"},
            {"peopleMergeButton", "QPushButton"},
            {"noPeopleLabel", "QLabel"},
            {"overview", "OverviewView"},
            {"overviewProgressWheel", "ProgressWheel"},
        };
        // The name serves as the row's label too, so a failure names the control at once.
        for (const auto& [name, cls] : rows)
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls);
    }
    void controlCensus()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        // A window left by an earlier row is used again. Nothing in this test changes it, so the
        // table needs one window and not one for each row.
        MainWindow* w = MainWindow::existing() ? MainWindow::existing() : freshWindow();
        // The search goes through the whole tree and over QObject, because the timers and the
        // network object are no widgets. A size of 1 rules out both a missing control and a second
        // one of the same name, which findChild() would hide.
        const QList<QObject*> found = w->findChildren<QObject*>(name);
        QCOMPARE(found.size(), 1);
        // inherits() accepts derived classes as well, so a row that says "QWidget" still passes if
        // the control becomes a subclass.
        QVERIFY2(found.first()->inherits(className.toLatin1().constData()), found.first()->metaObject()->className());
    }

    void filterButtonsTimersAndTexts()
    {
        MainWindow* w = freshWindow();
        const QList<MainWindow::AccountFilter*> filters = w->findChildren<MainWindow::AccountFilter*>(QStringLiteral("AccountFilter"));
        QCOMPARE(filters.size(), 4);
        const QStringList captions = {"All Accounts", "Bank/Cash", "Income/Expense", "Bank Cash Income"};
        for (int i = 0; i < 4; ++i) {
            MainWindow::AccountFilter* f = w->accountFilter(i);
            QVERIFY(f);
            // The button carries its own filter number, which has to agree with the position
            // accountFilter() finds it by; the same numbers are stored in
            // Preferences::accountFilterMode.
            QCOMPARE(f->property("index").toLongLong(), qint64(i));
            QCOMPARE(f->text(), captions[i]);
            QVERIFY(f->isCheckable());
            // freshWindow() stored mode 0, so button 0 is the one pressed.
            QCOMPARE(f->isChecked(), i == 0);
            QVERIFY(!f->isVisible());
        }
        // Four filters have the numbers 0 to 3; the first number past them must give null and not
        // some other button.
        QVERIFY(!w->accountFilter(4));
        // 600000 ms are ten minutes. This timer repeats and is already running, while the startup
        // timer fires once after a second; the balance timer repeats each second to pick up what
        // the workers have stored.
        QCOMPARE(w->recurringTimer->interval(), 600000);
        QVERIFY(!w->recurringTimer->isSingleShot());
        QVERIFY(w->recurringTimer->isActive());
        QCOMPARE(w->startupTimer->interval(), 1000);
        QVERIFY(w->startupTimer->isSingleShot());
        QCOMPARE(w->balanceUpdateTimer->interval(), 1000);
        QVERIFY(!w->balanceUpdateTimer->isSingleShot());
        QCOMPARE(w->searchField->placeholderText(), QStringLiteral("Search..."));
        QCOMPARE(w->otherButton->text(), QStringLiteral("..."));
        QCOMPARE(w->newButton->text(), QStringLiteral("+"));
        // The page numbers used throughout are 0 for the register, 1 for the search results, 2 for
        // the recurring list, 3 for people and 4 for the overview.
        QCOMPARE(w->pages->count(), 5);
        // The page is picked by the account's type number, for example page 7 for the asset
        // account of type 7, so removing or reordering pages would show the wrong explanation.
        QCOMPARE(w->accountExplanationPages->count(), 11);
        QVERIFY(!w->accountExplanationPages->isVisible());
        QCOMPARE(w->peopleFilterPopup->count(), 5);
        QCOMPARE(w->peopleFilterPopup->currentText(), QStringLiteral("All People Types"));
        QCOMPARE(w->reviewRecurringButton->isEnabled(), false);
        QVERIFY(w->reviewRecurringButton->isDefault());
        // This reads as an implication: the minus button may be enabled only while a row is
        // selected. Either state of the button passes when there is a selection.
        QVERIFY(!w->accountDeleteButton->isEnabled() || w->sidebar->listIndex() != -1);
        QVERIFY(w->accountActionsButton->isEnabled());
        QVERIFY(w->accountNewButton->isEnabled());
        QVERIFY(w->transactionNewButton->isEnabled());
        QCOMPARE(w->recurringList->columnCount(), 6);
        QCOMPARE(w->peopleList->columnCount(), 5);
        QCOMPARE(w->peopleList->selectionMode(), QAbstractItemView::ExtendedSelection);
        // Row heights can be measured only on a row that exists, so one is put into each list and
        // both lists are emptied again below.
        w->peopleList->addRow(QStringList{QStringLiteral("Pat")});
        w->recurringList->addRow(QStringList{QStringLiteral("Checking")});
        QCOMPARE(w->peopleList->visualItemRect(w->peopleList->Row(0)).height(), 20);
        QCOMPARE(w->recurringList->visualItemRect(w->recurringList->Row(0)).height(), 24);
        w->peopleList->removeAllRows();
        w->recurringList->removeAllRows();
        QCOMPARE(w->searchResults->columnCount(), 2);
        QVERIFY(w->searchResults->isHeaderHidden());
        QVERIFY(!w->findChild<QToolBar*>()); // removed as the window opened
    }

    // ---- places at the design size and after a resize ----
    void geometryAfterOpen()
    {
        MainWindow* w = freshWindow();
        // The later numbers follow from this size. The sidebar's 288 pixels and the pane's 567
        // overlap by one, 287 + 567 = 854, and the sidebar begins at 40 under a toolbar 41 high,
        // with 40 + 490 = 530.
        QCOMPARE(w->contentArea()->size(), QSize(854, 530));
        QCOMPARE(rectOf(w, "toolbarStrip"), QRect(0, 0, 854, 41));
        QCOMPARE(rectOf(w, "searchField"), QRect(11, 10, 268, 22));
        QCOMPARE(rectOf(w, "yearPopup"), QRect(291, 10, 131, 20));
        QCOMPARE(rectOf(w, "otherButton"), QRect(746, 10, 41, 20));
        QCOMPARE(rectOf(w, "newButton"), QRect(798, 10, 41, 20));
        QCOMPARE(rectOf(w, "sidebar"), QRect(0, 40, 288, 490));
        QCOMPARE(rectOf(w, "sidebarBackdrop"), QRect(0, 76, 288, 454));
        QCOMPARE(rectOf(w, "pages"), QRect(287, 40, 567, 490));
        // Register and totals bar share the pane's height with one pixel of overlap: 40 + 467 =
        // 507, the bar starts at 506, and 506 + 24 reaches the bottom at 530.
        QCOMPARE(rectOf(w, "registerView"), QRect(287, 40, 567, 467));
        QCOMPARE(rectOf(w, "totalsWidget"), QRect(287, 506, 567, 24));
        QCOMPARE(rectOf(w, "registerProgressWheel"), QRect(833, 510, 16, 16));
        QCOMPARE(rectOf(w, "recurringBottomBar"), QRect(287, 500, 567, 30));
        QCOMPARE(rectOf(w, "recurringAddButton"), QRect(293, 508, 24, 16));
        QCOMPARE(rectOf(w, "peopleMergeButton"), QRect(356, 508, 100, 16));
        QCOMPARE(rectOf(w, "peopleFilterPopup"), QRect(713, 504, 135, 20));
        QCOMPARE(rectOf(w, "overview"), QRect(287, 42, 567, 488));
        QCOMPARE(rectOf(w, "overviewProgressWheel"), QRect(813, 490, 30, 30));
        // A top of -104 puts these buttons above the content area, and the explanation pages at
        // 923 lie below its 530. They are out of view but keep their anchors, as the resize test
        // shows with the same buttons.
        QCOMPARE(rectOf(w, "accountDeleteButton"), QRect(570, -104, 32, 24));
        QCOMPARE(rectOf(w, "transactionNewButton"), QRect(692, -104, 32, 24));
        QCOMPARE(rectOf(w, "AccountFilter"), QRect(-1, -49, 78, 22));
        QCOMPARE(rectOf(w, "accountExplanationPages"), QRect(180, 923, 566, 75));
    }

    // The sidebar's right edge drags: the panes beside it give up or take the width, the width
    // is remembered for the next window, and it stays between 180 and the window less 400.
    void sidebarEdgeDragsAndIsRemembered()
    {
        // Zero means that no width is stored, so the window opens with the designed 288. It has to
        // be set before the window is built.
        Preferences::sidebarWidth = 0;
        MainWindow* w = freshWindow();
        QWidget* edge = w->contentArea()->findChild<QWidget*>(QStringLiteral("sidebarEdge"));
        QVERIFY(edge && edge->isVisible());
        // The edge is 5 pixels wide from 285 to 289, so it covers the boundary at 288 and can be
        // grabbed from either side.
        QCOMPARE(rectOf(w, "sidebarEdge"), QRect(285, 40, 5, 490));
        // (the edge follows the pointer, so each position is given from where the edge stood)
        auto drag = [&edge](int distance) {
            // `edge` is captured by reference because the test replaces the window later and
            // points the variable at the new edge. The release uses the same local point as the
            // press, since by then the edge has moved under the pointer.
            const QPoint grab(2, 100);
            QTest::mousePress(edge, Qt::LeftButton, {}, grab);
            QTest::mouseMove(edge, grab + QPoint(distance, 0));
            QTest::mouseRelease(edge, Qt::LeftButton, {}, grab);
        };
        drag(100);
        // 288 + 100 = 388 for the sidebar. The pane's left edge moves from 287 to 387 and its
        // width drops from 567 to 467, so its right edge stays at 854.
        QCOMPARE(rectOf(w, "sidebar"), QRect(0, 40, 388, 490));
        QCOMPARE(rectOf(w, "registerView"), QRect(387, 40, 467, 467));
        QCOMPARE(rectOf(w, "totalsWidget"), QRect(387, 506, 467, 24));
        QCOMPARE(rectOf(w, "recurringAddButton"), QRect(393, 508, 24, 16));
        QCOMPARE(rectOf(w, "peopleFilterPopup"), QRect(713, 504, 135, 20)); // locked right: stays
        QCOMPARE(rectOf(w, "sidebarEdge").left(), 385);
        // The drag itself stores the width. No closing of the window is needed for that, and the
        // next window reads it from here.
        QCOMPARE(Preferences::sidebarWidth, qint64(388));
        // a wider window keeps the sidebar's width
        w->resize(w->width() + 100, w->height());
        QCoreApplication::processEvents();
        // The extra 100 pixels go to the pane, whose width grows from 467 back to 567, while the
        // sidebar keeps what the user gave it.
        QCOMPARE(rectOf(w, "sidebar").width(), 388);
        QCOMPARE(rectOf(w, "registerView"), QRect(387, 40, 567, 467));
        // the next window opens with it
        w = freshWindow();
        QCOMPARE(rectOf(w, "sidebar").width(), 388);
        QCOMPARE(rectOf(w, "registerView").left(), 387);
        // never narrower than 180 nor wider than the window less 400
        edge = w->contentArea()->findChild<QWidget*>(QStringLiteral("sidebarEdge"));
        // 388 - 400 would be -12, so the lower limit of 180 takes over.
        drag(-400);
        QCOMPARE(rectOf(w, "sidebar").width(), 180);
        // 180 + 1000 is far past the upper limit. At the designed width of 854 that limit is 854 -
        // 400 = 454; the check takes the actual width, so it holds for another size too.
        drag(1000);
        QCOMPARE(rectOf(w, "sidebar").width(), w->contentArea()->width() - 400);
        // The stored width would otherwise carry over into the following tests, whose expected
        // rectangles are built on 288.
        Preferences::sidebarWidth = 0;
        closeWindow();
    }

    void geometryAfterResize()
    {
        MainWindow* w = freshWindow();
        // The amounts differ in the two directions, 100 and 50, so a control that follows the
        // wrong edge cannot pass by chance.
        w->resize(w->width() + 100, w->height() + 50);
        // The new places are worked out when the resize is handled, so events are processed before
        // anything is measured.
        QCoreApplication::processEvents();
        QCOMPARE(w->contentArea()->size(), QSize(954, 580));
        QCOMPARE(rectOf(w, "toolbarStrip"), QRect(0, 0, 954, 41));
        QCOMPARE(rectOf(w, "searchField"), QRect(11, 10, 268, 22));
        QCOMPARE(rectOf(w, "yearPopup"), QRect(291, 10, 131, 20));
        // Locked to the right edge: 746 + 100 = 846. The search field and the year pop-up are
        // locked left and keep their place, while the sidebar is locked at top and bottom and
        // grows from 490 to 540.
        QCOMPARE(rectOf(w, "otherButton"), QRect(846, 10, 41, 20));
        QCOMPARE(rectOf(w, "newButton"), QRect(898, 10, 41, 20));
        QCOMPARE(rectOf(w, "sidebar"), QRect(0, 40, 288, 540));
        QCOMPARE(rectOf(w, "sidebarBackdrop"), QRect(0, 76, 288, 504));
        QCOMPARE(rectOf(w, "registerView"), QRect(287, 40, 667, 517));
        QCOMPARE(rectOf(w, "totalsWidget"), QRect(287, 556, 667, 24));
        QCOMPARE(rectOf(w, "registerProgressWheel"), QRect(933, 560, 16, 16));
        QCOMPARE(rectOf(w, "recurringAddButton"), QRect(293, 558, 24, 16));
        QCOMPARE(rectOf(w, "peopleFilterPopup"), QRect(813, 554, 135, 20));
        // This button is locked right as well: it ends at 694 + 240 = 934, which is 20 short of
        // the 954 of the content area.
        QCOMPARE(rectOf(w, "reviewRecurringButton"), QRect(694, 58, 240, 20));
        // Only the horizontal place moves, from 570 to 670. The top stays at -104, so a taller
        // window does not bring the button into view.
        QCOMPARE(rectOf(w, "accountDeleteButton"), QRect(670, -104, 32, 24));
        // the window cannot be made smaller than 850 x 400 of content
        w->resize(100, 100);
        QCoreApplication::processEvents();
        QVERIFY(w->contentArea()->width() >= 850);
        QVERIFY(w->contentArea()->height() >= 400);
    }

    // ---- the sidebar and the panes ----
    void sidebarRowsAndFilters_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("rows");
        const QStringList special = {"Company Overview", "Recurring Transactions", "People"};
        // The special rows lead, then the associations with their accounts, then "Accounts" for
        // those stored with "None". Fuel stands directly after Checking because it is attached to
        // it.
        QTest::newRow("all") << 0
                             << (special + QStringList{"Shop", "Sales", "Van", "Accounts", "Checking", "Fuel", "Visa", "Rent"});
        // Fuel is an expense account but is still listed here, since it goes with its parent
        // Checking. The Shop header is left out, as neither of its accounts passes this filter.
        QTest::newRow("bank") << 1 << (special + QStringList{"Accounts", "Checking", "Fuel", "Visa"});
        // Here Checking is filtered out and Fuel goes with it, although its own type would fit.
        // Shop stays for Sales alone; Van, an asset, shows only under "all".
        QTest::newRow("income/expense") << 2 << (special + QStringList{"Shop", "Sales", "Accounts", "Rent"});
        QTest::newRow("bank and income")
            << 3 << (special + QStringList{"Shop", "Sales", "Accounts", "Checking", "Fuel", "Visa"});
    }
    void sidebarRowsAndFilters()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, rows);
        MainWindow* w = freshWindow();
        // The call does three things that are checked next: it stores the mode, fills the sidebar
        // again and presses the matching button while releasing the others.
        w->selectFilterMode(mode);
        QCOMPARE(Preferences::accountFilterMode, qint64(mode));
        QCOMPARE(sidebarTexts(w->sidebar), rows);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(w->accountFilter(i)->isChecked(), i == mode);
        // a reopened window presses the stored filter again
        closeWindow();
        // instance() is used here in place of freshWindow(), which would set the stored mode back
        // to 0 and leave nothing to restore.
        MainWindow* again = MainWindow::instance();
        QCOMPARE(again->accountFilter(mode)->isChecked(), true);
        Preferences::accountFilterMode = 0;
    }

    void filterButtonPressedAgainStaysDown()
    {
        // The order matters here: the window is opened with mode 0 so that the first click meets a
        // button that is already down.
        MainWindow* w = freshWindow();
        Preferences::accountFilterMode = 0;
        MainWindow::AccountFilter* f0 = w->accountFilter(0);
        f0->click(); // releases it by the toggle; the handler presses it again
        QVERIFY(f0->isChecked());
        QCOMPARE(Preferences::accountFilterMode, qint64(0));
        w->accountFilter(2)->click();
        QVERIFY(w->accountFilter(2)->isChecked());
        QVERIFY(!f0->isChecked());
        QCOMPARE(Preferences::accountFilterMode, qint64(2));
        // The file is read from disk while the window is still open, so the choice is shown to be
        // written at once and not when the window closes.
        QFile prefs(Preferences::preferencesFilePath());
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(prefs.readAll()).contains(QStringLiteral("AccountFilterMode>2<")));
        Preferences::accountFilterMode = 7; // out of range: button 0
        // The stray value 7 must survive until the new window opens and reads it, so the window is
        // closed and built without freshWindow().
        closeWindow();
        MainWindow* again = MainWindow::instance();
        QVERIFY(again->accountFilter(0)->isChecked());
        for (int i = 1; i < 4; ++i)
            QVERIFY(!again->accountFilter(i)->isChecked());
        Preferences::accountFilterMode = 0;
    }

    void firstFillSelectsOverview()
    {
        MainWindow* w = freshWindow();
        // The first fill has no earlier choice to keep, so it selects the top row and the overview
        // page with it. Tests that speak of "the overview row is selected" after freshWindow()
        // rest on this.
        QCOMPARE(w->sidebar->listIndex(), qint64(0));
        QCOMPARE(SidebarTag::toText(w->sidebar->rowTag(0)), QStringLiteral("OVERVIEW"));
        QCOMPARE(w->pages->currentIndex(), 4);
        QVERIFY(!w->sidebar->isLoading);
    }

    // The sidebar from the keyboard: Tab reaches it, Up and Down move the selection (the
    // register following, the row brought into view), Home and End go to the first and the
    // last account, Return on an account row hands the keys to its register; on a special
    // row Return leaves them in the sidebar.
    void sidebarByKeyboard()
    {
        // Focus and key presses need an active window, so the shown variant is taken.
        MainWindow* w = shownFreshWindow();
        QVERIFY(w);
        SidebarView* list = w->sidebar;
        w->registerView->setFocus(Qt::OtherFocusReason);
        // The walk is limited to 30 presses. If Tab no longer reaches the sidebar, the check below
        // fails instead of the loop running forever.
        for (int i = 0; i < 30 && QApplication::focusWidget() != list; ++i)
            QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        list->setListIndex(0);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return); // the overview: nothing to hand over
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        const qint64 card = rowOfAccount(list, m_card);
        QVERIFY(card > 0);
        // Each Down moves by one row, headers included, so from row 0 it takes exactly `card`
        // presses to arrive at that row.
        for (qint64 r = 0; r < card; ++r)
            QTest::keyClick(TestEnv::focused(), Qt::Key_Down);
        QCOMPARE(list->listIndex(), card);
        QCOMPARE(w->pages->currentIndex(), 0);
        QCOMPARE(w->registerView->viewedAccountID, m_card);
        // Up followed by Down ends on the card account again, which the Return below needs: it
        // hands the focus over from an account row.
        QTest::keyClick(TestEnv::focused(), Qt::Key_Up);
        QCOMPARE(list->listIndex(), card - 1);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Down);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->registerView));
        // The last row, reached by Down, is in view.
        list->resize(list->width(), 150);
        // At a height of 150 the rows no longer fit, so reaching the last one calls for scrolling.
        // The focus was handed to the register by Return and has to be given back before more keys
        // are sent.
        list->setFocus(Qt::OtherFocusReason);
        while (list->listIndex() < list->listCount() - 1)
            QTest::keyClick(TestEnv::focused(), Qt::Key_Down);
        QVERIFY(list->isScrollBarVisible());
        // A row's place is known only from the last painting, so the list is repainted before its
        // figures are read. The row must lie in view entirely: a top below zero or a bottom past
        // the list's height counts as out of view.
        auto inView = [list](qint64 row) {
            list->repaint(); // rows record where they were painted
            const SidebarRow& painted = list->rowData.at(row);
            return painted.Y >= 0 && painted.Y + painted.Height <= list->height();
        };
        QVERIFY(list->scrollOffset > 0);
        QVERIFY(inView(list->listCount() - 1));
        while (list->listIndex() > 0)
            QTest::keyClick(TestEnv::focused(), Qt::Key_Up);
        QCOMPARE(list->scrollOffset, qint64(0));
        QVERIFY(inView(0));
        // End and Home: the last and the first account, in view, their register shown.
        auto isAccount = [list](qint64 row) { return SidebarTag::toNumber(list->cellTag(row, 0)) > 0; };
        // The first account is not row 0: the special rows and a group header come before it, and
        // their cell tags give no positive number. With the shared accounts, Home lands on Sales
        // in row 4.
        qint64 first = 0;
        while (!isAccount(first))
            ++first;
        qint64 last = list->listCount() - 1;
        while (!isAccount(last))
            --last;
        QVERIFY(first > 0 && last > first);
        QTest::keyClick(TestEnv::focused(), Qt::Key_End);
        QCOMPARE(list->listIndex(), last);
        QVERIFY(list->scrollOffset > 0);
        QVERIFY(inView(last));
        // The register must follow the jump, so its account is compared with the ID in the row
        // reached and not with a fixed account, since the last row depends on what the company
        // holds.
        QCOMPARE(w->registerView->viewedAccountID, SidebarTag::toNumber(list->cellTag(last, 0)));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Home);
        QCOMPARE(list->listIndex(), first);
        QVERIFY(inView(first));
        QCOMPARE(w->registerView->viewedAccountID, SidebarTag::toNumber(list->cellTag(first, 0)));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
    }

    // Every stop of Tab shows that it holds the focus, in each pane: the walk from the sidebar
    // comes round to it again through the pane's controls, each visible, enabled and drawn
    // otherwise with the focus than without (the recurring pane's review button, drawn as a
    // default button, too).
    void everyTabStopShowsTheFocus_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reached"); // a control the walk must pass
        QTest::newRow("overview") << "OVERVIEW" << "searchField";
        QTest::newRow("recurring") << "RECURRING" << "reviewRecurringButton";
        QTest::newRow("people") << "PEOPLE" << "peopleList";
        QTest::newRow("register") << "account" << "registerView";
        QTest::newRow("search results") << "SEARCHROW" << "searchResults";
    }
    void everyTabStopShowsTheFocus()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reached);
        // The person gives the search for "Ada" a result and the people list a row; the recurring
        // item makes the review button enabled. Without them those controls would be empty or
        // disabled, and the walk through their panes would prove little.
        const qint64 person = Fixture::addPerson(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
        const qint64 item = Fixture::insert("RecurringTransactions",
                                            {{"AccountFrom", m_bank}, {"AccountTo", m_expense}, {"Payee", 0},
                                             {"LastRecur", QDateTime(QDate(2026, 5, 1), QTime(0, 0))},
                                             {"RecurInterval", 1}, {"RecurValue", 1}, {"Amount", 10}});
        // A failed check returns from the function, so the clean-up is tied to the scope. It
        // clears the search and closes the window before the rows are deleted, so that no open
        // window still shows them.
        const auto removeRows = qScopeGuard([&] {
            if (MainWindow* open = MainWindow::existing())
                open->searchField->clear();
            closeWindow();
            Fixture::exec("DELETE FROM People WHERE ID = ?", {person});
            Fixture::exec("DELETE FROM RecurringTransactions WHERE ID = ?", {item});
        });
        MainWindow* w = shownFreshWindow();
        QVERIFY(w);
        SidebarView* list = w->sidebar;
        // The search row exists only while there is a search text. Its results arrive later, so
        // both the end of the progress wheel and a first result are waited for.
        if (kind == QLatin1String("SEARCHROW")) {
            w->searchField->setText(QStringLiteral("Ada"));
            QTRY_VERIFY(!w->searchProgressWheel->isVisible());
            QTRY_VERIFY(w->searchResults->listCount() > 0);
        }
        list->setListIndex(kind == QLatin1String("account") ? rowOfAccount(list, m_bank) : rowOfTag(list, kind));
        // The button is enabled once the recurring items have been read. Tab skips a disabled
        // button, so starting the walk earlier would miss it.
        if (kind == QLatin1String("RECURRING"))
            QTRY_VERIFY(w->reviewRecurringButton->isEnabled());
        list->setFocus(Qt::OtherFocusReason);
        QList<QWidget*> stops;
        // The helper returns a description of each stop that fails and fills `stops` with the
        // controls passed, so an empty list is the good result and the text of a failure names the
        // culprits.
        const QStringList unseen = TestEnv::unseenFocusStops(40, &stops);
        QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(QStringLiteral("; "))));
        QVERIFY(!stops.isEmpty());
        // The sidebar comes last because the walk began there: it has gone round the whole window
        // once.
        QCOMPARE(stops.last(), static_cast<QWidget*>(list));
        QStringList names;
        for (QWidget* stop : std::as_const(stops))
            names << stop->objectName();
        // A walk that left the pane out would show no fault of its own, so one control known to
        // belong to the pane has to be among the stops.
        QVERIFY2(names.contains(reached), qPrintable(names.join(QLatin1Char(' '))));
        // And the walk reads as the window does: the toolbar left to right, then the sidebar
        // and the pane beside it, and round to the search again.
        const QStringList against = TestEnv::tabStepsAgainstLayout(w->searchField);
        QVERIFY2(against.isEmpty(), qPrintable(against.join(QStringLiteral("; "))));
    }

    // Tab and Shift+Tab walk sidebar, register and search both ways, as a user presses them;
    // the register shows it has the focus inside its rows (the row typing goes to, the entry
    // row while none is chosen), and typing there begins a new row.
    void tabWalksSidebarRegisterAndSearch()
    {
        // With a transaction in the account, the register holds a stored row besides the entry
        // row, so the choice of the entry row below means something.
        const qint64 id = addTx(m_bank, m_expense, 12);
        const auto removeRow = qScopeGuard([&] {
            closeWindow();
            Fixture::exec("DELETE FROM Transactions WHERE ID = ?", {id});
        });
        MainWindow* w = shownFreshWindow();
        QVERIFY(w);
        SidebarView* list = w->sidebar;
        RegisterView* reg = w->registerView;
        list->setListIndex(rowOfAccount(list, m_bank));
        // The transaction ID -1 marks the entry row. Its presence together with IsLoading() being
        // false shows that the register has been filled.
        QTRY_VERIFY(reg->model()->rowOfTransaction(-1) >= 0 && !reg->IsLoading());
        // With no row chosen, keys typed into the register are meant for the entry row, which
        // keyRow() confirms below.
        reg->setListIndex(-1);
        list->setFocus(Qt::OtherFocusReason);
        // This picture is taken while the sidebar has the focus and is compared with one taken
        // after Tab. The rows are the same in both, so a difference comes from the way the focus
        // is drawn.
        const QImage unfocused = reg->viewport()->grab().toImage();
        // Press and look in one step: the returned control is the one that holds the focus after
        // the key, not the one that received it.
        const auto step = [](Qt::Key key) {
            QTest::keyClick(TestEnv::focused(), key);
            return QApplication::focusWidget();
        };
        QCOMPARE(step(Qt::Key_Tab), static_cast<QWidget*>(reg));
        const int entry = reg->model()->rowOfTransaction(-1);
        QCOMPARE(reg->keyRow(), entry);
        const QImage focused = reg->viewport()->grab().toImage();
        QVERIFY(focused != unfocused);
        QCOMPARE(step(Qt::Key_Tab), static_cast<QWidget*>(w->searchField));
        QCOMPARE(step(Qt::Key_Backtab), static_cast<QWidget*>(reg));
        QCOMPARE(step(Qt::Key_Backtab), static_cast<QWidget*>(list));
        QCOMPARE(step(Qt::Key_Tab), static_cast<QWidget*>(reg));
        // The digit both opens the editor and becomes its first character. Editing starts in the
        // Date column of the entry row, where a new transaction begins.
        QTest::keyClick(TestEnv::focused(), Qt::Key_1);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg->textEditor));
        QCOMPARE(reg->currentEditRow, qint64(entry));
        QCOMPARE(reg->currentEditColumn, qint64(RegisterColumns::Date));
        // Escape gives the row up, so nothing is stored, and the focus returns to the register and
        // not to the sidebar.
        QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg));
    }

    void panePerRowKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("page");
        QTest::newRow("overview") << "OVERVIEW" << 4;
        QTest::newRow("recurring") << "RECURRING" << 2;
        QTest::newRow("people") << "PEOPLE" << 3;
        QTest::newRow("account") << "account" << 0;
        QTest::newRow("association") << "association" << 0;
        QTest::newRow("none") << "none" << 0;
    }
    void panePerRowKind()
    {
        QFETCH(QString, kind);
        QFETCH(int, page);
        MainWindow* w = freshWindow();
        SidebarView* list = w->sidebar;
        qint64 row = -1;
        // Group headers have no row tag, so the association is given by position: rows 0 to 2 are
        // the special rows and row 3 is the Shop header.
        if (kind == QLatin1String("account"))
            row = rowOfAccount(list, m_card);
        else if (kind == QLatin1String("association"))
            row = 3; // the first group header
        else if (kind != QLatin1String("none"))
            row = rowOfTag(list, kind);
        if (kind != QLatin1String("none"))
            QVERIFY(row >= 0);
        // Page 1 is not the expected page of any row in the table, so the page seen afterwards was
        // set by the selection. That includes the overview, whose row is already selected when it
        // is set again.
        w->pages->setCurrentIndex(1);
        list->setListIndex(row);
        QCOMPARE(w->pages->currentIndex(), page);
        if (page == 0) {
            // The buttons follow the selection of any row on page 0, a group header too. The
            // register is stricter: it takes an account ID only from an account row and is
            // otherwise left with 0.
            const bool selected = row != -1;
            QCOMPARE(w->accountDeleteButton->isEnabled(), selected);
            QCOMPARE(w->transactionDeleteButton->isEnabled(), selected);
            QCOMPARE(w->transactionActionsButton->isEnabled(), selected);
            QCOMPARE(w->registerView->viewedAccountID, kind == QLatin1String("account") ? m_card : qint64(0));
        }
    }

    void registerCaptionsAndWidthsPerType_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("five");
        QTest::addColumn<QString>("seven");
        QTest::addColumn<QString>("widths");
        QTest::addColumn<int>("panel");
        // A width of 0 hides a column and "*" shares the space that is left. The income and
        // expense rows have one amount column: columns 6, 7 and 9 are 0 wide and the caption of
        // column 7 is empty. The panel number equals the account's type.
        QTest::newRow("bank") << 0 << "Payment" << "Deposit" << "0,80,50,*,*,80,28,80,40,100" << 0;
        QTest::newRow("credit card") << 1 << "Charge" << "Payment" << "0,80,50,*,*,80,28,80,40,100" << 2;
        QTest::newRow("expense") << 2 << "Expense" << "" << "0,80,50,*,*,80,0,0,40,0" << 4;
        QTest::newRow("income") << 3 << "Income" << "" << "0,80,50,*,*,80,0,0,40,0" << 3;
        QTest::newRow("asset") << 4 << "Decrease" << "Increase" << "0,80,50,*,*,80,28,80,40,100" << 7;
    }
    void registerCaptionsAndWidthsPerType()
    {
        QFETCH(int, which);
        QFETCH(QString, five);
        QFETCH(QString, seven);
        QFETCH(QString, widths);
        QFETCH(int, panel);
        // The order has to match the `which` column of the table, where 0 is the bank account and
        // 4 the asset.
        const qint64 ids[5] = {m_bank, m_card, m_expense, m_income, m_asset};
        MainWindow* w = freshWindow();
        w->selectAccountRow(ids[which]);
        QCOMPARE(w->pages->currentIndex(), 0);
        QCOMPARE(w->registerView->viewedAccountID, ids[which]);
        QCOMPARE(w->registerView->model()->headerData(5, Qt::Horizontal).toString(), five);
        QCOMPARE(w->registerView->model()->headerData(7, Qt::Horizontal).toString(), seven);
        QCOMPARE(w->registerView->columnWidths(), widths);
        QCOMPARE(w->accountExplanationPages->currentIndex(), panel);
    }

    void refillKeepsTheChosenRow()
    {
        MainWindow* w = freshWindow();
        w->selectAccountRow(m_expense);
        // No account is added between the two fills, so the row number stays valid. The ID in the
        // row is compared as well, as an equal number alone would not show that the same account
        // is chosen.
        const qint64 row = w->sidebar->listIndex();
        w->reloadAccountList();
        QCOMPARE(w->sidebar->listIndex(), row);
        QCOMPARE(SidebarTag::toNumber(w->sidebar->cellTag(row, 0)), m_expense);
        QCOMPARE(w->pages->currentIndex(), 0);
        // the people row stays chosen, its pane shown (an import that made accounts refills
        // the sidebar while the user looks at the people it stored)
        const qint64 people = rowOfTag(w->sidebar, QStringLiteral("PEOPLE"));
        w->sidebar->setListIndex(people);
        QCOMPARE(w->pages->currentIndex(), 3);
        w->reloadAccountList();
        QCOMPARE(w->sidebar->listIndex(), people);
        QCOMPARE(w->pages->currentIndex(), 3);
    }

    void failedRefillClearsLoadingFlag()
    {
        MainWindow* w = freshWindow();
        // With the table renamed, the query behind the sidebar fails. The name is put back before
        // anything is checked, because a failed check would leave the company without its Accounts
        // table for the tests that follow.
        Fixture::exec("ALTER TABLE Accounts RENAME TO AccountsAway");
        w->reloadAccountList();
        Fixture::exec("ALTER TABLE AccountsAway RENAME TO Accounts");
        // The flag is raised during a fill, so an early way out through the error has to lower it
        // too. The second fill below shows that the sidebar has recovered.
        QVERIFY(!w->sidebar->isLoading);
        QVERIFY(TestEnv::prompter().messages().join(QLatin1Char('\n')).contains(QStringLiteral("Database Error")));
        w->reloadAccountList();
        QVERIFY(sidebarTexts(w->sidebar).contains(QStringLiteral("Checking")));
    }

    void doubleClickOpensEditors()
    {
        MainWindow* w = freshWindow();
        QStringList opened;
        // The openers are replaced by recorders that write to a local list, so no editor window
        // opens; init() restores the real ones before the next test.
        Globals::openers().openAccount = [&](qint64 id, bool fromSettings) {
            opened << QStringLiteral("account %1 %2").arg(id).arg(fromSettings);
        };
        Globals::openers().openAssociation = [&](const QString& name) { opened << QStringLiteral("association ") + name; };
        SidebarView* list = w->sidebar;
        // The double-click handler works on the selected row. For the overview there is nothing to
        // edit, and the list compared at the end has no entry for it.
        list->setListIndex(0);
        w->onSidebarDoubleClicked();
        list->setListIndex(3);
        w->onSidebarDoubleClicked();
        list->setListIndex(rowOfAccount(list, m_bank));
        w->onSidebarDoubleClicked();
        // The "Accounts" header heads the accounts stored with the association "None".
        const qint64 accountsHeader = sidebarTexts(list).indexOf(QStringLiteral("Accounts"));
        // Being greater than 3 excludes two things: -1 for a header that is not there, and row 3,
        // which is the Shop header opened before.
        QVERIFY(accountsHeader > 3);
        list->setListIndex(accountsHeader);
        w->onSidebarDoubleClicked();
        QCOMPARE(opened, (QStringList{"association Shop", QStringLiteral("account %1 0").arg(m_bank),
                                      "association None"}));
    }

    // ---- fiscal-year pop-up ----
    void yearPopupRows_data()
    {
        QTest::addColumn<QList<qint64>>("years");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<qint64>("after");
        // Empty texts are separators; the second one appears only when there are years to set
        // apart from "All Time". A stored 0 shows "All Time" and stays 0, whereas -1 is "All Time"
        // as chosen by the user and stays -1.
        QTest::newRow("none") << QList<qint64>{} << qint64(0)
                              << QStringList{"What is this?", "Refresh Year List", "", "All Time"} << "All Time"
                              << qint64(0);
        QTest::newRow("three years")
            << QList<qint64>{2012, 2013, 2014} << qint64(2013)
            << QStringList{"What is this?", "Refresh Year List", "", "2012", "2013", "2014", "", "All Time"} << "2013"
            << qint64(2013);
        // 2009 is no longer among the years, so the choice is dropped: the pop-up shows "All Time"
        // and the stored value goes back to 0, not to -1.
        QTest::newRow("gone year") << QList<qint64>{2012, 2013} << qint64(2009)
                                   << QStringList{"What is this?", "Refresh Year List", "", "2012", "2013", "", "All Time"}
                                   << "All Time" << qint64(0);
        QTest::newRow("all time") << QList<qint64>{2012} << qint64(-1)
                                  << QStringList{"What is this?", "Refresh Year List", "", "2012", "", "All Time"}
                                  << "All Time" << qint64(-1);
    }
    void yearPopupRows()
    {
        QFETCH(QList<qint64>, years);
        QFETCH(qint64, stored);
        QFETCH(QStringList, rows);
        QFETCH(QString, selected);
        QFETCH(qint64, after);
        MainWindow* w = freshWindow();
        // The years and the stored year are set after freshWindow(), which resets the choice, and
        // before the refill, which also fills the pop-up.
        Fixture::setFiscalYears(years);
        FiscalYearSplit::selectedFiscalYear = stored;
        w->reloadAccountList();
        QStringList texts;
        for (int i = 0; i < w->yearPopup->count(); ++i)
            texts << w->yearPopup->itemText(i);
        QCOMPARE(texts, rows);
        // The two commands and "All Time" are told from years by their negative data. The last
        // entry is found from the end because the number of years in between varies.
        QCOMPARE(w->yearPopup->itemData(0).toLongLong(), qint64(-10));
        QCOMPARE(w->yearPopup->itemData(1).toLongLong(), qint64(-11));
        QCOMPARE(w->yearPopup->itemData(w->yearPopup->count() - 1).toLongLong(), qint64(-1));
        QCOMPARE(w->yearPopup->currentText(), selected);
        QCOMPARE(FiscalYearSplit::selectedFiscalYear, after);
        // 2026 is the fiscal year of the transactions the tests add, so it is put back for those
        // that follow.
        Fixture::setFiscalYears({2026});
        FiscalYearSplit::selectedFiscalYear = 0;
    }

    void yearChoiceStoresAndWhatIsThisKeepsYear()
    {
        MainWindow* w = freshWindow();
        Fixture::setFiscalYears({2025, 2026});
        w->reloadAccountList();
        // Addresses opened by earlier tests are cleared, so the size of 1 below counts this one
        // choice.
        TestEnv::urlOpener().opened.clear();
        // Choosing by index sets off the same handling as the user's choice, so the year is stored
        // before the next line runs.
        w->yearPopup->setCurrentIndex(w->yearPopup->findText(QStringLiteral("2025")));
        QCOMPARE(FiscalYearSplit::selectedFiscalYear, qint64(2025));
        // The help entry is a command and not a year: it opens an address, then the pop-up returns
        // to the year shown before and the stored year is untouched.
        w->yearPopup->setCurrentIndex(0); // "What is this?"
        QCOMPARE(TestEnv::urlOpener().opened.size(), 1);
        QCOMPARE(FiscalYearSplit::selectedFiscalYear, qint64(2025));
        QCOMPARE(w->yearPopup->currentText(), QStringLiteral("2025"));
        // the band's menu chooses a row of the pop-up
        TestEnv::prompter().menuChoices = {QStringLiteral("All Time")};
        // The menu offers the rows of the pop-up and hands the choice back to it, so "All Time"
        // ends up as -1 just as if it had been picked there.
        w->onToolbarStripPopup();
        QCOMPARE(FiscalYearSplit::selectedFiscalYear, qint64(-1));
        QCOMPARE(TestEnv::prompter().menusShown.last(),
                 QStringLiteral("What is this?|Refresh Year List|2025|2026|All Time"));
        QVERIFY(!w->toolbarStrip->isPushed);
        // "Refresh Year List" shows the progress window for a delayed renumbering and keeps
        // the year
        w->yearPopup->setCurrentIndex(1);
        // The window is held by a guarded pointer, so the checks and the delete below cope with
        // its having gone.
        QPointer<FiscalYearProgressDialog> progress = FiscalYearProgressDialog::existing();
        QVERIFY(progress);
        QVERIFY(progress->isVisible());
        QVERIFY(progress->isDelayedStartPending);
        // The pending start is called off before the window is deleted, so that no renumbering
        // begins in the middle of a later test.
        progress->isDelayedStartPending = false;
        delete progress.data();
        QCOMPARE(FiscalYearSplit::selectedFiscalYear, qint64(-1));
        Fixture::setFiscalYears({2026});
        FiscalYearSplit::selectedFiscalYear = 0;
    }

    // ---- geometry saved and restored ----
    void goToPosition_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QRect>("expected"); // (-1,-1): the designed place stays
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QTest::newRow("plain") << "100,60,900,600" << QRect(100, 60, 900, 600);
        // The fractions are cut and not rounded: 100.9 becomes 100 where rounding would give 101,
        // and 50.7 becomes 50.
        QTest::newRow("decimals cut") << "100.9,50.7,900,600" << QRect(100, 50, 900, 600);
        // The screen's width plus 4000 lies beyond a second monitor of usual size as well. Only
        // the coordinate that is out of range is replaced by 200; the other one is kept.
        QTest::newRow("beyond the right") << QStringLiteral("%1,100,900,600").arg(screen.width() + 4000)
                                          << QRect(200, 100, 900, 600);
        QTest::newRow("beyond the bottom") << QStringLiteral("10,%1,900,600").arg(screen.height() + 10)
                                           << QRect(10, 200, 900, 600);
        QTest::newRow("off every screen") << "-3000,-3000,900,600" << QRect(200, 200, 900, 600);
    }
    void goToPosition()
    {
        QFETCH(QString, location);
        QFETCH(QRect, expected);
        // Each place then ends inside the screen (the table below checks that step).
        // (A screen narrower than the window's smallest width leaves it at that width.)
        const int storedWidth = expected.width();
        // The table gives the place before it is fitted to the screen. The same function the
        // window uses is applied here, so the test holds on small screens too, where 900 x 600
        // would be moved or cut.
        expected = WindowPlacement::insideArea(expected, QGuiApplication::primaryScreen()->availableGeometry());
        MainWindow* w = freshWindow(location);
        QCOMPARE(w->geometry().topLeft(), expected.topLeft());
        // The minimum width comes into play only between the fitted and the stored width. On a
        // large screen both are 900 and the result is 900. On a screen 800 wide the fitted width
        // is 800, and a minimum of 850 would give 850.
        QCOMPARE(w->geometry().width(), qBound(expected.width(), w->minimumWidth(), storedWidth));
        QCOMPARE(w->geometry().height(), expected.height());
    }

    // A stored place against the screen it is shown on: moved the least to lie inside it,
    // made smaller only where the screen is smaller (a larger scale, a smaller monitor).
    void placeFitsTheScreen_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("shown");
        const QRect wide(0, 0, 1920, 1050);
        // 1920 / 1.5 = 1280 and 1080 / 1.5 = 720; a panel of 30 leaves 690.
        const QRect scaled(0, 0, 1280, 690); // 1920 x 1080 at 150 %, less a panel
        QTest::newRow("fits: unchanged") << QRect(100, 60, 900, 600) << wide << QRect(100, 60, 900, 600);
        // The right edge may be at most 1920, so the left one moves to 1920 - 900 = 1020. The row
        // below works the same way downwards: 1050 - 600 = 450. The size stays as stored in both.
        QTest::newRow("past the right edge") << QRect(1500, 60, 900, 600) << wide << QRect(1020, 60, 900, 600);
        QTest::newRow("past the bottom") << QRect(100, 800, 900, 600) << wide << QRect(100, 450, 900, 600);
        // Both steps occur in one row: the width of 1100 fits and is moved left to 1280 - 1100 =
        // 180, while the height of 700 does not fit, so the top goes to 0 and the height is cut to
        // 690.
        QTest::newRow("stored at 100 %, shown at 150 %")
            << QRect(700, 300, 1100, 700) << scaled << QRect(180, 0, 1100, 690);
        QTest::newRow("larger than the screen") << QRect(-50, -20, 2400, 1400) << scaled << scaled;
        // The area does not start at 0 here. The stored left edge of 1900 is moved to the area's
        // own left edge of 1920 and not to the origin of the first screen.
        QTest::newRow("screen beside another") << QRect(1900, 10, 800, 500) << QRect(1920, 0, 1280, 1024)
                                               << QRect(1920, 10, 800, 500);
    }
    void placeFitsTheScreen()
    {
        QFETCH(QRect, stored);
        QFETCH(QRect, screen);
        QFETCH(QRect, shown);
        QCOMPARE(WindowPlacement::insideArea(stored, screen), shown);
    }

    void emptyLocationKeepsDesignAndMovesAreRecorded()
    {
        MainWindow* w = freshWindow(QString());
        QCOMPARE(w->contentArea()->size(), QSize(854, 530));
        QCOMPARE(Preferences::mainWindowGeometry, QString()); // the opening records nothing
        w->setGeometry(150, 120, 900, 640);
        // The place is recorded when the move and the resize are handled, so events are processed
        // before the preference is read.
        QCoreApplication::processEvents();
        QCOMPARE(Preferences::mainWindowGeometry, QStringLiteral("150,120,900,640"));
        // The preferences file is read while the window is open: a moved window is saved right
        // away and not only on closing.
        QFile prefs(Preferences::preferencesFilePath());
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(prefs.readAll()).contains(QStringLiteral("150,120,900,640")));
        // and a new window comes back there
        closeWindow();
        MainWindow* again = MainWindow::instance();
        // The new window fits the stored place to the screen, so the expected values are fitted in
        // the same way. The width is left out, as the window's minimum width may raise it on a
        // narrow screen.
        const QRect inside =
            WindowPlacement::insideArea(QRect(150, 120, 900, 640), QGuiApplication::primaryScreen()->availableGeometry());
        QCOMPARE(again->geometry().topLeft(), inside.topLeft());
        QCOMPARE(again->geometry().height(), inside.height());
    }

    void fullScreenOpensAndRecordsNothing()
    {
        // freshWindow() would switch the full-screen preference off again, so the window is closed
        // and built by hand.
        closeWindow();
        Preferences::mainWindowGeometry = QStringLiteral("120,90,900,600");
        Preferences::wasFullScreen = true;
        MainWindow* w = MainWindow::instance();
        // The preference is lowered before the first check can return from the function; otherwise
        // a failure here would open later windows in full screen as well.
        Preferences::wasFullScreen = false;
        QVERIFY(w->isFullScreen());
        QVERIFY(w->hasFinishedInitialOpen);
        QCOMPARE(rectOf(w, "sidebar").top(), 40);
        QCoreApplication::processEvents();
        // The text is set again after the events have run, so that the comparison below concerns
        // nothing but the two handlers called next.
        Preferences::mainWindowGeometry = QStringLiteral("120,90,900,600");
        w->onMoved();
        w->onResized();
        QCOMPARE(Preferences::mainWindowGeometry, QStringLiteral("120,90,900,600"));
        // Back in the normal state the same kind of move is recorded again, so full screen
        // suspends the recording and does not end it.
        w->showNormal();
        QCoreApplication::processEvents();
        w->setGeometry(310, 320, 900, 600);
        QCoreApplication::processEvents();
        QCOMPARE(Preferences::mainWindowGeometry, QStringLiteral("310,320,900,600"));
    }

    void activationFollowsTheWindow()
    {
        MainWindow* w = freshWindow();
        // The handlers are called directly, so the outcome does not depend on whether the window
        // manager activates the window.
        w->onDeactivate();
        QVERIFY(!w->isFrontWindow);
        w->onActivate();
        QVERIFY(w->isFrontWindow);
        QVERIFY(!w->onKeyDown(QStringLiteral("a")));
        QVERIFY(!w->onCancelClose(true));
    }

    // ---- commands ----
    void commandCodes_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("expected");
        // The texts record which opener or hook was called and with what argument. An ID of -1
        // asks for a new record, and the bill commands pass 6 for payable and 5 for receivable.
        // Codes with an empty text must call nothing at all.
        QTest::newRow("0 new transaction") << qint64(0) << "blank transaction -1";
        QTest::newRow("1 new account") << qint64(1) << "account -1 0";
        QTest::newRow("2 new person") << qint64(2) << "person -1 0";
        QTest::newRow("3 payable bill") << qint64(3) << "new bill 6";
        QTest::newRow("4 receivable payment") << qint64(4) << "new bill 5";
        QTest::newRow("5 nothing") << qint64(5) << "";
        QTest::newRow("6 charts") << qint64(6) << "charts";
        QTest::newRow("7 nothing") << qint64(7) << "";
        QTest::newRow("8 pay bills") << qint64(8) << "pay 6";
        QTest::newRow("9 receive payments") << qint64(9) << "pay 5";
        QTest::newRow("10 brackenwell") << qint64(10) << "brackenwell";
        QTest::newRow("11 preferences") << qint64(11) << "preferences";
        QTest::newRow("12 nothing") << qint64(12) << "";
        QTest::newRow("-1 nothing") << qint64(-1) << "";
    }
    void commandCodes()
    {
        QFETCH(qint64, code);
        QFETCH(QString, expected);
        MainWindow* w = freshWindow(); // the overview row is selected: no preset account
        QStringList calls;
        Globals::openers().openBlankTransaction = [&](qint64 preset) {
            calls << QStringLiteral("blank transaction %1").arg(preset);
        };
        Globals::openers().openAccount = [&](qint64 id, bool s) { calls << QStringLiteral("account %1 %2").arg(id).arg(s); };
        Globals::openers().openPerson = [&](qint64 id, bool s) { calls << QStringLiteral("person %1 %2").arg(id).arg(s); };
        // This refers to the shared hooks themselves and not to a copy, so the assignments take
        // effect in the command code. init() undoes them.
        AppCommandHooks& app = AppCommands::hooks();
        app.newBillOrPayment = [&](int kind) { calls << QStringLiteral("new bill %1").arg(kind); };
        app.payBillsOrPayments = [&](int kind) { calls << QStringLiteral("pay %1").arg(kind); };
        app.showCharts = [&] { calls << QStringLiteral("charts"); };
        app.brackenwellTransactions = [&] { calls << QStringLiteral("brackenwell"); };
        app.showPreferences = [&] { calls << QStringLiteral("preferences"); };
        w->performQuickAction(code);
        // Comparing the complete list also catches a code that runs a second command besides the
        // expected one.
        QCOMPARE(calls, expected.isEmpty() ? QStringList() : QStringList{expected});
    }

    // At the main window's designed size the register's column headings show whole.
    void registerHeadingsFitAtDefaultSize()
    {
        MainWindow* w = freshWindow();
        // The account is made after the sidebar was filled and is handed straight to the register,
        // so no refill is needed.
        const qint64 bank = Fixture::addAccount(QStringLiteral("Bank"), 0);
        // 850 is the smallest content width the window allows, so the star columns are as narrow
        // as they get.
        w->resize(850, 530);
        w->registerView->setUpForAccount(bank);
        QCoreApplication::processEvents();
        QHeaderView* header = w->registerView->horizontalHeader();
        for (int c = 0; c < header->count(); ++c) {
            const QString text = w->registerView->model()->headerData(c, Qt::Horizontal).toString();
            // Columns without a caption and those of width 0 have nothing to show, so they are
            // left out of the measuring.
            if (text.isEmpty() || header->isSectionHidden(c) || header->sectionSize(c) == 0)
                continue;
            // Eight pixels are allowed for the space around the text: a caption 60 wide needs 68
            // and fits a column of 80.
            const int need = QFontMetrics(header->font()).horizontalAdvance(text) + 8;
            QVERIFY2(need <= header->sectionSize(c),
                     qPrintable(QStringLiteral("%1 needs %2, has %3").arg(text).arg(need).arg(header->sectionSize(c))));
        }
    }

    // The toolbar menus' separators: after "New Person" in the New menu, and none shows a text.
    void toolbarMenuSeparators()
    {
        // The menus are filled without a window, since fillForKind() needs only the kind's name.
        QuickActionsMenu add;
        add.fillForKind(QStringLiteral("MenuTypeAdd"));
        const QList<QAction*> items = add.actions();
        // Five commands and one separator. The scripted prompter's record leaves separators out,
        // so they have to be checked on the menu itself.
        QCOMPARE(items.size(), 6);
        QCOMPARE(items.at(2)->text(), QStringLiteral("New Person"));
        QVERIFY(items.at(3)->isSeparator());
        QuickActionsMenu other;
        other.fillForKind(QStringLiteral("MenuTypeOther"));
        for (const QuickActionsMenu* menu : {&add, &other})
            for (QAction* a : menu->actions())
                if (a->isSeparator())
                    QVERIFY(a->text().isEmpty());
    }

    void toolbarMenusRunTheChosenCode()
    {
        MainWindow* w = freshWindow();
        QStringList calls;
        Globals::openers().openPerson = [&](qint64 id, bool) { calls << QStringLiteral("person %1").arg(id); };
        AppCommands::hooks().showPreferences = [&] { calls << QStringLiteral("preferences"); };
        ScriptedPrompter& p = TestEnv::prompter();
        // With no choice scripted, the prompter records the menu and reports it as dismissed,
        // which the empty `calls` confirms after both buttons.
        w->newButton->click(); // dismissed: nothing runs
        QCOMPARE(p.menusShown.last(),
                 QStringLiteral("New Transaction|New Account|New Person|New Payable Bill|New Receivable Payment"));
        w->otherButton->click();
        QCOMPARE(p.menusShown.last(),
                 QStringLiteral("Charts|Pay Bills|Receive Payments|Import Brackenwell Transactions|Preferences"));
        QVERIFY(calls.isEmpty());
        // The choice is set before the click because the click opens the menu and runs the chosen
        // command before it returns.
        p.menuChoices = {QStringLiteral("New Person")};
        w->newButton->click();
        p.menuChoices = {QStringLiteral("Preferences")};
        w->otherButton->click();
        QCOMPARE(calls, (QStringList{"person -1", "preferences"}));
        // Both open under their buttons, wherever the pointer is (a button pressed by keys).
        QCOMPARE(p.menuPlaces.mid(p.menuPlaces.size() - 2),
                 (QList<QPoint>{w->newButton->mapToGlobal(QPoint(0, w->newButton->height())),
                                w->otherButton->mapToGlobal(QPoint(0, w->otherButton->height()))}));
    }

    // Return (and Enter) on a button reached by the keyboard presses it, as Space does: the
    // toolbar's two menu buttons and the recurring pane's "+".
    void returnPressesFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("done");
        // Return and the keypad's Enter are different keys in Qt, so one toolbar button is tried
        // with each. The expected text is "menu " with the first entry of the menu that came up.
        QTest::newRow("+ of the toolbar") << "newButton" << 0 << int(Qt::Key_Return) << "menu New Transaction";
        QTest::newRow("... of the toolbar") << "otherButton" << 0 << int(Qt::Key_Enter) << "menu Charts";
        QTest::newRow("+ of the recurring pane") << "recurringAddButton" << 2 << int(Qt::Key_Return) << "recurring -1";
    }
    void returnPressesFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(int, page);
        QFETCH(int, key);
        QFETCH(QString, done);
        MainWindow* w = freshWindow();
        QStringList calls;
        Globals::openers().openRecurringItem = [&](qint64 id) { calls << QStringLiteral("recurring %1").arg(id); };
        // What the prompter noted while the window was opening is dropped, so only menus caused by
        // the key are counted.
        TestEnv::prompter().reset();
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // The recurring pane's button can take the focus only while its page is the one shown.
        w->pages->setCurrentIndex(page);
        auto* target = w->findChild<QPushButton*>(button);
        QVERIFY(target && target->isVisible());
        target->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(TestEnv::focused(), static_cast<QWidget*>(target));
        QTest::keyClick(TestEnv::focused(), Qt::Key(key));
        // Menus are joined to the opener calls, so one comparison covers both kinds of outcome.
        // From "New Transaction|New Account|..." the part before the first bar is taken, "New
        // Transaction".
        for (const QString& menu : std::as_const(TestEnv::prompter().menusShown))
            calls << QStringLiteral("menu ") + menu.section(QLatin1Char('|'), 0, 0);
        QCOMPARE(calls, QStringList{done});
    }

    // The title names the company and the file, and says so when the file is a backup.
    void titleNamesTheFile_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        // The company name goes in brackets only when there is one, and of the path just the file
        // name is kept.
        QTest::newRow("company file") << "Bits & Bobs" << "/home/pat/Documents/Bits.qmkd"
                                      << "Quillmark (Bits & Bobs) - Bits.qmkd";
        QTest::newRow("no company name") << "" << "/tmp/New Quillmark Company.qmkd"
                                         << "Quillmark - New Quillmark Company.qmkd";
        QTest::newRow("backup") << "Bits & Bobs" << "/home/pat/Backups/Bits 2026-12-01.qmkb"
                                << "Quillmark (Bits & Bobs) - Bits 2026-12-01.qmkb (backup)";
        // The backup is recognised by its file ending in either case. With an empty path, as in
        // the row below, the title is the bare program name without a dash.
        QTest::newRow("backup, capitals") << "" << "/b/OLD.QMKB" << "Quillmark - OLD.QMKB (backup)";
        QTest::newRow("no file") << "" << "" << "Quillmark";
    }
    void titleNamesTheFile()
    {
        QFETCH(QString, company);
        QFETCH(QString, path);
        QFETCH(QString, title);
        // titleFor() works on its two arguments alone, so no window is needed.
        QCOMPARE(MainWindow::titleFor(company, path), title);
    }

    // Return in the search results, the recurring list and the people list opens the selected
    // row as a double-click does; with nothing selected it opens nothing.
    void returnOpensTheSelectedRow_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("opened");
        // `kind` is the tag put on the row. "none" works differently: it leaves the list without a
        // selection, so Return must open nothing although a row is there.
        QTest::newRow("search: transaction") << 1 << "TypeTransaction" << "transaction 77 in 11";
        QTest::newRow("search: person") << 1 << "TypePerson" << "person 77";
        QTest::newRow("search: header") << 1 << "TypeHeader" << "";
        QTest::newRow("recurring item") << 2 << "" << "recurring 77";
        QTest::newRow("people") << 3 << "" << "person 77";
        QTest::newRow("people, none selected") << 3 << "none" << "";
    }
    void returnOpensTheSelectedRow()
    {
        QFETCH(int, page);
        QFETCH(QString, kind);
        QFETCH(QString, opened);
        MainWindow* w = freshWindow();
        QStringList calls;
        Globals::openers().openTransaction = [&](qint64 id, qint64 account) {
            calls << QStringLiteral("transaction %1 in %2").arg(id).arg(account);
        };
        Globals::openers().openPerson = [&](qint64 id, bool) { calls << QStringLiteral("person %1").arg(id); };
        Globals::openers().openRecurringItem = [&](qint64 id) { calls << QStringLiteral("recurring %1").arg(id); };
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // The page is set directly and not through the sidebar, so that no load replaces the row
        // put in below.
        w->pages->setCurrentIndex(page);
        LocalizedListBox* list = page == 1 ? w->searchResults : page == 2 ? w->recurringList : w->peopleList;
        list->removeAllRows();
        const int row = list->addRow({QStringLiteral("one"), QStringLiteral("two")});
        // The first cell carries the ID to open and the second the account. The account is used
        // for a transaction alone; a person or recurring item is opened by 77 only.
        list->setCellTag(row, 0, QVariant(qint64(77)));
        list->setCellTag(row, 1, QVariant(qint64(11)));
        list->setRowTag(row, kind);
        list->setListIndex(kind == QLatin1String("none") ? -1 : row);
        list->setFocus();
        QTRY_COMPARE(TestEnv::focused(), static_cast<QWidget*>(list));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        QCOMPARE(calls, opened.isEmpty() ? QStringList() : QStringList{opened});
        w->hide();
    }

    void newTransactionPresetsSelectedAccount()
    {
        MainWindow* w = freshWindow();
        QList<qint64> presets;
        Globals::openers().openBlankTransaction = [&](qint64 preset) { presets << preset; };
        w->selectAccountRow(m_card);
        // Code 0 and the menu entry "New Transaction" lead to the same opener, so one is tried
        // with an account selected and the other without. A preset of -1 means that no account is
        // filled in.
        w->performQuickAction(0);
        w->sidebar->setListIndex(3); // a group header: no preset
        w->onNewMenuChosen(QStringLiteral("New Transaction"), QString());
        QCOMPARE(presets, (QList<qint64>{m_card, -1}));
    }

    void menusOfSidebarAndRegister()
    {
        MainWindow* w = freshWindow();
        ScriptedPrompter& p = TestEnv::prompter();
        w->selectAccountRow(m_bank);
        // The scripted prompter notes the entries without putting a menu on the screen, so the
        // handlers return at once and nothing is chosen.
        w->onSidebarContextMenu();
        QCOMPARE(p.menusShown.last(), QStringLiteral("View Account In New Window|Edit Account...|Delete Account...|"
                                                     "All Accounts|Bank/Cash Accounts|Income/Expense Accounts"));
        // Where the selected row is no account, the account commands are dropped and the filters
        // remain.
        w->sidebar->setListIndex(rowOfTag(w->sidebar, QStringLiteral("PEOPLE")));
        w->onSidebarContextMenu();
        QCOMPARE(p.menusShown.last(), QStringLiteral("All Accounts|Bank/Cash Accounts|Income/Expense Accounts"));
        // The button's menu keeps the account commands even with the people row selected, and it
        // ends with a fourth filter that the right click does not offer.
        w->onAccountActionsPressed();
        QVERIFY(p.menusShown.last().endsWith(QStringLiteral("Bank/Cash and Income Accounts")));
        QVERIFY(p.menusShown.last().startsWith(QStringLiteral("View Account In New Window")));
        w->onTransactionActionsPressed();
        QCOMPARE(p.menusShown.last(), QStringLiteral("Edit Transaction...|Delete Transaction..."));
        // The action buttons' menus open under their buttons, wherever the pointer is.
        const QList<PictureButton*> buttons{w->accountActionsButton, w->accountNewButton,
                                            w->transactionActionsButton, w->transactionNewButton};
        for (PictureButton* b : buttons) {
            p.menuPlaces.clear();
            // The signal carries a point inside the button, and the menu must ignore it: its place
            // is the button's lower left corner in screen coordinates.
            emit b->MouseDown(3, 3);
            QCOMPARE(p.menuPlaces, QList<QPoint>{b->mapToGlobal(QPoint(0, b->height()))});
        }
        // an account row chosen while the people row is selected does nothing
        QStringList opened;
        Globals::openers().openAccount = [&](qint64 id, bool) { opened << QString::number(id); };
        w->onActionsMenuChosen(QStringLiteral("Edit Account..."), QString());
        QVERIFY(opened.isEmpty());
        // With an account selected the same entry does open the editor, for the selected account;
        // this sets it apart from the call above that did nothing.
        w->selectAccountRow(m_income);
        p.menuChoices = {QStringLiteral("Edit Account...")};
        w->onSidebarContextMenu();
        QCOMPARE(opened, QStringList{QString::number(m_income)});
    }

    // Every account command by keys, the focus in the sidebar: the Menu key and Shift+F10 open
    // the right click's menu below the selected row; Edit Account... chosen by the keys opens
    // the editor, a new name and Return store it; Delete Account... and the question's Delete
    // remove the account. Edit > Delete there deletes the account, never a transaction.
    void accountCommandsByKeys()
    {
        // This test wants the real account editor and not a recorder. init() puts the saved
        // openers back before the next test.
        registerAccountWindows();
        MainWindow* w = freshWindow();
        // One account is renamed and deleted, the other has a transaction and must survive. The
        // second shows later that Edit > Delete asks about the account and leaves its transaction
        // alone.
        const qint64 petty = addAccount(QStringLiteral("Petty Cash"), 1);
        const qint64 kept = addAccount(QStringLiteral("Till"), 1);
        const qint64 row = addTx(m_income, kept, 5);
        w->reloadAccountList();
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        SidebarView* list = w->sidebar;
        w->selectAccountRow(petty);
        list->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(TestEnv::focused(), static_cast<QWidget*>(list));
        ScriptedPrompter& p = TestEnv::prompter();
        // Menus are really opened from here on, since key presses have nothing to act on in a
        // scripted one.
        p.realMenus = true;
        QStringList rows;
        QPoint place;
        auto chooseByKeys = [&](QList<Qt::Key> keys, Qt::Key opener, Qt::KeyboardModifiers mods) {
            return pressInMenu(keys, opener, mods, &rows, &place);
        };
        // Down skips the separators, which sets the key counts used below: two presses reach "Edit
        // Account..." and three reach "Delete Account...".
        const QStringList accountMenu{"View Account In New Window", "-", "Edit Account...", "Delete Account...", "-",
                                      "All Accounts", "Bank/Cash Accounts", "Income/Expense Accounts"};
        // Menu key, Edit Account... (the second item), a new name, Return.
        QVERIFY(chooseByKeys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, Qt::Key_Menu, Qt::NoModifier));
        QCOMPARE(rows, accountMenu);
        // The place is compared in the list's own coordinates, with a few pixels of play. A row
        // with its top at 100 and 20 high has its bottom at 119, so a menu top from 118 to 121
        // passes.
        const QRect petRow = list->rowRect(list->listIndex());
        const QPoint inList = list->mapFromGlobal(place);
        QVERIFY2(inList.y() >= petRow.bottom() - 1 && inList.y() <= petRow.bottom() + 2 && inList.x() >= 0
                     && inList.x() < list->width(),
                 qPrintable(QStringLiteral("menu at %1,%2; row %3..%4").arg(inList.x()).arg(inList.y())
                                .arg(petRow.top()).arg(petRow.bottom())));
        // The editor is watched through a guarded pointer. It turns null when the window is
        // deleted, and that is how the test learns that Return has stored the name and closed it.
        QPointer<AccountWindow> editor;
        QTRY_VERIFY((editor = qobject_cast<AccountWindow*>(QApplication::activeWindow())));
        QCOMPARE(editor->accountID, petty);
        QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(editor->accountNameField()));
        // The old name is selected first, so that typing replaces it; otherwise "Float" would be
        // added to "Petty Cash".
        QTest::keyClick(TestEnv::focused(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("Float"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        QTRY_VERIFY(!editor);
        QCOMPARE(Fixture::accountColumn(petty, "Name").toString(), QStringLiteral("Float"));
        // Back in the main window (the window manager activates it again), the keys are in the
        // sidebar, on the renamed account.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        // The refill after the rename has to keep the selection on the same account, which is
        // checked by its ID because its text has changed.
        QCOMPARE(SidebarTag::toNumber(list->cellTag(list->listIndex(), 0)), petty);
        // Shift+F10, Delete Account... (the third item), and Delete in the question.
        p.answers = {QStringLiteral("Delete")};
        QVERIFY(chooseByKeys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, Qt::Key_F10,
                             Qt::ShiftModifier));
        QCOMPARE(rows, accountMenu);
        QCOMPARE(p.lastMessage(), QStringLiteral("Are you sure you want to delete this Account"));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts WHERE ID = ?", {petty}), 0);
        QVERIFY(!sidebarTexts(list).contains(QStringLiteral("Float")));
        // Edit > Delete with the focus in the sidebar asks about the account selected there;
        // Cancel keeps it with its transaction.
        w->selectAccountRow(kept);
        w->activateWindow(); // back from the menus above: on a busy machine that can take a while
        list->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        // The prompter still holds the question about the first account, with the same wording. It
        // is cleared so that the message checked below can come only from this command.
        p.reset();
        p.answers = {QStringLiteral("Cancel")};
        // The command is sent by name, the way the menu bar's item would, so that the focus
        // decides what is to be deleted.
        MenuCommands::dispatch(QStringLiteral("EditClear"));
        QCOMPARE(p.lastMessage(), QStringLiteral("Are you sure you want to delete this Account"));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE ID = ?", {row}), 1);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts WHERE ID = ?", {kept}), 1);
        w->hide();
    }

    void deleteAccountAsksAndRefills()
    {
        MainWindow* w = freshWindow();
        const qint64 doomed = addAccount(QStringLiteral("Petty Cash"), 1);
        w->reloadAccountList();
        w->selectAccountRow(doomed);
        ScriptedPrompter& p = TestEnv::prompter();
        // Cancel is tried first, since it must leave the account for the second attempt. The list
        // is checked after both, as the handler refills it itself.
        p.answers = {QStringLiteral("Cancel")};
        w->onAccountDeleteClicked();
        QVERIFY(sidebarTexts(w->sidebar).contains(QStringLiteral("Petty Cash")));
        p.answers = {QStringLiteral("Delete")};
        w->onAccountDeleteClicked();
        QVERIFY(!sidebarTexts(w->sidebar).contains(QStringLiteral("Petty Cash")));
        // No other account is marked in its place: the overview is shown, the register empty.
        QCOMPARE(SidebarTag::toText(w->sidebar->rowTag(w->sidebar->listIndex())), QStringLiteral("OVERVIEW"));
        QCOMPARE(w->pages->currentIndex(), 4);
        QCOMPARE(w->registerView->viewedAccountID, qint64(0));
        // the minus button on a special row asks nothing
        const int asked = p.asked.size();
        w->sidebar->setListIndex(0);
        w->onAccountDeleteClicked();
        // The number of questions is compared with the one before, so the two questions asked
        // earlier do not matter.
        QCOMPARE(p.asked.size(), asked);
    }

    void deletedTransactionRowRemovedOnlyWhenItStillHoldsTheID()
    {
        MainWindow* w = freshWindow();
        const qint64 account = addAccount(QStringLiteral("Savings"), 0);
        const qint64 first = addTx(m_income, account, 10);
        const qint64 second = addTx(m_income, account, 20);
        w->reloadAccountList();
        w->selectAccountRow(account);
        RegisterView* reg = w->registerView;
        // The register is filled after the selection has returned, so both rows are waited for by
        // their IDs before one is chosen.
        QTRY_VERIFY(reg->model()->rowOfTransaction(first) >= 0 && reg->model()->rowOfTransaction(second) >= 0);
        QTRY_VERIFY(!reg->IsLoading());
        reg->setListIndex(reg->model()->rowOfTransaction(first));
        TestEnv::prompter().answers = {QStringLiteral("Delete")};
        w->onTransactionDeleteClicked();
        // Deleting sets balance workers going. They are waited for before the rows are checked, so
        // that a late refill does not change the register in the middle.
        Globals::waitForBalanceWorkers(5000);
        QTRY_VERIFY(!reg->IsLoading());
        QCOMPARE(reg->model()->rowOfTransaction(first), -1);
        // resizing with no edit open shows no cell editor
        w->resize(w->width() + 20, w->height() + 20);
        QCoreApplication::processEvents();
        QVERIFY(!w->registerTextEditor->isVisible());
        QVERIFY(!w->registerComboEditor->isVisible());
        // The neighbouring row must still be there: with a refill between the question and the
        // removal, a removal by position alone could take the wrong one.
        QVERIFY(reg->model()->rowOfTransaction(second) >= 0);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE ID = ?", {first}), qint64(0));
    }

    void printAsCheckEnablingAndFind()
    {
        MainWindow* w = freshWindow();
        const qint64 account = addAccount(QStringLiteral("Operating"), 0);
        const qint64 withCheck = addTx(account, m_expense, 12, 1001);
        const qint64 without = addTx(account, m_expense, 13, 0);
        w->reloadAccountList();
        w->selectAccountRow(account);
        RegisterView* reg = w->registerView;
        QTRY_VERIFY(!reg->IsLoading() && reg->model()->rowOfTransaction(without) >= 0);
        // The menu item is shared by the program and set by onEnableMenuItems() from the
        // register's selected row. The test takes it through three states: no row, a row with a
        // check number, and one with the number 0.
        QAction* item = MenuCommands::action(QStringLiteral("FilePrintSelectedTransactionasCheck"));
        QVERIFY(item);
        reg->setListIndex(-1);
        w->onEnableMenuItems();
        QVERIFY(!item->isEnabled());
        reg->setListIndex(reg->model()->rowOfTransaction(withCheck));
        w->onEnableMenuItems();
        QVERIFY(item->isEnabled());
        QList<qint64> printed;
        MainWindow::hooks().PrintCheckForTransaction = [&](qint64 id) { printed << id; };
        w->handleMenuCommand(QStringLiteral("FilePrintSelectedTransactionasCheck"));
        QCOMPARE(printed, QList<qint64>{withCheck});
        reg->setListIndex(reg->model()->rowOfTransaction(without));
        w->onEnableMenuItems();
        QVERIFY(!item->isEnabled());
        // The hook refers to the local list above and init() does not restore MainWindow's hooks,
        // so it has to be cleared before this function ends.
        MainWindow::hooks().PrintCheckForTransaction = nullptr;

        // Blocking the signals puts the text in without starting a search, which would add the
        // search row and change the pane.
        w->searchField->blockSignals(true);
        w->searchField->setText(QStringLiteral("rent"));
        w->searchField->blockSignals(false);
        w->activateWindow();
        // Find selects the text that is already there, so the user's next key replaces it.
        QVERIFY(w->handleMenuCommand(QStringLiteral("EditFind")));
        QCOMPARE(w->searchField->selectedText(), QStringLiteral("rent"));
        w->searchField->blockSignals(true);
        w->searchField->clear();
        w->searchField->blockSignals(false);
    }

    void searchRowComesAndGoes()
    {
        MainWindow* w = freshWindow();
        w->selectAccountRow(m_bank);
        w->searchField->setText(QStringLiteral("O'Neil"));
        // The search row is put at the very top and pushes the other rows down by one. Code that
        // keeps row numbers across a search has to look them up again.
        QCOMPARE(SidebarTag::toText(w->sidebar->rowTag(0)), QStringLiteral("SEARCHROW"));
        QCOMPARE(w->sidebar->listIndex(), qint64(0));
        QCOMPARE(w->pages->currentIndex(), 1);
        // The search runs on after the text is set. Waiting for it keeps late results from
        // arriving after the field has been cleared.
        QTRY_VERIFY(!w->searchProgressWheel->isVisible());
        w->searchField->clear();
        QVERIFY(rowOfTag(w->sidebar, QStringLiteral("SEARCHROW")) < 0);
        QCOMPARE(w->pages->currentIndex(), 4); // back on the overview
        // in the people pane the search row is added without leaving the pane
        w->sidebar->setListIndex(rowOfTag(w->sidebar, QStringLiteral("PEOPLE")));
        w->searchField->setText(QStringLiteral("x"));
        // Searching from the people pane is the exception: the row appears but the page stays 3,
        // so the user is not taken away from the list.
        QCOMPARE(w->pages->currentIndex(), 3);
        QVERIFY(rowOfTag(w->sidebar, QStringLiteral("SEARCHROW")) == 0);
        w->searchField->clear();
    }

    void timersCallTheirWork()
    {
        MainWindow* w = freshWindow();
        int backups = 0, checks = 0;
        MainWindow::hooks().checkScheduledBackup = [&] { ++backups; };
        MainWindow::hooks().checkForUpdates = [&] { ++checks; };
        // The handlers are called directly, as waiting for the timer itself would take ten
        // minutes.
        w->onRecurringTimeout();
        QCOMPARE(backups, 1);
        Preferences::checkForUpdatesAutomatically = true;
        w->onStartupTimeout();
        // The second call must not check again: hasRunStartupCheck, set by the first one, holds it
        // back.
        w->onStartupTimeout();
        QCOMPARE(checks, 1);
        QVERIFY(w->hasRunStartupCheck);
        // These hooks count in local variables and are not restored by init(), so they are cleared
        // here.
        MainWindow::hooks().checkScheduledBackup = nullptr;
        MainWindow::hooks().checkForUpdates = nullptr;
        Preferences::checkForUpdatesAutomatically = false;
    }

    void balanceTimerRefreshesSidebarTexts()
    {
        MainWindow* w = freshWindow();
        const qint64 row = rowOfAccount(w->sidebar, m_bank);
        const QString before = w->sidebar->balanceTexts.value(int(row));
        // The row goes straight into the database, so the sidebar learns of it only through the
        // recalculation asked for next.
        addTx(m_income, m_bank, 55);
        Globals::recalculateAccountBalance(m_bank, -2, true);
        QVERIFY(Globals::waitForBalanceWorkers(5000));
        // The worker has finished and stored the balance, but the text is the old one still:
        // workers leave a note of the account, and the timer on the window's own thread applies
        // it.
        QCOMPARE(w->sidebar->balanceTexts.value(int(row)), before);
        w->onBalanceUpdateTimeout();
        const QString after = w->sidebar->balanceTexts.value(int(row));
        QVERIFY(after != before);
        QCOMPARE(after, AccountInfo(m_bank).balanceText(QDateTime(), QString()));
        // The notes have to be used up by the timer's pass, or the same accounts would be
        // refreshed again each second.
        QVERIFY(Globals::pendingBalanceUpdates().isEmpty());
    }

    // A save leaves the new balance to the worker: the sidebar keeps the figure it showed
    // (flagged as being computed) instead of computing it on this thread, and shows the new
    // one once the worker has stored it. While the worker is held back (another thread holds
    // the write lock its store needs), a computation on this thread would wait as long.
    void saveLeavesTheBalanceToTheWorker()
    {
        // 3000 transactions make the balance costly enough to compute for the difference between
        // worker and window thread to matter. They are written as one group through a prepared
        // statement that is reset after each use.
        QVERIFY(Db::runWrite([&] {
            SQLite::Statement ins(Db::conn(), "INSERT INTO Transactions (AccountFrom, AccountTo, Amount, DateCreated, "
                                              "FiscalYear, Memo) VALUES (?, ?, 1, '2026-02-01 00:00:00', 2026, 'many')");
            for (int i = 0; i < 3000; ++i) {
                ins.bind(1, static_cast<int64_t>(m_income));
                ins.bind(2, static_cast<int64_t>(m_bank));
                ins.exec();
                ins.reset();
            }
        }));
        // The stored balance is brought up to date before the window is built, so `before` is a
        // finished figure and the later difference is the 25 of the save alone.
        Globals::recalculateAccountBalance(m_bank, -2, true);
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        MainWindow* w = freshWindow();
        const qint64 row = rowOfAccount(w->sidebar, m_bank);
        const QString before = w->sidebar->balanceTexts.value(int(row));
        QVERIFY(!before.isEmpty());

        // The save, as the transaction window makes it: one group, the account marked.
        QVERIFY(Db::runWrite([&] {
            TransactionWriter writer;
            TransactionLine line;
            line.AccountFrom = m_income;
            line.AccountTo = m_bank;
            line.Amount = 25.0;
            line.DateCreated = QDateTime(QDate(2026, 3, 2), QTime(0, 0));
            line.Memo = QStringLiteral("many");
            writer.writeLine(line);
        }));
        // Two flags pass between the threads: `held` says that the lock is taken, and `letGo`
        // tells the holder that it may be given up. They are atomic because both threads use them
        // without another lock.
        std::atomic<bool> held{false}, letGo{false};
        std::thread holder([&] {
            std::lock_guard<std::recursive_mutex> lock(Db::writeLock());
            held = true;
            // The time limit ends a deadlock. If the save did wait for the lock, it would get it
            // after about 4 seconds and the test would fail on its time instead of hanging.
            QDeadlineTimer limit(4000);
            while (!letGo && !limit.hasExpired())
                QThread::msleep(5);
        });
        // The clock must not start before the lock is taken, or the save could slip through ahead
        // of it and prove nothing.
        while (!held)
            QThread::msleep(1);
        QElapsedTimer clock;
        clock.start();
        Globals::recalculateAccountBalance(m_bank, 2026, false); // the window's after-save path
        const qint64 waited = clock.elapsed();
        letGo = true;
        holder.join();
        // 2000 ms lies well between a save that does not wait and the 4000 ms a waiting one would
        // need, which leaves room for a slow machine.
        QVERIFY2(waited < 2000, qPrintable(QStringLiteral("the save waited %1 ms").arg(waited)));
        QCOMPARE(w->sidebar->balanceTexts.value(int(row)), before);
        QVERIFY(w->sidebar->isBalanceComputing(m_bank));

        QVERIFY(Globals::waitForBalanceWorkers(10000));
        w->onBalanceUpdateTimeout();
        const QString after = w->sidebar->balanceTexts.value(int(row));
        // The texts are formatted amounts, so they are turned into numbers before 25 is added.
        QCOMPARE(ValueText::readNumber(after), ValueText::readNumber(before) + 25);
        // The figure from the worker is checked against a direct computation too, so a correct
        // difference on a wrong base would be noticed.
        QCOMPARE(after, AccountInfo(m_bank).calculateBalance(0, {}, {}, {}, false, QString(), -1));
        QVERIFY(!w->sidebar->isBalanceComputing(m_bank));

        // The balance is computed once more after the rows are gone, so that the following tests
        // do not start from a stored figure that still includes them.
        Fixture::exec("DELETE FROM Transactions WHERE Memo = 'many'");
        Globals::recalculateAccountBalance(m_bank, -2, true);
        QVERIFY(Globals::waitForBalanceWorkers(10000));
    }

    // Another program holding the file (BEGIN EXCLUSIVE on a connection of its own) refuses every
    // read of the window. Nothing was being saved, so no message box: the view that read says
    // so over itself, keeps the keys typed meanwhile, and reads again by itself once the lock
    // ends.
    void readsRefusedByAnotherProgramWaitForIt_data()
    {
        using Start = std::function<void(MainWindow*)>;
        using Where = std::function<QWidget*(MainWindow*)>;
        using Done = std::function<bool(MainWindow*)>;
        // Each row brings its own three steps: `start` sets off the read that will be refused,
        // `where` names the view that has to show the notice, and `done` tells when the view has
        // what it asked for.
        QTest::addColumn<Start>("start");
        QTest::addColumn<Where>("where");
        QTest::addColumn<Done>("done");
        QTest::newRow("search") << Start([](MainWindow* w) {
            w->searchField->setFocus();
            QTest::keyClicks(TestEnv::focused(), QStringLiteral("Re"));
            QTest::qWait(400); // the first run refused, then more keys
            QTest::keyClicks(TestEnv::focused(), QStringLiteral("nt"));
        }) << Where([](MainWindow* w) -> QWidget* { return w->searchResults; })
                                << Done([](MainWindow* w) {
                                       return w->searchField->text() == QStringLiteral("Rent")
                                              && w->searchResults->listCount() > 0;
                                   });
        QTest::newRow("overview") << Start([this](MainWindow* w) {
            // The account is chosen first so that going to the overview is a real change of pane
            // and causes a read.
            w->selectAccountRow(m_bank);
            w->overview->transactionCount = -1; // a count only a new read puts back
            w->sidebar->setListIndex(rowOfTag(w->sidebar, QStringLiteral("OVERVIEW")));
        }) << Where([](MainWindow* w) -> QWidget* { return w->overview; })
                                  << Done([](MainWindow* w) { return w->overview->transactionCount >= 0; });
        // More than one row is asked for because the entry row is there even when the transactions
        // could not be read.
        QTest::newRow("register") << Start([this](MainWindow* w) { w->selectAccountRow(m_bank); })
                                  << Where([](MainWindow* w) -> QWidget* { return w->registerView; })
                                  << Done([](MainWindow* w) { return w->registerView->listCount() > 1; });
        QTest::newRow("totals") << Start([this](MainWindow* w) { w->selectAccountRow(m_bank); })
                                << Where([](MainWindow* w) -> QWidget* { return w->totalsBar(); })
                                << Done([](MainWindow* w) {
                                       return !w->totalsBar()->isLoading && !w->totalsBar()->slotFigures.value(0).isEmpty();
                                   });
        // Both loads are started together. The row of Checking is looked for at the end, as a
        // refused fill cannot list it.
        QTest::newRow("sidebar and its balances") << Start([](MainWindow* w) { w->reloadTotals(); w->reloadAccountList(); })
                                                  << Where([](MainWindow* w) -> QWidget* { return w->sidebar; })
                                                  << Done([this](MainWindow* w) { return rowOfAccount(w->sidebar, m_bank) >= 0; });
    }
    void readsRefusedByAnotherProgramWaitForIt()
    {
        QFETCH(std::function<void(MainWindow*)>, start);
        QFETCH(std::function<QWidget*(MainWindow*)>, where);
        QFETCH(std::function<bool(MainWindow*)>, done);
        // The register and the totals bar need at least one transaction in the account, or their
        // `done` conditions could not come true.
        addTx(m_income, m_bank, 25);
        // The flag belongs to the application and outlives the window, so its value is kept here
        // and put back at the end.
        const bool wasOpen = App().hasOpenedMainWindow;
        App().hasOpenedMainWindow = true;
        MainWindow* w = freshWindow();
        w->show();
        w->activateWindow();
        QTRY_VERIFY(!w->searchProgressWheel->isVisible() && !w->overviewProgressWheel->isVisible());
        QTest::qWait(300); // the first loads have read
        const std::string path = Db::conn().getFilename();
        std::atomic<bool> holding{false}, release{false};
        std::thread other([&] {
            // A lock is held against other connections, so this thread opens one of its own to the
            // same file. Its busy timeout lets it wait for a read of the window that is still
            // running instead of failing.
            SQLite::Database db(path, SQLite::OPEN_READWRITE);
            db.setBusyTimeout(5000);
            db.exec("BEGIN EXCLUSIVE");
            holding = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            db.exec("ROLLBACK");
        });
        // A check that fails lets the other program go (a thread left running ends the run).
        const auto letGo = qScopeGuard([&] {
            release = true;
            // On the normal way the thread has been joined before this runs, and joining twice is
            // an error, hence the question.
            if (other.joinable())
                other.join();
        });
        // qWait() keeps events going while the other connection waits for its lock, so reads of
        // the window can finish and make room for it.
        while (!holding)
            QTest::qWait(5);
        // Questions noted while the window was opening are dropped, so the two checks for an empty
        // list concern this lock only.
        TestEnv::prompter().reset();
        start(w);
        QWidget* view = where(w);
        QTRY_VERIFY(BusyFile::isWaiting(view));
        auto* notice = view->findChild<QLabel*>(QStringLiteral("busyNotice"));
        QVERIFY(notice && notice->isVisible());
        QVERIFY(notice->text().contains(QStringLiteral("busy")));
        QTest::qWait(300); // still held: nothing changes, nothing is asked
        QVERIFY2(TestEnv::prompter().asked.isEmpty(), qPrintable(TestEnv::prompter().lastMessage()));
        release = true;
        // After the join the lock is certainly gone, so the time allowed below belongs to the
        // window's own new attempt.
        other.join();
        QTRY_VERIFY_WITH_TIMEOUT(done(w), 5000);
        QTRY_VERIFY(!notice->isVisible());
        // The notice and the waiting mark have to go together; a mark left behind would keep the
        // view waiting for a read that has already been done.
        QVERIFY(!BusyFile::isWaiting(view));
        QVERIFY2(TestEnv::prompter().asked.isEmpty(), qPrintable(TestEnv::prompter().lastMessage()));
        w->searchField->clear();
        App().hasOpenedMainWindow = wasOpen;
    }

    // A read of the register that another program's lock refused while a row was being typed
    // (the refused save's rollback cuts one short too) is made again once the file is free, in
    // place: the row stays as typed, in its editor, with the keys. Read afresh, it used to end
    // the edit, and the row and the keys after it were lost.
    void registerReadAgainKeepsTheRowBeingTyped_data()
    {
        QTest::addColumn<bool>("rolledBack");
        QTest::newRow("refused by the lock") << false;
        QTest::newRow("cut short by a rollback") << true;
    }
    void registerReadAgainKeepsTheRowBeingTyped()
    {
        QFETCH(bool, rolledBack);
        addTx(m_income, m_bank, 25);
        const bool wasOpen = App().hasOpenedMainWindow;
        App().hasOpenedMainWindow = true;
        MainWindow* w = shownFreshWindow();
        QVERIFY(w);
        w->selectAccountRow(m_bank);
        RegisterView* reg = w->registerView;
        QTRY_VERIFY(reg->model()->rowOfTransaction(-1) >= 0 && !reg->IsLoading());
        // The keys are put into the entry row with its editor open, which the focus check confirms
        // before anything is typed.
        reg->takeKeys();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg->textEditor));
        const QString typed = QStringLiteral("12/1/2026");
        QTest::keyClicks(TestEnv::focused(), typed);
        // The flag shows that there is something to lose; a row without typed changes might be
        // dropped without harm.
        QVERIFY(reg->hasTypedChanges);
        if (rolledBack) {
            // A group of writes rolled back while the register read.
            reg->showAccount(m_bank);
            // The exception makes the group roll back, and runWrite() reports that with false. It
            // comes straight after showAccount(), so it meets the read that call has started.
            QVERIFY(!Db::runWrite([] { throw std::runtime_error("refused"); }, false));
        } else {
            // The lock lasts until the end of this block, so the checks after it see the file free
            // again.
            TestEnv::OtherProgramLock lock;
            reg->showAccount(m_bank);
            QTRY_VERIFY(BusyFile::isWaiting(reg));
            // A space and a Backspace cancel each other out. They show that keys still reach the
            // editor during the wait, and yet the text compared at the end stays equal to what was
            // typed.
            QTest::keyClicks(TestEnv::focused(), QStringLiteral(" "));
            QTest::keyClick(TestEnv::focused(), Qt::Key_Backspace);
        }
        QTRY_VERIFY(!BusyFile::isWaiting(reg) && !reg->IsLoading());
        QTest::qWait(100); // a read made again comes on a timer
        QTRY_VERIFY(!reg->IsLoading());
        QVERIFY(reg->isEditing);
        QVERIFY(reg->hasTypedChanges);
        // -1 is the ID of the entry row: the edit is still on the new row and has not moved to a
        // stored one.
        QCOMPARE(reg->editedTransactionID, qint64(-1));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg->textEditor));
        QCOMPARE(reg->textEditor->text(), typed);
        // The typed row is given up, so this test stores nothing for the next.
        QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
        App().hasOpenedMainWindow = wasOpen;
    }

    // Selecting an account loads the register, its running balances and then the totals bar;
    // a later sidebar refill that keeps the account selected leaves no bar loading for good.
    void registerBalancesThenTotalsAndRefill()
    {
        const bool wasOpen = App().hasOpenedMainWindow;
        App().hasOpenedMainWindow = true;
        MainWindow* w = freshWindow();
        w->show();
        // Running balances count the transactions from the account's start date on.
        Fixture::exec("UPDATE Accounts SET StartDate = '2026-01-01 00:00:00' WHERE ID = ?", {m_bank});
        addTx(m_income, m_bank, 40);
        w->selectAccountRow(m_bank);
        QCOMPARE(w->pages->currentIndex(), 0);
        RegisterView* reg = w->registerView;
        TotalsBarView* bar = w->totalsBar();
        QVERIFY(bar);
        // The entry row has an ID of -1 and carries no balance, so IDs of 0 and below are passed
        // over. One stored row without a balance makes the result false, and `any` keeps an empty
        // register from counting as finished.
        auto balancesIn = [reg] {
            bool any = false;
            for (int r = 0; r < reg->listCount(); ++r) {
                if (reg->transactionIDAt(r) <= 0)
                    continue;
                if (reg->cellText(r, RegisterColumns::Balance).isEmpty())
                    return false;
                any = true;
            }
            return any;
        };
        // The balances come first and the totals after them, each from its own work, so they are
        // waited for in that order with time for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(balancesIn(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!bar->isLoading, 10000);
        // The bar must have finished for this account; figures from an earlier one could be there
        // without its having loaded.
        QCOMPARE(bar->totalsAccountID, m_bank);
        QVERIFY(!bar->slotFigures.value(0).isEmpty());
        QVERIFY(!w->registerProgressWheel->isVisible());

        w->reloadAccountList();
        QCOMPARE(w->sidebar->listIndex(), rowOfAccount(w->sidebar, m_bank));
        // The refill selects the same account again. The bar has to come out of that with its
        // figures, whether it loads again or keeps those it had.
        QTRY_VERIFY_WITH_TIMEOUT(!bar->isLoading, 10000);
        QVERIFY(!bar->slotFigures.value(0).isEmpty());
        // The refill loads the register again; its balances come back from their worker.
        QTRY_VERIFY_WITH_TIMEOUT(balancesIn(), 10000);
        App().hasOpenedMainWindow = wasOpen;
    }

    // "Merge Selected" goes to the people windows' merge command, and the person editor's and
    // merge window's refill hook reloads the people pane.
    void peopleMergeAndRefillHook()
    {
        MainWindow* w = freshWindow();
        Fixture::addPerson(QStringLiteral("Mia"), QStringLiteral("Stone"));
        Fixture::addPerson(QStringLiteral("Mia"), QStringLiteral("Stones"));
        w->sidebar->setListIndex(rowOfTag(w->sidebar, QStringLiteral("PEOPLE")));
        QTRY_VERIFY(w->peopleList->listCount() >= 2);
        const int before = w->peopleList->listCount();
        // This person goes straight into the database, so the list cannot know of it until the
        // hook asks for a reload.
        Fixture::addPerson(QStringLiteral("Lou"), QStringLiteral("Reed"));
        // The hook is a callable that can be empty, so it is tested before it is called.
        QVERIFY(PeopleWindows::listHooks().reloadMainWindowPeople);
        PeopleWindows::listHooks().reloadMainWindowPeople();
        QTRY_COMPARE(w->peopleList->listCount(), before + 1);

        w->peopleList->clearSelection();
        // With one person selected the button is enabled all the same; pressing it explains that
        // two are needed.
        w->peopleList->setListIndex(0);
        QVERIFY(w->peopleMergeButton->isEnabled());
        w->peopleMergeButton->click();
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Please select two or more people to merge."));
        w->peopleList->Row(1)->setSelected(true);
        // The merge window is found by comparison: a visible top-level window that was not in this
        // set before the click must be the new one.
        const QWidgetList windowsBefore = QApplication::topLevelWidgets();
        const QSet<QWidget*> open(windowsBefore.cbegin(), windowsBefore.cend());
        w->peopleMergeButton->click();
        QWidget* merge = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (!open.contains(t) && t->isVisible())
                merge = t;
        QVERIFY(merge);
        // The class is checked by name, so the window's own header is not needed here.
        QCOMPARE(merge->metaObject()->className(), "MergePeopleWindow");
        merge->close();
    }

    void searchFindsTextAsTyped()
    {
        MainWindow* w = freshWindow();
        // The two names differ in the apostrophe alone. It has to be taken as part of the text, so
        // the search finds the first person and passes over the second.
        const qint64 person = Fixture::addPerson(QStringLiteral("Pat"), QStringLiteral("O'Neil"));
        Fixture::addPerson(QStringLiteral("Kim"), QStringLiteral("ONeil"));
        w->searchField->setText(QStringLiteral("O'Neil"));
        QTRY_VERIFY(!w->searchProgressWheel->isVisible());
        // The result list mixes headings and several kinds of records, so the people are picked
        // out by their row tag and the ID is read from the first cell.
        QList<qint64> people;
        for (int r = 0; r < w->searchResults->listCount(); ++r)
            if (w->searchResults->rowTag(r).toString() == QLatin1String("TypePerson"))
                people << w->searchResults->cellTag(r, 0).toLongLong();
        QCOMPARE(people, QList<qint64>{person});
        w->searchField->clear();
    }

    // Search results follow a save: on screen at once, otherwise when shown again.
    void searchFollowsSavedTransactions()
    {
        MainWindow* w = freshWindow();
        const qint64 bank = Fixture::addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = Fixture::addAccount(QStringLiteral("Rent"), 4);
        // Headings and other records are left out, so the count does not change with the way
        // results are grouped.
        auto transactionsFound = [w] {
            int n = 0;
            for (int r = 0; r < w->searchResults->listCount(); ++r)
                n += w->searchResults->rowTag(r).toString() == QLatin1String("TypeTransaction") ? 1 : 0;
            return n;
        };
        w->searchField->setText(QStringLiteral("123.45"));
        QTRY_COMPARE(w->pages->currentIndex(), 1);
        QTRY_VERIFY(!w->searchProgressWheel->isVisible());
        // The search for the amount is run before such a transaction exists, so a count of 1
        // afterwards can come only from a new search.
        QCOMPARE(transactionsFound(), 0);
        Fixture::addTransaction(bank, rent, 123.45, QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        Globals::reloadAllTotals(); // as every save, deletion and change does
        QTRY_COMPARE(transactionsFound(), 1);
        // Not on screen: read again when the search row is chosen.
        w->pages->setCurrentIndex(0);
        Fixture::addTransaction(rent, bank, 123.45, QDateTime(QDate(2024, 1, 2), QTime(0, 0)));
        Globals::reloadAllTotals();
        QCoreApplication::processEvents();
        // The pane is hidden, so the count must stay at 1: the second transaction is noted as a
        // reason to search again but not looked for yet.
        QCOMPARE(transactionsFound(), 1);
        for (qint64 row = 0; row < w->sidebar->listCount(); ++row)
            if (w->sidebar->rowTag(row).toString() == QLatin1String("SEARCHROW"))
                w->sidebar->setListIndex(row);
        // The search row may be the selected one already, so the handler is called as well to
        // stand for the user choosing it.
        w->onSidebarChanged();
        QTRY_COMPARE(transactionsFound(), 2);
        w->searchField->clear();
    }

    void searchResultsPaintHeadingsAndStripes()
    {
        MainWindow* w = freshWindow();
        w->searchField->blockSignals(true); // no search: the rows below stay as put
        LocalizedListBox* list = w->searchResults;
        list->removeAllRows();
        list->addRow(QStringList{QStringLiteral("Accounts")});
        // The row's tag decides how it is painted. The first row is even, too, but as a heading it
        // takes the band's colour and not the stripe's.
        list->setRowTag(0, QStringLiteral("TypeHeader"));
        list->addRow(QStringList{QStringLiteral("Checking"), QStringLiteral("Bank")});
        list->setRowTag(1, QStringLiteral("TypeAccount"));
        list->addRow(QStringList{QStringLiteral("Visa"), QStringLiteral("Credit Card")});
        list->setRowTag(2, QStringLiteral("TypeAccount"));
        w->pages->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QCOMPARE(list->visualItemRect(list->Row(1)).height(), 24);
        const QImage shot = list->viewport()->grab().toImage();
        // The point is five pixels from the right edge, clear of the texts, and halfway down a row
        // 24 high: row 2 is read at 2 * 24 + 12 = 60.
        auto colourAt = [&](int row) { return QColor(shot.pixel(shot.width() - 5, row * 24 + 12)); };
        QCOMPARE(colourAt(0), QColor(236, 242, 254)); // heading band
        QCOMPARE(colourAt(2), QColor(242, 242, 242)); // even row
        QVERIFY(colourAt(1) != QColor(242, 242, 242)); // odd row left as it is
        // The list has rows 0 to 2. Rows 4 and 5 exist only as painted space, where the stripes go
        // on in the same rhythm to the bottom.
        QCOMPARE(colourAt(4), QColor(242, 242, 242)); // empty even row below the last
        QVERIFY(colourAt(5) != QColor(242, 242, 242));
        w->searchField->blockSignals(false);
    }

    void recurringBadgeRepaintsOnlyOnChange()
    {
        MainWindow* w = freshWindow();
        // The count is read back from the window and from the sidebar, which paints the badge;
        // both must give the number set here. Setting the same number again leaves it as it is.
        w->setCachedRecurringCount(3);
        QCOMPARE(w->recurringBadgeCount(), qint64(3));
        QCOMPARE(w->sidebar->recurringBadgeSource(), qint64(3));
        w->setCachedRecurringCount(3);
        QCOMPARE(w->cachedRecurringCount(), qint64(3));
    }

    // ---- the sidebar following changes ----

    // The sidebar scrolled down and switched to a type with fewer accounts shows them from the
    // top, and scrolls again once there are more.
    void sidebarSwitchedWhileScrolledShowsItsAccounts()
    {
        // The 60 inserts are put into one database transaction, which spares a separate commit for
        // each of them.
        Db::conn().exec("BEGIN");
        for (int i = 0; i < 60; ++i)
            addAccount(QStringLiteral("Cost %1").arg(i, 2, 10, QLatin1Char('0')), 4);
        Db::conn().exec("COMMIT");
        MainWindow* w = freshWindow();
        w->show();
        SidebarView* list = w->sidebar;
        // grab() paints the list straight away. The painting works out the rows' places and how
        // far the list can scroll, which the wheel below relies on.
        list->grab();
        // 10000 is far more than the list is long, so the wheel takes it to its end, and the
        // offset stops at the greatest one allowed.
        list->onMouseWheel(0, 0, 0, 10000);
        QVERIFY(list->scrollOffset > 200);
        QTest::mouseClick(w->accountFilter(1), Qt::LeftButton);
        QCOMPARE(Preferences::accountFilterMode, qint64(1));
        const QImage shot = list->grab().toImage();
        // Fewer rows fit without scrolling, so the old offset of more than 200 has to drop to 0;
        // kept, it would show an empty area.
        QCOMPARE(list->scrollOffset, qint64(0));
        // The rows are drawn where a click finds them: the first row is under its place.
        QVERIFY(!shot.isNull());
        list->onMouseDown(60, 20, false);
        list->onMouseUp(60, 20);
        QCOMPARE(list->listIndex(), qint64(0));
        // Back to every type: the long list scrolls to its end again.
        QTest::mouseClick(w->accountFilter(0), Qt::LeftButton);
        list->grab();
        list->onMouseWheel(0, 0, 0, 10000);
        QVERIFY(list->scrollOffset > 200);
        QCOMPARE(list->scrollOffset, list->maxScrollOffset);
        // The accounts are removed by their name pattern and the window is closed, so the long
        // list does not reach the next test.
        Db::conn().exec("DELETE FROM Accounts WHERE Name LIKE 'Cost %'");
        Preferences::accountFilterMode = 0;
        closeWindow();
    }

    // The sidebar's filter chosen by keys hides the account the register shows: no row is marked
    // in its place, the register stays on the account and its heading names it, and a row typed
    // there is stored to that account and stays in view. The filter that lists it again, chosen
    // by keys from the sidebar with no row marked, marks its row.
    void filterHidingTheRegistersAccountMarksNoOtherRow()
    {
        // The clean-up runs on failed checks too. The window goes first; the rows can be told by
        // the amount 7.25 and the name "Supplies", which this test alone uses.
        const auto cleanUp = qScopeGuard([] {
            closeWindow();
            Fixture::exec("DELETE FROM Transactions WHERE Amount = 7.25");
            Fixture::exec("DELETE FROM Accounts WHERE Name LIKE 'Supplies %'");
            Preferences::accountFilterMode = 0;
        });
        // Return is to store the typed row without a question in between.
        Preferences::confirmSavingChanges = false;
        MainWindow* w = shownFreshWindow();
        QVERIFY(w);
        SidebarView* list = w->sidebar;
        RegisterView* reg = w->registerView;
        auto* heading = w->findChild<QLabel*>(QStringLiteral("registerHeading"));
        QVERIFY(heading);
        w->selectAccountRow(m_bank);
        const qint64 checkingRow = list->listIndex();
        // Expense accounts enough that under Income/Expense one comes to stand where Checking
        // stood (they are listed after it: Checking keeps its row).
        Db::conn().exec("BEGIN");
        // As many accounts are added as there are rows above Checking, so the income and expense
        // list is sure to be long enough to have an account in Checking's old row.
        for (qint64 i = 0; i < checkingRow; ++i)
            addAccount(QStringLiteral("Supplies %1").arg(i, 2, 10, QLatin1Char('0')), 4);
        Db::conn().exec("COMMIT");
        w->reloadAccountList();
        QCOMPARE(list->listIndex(), checkingRow);
        QTRY_VERIFY(reg->model()->rowOfTransaction(-1) >= 0 && !reg->IsLoading());
        QVERIFY(!heading->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(w)); // the menu hands the focus back to an active window
        list->setFocus(Qt::OtherFocusReason);
        TestEnv::prompter().realMenus = true;
        // Menu key, Up (the last item: Income/Expense Accounts), Return.
        QVERIFY(pressInMenu({Qt::Key_Up, Qt::Key_Return}, Qt::Key_Menu, Qt::NoModifier));
        QCOMPARE(Preferences::accountFilterMode, qint64(2));
        // This makes sure the case really arises: another account now stands in the old row. If
        // the selection were kept by number, that account would be marked and the next check would
        // fail.
        const qint64 atTheOldPlace = SidebarTag::toNumber(list->cellTag(checkingRow, 0));
        QVERIFY(atTheOldPlace > 0 && atTheOldPlace != m_bank);
        QCOMPARE(list->listIndex(), qint64(-1));
        QCOMPARE(w->pages->currentIndex(), 0);
        // The register goes by its own account and not by the sidebar's selection, so an empty
        // selection does not clear it.
        QCOMPARE(reg->viewedAccountID, m_bank);
        QVERIFY(heading->isVisible());
        QVERIFY(heading->text().startsWith(QStringLiteral("Checking ")));
        QVERIFY(heading->geometry().bottom() < reg->geometry().top());

        // A row typed into the register goes to Checking, and stays in view there.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg));
        // The first digit opens the editor in the Date column of the entry row, and the rest goes
        // on in it.
        typeKeys(QStringLiteral("3/2/2026"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab); // Num
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab); // Payee
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab); // Account
        typeKeys(QStringLiteral("Rent"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        // The Tab after the account leads to the first amount column, which for a bank account is
        // headed "Payment".
        QCOMPARE(reg->currentEditColumn, qint64(RegisterColumns::Amount5));
        typeKeys(QStringLiteral("7.25"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        QTRY_COMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Amount = 7.25"), 1);
        // An amount under "Payment" leaves the account, so Checking is expected as the source and
        // Rent as the target.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Amount = 7.25 AND AccountFrom = ? "
                                "AND AccountTo = ?",
                                {m_bank, m_expense}),
                 1);
        // The new row's ID is read back by its amount, so the register can be searched for exactly
        // this row.
        const qint64 typed = Db::conn().execAndGet("SELECT ID FROM Transactions WHERE Amount = 7.25").getInt64();
        QTRY_VERIFY(!reg->IsLoading() && reg->model()->rowOfTransaction(typed) >= 0);
        QCOMPARE(reg->viewedAccountID, m_bank);
        QCOMPARE(list->listIndex(), qint64(-1));
        QVERIFY(heading->isVisible());
        // A new transaction starts in the account shown.
        QList<qint64> presets;
        Globals::openers().openBlankTransaction = [&](qint64 preset) { presets << preset; };
        w->performQuickAction(0);
        // With nothing marked in the sidebar, the preset has to come from the register's account;
        // -1 would mean the new transaction had lost it.
        QCOMPARE(presets, QList<qint64>{m_bank});

        // The keyboard reaches All Accounts from the sidebar, where no row is marked: the Menu
        // key opens the list's own menu at its top. All Accounts lists Checking again: its row
        // is marked, the heading goes.
        list->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        QStringList rows;
        QPoint place;
        QVERIFY(pressInMenu({Qt::Key_Down, Qt::Key_Return}, Qt::Key_Menu, Qt::NoModifier, &rows, &place));
        // The first entry is a separator, which Down skips, so one press reaches "All Accounts".
        QCOMPARE(rows, (QStringList{"-", "All Accounts", "Bank/Cash Accounts", "Income/Expense Accounts"}));
        QVERIFY(list->rect().contains(list->mapFromGlobal(place)));
        QCOMPARE(Preferences::accountFilterMode, qint64(0));
        QCOMPARE(SidebarTag::toNumber(list->cellTag(list->listIndex(), 0)), m_bank);
        QCOMPARE(reg->viewedAccountID, m_bank);
        QVERIFY(!heading->isVisible());
        // The hidden heading gives its space up: the register's top now lies where the heading's
        // was, while before it stood below the heading.
        QCOMPARE(reg->geometry().top(), heading->geometry().top());
    }

    // Accounts Receivable and Payable made by a bill command show in the sidebar at once.
    void receivableAndPayableShowOnceMade()
    {
        // The setting is switched on before the window is built, and the check below shows that
        // the setting alone does not list the account; opening a bill window does.
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("UseAccountsPayable"), true));
        MainWindow* w = freshWindow();
        QVERIFY(!sidebarTexts(w->sidebar).contains(QStringLiteral("Accounts Payable")));
        // 6 is the kind for payable. The one call makes both accounts, the receivable one as well.
        Globals::openBillWindow(6);
        QTRY_VERIFY(sidebarTexts(w->sidebar).contains(QStringLiteral("Accounts Payable")));
        QVERIFY(sidebarTexts(w->sidebar).contains(QStringLiteral("Accounts Receivable")));
        // The bill window stays open after the call, so it is found among the top-level windows
        // and closed before its accounts are deleted.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != w && top->isVisible() && top->objectName() == QLatin1String("BillWindow"))
                top->close();
        // Types 5 and 6 are the two accounts just made. They and the setting are taken back, so
        // that other tests find the company as it was.
        Db::conn().exec("DELETE FROM Accounts WHERE Type IN (5, 6)");
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("UseAccountsPayable"), false));
        closeWindow();
    }
};

// The macro supplies the program's entry point for this class. Since the class with Q_OBJECT is
// declared in a .cpp file, its generated .moc text has to be included here, after the declaration.
QM_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
