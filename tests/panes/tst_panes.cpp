/*
 * The tests run against a newly opened company database, with the clock fixed and the prompts
 * answered from a script, and compare what panes and model functions show with figures worked out
 * by hand. The helpers at the top write accounts, transactions and recurring items straight into
 * the tables; a test then drives a view or calls a function, and checks its public fields, its
 * texts or the stored rows. Figures from background threads are polled with QTRY macros, since
 * they arrive through the event loop. Clock, prompter, preferences, currency rates and default
 * locale are shared by the process, so init() sets them anew and cleanup() puts back the locale
 * and closes the company.
 */
#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"
#include "controls/AlternatingListBox.h"
#include "mainwindow/TotalsBarView.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowControls.h"
#include "mainwindow/OverviewJob.h"
#include "mainwindow/OverviewView.h"
#include "mainwindow/SidebarView.h"
#include "model/FiscalYearSplit.h"
#include "model/Globals.h"
#include "model/BalanceRebuild.h"
#include "model/YearStartRefresh.h"
#include "model/StoredDates.h"
#include "TextRecorder.h"
#include "mainwindow/AccountTreeList.h"
#include "mainwindow/PeoplePane.h"
#include "mainwindow/PictureButtons.h"
#include "mainwindow/RecurringPane.h"
#include "model/CompanySettings.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "platform/CalendarDay.h"
#include "platform/BusyFile.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"
#include "recurring/RecurringReminderWindow.h"
#include "recurring/RecurringScan.h"
#include "register/AccountRegisterWindow.h"
#include "register/RegisterView.h"
#include "reports/ReportEngine.h"
#include "reports/ReportView.h"
#include "reports/ReportWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>

// The main window's panes: recurring items and their due scan, the people pane's commands,
// the totals bar with its worker, the account-tree list and the picture buttons.
class TestPanes : public QObject {
    Q_OBJECT
private:
    // Leaving out the time gives midnight, which matters in the due scan: an occurrence at 00:00
    // of today counts, while one at 09:00 of the same day does not.
    static QDateTime at(int y, int m, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, m, d), QTime(h, mi)); }

    // The defaults describe a stand-alone account: association "None" puts it in no group and
    // attachedTo -1 gives it no parent. A sub-account passes the ID of its parent, so the parent
    // has to be inserted first.
    static qint64 addAccount(const QString& name, int type, const QString& association = QStringLiteral("None"),
                             qint64 attachedTo = -1, double startingBalance = 0,
                             const QDateTime& startDate = QDateTime(), bool taxAccount = false)
    {
        // CurrentBalance is stored as 0 whatever the starting balance is. A test that later reads
        // another value there, such as 1870 for Checking, therefore knows that a worker computed
        // and stored it.
        return Fixture::addAccount(name, type,
                                   {{"StartingBalance", startingBalance},
                                    {"StartDate", startDate},
                                    {"AccountAttachedTo", attachedTo},
                                    {"Currency", QStringLiteral("CU-1111")},
                                    {"CurrentBalance", 0},
                                    {"Association", association},
                                    {"TaxAccount", taxAccount}});
    }

    // Money leaves the first account and enters the second, so salary to bank is a deposit and
    // bank to food is spending.
    static void addTx(qint64 from, qint64 to, double amount, const QDateTime& when)
    {
        // The fiscal year is fixed at 2026, so callers keep their dates in that year; the midnight
        // test, which crosses into 2027, inserts its rows with the year of each date instead.
        // Payee 0 means that no person is attached.
        Fixture::addTransaction(from, to, amount, when, {{"FiscalYear", 2026}, {"Payee", 0}});
    }

    // The interval is a unit code, 0 for years, 1 for months and 2 for days, and the value is how
    // many of them lie between occurrences: (1, 6) is every six months. The function returns the
    // ID of the new row, which the tests compare with what the scan reports and what the list
    // stores in its tags.
    static qint64 addRecurring(const QDateTime& lastRecur, qint64 interval, qint64 value, double amount = 10,
                               qint64 from = 0, qint64 to = 0)
    {
        // LastRecur is the date the steps are counted from, not an occurrence that is still due.
        // An item with LastRecur on June 14 and a daily interval is first due on June 15.
        return Fixture::insert("RecurringTransactions", {{"AccountFrom", from},
                                                         {"AccountTo", to},
                                                         {"Payee", 0},
                                                         {"LastRecur", lastRecur},
                                                         {"RecurInterval", interval},
                                                         {"RecurValue", value},
                                                         {"Amount", amount}});
    }

    // Figures of the worker for the kinds, computed the way a bar asks for them.
    static QStringList workerFigures(qint64 account, const QVector<qint64>& kinds)
    {
        // The worker lives on the stack, so it has to be finished before the function returns:
        // wait() makes sure of that and also makes it sound to read slotFigures from this thread.
        TotalsBarJob worker;
        worker.totalsAccountID = account;
        for (int i = 0; i < kinds.size(); ++i)
            worker.slotKinds[i] = kinds.at(i);
        // The worker computes one figure more than the count of visible slots, so the count is set
        // one lower than the number of kinds. For ten kinds it is 9 and slots 0 to 9 are filled;
        // an empty list of kinds is not meant to be passed.
        worker.visibleSlotCount = kinds.size() - 1;
        worker.start();
        worker.wait();
        // Slots beyond the requested kinds are cut off, so the result can be compared directly
        // with the expected list.
        return worker.slotFigures.mid(0, kinds.size());
    }

    // Bank, income and credit-card accounts with transactions (dated at midnight, as entered)
    // around "now" (Monday, 2026-06-15 10:30; the week runs from Sunday the 14th). A zero
    // amount reads ".00" in the program's money text.
    struct Sample {
        // The IDs of the inserted accounts, in the order in which figuresOfTheKinds() indexes
        // them.
        qint64 bank, salary, food, visa;
    };
    static Sample makeSample()
    {
        Sample f;
        // The starting balance of 1000 on January 1 precedes the transactions. With them the bank
        // account goes 1000, 1500, 2000, 1940 and ends at 1870 after the two payments of today,
        // which gives a high of 2000 and a low of 1000.
        f.bank = addAccount(QStringLiteral("Checking"), 0, QStringLiteral("None"), -1, 1000, at(2026, 1, 1));
        f.salary = addAccount(QStringLiteral("Salary"), 3);
        f.food = addAccount(QStringLiteral("Food"), 4);
        f.visa = addAccount(QStringLiteral("Visa"), 2);
        addTx(f.salary, f.bank, 500, at(2026, 5, 10));        // last month
        addTx(f.salary, f.bank, 500, at(2026, 6, 1));         // this month
        addTx(f.bank, f.food, 60, at(2026, 6, 14));           // yesterday (Sunday, this week)
        addTx(f.visa, f.food, 100, at(2026, 6, 10));          // last week, on the card
        // A payment moves money from the bank to the card, so it lowers both the bank balance and
        // what is owed: the card stands at 100 after the purchase on the 10th and at 70 after this
        // row.
        addTx(f.bank, f.visa, 30, at(2026, 6, 15));           // today: card payment
        addTx(f.bank, f.food, 40, at(2026, 6, 15));           // today
        return f;
    }

