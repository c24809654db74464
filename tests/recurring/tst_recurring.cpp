/*
 * Drives the reminder for due recurring occurrences and the editor of one recurring item with
 * clicks and key presses, then checks the stored rows, each item's LastRecur and the questions
 * asked. Before a test, init opens a new company, stops the clock at 10:30 on June 15, 2026 and
 * adds accounts and people; cleanup closes the windows before the company. Reminder tests insert
 * an item, get the main window, run a showing scan and take the window from shownReminder, which
 * waits for the rows; editor tests use openEditor and saveItem. Clock, locale, currencies, queued
 * answers and windows are program-wide state, so a test sets what it needs before the step that
 * reads it.
 */
#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"
#include "controls/TypeAheadComboBox.h"
#include "controls/CalendarOpenerView.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/SelectAllEditField.h"
#include "controls/AlternatingListBox.h"
#include "controls/MoneyField.h"
#include "mainwindow/MainWindow.h"
#include "model/AccountInfo.h"
#include "model/CompanySettings.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/FiscalYearSplit.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"
#include "recurring/RecurringScan.h"
#include "recurring/RecurringWindows.h"
#include "recurring/RecurringReminderWindow.h"
#include "recurring/RecurringItemWindow.h"

#include <QWindow>
#include <QScopeGuard>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

// The recurring windows: the reminder that creates or postpones due occurrences, and the
// editor of one recurring item, wired into the main window as the program wires them.
class TestRecurring : public QObject {
    Q_OBJECT
private:
    // The time defaults to midnight. The created rows are looked up by exact DateCreated, so
    // at(2026, 4, 10) finds a transaction stored at the start of that day and would not find one
    // stored with a time of day.
    static QDateTime at(int y, int m, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, m, d), QTime(h, mi)); }
    // Goes through the program's own formatter, so an expected cell text follows the locale in
    // force when it is called, instead of repeating one fixed date format in the tests.
    static QString dateText(int y, int m, int d) { return ValueText::formatDate(QDate(y, m, d)); }

    // The account IDs belong to the company that init has just opened. They are assigned anew
    // before each test, so none may be kept over from one test to the next.
    qint64 m_bank = 0, m_rent = 0, m_sales = 0, m_card = 0;
    // Person IDs used as payees. An item without a payee stores 0 in its Payee column.
    qint64 m_ann = 0, m_bob = 0;

    // LastRecur is the date already dealt with, so the first due date lies one step after it. The
    // interval picks the unit (0 years, 1 months, 2 days) and the value says how many of them make
    // a step. With LastRecur 3/10/2026, interval 1 and value 1, the dates due by 6/15 are 4/10,
    // 5/10 and 6/10.
    qint64 addItem(const QDateTime& lastRecur, qint64 interval, qint64 value, double amount, qint64 payee = 0,
                   const QString& memo = QStringLiteral("rent"))
    {
        // Currency and PaymentMethod are left out, so they stay unset unless a test stores them
        // itself. An invalid lastRecur is allowed here and makes an item that has no LastRecur
        // yet.
        return Fixture::insert("RecurringTransactions", {{"AccountFrom", m_bank},
                                                         {"AccountTo", m_rent},
                                                         {"Payee", payee},
                                                         {"LastRecur", lastRecur},
                                                         {"RecurInterval", interval},
                                                         {"RecurValue", value},
                                                         {"Amount", amount},
                                                         {"Memo", memo}});
    }
    // Reads the stored text back through Db's date parser, so the result compares directly with a
    // value from at().
    static QDateTime lastRecurOf(qint64 item)
    {
        return Db::parseStoredDate(Fixture::column("RecurringTransactions", item, "LastRecur").toString());
    }
    // Both tables as one text: equal texts before and after a step show that the step changed
    // neither of them. Accounts is not part of it, so a test about start dates or balances has to
    // read that table separately.
    static QString snapshot() { return Fixture::snapshot({"Transactions", "RecurringTransactions"}); }

    // Returns the program's one main window. The preferences are set before the window is asked
    // for, so that a window built by this call starts without a saved geometry and without the
    // automatic update check. The account list is loaded again because the accounts were inserted
    // directly into the database.
    static MainWindow* mainWindow()
    {
        Preferences::mainWindowGeometry = QString();
        Preferences::checkForUpdatesAutomatically = false;
        MainWindow* w = MainWindow::instance();
        w->reloadAccountList();
        return w;
    }
    // The reminder and the editors are closed before the main window, which is their parent.
    // topLevelWidgets returns a list of its own, so closing windows inside the loop does not
    // disturb it.
    static void closeAll()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<RecurringReminderWindow*>(w) || qobject_cast<RecurringItemWindow*>(w))
                w->close();
        if (MainWindow* m = MainWindow::existing())
            m->close();
        // A window that deletes itself on close only posts that deletion. Sending the posted
        // deletions here makes sure that existing() does not hand a closed window to the next
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The reminder window once every row of its listing is in (the rows are read on a worker).
    static RecurringReminderWindow* shownReminder()
    {
        // Null when no reminder is open. Callers check the result with QVERIFY, so a window that
        // never came, a listing that did not end and a window that did not become active all fail
        // the test there.
        RecurringReminderWindow* w = RecurringReminderWindow::existing();
        // The wait runs the event loop, which the rows coming from the worker need, and gives up
        // after 10 seconds.
        if (w && !QTest::qWaitFor([w] { return !w->isListing(); }, 10000))
            return nullptr;
        // The tests send keys to the focused widget, and focus belongs to the active window, so a
        // visible reminder is activated first. A window that is not visible is returned as it is.
        if (w && w->isVisible()) {
            w->activateWindow();
            if (!QTest::qWaitForWindowActive(w))
                return nullptr;
        }
        return w;
    }

    // Clicks a cell where a user clicks, then types the text into the editor that opened
    // (the focused widget) and presses Return.
    static void editCell(AlternatingListBox* list, int row, int column, const QString& text)
    {
        // The position comes from the cell's own rectangle, so the click lands in the right cell
        // also after columns were resized or rows sorted.
        const QRect cell = list->visualRect(list->model()->index(row, column));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // A failed check in a helper leaves the helper but not the test that called it. The
        // failure is recorded and the test runs on, so later failures may only be the result of
        // this one.
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        // Return goes to whichever widget has the focus after the typing, as a real key press
        // would, and not to the editor pointer taken earlier.
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        QCoreApplication::processEvents(); // the editor commits once the key has been handled
    }

    // A new editor through the program's opener, shown and active.
    static RecurringItemWindow* openEditor(qint64 id, bool open = true)
    {
        // An id of -1 opens the editor for a new item. Pass open = false when a button has already
        // opened the window and it only has to be found and activated.
        if (open)
            Globals::editRecurringTransaction(QVariant(qlonglong(id)));
        // Several editors can be open together, as in editorRoundTrip, so the window is picked by
        // its itemID and must be visible; a closed editor waiting for its deletion is passed over.
        // If two match, the later one in the list is taken.
        RecurringItemWindow* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<RecurringItemWindow*>(w); e && e->isVisible() && e->itemID == id)
                found = e;
        if (found) {
            found->activateWindow();
            if (!QTest::qWaitForWindowActive(found))
                return nullptr;
        }
        return found;
    }
    static void choose(TypeAheadComboBox* combo, const QString& text)
    {
        // A text that is not in the list gives index -1, which selects nothing. The comparison
        // below then reports the name that was not found instead of letting the test go on with an
        // empty box.
        combo->setCurrentIndex(combo->findText(text));
        QCOMPARE(combo->currentText(), text);
    }

    // The reminder of an item due on 6/13, 6/14 and 6/15 from "Checking", which starts on 6/15.
    RecurringReminderWindow* reminderBeforeStart()
    {
        // The start date falls on the last of the three occurrences. 6/15 itself is not before it,
        // so the question counts two transactions, 6/13 and 6/14.
        Fixture::exec("UPDATE Accounts SET StartDate = ? WHERE ID = ?", {at(2026, 6, 15), m_bank});
        addItem(at(2026, 6, 12), 2, 1, 5);
        // The main window is there before the scan, since the reminder opens as a sheet on it.
        mainWindow();
        // Called this way the scan opens the reminder when something is due and returns the number
        // of due occurrences. The rows arrive later, from a worker, which is why the window is
        // then taken through shownReminder.
        ValueText::scanDueOccurrences(true, true);
        return shownReminder();
    }

