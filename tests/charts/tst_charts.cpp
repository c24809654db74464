/*
 * Tests the charts from stored rows to printed page: turning transactions and historical figures
 * into series, laying out the value axis, drawing, loading on a worker, and driving the window.
 * The series tests call the load directly on the test thread, while the canvas and window tests
 * request loads and wait for hasLoaded. Most drawing tests fill a ChartView by hand, paint it into
 * an image, then check pixels or the recorded hover zones and legend boxes. All tests share one
 * process, so init() opens a new company and resets the currencies, prompter, beeper and load
 * hook, and cleanup() closes windows before it closes the company.
 */
#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "app/AppCommands.h"
#include "charts/ChartView.h"
#include "model/ValueText.h"
#include "charts/ChartSeries.h"
#include "charts/ChartLoadJob.h"
#include "charts/ChartsWindow.h"
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QComboBox>
#include <QLabel>
#include "app/MenuBar.h"
#include "platform/MenuCommands.h"
#include "model/CompanySettings.h"
#include "model/CurrencyRates.h"
#include "platform/Db.h"

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <thread>

using ChartSeries::ChartData;

namespace {

// A null receiver means the deferred deletes of all objects on this thread. They are sent at once,
// where otherwise they would wait for control to return to the event loop.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The hour defaults to noon and the time is local, so a row stands well clear of midnight, where a
// shift of a few hours could move it to another day and so to another bucket.
QDateTime at(int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0)); }

// QVERIFY returns from this helper alone: if the setting cannot be saved, the failure is recorded
// but the calling test runs on.
void setFiscalStart(int month)
{
    QVERIFY(Globals::saveCompanySetting(QStringLiteral("FiscalYearStartDate"), QDateTime(QDate(2000, month, 1), QTime(0, 0))));
}

// Loads `choice` in `mode` as the worker does, on this thread.
ChartData loadChart(const QVariant& choice, qint64 mode, ChartSeries::Outcome* outcome = nullptr, QString* error = nullptr,
                    const std::function<bool()>& stop = {})
{
    // Only the three request fields are set before the load; series, dates, range and column count
    // come back in the same object. The account type has to be derived from the choice first,
    // because load() is handed both.
    ChartData d;
    d.chartChoice = choice;
    d.chartAccountType = ChartSeries::accountTypeFor(choice);
    d.displayMode = mode;
    QString e;
    // The input and the currency rates are read here, at the call, so settings and rates saved
    // earlier in a test take effect. An empty `stop` is the normal case and means nobody
    // interrupts the load.
    const ChartSeries::Outcome o = ChartSeries::load(d, ChartSeries::readInput(), CurrencyRates::Snapshot(), stop, e);
    if (outcome)
        *outcome = o;
    if (error)
        *error = e;
    return d;
}

// "key=amount" per bucket, in series order.
QString seriesText(const QVector<QString>& keys, const QVector<double>& amounts)
{
    // The text holds keys, amounts and their order in one string, so a single compare covers all
    // three. value(i) gives 0 where amounts are fewer than keys, which shows as "key=0" instead of
    // reading past the end. QString::number keeps six significant digits, so test amounts should
    // stay small.
    QStringList out;
    for (int i = 0; i < keys.size(); ++i)
        out << keys.at(i) + QLatin1Char('=') + QString::number(amounts.value(i));
    return out.join(QLatin1Char(' '));
}

// The three channel differences are summed, not checked one by one: (240, 10, 4) against pure red
// gives 15 + 10 + 4 = 29 and passes, 30 would not. The slack lets antialiased edges count as their
// colour.
bool near(const QColor& a, const QColor& b) { return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 30; }

} // namespace