private slots:
    // Qt Test runs this before each test function and again before each data row, so rows of a
    // table never see the accounts or recurring items of the row before.
    void init()
    {
        TestEnv::openNewCompany();
        // SQLite then no longer waits for the disk to confirm a write. The database is made anew
        // for each test, so losing it in a crash costs nothing, and the many small inserts run
        // faster.
        Db::conn().exec("PRAGMA synchronous = OFF");
        TestEnv::prompter().reset();
        TestEnv::clock().set(at(2026, 6, 15, 10, 30));
        // The expected texts, such as "-1,234.50" and the formatted dates, are those of US
        // English. The field order of dates is reset after the locale is set, so that none worked
        // out under another locale stays in use.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ValueText::resetDateFieldOrder();
        // The time of the last scan outlives a test. Without this reset, an unforced scan could be
        // held back by a scan of the test before, and scanIntervalGate() could not rely on its
        // first scan running.
        ValueText::resetLastRecurCheck();
        Preferences::includeSubAccountsInTotalsBar = true;
        Preferences::showAccountIcons = true;
        CurrencyRates::setCurrencies({{"CU-1111", "$", "USD", "1", "", "", ""}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
        // The totals bar starts no work and takes over no figures while this flag is false, as
        // barComputesOneSlotMoreAndHandsOver() shows. Tests that use a bar without a main window
        // depend on it.
        App().hasOpenedMainWindow = true;
    }
    // This runs after a failed test as well, so a test that leaves early with the German locale
    // set does not change how the following ones format their numbers.
    void cleanup()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ValueText::resetDateFieldOrder();
        TestEnv::closeCompany();
    }

    // ---- recurring items -------------------------------------------------------------------

    void stepRecurDate_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QDateTime>("expected");
        // The day is cut to the length of the target month: January has 31 days, February 2025 has
        // 28, so the step lands on the 28th and does not spill over into March.
        QTest::newRow("Jan 31 + 1 month is Feb 28") << at(2025, 1, 31) << qint64(1) << qint64(1) << at(2025, 2, 28);
        QTest::newRow("leap year: Feb 29") << at(2024, 1, 31) << qint64(1) << qint64(1) << at(2024, 2, 29);
        // A step of two months is taken at once from January 31. Two single steps would pass
        // through February 28 and end on March 28, losing the original day.
        QTest::newRow("Jan 31 + 2 months is Mar 31") << at(2025, 1, 31) << qint64(1) << qint64(2) << at(2025, 3, 31);
        QTest::newRow("Mar 31 + 1 month is Apr 30") << at(2025, 3, 31) << qint64(1) << qint64(1) << at(2025, 4, 30);
        // Interval 0 counts years. 2025 has no February 29, so the day falls back to the 28th,
        // while the next row reaches 2028, a leap year, and keeps the 29th.
        QTest::newRow("Feb 29 + 1 year is Feb 28") << at(2024, 2, 29) << qint64(0) << qint64(1) << at(2025, 2, 28);
        QTest::newRow("Feb 29 + 4 years is Feb 29") << at(2024, 2, 29) << qint64(0) << qint64(4) << at(2028, 2, 29);
        QTest::newRow("Mar 31 - 1 month is Feb 28") << at(2025, 3, 31) << qint64(1) << qint64(-1) << at(2025, 2, 28);
        // Month 11 plus 3 is 14, which is month 2 of the following year. The next row goes the
        // other way: month 1 less 2 is month 11 of the year before.
        QTest::newRow("months carry into the year") << at(2025, 11, 15) << qint64(1) << qint64(3) << at(2026, 2, 15);
        QTest::newRow("negative months") << at(2025, 1, 15) << qint64(1) << qint64(-2) << at(2024, 11, 15);
        // Only the date moves: 17:45 is kept while the day step crosses both a month end and a
        // year end.
        QTest::newRow("days keep the time") << at(2025, 12, 31, 17, 45) << qint64(2) << qint64(1) << at(2026, 1, 1, 17, 45);
        QTest::newRow("unknown unit unchanged") << at(2025, 5, 5) << qint64(7) << qint64(1) << at(2025, 5, 5);
    }
    void stepRecurDate()
    {
        QFETCH(QDateTime, from);
        QFETCH(qint64, interval);
        QFETCH(qint64, value);
        QFETCH(QDateTime, expected);
        // The function is tested alone here, without a database row or the clock; the due scan and
        // the next-date text are checked further down against dates that need the same month-end
        // rule.
        QCOMPARE(ValueText::steppedRecurDate(from, interval, value), expected);
    }

    // The clock stands at June 15, 10:30. Each row gives the number of occurrences after LastRecur
    // up to and including midnight at the start of that day.
    void dueCount_data()
    {
        QTest::addColumn<QDateTime>("lastRecur");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<qint64>("due");
        QTest::newRow("daily from yesterday") << at(2026, 6, 14) << qint64(2) << qint64(1) << qint64(1);
        QTest::newRow("daily from today") << at(2026, 6, 15) << qint64(2) << qint64(1) << qint64(0);
        QTest::newRow("daily from three days ago") << at(2026, 6, 12) << qint64(2) << qint64(1) << qint64(3);
        // LastRecur at 09:00 makes the next occurrence June 15, 09:00. That is already past at
        // 10:30 but later than midnight of June 15, so it is not counted until the day after.
        QTest::newRow("later time of day is due tomorrow") << at(2026, 6, 14, 9, 0) << qint64(2) << qint64(1) << qint64(0);
        // Jan 31, Feb 28, Mar 31, Apr 30, May 31: no month is skipped
        QTest::newRow("monthly from Dec 31") << at(2025, 12, 31) << qint64(1) << qint64(1) << qint64(5);
        QTest::newRow("monthly, exactly one interval") << at(2026, 5, 15) << qint64(1) << qint64(1) << qint64(1);
        // A step of zero would never move past today and a negative one would move away from it,
        // so the scan has to turn such values down before it starts stepping; otherwise it would
        // not come to an end.
        QTest::newRow("value 0 never due") << at(2026, 1, 1) << qint64(1) << qint64(0) << qint64(0);
        QTest::newRow("negative value never due") << at(2026, 1, 1) << qint64(2) << qint64(-1) << qint64(0);
        QTest::newRow("unknown unit never due") << at(2026, 1, 1) << qint64(3) << qint64(1) << qint64(0);
        QTest::newRow("no date") << QDateTime() << qint64(2) << qint64(1) << qint64(0);
        QTest::newRow("future base date") << at(2026, 6, 16) << qint64(2) << qint64(1) << qint64(0);
    }
    void dueCount()
    {
        QFETCH(QDateTime, lastRecur);
        QFETCH(qint64, interval);
        QFETCH(qint64, value);
        QFETCH(qint64, due);
        const qint64 id = addRecurring(lastRecur, interval, value);
        QList<QPair<QDateTime, qint64>> shown;
        int sorts = 0;
        // The scan hands each due occurrence to this hook and calls endSort when it has finished
        // adding. The lambdas capture locals by reference, so the hooks must not outlive this
        // function.
        ValueText::recurReminderHooks().addItem = [&](const QDateTime& d, qint64 item) { shown.append({d, item}); };
        ValueText::recurReminderHooks().endSort = [&] { ++sorts; };
        QCOMPARE(ValueText::scanDueOccurrences(true, true), due);
        // The hooks are emptied right after the scan, since they refer to shown and sorts; a later
        // scan calling them would write to variables that are gone.
        ValueText::recurReminderHooks() = {};
        QCOMPARE(qint64(shown.size()), due);
        // Sorting is asked for once per scan, not once per item, and not at all when nothing was
        // added. For the monthly row from December 31 that means five items and one sort.
        QCOMPARE(sorts, due > 0 ? 1 : 0);
        for (const auto& s : shown) {
            QCOMPARE(s.second, id);
            // LastRecur itself is excluded and midnight of today is included, so each occurrence
            // lies in the half-open range that starts just after LastRecur.
            QVERIFY(s.first > lastRecur && s.first <= at(2026, 6, 15));
        }
    }

    // Month ends: each occurrence keeps the day of LastRecur where the month has it and
    // falls on the month's last day where it has not; no month is skipped.
    void monthEndOccurrences_data()
    {
        QTest::addColumn<QDateTime>("lastRecur");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QList<QDate>>("due");
        // The occurrences are counted from January 31 each time: one month gives February 28, two
        // months March 31. Stepping on from February 28 would show March 28. June 15 comes before
        // June 30, so the list ends with May 31.
        QTest::newRow("Jan 31 monthly, common year")
            << at(2025, 1, 31) << qint64(1) << qint64(1) << QDate(2025, 6, 15)
            << QList<QDate>{{2025, 2, 28}, {2025, 3, 31}, {2025, 4, 30}, {2025, 5, 31}};
        // Today is April 30, 2024, the day of the last occurrence, which shows that an occurrence
        // falling on today itself is due.
        QTest::newRow("Jan 31 monthly, across a leap year")
            << at(2023, 12, 31) << qint64(1) << qint64(1) << QDate(2024, 4, 30)
            << QList<QDate>{{2024, 1, 31}, {2024, 2, 29}, {2024, 3, 31}, {2024, 4, 30}};
        // Six months from August 30, 2023 is February 2024, cut to the 29th; twelve months is
        // August 30 again, not August 29. Eighteen months gives February 28, 2025, the last one
        // before March 1.
        QTest::newRow("Aug 30 every 6 months")
            << at(2023, 8, 30) << qint64(1) << qint64(6) << QDate(2025, 3, 1)
            << QList<QDate>{{2024, 2, 29}, {2024, 8, 30}, {2025, 2, 28}};
        // The 29th comes back in 2028 after three years on the 28th. The occurrence of February
        // 2029 is still ahead on January 1, 2029 and is therefore missing from the list.
        QTest::newRow("Feb 29 yearly")
            << at(2024, 2, 29) << qint64(0) << qint64(1) << QDate(2029, 1, 1)
            << QList<QDate>{{2025, 2, 28}, {2026, 2, 28}, {2027, 2, 28}, {2028, 2, 29}};
    }
    void monthEndOccurrences()
    {
        QFETCH(QDateTime, lastRecur);
        QFETCH(qint64, interval);
        QFETCH(qint64, value);
        QFETCH(QDate, today);
        QFETCH(QList<QDate>, due);
        // Noon is used so that the time of day plays no part: the occurrences are at midnight and
        // today's has already begun.
        TestEnv::clock().set(at(today.year(), today.month(), today.day(), 12, 0));
        addRecurring(lastRecur, interval, value);
        QList<QDate> shown;
        ValueText::recurReminderHooks().addItem = [&](const QDateTime& d, qint64) { shown.append(d.date()); };
        QCOMPARE(ValueText::scanDueOccurrences(true, true), qint64(due.size()));
        ValueText::recurReminderHooks() = {};
        // This compares the order as well as the dates, so the scan has to report the occurrences
        // of one item from the oldest to the newest.
        QCOMPARE(shown, due);
    }

    // The second argument forces a scan. An unforced scan that comes too early returns 0, the same
    // value as a scan that finds nothing, so the item is chosen to have one occurrence due
    // throughout: 1 means the scan ran and 0 that it was held back.
    void scanIntervalGate()
    {
        addRecurring(at(2026, 6, 14), 2, 1);
        // the first scan of the process is never held back
        QCOMPARE(ValueText::scanDueOccurrences(false, false), qint64(1));
        TestEnv::clock().set(at(2026, 6, 15, 10, 40));
        QCOMPARE(ValueText::scanDueOccurrences(false, false), qint64(0)); // default: an hour
        QCOMPARE(ValueText::scanDueOccurrences(false, true), qint64(1));  // forced: runs, restarts the hour
        // The forced scan at 10:40 started the hour again, so 59 minutes have passed at 11:39.
        // Counted from the first scan at 10:30 the hour would be over and this call would run.
        TestEnv::clock().set(at(2026, 6, 15, 11, 39));
        QCOMPARE(ValueText::scanDueOccurrences(false, false), qint64(0));
        TestEnv::clock().set(at(2026, 6, 15, 11, 40));
        QCOMPARE(ValueText::scanDueOccurrences(false, false), qint64(1)); // exactly an hour: runs

        // The company setting holds seconds: 600 is ten minutes. The last scan ran at 11:40, so
        // 11:49 is one minute early and 11:50 is exactly on time.
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("RecurRemindTime"), qint64(600)));
        TestEnv::clock().set(at(2026, 6, 15, 11, 49));
        QCOMPARE(ValueText::scanDueOccurrences(false, false), qint64(0));
        TestEnv::clock().set(at(2026, 6, 15, 11, 50));
        QCOMPARE(ValueText::scanDueOccurrences(false, false), qint64(1));
    }

    void recurTexts()
    {
        // The unit is singular for 1 and also for -1, and plural for 0.
        QCOMPARE(ValueText::recurIntervalText(1, 1), QStringLiteral("1 Month"));
        QCOMPARE(ValueText::recurIntervalText(2, 0), QStringLiteral("0 Days"));
        QCOMPARE(ValueText::recurIntervalText(0, 12), QStringLiteral("12 Years"));
        QCOMPARE(ValueText::recurIntervalText(2, -1), QStringLiteral("-1 Day"));

        QCOMPARE(ValueText::nextRecurDateText(1, 1, QDateTime()), QStringLiteral("None"));
        // LastRecur ahead is no occurrence either: the next is a step after it
        QCOMPARE(ValueText::nextRecurDateText(2, 1, at(2026, 6, 16)), ValueText::formatDate(at(2026, 6, 17)));
        // The last argument is the day of the month to keep. From February 28, 2027 one year leads
        // to February 2028, and the 29 puts the date on the 29th, which that month has; with the
        // plain day of LastRecur it would be the 28th.
        QCOMPARE(ValueText::nextRecurDateText(0, 1, at(2027, 2, 28), 29), ValueText::formatDate(at(2028, 2, 29)));
        QCOMPARE(ValueText::nextRecurDateText(2, 1, at(2026, 6, 15)), ValueText::formatDate(at(2026, 6, 16)));
        // The text is one step after LastRecur, even when that lies in the past: the clock stands
        // in June and the answer is still February 28, the oldest occurrence that is waiting.
        QCOMPARE(ValueText::nextRecurDateText(1, 1, at(2026, 1, 31)), ValueText::formatDate(at(2026, 2, 28)));
        // Values the scan never counts as due still give a date here: 0 leaves LastRecur as it is
        // and -1 goes a day back.
        QCOMPARE(ValueText::nextRecurDateText(1, 0, at(2026, 2, 1)), ValueText::formatDate(at(2026, 2, 1)));
        QCOMPARE(ValueText::nextRecurDateText(2, -1, at(2026, 2, 1)), ValueText::formatDate(at(2026, 1, 31)));
    }

    // The steps go from no item, to a refusal, to a database failure, to success, and the row
    // count is checked after each answer, so that the return value and the stored rows have to
    // agree.
    void deleteRecurringItem()
    {
        const qint64 id = addRecurring(at(2026, 6, 1), 2, 1);
        addTx(0, 0, 5, at(2026, 6, 2));
        ScriptedPrompter& p = TestEnv::prompter();

        // An ID of -1 stands for no selected item. It returns false before the prompter is
        // reached, which the empty list of questions shows.
        QVERIFY(!Globals::askDeleteRecurringItem(-1));
        QCOMPARE(p.asked.size(), 0);

        p.answers = QStringList{QStringLiteral("Cancel")};
        QVERIFY(!Globals::askDeleteRecurringItem(id));
        QCOMPARE(p.lastMessage(), QStringLiteral("Are you sure you want to delete this Recurring Transaction?"));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM RecurringTransactions"), qint64(1));

        // a delete that fails is shown and never reported as done
        Db::conn().exec("CREATE TRIGGER keep BEFORE DELETE ON RecurringTransactions BEGIN SELECT RAISE(ABORT, 'kept'); END");
        // The prompter keeps its record of questions, so it is reset before the next answer is
        // set; the last message is then the database error and not the earlier question.
        p.reset();
        p.answers = QStringList{QStringLiteral("Delete")};
        // The user did confirm here, but the trigger aborts the statement. False therefore covers
        // both a cancelled and a failed delete, and a caller need not reload its list in either
        // case.
        QVERIFY(!Globals::askDeleteRecurringItem(id));
        QVERIFY(p.lastMessage().startsWith(QStringLiteral("Database Error")));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM RecurringTransactions"), qint64(1));
        Db::conn().exec("DROP TRIGGER keep");

        p.answers = QStringList{QStringLiteral("Delete")};
        QVERIFY(Globals::askDeleteRecurringItem(id));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM RecurringTransactions"), qint64(0));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), qint64(1)); // created transactions stay
    }

    // The list shows each item with its next occurrence while the count, label and button speak of
    // due occurrences, so one item can add several to the count: three items are listed and one of
    // them alone makes up the 3.
    void recurringPaneLoadAndDelete()
    {
        const qint64 bank = addAccount(QStringLiteral("Checking"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        // One step a month from March 14 gives April 14, May 14 and June 14, all at or before June
        // 15; July 14 is still ahead.
        const qint64 monthly = addRecurring(at(2026, 3, 14), 1, 1, -1234.5, bank, rent); // 3 due
        addRecurring(at(2026, 6, 16), 2, 1, 10, rent, bank);                             // future: 0
        addRecurring(at(2026, 1, 1), 1, 0, 7, bank, rent);                               // never due

        AlternatingListBox list;
        list.SetHeadings({"From", "To", "Payee", "Recur Every", "Next Recur", "Amount"});
        QLabel label;
        QPushButton button;
        // The list is prepared before the first load, and the same three controls are passed to
        // each reload, which rewrites the rows, the label and the button together.
        RecurringPane::prepareRecurringList(&list);
        const RecurringPane::Controls c{&list, &label, &button};

        QCOMPARE(RecurringPane::reloadRecurringItems(c), qint64(3));
        QCOMPARE(list.listCount(), 3);
        QVERIFY(!label.isHidden());
        QCOMPARE(label.text(), QStringLiteral("There are 3 items awaiting your review."));
        QVERIFY(button.isEnabled());
        QCOMPARE(button.text(), QStringLiteral("Review Recurred Items: 3"));
        // earliest next occurrence first
        QCOMPARE(list.cellText(0, 4), ValueText::formatDate(at(2026, 1, 1)));
        QCOMPARE(list.cellText(1, 4), ValueText::formatDate(at(2026, 4, 14)));
        QCOMPARE(list.cellText(2, 4), ValueText::formatDate(at(2026, 6, 17)));
        // Column 0 carries the ID of the recurring item as its tag. The delete key works from the
        // selected row, so the tag ties the row to the right record whatever the sort order is.
        QCOMPARE(list.cellTag(1, 0).toLongLong(), monthly);
        QCOMPARE(list.cellText(1, 0), QStringLiteral("Checking"));
        QCOMPARE(list.cellText(1, 1), QStringLiteral("Rent"));
        QCOMPARE(list.cellText(1, 3), QStringLiteral("1 Month"));
        QCOMPARE(list.cellText(1, 5), QStringLiteral("-1,234.50"));

        // no selection: nothing asked
        list.setListIndex(-1);
        bool deleted = true;
        QVERIFY(!RecurringPane::onRecurringListKey(&list, QString(QChar(127)), &deleted));
        QVERIFY(!deleted);
        QCOMPARE(TestEnv::prompter().asked.size(), 0);

        list.setListIndex(1);
        TestEnv::prompter().answers = QStringList{QStringLiteral("Delete")};
        // Characters 8 and 127 are Backspace and Delete, and both ask the same question. The
        // return value says whether the key is used up, and deleted says whether the pane has to
        // reload.
        QVERIFY(!RecurringPane::onRecurringListKey(&list, QString(QChar(8)), &deleted)); // the list sees it too
        QVERIFY(deleted);
        // Row 1 was the monthly item, the only one with occurrences due, so the count drops from 3
        // to 0 while two rows remain.
        QCOMPARE(RecurringPane::reloadRecurringItems(c), qint64(0));
        QCOMPARE(list.listCount(), 2);
        QVERIFY(label.isHidden());
        QVERIFY(!button.isEnabled());
        QCOMPARE(button.text(), QStringLiteral("Review Recurred Items: 0"));
        // One item is counted as one.
        addRecurring(at(2026, 6, 14), 2, 1, 10, rent, bank);
        QCOMPARE(RecurringPane::reloadRecurringItems(c), qint64(1));
        QCOMPARE(label.text(), QStringLiteral("There is 1 item awaiting your review."));
        QCOMPARE(button.text(), QStringLiteral("Review Recurred Items: 1"));
    }

    // ---- the day turning -------------------------------------------------------------------------

    // A window left open across midnight shows the new day's figures within the day watcher's
    // wake-up after it, without a save or a reload: the totals bar's periods, the register's
    // current-date line, the overview's last 30 days, the preset ranges of open reports (the
    // balance sheet's "Today", the cash flows' "This Month"), the recurring pane's count (and
    // the sidebar's number) and the rows of an open reminder window. Checking gets 100 on the
    // last day, 10 on the next and 1 on the day after; Savings 1000 thirty days before the last
    // day and 10 on the next; a daily item is due on the last day, a monthly one on the next.
    void figuresFollowTheCalendar_data()
    {
        QTest::addColumn<QString>("figure");
        QTest::addColumn<QDate>("lastDay"); // the day that ends at midnight
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QDate day(2026, 6, 15), monthEnd(2026, 6, 30), yearEnd(2026, 12, 31);
        // Today | Yesterday | This Month | Last Month | This Calendar Year
        QTest::newRow("totals, a day") << "totals" << day << "100.00|.00|111.00|.00|111.00"
                                       << "10.00|100.00|111.00|.00|111.00";
        // After June 30 the 100 belongs to last month and July holds 10 + 1 = 11; the calendar
        // year keeps 111.
        QTest::newRow("totals, a month end") << "totals" << monthEnd << "100.00|.00|100.00|.00|111.00"
                                             << "10.00|100.00|11.00|100.00|111.00";
        // After December 31 the calendar year starts again as well, so its figure goes from 100 to
        // 11.
        QTest::newRow("totals, a year end") << "totals" << yearEnd << "100.00|.00|100.00|.00|100.00"
                                            << "10.00|100.00|11.00|100.00|11.00";
        // The line lies under the last row up to today: the rows are the last day's, the next
        // day's, the day after's and the entry row.
        for (const auto& [name, last] : {std::pair{"a day", day}, {"a month end", monthEnd}, {"a year end", yearEnd}}) {
            QTest::newRow(qPrintable(QStringLiteral("date line, ") + name)) << "date line" << last << "0" << "1";
            // Before midnight the window holds the 100 and the 1000. One day later the 1000 is 31
            // days old and drops out, while the 10 for Checking and the 10 for Savings come in:
            // three rows, with 10 for Savings.
            QTest::newRow(qPrintable(QStringLiteral("overview, ") + name))
                << "overview" << last << "2 rows, Savings 1000" << "3 rows, Savings 10";
            // The daily item has one occurrence on the last day and a second on the next, and the
            // monthly item has its first on the next day: 1 becomes 2 + 1 = 3.
            QTest::newRow(qPrintable(QStringLiteral("recurring pane, ") + name))
                << "recurring pane" << last << "Review Recurred Items: 1, sidebar 1"
                << "Review Recurred Items: 3, sidebar 3";
            QTest::newRow(qPrintable(QStringLiteral("reminder, ") + name)) << "reminder" << last << "1 rows" << "3 rows";
        }
        QTest::newRow("reports, a day") << "reports" << day << "2026-06-15; 2026-06-01..2026-06-30"
                                        << "2026-06-16; 2026-06-01..2026-06-30";
        // The balance sheet has a single date, so one date stands before the semicolon, and the
        // cash flows have a start and a stop. At a month end both move, while on a plain day the
        // month range stays the same.
        QTest::newRow("reports, a month end") << "reports" << monthEnd << "2026-06-30; 2026-06-01..2026-06-30"
                                              << "2026-07-01; 2026-07-01..2026-07-31";
        QTest::newRow("reports, a year end") << "reports" << yearEnd << "2026-12-31; 2026-12-01..2026-12-31"
                                             << "2027-01-01; 2027-01-01..2027-01-31";
    }
    void figuresFollowTheCalendar()
    {
        QFETCH(QString, figure);
        QFETCH(QDate, lastDay);
        QFETCH(QString, before);
        QFETCH(QString, after);
        // One second before midnight is as late as the day can be; it also keeps the time the
        // watcher has to wait down to about a second.
        TestEnv::clock().set(QDateTime(lastDay, QTime(23, 59, 59)));
        CalendarDay::instance().check(); // the watcher knows the last day
        const QDate next = lastDay.addDays(1);
        const qint64 checking = addAccount(QStringLiteral("Checking"), 0);
        const qint64 savings = addAccount(QStringLiteral("Savings"), 0);
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        const auto receive = [sales](qint64 into, double amount, const QDate& on) {
            // The fiscal year follows the date, because the year-end rows put transactions into
            // two different years.
            Fixture::addTransaction(sales, into, amount, QDateTime(on, QTime(0, 0)),
                                    {{"FiscalYear", on.year()}, {"Payee", 0}});
        };
        receive(checking, 100, lastDay);
        receive(checking, 10, next);
        receive(checking, 1, next.addDays(1));
        receive(savings, 1000, lastDay.addDays(-30));
        receive(savings, 10, next);
        // These are the kinds behind the five expected figures, in their order: 4 is today, 15
        // yesterday, 7 this month, 17 last month and 13 this calendar year. They are stored before
        // the window opens, so the bar reads them with the account.
        Fixture::exec("UPDATE Accounts SET TotalsFields = '4,15,7,17,13,' WHERE ID = ?", {checking});
        // LastRecur is one step before the first wanted occurrence: the day before the last day
        // for the daily item, and a month before the next day for the monthly one.
        addRecurring(QDateTime(lastDay.addDays(-1), QTime(0, 0)), 2, 1, 5, sales, checking);
        addRecurring(QDateTime(next.addMonths(-1), QTime(0, 0)), 1, 1, 7, sales, checking);

        // QPointer turns to null when a window is deleted, so the closing code below can skip a
        // window that is already gone.
        QList<QPointer<QWidget>> opened;
        // A failed comparison returns from the test function at once. The guard runs on that way
        // out too, so no window stays open into the next test, where its company would already be
        // closed.
        const auto closeAll = qScopeGuard([&opened] {
            for (const QPointer<QWidget>& w : opened) {
                if (w)
                    w->close();
            }
            // Deferred deletions are normally carried out by the event loop. Sending them here
            // removes the closed windows before cleanup() closes the company.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        std::function<QString()> shown;
        if (figure == QLatin1String("totals") || figure == QLatin1String("date line")
            || figure == QLatin1String("overview") || figure == QLatin1String("recurring pane")) {
            // These preferences stay in memory from one test to the next, so size, filter, sort
            // order and fiscal year are set back before the window reads them; the filter could
            // hide accounts and the sort order could move the date line.
            Preferences::mainWindowGeometry.clear();
            Preferences::accountFilterMode = 0;
            Preferences::checkForUpdatesAutomatically = false;
            Preferences::registerSortOrder = 0;
            FiscalYearSplit::selectedFiscalYear = 0;
            MainWindow* w = MainWindow::instance();
            opened << w;
            w->resize(1100, 700);
            w->show();
            w->reloadAccountList();
            if (figure == QLatin1String("overview")) {
                SidebarView* list = w->sidebar;
                // The overview row is looked up by its tag rather than by position, because the
                // rows of the sidebar depend on what the company contains. Selecting it switches
                // the pages, which the next check confirms.
                for (qint64 r = 0; r < list->listCount(); ++r) {
                    if (SidebarTag::toText(list->rowTag(r)) == QLatin1String("OVERVIEW"))
                        list->setListIndex(r);
                }
                QCOMPARE(w->pages->currentIndex(), 4);
                shown = [w, savings] {
                    const auto figures = w->overview->accountBalances;
                    // There are no balances until the first computation has ended. The text "none
                    // yet" can match neither expected value, so the polling goes on instead of
                    // reading from nothing.
                    if (!figures)
                        return QStringLiteral("none yet");
                    return QStringLiteral("%1 rows, Savings %2")
                        .arg(w->overview->transactionCount)
                        .arg(figures->value(savings).balance);
                };
            } else if (figure == QLatin1String("recurring pane")) {
                shown = [w] {
                    return w->reviewRecurringButton->text() + QStringLiteral(", sidebar ")
                           + QString::number(w->cachedRecurringCount());
                };
            } else {
                w->selectAccountRow(checking);
                TotalsBarView* bar = w->totalsBar();
                RegisterView* reg = w->registerView;
                // The bar computes one figure beyond the visible slots, so four visible slots are
                // enough for the five figures compared.
                QVERIFY(bar->visibleSlots() >= 4); // five figures computed
                if (figure == QLatin1String("totals")) {
                    shown = [bar] {
                        // While a load is running the old figures are not returned, so a match can
                        // only come from figures that have been handed over completely.
                        return bar->isLoading ? QStringLiteral("loading") : bar->slotFigures.mid(0, 5).join(u'|');
                    };
                } else {
                    shown = [reg] {
                        return reg->IsLoading() ? QStringLiteral("loading") : QString::number(reg->currentDateLineRow);
                    };
                }
            }
        } else if (figure == QLatin1String("reports")) {
            ReportWindow* sheet = ReportWindow::open(Reports::BalanceSheet, -1);
            ReportWindow* flows = ReportWindow::open(Reports::CashFlows, -1);
            opened << sheet << flows;
            shown = [sheet, flows] {
                const auto day = [](const QDateTime& d) { return d.date().toString(Qt::ISODate); };
                const ReportView* s = sheet->reportView();
                const ReportView* f = flows->reportView();
                return day(s->startDate) + QStringLiteral("; ") + day(f->startDate) + QStringLiteral("..")
                       + day(f->stopDate);
            };
        } else {
            RecurringReminderWindow* w = RecurringReminderWindow::instance();
            opened << w;
            w->show();
            // The list is filled by hand once; the later change from one row to three has to come
            // from the window itself, since this call is not made again.
            w->listDueOccurrences();
            shown = [w] { return QString::number(w->occurrenceList()->listCount()) + QStringLiteral(" rows"); };
        }
        QTRY_COMPARE_WITH_TIMEOUT(shown(), before, 10000);
        // For the reports and the reminder window no main window exists, and the wait is skipped.
        if (MainWindow* w = MainWindow::existing()) {
            // The window's opening has ended: every worker that stores figures (balances,
            // year-start balances) is done and the window has shown what they stored, so
            // nothing of the opening runs past midnight.
            QTRY_VERIFY_WITH_TIMEOUT(Globals::waitForBalanceWorkers(50) && !YearStartRefresh::isPending()
                                         && !BalanceRebuild::isPending() && Globals::pendingBalanceUpdates().isEmpty()
                                         && !w->registerView->IsLoading() && !w->totalsBar()->isLoading
                                         && !(w->overviewTimer && w->overviewTimer->isActive()),
                                     10000);
            // The workers awaited above may have refreshed the display after the first match, so
            // the starting value is compared once more just before midnight.
            QCOMPARE(shown(), before);
        }

        // Midnight passes; nothing is saved or loaded again.
        CalendarDay::instance().check(); // the watcher wakes a second from now
        // The clock moves after the watcher has been set for one second ahead. Moving it first
        // would let that call itself meet the new day, and the test would no longer show that the
        // timed wake-up is enough.
        TestEnv::clock().set(QDateTime(next, QTime(0, 0, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(shown(), after, 10000);
    }

    // Another program holds the file as the day turns: the recurring count keeps yesterday's
    // number while the recurring pane says the file is busy, and is read again as soon as the
    // file is free.
    void recurringCountReadAgainWhenTheFileIsFree()
    {
        const QDate lastDay(2026, 6, 15);
        // The item is due once on June 15 and twice on June 16, so the two numbers tell whether
        // the count was read before or after the day changed.
        TestEnv::clock().set(QDateTime(lastDay, QTime(23, 59, 59)));
        CalendarDay::instance().check();
        const qint64 checking = addAccount(QStringLiteral("Checking"), 0);
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        addRecurring(QDateTime(lastDay.addDays(-1), QTime(0, 0)), 2, 1, 5, sales, checking); // daily
        Preferences::mainWindowGeometry.clear();
        Preferences::accountFilterMode = 0;
        Preferences::checkForUpdatesAutomatically = false;
        FiscalYearSplit::selectedFiscalYear = 0;
        MainWindow* w = MainWindow::instance();
        const auto closeWindow = qScopeGuard([] {
            if (MainWindow* open = MainWindow::existing())
                open->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        w->show();
        w->reloadAccountList();
        const auto shown = [w] {
            return w->reviewRecurringButton->text() + QStringLiteral(", sidebar ") + QString::number(w->cachedRecurringCount());
        };
        QTRY_COMPARE(shown(), QStringLiteral("Review Recurred Items: 1, sidebar 1"));

        // The lock is taken after the first count has been shown, because the window needs the
        // file to open. It is held through a pointer so that it can be released in the middle of
        // the test and is still released if a check fails first.
        auto lock = std::make_unique<TestEnv::OtherProgramLock>();
        CalendarDay::instance().check(); // the watcher wakes a second from now
        TestEnv::clock().set(QDateTime(lastDay.addDays(1), QTime(0, 0, 1)));
        // Waiting for the watcher to show the new day proves that the refresh had its chance;
        // otherwise the unchanged count below could merely mean that nothing had happened yet.
        QTRY_COMPARE_WITH_TIMEOUT(CalendarDay::instance().shownDay(), lastDay.addDays(1), 10000);
        QTRY_VERIFY(BusyFile::isWaiting(w->recurringHeader));
        QCOMPARE(shown(), QStringLiteral("Review Recurred Items: 1, sidebar 1"));
        lock->release();
        // Releasing the lock is the sole trigger here: the test neither reloads nor moves the
        // clock again, so the new count has to come from the waiting read.
        QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringLiteral("Review Recurred Items: 2, sidebar 2"), 10000);
        QVERIFY(!BusyFile::isWaiting(w->recurringHeader));
    }

    // ---- totals bar ----------------------------------------------------------------------------

    void slotsByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qint64>("visible");
        // Slots are 150 pixels wide and one counts as visible once 80 pixels of it fit. At 230
        // there is one full slot and 80 pixels of the second, so two; at 229 the second is a pixel
        // short. At 567 three slots take 450 and 117 remain, so four.
        QTest::newRow("79") << 79 << qint64(0);
        QTest::newRow("80") << 80 << qint64(1);
        QTest::newRow("229") << 229 << qint64(1);
        QTest::newRow("230") << 230 << qint64(2);
        QTest::newRow("379") << 379 << qint64(2);
        QTest::newRow("567") << 567 << qint64(4);
        QTest::newRow("clamped to the stored slots") << 20000 << qint64(101);
    }
    void slotsByWidth()
    {
        QFETCH(int, width);
        QFETCH(qint64, visible);
        QCOMPARE(TotalsBarView::slotsVisibleForWidth(width), visible);
    }

    void separatorsAndCaptionsDrawn()
    {
        TotalsBarView bar;
        bar.resize(567, 24);
        // With the flag set, painting does not start a worker, so the picture depends on nothing
        // but the sizes and fields set here, and no thread is left behind when the bar goes out of
        // scope.
        bar.hasUpdated = true; // no computation from painting
        bar.totalsAccountID = 1;
        QImage img(567, 24, QImage::Format_RGB32);
        QPainter g(&img);
        bar.drawFigures(g);
        g.end();
        const QColor line(184, 184, 184), back(241, 240, 242);
        // The separators take the last pixel column of each 150-pixel slot: 149, 299 and 449. The
        // fourth slot would end at 599, outside the picture, so the last column, 566, is checked
        // for the plain background instead.
        for (int x : {149, 299, 449})
            QCOMPARE(img.pixelColor(x, 23), line);
        QCOMPARE(img.pixelColor(599 < 567 ? 599 : 566, 23), back); // no separator after the last slot
        QCOMPARE(img.pixelColor(148, 23), back);

        bar.resize(229, 24);
        QImage one(229, 24, QImage::Format_RGB32);
        QPainter g2(&one);
        bar.drawFigures(g2);
        g2.end();
        // The same column that held a separator at the larger width is background now: with 229
        // pixels slot 0 is the only one shown, and the line is drawn between slots, not after the
        // last.
        QCOMPARE(one.pixelColor(149, 23), back);
    }

    // Rows left out because their date does not read are named after the figures, whole or in
    // short, on the figure line or the caption line: never over a figure or its caption, at
    // the widths of the main window and the account window and of a narrow bar.
    void leftOutNoteLeavesEveryFigure_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qint64>("leftOut");
        QTest::addColumn<QString>("figure");
        QTest::addColumn<QString>("shownAs"); // "short" or "cut" (the short form cut to its room)
        QTest::newRow("main window") << 567 << qint64(3) << "-1,234,567.89" << "short";
        QTest::newRow("main window, short figures") << 567 << qint64(3) << ".00" << "short";
        QTest::newRow("narrow") << 400 << qint64(25) << "-1,234,567.89" << "cut";
        QTest::newRow("one slot") << 150 << qint64(1) << "12.00" << "short";
        QTest::newRow("account window") << 697 << qint64(12) << "-1,234,567.89" << "cut";
    }
    void leftOutNoteLeavesEveryFigure()
    {
        QFETCH(int, width);
        QFETCH(qint64, leftOut);
        QFETCH(QString, figure);
        QFETCH(QString, shownAs);
        TotalsBarView bar;
        bar.resize(width, 24);
        bar.hasUpdated = true; // no computation from painting
        bar.totalsAccountID = 1;
        bar.slotKinds = TotalsBarView::parseTotalsFields(QStringLiteral("0,2,3,5,7,4,"));
        // Each slot gets the same figure, so its width alone decides how much room is left for the
        // note: the long figure crowds it and ".00" leaves it plenty.
        for (int i = 0; i < TotalsBarView::kSlots; ++i)
            bar.slotFigures[i] = figure;
        bar.leftOutCount = leftOut;
        const QStringList faults = TestEnv::totalsBarFaults(&bar);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // The recorder is a paint device that keeps the drawn texts, so the test can read what was
        // written instead of comparing pixels.
        TextRecorder page(bar.size());
        QPainter g(&page);
        bar.drawFigures(g);
        g.end();
        const QString shortNote = StoredDates::leftOutShortNote(leftOut);
        QStringList notes;
        // A note that was cut ends in three dots, so both forms are collected; the count of one
        // below also rules out a note drawn on both lines.
        for (const TextRecorder::Drawn& d : std::as_const(page.texts))
            if (d.text == shortNote || d.text.endsWith(QLatin1String("...")))
                notes << d.text;
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first() == shortNote ? QStringLiteral("short") : QStringLiteral("cut"), shownAs);
        QCOMPARE(bar.leftOutText(), StoredDates::leftOutNote(leftOut)); // the tooltip's whole line
    }

    void storedKindsReadBothForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("first");
        QTest::newRow("plain") << "7,17,13," << QList<qint64>{7, 17, 13, 0};
        // Text with decimals gives the same whole numbers as the plain form, so fields saved in
        // either way can be read.
        QTest::newRow("two decimals") << "0.00,2.00,3.00,5.00," << QList<qint64>{0, 2, 3, 5, 0};
        // Fractions are cut towards zero, 7.9 to 7 and -1.5 to -1, and text that is no number or
        // empty gives 0. A bad entry keeps its place, so the entries after it stay in their own
        // slots.
        QTest::newRow("bare decimals and junk") << ".00,x,7.9,-1.5,," << QList<qint64>{0, 0, 7, -1, 0, 0};
        QTest::newRow("empty") << "" << QList<qint64>{0, 0};
    }
    void storedKindsReadBothForms()
    {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, first);
        const QVector<qint64> kinds = TotalsBarView::parseTotalsFields(text);
        // The result has 101 entries however short the text is, with zeros at the end, so the bar
        // can index any slot without checking the stored length.
        QCOMPARE(kinds.size(), 101);
        for (int i = 0; i < first.size(); ++i)
            QCOMPARE(kinds.at(i), first.at(i));
        QCOMPARE(kinds.at(100), qint64(0));
    }

    void storedKindsUnderCommaLocale()
    {
        const qint64 bank = addAccount(QStringLiteral("Checking"), 0);
        Fixture::exec("UPDATE Accounts SET TotalsFields = ? WHERE ID = ?", {QStringLiteral("0,2,3,5,7,4,"), bank});
        // German writes decimals with a comma, the same character that separates the stored kinds.
        // Written that way, "17,00," would be read back as two slots, 17 and 0, so the stored text
        // has to keep the point whatever the locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

        TotalsBarView bar;
        bar.resize(300, 24);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(10, 10)); // no account: no menu
        QVERIFY(TestEnv::prompter().menusShown.isEmpty());
        bar.totalsAccountID = bank;
        bar.loadKindsFromAccount();
        QCOMPARE(bar.slotKinds.mid(0, 7), (QVector<qint64>{0, 2, 3, 5, 7, 4, 0}));

        // choosing "Last Month" for slot 1 (x 299 is still slot 1)
        TestEnv::prompter().menuChoices = QStringList{QStringLiteral("Last Month")};
        bar.resize(100, 24); // the worker it starts computes slot 0 and 1
        // Slot 1 covers x from 150 to 299, so 299 is its last pixel; an error of one in the
        // division would change slot 2 instead.
        bar.showKindMenuAt(299, QPoint());
        QCOMPARE(bar.slotKinds.at(1), qint64(17));
        const QString stored = Fixture::accountColumn(bank, "TotalsFields").toString();
        // The stored text ends after 21 entries although the bar holds 101 kinds. The rest read
        // back as zero, which is why the second bar below still equals the first.
        QCOMPARE(stored, QStringLiteral("0.00,17.00,3.00,5.00,7.00,4.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,"
                                        "0.00,0.00,0.00,0.00,0.00,0.00,0.00,"));
        TotalsBarView again;
        again.totalsAccountID = bank;
        again.loadKindsFromAccount();
        QCOMPARE(again.slotKinds, bar.slotKinds);

        // dismissing the menu changes nothing
        TestEnv::prompter().menuChoices.clear();
        // x is 0 here, the first pixel of slot 0. With no choice scripted, the menu is dismissed
        // and the stored text must be the same as before, character for character.
        bar.showKindMenuAt(0, QPoint());
        QCOMPARE(Fixture::accountColumn(bank, "TotalsFields").toString(), stored);
        // The menu choice started a worker. It is waited for, so that neither the bar nor the
        // database goes away while it is still computing.
        QTRY_VERIFY(!bar.totalsJob || !bar.totalsJob->isBusy());
    }

    void figuresOfTheKinds_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QList<qint64>>("kinds");
        QTest::addColumn<QStringList>("figures");
        // bank: starting balance 1000 from Jan 1
        QTest::newRow("bank") << 0 << QList<qint64>{0, 1, 2, 3, 4, 5, 7, 15, 17, 16}
                              << QStringList{"1,870.00", "870.00", "2,000.00", "1,000.00", "-70.00",
                                             "-130.00", "370.00", "-60.00", "500.00", ".00"};
        // income: sign reversed except for high and low
        QTest::newRow("income") << 1 << QList<qint64>{0, 7, 17, 13, 4}
                                << QStringList{"1,000.00", "500.00", "500.00", "1,000.00", ".00"};
        // credit card: charges raise what is owed, payments lower it
        QTest::newRow("credit card") << 3 << QList<qint64>{0, 16, 4, 2, 3}
                                     << QStringList{"70.00", "100.00", "-30.00", "100.00", ".00"};
    }
    void figuresOfTheKinds()
    {
        QFETCH(int, which);
        QFETCH(QList<qint64>, kinds);
        QFETCH(QStringList, figures);
        const Sample f = makeSample();
        // The which column indexes this array: 0 is the bank, 1 the income account and 3 the card.
        const qint64 ids[] = {f.bank, f.salary, f.food, f.visa};
        QCOMPARE(workerFigures(ids[which], QVector<qint64>(kinds.begin(), kinds.end())), figures);
    }

    void barComputesOneSlotMoreAndHandsOver()
    {
        const Sample f = makeSample();
        Fixture::exec("UPDATE Accounts SET TotalsFields = ? WHERE ID = ?", {QStringLiteral("0,2,3,5,7,4,"), f.bank});
        QWidget wheel;
        wheel.show();
        TotalsBarView bar;
        bar.resize(567, 24); // four slots shown
        bar.progressWheel = &wheel;
        bar.totalsAccountID = f.bank;
        bar.loadKindsFromAccount();
        bar.loadTotals(true);
        QVERIFY(bar.isLoading);
        // totalsLoaded counts the visible slots, four at this width, not the five figures
        // computed. The extra one is ready before the next slot comes into view.
        QCOMPARE(bar.totalsLoaded, qint64(4));
        QTRY_VERIFY_WITH_TIMEOUT(!bar.isLoading, 5000);
        // The sixth figure stays empty although a kind is stored for it, which shows that the
        // worker stops after one extra slot.
        QCOMPARE(bar.slotFigures.mid(0, 6),
                 (QStringList{"1,870.00", "2,000.00", "1,000.00", "-130.00", "370.00", QString()}));
        QVERIFY(wheel.isHidden());
        // the stored balance follows the Balance slot
        QCOMPARE(Fixture::count("SELECT CAST(CurrentBalance AS INTEGER) FROM Accounts WHERE ID = (SELECT MIN(ID) FROM Accounts WHERE Name = 'Checking')"),
                 qint64(1870));

        // an unforced load with nothing newly visible starts nothing
        QThread* worker = bar.totalsJob.data();
        bar.loadTotals(false);
        // isLoading is up even though no worker runs, so it tells that a load was asked for and
        // not that a computation is going on.
        QVERIFY(bar.isLoading);
        QCOMPARE(bar.totalsJob.data(), worker);
        QVERIFY(!worker->isRunning());

        // no work and no hand-over while the main window is not open
        bar.startLoadJob(4);
        // The flag is cleared after the worker has been started, so the timer finds the window
        // gone on one of its next ticks. It stops without taking over the figures, and isLoading
        // stays up as a result.
        App().hasOpenedMainWindow = false;
        QTRY_VERIFY_WITH_TIMEOUT(!bar.loadTimer->isActive(), 5000);
        QVERIFY(bar.isLoading);
        // The pointer is kept to prove that the forced load afterwards did not replace the timer;
        // starting a job always makes a new one, as restartAbandonsRunningWorker() shows.
        QPointer<TotalsBarTimer> stoppedTimer = bar.loadTimer;
        QTRY_VERIFY(!bar.totalsJob->isBusy());
        bar.loadTotals(true);
        QCOMPARE(bar.loadTimer, stoppedTimer); // nothing new started
        QVERIFY(!bar.totalsJob->isRunning());
        QVERIFY(bar.isLoading);

        bar.clearFigures();
        QCOMPARE(bar.totalsAccountID, qint64(0));
        QVERIFY(bar.slotFigures.at(0).isEmpty());
        // The bar is a local object, so its worker must be idle before the function ends.
        QTRY_VERIFY(!bar.totalsJob || !bar.totalsJob->isBusy());
    }

    // An account window opened narrow and widened: the slots that come into view show their
    // figures too, without a save or a new day.
    void widenedBarShowsEveryFigure()
    {
        const Sample f = makeSample();
        Fixture::exec("UPDATE Accounts SET TotalsFields = ? WHERE ID = ?",
                      {QStringLiteral("0,2,3,5,7,4,13,17,"), f.bank});
        // This comes before the window is opened, because the cast below expects the window to
        // hold a TotalsBarView.
        registerTotalsBar();
        AccountRegisterWindow* window = AccountRegisterWindow::openFor(f.bank, QStringLiteral("Checking"));
        const auto closeWindow = qScopeGuard([window] {
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        auto* bar = qobject_cast<TotalsBarView*>(window->totalsBar);
        QVERIFY(bar);
        window->resize(697, window->height());
        window->show();
        // Loading and a missing account both count as not ready. Without these checks the loop
        // could pass on figures left from before, or on a bar that shows no account yet.
        const auto everyShownSlotHasItsFigure = [bar] {
            if (bar->isLoading || bar->totalsAccountID == 0)
                return false;
            for (qint64 i = 0; i < bar->visibleSlots(); ++i)
                if (bar->slotFigures.value(int(i)).isEmpty())
                    return false;
            return true;
        };
        // The opening has ended: no balance worker is left to bring new figures by itself.
        QTRY_VERIFY_WITH_TIMEOUT(everyShownSlotHasItsFigure() && Globals::waitForBalanceWorkers(50)
                                     && !YearStartRefresh::isPending() && !BalanceRebuild::isPending()
                                     && !window->registerView->IsLoading(),
                                 10000);
        const qint64 narrow = bar->visibleSlots();
        window->resize(1100, window->height());
        // The wider window has to bring at least two more slots into view. One more would not be
        // enough for the test, because its figure was already computed as the extra slot.
        QTRY_VERIFY(bar->visibleSlots() >= narrow + 2);
        QTRY_VERIFY_WITH_TIMEOUT(everyShownSlotHasItsFigure(), 10000);
        // The last two figures are the ones that depend on the widening: this calendar year is 500
        // + 500 - 60 - 30 - 40 = 870, and last month is the 500 of May 10.
        QCOMPARE(bar->slotFigures.mid(0, 8), (QStringList{"1,870.00", "2,000.00", "1,000.00", "-130.00", "370.00",
                                                          "-70.00", "870.00", "500.00"}));
    }

    void restartAbandonsRunningWorker()
    {
        const Sample f = makeSample();
        TotalsBarView bar;
        bar.resize(80, 24);
        bar.totalsAccountID = f.bank;
        bar.loadKindsFromAccount();
        // startLoadJob() is called directly here, without loadTotals(), so the loading flag that
        // the hand-over clears has to be set by hand.
        bar.isLoading = true;
        bar.startLoadJob(0);
        QPointer<TotalsBarJob> first = bar.totalsJob;
        QPointer<TotalsBarTimer> firstTimer = bar.loadTimer;
        // The worker may finish before the second start, depending on the machine. Its state is
        // read once and decides which of the two permitted outcomes is checked below.
        const bool firstBusy = first->isBusy();
        bar.startLoadJob(0);
        if (firstBusy) {
            QVERIFY(bar.totalsJob != first);
            // A busy worker is not waited for: it loses its parent, so that it can outlive the
            // bar, and the pointer may already be null if it has freed itself.
            QVERIFY(!first || first->parent() == nullptr); // let go; it frees itself when done
        } else {
            QCOMPARE(bar.totalsJob, first); // a finished worker is reused
        }
        // The timer is replaced in both cases, so a tick meant for the first job cannot hand over
        // figures of the second.
        QVERIFY(bar.loadTimer != firstTimer);
        QTRY_VERIFY(!firstTimer); // the previous timer is gone
        QTRY_VERIFY_WITH_TIMEOUT(!bar.isLoading, 5000);
        QCOMPARE(bar.slotFigures.at(0), QStringLiteral("1,870.00"));
        // The abandoned worker still reads the database, so the test stays until it is done; after
        // that the company can be closed.
        QTRY_VERIFY(!first || !first->isBusy());
    }

    // Moving the register to another account while the bar still computes the figures of the
    // account before: those figures never show under the new account's captions; the bar
    // waits for the new account's own figures.
    void figuresOfThePreviousAccountNeverShow()
    {
        const Sample f = makeSample();
        RegisterView list;
        TotalsBarView bar;
        bar.resize(567, 24);
        // Attaching is what makes the register's account change reach the bar: the test never sets
        // the second account on the bar, yet the bar shows it a few lines below.
        bar.attachToRegister(&list);
        bar.totalsAccountID = f.bank;
        bar.loadKindsFromAccount();
        bar.loadTotals(true); // the bank's figures are on their way
        // The user picks the card: the bar goes to its loading look and the register loads it.
        bar.isLoading = true;
        list.setUpForAccount(f.visa);
        // This starts a second computation while the first may still be running. The two balances,
        // 1,870.00 for the bank and 70.00 for the card, differ clearly, so figures that came too
        // late would be seen.
        list.loadAccount(f.visa, true, false);
        QCOMPARE(bar.totalsAccountID, f.visa);
        QTRY_VERIFY_WITH_TIMEOUT(!bar.isLoading, 5000);
        QCOMPARE(bar.slotFigures.at(0), QStringLiteral("70.00"));
        QTRY_VERIFY(!bar.totalsJob || !bar.totalsJob->isBusy());
    }

    // ---- account-tree list ---------------------------------------------------------------------

    void treeOrder()
    {
        // Rent is inserted before Checking but listed after it, so the expected order cannot come
        // from the order of insertion alone. Each parent is inserted before its sub-accounts
        // because its ID is needed.
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4, QStringLiteral("Home"));
        const qint64 checking = addAccount(QStringLiteral("Checking"), 0, QStringLiteral("Home"));
        const qint64 jar = addAccount(QStringLiteral("Jar"), 1, QStringLiteral("Home"), checking);
        const qint64 coins = addAccount(QStringLiteral("Coins"), 1, QStringLiteral("Home"), jar);
        const qint64 bills = addAccount(QStringLiteral("Bills"), 4, QStringLiteral("Home"), checking);
        const qint64 payroll = addAccount(QStringLiteral("Payroll"), 3, QStringLiteral("Work"));
        const qint64 cash = addAccount(QStringLiteral("Cash"), 1);
        const qint64 tax = addAccount(QStringLiteral("Sales Tax"), 8, QStringLiteral("None"), -1, 0, {}, true);
        addAccount(QStringLiteral("Only Banks"), 0, QStringLiteral("Banks"));

        AccountTreeList list;
        list.setListColumnCount(2);
        list.isForSetup = true;
        list.loadAccountTree(QString());
        QStringList names;
        for (int r = 0; r < list.listCount(); ++r)
            names << list.cellText(r, 0);
        // Groups come first in the order of their names, and accounts with the association "None"
        // follow at the end without a header. Sub-accounts stand directly under their parent, and
        // Jar comes before Bills although its name sorts later.
        QCOMPARE(names, (QStringList{"Banks", "Only Banks", "Home", "Checking", "Jar", "Coins", "Bills", "Rent",
                                     "Work", "Payroll", "Cash", "Sales Tax"}));
        // Level 0 is used both for group headers and for accounts outside a group. Coins lies
        // under Jar, Jar under Checking and Checking under Home, which makes level 3.
        QCOMPARE(list.rowLevels, (QVector<qint64>{0, 1, 0, 1, 2, 3, 2, 1, 0, 1, 0, 0}));
        // The icon kind equals the account type, and -1 marks rows without one: the three headers
        // and the tax account, which has an icon of its own.
        QCOMPARE(list.rowIconKinds, (QVector<qint64>{-1, 0, -1, 0, 1, 1, 4, 4, -1, 3, 1, -1}));
        // Headers carry a text tag where accounts carry their numeric ID, so code that handles a
        // row can tell the two apart.
        QCOMPARE(list.cellTag(2, 0).toString(), QStringLiteral("association"));
        QCOMPARE(list.cellTag(3, 0).toLongLong(), checking);
        QCOMPARE(list.cellTag(5, 0).toLongLong(), coins);
        QCOMPARE(list.cellTag(6, 0).toLongLong(), bills);
        QCOMPARE(list.cellTag(7, 0).toLongLong(), rent);
        QCOMPARE(list.cellTag(9, 0).toLongLong(), payroll);
        QCOMPARE(list.cellTag(10, 0).toLongLong(), cash);
        QCOMPARE(list.cellTag(11, 0).toLongLong(), tax);
        QCOMPARE(list.cellText(11, 1), App().accountTypeNames.value(App().accountTypeIDs.value(8))); // tax: type name kept
        QCOMPARE(list.cellText(2, 1), QString());

        // icons: text after the icon, indented by depth; a tax account gets the tax marker
        Preferences::showAccountIcons = true;
        QCOMPARE(list.textLeft(2), 1);   // association header
        // The text starts at 1 + 22 for the icon + 18 for each level: 41 at level 1 and 23 at
        // level 0. A header has no icon and stays at 1.
        QCOMPARE(list.textLeft(3), 41);  // depth 1
        QCOMPARE(list.textLeft(10), 23); // depth 0
        QCOMPARE(list.accountIcon(11).width(), 32);
        QCOMPARE(list.accountIcon(3).width(), 20);
        QVERIFY(list.accountIcon(99).isNull());
        Preferences::showAccountIcons = false;
        // Without icons the 22 pixels fall away and the indent stays: 1 + 18 = 19 at level 1 and 1
        // + 3 * 18 = 55 at level 3.
        QCOMPARE(list.textLeft(3), 19);
        QCOMPARE(list.textLeft(5), 55);
        QCOMPARE(list.textLeft(10), 1);

        // "expense": groups without a passing top-level account disappear; sub-accounts are kept
        list.loadAccountTree(QStringLiteral("expense"));
        names.clear();
        for (int r = 0; r < list.listCount(); ++r)
            names << list.cellText(r, 0);
        // The filter decides by top-level account. Payroll, type 3, passes as well as Rent, type
        // 4, while Bills is left out although it has the same type as Rent, because its parent
        // Checking does not pass.
        QCOMPARE(names, (QStringList{"Home", "Rent", "Work", "Payroll"}));
        // The row data run parallel to the rows, so a reload has to empty them too; values left
        // over from the twelve rows before would shift levels and icons.
        QCOMPARE(list.rowLevels.size(), list.listCount());
        QCOMPARE(list.rowIconKinds.size(), list.listCount());
    }

    void treeSelectionModeAndLoops()
    {
        const qint64 a = addAccount(QStringLiteral("Loop A"), 7, QStringLiteral("Group"));
        const qint64 b = addAccount(QStringLiteral("Loop B"), 7, QStringLiteral("Group"), a);
        const qint64 self = addAccount(QStringLiteral("Self"), 7, QStringLiteral("Group"));
        // a damaged file: A and B attached to each other, Self to itself
        Fixture::exec("UPDATE Accounts SET AccountAttachedTo = ? WHERE ID = ?", {b, a});
        Fixture::exec("UPDATE Accounts SET AccountAttachedTo = ID WHERE ID = ?", {self});

        AccountTreeList list;
        list.setListColumnCount(2);
        list.isForSelection = true;
        // Adding A also adds B below it, and the walk stops there because B leads back to A. Self
        // is its own child and appears once, which makes three rows.
        list.addAccount(a, QStringLiteral("Loop A"), 0, true);
        list.addAccount(self, QStringLiteral("Self"), 0, true);
        QCOMPARE(list.listCount(), 3);
        // In selection mode column 0 belongs to the check box, so the name moves to column 1.
        QCOMPARE(list.cellText(0, 1), QStringLiteral("Loop A"));
        QCOMPARE(list.cellText(1, 1), QStringLiteral("Loop B"));
        QCOMPARE(list.cellText(2, 1), QStringLiteral("Self"));
        QCOMPARE(list.rowTag(1).toLongLong(), b);
        QVERIFY(list.isCheckBoxCell(0));

        // The three accounts made above each have a parent by now, if only one another or
        // themselves. Top has none and gives the group an account at the top level.
        addAccount(QStringLiteral("Top"), 0, QStringLiteral("Group"));
        list.removeAllRows();
        // Removing the rows does not by itself bring the separate row data back to the start, so
        // the two calls belong together before a list is filled anew.
        list.clearRowInfo();
        list.addAssociation(QStringLiteral("Group"), true, QString());
        QCOMPARE(list.cellText(0, 0), QStringLiteral(" "));
        QCOMPARE(list.cellText(0, 1), QStringLiteral("Group"));
        QCOMPARE(list.rowTag(0).toString(), QStringLiteral("association"));
        // A header stands for no account, so it has a blank instead of a check box; the account
        // below it can be ticked.
        QVERIFY(!list.isCheckBoxCell(0));
        QVERIFY(list.isCheckBoxCell(1));
    }

    void treePaintsPlainModeWithBalances()
    {
        // The account starts at -25 and has no transactions, so that is also its balance. The long
        // name has to share a list 220 pixels wide with the balance text.
        const qint64 bank = addAccount(QStringLiteral("A checking account with a very long name indeed"), 0,
                                       QStringLiteral("Home"), -1, -25, at(2026, 1, 1));
        addAccount(QStringLiteral("Food"), 4, QStringLiteral("Home"));
        AccountTreeList list;
        list.setListColumnCount(1);
        list.resize(220, 120);
        list.loadAccountTree(QString());
        list.refreshBalanceTexts();
        QCOMPARE(list.balanceTexts.size(), list.listCount());
        // Its cached balance is marked not computed: the worker computes it, greyed meanwhile.
        QVERIFY(list.isBalanceComputing(bank));
        // The refresh is part of the polled expression, because the texts are taken over by a
        // refresh and do not change when the worker ends. Row 0 is the Home header, so the bank is
        // row 1.
        QTRY_COMPARE((list.refreshBalanceTexts(), list.balanceTexts.at(1)), QStringLiteral("-25.00"));
        QVERIFY(!list.isBalanceComputing(bank));
        QCOMPARE(list.cellTag(1, 0).toLongLong(), bank);
        QVERIFY(list.balanceTexts.at(2).isEmpty()); // expense accounts show no balance
        list.setListIndex(1);
        list.show();
        const QImage shot = list.viewport()->grab().toImage();
        QVERIFY(!shot.isNull());
        // the background colour of an unselected row
        const QRect r = list.visualItemRect(list.Row(0));
        // Row 0 is checked because row 1 is selected and painted differently. The point lies near
        // the upper right corner, away from the header text and the outermost border.
        QCOMPARE(shot.pixelColor(r.right() - 2, r.top() + 1), QColor(219, 223, 230));
    }

    // ---- picture buttons -----------------------------------------------------------------------

    void pictureButtonClicks()
    {
        MinusButton b;
        b.resize(32, 24);
        int clicks = 0, presses = 0;
        connect(&b, &PictureButton::Clicked, [&] { ++clicks; });
        connect(&b, &PictureButton::MouseDown, [&](int, int) { ++presses; });
        b.show();
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
        // A press changes the picture and sends MouseDown at once, while Clicked waits for the
        // release.
        QVERIFY(b.isPressed);
        QCOMPARE(presses, 1);
        // The button is 32 pixels wide, so its last pixel is 31. The release at 32 still counts as
        // a click and the one at 33 does not.
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(32, 5)); // the right edge counts
        QCOMPARE(clicks, 1);
        QVERIFY(!b.isPressed);
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(33, 5));
        // A release outside still ends the press, so the button does not stay drawn as pressed
        // although no click was sent.
        QCOMPARE(clicks, 1);
        QVERIFY(!b.isPressed);
        // leaving while pressed shows the normal picture again
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(b.isPressed);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&b, &leave);
        QVERIFY(!b.isPressed);
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(5, 5));

        b.setEnabled(false);
        QVERIFY(b.drawsDisabled());
        QImage img(32, 24, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter g(&img);
        // The pressed state is forced on a disabled button, a mix the mouse cannot bring about, to
        // check that painting copes with it.
        b.isPressed = true;
        b.drawAll(g);
        g.end();
        QCOMPARE(img.pixelColor(10, 23), QColor(202, 202, 202)); // the bottom line over the picture
    }

    // ---- people pane ---------------------------------------------------------------------------

    void peopleDeleteSetsPayeesToZero()
    {
        QList<qint64> ids;
        for (const char* name : {"Ann", "Bob", "Cid"})
            ids << Fixture::insert("People", {{"FirstName", QString::fromLatin1(name)}, {"LastName", "X"}, {"Type", 0}});
        const qint64 bank = addAccount(QStringLiteral("Checking"), 0);
        // Each person gets exactly one transaction, so the number of rows without a payee later
        // equals the number of people deleted.
        for (qint64 id : ids)
            Fixture::insert("Transactions", {{"AccountFrom", bank}, {"AccountTo", 0}, {"Amount", 1}, {"Payee", id}});
        AlternatingListBox list;
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (int i = 0; i < ids.size(); ++i) {
            const int row = list.addRow(QStringList{QStringLiteral("p")});
            // The ID is stored as the tag of column 0; that is where the selected rows are turned
            // into people.
            list.setCellTag(row, 0, ids.at(i));
        }
        // Rows 0 and 2 leave a gap, so a function that took a range from first to last would
        // wrongly include Bob.
        list.Row(0)->setSelected(true);
        list.Row(2)->setSelected(true);
        QCOMPARE(PeoplePane::selectedPeople(&list), (QVector<qint64>{ids.at(0), ids.at(2)}));

        TestEnv::prompter().answers = QStringList{QStringLiteral("Cancel")};
        bool reload = true;
        // Unlike the recurring list, the people pane uses the key up: it returns true even after
        // Cancel, and the separate flag says that no reload is needed.
        QVERIFY(PeoplePane::onPeopleListKey(&list, QString(QChar(8)), &reload));
        QVERIFY(!reload);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), qint64(3));
        // The question says first what loses its payee; Cancel is the default.
        {
            const Prompter::Request& asked = TestEnv::prompter().asked.last();
            QCOMPARE(asked.explanation, QStringLiteral("2 transaction rows will lose their payee (the rows themselves "
                                                       "stay). This action cannot be undone."));
            QCOMPARE(asked.buttons.value(asked.defaultIndex), QStringLiteral("Cancel"));
            QCOMPARE(asked.cancelIndex, asked.defaultIndex);
        }
        // Bob is not selected, so his recurring item takes no part in the deletion. It is there to
        // show that transactions and recurring items are counted apart.
        Fixture::insert("RecurringTransactions", {{"Payee", ids.at(1)}});
        QCOMPARE(PeoplePane::countPayeeUses({ids.at(1)}).transactionRows, qint64(1));
        QCOMPARE(PeoplePane::countPayeeUses({ids.at(1)}).recurringItems, qint64(1));
        QCOMPARE(PeoplePane::countPayeeUses({}).transactionRows, qint64(0));
        {
            AlternatingListBox unused;
            const int row = unused.addRow(QStringList{QStringLiteral("p")});
            unused.setCellTag(row, 0, Fixture::insert("People", {{"FirstName", "Nobody"}}));
            unused.Row(row)->setSelected(true);
            TestEnv::prompter().answers = QStringList{QStringLiteral("Cancel")};
            PeoplePane::deleteSelectedPeople(&unused);
            // Nobody has no transactions, so the sentence about lost payees is left out and the
            // plain warning remains.
            QCOMPARE(TestEnv::prompter().asked.last().explanation, QStringLiteral("This action cannot be undone."));
            Fixture::exec("DELETE FROM People WHERE FirstName = 'Nobody'");
        }

        // a failure on the second person keeps the first as well, and is shown
        Fixture::exec("CREATE TRIGGER keep BEFORE DELETE ON People WHEN OLD.FirstName = 'Cid' "
                      "BEGIN SELECT RAISE(ABORT, 'kept'); END");
        TestEnv::prompter().answers = QStringList{QStringLiteral("Delete")};
        // The result is true although nothing was deleted, so it does not mean success; the row
        // counts below are what prove the outcome.
        QVERIFY(PeoplePane::deleteSelectedPeople(&list));
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error")));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), qint64(3));
        // Ann comes first and her deletion works, but the failure on Cid takes it back together
        // with the change to her transactions. The whole selection is one database transaction: it
        // is carried out entirely or not at all.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Payee = 0"), qint64(0));
        Db::conn().exec("DROP TRIGGER keep");

        TestEnv::prompter().answers = QStringList{QStringLiteral("Delete")};
        QVERIFY(PeoplePane::onPeopleListKey(&list, QString(QChar(127)), &reload));
        QVERIFY(reload);
        // Bob is left. Ann's and Cid's transactions now have payee 0, and all three transactions
        // are still stored.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), qint64(1));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Payee = 0"), qint64(2));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), qint64(3));
        // Other keys are not used up, so the list can handle them itself.
        QVERIFY(!PeoplePane::onPeopleListKey(&list, QStringLiteral("a"), &reload));

        QComboBox filter;
        PeoplePane::fillPeopleFilter(&filter);
        // The first entry stands for no restriction and gives -1. After it the type is the
        // position less one, so entry 4 gives type 3.
        QCOMPARE(PeoplePane::personTypeFilter(&filter), qint64(-1));
        filter.setCurrentIndex(4);
        QCOMPARE(PeoplePane::personTypeFilter(&filter), qint64(3));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the generated moc code has to be included
// after it in the same place; without it the slots and meta-object would be missing when linking.
QM_TEST_MAIN(TestPanes)
#include "tst_panes.moc"