private slots:
    // Runs once, before the first init. The registration connects the recurring windows to the
    // program, so that the tests can open them through Globals, the scan and the main window's
    // buttons.
    void initTestCase() { RecurringWindows::registerRecurringWindows(); }

    // Runs before each test function and again before each of its data rows, so no row sees what
    // another one stored.
    void init()
    {
        // The company comes first because the accounts and people below are written into it.
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        // What is due depends on today. With the clock fixed at 6/15/2026, the dates and counts
        // written into the tests hold on whatever day they run.
        TestEnv::clock().set(at(2026, 6, 15, 10, 30));
        // The typed dates and the expected amounts assume this locale: 6/20/2026 is month, day,
        // year, and 1234.5 is shown as 1,234.50. The date field order is reset after the change,
        // so that an order worked out under another locale is not used.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ValueText::resetDateFieldOrder();
        ValueText::resetLastRecurCheck();
        // One currency at rate 1, also the default, so plain items are created in CU-1111 at rate
        // 1. Tests with a second currency replace the whole list and therefore repeat this entry.
        CurrencyRates::setCurrencies({{"CU-1111", "$", "USD", "1", "", "", ""}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
        App().hasOpenedMainWindow = true;
        // editorNewItemDefaults counts on exactly these four accounts and two people in the
        // editor's boxes. Adding another one here changes the numbers it expects.
        m_bank = Fixture::addAccount(QStringLiteral("Checking"), 0);
        m_rent = Fixture::addAccount(QStringLiteral("Rent"), 4);
        m_sales = Fixture::addAccount(QStringLiteral("Sales"), 3);
        m_card = Fixture::addAccount(QStringLiteral("Visa"), 2);
        m_ann = Fixture::addPerson(QStringLiteral("Ann"), QStringLiteral("Archer"));
        m_bob = Fixture::addPerson(QStringLiteral("Bob"), QStringLiteral("Baker"));
    }
    // Runs also after a failed test. The order matters: the windows go first, then the balance
    // workers finish, and the company is closed last, when nothing is left that still works with
    // its database.
    void cleanup()
    {
        closeAll();
        Globals::waitForBalanceWorkers();
        TestEnv::closeCompany();
    }

    // ---- the reminder window -----------------------------------------------------------------

    void createEndToEnd()
    {
        // Monthly from 3/10. The next date would be 7/10, which lies after today's 6/15, so three
        // occurrences are due.
        const qint64 item = addItem(at(2026, 3, 10), 1, 1, 12.3456, m_ann); // due 4/10, 5/10, 6/10
        MainWindow* main = mainWindow();
        // Loading the recurring items again also counts what is due. That count is what enables
        // the button clicked below.
        main->reloadRecurringItems();
        QCOMPARE(main->cachedRecurringCount(), qint64(3));
        QVERIFY(main->reviewRecurringButton->isEnabled());
        main->reviewRecurringButton->click();

        RecurringReminderWindow* w = shownReminder();
        QVERIFY(w);
        QVERIFY(w->isSheet());
        QCOMPARE(w->parentWidget(), main);
        AlternatingListBox* list = w->occurrenceList();
        QCOMPARE(list->listCount(), 3);
        QCOMPARE(list->cellText(0, 0), dateText(2026, 4, 10));
        QCOMPARE(list->cellText(2, 0), dateText(2026, 6, 10));
        QCOMPARE(list->cellText(0, 1), QStringLiteral("Checking"));
        QCOMPARE(list->cellText(0, 2), QStringLiteral("Rent"));
        QCOMPARE(list->cellText(0, 3), QStringLiteral("Ann Archer"));
        // The cell shows 12.3456 rounded to cents. The rounding is for display only: the 5/10 row,
        // whose amount nobody edits, must still be stored as 12.3456.
        QCOMPARE(list->cellText(0, 4), QStringLiteral("12.35"));
        QCOMPARE(list->cellTag(0, 0).toLongLong(), item);

        editCell(list, 0, RecurringReminderWindow::ColAmount, QStringLiteral("1234.5"));
        QCOMPARE(list->cellText(0, 4), QStringLiteral("1,234.50"));
        editCell(list, 1, RecurringReminderWindow::ColAmount, QStringLiteral("lots"));
        QCOMPARE(list->cellText(1, 4), QStringLiteral("12.35")); // no number: the amount it had
        // The third occurrence moves from 6/10 to 6/12. Its transaction is created on the new
        // date, and the item's LastRecur follows that date too.
        editCell(list, 2, RecurringReminderWindow::ColDate, dateText(2026, 6, 12));
        QCOMPARE(list->cellText(2, 0), dateText(2026, 6, 12));

        // A second showing scan adds nothing, also for the occurrence whose date was edited.
        main->reviewDueRecurringItems();
        // Waits for the listing of the second scan to end, so that the row count below would see
        // any row it had added.
        QVERIFY(shownReminder());
        QCOMPARE(list->listCount(), 3);
        QCOMPARE(RecurringReminderWindow::existing(), w);

        // The window may be deleted once it closes. The guarded pointer turns null in that case,
        // and the check below accepts both a deleted window and a hidden one.
        QPointer<RecurringReminderWindow> guard = w;
        QTest::mouseClick(w->createButton(), Qt::LeftButton);
        QVERIFY(!guard || !guard->isVisible());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 3);
        QCOMPARE(Fixture::value("SELECT Amount FROM Transactions WHERE DateCreated = ?", {at(2026, 4, 10)}).toDouble(),
                 1234.5);
        // unedited amounts are the item's own, not the rounded text
        QCOMPARE(Fixture::value("SELECT Amount FROM Transactions WHERE DateCreated = ?", {at(2026, 5, 10)}).toDouble(),
                 12.3456);
        // The whole row in one count: the edited date, both accounts, payee, memo, fiscal year, no
        // parent transaction, and the default currency at rate 1.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE DateCreated = ? AND AccountFrom = ? AND "
                                "AccountTo = ? AND Payee = ? AND Memo = 'rent' AND FiscalYear = 2026 AND "
                                "TransactionAttachedTo IS NULL AND Currency = 'CU-1111' AND ExchangeRate = 1",
                                {at(2026, 6, 12), m_bank, m_rent, m_ann}),
                 1);
        // LastRecur takes the latest date created, the edited 6/12 and not the scheduled 6/10. One
        // month further is 7/12, so nothing is due any more and the button goes off.
        QCOMPARE(lastRecurOf(item), at(2026, 6, 12));
        QCOMPARE(main->cachedRecurringCount(), qint64(0));
        QVERIFY(!main->reviewRecurringButton->isEnabled());
        // No write may stay open after Create. The check is repeated for a while, since the group
        // may close shortly after the click returns.
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
    }

    // Many occurrences are read, made and sorted on a worker: the window shows at once, Create
    // waits for the last row, and the rows come in date order (one day's in the items' order).
    void manyOccurrencesListInDateOrder()
    {
        // From 6/16/2025 to 6/15/2026 there are 365 days. The weekly item has 730 days behind it,
        // which is 104 whole weeks and two days over, so its last date is 6/13/2026. The monthly
        // one has 24 dates.
        const qint64 daily = addItem(at(2025, 6, 15), 2, 1, 1);    // 365 occurrences
        const qint64 weekly = addItem(at(2024, 6, 15), 2, 7, 2);   // 104, one on 11/15/2025
        const qint64 monthly = addItem(at(2024, 6, 15), 1, 1, 3);  // 24
        mainWindow();
        QCOMPARE(ValueText::scanDueOccurrences(true, true), qint64(365 + 104 + 24));
        RecurringReminderWindow* w = RecurringReminderWindow::existing();
        QVERIFY(w && w->isVisible());
        // No events have been handled since the scan returned, so the rows cannot have been put in
        // yet. This is the state in which Create has to refuse.
        QVERIFY(w->isListing());
        QVERIFY(!w->createButton()->isEnabled());
        // Called directly, past the disabled button: the method has to refuse on its own while
        // rows are still coming, or only a part of the occurrences would be created.
        QVERIFY(!w->onCreateClicked());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0);
        QVERIFY(shownReminder());
        QVERIFY(w->createButton()->isEnabled());
        AlternatingListBox* list = w->occurrenceList();
        QCOMPARE(list->listCount(), 365 + 104 + 24);
        QDateTime previous;
        // Collects the item IDs of each day in the order of their rows, which shows how
        // occurrences of the same day are sorted among themselves.
        QHash<QDate, QList<qint64>> itemsOfDay;
        for (int r = 0; r < list->listCount(); ++r) {
            const QDateTime d = w->rowOccurrence(r);
            // The first row has no predecessor, hence the check for a valid date. Equal dates are
            // allowed, as several items can fall on one day. A failure names its row.
            QVERIFY2(!previous.isValid() || previous <= d, qPrintable(QString::number(r)));
            previous = d;
            itemsOfDay[d.date()].append(w->rowItemID(r));
        }
        // 11/15/2025 is 518 days after 6/15/2024, exactly 74 weeks, so all three items meet there
        // and come in the order they were inserted. On 6/15/2026 the weekly item has no date.
        QCOMPARE(itemsOfDay.value(QDate(2025, 11, 15)), (QList<qint64>{daily, weekly, monthly}));
        QCOMPARE(itemsOfDay.value(QDate(2026, 6, 15)), (QList<qint64>{daily, monthly}));
        QCOMPARE(list->cellText(0, 0), dateText(2024, 6, 22));
        // a second scan lists nothing twice
        ValueText::scanDueOccurrences(true, true);
        QVERIFY(shownReminder());
        QCOMPARE(list->listCount(), 365 + 104 + 24);
    }

    void laterAndEscapeWriteNothing_data()
    {
        // The columns work together: an empty answer means that no question may come, and an empty
        // relisted text means that the window must still be open at the end.
        QTest::addColumn<QString>("by");     // Later, Escape or the close box
        QTest::addColumn<QString>("typed");  // typed into the first row's Amount; "" nothing
        QTest::addColumn<QString>("answer"); // to the question; "" none asked
        QTest::addColumn<QString>("relisted"); // the first row's Amount when listed again; "" still open
        QTest::newRow("Later") << "Later" << "" << "" << "5.00";
        QTest::newRow("Escape") << "Escape" << "" << "" << "5.00";
        QTest::newRow("Later, typed, Cancel") << "Later" << "42" << "Cancel" << "";
        QTest::newRow("Escape, typed, Cancel") << "Escape" << "42" << "Cancel" << "";
        QTest::newRow("Escape, typed, Don't Save") << "Escape" << "42" << "Don't Save" << "5.00";
        QTest::newRow("Later, typed, Save") << "Later" << "42" << "Save" << "42.00";
        QTest::newRow("Escape, typed, Save") << "Escape" << "42" << "Save" << "42.00";
        QTest::newRow("close box, typed, Cancel") << "close box" << "42" << "Cancel" << "";
        QTest::newRow("close box, typed, Save") << "close box" << "42" << "Save" << "42.00";
    }
    // Later and Escape write nothing; dates and amounts typed are asked about first (Save keeps
    // them for the next listing of the same occurrences, Cancel keeps the window open).
    void laterAndEscapeWriteNothing()
    {
        QFETCH(QString, by);
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        QFETCH(QString, relisted);
        // Daily from 6/13, so 6/14 and 6/15 are listed. The first row is the one typed into, the
        // second shows that its neighbour is left alone.
        addItem(at(2026, 6, 13), 2, 1, 5);
        mainWindow();
        ValueText::scanDueOccurrences(true, true);
        RecurringReminderWindow* w = shownReminder();
        QVERIFY(w);
        AlternatingListBox* list = w->occurrenceList();
        QCOMPARE(list->listCount(), 2);
        const QString before = snapshot();
        if (!typed.isEmpty()) {
            QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(list));
            for (const QChar c : typed) // the first key opens the first row's Amount
                QTest::keyClick(TestEnv::focused(), c.toLatin1());
            QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
            QCOMPARE(list->cellText(0, RecurringReminderWindow::ColAmount), QStringLiteral("42.00"));
            // The answer is queued before the window is told to close, because the question comes
            // up, and is answered, while the closing is still under way.
            TestEnv::prompter().answers = QStringList{answer};
        }
        QPointer<RecurringReminderWindow> guard = w;
        if (by == QLatin1String("Escape"))
            QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
        else if (by == QLatin1String("Later"))
            QTest::mouseClick(w->laterButton(), Qt::LeftButton);
        else
            w->windowHandle()->close(); // as the window manager's close box asks it
        if (answer.isEmpty()) {
            QVERIFY(TestEnv::prompter().asked.isEmpty());
        } else {
            // A single question, whichever way the window was told to close. Save is the default
            // button, so a quick Return does not lose what was typed.
            QCOMPARE(TestEnv::prompter().asked.size(), 1);
            const Prompter::Request& asked = TestEnv::prompter().asked.first();
            QCOMPARE(asked.buttons, (QStringList{"Save", "Don't Save", "Cancel"}));
            QCOMPARE(asked.buttons.value(asked.defaultIndex), QStringLiteral("Save"));
        }
        QCOMPARE(snapshot(), before);
        if (relisted.isEmpty()) {
            // Cancel keeps the window with the typed 42.00 still in its cell, and the test ends
            // here for these rows.
            QVERIFY(guard && guard->isVisible());
            QCOMPARE(list->cellText(0, RecurringReminderWindow::ColAmount), QStringLiteral("42.00"));
            return;
        }
        QVERIFY(!guard || !guard->isVisible());
        // postponed occurrences come back in a new window, with what was kept
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ValueText::scanDueOccurrences(true, true);
        // The listing must come from another window than the closed one. The guarded pointer is
        // null once that window is deleted, so the comparison holds as long as some new window
        // exists.
        QVERIFY(shownReminder() && RecurringReminderWindow::existing() != guard.data());
        w = RecurringReminderWindow::existing();
        QCOMPARE(w->occurrenceList()->listCount(), 2);
        QCOMPARE(w->occurrenceList()->cellText(0, RecurringReminderWindow::ColAmount), relisted);
        QCOMPARE(w->occurrenceList()->cellText(1, RecurringReminderWindow::ColAmount), QStringLiteral("5.00"));
        // what was kept, listed again untouched, goes at Later without a question and stays kept
        const qsizetype asked = TestEnv::prompter().asked.size();
        // The new window has unedited rows, even when its first one shows a kept 42.00. Comparing
        // the number of questions before and after proves that a kept value does not count as a
        // new change.
        guard = w;
        QTest::mouseClick(w->laterButton(), Qt::LeftButton);
        QCOMPARE(TestEnv::prompter().asked.size(), asked);
        QVERIFY(!guard || !guard->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ValueText::scanDueOccurrences(true, true);
        QVERIFY(shownReminder());
        w = RecurringReminderWindow::existing();
        QCOMPARE(w->occurrenceList()->cellText(0, RecurringReminderWindow::ColAmount), relisted);
        // Create writes what was kept, and takes it: nothing is asked at the next Later
        QVERIFY(w->onCreateClicked());
        // 6/14 is the date of the first row. Its transaction gets the kept 42 after Save, and the
        // item's own 5 when nothing was kept.
        QCOMPARE(Fixture::value("SELECT Amount FROM Transactions WHERE DateCreated = ?", {at(2026, 6, 14)}).toDouble(),
                 relisted == QLatin1String("42.00") ? 42.0 : 5.0);
    }

    void createFailureKeepsEverything_data()
    {
        // Two points at which Create can fail halfway. A TEMP trigger belongs to the connection
        // that made it and is not stored in the company's database, and it fires only for writes
        // on that connection.
        QTest::addColumn<QString>("trigger");
        // The first insert finds the table empty and passes; the second finds one row and is
        // aborted. A row already written therefore has to be taken back.
        QTest::newRow("second insert") << "CREATE TEMP TRIGGER f BEFORE INSERT ON main.Transactions WHEN "
                                          "(SELECT COUNT(*) FROM main.Transactions) >= 1 BEGIN "
                                          "SELECT RAISE(ABORT, 'injected'); END";
        // Here the inserts go through and the change of the item's LastRecur is what fails, so the
        // finished transactions have to be undone as well.
        QTest::newRow("moving LastRecur") << "CREATE TEMP TRIGGER f BEFORE UPDATE ON main.RecurringTransactions "
                                             "BEGIN SELECT RAISE(ABORT, 'injected'); END";
    }
    // Shows that Create writes all or nothing: after the failure the database is as before, the
    // window keeps its rows and edits, and a second Create from the same window succeeds.
    void createFailureKeepsEverything()
    {
        QFETCH(QString, trigger);
        const qint64 item = addItem(at(2026, 6, 12), 2, 1, 7);
        MainWindow* main = mainWindow();
        ValueText::scanDueOccurrences(true, true);
        RecurringReminderWindow* w = shownReminder();
        QVERIFY(w);
        editCell(w->occurrenceList(), 0, RecurringReminderWindow::ColAmount, QStringLiteral("99"));
        const QString before = snapshot();
        Fixture::exec(trigger.toStdString());

        QVERIFY(!w->onCreateClicked());
        // RAISE(ABORT) undoes just the failing statement and leaves the transaction open. Equal
        // texts therefore depend on the whole write being rolled back, not on the trigger alone.
        QCOMPARE(snapshot(), before);
        QCOMPARE(lastRecurOf(item), at(2026, 6, 12));
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QVERIFY(w->isVisible());
        QCOMPARE(w->occurrenceList()->listCount(), 3);
        QCOMPARE(w->occurrenceList()->cellText(0, 4), QStringLiteral("99.00")); // the edit stays
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
        Q_UNUSED(main);

        // once the fault is gone the same rows are created
        Fixture::exec("DROP TRIGGER f");
        // The same window creates 6/13, 6/14 and 6/15, the first with the edited 99. The rows from
        // the failed attempt are not there a second time.
        QVERIFY(w->onCreateClicked());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 3);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Amount = 99"), 1);
        QCOMPARE(lastRecurOf(item), at(2026, 6, 15));
    }

    // Every date of the C locale's format ("28 Sep 2028") shows whole in the editor's date field.
    void editorDateFieldShowsEveryDateWhole()
    {
        // A default-constructed QLocale is the current default. The guard puts it back also when a
        // check below leaves the test early, so the C locale cannot reach the next test.
        const QLocale before;
        const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
        QLocale::setDefault(QLocale::c());
        RecurringItemWindow* w = openEditor(-1);
        QVERIFY(w);
        // The helper returns the dates that do not fit into the field. They are joined into the
        // failure message, so a failure tells which dates are too wide.
        const QStringList cut = TestEnv::cutDates(w->dateField());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
        // Room for longer dates must not come from underneath the calendar button, which has to
        // start to the right of the field's last pixel.
        QVERIFY(w->calendarOpener()->geometry().left() > w->dateField()->geometry().right());
        w->onCancelClicked();
    }

    // The cells by keys to the focused widget: Tab reaches the list on a row's Amount, typing
    // opens the cell with what was typed, Return ends the edit (never presses Create), F2
    // opens the cell, Escape drops an edit, Tab moves on to the next row's Date; Return in the
    // list then presses Create. Zero and negative amounts are refused with the bill window's
    // words, the cell open again.
    void reminderCellsByKeys()
    {
        const qint64 item = addItem(at(2026, 4, 15), 1, 1, 30); // due 5/15 and 6/15
        mainWindow();
        ValueText::scanDueOccurrences(true, true);
        RecurringReminderWindow* w = shownReminder();
        QVERIFY(w);
        AlternatingListBox* list = w->occurrenceList();
        QCOMPARE(list->listCount(), 2);
        QVERIFY(w->explanationLabel()->text().contains(QStringLiteral("F2")));
        // Starts on Create, so the list has to be reached by Tab. The loop stops after four
        // presses, so a broken tab order fails the check below instead of running without end.
        w->createButton()->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 4 && TestEnv::focused() != list; ++i)
            QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(list));
        // The focused widget is looked up at each press, since keys move the focus between the
        // list and the cell's editor.
        const auto press = [](Qt::Key key) { QTest::keyClick(TestEnv::focused(), key); };
        const auto type = [](const char* text) { // each key to the widget focused then
            for (const char* c = text; *c; ++c)
                QTest::keyClick(TestEnv::focused(), *c);
        };
        const auto editor = [] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); };

        // The 4 goes to the list and opens the cell, the 2 already goes to the editor that opened.
        // The text 42 shows that the first key is not lost.
        type("42");
        QVERIFY(editor());
        QCOMPARE(editor()->text(), QStringLiteral("42"));
        press(Qt::Key_Return);
        QCOMPARE(list->cellText(0, RecurringReminderWindow::ColAmount), QStringLiteral("42.00"));
        QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(list));
        press(Qt::Key_F2); // opens the cell again
        QVERIFY(w->isVisible());
        // The Return that ended the edit went to the cell alone. Had it reached the window's
        // default button, transactions would exist here.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0);
        QVERIFY(editor());
        // F2 opens the cell with its whole text selected, so the 7 typed next replaces 42.00.
        // Escape then drops the 7 and the cell shows 42.00 again.
        QCOMPARE(editor()->selectedText(), QStringLiteral("42.00"));
        type("7");
        press(Qt::Key_Escape);
        QCOMPARE(list->cellText(0, RecurringReminderWindow::ColAmount), QStringLiteral("42.00"));
        QVERIFY(w->isVisible());

        for (const char* refused : {"-5", "0"}) {
            press(Qt::Key_F2);
            QVERIFY(editor());
            type(refused);
            press(Qt::Key_Return);
            // The first character chooses the expected message: "-5" is refused as negative, "0"
            // counts as no amount at all. The cell goes back to 42.00 in both cases.
            QCOMPARE(TestEnv::prompter().lastMessage(), QString::fromUtf8(*refused == '-' ? "The amount \"-5\" is negative."
                                                                                          : "Please enter an Amount."));
            QCOMPARE(list->cellText(0, RecurringReminderWindow::ColAmount), QStringLiteral("42.00"));
            // The cell opens again only after the refusal has been handled, so the check is
            // repeated while events run. The Escape below closes the editor, not the window.
            QTRY_VERIFY(editor()); // open again, to be typed anew
            QCOMPARE(list->currentColumn(), int(RecurringReminderWindow::ColAmount));
            press(Qt::Key_Escape);
            QVERIFY(w->isVisible());
        }

        // Tab from the first row's Amount to the second row's Date
        press(Qt::Key_F2);
        // Amount is the last cell of the row that Tab visits, so Tab goes on to the Date of the
        // second row with its editor already open.
        press(Qt::Key_Tab);
        QVERIFY(editor());
        QCOMPARE(list->listIndex(), 1);
        QCOMPARE(list->currentColumn(), int(RecurringReminderWindow::ColDate));
        type("6/20/2026");
        press(Qt::Key_Return);
        QCOMPARE(list->cellText(1, RecurringReminderWindow::ColDate), dateText(2026, 6, 20));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0);
        QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(list));

        QPointer<RecurringReminderWindow> guard = w;
        // With no cell open, Return in the list reaches the default button. The same key inside a
        // cell only ended the edit.
        press(Qt::Key_Return); // Create
        QVERIFY(!guard || !guard->isVisible());
        QCOMPARE(Fixture::value("SELECT Amount FROM Transactions WHERE DateCreated = ?", {at(2026, 5, 15)}).toDouble(), 42.0);
        QCOMPARE(Fixture::value("SELECT Amount FROM Transactions WHERE DateCreated = ?", {at(2026, 6, 20)}).toDouble(), 30.0);
        // The second occurrence was moved from 6/15 to 6/20, past today's date. That is taken, and
        // LastRecur moves to it.
        QCOMPARE(lastRecurOf(item), at(2026, 6, 20));
    }

    // The reminder opens with the focus on its list and its first row current: F2 and typed
    // keys open that row's Amount at once, without an arrow key first.
    void reminderOpensOnItsFirstRow_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("opened"); // the editor's text as the key leaves it
        QTest::newRow("F2") << int(Qt::Key_F2) << QStringLiteral("30.00");
        QTest::newRow("a digit") << int(Qt::Key_4) << QStringLiteral("4");
    }
    // Both ways of opening the cell must reach the Amount of the first row at once. The 5 typed
    // afterwards tells them apart: F2 selects 30.00, so it becomes 5.00, while a digit has already
    // replaced the text and 4 grows to 45.00.
    void reminderOpensOnItsFirstRow()
    {
        QFETCH(int, key);
        QFETCH(QString, opened);
        addItem(at(2026, 4, 15), 1, 1, 30); // due 5/15 and 6/15
        MainWindow* main = mainWindow();
        main->reloadRecurringItems();
        QTest::mouseClick(main->reviewRecurringButton, Qt::LeftButton);
        RecurringReminderWindow* w = shownReminder();
        QVERIFY(w);
        AlternatingListBox* list = w->occurrenceList();
        QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(list));
        // The current row is set by the window itself when its rows are in. Without a current row,
        // F2 and digits would have no cell to open.
        QCOMPARE(list->listIndex(), 0);
        QTest::keyClick(TestEnv::focused(), Qt::Key(key));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor && list->isAncestorOf(editor));
        QCOMPARE(list->currentColumn(), int(RecurringReminderWindow::ColAmount));
        QCOMPARE(editor->text(), opened);
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("5"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        QCOMPARE(list->cellText(0, RecurringReminderWindow::ColAmount),
                 key == Qt::Key_F2 ? QStringLiteral("5.00") : QStringLiteral("45.00"));
    }

    // An item stored without an amount (0, or less than a cent) is listed, and Create refuses it
    // by name with nothing written, its Amount cell open; once an amount is typed, Create
    // writes every row.
    void createRefusesAnItemWithoutAmount()
    {
        // 0.004 is shown as 0.00, so it counts as no amount, just as 0 does. The item stands
        // beside a valid one to show that Create holds back the valid rows too.
        const qint64 empty = addItem(at(2026, 6, 14), 2, 1, 0.004, m_ann); // due 6/15
        const qint64 kept = addItem(at(2026, 6, 13), 2, 1, 5);              // due 6/14, 6/15
        mainWindow();
        ValueText::scanDueOccurrences(true, true);
        RecurringReminderWindow* w = shownReminder();
        QVERIFY(w);
        AlternatingListBox* list = w->occurrenceList();
        QCOMPARE(list->listCount(), 3);
        const QString before = snapshot();
        QTest::mouseClick(w->createButton(), Qt::LeftButton);
        QCOMPARE(TestEnv::prompter().lastMessage(),
                 QStringLiteral("The recurring item from \"Checking\" to \"Rent\" for Ann Archer has no amount."));
        // The explanation names the date of the occurrence, because one item can have many rows in
        // the list.
        QCOMPARE(TestEnv::prompter().asked.last().explanation,
                 QStringLiteral("Please enter an Amount for its occurrence of ") + dateText(2026, 6, 15)
                     + QStringLiteral("."));
        QCOMPARE(snapshot(), before);
        QVERIFY(w->isVisible());
        // The refusal itself moves the list to the row in question. The test clicks no cell: it
        // types 25 straight into the editor that Create has opened.
        const int row = list->listIndex();
        QCOMPARE(w->rowItemID(row), empty);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor && list->isAncestorOf(editor));
        QCOMPARE(list->currentColumn(), int(RecurringReminderWindow::ColAmount));
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("25"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        QTest::mouseClick(w->createButton(), Qt::LeftButton);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 3);
        // The 25 goes into the transaction of the item that had no amount, told apart from the
        // other one by its payee.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Amount = 25 AND Payee = ?", {m_ann}), 1);
        QCOMPARE(lastRecurOf(empty), at(2026, 6, 15));
        QCOMPARE(lastRecurOf(kept), at(2026, 6, 15));
    }

    // An item between accounts of two currencies creates its row as the register stores one
    // entered from the From account: in that account's currency at its rate now; an item
    // between an account kept in a currency and one kept in none, in that currency. Both
    // accounts then move by the same worth. EUR is worth 2 USD (the default currency).
    void createBetweenCurrencies_data()
    {
        QTest::addColumn<bool>("fromEuros");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("fromMoved"); // in the From account's own currency
        QTest::addColumn<double>("toMoved");   // in the To account's own currency
        // 10 EUR out of the Euro bank = 20 USD into Utilities
        QTest::newRow("Euro bank to a dollar expense") << true << "EUR1" << 2.0 << -10.0 << 20.0;
        // 10 EUR into the Euro expense = 20 USD out of Checking (kept in no currency)
        QTest::newRow("dollar bank to a euro expense") << false << "EUR1" << 2.0 << -20.0 << 10.0;
    }
    // Creates one item between currencies and one plain item in the same Create, then compares
    // what each account gained or lost, once in its own currency and once in dollars.
    void createBetweenCurrencies()
    {
        QFETCH(bool, fromEuros);
        QFETCH(QString, currency);
        QFETCH(double, rate);
        QFETCH(double, fromMoved);
        QFETCH(double, toMoved);
        // This call replaces the whole list, so the dollar is given again. The fourth value is the
        // rate against the default: one EUR is two USD.
        CurrencyRates::setCurrencies({{"CU-1111", "$", "USD", "1", "", "", ""}, {"EUR1", "E", "EUR", "2", "", "", ""}});
        const qint64 euroBank = Fixture::addAccount(QStringLiteral("Euro Bank"), 0, {{"Currency", QStringLiteral("EUR1")}});
        const qint64 utilities = Fixture::addAccount(QStringLiteral("Utilities"), 4);
        const qint64 euroRent = Fixture::addAccount(QStringLiteral("Euro Rent"), 4, {{"Currency", QStringLiteral("EUR1")}});
        // From and To swap their kinds: in one direction the Euro account pays, in the other it
        // receives. The transaction is in EUR1 both times, as it is the one account with a
        // currency of its own.
        const qint64 from = fromEuros ? euroBank : m_bank;
        const qint64 to = fromEuros ? utilities : euroRent;
        const qint64 item = Fixture::insert("RecurringTransactions", {{"AccountFrom", from},
                                                                     {"AccountTo", to},
                                                                     {"LastRecur", at(2026, 6, 14)},
                                                                     {"RecurInterval", 2},
                                                                     {"RecurValue", 1},
                                                                     {"Amount", 10.0},
                                                                     {"Memo", QStringLiteral("power")}});
        // a plain item beside it (between accounts kept in no currency) is in the default
        Fixture::insert("RecurringTransactions", {{"AccountFrom", m_card},
                                                  {"AccountTo", m_rent},
                                                  {"LastRecur", at(2026, 6, 14)},
                                                  {"RecurInterval", 2},
                                                  {"RecurValue", 1},
                                                  {"Amount", 7.0},
                                                  {"Memo", QStringLiteral("rent")}});
        mainWindow();
        ValueText::scanDueOccurrences(true, true);
        RecurringReminderWindow* w = shownReminder();
        QVERIFY(w);
        QTest::mouseClick(w->createButton(), Qt::LeftButton);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 2);
        const qint64 id = Fixture::value("SELECT ID FROM Transactions WHERE Memo = 'power'").toLongLong();
        QCOMPARE(Fixture::transactionColumn(id, "Currency").toString(), currency);
        QCOMPARE(Fixture::transactionColumn(id, "ExchangeRate").toDouble(), rate);
        QCOMPARE(Fixture::transactionColumn(id, "Amount").toDouble(), 10.0);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Memo = 'rent' AND Currency = 'CU-1111' "
                                "AND ExchangeRate = 1"),
                 1);
        // Creating transactions starts balance workers. They must be done before the balances are
        // read, or an amount could still be on its way.
        Globals::waitForBalanceWorkers();
        // The account's change within June 2026, in the given currency or, with an empty one, in
        // the account's own. The result is a text in the number format of the locale and is read
        // back into a number.
        const auto moved = [](qint64 account, const QString& currency) {
            return ValueText::readNumber(AccountInfo(account).calculateBalance(55, {}, at(2026, 6, 1), at(2026, 6, 30),
                                                                               false, currency, 0));
        };
        // Each side in its own currency, and both in dollars: the same worth.
        QCOMPARE(moved(from, QString()), fromMoved);
        QCOMPARE(moved(to, QString()), toMoved);
        // From the Euro Bank, -10 EUR at 2 is -20 dollars, against 20 dollars into Utilities. The
        // other way Checking loses 20 dollars and 10 EUR at 2 arrive, 20 dollars again. A rate
        // applied on one side only would break this.
        QCOMPARE(moved(from, QStringLiteral("CU-1111")), -moved(to, QStringLiteral("CU-1111")));
        QCOMPARE(moved(to, QStringLiteral("CU-1111")), 20.0); // 10 EUR either way
        QCOMPARE(lastRecurOf(item), at(2026, 6, 15));
    }

    // A Date cell reads its text as it closes, as the pay lists' date cells do: text that is no
    // date is refused in their words, the date it had comes back, and the cell opens again
    // with it selected; a date that reads is shown in the short form and created on it. The
    // cell is reached by keys: F2 opens the Amount, Shift+Tab steps back to the Date.
    void dateCellRefusedAsItCloses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: taken
        QTest::addColumn<QDateTime>("created"); // the first row's transaction
        const auto unread = [](const char* t) { return QStringLiteral("The date \"%1\" cannot be read.").arg(QLatin1String(t)); };
        // The date the first row came with. A refused text must leave it standing, so the
        // transaction is still created on it.
        const QDateTime scanned = at(2026, 6, 13);
        QTest::newRow("a day alone") << "15" << unread("15") << scanned;
        QTest::newRow("words") << "next week" << unread("next week") << scanned;
        // A text that has the form of a date but names no real day gets a different message from
        // one that cannot be read as a date.
        QTest::newRow("no such day") << "2/30/2025" << "The date \"2/30/2025\" does not exist." << scanned;
        QTest::newRow("no such month") << "13/13/13" << "The date \"13/13/13\" does not exist." << scanned;
        QTest::newRow("year past the last") << "1/5/2300" << "The year 2300 is out of range." << scanned;
        QTest::newRow("five-digit year") << "6/14/20261" << "The year 20261 is out of range." << scanned;
        QTest::newRow("a date") << "6/20/2026" << "" << at(2026, 6, 20);
        QTest::newRow("a short year") << "6/20/26" << "" << at(2026, 6, 20);
    }
    // A refused date costs nothing but the question: the row keeps 6/13 and Create still works
    // afterwards. An accepted one shows 6/20/2026 in the short form even when typed as 6/20/26.
    void dateCellRefusedAsItCloses()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QDateTime, created);
        const qint64 item = addItem(at(2026, 6, 12), 2, 1, 7); // due 6/13, 6/14, 6/15
        mainWindow();
        ValueText::scanDueOccurrences(true, true);
        RecurringReminderWindow* w = shownReminder();
        QVERIFY(w);
        AlternatingListBox* list = w->occurrenceList();
        QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(list));
        QCOMPARE(list->listIndex(), 0);
        const auto editor = [] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); };
        QTest::keyClick(TestEnv::focused(), Qt::Key_F2);
        // From the open Amount the way back skips the columns between, which are not edited here,
        // and ends in the Date of the same row.
        QTest::keyClick(TestEnv::focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(editor());
        QCOMPARE(list->currentColumn(), int(RecurringReminderWindow::ColDate));
        QTest::keyClicks(TestEnv::focused(), typed);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        if (message.isEmpty()) {
            QVERIFY(TestEnv::prompter().asked.isEmpty());
            QCOMPARE(list->cellText(0, RecurringReminderWindow::ColDate), dateText(2026, 6, 20));
            QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(list));
        } else {
            QCOMPARE(TestEnv::prompter().messages(), QStringList{message});
            QCOMPARE(list->cellText(0, RecurringReminderWindow::ColDate), dateText(2026, 6, 13));
            QTRY_VERIFY(editor() && list->isAncestorOf(editor())); // open again, to be typed anew
            QCOMPARE(list->listIndex(), 0);
            QCOMPARE(list->currentColumn(), int(RecurringReminderWindow::ColDate));
            // The old date is selected, so that typing replaces it. The Escape below then closes
            // the editor without a second refusal.
            QCOMPARE(editor()->selectedText(), dateText(2026, 6, 13));
            QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
        }
        QVERIFY(w->onCreateClicked());
        // Create must not ask about the date again: the refusal took place when the cell closed,
        // and the row has held a valid date since.
        QCOMPARE(TestEnv::prompter().asked.size(), message.isEmpty() ? 0 : 1);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 3);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE DateCreated = ?", {created}), 1);
        // The other two rows stay on 6/14 and 6/15. After a refusal the latest date is 6/15; with
        // the first row moved to 6/20 that row is the latest, although it is listed first.
        QCOMPARE(lastRecurOf(item), message.isEmpty() ? created : at(2026, 6, 15));
    }

    // Up and Down land on the Amount of the row they reach, the cell the window's hint names:
    // F2 then opens the Amount, wherever the last edit ended (here on a Date, by a click).
    void rowKeysLandOnTheAmount_data()
    {
        QTest::addColumn<int>("fromRow");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("toRow");
        QTest::newRow("Down") << 0 << int(Qt::Key_Down) << 1;
        QTest::newRow("Up") << 1 << int(Qt::Key_Up) << 0;
        // There is no row below, so the row stays 1, but the key still has to move from the Date
        // to the Amount.
        QTest::newRow("Down on the last row") << 1 << int(Qt::Key_Down) << 1;
    }
    // The starting point is a Date cell that was clicked and then left with Escape, which keeps
    // the Date column current. F2 right after the row key would open the Date if that key changed
    // only the row.
    void rowKeysLandOnTheAmount()
    {
        QFETCH(int, fromRow);
        QFETCH(int, key);
        QFETCH(int, toRow);
        addItem(at(2026, 4, 15), 1, 1, 30); // due 5/15 and 6/15
        mainWindow();
        ValueText::scanDueOccurrences(true, true);
        RecurringReminderWindow* w = shownReminder();
        QVERIFY(w);
        AlternatingListBox* list = w->occurrenceList();
        const QRect cell = list->visualRect(list->model()->index(fromRow, RecurringReminderWindow::ColDate));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
        QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(list));
        QCOMPARE(list->currentColumn(), int(RecurringReminderWindow::ColDate));
        QTest::keyClick(TestEnv::focused(), Qt::Key(key));
        QTest::keyClick(TestEnv::focused(), Qt::Key_F2);
        QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        QCOMPARE(list->listIndex(), toRow);
        QCOMPARE(list->currentColumn(), int(RecurringReminderWindow::ColAmount));
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("45"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        QCOMPARE(list->cellText(toRow, RecurringReminderWindow::ColAmount), QStringLiteral("45.00"));
        // The date of the row is unchanged, so the 45 did not land in the Date. Row 0 is the
        // occurrence of 5/15, row 1 that of 6/15.
        QCOMPARE(list->cellText(toRow, RecurringReminderWindow::ColDate), dateText(2026, toRow == 0 ? 5 : 6, 15));
        QVERIFY(w->onCreateClicked());
        QCOMPARE(Fixture::value("SELECT Amount FROM Transactions WHERE DateCreated = ?", {at(2026, toRow == 0 ? 5 : 6, 15)})
                     .toDouble(),
                 45.0);
        // The other row keeps the item's own 30, so the edit reached one row alone.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Amount = 30"), 1);
    }

    // An item deleted while its occurrences are listed must not be created, and must not stop the
    // other items. Two rows belong to the item that stays, one to the deleted item.
    void deletedItemIsPassedOver()
    {
        const qint64 kept = addItem(at(2026, 6, 13), 2, 1, 5);
        const qint64 gone = addItem(at(2026, 6, 14), 2, 1, 8);
        mainWindow();
        ValueText::scanDueOccurrences(true, true);
        RecurringReminderWindow* w = shownReminder();
        QVERIFY(w);
        QCOMPARE(w->occurrenceList()->listCount(), 3);
        QVERIFY(Globals::removeRecurringItem(gone));
        QVERIFY(w->onCreateClicked());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 2);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Amount = 8"), 0);
        QCOMPARE(lastRecurOf(kept), at(2026, 6, 15));
        // an item deleted before addOccurrence lists nothing
        const qint64 late = addItem(at(2026, 6, 14), 2, 1, 8);
        // No item has the ID late + 100, so the call meets what it would find after a deletion.
        // Create has closed the earlier window, and this one must stay without rows.
        RecurringReminderWindow::instance()->addOccurrence(at(2026, 6, 15), late + 100);
        QCOMPARE(RecurringReminderWindow::existing()->occurrenceList()->listCount(), 0);
    }

    // Create asks once when occurrences fall before an account's start date, naming how many
    // before which account's; Cancel (the default) writes nothing and keeps the window.
    void createBeforeStartDateAsksOnce()
    {
        RecurringReminderWindow* w = reminderBeforeStart();
        QVERIFY(w);
        QCOMPARE(w->occurrenceList()->listCount(), 3);
        auto& p = TestEnv::prompter();
        // An empty answer is a question closed without a button. It has to count as Cancel, so the
        // test gets the same result as for a user who closes the question.
        p.answers = {QString()}; // closed without a button
        QVERIFY(!w->onCreateClicked());
        QCOMPARE(p.messages(), QStringList{QStringLiteral("2 transactions are dated before the start date of an account.")});
        const Prompter::Request asked = p.asked.last();
        // The explanation starts with one line for the account: its name, its start date in
        // brackets and the number of transactions before it.
        QVERIFY2(asked.explanation.startsWith(QStringLiteral("\"Checking\" (") + dateText(2026, 6, 15)
                                              + QStringLiteral("): 2\n")),
                 qPrintable(asked.explanation));
        QCOMPARE(asked.buttons.at(asked.defaultIndex), QStringLiteral("Cancel"));
        QCOMPARE(asked.buttons.at(asked.cancelIndex), QStringLiteral("Cancel"));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0);
        QVERIFY(w->isVisible());
        // Save accepts the early dates: all three rows are written, the two before the start date
        // included.
        p.answers = {QStringLiteral("Save")};
        QVERIFY(w->onCreateClicked());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 3);
    }

    // "Move Start Dates" is stored with the created rows: a write that fails leaves the start
    // date as it was; one that is stored moves it to the earliest row, and every row counts.
    void createMovesStartDateWithTheRows()
    {
        RecurringReminderWindow* w = reminderBeforeStart();
        QVERIFY(w);
        // The trigger fails the write when the item's LastRecur is changed, so a start date stored
        // in a step of its own would stay moved although nothing was created.
        Fixture::exec("CREATE TEMP TRIGGER f BEFORE UPDATE ON main.RecurringTransactions "
                      "BEGIN SELECT RAISE(ABORT, 'injected'); END");
        auto& p = TestEnv::prompter();
        p.answers = {QStringLiteral("Move Start Dates")};
        QVERIFY(!w->onCreateClicked());
        QVERIFY(p.lastMessage().startsWith(QStringLiteral("Database Error: ")));
        // Read from Accounts directly, since the snapshot text does not cover that table.
        QCOMPARE(Fixture::accountColumn(m_bank, "StartDate").toString(), QStringLiteral("2026-06-15 00:00:00"));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0);

        Fixture::exec("DROP TRIGGER f");
        p.answers = {QStringLiteral("Move Start Dates")};
        QVERIFY(w->onCreateClicked());
        // 6/13 is the earliest of the created dates, so no row lies before the start date any
        // more.
        QCOMPARE(Fixture::accountColumn(m_bank, "StartDate").toString(), QStringLiteral("2026-06-13 00:00:00"));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 3);
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        // Three rows of 5 make 15. With the start date still at 6/15 the two earlier ones would
        // not count. The sign is left out of the check; the amount alone shows that all rows are
        // in.
        QCOMPARE(std::fabs(Fixture::accountColumn(m_bank, "CurrentBalance").toDouble()), 15.0);
    }

    // Pits the order of the rows against their dates: LastRecur has to become the latest date
    // created, whatever row is written last and however early an edited date lies.
    void lastRecurMovesOnlyForward()
    {
        const qint64 item = addItem(at(2026, 6, 12), 2, 1, 5); // due 13, 14, 15
        mainWindow();
        ValueText::scanDueOccurrences(true, true);
        RecurringReminderWindow* w = shownReminder();
        QVERIFY(w);
        AlternatingListBox* list = w->occurrenceList();
        // the latest occurrence moved back before LastRecur, the first listed last
        editCell(list, 2, RecurringReminderWindow::ColDate, dateText(2026, 6, 1));
        // The dates are now 6/14, 6/13 and 6/1, from top to bottom. Taking the last row's date
        // would set LastRecur to 6/1, before the 6/12 it had, and the item would come due again
        // for days already created.
        list->sortItems(0, Qt::DescendingOrder);
        QVERIFY(w->onCreateClicked());
        QCOMPARE(lastRecurOf(item), at(2026, 6, 14));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE DateCreated = ?", {at(2026, 6, 1)}), 1);
    }

    // Checks that the Remind Every popup shows the stored interval, that opening the window does
    // not store one, and that choosing an entry stores it at once.
    void remindEvery()
    {
        addItem(at(2026, 6, 14), 2, 1, 5);
        mainWindow();
        struct Case {
            QVariant stored;
            int row;
        };
        // Without a setting the popup stands on row 1, a stored 2 selects row 2, and 600, which no
        // entry has, leaves nothing selected instead of a wrong choice.
        for (const Case& c : {Case{QVariant(), 1}, Case{qint64(2), 2}, Case{qint64(600), -1}}) {
            if (c.stored.isValid())
                QVERIFY(Globals::saveCompanySetting(QStringLiteral("RecurRemindTime"), c.stored));
            ValueText::scanDueOccurrences(true, true);
            RecurringReminderWindow* w = shownReminder();
            QVERIFY(w);
            QCOMPARE(w->remindPopup()->listIndex(), c.row);
            // opening stores nothing
            const QVariant stored = Fixture::companySetting(QStringLiteral("RecurRemindTime"), "SettingNumberValue");
            // -99 marks a setting that does not exist. It keeps "no setting" apart from a stored
            // 0, so a window that wrote its default on opening would be noticed.
            QCOMPARE(stored.isValid() ? stored.toLongLong() : qint64(-99),
                     c.stored.isValid() ? c.stored.toLongLong() : qint64(-99));
            w->close();
            // The closed window has to be gone before the next scan, or the popup checked next
            // could be the old one with the old setting.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        ValueText::scanDueOccurrences(true, true);
        RecurringReminderWindow* w = shownReminder();
        w->remindPopup()->setListIndex(0);
        QCOMPARE(Fixture::companySetting(QStringLiteral("RecurRemindTime"), "SettingNumberValue").toLongLong(),
                 qint64(0));
    }

    // The ten-minute timer, with the reminder interval, over midnight.
    void timerShowsAcrossMidnight()
    {
        // Ten minutes before midnight the item's next date, 6/16, is not due yet. The counting
        // scan below finds 0 and starts the interval at 23:50.
        TestEnv::clock().set(at(2026, 6, 15, 23, 50));
        addItem(at(2026, 6, 15), 2, 1, 5);
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("RecurRemindTime"), qint64(2)));
        MainWindow* main = mainWindow();
        main->reloadRecurringItems(); // a counting scan: restarts the interval
        QCOMPARE(main->cachedRecurringCount(), qint64(0));
        TestEnv::clock().set(at(2026, 6, 16, 0, 5));
        main->onRecurringTimeout(); // 15 minutes: too soon
        QVERIFY(!RecurringReminderWindow::existing());
        // Thirty minutes after 23:50, and already on the next day. The window stays away at 15
        // minutes and comes now, so the time is measured over full dates; the time of day alone
        // would have jumped back at midnight.
        TestEnv::clock().set(at(2026, 6, 16, 0, 20));
        main->onRecurringTimeout();
        RecurringReminderWindow* w = shownReminder();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->occurrenceList()->listCount(), 1);
        QCOMPARE(w->occurrenceList()->cellText(0, 0), dateText(2026, 6, 16));
    }

    // Pins the sizes in pixels. A change to the layout of the reminder has to be followed by the
    // numbers here.
    void windowLayout()
    {
        addItem(at(2026, 6, 14), 2, 1, 5);
        mainWindow();
        ValueText::scanDueOccurrences(true, true);
        RecurringReminderWindow* w = shownReminder();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Recurred Items"));
        QCOMPARE(w->size(), QSize(750, 387));
        QCOMPARE(w->minimumSize(), QSize(700, 300));
        QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(w->createButton()->isDefault());
        QCOMPARE(w->occurrenceList()->geometry(), QRect(20, 64, 710, 270));
        QCOMPARE(w->occurrenceList()->header()->sectionSize(0), 80);
        QCOMPARE(w->occurrenceList()->header()->sectionSize(3), 130);
        // The window grows by 150 by 100. The list takes all of it, from 710 by 270 to 860 by 370,
        // while Create keeps its size and its distance of 20 to the right and lower edges: 900 -
        // 20 - 80 = 800 and 487 - 20 - 20 = 447.
        w->resize(900, 487);
        QTRY_COMPARE(w->createButton()->geometry(), QRect(800, 447, 80, 20));
        QCOMPARE(w->occurrenceList()->geometry(), QRect(20, 64, 860, 370));
        // Tab order, as the window reads: the list, Remind Every, Later, Create
        w->occurrenceList()->setFocus();
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->remindPopup());
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->laterButton());
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->createButton());
    }

    // ---- the item editor ---------------------------------------------------------------------

    void editorNewItemDefaults()
    {
        // The Initial Date offered is a week after today. Starting on 1/28 makes it 2/4, so the
        // step has to carry over the end of the month.
        TestEnv::clock().set(at(2026, 1, 28, 9, 0));
        MainWindow* main = mainWindow();
        main->recurringAddButton->click();
        // The click above has already opened the editor, so it is only looked up here. Opening it
        // again would hide a button that does nothing.
        RecurringItemWindow* w = openEditor(-1, false);
        QVERIFY(w);
        QCOMPARE(w->parentWidget(), main);
        QCOMPARE(w->size(), QSize(513, 323));
        QCOMPARE(w->windowTitle(), QStringLiteral("Edit Recurring Item"));
        QCOMPARE(w->dateField()->text(), dateText(2026, 2, 4));
        QCOMPARE(w->intervalCountField()->text(), QStringLiteral("1"));
        QCOMPARE(w->intervalUnitPopup()->currentText(), QStringLiteral("Months"));
        QCOMPARE(w->dateLabel()->text(), QStringLiteral("Initial Date:"));
        QCOMPARE(w->fromAccountCombo()->currentIndex(), -1);
        QCOMPARE(w->payeeCombo()->currentText(), QString());
        QCOMPARE(w->fromAccountCombo()->count(), 4);
        QCOMPARE(w->payeeCombo()->count(), 2);
        QCOMPARE(w->calendarOpener()->geometry(), QRect(253, 193, 13, 13));
        // focus order
        w->fromAccountCombo()->setFocus();
        // Object names in the order in which Tab must reach them, starting after the From account.
        // The calendar button is not a stop on the way.
        const QStringList order{QStringLiteral("toAccountCombo"), QStringLiteral("payeeCombo"), QStringLiteral("amountField"),
                                QStringLiteral("memoField"),    QStringLiteral("dateField"), QStringLiteral("intervalCountField"),
                                QStringLiteral("intervalUnitPopup"),    QStringLiteral("okButton"), QStringLiteral("cancelButton")};
        for (const QString& name : order) {
            QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
            QWidget* f = QApplication::focusWidget();
            // A combo box gives the focus to its inner line edit, which has no name of its own.
            // Going up to the nearest named parent finds the combo box.
            while (f && f->objectName().isEmpty())
                f = f->parentWidget(); // a combo's inner line edit
            QVERIFY(f);
            QCOMPARE(f->objectName(), name);
        }
    }

    // A new item filled by keys alone: names typed in part complete from their lists, typed in
    // full in any case they are chosen, and Return stores the item. A date that does not read
    // sends the focus back to its field with the text selected.
    void editorFilledByKeys()
    {
        MainWindow* main = mainWindow();
        main->recurringAddButton->click();
        RecurringItemWindow* w = openEditor(-1, false);
        QVERIFY(w);
        auto type = [](const QString& text) { QTest::keyClicks(TestEnv::focused(), text); };
        auto key = [](Qt::Key k) { QTest::keyClick(TestEnv::focused(), k); };
        w->fromAccountCombo()->setFocus(); // the first field, where the window opens
        // The completion follows the typed letters, so the box reads "checking" at first. On
        // leaving the field the matching row is chosen and its own spelling, "Checking", appears.
        type(QStringLiteral("ch"));
        QCOMPARE(w->fromAccountCombo()->currentText(), QStringLiteral("checking")); // completed as typed
        key(Qt::Key_Tab);
        QCOMPARE(w->fromAccountCombo()->currentText(), QStringLiteral("Checking")); // left: the row chosen
        type(QStringLiteral("RENT")); // in full, another case
        key(Qt::Key_Tab);
        type(QStringLiteral("bo"));
        key(Qt::Key_Down); // the arrows move in the list: Ann Archer, Bob Baker
        key(Qt::Key_Up);
        QCOMPARE(w->payeeCombo()->currentText(), QStringLiteral("Ann Archer"));
        // The selection makes the new text replace the payee chosen with the arrows. "bob b"
        // matches one row, and Tab turns it into Bob Baker.
        w->payeeCombo()->lineEdit()->selectAll();
        type(QStringLiteral("bob b"));
        key(Qt::Key_Tab);
        type(QStringLiteral("42.5"));
        key(Qt::Key_Tab);
        type(QStringLiteral("gym"));
        key(Qt::Key_Tab);
        // A five-digit year, refused when Return presses OK. Nothing is stored, and since the text
        // is selected the date typed next replaces it without any deleting.
        type(QStringLiteral("7/1/20266"));
        key(Qt::Key_Return);
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("The year 20266 is out of range."));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->dateField()));
        QCOMPARE(w->dateField()->selectedText(), QStringLiteral("7/1/20266"));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM RecurringTransactions"), 0);
        type(QStringLiteral("7/1/2026"));
        key(Qt::Key_Return);
        QTRY_VERIFY(!w->isVisible());
        // Reads the row with the columns in the order checked below: From, To, payee, amount,
        // memo. The last executeStep must find no further row, so the refused first try left
        // nothing behind.
        SQLite::Statement q(Db::conn(), "SELECT AccountFrom, AccountTo, Payee, Amount, Memo FROM RecurringTransactions");
        QVERIFY(q.executeStep());
        QCOMPARE(q.getColumn(0).getInt64(), m_bank);
        QCOMPARE(q.getColumn(1).getInt64(), m_rent);
        QCOMPARE(q.getColumn(2).getInt64(), m_bob);
        QCOMPARE(q.getColumn(3).getDouble(), 42.5);
        QCOMPARE(Db::readText(q.getColumn(4)), QStringLiteral("gym"));
        QVERIFY(!q.executeStep());
    }

    // Deleting an item asks first, Cancel the default button.
    void deleteQuestionKeepsByDefault()
    {
        const qint64 id = addItem(at(2026, 6, 1), 1, 1, 5);
        TestEnv::prompter().answers = {QString()}; // closed without a button
        // The question has to count a close without a button as Cancel. The item's row is still
        // there afterwards.
        QVERIFY(!Globals::askDeleteRecurringItem(id));
        const Prompter::Request& asked = TestEnv::prompter().asked.last();
        QCOMPARE(asked.buttons, (QStringList{QStringLiteral("Delete"), QStringLiteral("Cancel")}));
        QCOMPARE(asked.defaultIndex, 1);
        QCOMPARE(asked.cancelIndex, 1);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM RecurringTransactions"), 1);
    }

    // The date entered for a new item is its first occurrence, without a question also on a
    // day a shorter month lacks; a yearly or monthly item keeps the day entered.
    void editorNewItemStepsBack_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QDateTime>("stored");
        // The day is kept in the item's PaymentMethod column as "RecurDay=" and the number. Items
        // that recur by days store none, as they have no day of the month to return to.
        QTest::addColumn<QString>("day"); // the stored day; "" none
        QTest::newRow("monthly") << "3/15/2025" << "1" << 1 << at(2025, 2, 15) << "RecurDay=15";
        QTest::newRow("over new year") << "1/10/2025" << "1" << 1 << at(2024, 12, 10) << "RecurDay=10";
        QTest::newRow("every 2 years") << "6/1/2026" << "2" << 0 << at(2024, 6, 1) << "RecurDay=1";
        // The blanks around the 10 are accepted. Ten days before 3/5/2026 is 2/23/2026.
        QTest::newRow("every 10 days") << "3/5/2026" << " 10 " << 2 << at(2026, 2, 23) << "";
        // A month before 3/31/2025 there is no 31st, so LastRecur becomes 2/28. The stored day 31
        // is what brings the first occurrence back to 3/31 and not to 3/28.
        QTest::newRow("March 31") << "3/31/2025" << "1" << 1 << at(2025, 2, 28) << "RecurDay=31";
        QTest::newRow("February 29 yearly") << "2/29/2028" << "1" << 0 << at(2027, 2, 28) << "RecurDay=29";
    }
    // The editor asks for the first occurrence but the table holds LastRecur, so a new item is
    // stored one step earlier. The end of the test turns this around and gets the entered date
    // back from the stored row.
    void editorNewItemStepsBack()
    {
        QFETCH(QString, date);
        QFETCH(QString, count);
        QFETCH(int, unit);
        QFETCH(QDateTime, stored);
        QFETCH(QString, day);
        mainWindow();
        RecurringItemWindow* w = openEditor(-1);
        QVERIFY(w);
        choose(w->fromAccountCombo(), QStringLiteral("Checking"));
        choose(w->toAccountCombo(), QStringLiteral("Rent"));
        w->amountField()->setText(QStringLiteral("25"));
        w->dateField()->setText(date);
        w->intervalCountField()->setText(count);
        w->intervalUnitPopup()->setListIndex(unit);
        QVERIFY(w->saveItem());
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM RecurringTransactions"), 1);
        // There is exactly one row, so this reads its ID; the helper returns the first column as a
        // number, whether or not it is a count.
        const qint64 id = Fixture::count("SELECT ID FROM RecurringTransactions");
        QCOMPARE(lastRecurOf(id), stored);
        QCOMPARE(Fixture::count("SELECT RecurValue FROM RecurringTransactions"), count.trimmed().toLongLong());
        QCOMPARE(Fixture::count("SELECT RecurInterval FROM RecurringTransactions"), qint64(unit));
        QVERIFY(Fixture::value("SELECT Currency FROM RecurringTransactions").isNull());
        QCOMPARE(Fixture::value("SELECT IFNULL(PaymentMethod, '') FROM RecurringTransactions").toString(), day);
        QCOMPARE(Fixture::count("SELECT Payee FROM RecurringTransactions"), 0);
        // the first occurrence is the date entered
        QDateTime entered;
        QVERIFY(ValueText::parseDate(date, entered, false));
        const std::vector<ValueText::DueOccurrence> due = ValueText::dueOccurrences(entered);
        // Asked for what is due up to the entered date, the item gives that date alone: nothing
        // earlier has slipped in and the first occurrence is not skipped.
        QCOMPARE(due.size(), size_t(1));
        QCOMPARE(due.front().date, entered);
    }

    // The pane's Next Recur and the editor show the item's next occurrence, the first date
    // Create writes, also while LastRecur lies ahead; saving the editor unchanged, or with that
    // date typed again in another form, keeps the schedule.
    void editorShowsNextOccurrence_data()
    {
        QTest::addColumn<QDate>("first"); // the Initial Date entered
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QDate>("second"); // the occurrence after it
        // "Ahead" and "past" are meant against the clock of the test, 12/16/2026. For 2/29/2028
        // the stored LastRecur is 2/28/2027, itself still in the future; the next occurrence must
        // be shown all the same.
        QTest::newRow("February 29 yearly, ahead") << QDate(2028, 2, 29) << 1 << 0 << QDate(2029, 2, 28);
        QTest::newRow("February 29 yearly, past") << QDate(2024, 2, 29) << 1 << 0 << QDate(2025, 2, 28);
        QTest::newRow("31st monthly, ahead") << QDate(2027, 3, 31) << 1 << 1 << QDate(2027, 4, 30);
        QTest::newRow("31st monthly, past") << QDate(2026, 10, 31) << 1 << 1 << QDate(2026, 11, 30);
        QTest::newRow("every 7 days, ahead") << QDate(2026, 12, 20) << 7 << 2 << QDate(2026, 12, 27);
        QTest::newRow("every 7 days, past") << QDate(2026, 12, 1) << 7 << 2 << QDate(2026, 12, 8);
    }
    // Enters an item by its first date, then saves it twice more without a real change. LastRecur
    // must stay as first stored, otherwise each visit to the editor would shift the schedule.
    void editorShowsNextOccurrence()
    {
        QFETCH(QDate, first);
        QFETCH(int, count);
        QFETCH(int, unit);
        QFETCH(QDate, second);
        TestEnv::clock().set(at(2026, 12, 16, 9));
        MainWindow* main = mainWindow();
        auto type = [](const QString& text) { QTest::keyClicks(TestEnv::focused(), text); };
        auto key = [](Qt::Key k) { QTest::keyClick(TestEnv::focused(), k); };
        const QString firstText = ValueText::formatDate(first);

        main->recurringAddButton->click();
        RecurringItemWindow* w = openEditor(-1, false);
        QVERIFY(w);
        choose(w->fromAccountCombo(), QStringLiteral("Checking"));
        choose(w->toAccountCombo(), QStringLiteral("Rent"));
        w->amountField()->setText(QStringLiteral("25"));
        w->intervalCountField()->setText(QString::number(count));
        w->intervalUnitPopup()->setListIndex(unit);
        w->dateField()->setFocus();
        w->dateField()->selectAll();
        type(firstText);
        key(Qt::Key_Return);
        QTRY_VERIFY(!w->isVisible());
        const qint64 id = Fixture::count("SELECT ID FROM RecurringTransactions");
        const QDateTime stored = lastRecurOf(id);
        QCOMPARE(main->recurringList->listCount(), 1);
        // Column 4 of the pane is Next Recur. It shows the date entered and not the LastRecur
        // stored one step before it.
        QCOMPARE(main->recurringList->cellText(0, 4), firstText);

        // Reopened: the same date under "Next Recur:"; OK keeps the row as it was.
        w = openEditor(id);
        QVERIFY(w);
        QCOMPARE(w->dateLabel()->text(), QStringLiteral("Next Recur:"));
        QCOMPARE(w->dateField()->text(), firstText);
        QTest::mouseClick(w->okButton(), Qt::LeftButton);
        QTRY_VERIFY(!w->isVisible());
        QCOMPARE(lastRecurOf(id), stored);

        // The date typed again with leading zeros: the schedule stays.
        w = openEditor(id);
        QVERIFY(w);
        w->dateField()->setFocus();
        w->dateField()->selectAll();
        // The same day in other characters, 02/29/2028 for 2/29/2028. The editor has to compare
        // dates and not texts, and so asks nothing and keeps LastRecur.
        type(first.toString(QStringLiteral("MM/dd/yyyy")));
        key(Qt::Key_Return);
        QTRY_VERIFY(!w->isVisible());
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QCOMPARE(lastRecurOf(id), stored);
        QCOMPARE(main->recurringList->cellText(0, 4), firstText);

        // Create writes that date first, then the next one.
        const std::vector<ValueText::DueOccurrence> due = ValueText::dueOccurrences(at(second.year(), second.month(), second.day()));
        QVERIFY(due.size() >= 2);
        QCOMPARE(due.at(0).date.date(), first);
        QCOMPARE(due.at(1).date.date(), second);
    }

    // An item keeps its own day of the month over every Create, made in one Create or in one
    // Create per occurrence (LastRecur then lies on the shorter month's last day), and the
    // recurring pane names each next date.
    void itemKeepsItsDay_data()
    {
        QTest::addColumn<QString>("first"); // the date entered in the editor
        QTest::addColumn<int>("unit");
        QTest::addColumn<QList<QDate>>("expected");
        QList<QDate> monthEnds;
        // The first of the month, a month further and a day back gives the last day: 2/1 becomes
        // 3/1 and then 2/28.
        for (int m = 1; m <= 12; ++m)
            monthEnds.append(QDate(2025, m, 1).addMonths(1).addDays(-1));
        // After the 28th of February the item returns to the 30th. Stepping from LastRecur's day
        // alone would leave it on the 28th from March on.
        const QList<QDate> thirtieth{{2025, 1, 30}, {2025, 2, 28}, {2025, 3, 30}, {2025, 4, 30}};
        const QList<QDate> leapDay{{2024, 2, 29}, {2025, 2, 28}, {2026, 2, 28}, {2027, 2, 28}, {2028, 2, 29}};
        const QList<QDate> daily{{2025, 1, 30}, {2025, 1, 31}, {2025, 2, 1}, {2025, 2, 2}};
        // Each schedule runs twice: all dates in one Create, and one Create per date. The second
        // way reads LastRecur back from the database between the steps, where the 28th must not be
        // taken for the item's own day.
        for (const bool oneCreate : {true, false}) {
            const char* way = oneCreate ? ", one Create" : ", a Create each";
            QTest::addRow("31st monthly%s", way) << "1/31/2025" << 1 << monthEnds;
            QTest::addRow("30th monthly%s", way) << "1/30/2025" << 1 << thirtieth;
            QTest::addRow("February 29 yearly%s", way) << "2/29/2024" << 0 << leapDay;
            QTest::addRow("daily%s", way) << "1/30/2025" << 2 << daily;
        }
    }
    void itemKeepsItsDay()
    {
        QFETCH(QString, first);
        QFETCH(int, unit);
        QFETCH(QList<QDate>, expected);
        // The way is read from the end of the row's name, so the text "one Create" in the data
        // function must not be changed on its own.
        const bool oneCreate = QString::fromUtf8(QTest::currentDataTag()).endsWith(QLatin1String("one Create"));
        // A clock before all entered dates, so nothing is due until the loop moves it on.
        TestEnv::clock().set(at(2024, 1, 2, 9));
        MainWindow* main = mainWindow();
        RecurringItemWindow* editor = openEditor(-1);
        QVERIFY(editor);
        choose(editor->fromAccountCombo(), QStringLiteral("Checking"));
        choose(editor->toAccountCombo(), QStringLiteral("Rent"));
        editor->amountField()->setText(QStringLiteral("25"));
        editor->dateField()->setText(first);
        editor->intervalCountField()->setText(QStringLiteral("1"));
        editor->intervalUnitPopup()->setListIndex(unit);
        QVERIFY(editor->saveItem());
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        // With one Create the clock jumps straight to the last date, and the scan finds all the
        // dates at once. Otherwise it stops at each date and finds that one.
        const QList<QDate> days = oneCreate ? QList<QDate>{expected.last()} : expected;
        for (const QDate& day : days) {
            TestEnv::clock().set(QDateTime(day, QTime(9, 0)));
            QVERIFY(ValueText::scanDueOccurrences(true, true) > 0);
            RecurringReminderWindow* w = shownReminder();
            QVERIFY(w);
            QVERIFY(w->onCreateClicked());
            // Waits until the write has ended before the clock moves on and the next scan reads
            // LastRecur.
            QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
        }
        QList<QDate> created;
        SQLite::Statement q(Db::conn(), "SELECT DateCreated FROM Transactions ORDER BY DateCreated");
        while (q.executeStep())
            created.append(Db::readDate(q.getColumn(0)).date());
        QCOMPARE(created, expected);
        // the pane's next date after the last one
        main->reloadRecurringItems();
        const QDate last = expected.last();
        // By days it is the day after. By months it is the first of the next month plus the item's
        // own day less one: after 12/31/2025 that is 1/1/2026 plus 30 days, 1/31. The yearly item
        // goes from 2/29/2028 to 2/28/2029.
        const QDate next = unit == 2 ? last.addDays(1)
            : unit == 1 ? QDate(last.year(), last.month(), 1).addMonths(1).addDays(expected.first().day() - 1)
                        : QDate(2029, 2, 28);
        QCOMPARE(main->recurringList->cellText(0, 4), ValueText::formatDate(next));
    }

    // An item stored without its own day, or with a day LastRecur does not agree with (moved
    // by another program), steps from LastRecur's day as it always did.
    void itemWithoutItsDayStepsAsBefore_data()
    {
        QTest::addColumn<QDateTime>("lastRecur");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QDate>("firstDue");
        QTest::newRow("none stored") << at(2025, 11, 30) << QVariant() << QDate(2025, 12, 30);
        QTest::newRow("a payment method") << at(2025, 11, 30) << QVariant(QStringLiteral("Check")) << QDate(2025, 12, 30);
        // November has 30 days, so a LastRecur of 11/30 is where an item of the 31st would stand.
        // The stored day is believed and December gets the 31st.
        QTest::newRow("day agrees") << at(2025, 11, 30) << QVariant(QStringLiteral("RecurDay=31")) << QDate(2025, 12, 31);
        // An item of the 31st would never stand on 11/15, so the stored day is passed over and the
        // next date keeps the 15th.
        QTest::newRow("day LastRecur left") << at(2025, 11, 15) << QVariant(QStringLiteral("RecurDay=31"))
                                            << QDate(2025, 12, 15);
        QTest::newRow("no such day") << at(2025, 11, 30) << QVariant(QStringLiteral("RecurDay=32")) << QDate(2025, 12, 30);
    }
    // The same column can hold an ordinary payment method. A text that is no valid day, such as
    // "Check" or a day 32, must not disturb the schedule.
    void itemWithoutItsDayStepsAsBefore()
    {
        QFETCH(QDateTime, lastRecur);
        QFETCH(QVariant, stored);
        QFETCH(QDate, firstDue);
        const qint64 id = addItem(lastRecur, 1, 1, 5);
        Fixture::exec("UPDATE RecurringTransactions SET PaymentMethod = ? WHERE ID = ?", {stored, id});
        const std::vector<ValueText::DueOccurrence> due = ValueText::dueOccurrences(at(2026, 1, 1));
        QVERIFY(!due.empty());
        QCOMPARE(due.front().date.date(), firstDue);
    }

    // Moving LastRecur back over transactions already created from the item asks first (Cancel
    // the default): Create would write them again. Moving it back over none, or forward, asks
    // nothing; a day the item keeps stays.
    void editorLastRecurMovedBack_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("answer");  // "" no question
        QTest::addColumn<QString>("message");
        QTest::addColumn<QDate>("stored");    // LastRecur afterwards
        // The field holds the next occurrence (12/31/2025 for LastRecur 11/30/2025).
        const QString two =
            QStringLiteral("This item has 2 transactions dated on or after %1.").arg(dateText(2025, 10, 31));
        // Typing 10/31 as the next occurrence puts LastRecur a month before it, at 9/30. The
        // transactions of 10/31 and 11/30 would then be created again, which makes the two in the
        // message.
        QTest::newRow("back, cancelled") << dateText(2025, 10, 31) << "Cancel" << two << QDate(2025, 11, 30);
        QTest::newRow("back, saved") << dateText(2025, 10, 31) << "Save" << two << QDate(2025, 9, 30);
        QTest::newRow("back one") << dateText(2025, 11, 30) << "Save"
                                  << QStringLiteral("This item has 1 transaction dated on or after %1.")
                                         .arg(dateText(2025, 11, 30))
                                  << QDate(2025, 10, 31);
        QTest::newRow("forward") << dateText(2026, 1, 31) << "" << "" << QDate(2025, 12, 31);
        QTest::newRow("unchanged") << dateText(2025, 12, 31) << "" << "" << QDate(2025, 11, 30);
    }
    // Three transactions stand for what Create has written from the item; the others resemble them
    // but differ in one point each. All but the one with another memo are dated in mid-November,
    // within the range asked about, so counting one by mistake would change the number in the
    // message.
    void editorLastRecurMovedBack()
    {
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(QDate, stored);
        const qint64 id = addItem(at(2025, 11, 30), 1, 1, 5);
        Fixture::exec("UPDATE RecurringTransactions SET PaymentMethod = 'RecurDay=31' WHERE ID = ?", {id});
        for (const QDate& d : {QDate(2025, 9, 30), QDate(2025, 10, 31), QDate(2025, 11, 30)})
            Fixture::insert("Transactions", {{"AccountFrom", m_bank}, {"AccountTo", m_rent}, {"Payee", 0},
                                             {"Amount", 5.0}, {"Memo", QStringLiteral("rent")},
                                             {"DateCreated", QDateTime(d, QTime())}});
        // another item's row on those days is none of this item's, nor is a bill paid from the
        // same accounts (it has a payment method, empty or not), a check, or a split
        Fixture::insert("Transactions", {{"AccountFrom", m_bank}, {"AccountTo", m_rent}, {"Amount", 5.0},
                                         {"Memo", QStringLiteral("other")}, {"DateCreated", at(2025, 10, 31)}});
        for (const QVariant& method : {QVariant(QString()), QVariant(QStringLiteral("Check"))})
            Fixture::insert("Transactions", {{"AccountFrom", m_bank}, {"AccountTo", m_rent}, {"Payee", 0},
                                             {"Amount", 5.0}, {"Memo", QStringLiteral("rent")},
                                             {"PaymentMethod", method}, {"DateCreated", at(2025, 11, 15)}});
        Fixture::insert("Transactions", {{"AccountFrom", m_bank}, {"AccountTo", m_rent}, {"Payee", 0},
                                         {"Amount", 5.0}, {"Memo", QStringLiteral("rent")}, {"CheckNumber", 1001},
                                         {"DateCreated", at(2025, 11, 16)}});
        const qint64 split = Fixture::insert("Transactions", {{"AccountFrom", m_bank}, {"AccountTo", m_rent},
                                                              {"Payee", 0}, {"Amount", 5.0},
                                                              {"Memo", QStringLiteral("rent")},
                                                              {"DateCreated", at(2025, 11, 17)}});
        // The attached row is what makes the transaction above a split. Recurring items create
        // rows without such parts, so the parent is not counted.
        Fixture::insert("Transactions", {{"TransactionAttachedTo", split}, {"AccountFrom", m_bank},
                                         {"AccountTo", m_sales}, {"Amount", 1.0}, {"DateCreated", at(2025, 11, 17)}});
        TestEnv::clock().set(at(2025, 12, 1, 9));
        mainWindow();
        RecurringItemWindow* w = openEditor(id);
        QVERIFY(w);
        w->dateField()->setText(typed);
        if (!answer.isEmpty())
            TestEnv::prompter().answers = QStringList{answer};
        // saveItem gives true when the item was stored, also after a question answered with Save.
        // Cancel alone makes it false and leaves the window open.
        QCOMPARE(w->saveItem(), answer != QLatin1String("Cancel"));
        if (answer.isEmpty()) {
            QVERIFY(TestEnv::prompter().asked.isEmpty());
        } else {
            QCOMPARE(TestEnv::prompter().asked.size(), 1);
            const Prompter::Request& asked = TestEnv::prompter().asked.first();
            QCOMPARE(asked.message, message);
            QVERIFY(asked.explanation.startsWith(QStringLiteral("Create will write")));
            QCOMPARE(asked.buttons.value(asked.defaultIndex), QStringLiteral("Cancel"));
            QCOMPARE(asked.buttons.value(asked.cancelIndex), QStringLiteral("Cancel"));
        }
        QCOMPARE(w->isVisible(), answer == QLatin1String("Cancel"));
        QCOMPARE(lastRecurOf(id).date(), stored);
        // the item's day stays the 31st
        QCOMPARE(Fixture::value("SELECT PaymentMethod FROM RecurringTransactions WHERE ID = ?", {id}).toString(),
                 QStringLiteral("RecurDay=31"));
    }

    // Each check ends in its message, nothing stored, the window open.
    void editorChecks_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("message");
        // The object name of the field that must have the focus after the refusal. Empty means
        // that the focus is not checked.
        QTest::addColumn<QString>("focus");
        const QString accounts = QStringLiteral("You must first select an Account To and an Account From.");
        const QString itself = QStringLiteral("You cannot create a transaction from an Account to itself.\r\rPlease "
                                              "select a different Account To or Account From.");
        const QString incompatible = QStringLiteral(
            "The Account To and Account From are not compatible Accounts!\r\rPlease select a different Account To or "
            "Account From. Expense Accounts and Income Accounts, for example, are not compatible.");
        const QString badDate = QStringLiteral(
            "The Date format is not compatible with your system setup. Please try entering another date.");
        const QString badCount = QStringLiteral("Please enter how often this item recurs as a whole number of 1 or more.");
        QTest::newRow("no From") << "" << "Rent" << "1" << "7/1/2026" << "1" << accounts << "";
        // Both checks would refuse this row. The message about the same account has to win, as it
        // names the actual mistake.
        QTest::newRow("same account, incompatible too")
            << "Rent" << "Rent" << "1" << "7/1/2026" << "1" << itself << "";
        QTest::newRow("incompatible") << "Sales" << "Rent" << "1" << "7/1/2026" << "1" << incompatible << "";
        QTest::newRow("no date") << "Checking" << "Rent" << "1" << "soon" << "1" << badDate << "dateField";
        QTest::newRow("no such day") << "Checking" << "Rent" << "1" << "2/30/2025" << "1"
                                     << "The date \"2/30/2025\" does not exist." << "dateField";
        QTest::newRow("five-digit year") << "Checking" << "Rent" << "1" << "7/1/20261" << "1"
                                         << "The year 20261 is out of range." << "dateField";
        QTest::newRow("year before the first") << "Checking" << "Rent" << "1" << "7/1/1899" << "1"
                                               << "The year 1899 is out of range." << "dateField";
        const QString noAmount = QStringLiteral("Please enter an Amount.");
        QTest::newRow("amount empty") << "Checking" << "Rent" << "" << "7/1/2026" << "1" << noAmount << "amountField";
        QTest::newRow("amount 0") << "Checking" << "Rent" << "0" << "7/1/2026" << "1" << noAmount << "amountField";
        // Minus zero, like an amount below a cent, is no amount. It must not pass as a negative
        // number.
        QTest::newRow("amount -0") << "Checking" << "Rent" << "-0" << "7/1/2026" << "1" << noAmount << "amountField";
        QTest::newRow("amount below a cent") << "Checking" << "Rent" << "0.004" << "7/1/2026" << "1" << noAmount
                                             << "amountField";
        QTest::newRow("amount with letters") << "Checking" << "Rent" << "12abc" << "7/1/2026" << "1"
                                             << "The amount \"12abc\" cannot be read." << "amountField";
        QTest::newRow("count empty") << "Checking" << "Rent" << "1" << "7/1/2026" << "" << badCount << "intervalCountField";
        QTest::newRow("count 0") << "Checking" << "Rent" << "1" << "7/1/2026" << "0" << badCount << "intervalCountField";
        QTest::newRow("count 1.5") << "Checking" << "Rent" << "1" << "7/1/2026" << "1.5" << badCount
                                   << "intervalCountField";
        QTest::newRow("count negative") << "Checking" << "Rent" << "1" << "7/1/2026" << "-2" << badCount
                                        << "intervalCountField";
        // Digits only, but too large for a 32-bit number. It has to be refused as a count and not
        // cut down to some other value.
        QTest::newRow("count huge") << "Checking" << "Rent" << "1" << "7/1/2026" << "99999999999" << badCount
                                    << "intervalCountField";
        QTest::newRow("count past the calendar") << "Checking" << "Rent" << "1" << "7/1/2026" << "9000" << badCount
                                                 << "intervalCountField";
        QTest::newRow("count in words") << "Checking" << "Rent" << "1" << "7/1/2026" << "two" << badCount
                                        << "intervalCountField";
    }
    // Each row spoils a field of an otherwise complete new item. A single question must come, so
    // the checks stop at the first one that fails.
    void editorChecks()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, amount);
        QFETCH(QString, date);
        QFETCH(QString, count);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        mainWindow();
        RecurringItemWindow* w = openEditor(-1);
        QVERIFY(w);
        if (!from.isEmpty())
            choose(w->fromAccountCombo(), from);
        choose(w->toAccountCombo(), to);
        w->amountField()->setText(amount);
        w->dateField()->setText(date);
        w->intervalCountField()->setText(count);
        w->intervalUnitPopup()->setListIndex(0); // years: 9000 of them leave the calendar
        QVERIFY(!w->saveItem());
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        QCOMPARE(TestEnv::prompter().lastMessage(), message);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM RecurringTransactions"), 0);
        QVERIFY(w->isVisible());
        // The date stays as it was typed, refused or not, so the user can correct it without
        // entering it again.
        QCOMPARE(w->dateField()->text(), date);
        if (!focus.isEmpty())
            QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    }

    // Opening an item and pressing OK must store the same item again. What the fields show is
    // rounded and formatted, so the test looks for values that would be lost if they were read
    // back from the screen.
    void editorRoundTrip()
    {
        CurrencyRates::setCurrencies({{"CU-1111", "$", "USD", "1", "", "", ""}, {"CU-2", "E", "EUR", "1.1", "", "", ""}});
        // The default is changed to the second currency, so that the currency stored by the save
        // can be told from the CU-1111 set in init.
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-2"));
        const qint64 id = Fixture::insert("RecurringTransactions", {{"AccountFrom", m_card},
                                                                    {"AccountTo", m_rent},
                                                                    {"Payee", m_bob},
                                                                    {"LastRecur", at(2026, 6, 14)},
                                                                    {"RecurInterval", 2},
                                                                    {"RecurValue", 3},
                                                                    {"Amount", 1234.5678},
                                                                    {"Memo", QStringLiteral("weekly-ish")},
                                                                    {"PaymentMethod", QStringLiteral("Cash")}});
        MainWindow* main = mainWindow();
        // Leaves an editor for a new item open as well. The editor wanted next is found by its ID,
        // and its OK must not store the other window's item: the row count stays 1.
        main->recurringAddButton->click(); // a second, new editor beside it
        RecurringItemWindow* w = openEditor(id);
        QVERIFY(w);
        QCOMPARE(w->fromAccountCombo()->currentText(), QStringLiteral("Visa"));
        QCOMPARE(w->toAccountCombo()->currentText(), QStringLiteral("Rent"));
        QCOMPARE(w->payeeCombo()->currentText(), QStringLiteral("Bob Baker"));
        // Shown in cents, but the query below still finds 1234.5678: an amount left untouched is
        // stored as it was and not as the text in the field.
        QCOMPARE(w->amountField()->text(), QStringLiteral("1,234.57"));
        QCOMPARE(w->memoField()->text(), QStringLiteral("weekly-ish"));
        QCOMPARE(w->dateLabel()->text(), QStringLiteral("Next Recur:"));
        QCOMPARE(w->dateField()->text(), dateText(2026, 6, 17)); // LastRecur and three days
        QCOMPARE(w->intervalCountField()->text(), QStringLiteral("3"));
        QCOMPARE(w->intervalUnitPopup()->currentText(), QStringLiteral("Days"));
        QTest::mouseClick(w->okButton(), Qt::LeftButton);
        QVERIFY(!w->isVisible());
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM RecurringTransactions"), 1);
        // The inserted row had no currency and gets the default, CU-2. The payment method "Cash"
        // is kept, and no day is written over it for an item that recurs by days.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM RecurringTransactions WHERE AccountFrom = ? AND AccountTo = ? "
                                "AND Payee = ? AND RecurInterval = 2 AND RecurValue = 3 AND Amount = 1234.5678 AND "
                                "Memo = 'weekly-ish' AND Currency = 'CU-2' AND PaymentMethod = 'Cash'",
                                {m_card, m_rent, m_bob}),
                 1);
        QCOMPARE(lastRecurOf(id), at(2026, 6, 14));
        QCOMPARE(main->recurringList->listCount(), 1); // the pane followed
        QCOMPARE(main->recurringList->cellText(0, 3), QStringLiteral("3 Days"));
    }

    void editorLoadCaptions_data()
    {
        QTest::addColumn<QDateTime>("lastRecur");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("unit");
        // The date shown is the next occurrence, LastRecur stepped once; an item without a
        // LastRecur starts from today.
        QTest::newRow("yesterday") << at(2026, 6, 14) << qint64(1) << "Next Recur:" << dateText(2026, 7, 14) << "Months";
        // One year after 6/15/2026, although LastRecur is today: the field shows the next
        // occurrence and not the last one.
        QTest::newRow("today") << at(2026, 6, 15) << qint64(0) << "Next Recur:" << dateText(2027, 6, 15) << "Years";
        QTest::newRow("none") << QDateTime() << qint64(2) << "Initial Date:" << dateText(2026, 6, 15) << "Days";
        // No unit has the number 5, so there is no step to take: the field shows LastRecur itself
        // and the popup falls back to Months.
        QTest::newRow("unit 5") << at(2026, 7, 1) << qint64(5) << "Next Recur:" << dateText(2026, 7, 1) << "Months";
    }
    // The caption tells the user what the date means. An item with a LastRecur shows its next
    // occurrence, one without is treated like a new item and offers an initial date.
    void editorLoadCaptions()
    {
        QFETCH(QDateTime, lastRecur);
        QFETCH(qint64, interval);
        QFETCH(QString, caption);
        QFETCH(QString, date);
        QFETCH(QString, unit);
        const qint64 id = addItem(lastRecur, interval, 1, 5);
        mainWindow();
        RecurringItemWindow* w = openEditor(id);
        QVERIFY(w);
        QCOMPARE(w->dateLabel()->text(), caption);
        QCOMPARE(w->dateField()->text(), date);
        QCOMPARE(w->intervalUnitPopup()->currentText(), unit);
    }

    // A stored negative amount keeps its sign when the user tabs through the field.
    void editorNegativeAmountSurvivesTab()
    {
        const qint64 id = addItem(at(2026, 6, 1), 1, 1, -50);
        mainWindow();
        RecurringItemWindow* w = openEditor(id);
        QVERIFY(w);
        QCOMPARE(w->amountField()->text(), QStringLiteral("-50.00"));
        w->amountField()->setFocus();
        // Leaving the field formats its text again. That must not drop the minus, or merely
        // tabbing through would turn -50 into 50.
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(w->amountField()->text(), QStringLiteral("-50.00"));
        w->amountField()->setFocus();
        w->amountField()->selectAll();
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("-75"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(w->amountField()->text(), QStringLiteral("-75.00"));
        // The editor stores a negative amount, unlike the reminder, whose Amount cells refuse one
        // when it is typed.
        QVERIFY(w->saveItem());
        QCOMPARE(Fixture::value("SELECT Amount FROM RecurringTransactions WHERE ID = ?", {id}).toDouble(), -75.0);
    }

    // Follows the payee box through three states: a text that matches no row, a row's name in
    // other letters, and no text at all.
    void editorPayeeBox()
    {
        const qint64 id = addItem(at(2026, 6, 1), 1, 1, 5, m_ann);
        mainWindow();
        // a text that is no row is refused
        RecurringItemWindow* w = openEditor(id);
        QVERIFY(w);
        // Set from code, the focus selects nothing, so Backspace takes off just the last letter
        // and leaves "Ann Arche", which matches nobody.
        w->payeeCombo()->setFocus(); // the caret at the end of the text
        QTest::keyClick(TestEnv::focused(), Qt::Key_Backspace);
        QCOMPARE(w->payeeCombo()->currentText(), QStringLiteral("Ann Arche"));
        QVERIFY(!w->saveItem());
        QCOMPARE(TestEnv::prompter().lastMessage(),
                 QStringLiteral("Please choose a Payee from the list or leave it empty."));
        QCOMPARE(Fixture::count("SELECT Payee FROM RecurringTransactions WHERE ID = ?", {id}), m_ann);
        // a row's text in another case is that row
        w->payeeCombo()->setEditText(QStringLiteral("bob baker"));
        QVERIFY(w->saveItem());
        QCOMPARE(Fixture::count("SELECT Payee FROM RecurringTransactions WHERE ID = ?", {id}), m_bob);

        // emptied with the keys of a user: no payee
        w = openEditor(id);
        QVERIFY(w);
        // Arriving by Tab selects the whole text, so this time a single Backspace empties the box.
        // An empty box is a valid choice and is stored as payee 0.
        w->toAccountCombo()->setFocus();
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab); // the text is selected
        QTest::keyClick(TestEnv::focused(), Qt::Key_Backspace);
        QCOMPARE(w->payeeCombo()->currentText(), QString());
        QVERIFY(w->saveItem());
        QCOMPARE(Fixture::count("SELECT Payee FROM RecurringTransactions WHERE ID = ?", {id}), 0);
    }

    // The item can be deleted while its editor is open. Saving must then say so and must not
    // insert it again; the window stays, so the entries are not lost.
    void editorItemGone()
    {
        const qint64 id = addItem(at(2026, 6, 1), 1, 1, 5);
        mainWindow();
        RecurringItemWindow* w = openEditor(id);
        QVERIFY(w);
        QVERIFY(Globals::removeRecurringItem(id));
        QVERIFY(!w->saveItem());
        QCOMPARE(TestEnv::prompter().lastMessage(),
                 QStringLiteral("This Recurring Transaction could not be found in the database!"));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM RecurringTransactions"), 0);
        QVERIFY(w->isVisible());
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);

        // opened on an item that is gone: the message, and OK refuses
        w->close();
        // Clears the earlier messages, so the next check sees just the one that comes from
        // opening.
        TestEnv::prompter().reset();
        RecurringItemWindow* missing = openEditor(id);
        QVERIFY(missing);
        QCOMPARE(TestEnv::prompter().messages(),
                 QStringList{QStringLiteral("This Recurring Transaction could not be found in the database!")});
        // The window opens even though there is nothing to load. It remembers that, and so
        // saveItem refuses instead of storing its empty fields as an item.
        QVERIFY(!missing->isLoaded());
        QVERIFY(!missing->saveItem());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM RecurringTransactions"), 0);
    }

    // A write that fails leaves the row and the window as they were, with the changed memo still
    // in its field, and no write group stays open.
    void editorWriteFailureKeepsWindow()
    {
        const qint64 id = addItem(at(2026, 6, 1), 1, 1, 5);
        mainWindow();
        RecurringItemWindow* w = openEditor(id);
        QVERIFY(w);
        const QString before = snapshot();
        Fixture::exec("CREATE TEMP TRIGGER f BEFORE UPDATE ON main.RecurringTransactions BEGIN "
                      "SELECT RAISE(ABORT, 'injected'); END");
        w->memoField()->setText(QStringLiteral("changed"));
        QVERIFY(!w->saveItem());
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QCOMPARE(snapshot(), before);
        QVERIFY(w->isVisible());
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
    }

    // Cancel and Escape write nothing; entries changed are asked about first (Save stores
    // them, Don't Save drops them, Cancel keeps the window open).
    void editorCancelAndEscape_data()
    {
        QTest::addColumn<QString>("by"); // Cancel, Escape or the close box
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("answer");
        QTest::newRow("Cancel, nothing changed") << "Cancel" << false << "";
        QTest::newRow("Escape, nothing changed") << "Escape" << false << "";
        QTest::newRow("Cancel, Don't Save") << "Cancel" << true << "Don't Save";
        QTest::newRow("Escape, Don't Save") << "Escape" << true << "Don't Save";
        QTest::newRow("Escape, Cancel") << "Escape" << true << "Cancel";
        QTest::newRow("Escape, Save") << "Escape" << true << "Save";
        QTest::newRow("close box, nothing changed") << "close box" << false << "";
        QTest::newRow("close box, Cancel") << "close box" << true << "Cancel";
        QTest::newRow("close box, Save") << "close box" << true << "Save";
    }
    void editorCancelAndEscape()
    {
        QFETCH(QString, by);
        QFETCH(bool, changed);
        QFETCH(QString, answer);
        const qint64 id = addItem(at(2026, 6, 1), 1, 1, 5);
        MainWindow* main = mainWindow();
        const QString before = snapshot();
        // A guarded pointer, because the window may be deleted while it closes; it is read again
        // after that.
        QPointer<RecurringItemWindow> w = openEditor(id);
        QVERIFY(w);
        w->memoField()->setFocus();
        if (changed) {
            w->memoField()->selectAll();
            QTest::keyClicks(TestEnv::focused(), QStringLiteral("changed"));
            TestEnv::prompter().answers = QStringList{answer};
        }
        // Emptied by hand, so the number of rows tells afterwards whether the pane was loaded
        // again: 1 after a save, 0 when nothing was stored.
        main->recurringList->removeAllRows();
        if (by == QLatin1String("Escape"))
            QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
        else if (by == QLatin1String("Cancel"))
            QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
        else
            w->windowHandle()->close(); // as the window manager's close box asks it
        QCOMPARE(TestEnv::prompter().asked.size(), changed ? 1 : 0);
        if (changed)
            QCOMPARE(TestEnv::prompter().asked.first().message,
                     QStringLiteral("Would you like to save the changes to this Recurring Item?"));
        // Cancel as an answer keeps the window. In the other rows, including those without a
        // question, it has to be gone or hidden.
        QCOMPARE(bool(w && w->isVisible()), answer == QLatin1String("Cancel"));
        if (answer == QLatin1String("Save")) {
            QCOMPARE(Fixture::column("RecurringTransactions", id, "Memo").toString(), QStringLiteral("changed"));
            QCOMPARE(main->recurringList->listCount(), 1); // refilled
            return;
        }
        QCOMPARE(snapshot(), before);
        QCOMPARE(main->recurringList->listCount(), 0); // not refilled
    }
};

QM_TEST_MAIN(TestRecurring)
#include "tst_recurring.moc"