// Qt Test runs the private slots in order of declaration. A slot named after a test with _data
// appended supplies its rows, and init() and cleanup() run around each row, so rows share no
// company data.
class TestCharts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerChartWindows();
        ChartView::PollInterval = 20;
        // The window holds back its first request for this many milliseconds.
        // windowFirstRequestAndChoices measures at least 450, so lowering this value breaks that
        // test.
        ChartsWindow::StartDelay = 500;
    }

    void init()
    {
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        TestEnv::beeper().count = 0;
        // The second currency has the rate 2, so an amount of 10 in CU-2 counts as 20 in the
        // default currency; signs() relies on that factor.
        CurrencyRates::setCurrencies({{QStringLiteral("CU-1111"), QStringLiteral("$"), QStringLiteral("USD"), QStringLiteral("1"),
                                     QString(), QString(), QString()},
                                    {QStringLiteral("CU-2"), QStringLiteral("E"), QStringLiteral("EUR"), QStringLiteral("2"),
                                     QString(), QString(), QString()}});
        CurrencyRates::setCurrenciesEnabled(true);
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
        // The hook is static and may point into a finished test's local variables, so it is
        // cleared before each test as well as after.
        ChartLoadJob::beforeLoad = nullptr;
    }

    // Runs after a failed test too, so it assumes nothing about which windows are left open. The
    // order matters: windows go first, then their pending deletes, and the company is closed last
    // because anything still alive until then may read from it.
    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("ChartsWindow"))
                w->close();
        flushDeletes();
        // Handling events for a moment can itself post new deferred deletes, hence the second
        // flush after it.
        QTest::qWait(20);
        flushDeletes();
        ChartLoadJob::beforeLoad = nullptr;
        CurrencyRates::reset();
        TestEnv::closeCompany();
    }

    // ---- range and columns -------------------------------------------------------------------

    void valueRange_data()
    {
        // Apart from the empty range, the rows fit one rule: each bound moves outwards by a tenth
        // of itself, then on to the next multiple of the returned step. For 0 to 1234 the top
        // becomes 1357.4, then 1500 at a step of 500.
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("outMin");
        QTest::addColumn<double>("outMax");
        QTest::addColumn<qint64>("scale");
        // With no amounts at all the top is set to 100000, so the range keeps a height;
        // edgeCases() meets the same number in a chart without rows.
        QTest::newRow("nothing") << 0.0 << 0.0 << 0.0 << 100000.0 << qint64(5);
        QTest::newRow("0-45") << 0.0 << 45.0 << 0.0 << 50.0 << qint64(5);
        // 90.9 plus a tenth is 99.99, just under 100, so the top lands on 100 and not on 150 as it
        // does for 100 in the 10-100 row.
        QTest::newRow("0-90.9") << 0.0 << 90.9 << 0.0 << 100.0 << qint64(50);
        QTest::newRow("0-1234") << 0.0 << 1234.0 << 0.0 << 1500.0 << qint64(500);
        QTest::newRow("10-100") << 10.0 << 100.0 << 0.0 << 150.0 << qint64(50);
        // A positive lower bound moves down, not up: 50 less a tenth is 45, already a multiple of
        // 5, while 60 becomes 66 and then 70. The range does not have to start at zero.
        QTest::newRow("50-60") << 50.0 << 60.0 << 45.0 << 70.0 << qint64(5);
        QTest::newRow("120-130") << 120.0 << 130.0 << 100.0 << 150.0 << qint64(50);
        QTest::newRow("800-1000") << 800.0 << 1000.0 << 500.0 << 1500.0 << qint64(500);
        QTest::newRow("-3-2") << -3.0 << 2.0 << -5.0 << 5.0 << qint64(5);
        QTest::newRow("-250-4321") << -250.0 << 4321.0 << -500.0 << 5000.0 << qint64(500);
        // The step stays at 5 here although the range is over a thousand wide, since the upper
        // bound is 0. So -1234 becomes -1357.4 and then -1360, where a step of 500 would have
        // given -1500.
        QTest::newRow("-1234-0") << -1234.0 << 0.0 << -1360.0 << 0.0 << qint64(5);
        QTest::newRow("0-123456") << 0.0 << 123456.0 << 0.0 << 200000.0 << qint64(100000);
        // Past 2^53 the multiples are still reached at once.
        QTest::newRow("huge") << 0.0 << 1e17 << 0.0 << 1.1e17 << qint64(100000);
    }

    void valueRange()
    {
        // fitValueRange() changes min and max in place, so the fetched inputs are local copies
        // that are compared afterwards with the out columns.
        QFETCH(double, min);
        QFETCH(double, max);
        qint64 scale = 0;
        ChartSeries::fitValueRange(min, max, scale);
        QTEST(min, "outMin");
        QTEST(max, "outMax");
        QTEST(scale, "scale");
    }

    void columnCount_data()
    {
        // Each row gives the dates before and after the call, because countColumns() may widen
        // them as well as count.
        QTest::addColumn<qint64>("mode");
        QTest::addColumn<QDateTime>("oldest");
        QTest::addColumn<QDateTime>("newest");
        QTest::addColumn<qint64>("columns");
        QTest::addColumn<QDateTime>("outOldest");
        QTest::addColumn<QDateTime>("outNewest");
        // Calendar months touched are counted, not whole months elapsed: November, December,
        // January and February make 4, though the span is under three months.
        QTest::newRow("months") << qint64(1) << at(2019, 11, 15) << at(2020, 2, 3) << qint64(4) << at(2019, 11, 15) << at(2020, 2, 3);
        // Starting on the 31st must not skip February, which has no such day: January, February
        // and March give 3.
        QTest::newRow("late in month") << qint64(1) << at(2020, 1, 31) << at(2020, 3, 15) << qint64(3) << at(2020, 1, 31) << at(2020, 3, 15);
        // Dates within a single month would give one lone column, so the span is widened to the
        // whole year: 12 columns, from 1 January to 1 December. The quarter row for the same dates
        // widens likewise and gets 4.
        QTest::newRow("one month") << qint64(1) << at(2020, 3, 5) << at(2020, 3, 20) << qint64(12) << at(2020, 1, 1) << at(2020, 12, 1);
        // August lies in the third quarter of 2019 and May in the second of 2020, so the quarters
        // touched are 3, 4, 1 and 2.
        QTest::newRow("quarters") << qint64(3) << at(2019, 8, 10) << at(2020, 5, 2) << qint64(4) << at(2019, 8, 10) << at(2020, 5, 2);
        QTest::newRow("quarters, one month") << qint64(3) << at(2020, 3, 5) << at(2020, 3, 20) << qint64(4) << at(2020, 1, 1) << at(2020, 12, 1);
        QTest::newRow("fiscal years") << qint64(4) << at(2018, 12, 31) << at(2020, 1, 1) << qint64(3) << at(2018, 12, 31) << at(2020, 1, 1);
        QTest::newRow("calendar years") << qint64(5) << at(2018, 12, 31) << at(2020, 1, 1) << qint64(3) << at(2018, 12, 31) << at(2020, 1, 1);
        // The two modes that lay years over each other have a fixed width, 12 months or 4
        // quarters, however many years the dates span.
        QTest::newRow("year to year") << qint64(0) << at(2001, 1, 1) << at(2020, 6, 1) << qint64(12) << at(2001, 1, 1) << at(2020, 6, 1);
        QTest::newRow("quarter to quarter") << qint64(2) << at(2001, 1, 1) << at(2020, 6, 1) << qint64(4) << at(2001, 1, 1) << at(2020, 6, 1);
        // One missing date is enough: the count and both dates come back as they went in, which is
        // why -7 is expected.
        QTest::newRow("no dates") << qint64(1) << QDateTime() << at(2020, 6, 1) << qint64(-7) << QDateTime() << at(2020, 6, 1);
    }

    void columnCount()
    {
        QFETCH(qint64, mode);
        QFETCH(QDateTime, oldest);
        QFETCH(QDateTime, newest);
        // An impossible count, so that the "no dates" row can tell an untouched value from a
        // computed one.
        qint64 columns = -7;
        ChartSeries::countColumns(oldest, newest, mode, 7, columns);
        QTEST(columns, "columns");
        QTEST(oldest, "outOldest");
        QTEST(newest, "outNewest");
    }

    void keys_data()
    {
        // The arrays are indexed by mode. With a July start, March is the ninth month of the
        // fiscal year, so its quarter is 3, and the year is named after the one it began in:
        // "2008-3". Month keys (modes 0 and 1) and calendar years (mode 5) ignore the fiscal
        // start. Quarter numbers carry no leading zero, months do.
        QTest::addColumn<int>("start");
        QTest::addColumn<qint64>("mode");
        QTest::addColumn<QString>("key");
        const char* july[] = {"2009-03", "2009-03", "2008-3", "2008-3", "2008", "2009"};
        const char* january[] = {"2009-03", "2009-03", "2009-1", "2009-1", "2009", "2009"};
        for (qint64 mode = 0; mode <= 5; ++mode) {
            QTest::addRow("july, mode %d", int(mode)) << 7 << mode << QString::fromLatin1(july[mode]);
            QTest::addRow("january, mode %d", int(mode)) << 1 << mode << QString::fromLatin1(january[mode]);
        }
    }

    // The key of a row of 15 March 2009, made by the load itself.
    void keys()
    {
        QFETCH(int, start);
        QFETCH(qint64, mode);
        QFETCH(QString, key);
        // The fiscal start has to be saved before loadChart(), which reads the settings when it is
        // called.
        setFiscalStart(start);
        const qint64 bank = Fixture::addAccount(QStringLiteral("Bank"), 0);
        const qint64 food = Fixture::addAccount(QStringLiteral("Food"), 4);
        Fixture::addTransaction(bank, food, 10, at(2009, 3, 15));
        const ChartData d = loadChart(food, mode);
        // Braces around one value make a list of one element; parentheses around the 10 below
        // would make ten zeros.
        QCOMPARE(d.firstKeys, QVector<QString>{key});
        QCOMPARE(d.firstAmounts, QVector<double>{10});
    }

    // ---- series from transactions --------------------------------------------------------------

    // Purchase, refund, negative entry, sale, a transfer inside a group, a row in another
    // currency, rows without a date; each chart signs them by the direction of the money.
    void signs()
    {
        Fixture::exec("UPDATE Accounts SET Taxable = 0");
        const qint64 bank = Fixture::addAccount(QStringLiteral("Bank"), 0);
        const qint64 food = Fixture::addAccount(QStringLiteral("Food"), 4, {{QStringLiteral("Taxable"), 1}});
        const qint64 rent = Fixture::addAccount(QStringLiteral("Rent"), 4, {{QStringLiteral("Taxable"), 1}});
        const qint64 misc = Fixture::addAccount(QStringLiteral("Misc"), 4, {{QStringLiteral("Taxable"), 0}});
        const qint64 sales = Fixture::addAccount(QStringLiteral("Sales"), 3, {{QStringLiteral("Taxable"), 1}});
        // The arguments run from, to, amount: money reaching an expense account adds to its chart,
        // money leaving it subtracts. For an income account it is the other way round.
        Fixture::addTransaction(bank, food, 100, at(2020, 1, 5));   // purchase: +100
        Fixture::addTransaction(food, bank, -40, at(2020, 1, 6));   // the same, entered negative: +40
        Fixture::addTransaction(food, bank, 30, at(2020, 1, 7));    // refund: -30
        // Seen from food alone this is -50. Seen from a group that holds both accounts it is -50
        // and +50, which leaves a February bucket of 0 rather than no bucket.
        Fixture::addTransaction(food, rent, 50, at(2020, 2, 1));    // transfer inside the group
        Fixture::addTransaction(bank, misc, 7, at(2020, 2, 2));     // not taxable
        Fixture::addTransaction(sales, bank, 200, at(2020, 1, 9));  // sale: +200 income
        Fixture::addTransaction(bank, sales, 20, at(2020, 3, 1));   // refund of a sale: -20 income
        Fixture::addTransaction(bank, food, 10, at(2020, 3, 2), {{QStringLiteral("Currency"), QStringLiteral("CU-2")}}); // 20 in USD
        // Neither an unreadable nor a missing date gives a bucket. The amount of 999 would stand
        // out in whichever sum it slipped into.
        Fixture::addTransaction(bank, food, 999, QStringLiteral("not a date"));
        Fixture::addTransaction(bank, food, 999, QVariant());

        // January is 100 + 40 - 30 = 110, February is the transfer out, and March is 10 at the
        // rate of 2.
        ChartData d = loadChart(food, 1);
        QCOMPARE(seriesText(d.firstKeys, d.firstAmounts), QStringLiteral("2020-01=110 2020-02=-50 2020-03=20"));
        d = loadChart(QStringLiteral("taxexpense"), 1);
        QCOMPARE(seriesText(d.firstKeys, d.firstAmounts), QStringLiteral("2020-01=110 2020-02=0 2020-03=20"));
        // One bucket for the calendar year: 110 in January, 0 + 7 in February now that the untaxed
        // account counts too, and 20 in March, 137 in all.
        d = loadChart(QStringLiteral("allexpense"), 5);
        QCOMPARE(seriesText(d.firstKeys, d.firstAmounts), QStringLiteral("2020=137"));
        d = loadChart(QStringLiteral("allincome"), 1);
        QCOMPARE(seriesText(d.firstKeys, d.firstAmounts), QStringLiteral("2020-01=200 2020-03=-20"));
        QVERIFY(d.secondKeys.isEmpty());
        // The dates come from the rows this chart uses, so the purchase of 5 January does not
        // count here. Dates compare as instants, and at() builds local times, so the stored clock
        // time has to come back as UTC.
        QCOMPARE(d.oldestDate, QDateTime(QDate(2020, 1, 9), QTime(12, 0), Qt::UTC));
        QCOMPARE(d.newestDate, QDateTime(QDate(2020, 3, 1), QTime(12, 0), Qt::UTC));
        // February counts as a column although the series has no key for it; the columns follow
        // the dates, not the number of keys.
        QCOMPARE(d.columnCount, qint64(3));

        // Expenses are turned negative here, so the net is a plain sum: 200 - 110 = 90 in January
        // and -20 - 20 = -40 in March. Only taxable accounts take part, so the 7 paid to misc is
        // missing from February.
        d = loadChart(ChartSeries::ExpenseVsIncome, 1);
        QCOMPARE(d.chartAccountType, qint64(-2));
        QCOMPARE(seriesText(d.firstKeys, d.firstAmounts), QStringLiteral("2020-01=-110 2020-02=0 2020-03=-20"));
        QCOMPARE(seriesText(d.secondKeys, d.secondAmounts), QStringLiteral("2020-01=200 2020-03=-20"));
        QCOMPARE(seriesText(d.netKeys, d.netAmounts), QStringLiteral("2020-01=90 2020-02=0 2020-03=-40"));
        // The range holds both passes, widened and rounded twice.
        QCOMPARE(d.minAmount, -150.0);
        // By the rule of the valueRange rows, the expense pass takes -110 to -121 and then -125.
        // With income added, -125 goes to -137.5 and then -150 at the step of 50, and 200 goes to
        // 220 and then 250.
        QCOMPARE(d.maxAmount, 250.0);
    }

    // Series c is series a's order with the keys only income has appended after it.
    void netSeriesOrder()
    {
        // January has income alone and May has both. Sorting the net keys by date would put
        // January first, so its place at the end shows that the order of the expense series is
        // kept.
        const qint64 bank = Fixture::addAccount(QStringLiteral("Bank"), 0);
        const qint64 food = Fixture::addAccount(QStringLiteral("Food"), 4, {{QStringLiteral("Taxable"), 1}});
        const qint64 sales = Fixture::addAccount(QStringLiteral("Sales"), 3, {{QStringLiteral("Taxable"), 1}});
        Fixture::addTransaction(bank, food, 100, at(2020, 3, 5));
        Fixture::addTransaction(bank, food, 50, at(2020, 5, 5));
        Fixture::addTransaction(sales, bank, 70, at(2020, 1, 5));
        Fixture::addTransaction(sales, bank, 80, at(2020, 5, 6));
        // The stored period "2020-7" has to meet the padded key "2020-07". Equal figures on both
        // sides give a net of 0, and the key stays in the series.
        Fixture::addHistory(food, 100, QStringLiteral("2020-7"));
        Fixture::addHistory(sales, 100, QStringLiteral("2020-7"));
        const ChartData d = loadChart(ChartSeries::ExpenseVsIncome, 1);
        QCOMPARE(seriesText(d.netKeys, d.netAmounts),
                 QStringLiteral("2020-03=-100 2020-05=30 2020-07=0 2020-01=70"));
    }

    // Expense versus income reads its rows twice, once per side: a row whose stored date does
    // not read is left out, and counted in the note, once whichever accounts it joins.
    void expenseVsIncomeCountsAnUnreadableRowOnce_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("leftOut");
        // This row touches both sides and so is met in both passes; counting per pass would give
        // 2.
        QTest::newRow("income to expense") << "Sales" << "Food" << 1;
        QTest::newRow("income to bank") << "Sales" << "Bank" << 1;
        QTest::newRow("bank to expense") << "Bank" << "Food" << 1;
        // With neither an income nor an expense account the row has no part in this chart, so it
        // is not reported as left out.
        QTest::newRow("bank to bank") << "Bank" << "Bank" << 0;
    }
    void expenseVsIncomeCountsAnUnreadableRowOnce()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, leftOut);
        const Fixture::Columns taxable{{QStringLiteral("Taxable"), 1}};
        const QHash<QString, qint64> ids{{QStringLiteral("Bank"), Fixture::addAccount(QStringLiteral("Bank"), 0)},
                                         {QStringLiteral("Food"), Fixture::addAccount(QStringLiteral("Food"), 4, taxable)},
                                         {QStringLiteral("Sales"), Fixture::addAccount(QStringLiteral("Sales"), 3, taxable)}};
        // A readable row that moves 20 straight from income to expense gives the chart one bucket,
        // with a net of 20 - 20 = 0.
        Fixture::addTransaction(ids.value(QStringLiteral("Sales")), ids.value(QStringLiteral("Food")), 20, at(2020, 3, 5));
        // Written as raw SQL so that the date goes in exactly as spelled: there is no month 13 and
        // no day 40.
        Fixture::exec("INSERT INTO Transactions (AccountFrom, AccountTo, Amount, DateCreated, TransactionAttachedTo) "
                      "VALUES (?, ?, 10, '2025-13-40', 0)",
                      {ids.value(from), ids.value(to)});
        const ChartData d = loadChart(ChartSeries::ExpenseVsIncome, 1);
        QCOMPARE(d.unreadableLeftOut, qint64(leftOut));
        QCOMPARE(seriesText(d.netKeys, d.netAmounts), QStringLiteral("2020-03=0"));
    }

    void edgeCases()
    {
        // No accounts at all, and an account without rows: no data, no dates.
        ChartSeries::Outcome outcome;
        // Finding nothing to show is a normal end, so the outcome is Done and not Failed.
        ChartData d = loadChart(QStringLiteral("allexpense"), 1, &outcome);
        QCOMPARE(int(outcome), int(ChartSeries::Outcome::Done));
        QVERIFY(d.firstKeys.isEmpty());
        QVERIFY(!d.oldestDate.isValid());
        QCOMPARE(d.maxAmount, 100000.0);
        const qint64 food = Fixture::addAccount(QStringLiteral("Food"), 4);
        d = loadChart(food, 1);
        QVERIFY(d.firstKeys.isEmpty());
        // An account deleted meanwhile, and a choice that is no account.
        d = loadChart(qint64(987654), 1);
        QVERIFY(!d.oldestDate.isValid());
        // An id without an account gives type 0 and no error, so a chart whose account has been
        // deleted still loads, just empty.
        QCOMPARE(ChartSeries::accountTypeFor(qint64(987654)), qint64(0));
        d = loadChart(QStringLiteral("no such word"), 1, &outcome);
        QCOMPARE(int(outcome), int(ChartSeries::Outcome::Done));
        QVERIFY(!d.oldestDate.isValid());
        // Series c of an earlier chart passes through another chart unchanged.
        ChartData seeded;
        // loadChart() starts from a blank ChartData, so load() is called directly here to pass in
        // data that already holds a net series.
        seeded.netKeys = {QStringLiteral("1999-01")};
        seeded.netAmounts = {5};
        seeded.chartChoice = food;
        seeded.chartAccountType = 4;
        seeded.displayMode = 1;
        QString error;
        ChartSeries::load(seeded, ChartSeries::readInput(), CurrencyRates::Snapshot(), {}, error);
        QCOMPARE(seeded.netKeys, QVector<QString>{QStringLiteral("1999-01")});
    }

    // ---- historical figures ----------------------------------------------------------------------

    void historicalFigures_data()
    {
        // The fiscal year starts in July in all these rows. December 2019 is then its sixth month,
        // quarter "2019-2", and March 2020 its ninth, "2019-3".
        QTest::addColumn<int>("historyMode");
        QTest::addColumn<qint64>("chartMode");
        QTest::addColumn<QString>("series");
        // By month: the figure lies on the first of its month; March 2020 has 10 of rows too.
        QTest::newRow("month into months") << 0 << qint64(1) << QStringLiteral("2019-12=5 2020-03=110");
        QTest::newRow("month into quarters") << 0 << qint64(3) << QStringLiteral("2019-2=5 2019-3=110");
        // Both months fall in the fiscal year that began in July 2019, so 5 + 100 + 10 end up in
        // one bucket.
        QTest::newRow("month into fiscal years") << 0 << qint64(4) << QStringLiteral("2019=115");
        QTest::newRow("month into calendar years") << 0 << qint64(5) << QStringLiteral("2019=5 2020=110");
        // By year: the whole figure goes into January of its year.
        QTest::newRow("year into months") << 1 << qint64(1) << QStringLiteral("2020-01=100 2020-03=10");
        // January 2020 is the seventh month of the fiscal year, so the year's 100 shares the third
        // quarter with the 10 from March.
        QTest::newRow("year into quarters") << 1 << qint64(3) << QStringLiteral("2019-3=110");
        QTest::newRow("year into fiscal years") << 1 << qint64(4) << QStringLiteral("2019=110");
        QTest::newRow("year into calendar years") << 1 << qint64(5) << QStringLiteral("2020=110");
    }

    void historicalFigures()
    {
        QFETCH(int, historyMode);
        QFETCH(qint64, chartMode);
        // The fiscal start and the history mode are both company settings and have to be saved
        // before the load reads them.
        setFiscalStart(7);
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("HistoricalDataMode"), double(historyMode)));
        const qint64 bank = Fixture::addAccount(QStringLiteral("Bank"), 0);
        const qint64 food = Fixture::addAccount(QStringLiteral("Food"), 4);
        const qint64 other = Fixture::addAccount(QStringLiteral("Other"), 4);
        Fixture::addTransaction(bank, food, 10, at(2020, 3, 15));
        if (historyMode == 0) {
            Fixture::addHistory(food, 100, QStringLiteral("2020-3"));
            // Inserted after the March figure yet expected ahead of it, so the series does not
            // follow the order of insertion.
            Fixture::addHistory(food, 5, QStringLiteral("2019-12"));
            // Figures not of the mode's form are skipped like rows without a date.
            for (const char* bad : {"2020", "2020-13", "2020-0", "x-3", "", "99999999-1"})
                Fixture::addHistory(food, 1000, QString::fromLatin1(bad));
        } else {
            // In this mode a period is a bare year. The same "2020" is among the forms skipped in
            // the other branch.
            Fixture::addHistory(food, 100, QStringLiteral("2020"));
            for (const char* bad : {"abc", "", "-5"})
                Fixture::addHistory(food, 1000, QString::fromLatin1(bad));
        }
        // A figure of another account; if the load did not filter by account, 777 would show up in
        // the sums.
        Fixture::addHistory(other, 777, QStringLiteral("2020-3"));
        const ChartData d = loadChart(food, chartMode);
        QTEST(seriesText(d.firstKeys, d.firstAmounts), "series");
    }

    // ---- failures --------------------------------------------------------------------------------

    void failedReadAndRollback()
    {
        const qint64 bank = Fixture::addAccount(QStringLiteral("Bank"), 0);
        const qint64 food = Fixture::addAccount(QStringLiteral("Food"), 4);
        // There are enough rows for `stop` to be asked while the load is still reading. Writing
        // them all inside one runWrite() makes them a single transaction instead of 3000.
        QVERIFY(Db::runWrite([&] {
            for (int i = 0; i < 3000; ++i)
                Fixture::addTransaction(bank, food, 1, at(2020, 1 + i % 12, 1));
        }));

        // A rollback while the rows are read: counted as rolled back, to be loaded again.
        bool rolled = false;
        ChartSeries::Outcome outcome;
        // The stop callback serves as a way into the middle of the read. On its first call it
        // rolls back a write, and it answers false throughout, so the load is not cancelled and
        // has to notice the rollback itself.
        loadChart(food, 1, &outcome, nullptr, [&rolled] {
            if (!rolled) {
                rolled = true;
                Db::runWrite([] { throw std::runtime_error("abandoned"); }, false);
            }
            return false;
        });
        // Without this check a load that never asked `stop` would leave the rollback untried.
        QVERIFY(rolled);
        QCOMPARE(int(outcome), int(ChartSeries::Outcome::RolledBack));

        // A stop request: cancelled.
        loadChart(food, 1, &outcome, nullptr, [] { return true; });
        QCOMPARE(int(outcome), int(ChartSeries::Outcome::Cancelled));

        // A read that fails hands back the failure with the database's message.
        Fixture::exec("DROP TABLE HistoricalData");
        // The table is dropped last, since the two loads above need it; the next test gets a new
        // company.
        QString error;
        loadChart(food, 1, &outcome, &error);
        QCOMPARE(int(outcome), int(ChartSeries::Outcome::Failed));
        QVERIFY2(error.contains(QLatin1String("HistoricalData")), qPrintable(error));
    }

    // ---- drawing ---------------------------------------------------------------------------------

    // Rows whose stored date does not read have no column: a line above the plot, or under the
    // "no data" text, says how many were left out.
    void unreadableDatesNote_data()
    {
        QTest::addColumn<bool>("withData");
        QTest::newRow("beside a chart") << true;
        QTest::newRow("under no data") << false;
    }

    void unreadableDatesNote()
    {
        QFETCH(bool, withData);
        // No load takes place: setting hasLoaded by hand makes the canvas draw the fields as they
        // stand.
        ChartView canvas;
        canvas.resize(741, 409);
        canvas.hasLoaded = true;
        if (withData) {
            canvas.firstKeys = {QStringLiteral("2020-01")};
            canvas.firstAmounts = {100};
            canvas.maxAmount = 500;
            canvas.axisStep = 50;
            canvas.columnCount = 1;
            canvas.displayMode = 1;
            canvas.chartAccountType = 4;
            canvas.oldestDate = canvas.newestDate = at(2020, 1, 10);
        }
        // The band to search for ink: rows 3 to 17 above the plot, or, with 409 / 2 = 204, rows
        // 211 to 226 below the "no data" text.
        const int top = withData ? 3 : 409 / 2 + 7, bottom = withData ? 17 : 409 / 2 + 22;
        // Paints the whole chart and counts dark pixels in the middle of the band. A new QImage
        // has undefined contents, so the count also depends on drawChart() painting the full
        // background. The mouse position (-2, -2) lies outside the canvas and hovers nothing.
        auto inkInNoteBand = [&](qint64 leftOut) {
            canvas.unreadableLeftOut = leftOut;
            QImage image(741, 409, QImage::Format_RGB32);
            {
                QPainter p(&image);
                canvas.drawChart(p, 741, 409, -2, -2);
            }
            int dark = 0;
            for (int y = top; y <= bottom; ++y)
                for (int x = 200; x < 541; ++x)
                    dark += image.pixelColor(x, y).lightness() < 128;
            return dark;
        };
        // With nothing left out the band has to be empty. That makes any ink in the second count
        // the note itself and not an axis label or the "no data" text.
        QCOMPARE(inkInNoteBand(0), 0);
        QVERIFY(inkInNoteBand(2) > 20);
    }

    void continuousDrawing()
    {
        ChartView canvas;
        canvas.resize(741, 409);
        canvas.firstKeys = {QStringLiteral("2020-01"), QStringLiteral("2020-02"), QStringLiteral("2020-04")};
        canvas.firstAmounts = {100, 400, 250};
        canvas.minAmount = 0;
        canvas.maxAmount = 500;
        canvas.axisStep = 50;
        // Four columns for three keys: March lies within the dates but has no entry.
        canvas.columnCount = 4;
        canvas.displayMode = 1;
        canvas.chartAccountType = 4;
        canvas.oldestDate = at(2020, 1, 10);
        canvas.newestDate = at(2020, 4, 2);
        canvas.hasLoaded = true;

        // Repeats the layout of drawChart() and has to change with it. Here S is 646 / 4.75 = 136
        // pixels between columns, B is 359 for the zero line, and A is 5 * 63 = 315 for the plot's
        // height. So 400 lies at 359 - 252 = 107.
        const int S = int((741 - 95) / 4.75);
        const int B = 409 - 50, A = 5 * int((409 - 90) / 5);
        auto yOf = [&](double v) { return int(B - v * A / 500.0); };
        QImage image(741, 409, QImage::Format_RGB32);
        {
            QPainter p(&image);
            canvas.drawChart(p, 741, 409, -2, -2);
        }
        const double values[] = {100, 400, 0, 250}; // March has no entry: zero level
        for (int i = 0; i < 4; ++i)
            QVERIFY2(near(image.pixelColor(90 + i * S, yOf(values[i])), QColor(255, 0, 0)), qPrintable(QString::number(i)));
        QCOMPARE(canvas.hoverZones.size(), 4);
        // A zone is stored as "left,right,top,bottom,key" and reaches two pixels to each side of
        // its point. The second point, at (226, 107), gives "224,228,105,109,2020-02".
        QCOMPARE(canvas.hoverZones.at(1), QStringLiteral("%1,%2,%3,%4,2020-02").arg(88 + S).arg(92 + S).arg(yOf(400) - 2).arg(yOf(400) + 2));
        QVERIFY(canvas.hoveredKey.isEmpty());
        // No legend for a single series.
        QVERIFY(near(image.pixelColor(741 - 70, 41), Qt::white));

        // The mouse on the second point: the hover box with its title, hoveredKey set.
        QImage hovered(741, 409, QImage::Format_RGB32);
        {
            QPainter p(&hovered);
            canvas.drawChart(p, 741, 409, 90 + S + 1, yOf(400) - 2);
        }
        QCOMPARE(canvas.hoveredKey, QStringLiteral("2020-02"));
        // The mouse is at (227, 105), inside the second point's zone. The sampled pixel, at (298,
        // 75), lies up and to the right of that point, where the grey of the hover box must have
        // replaced the white background.
        QVERIFY(near(hovered.pixelColor(90 + S + 2 + 70, yOf(400) - 2 - 30), QColor(180, 180, 180)));
    }

    // The value labels of large and negative ranges stand whole inside the canvas, right of its
    // left edge and left of the axis, and the plot starts right of the axis.
    void valueAxisLabelsInside_data()
    {
        QTest::addColumn<double>("minAmount");
        QTest::addColumn<double>("maxAmount");
        QTest::addColumn<QSize>("size");
        QTest::newRow("580,000 to 2,900,000") << 580000.0 << 2900000.0 << QSize(741, 409);
        QTest::newRow("-2,900,000 to 0") << -2900000.0 << 0.0 << QSize(741, 409);
        // The hardest case: nine digits with separators and a sign, on the smallest canvas used
        // here.
        QTest::newRow("-900,000,000 to 900,000,000, small") << -900000000.0 << 900000000.0 << QSize(400, 250);
        QTest::newRow("0 to 500") << 0.0 << 500.0 << QSize(741, 409);
    }

    void valueAxisLabelsInside()
    {
        QFETCH(double, minAmount);
        QFETCH(double, maxAmount);
        QFETCH(QSize, size);
        ChartView canvas;
        canvas.firstKeys = {QStringLiteral("2020-01")};
        canvas.firstAmounts = {maxAmount};
        canvas.minAmount = minAmount;
        canvas.maxAmount = maxAmount;
        canvas.columnCount = 12;
        canvas.displayMode = 1;
        canvas.chartAccountType = 4;
        canvas.oldestDate = at(2020, 1, 1);
        canvas.newestDate = at(2020, 12, 1);
        canvas.hasLoaded = true;
        QImage image(size, QImage::Format_RGB32);
        QPainter p(&image);
        // The axis is laid out with the painter that draws afterwards, so the labels checked below
        // match the ones drawChart() paints.
        const ChartView::ValueAxis axis = canvas.valueAxis(p, size.width(), size.height());
        QVERIFY(axis.labels.size() >= 2 && axis.labels.size() <= 7);
        QVERIFY(axis.lowest <= minAmount && axis.highest >= maxAmount);
        for (const ChartView::ValueAxis::Label& label : axis.labels) {
            QVERIFY2(label.rect.left() >= 0, qPrintable(label.text));
            // At least six pixels stay free between a label's last column and the axis, as the
            // compare is strict.
            QVERIFY2(label.rect.right() < axis.left - 5, qPrintable(label.text));
            QVERIFY2(label.rect.top() >= 0 && label.rect.bottom() < size.height(), qPrintable(label.text));
        }
        canvas.drawChart(p, size.width(), size.height(), -2, -2);
        p.end();
        // The first point lies right of the axis, and nothing is drawn in the leftmost column.
        QVERIFY(canvas.hoverZones.first().section(QLatin1Char(','), 0, 0).toInt() > axis.left);
        for (int y = 1; y < size.height(); ++y)
            QVERIFY2(image.pixelColor(0, y) == Qt::white, qPrintable(QString::number(y)));
    }

    // Gridlines stand at round values: 1, 2, 2.5 or 5 times a power of ten apart, from at or
    // below the lowest amount to at or above the highest, zero labelled where the range holds it.
    void gridlinesAtRoundValues_data()
    {
        QTest::addColumn<double>("minAmount");
        QTest::addColumn<double>("maxAmount");
        QTest::addColumn<double>("step");
        // From -4,000,000 to 2,000,000 at a step of 1,000,000 there are seven labels, the most the
        // test allows.
        QTest::newRow("expenses against income") << -3640000.0 << 1100000.0 << 1000000.0;
        QTest::newRow("a small loss") << -220000.0 << 980000.0 << 250000.0;
        QTest::newRow("0 to 500") << 0.0 << 500.0 << 100.0;
        QTest::newRow("13 to 87") << 13.0 << 87.0 << 20.0;
        QTest::newRow("580,000 to 2,900,000") << 580000.0 << 2900000.0 << 500000.0;
        QTest::newRow("all below zero") << -2900000.0 << 0.0 << 1000000.0;
        // A range without height still gets a step of 1, so there are two labels and no division
        // by zero.
        QTest::newRow("nothing but zero") << 0.0 << 0.0 << 1.0;
        QTest::newRow("under 5") << 0.0 << 3.0 << 1.0;
    }

    void gridlinesAtRoundValues()
    {
        QFETCH(double, minAmount);
        QFETCH(double, maxAmount);
        QFETCH(double, step);
        ChartView canvas;
        canvas.minAmount = minAmount;
        canvas.maxAmount = maxAmount;
        QImage image(741, 409, QImage::Format_RGB32);
        QPainter p(&image);
        const ChartView::ValueAxis axis = canvas.valueAxis(p, 741, 409);
        QCOMPARE(axis.step, step);
        QVERIFY(axis.lowest <= minAmount && axis.highest >= maxAmount);
        QVERIFY(axis.labels.size() >= 2 && axis.labels.size() <= 7);
        bool zeroLabelled = false;
        for (int i = 0; i < axis.labels.size(); ++i) {
            // The steps and lowest values in these rows are whole numbers far below the limits of
            // a double, so the sum is exact and comparing with 0 is sound.
            const double value = axis.lowest + i * step;
            QCOMPARE(axis.labels[i].text,
                     value == 0 ? QStringLiteral("0") : ValueText::formatNumber(value, QStringLiteral("-###,###,###")));
            QCOMPARE(axis.labels[i].gridY, axis.yOf(value));
            zeroLabelled = zeroLabelled || (value == 0 && axis.labels[i].text == QStringLiteral("0"));
        }
        // Works both ways: zero has to be labelled where the axis spans it, and must not be where
        // the whole axis lies above or below it.
        QCOMPARE(zeroLabelled, axis.lowest <= 0 && axis.highest >= 0);
        // The plot is five spacings high whatever the number of gridlines. The six steps of the
        // first row share that height, so `spacing` is not the distance between two gridlines.
        QCOMPARE(axis.yOf(axis.highest), axis.baseline - 5 * axis.spacing);
    }

    // The legend stands beside the plot: no box covers a plotted point, whatever the mode.
    void legendCoversNoPoint_data()
    {
        QTest::addColumn<qint64>("mode");
        QTest::addColumn<qint64>("accountType");
        QTest::addColumn<int>("width");
        for (const int width : {741, 480}) {
            // The width goes into the row name because row names have to differ for a failure to
            // be told apart.
            const QByteArray w = " " + QByteArray::number(width);
            // The columns are qint64, and Qt Test checks the type of each value against its
            // column, so plain int literals would not do.
            QTest::newRow("expenses against income by month" + w) << 1LL << -2LL << width;
            QTest::newRow("expenses against income by quarter" + w) << 3LL << -2LL << width;
            QTest::newRow("year to year by month" + w) << 0LL << 4LL << width;
            QTest::newRow("year to year by quarter" + w) << 2LL << 4LL << width;
        }
    }

    void legendCoversNoPoint()
    {
        QFETCH(qint64, mode);
        QFETCH(qint64, accountType);
        QFETCH(int, width);
        ChartView canvas;
        // The amounts fill the whole range set below: expenses fall from -100 to -1200, income
        // runs along the top at 500, and the net falls from 400 to -700. Points therefore stand at
        // every height a legend could cover.
        for (int m = 1; m <= 12; ++m) {
            const QString key = QStringLiteral("2020-%1").arg(m, 2, 10, QLatin1Char('0'));
            // (m + 2) / 3 in whole numbers gives 1 for months 1 to 3 and 4 for months 10 to 12, so
            // in the quarter modes each key is appended three times in a row.
            const QString quarter = QStringLiteral("2020-%1").arg((m + 2) / 3);
            canvas.firstKeys << (mode == 1 || mode == 0 ? key : quarter);
            canvas.firstAmounts << -100.0 * m;
            canvas.secondKeys << canvas.firstKeys.last();
            canvas.secondAmounts << 500.0;
            canvas.netKeys << canvas.firstKeys.last();
            canvas.netAmounts << 500.0 - 100.0 * m;
        }
        canvas.minAmount = -1200;
        canvas.maxAmount = 500;
        canvas.displayMode = mode;
        canvas.chartAccountType = accountType;
        canvas.columnCount = mode == 1 || mode == 0 ? 12 : 4;
        // The year to year modes need two years to have more than one line to name in the legend;
        // modes 1 and 3 are cut back to one year below.
        canvas.oldestDate = at(2019, 1, 1);
        canvas.newestDate = at(2020, 12, 1);
        if (mode == 1 || mode == 3)
            canvas.oldestDate = at(2020, 1, 1);
        canvas.hasLoaded = true;
        QImage image(width, 409, QImage::Format_RGB32);
        {
            QPainter p(&image);
            canvas.drawChart(p, width, 409, -2, -2);
        }
        // The loops below would pass without testing anything if either list were empty.
        QVERIFY(!canvas.legendBoxes.isEmpty());
        QVERIFY(!canvas.hoverZones.isEmpty());
        for (const QString& zone : std::as_const(canvas.hoverZones)) {
            const QStringList f = zone.split(QLatin1Char(','));
            // Fields 0 and 1 are left and right, 2 and 3 top and bottom, so the corner points take
            // them crosswise.
            const QRect point(QPoint(f[0].toInt(), f[2].toInt()), QPoint(f[1].toInt(), f[3].toInt()));
            for (const QRect& box : std::as_const(canvas.legendBoxes))
                QVERIFY2(!box.intersects(point), qPrintable(zone));
        }
        for (const QRect& box : std::as_const(canvas.legendBoxes))
            QVERIFY(box.right() < width);
    }

    void expenseVsIncomeAndYearToYearDrawing()
    {
        ChartView canvas;
        canvas.firstKeys = {QStringLiteral("2020-01")};
        canvas.firstAmounts = {-100};
        canvas.secondKeys = {QStringLiteral("2020-01")};
        canvas.secondAmounts = {300};
        canvas.netKeys = {QStringLiteral("2020-01")};
        canvas.netAmounts = {200};
        canvas.minAmount = -500;
        canvas.maxAmount = 500;
        canvas.columnCount = 12;
        canvas.displayMode = 1;
        canvas.chartAccountType = -2;
        canvas.oldestDate = at(2020, 1, 1);
        canvas.newestDate = at(2020, 12, 1);
        canvas.hasLoaded = true;
        QImage image(741, 409, QImage::Format_RGB32);
        {
            QPainter p(&image);
            canvas.drawChart(p, 741, 409, -2, -2);
        }
        // Three legend boxes outlined in the series colours, at y 40, 60 and 80.
        QCOMPARE(canvas.legendBoxes.size(), 3);
        const int middle = canvas.legendBoxes.first().center().x();
        QVERIFY(near(image.pixelColor(middle, 40), QColor(255, 0, 0)));
        QVERIFY(near(image.pixelColor(middle, 60), QColor(0, 210, 0)));
        QVERIFY(near(image.pixelColor(middle, 80), QColor(108, 2, 227)));
        // Three series of 12 columns each. A month without an entry still gets its point, at the
        // zero level, so one key per series is enough.
        QCOMPARE(canvas.hoverZones.size(), 36);

        // Year to year over 45 years: the palette wraps instead of running out.
        canvas.chartAccountType = 4;
        canvas.displayMode = 0;
        canvas.oldestDate = at(1980, 1, 1);
        canvas.newestDate = at(2024, 12, 1);
        {
            QPainter p(&image);
            canvas.drawChart(p, 741, 409, -2, -2);
        }
        // 1980 to 2024 is 45 lines of 12 months, 540 zones. The 36 of the first drawing are not
        // among them: each drawing starts the list anew.
        QCOMPARE(canvas.hoverZones.size(), 45 * 12);
    }

    // ---- the canvas's loads -------------------------------------------------------------------------

    void reloadDuringLoadDeliversTheLast()
    {
        const qint64 bank = Fixture::addAccount(QStringLiteral("Bank"), 0);
        const qint64 food = Fixture::addAccount(QStringLiteral("Food"), 4);
        const qint64 sales = Fixture::addAccount(QStringLiteral("Sales"), 3);
        Fixture::addTransaction(bank, food, 10, at(2020, 3, 15));
        Fixture::addTransaction(sales, bank, 20, at(2021, 3, 15));
        // Counted from the worker threads, hence atomic. It is declared ahead of the canvas, so it
        // outlives the canvas that starts the loads.
        std::atomic<int> loads{0};
        ChartLoadJob::beforeLoad = [&loads] {
            // The first load sleeps 300 ms, so the second request is made while the first is still
            // running.
            if (loads++ == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
        };
        ChartView canvas;
        canvas.loadChart(1, QStringLiteral("allexpense"), false);
        QVERIFY(canvas.isLoading());
        QVERIFY(!canvas.hasLoaded);
        // The two requests differ in mode and choice and would give "2020-03" and "2021", so the
        // key shows which load was delivered.
        canvas.loadChart(5, QStringLiteral("allincome"), false);
        QTRY_VERIFY_WITH_TIMEOUT(canvas.hasLoaded, 5000);
        QCOMPARE(canvas.chartChoice.toString(), QStringLiteral("allincome"));
        QCOMPARE(canvas.firstKeys, QVector<QString>{QStringLiteral("2021")});
        QTest::qWait(400); // the first load has ended meanwhile and delivered nothing
        QCOMPARE(canvas.firstKeys, QVector<QString>{QStringLiteral("2021")});
        // Both loads ran: the second request did not keep the first from starting, it only took
        // away its result.
        QCOMPARE(loads.load(), 2);
        // The same choice again only repaints; force reloads.
        canvas.loadChart(5, QStringLiteral("allincome"), false);
        QVERIFY(canvas.hasLoaded);
        canvas.loadChart(5, QStringLiteral("allincome"), true);
        // A forced request clears hasLoaded at once, within the call, so an old chart cannot be
        // taken for the new one.
        QVERIFY(!canvas.hasLoaded);
        QTRY_VERIFY_WITH_TIMEOUT(canvas.hasLoaded, 5000);
    }

    // ---- the window ------------------------------------------------------------------------------------

    // By keys alone: the window opens on the chart pop-up, Down picks the next chart, Tab goes
    // to Display and Refresh, and Escape closes the window.
    void keyboardChoosesAndCloses()
    {
        Fixture::addAccount(QStringLiteral("Rent"), 4);
        AppCommands::hooks().showCharts();
        // A QPointer, because closing may delete the window; the last check accepts a deleted
        // window as well as a hidden one.
        QPointer<ChartsWindow> w = ChartsWindow::existing();
        QVERIFY(w);
        w->activateWindow();
        // Focus can be checked and keys sent reliably once the window is active, so the test waits
        // for that first.
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(TestEnv::focused(), w->chartPopup());
        // The pop-up may still be filling when the window opens, and Down needs a second entry to
        // move to.
        QTRY_VERIFY(w->chartPopup()->count() > 1);
        const int chart = w->chartPopup()->currentIndex();
        QTest::keyClick(TestEnv::focused(), Qt::Key_Down);
        QVERIFY(w->chartPopup()->currentIndex() != chart);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(TestEnv::focused(), w->displayPopup());
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(TestEnv::focused(), w->refreshButton());
        QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
        QTRY_VERIFY(!w || !w->isVisible());
    }

    // Every chart and display name shows whole in its pop-up, and the two pop-ups and their
    // labels stand apart, left of the Refresh button.
    void popupNamesWhole()
    {
        Fixture::addAccount(QStringLiteral("Rent"), 4);
        AppCommands::hooks().showCharts();
        QPointer<ChartsWindow> w = ChartsWindow::existing();
        QVERIFY(w);
        // Fills the pop-ups now, so that their names can be measured without waiting for the
        // window to do it.
        w->loadMenus();
        for (QComboBox* combo : {w->chartPopup(), w->displayPopup()}) {
            // The style decides how much of the box the arrow and frame take up. The edit field is
            // what is left for text, so the names are measured against it and not against the
            // widget's width.
            QStyleOptionComboBox option;
            option.initFrom(combo);
            const QRect room =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            for (int i = 0; i < combo->count(); ++i)
                QVERIFY2(QFontMetrics(combo->font()).horizontalAdvance(combo->itemText(i)) <= room.width(),
                         qPrintable(combo->itemText(i)));
        }
        QVERIFY(w->chartPopup()->geometry().right() < w->displayLabel()->geometry().left());
        QVERIFY(w->displayLabel()->geometry().right() < w->displayPopup()->geometry().left());
        QVERIFY(w->displayPopup()->geometry().right() < w->refreshButton()->geometry().left());
        w->close();
    }

    void windowFirstRequestAndChoices()
    {
        // The lower-case name is deliberate input: the list below expects "Apples" before "food",
        // an order that ignores case.
        const qint64 food = Fixture::addAccount(QStringLiteral("food"), 4);
        Fixture::addAccount(QStringLiteral("Apples"), 4);
        Fixture::addAccount(QStringLiteral("Sales"), 3);
        // Started before the window is opened, so the time measured can only be longer than the
        // delay itself.
        QElapsedTimer clock;
        clock.start();
        AppCommands::hooks().showCharts();
        ChartsWindow* w = ChartsWindow::existing();
        QVERIFY(w);
        // The chart keeps its designed size under the program's menu bar, whose File > Print...
        // prints the chart from the keyboard (Alt+F) as well as by Ctrl+P.
        QCOMPARE(w->findChild<QWidget*>(QStringLiteral("ContentArea"))->minimumSize(), QSize(741, 450));
        auto* bar = w->findChild<QMenuBar*>(QStringLiteral("MenuBar"));
        QVERIFY(bar);
        QMenu* file = MenuBar::instance().menu(QStringLiteral("FileMenu"));
        QVERIFY(bar->actions().contains(file->menuAction()));
        QAction* print = MenuCommands::action(QStringLiteral("FilePrint"));
        QVERIFY(file->actions().contains(print));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // The enabling pass comes after the window has become active, since whether Print is
        // enabled depends on the window in front.
        MenuCommands::runEnablingPass();
        QVERIFY(print->isEnabled());
        w->loadMenus();
        QCOMPARE(w->chartPopup()->currentText(), QStringLiteral("All Income Accounts"));
        QCOMPARE(w->displayPopup()->currentText(), QStringLiteral("By Month: Year to Year"));
        QStringList rows;
        for (int i = 0; i < w->chartPopup()->count(); ++i)
            rows << w->chartPopup()->itemText(i);
        // The empty texts between two bars are separator rows, and they count as indexes: index 0
        // is the comparison, index 1 a separator, index 2 the default choice.
        QCOMPARE(rows.join(QLatin1Char('|')),
                 QStringLiteral("Taxable Expenses vs. Taxable Income||All Income Accounts|All Taxable Income Accounts|"
                                "All Non-Taxable Income Accounts||Sales||All Expense Accounts|All Taxable Expense Accounts|"
                                "All Non-Taxable Expense Accounts||Apples|food"));
        ChartView* canvas = w->chartView();
        QVERIFY(!canvas->chartChoice.isValid()); // the fill requests nothing
        QTRY_VERIFY_WITH_TIMEOUT(canvas->chartChoice.isValid(), 3000);
        QVERIFY(clock.elapsed() >= 450);
        QCOMPARE(canvas->chartChoice.toString(), QStringLiteral("allincome"));
        QCOMPARE(canvas->displayMode, qint64(0));
        QTRY_VERIFY_WITH_TIMEOUT(canvas->hasLoaded, 5000);
        QVERIFY(!w->progressWheel()->isVisible());

        // "expensevsincome" moves mode 0 to 1 with one beep.
        w->chartPopup()->setCurrentIndex(0);
        // init() set the count to 0, so this is one beep for the whole run up to here. The change
        // of index, choice and mode has all happened by the time setCurrentIndex() returns.
        QCOMPARE(TestEnv::beeper().count, 1);
        QCOMPARE(w->displayPopup()->currentIndex(), 1);
        QCOMPARE(canvas->chartChoice.toString(), ChartSeries::ExpenseVsIncome);
        QCOMPARE(canvas->displayMode, qint64(1));
        QTRY_VERIFY_WITH_TIMEOUT(canvas->hasLoaded, 5000);

        // The choice is kept by its tag across a refill, the mode by its index.
        w->chartPopup()->setCurrentIndex(w->chartPopup()->findText(QStringLiteral("food")));
        // An account's tag is its id. Renaming it to 'Zucchini' changes both its text and its
        // place in the sorted list, so finding it again after the refill cannot rest on either.
        QCOMPARE(canvas->chartChoice.toLongLong(), food);
        Fixture::exec("UPDATE Accounts SET Name = 'Zucchini' WHERE ID = ?", {food});
        w->loadMenus();
        QCOMPARE(w->chartPopup()->currentText(), QStringLiteral("Zucchini"));
        QCOMPARE(w->displayPopup()->currentIndex(), 1);
        QVERIFY(!w->isFillingMenus);

        // A failed account query is reported and does not leave the menus blocked.
        Fixture::exec("ALTER TABLE Accounts RENAME TO AccountsGone");
        w->loadMenus();
        QVERIFY(!w->isFillingMenus);
        QVERIFY(!TestEnv::prompter().messages().isEmpty());
        // The table gets its name back before the window is shown again and before cleanup().
        Fixture::exec("ALTER TABLE AccountsGone RENAME TO Accounts");

        // Showing it again brings the same window.
        AppCommands::hooks().showCharts();
        QCOMPARE(ChartsWindow::existing(), w);
    }

    void windowShowsReadFailure()
    {
        // Dropped before the window opens, so that its very first load meets the failure.
        Fixture::exec("DROP TABLE HistoricalData");
        Fixture::addAccount(QStringLiteral("Sales"), 3);
        AppCommands::hooks().showCharts();
        ChartsWindow* w = ChartsWindow::existing();
        w->loadMenus();
        // hasLoaded turns true after a failed load too, with the message in loadError; waiting for
        // it therefore ends either way.
        QTRY_VERIFY_WITH_TIMEOUT(w->chartView()->hasLoaded, 5000);
        QVERIFY(w->chartView()->loadError.contains(QLatin1String("HistoricalData")));
        QImage image(741, 409, QImage::Format_RGB32);
        QPainter p(&image);
        // Drawing has to cope with a failed load, where no valid dates are set.
        w->chartView()->drawChart(p, 741, 409, -2, -2);
        QVERIFY(!w->chartView()->oldestDate.isValid());
    }

    // ---- printing -----------------------------------------------------------------------------------------

    void printing()
    {
        const qint64 bank = Fixture::addAccount(QStringLiteral("Bank"), 0);
        const qint64 food = Fixture::addAccount(QStringLiteral("Food"), 4);
        for (int m = 1; m <= 12; ++m)
            Fixture::addTransaction(bank, food, 100 * m, at(2020, m, 3));
        ChartView canvas;
        canvas.resize(741, 409);
        // Print while loading: a beep and nothing printed.
        const QString pdf = TestEnv::newPath(QStringLiteral(".pdf"));
        // The print setup belongs to the application and may not exist yet. It is pointed at a PDF
        // file, so that printing needs no printer and leaves something to inspect.
        if (!App().printerPageSetup)
            App().printerPageSetup = std::make_unique<QPrinter>();
        App().printerPageSetup->setOutputFormat(QPrinter::PdfFormat);
        App().printerPageSetup->setOutputFileName(pdf);
        canvas.printChart();
        // Nothing has been loaded into this canvas yet, so printChart() refuses with a beep, and
        // the missing file shows that it did not start a page.
        QCOMPARE(TestEnv::beeper().count, 1);
        QVERIFY(!QFile::exists(pdf));

        canvas.loadChart(1, food, false);
        QTRY_VERIFY_WITH_TIMEOUT(canvas.hasLoaded, 5000);
        canvas.printChart();
        QTRY_VERIFY(QFile::exists(pdf));
        QProcess info;
        // pdfinfo and pdftoppm are separate programs and have to be on the path; where one is not,
        // waitForFinished() returns false and the test fails there.
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished(20000));
        QVERIFY(info.readAllStandardOutput().contains("Pages:           1"));
        const QString png = TestEnv::newPath(QString());
        QProcess render;
        // At 72 dots per inch one pixel is one point of the page. With -singlefile the tool adds
        // ".png" to the given name but no page number, which is the name read below.
        render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                                  QStringLiteral("-singlefile"), pdf, png});
        QVERIFY(render.waitForFinished(20000));
        QImage page(png + QStringLiteral(".png"));
        QVERIFY(!page.isNull());
        // The curve of a single series is red, so a fair number of red pixels shows that the chart
        // itself was printed and not just its axes or an empty page.
        int red = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (near(page.pixelColor(x, y), QColor(255, 0, 0)))
                    ++red;
        QVERIFY2(red > 50, qPrintable(QString::number(red)));
        // Printing shares the drawing code with the screen and must not leave a point marked as
        // hovered.
        QVERIFY(canvas.hoveredKey.isEmpty());
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the moc file has to be included here, after
// the class, for the slots to be found.
QM_TEST_MAIN(TestCharts)
#include "tst_charts.moc"
