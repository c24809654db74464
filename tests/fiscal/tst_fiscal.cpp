#include "DueRecurring.h"
#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "model/AccountInfo.h"
#include "model/CompanySettings.h"
#include "model/CurrencyRates.h"
#include "model/FiscalDates.h"
#include "model/FiscalYearSplit.h"
#include "company/FiscalYearProgressDialog.h"
#include "platform/Db.h"
#include "platform/LocalDays.h"

#include "mainwindow/MainWindowControls.h"
#include "ImportWizards.h"
#include "app/App.h"
#include "import/DelimitedImportWindow.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SidebarView.h"
#include "mainwindow/TotalsBarView.h"
#include "model/BalanceRebuild.h"
#include "model/Globals.h"
#include "model/Formatters.h"
#include "model/ValueText.h"
#include "model/YearStartRefresh.h"
#include "prefs/Preferences.h"
#include "recurring/RecurringReminderWindow.h"
#include "recurring/RecurringWindows.h"
#include "register/AccountRegisterWindow.h"
#include "register/RegisterRows.h"
#include "register/RegisterTextEditor.h"
#include "register/RegisterView.h"
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <atomic>
#include <thread>

// Fiscal and tax period dates, fiscal-year numbering, the year table, the year-start
// balances and the window that runs the renumbering.
class TestFiscal : public QObject {
    Q_OBJECT
private:
    static QDateTime day(const QString& ymd) { return LocalDays::start(QDate::fromString(ymd, Qt::ISODate)); }

    // Stores the fiscal-year (and tax-year) start; an empty text removes both settings.
    static void setStart(const QString& monthDay)
    {
        if (monthDay.isEmpty()) {
            Db::conn().exec("DELETE FROM CompanySettings");
            return;
        }
        // 2000 is a leap year, so February 29 can be stored; the year is not used.
        const QDateTime stored = LocalDays::start(QDate::fromString(QStringLiteral("2000-") + monthDay, Qt::ISODate));
        QVERIFY(stored.isValid());
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("FiscalYearStartDate"), stored));
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("TaxYearStartDate"), stored));
    }

    // Empty text stands for NULL.
    static QVariant textOrNull(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); }

    // An account with a fixed ID and no association.
    static void addAccount(qint64 id, int type, double startingBalance, const QString& startDate,
                           const QString& currency = QString(), const QString& yearStart = QString())
    {
        Fixture::addAccount(QStringLiteral("Account %1").arg(id), type,
                            {{"ID", id}, {"StartingBalance", startingBalance}, {"StartDate", textOrNull(startDate)},
                             {"Currency", currency}, {"YearStartBalances", yearStart}, {"Association", QVariant()}});
    }

    // dateText empty: NULL date.
    static void addTransaction(qint64 id, qint64 from, qint64 to, const QString& dateText, double amount,
                               const QString& currency = QStringLiteral("CU-1111"), double rate = 0.0,
                               qint64 fiscalYear = 2020)
    {
        Fixture::addTransaction(from, to, amount, textOrNull(dateText),
                                {{"ID", id}, {"Currency", currency}, {"ExchangeRate", rate}, {"FiscalYear", fiscalYear}});
    }

    static qint64 fiscalYearOf(qint64 id)
    {
        const QVariant year = Fixture::transactionColumn(id, "FiscalYear");
        return year.isValid() ? year.toLongLong() : -999;
    }

    struct Cached {
        QString yearStart;
        double current = 0;
        bool currentNull = true;
    };
    static QHash<qint64, Cached> cachedBalances()
    {
        QHash<qint64, Cached> out;
        SQLite::Statement q(Db::conn(), "SELECT ID, YearStartBalances, CurrentBalance FROM Accounts");
        while (q.executeStep()) {
            Cached c;
            c.yearStart = Db::readText(q.getColumn(1));
            c.currentNull = q.getColumn(2).isNull();
            c.current = q.getColumn(2).getDouble();
            out.insert(q.getColumn(0).getInt64(), c);
        }
        return out;
    }

    static void useTwoCurrencies()
    {
        CurrencyRates::setCurrencies({{QStringLiteral("CU-1111"), QStringLiteral("$"), QStringLiteral("USD"),
                                     QStringLiteral("1"), QString(), QString(), QString()},
                                    {QStringLiteral("CU-2222"), QStringLiteral("E"), QStringLiteral("EUR"),
                                     QStringLiteral("1.25"), QString(), QString(), QString()}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
        CurrencyRates::setUsesItemRates(true);
    }

    static QString money(double v) { return Formatters::formatMoney(ValueText::formatAmount(v)); }

    // The row `date` of a payment of 300.00 from Checking to Groceries, stored by `writer` as a
    // user stores it: typed into the main window's register, imported from a delimited file
    // through its window, or created by the recurring reminder's Create.
    static void storePayment(MainWindow* w, const QString& writer, const QDate& date, qint64 checking, qint64 groceries)
    {
        if (writer == QLatin1String("register")) {
            RegisterView* reg = w->registerView;
            QTRY_VERIFY(!reg->IsLoading() && reg->model()->rowOfTransaction(-1) >= 0);
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
            const int blank = reg->model()->rowOfTransaction(-1);
            reg->scrollTo(reg->model()->index(blank, RegisterColumns::Date));
            const QRect cell = reg->visualRect(reg->model()->index(blank, RegisterColumns::Date));
            QTest::mouseClick(reg->viewport(), Qt::LeftButton, {}, cell.center());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg->textEditor));
            QTest::keyClicks(TestEnv::focused(), ValueText::formatDate(date));
            for (int i = 0; i < 3; ++i) // Number, Payee, Account
                QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
            QCOMPARE(reg->currentEditColumn, qint64(RegisterColumns::Account));
            QTest::keyClicks(TestEnv::focused(), QStringLiteral("Groceries"));
            QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
            QCOMPARE(reg->currentEditColumn, qint64(RegisterColumns::Amount5));
            QTest::keyClicks(TestEnv::focused(), QStringLiteral("300"));
            QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        } else if (writer == QLatin1String("import")) {
            const QByteArray csv = "From,To,Date,Amount\nChecking,Groceries," +
                                   date.toString(QStringLiteral("MM/dd/yyyy")).toLatin1() + ",300\n";
            QVERIFY(ImportWizards::runImport(QStringLiteral("delimited"), csv,
                                             {QStringLiteral("Account From"), QStringLiteral("Account To"),
                                              QStringLiteral("Date"), QStringLiteral("Amount")},
                                             {QStringLiteral("OK"), QStringLiteral("OK")}));
            QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Imported 1 Transaction."));
        } else {
            DueRecurring::createOnce(w, checking, groceries, 300.0, date, QStringLiteral("groceries"));
        }
        QTRY_COMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Amount = 300 AND AccountFrom = ?",
                                    {checking}),
                     qint64(1));
    }

    // The balance cell of the last row of the register (its end balance) and of its first row.
    static QPair<QString, QString> registerEnds(RegisterView* reg)
    {
        QString first, last;
        for (int r = 0; r < reg->listCount(); ++r) {
            if (reg->transactionIDAt(r) <= 0)
                continue;
            if (first.isNull())
                first = reg->cellText(r, RegisterColumns::Balance);
            last = reg->cellText(r, RegisterColumns::Balance);
        }
        return {first, last};
    }

private slots:
    void initTestCase()
    {
        DelimitedImportWindows::registerDelimitedImport();
        RecurringWindows::registerRecurringWindows();
        registerRegisterWindows();
    }

    void init()
    {
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        TestEnv::clock().set(QDateTime(QDate(2026, 6, 15), QTime(10, 30)));
        FiscalYearSplit::selectedFiscalYear = 0;
        CurrencyRates::reset();
        FiscalYearProgressDialog::setRefreshAfterDelayedRun({});
    }
    void cleanup()
    {
        if (FiscalYearProgressDialog* w = FiscalYearProgressDialog::existing())
            delete w;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<RecurringReminderWindow*>(top))
                top->close();
        if (DelimitedImportWindow* wizard = DelimitedImportWindow::existing())
            delete wizard;
        if (MainWindow* w = MainWindow::existing())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TestEnv::figuresSettled();
        TestEnv::closeCompany();
    }

    // ---- period dates -------------------------------------------------------------------

    void periodTable_data()
    {
        QTest::addColumn<QString>("start"); // MM-dd, empty for unset
        QTest::addColumn<QString>("today");
        QTest::addColumn<QStringList>("expected"); // this quarter, last quarter, this year, last year (8 dates)
        auto row = [](const char* name, const char* start, const char* today, const char* dates) {
            QTest::newRow(name) << QString::fromLatin1(start) << QString::fromLatin1(today)
                                << QString::fromLatin1(dates).split(QLatin1Char(' '));
        };
        row("unset", "", "2024-05-10", "2024-04-01 2024-06-30 2024-01-01 2024-03-31 2024-01-01 2024-12-31 2023-01-01 2023-12-31");
        row("jan1 first day", "01-01", "2024-01-01", "2024-01-01 2024-03-31 2023-10-01 2023-12-31 2024-01-01 2024-12-31 2023-01-01 2023-12-31");
        row("jan1 last day", "01-01", "2024-12-31", "2024-10-01 2024-12-31 2024-07-01 2024-09-30 2024-01-01 2024-12-31 2023-01-01 2023-12-31");
        row("jul1 day before", "07-01", "2024-06-30", "2024-04-01 2024-06-30 2024-01-01 2024-03-31 2023-07-01 2024-06-30 2022-07-01 2023-06-30");
        row("jul1 first day", "07-01", "2024-07-01", "2024-07-01 2024-09-30 2024-04-01 2024-06-30 2024-07-01 2025-06-30 2023-07-01 2024-06-30");
        row("jul1 november", "07-01", "2024-11-15", "2024-10-01 2024-12-31 2024-07-01 2024-09-30 2024-07-01 2025-06-30 2023-07-01 2024-06-30");
        row("jul15", "07-15", "2024-07-10", "2024-04-15 2024-07-14 2024-01-15 2024-04-14 2023-07-15 2024-07-14 2022-07-15 2023-07-14");
        row("jan31 march", "01-31", "2024-03-10", "2024-01-31 2024-04-30 2023-10-31 2024-01-30 2024-01-31 2025-01-30 2023-01-31 2024-01-30");
        row("jan31 may", "01-31", "2024-05-10", "2024-05-01 2024-07-31 2024-02-01 2024-04-30 2024-01-31 2025-01-30 2023-01-31 2024-01-30");
        row("jan31 year end", "01-31", "2025-01-30", "2024-11-01 2025-01-31 2024-08-01 2024-10-31 2024-01-31 2025-01-30 2023-01-31 2024-01-30");
        row("feb29 leap", "02-29", "2024-03-10", "2024-02-29 2024-05-28 2023-11-29 2024-02-28 2024-02-29 2025-02-28 2023-03-01 2024-02-29");
        row("feb29 common", "02-29", "2025-03-10", "2025-03-01 2025-05-31 2024-12-01 2025-02-28 2025-03-01 2026-02-28 2024-03-01 2025-02-28");
        // A stored day 29-31 is placed with the stored month at once, so the year start does
        // not depend on the length of today's month.
        row("jan31 in february", "01-31", "2023-02-10", "2023-01-31 2023-04-30 2022-10-31 2023-01-30 2023-01-31 2024-01-30 2022-01-31 2023-01-30");
        row("jan31 in april", "01-31", "2023-04-10", "2023-01-31 2023-04-30 2022-10-31 2023-01-30 2023-01-31 2024-01-30 2022-01-31 2023-01-30");
        // 2024-03-31: where the clocks skip its midnight (the Azores), a start or stop on it.
        row("clock change today", "", "2024-03-31", "2024-01-01 2024-03-31 2023-10-01 2023-12-31 2024-01-01 2024-12-31 2023-01-01 2023-12-31");
        row("clock change year end", "04-01", "2024-03-31", "2024-01-01 2024-03-31 2023-10-01 2023-12-31 2023-04-01 2024-03-31 2022-04-01 2023-03-31");
        row("clock change year start", "03-31", "2024-04-02", "2024-03-31 2024-06-30 2023-12-31 2024-03-30 2024-03-31 2025-03-30 2023-03-31 2024-03-30");
    }
    void periodTable()
    {
        QFETCH(QString, start);
        QFETCH(QString, today);
        QFETCH(QStringList, expected);
        setStart(start);
        const QDate d = QDate::fromString(today, Qt::ISODate);
        // The time of the call does not matter: late in the evening and just after midnight.
        for (const QTime t : {QTime(23, 59, 59), QTime(0, 1)}) {
            TestEnv::clock().set(LocalDays::at(d, t));
            const QList<QDateTime> got = {
                FiscalDates::thisFiscalQuarterStart(), FiscalDates::thisFiscalQuarterStop(),
                FiscalDates::lastFiscalQuarterStart(), FiscalDates::lastFiscalQuarterStop(),
                FiscalDates::thisFiscalYearStart(),    FiscalDates::thisFiscalYearStop(),
                FiscalDates::lastFiscalYearStart(),    FiscalDates::lastFiscalYearStop()};
            for (int i = 0; i < 8; ++i)
                QCOMPARE(got[i], day(expected[i]));
            // The tax routines give the same years for the same start.
            QCOMPARE(FiscalDates::thisTaxYearStart(), day(expected[4]));
            QCOMPARE(FiscalDates::thisTaxYearStop(), day(expected[5]));
            QCOMPARE(FiscalDates::lastTaxYearStart(), day(expected[6]));
            QCOMPARE(FiscalDates::lastTaxYearStop(), day(expected[7]));
        }
    }

    void taxYearReadsItsOwnSetting()
    {
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("TaxYearStartDate"), day(QStringLiteral("2000-04-06"))));
        TestEnv::clock().set(QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
        QCOMPARE(FiscalDates::thisTaxYearStart(), day(QStringLiteral("2024-04-06")));
        QCOMPARE(FiscalDates::thisTaxYearStop(), day(QStringLiteral("2025-04-05")));
        QCOMPARE(FiscalDates::thisFiscalYearStart(), day(QStringLiteral("2024-01-01")));
    }

    void unreadableSettingMeansJanuaryFirst()
    {
        Db::conn().exec("INSERT INTO CompanySettings (SettingName, SettingDateValue) VALUES ('FiscalYearStartDate', 'not a date')");
        TestEnv::clock().set(QDateTime(QDate(2024, 5, 10), QTime(9, 0)));
        QCOMPARE(FiscalDates::thisFiscalYearStart(), day(QStringLiteral("2024-01-01")));
        QCOMPARE(FiscalYearSplit::fiscalYearForDate(QDate(2024, 12, 31)), qint64(2024));
    }

    void carryOverFields_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("d");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("month 13") << 2024 << 13 << 5 << QDate(2025, 1, 5);
        QTest::newRow("month 0") << 2024 << 0 << 5 << QDate(2023, 12, 5);
        QTest::newRow("month -2") << 2024 << -2 << 5 << QDate(2023, 10, 5);
        QTest::newRow("day 0") << 2024 << 3 << 0 << QDate(2024, 2, 29);
        QTest::newRow("feb 29 common") << 2023 << 2 << 29 << QDate(2023, 3, 1);
        QTest::newRow("april 31") << 2024 << 4 << 31 << QDate(2024, 5, 1);
        QTest::newRow("month 15 day 31") << 2024 << 15 << 31 << QDate(2025, 3, 31);
    }
    void carryOverFields()
    {
        QFETCH(int, y);
        QFETCH(int, m);
        QFETCH(int, d);
        QFETCH(QDate, expected);
        QCOMPARE(FiscalDates::dateRollingOver(y, m, d), expected);
    }

    void quarterAndYear_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<qint64>("year");
        QTest::addColumn<qint64>("quarter");
        QTest::newRow("jul march") << "07-01" << day("2024-03-15") << qint64(2023) << qint64(3);
        QTest::newRow("jul august") << "07-01" << day("2024-08-10") << qint64(2024) << qint64(1);
        QTest::newRow("jul june") << "07-01" << day("2024-06-30") << qint64(2023) << qint64(4);
        QTest::newRow("jul15 months only") << "07-15" << day("2024-07-10") << qint64(2024) << qint64(1);
        QTest::newRow("unset feb29") << "" << day("2024-02-29") << qint64(2024) << qint64(1);
        QTest::newRow("jan1 dec31") << "01-01" << day("2024-12-31") << qint64(2024) << qint64(4);
        QTest::newRow("late in the day")
            << "01-01" << QDateTime(QDate(2024, 3, 15), QTime(23, 59, 59)) << qint64(2024) << qint64(1);
        QTest::newRow("no date keeps outputs") << "07-01" << QDateTime() << qint64(-5) << qint64(-6);
    }
    void quarterAndYear()
    {
        QFETCH(QString, start);
        QFETCH(QDateTime, date);
        QFETCH(qint64, year);
        QFETCH(qint64, quarter);
        setStart(start);
        qint64 y = -5, q = -6;
        FiscalDates::fiscalQuarterAndYear(y, q, date);
        QCOMPARE(y, year);
        QCOMPARE(q, quarter);
    }

    // ---- fiscal-year numbers ----------------------------------------------------------

    void fiscalYearForDate_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<qint64>("year");
        QTest::newRow("jul last moment") << "07-01" << QDateTime(QDate(2015, 6, 30), QTime(23, 59, 59)) << qint64(2015);
        QTest::newRow("jul first moment") << "07-01" << day("2015-07-01") << qint64(2016);
        QTest::newRow("unset jan 1") << "" << day("2015-01-01") << qint64(2015);
        QTest::newRow("unset dec 31") << "" << day("2015-12-31") << qint64(2015);
        QTest::newRow("jan1 dec 31") << "01-01" << day("2015-12-31") << qint64(2015);
        QTest::newRow("mar1 feb28") << "03-01" << day("2023-02-28") << qint64(2023);
        QTest::newRow("mar1 mar1") << "03-01" << day("2023-03-01") << qint64(2024);
        QTest::newRow("mar1 feb29") << "03-01" << day("2024-02-29") << qint64(2024);
        QTest::newRow("mar1 mar1 leap") << "03-01" << day("2024-03-01") << qint64(2025);
        QTest::newRow("feb29 start, common year") << "02-29" << day("2023-03-01") << qint64(2024);
        QTest::newRow("feb29 start, day before") << "02-29" << day("2023-02-28") << qint64(2023);
        QTest::newRow("feb29 start, leap day") << "02-29" << day("2024-02-29") << qint64(2025);
        QTest::newRow("feb29 start, feb28 leap") << "02-29" << day("2024-02-28") << qint64(2024);
        QTest::newRow("dec31 start") << "12-31" << day("2015-12-31") << qint64(2016);
        QTest::newRow("no date") << "07-01" << QDateTime() << qint64(0);
    }
    void fiscalYearForDate()
    {
        QFETCH(QString, start);
        QFETCH(QDateTime, date);
        QFETCH(qint64, year);
        setStart(start);
        // The result does not depend on today.
        for (const QDate today : {QDate(2010, 1, 1), QDate(2030, 8, 1)}) {
            TestEnv::clock().setDate(today);
            QCOMPARE(FiscalYearSplit::fiscalYearForDate(date), year);
        }
    }

    void fiscalYearDateRange_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<qint64>("year");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::newRow("jul 2016") << "07-01" << qint64(2016) << QDate(2015, 7, 1) << QDate(2016, 6, 30);
        QTest::newRow("jan 2016") << "01-01" << qint64(2016) << QDate(2016, 1, 1) << QDate(2016, 12, 31);
        QTest::newRow("mar 2024") << "03-01" << qint64(2024) << QDate(2023, 3, 1) << QDate(2024, 2, 29);
        QTest::newRow("mar 2025") << "03-01" << qint64(2025) << QDate(2024, 3, 1) << QDate(2025, 2, 28);
        QTest::newRow("apr 2024 ends on a clock change") << "04-01" << qint64(2024) << QDate(2023, 4, 1) << QDate(2024, 3, 31);
        QTest::newRow("starts on a clock change") << "03-31" << qint64(2025) << QDate(2024, 3, 31) << QDate(2025, 3, 30);
    }
    void fiscalYearDateRange()
    {
        QFETCH(QString, start);
        QFETCH(qint64, year);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        setStart(start);
        QDateTime a, b;
        FiscalYearSplit::fiscalYearDateRange(year, a, b);
        QCOMPARE(a, LocalDays::start(first));
        QCOMPARE(b, QDateTime(last, QTime(23, 59, 59)));
    }

    // Every day belongs to exactly one fiscal year, and the ranges agree with the numbering.
    void yearsMeetWithoutGapOrOverlap()
    {
        const QList<QPair<int, int>> starts = {{1, 1}, {1, 2}, {2, 29}, {3, 1}, {7, 1}, {1, 31}, {4, 30}, {12, 31}};
        for (const auto& [m, d] : starts) {
            QDate prevLast;
            for (qint64 n = 2019; n <= 2027; ++n) {
                QDate first, last;
                FiscalYearSplit::fiscalYearDays(n, m, d, first, last);
                QVERIFY2(last.year() == n, qPrintable(QStringLiteral("start %1-%2 year %3").arg(m).arg(d).arg(n)));
                if (prevLast.isValid())
                    QCOMPARE(first, prevLast.addDays(1));
                QCOMPARE(FiscalYearSplit::fiscalYearOf(first, m, d), n);
                QCOMPARE(FiscalYearSplit::fiscalYearOf(last, m, d), n);
                QCOMPARE(FiscalYearSplit::fiscalYearOf(first.addDays(-1), m, d), n - 1);
                prevLast = last;
            }
        }
    }

    // ---- year-start balance text --------------------------------------------------------

    void balanceText()
    {
        QVector<qint64> years = {2014, 2015};
        QVector<double> balances = {0, 1250.5};
        const QString text = FiscalYearSplit::combinedYearStartBalanceText(years, balances);
        QCOMPARE(text, QStringLiteral("2014<colSep>0<rowsep>2015<colSep>1250.5"));
        QCOMPARE(FiscalYearSplit::yearStartBalanceFromText(text, 2015), 1250.5);
        QCOMPARE(FiscalYearSplit::yearStartBalanceFromText(text, 2016), 0.0);
        QCOMPARE(FiscalYearSplit::yearStartBalanceFromText(QStringLiteral("2015<colsep>7.25<ROWSEP>2016<COLSEP>-3"), 2016), -3.0);
        QCOMPARE(FiscalYearSplit::yearStartBalanceFromText(QStringLiteral("2015<colSep>abc"), 2015), 0.0);
        QCOMPARE(FiscalYearSplit::yearStartBalanceFromText(QStringLiteral("2015<colSep>12.5xyz<colSep>9"), 2015), 12.5);
        QCOMPARE(FiscalYearSplit::yearStartBalanceFromText(QString(), 2015), 0.0);

        QVector<double> one = {5};
        QVector<qint64> two = {2020, 2021};
        QCOMPARE(FiscalYearSplit::combinedYearStartBalanceText(two, one), QStringLiteral("2020<colSep>5<rowsep>2021<colSep>0"));
        QCOMPARE(one.size(), 2); // the caller sees the resized list
        QVector<double> some = {1, 2, 3};
        QCOMPARE(FiscalYearSplit::combinedYearStartBalanceText({}, some), QString());
        QVERIFY(some.isEmpty());
    }

    // Balances read back exactly, whatever the locale.
    void balanceTextRoundTrip()
    {
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QVector<double> values = {0.1, -1234567.89, 1e-9, 123456789012.34, -0.0, 0.30000000000000004};
        QVector<qint64> years;
        for (int i = 0; i < values.size(); ++i)
            years.append(2000 + i);
        QVector<double> balances = values;
        const QString text = FiscalYearSplit::combinedYearStartBalanceText(years, balances);
        QLocale::setDefault(saved);
        QVERIFY(!text.contains(QLatin1Char(',')));
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(FiscalYearSplit::yearStartBalanceFromText(text, years[i]), values[i]);
    }

    // ---- the year table and the renumbering -----------------------------------------------

    void yearTableKeepsGapsAndAddsCurrentYear()
    {
        addTransaction(1, 0, 0, QStringLiteral("2014-05-01 00:00:00"), 1, QStringLiteral("CU-1111"), 0, 2014);
        addTransaction(2, 0, 0, QStringLiteral("2016-05-01 00:00:00"), 1, QStringLiteral("CU-1111"), 0, 2016);
        TestEnv::clock().set(QDateTime(QDate(2017, 3, 1), QTime(8, 0)));
        QVERIFY(FiscalYearSplit::splitFiscalYears(true));
        QCOMPARE(Fixture::fiscalYears(), (QVector<qint64>{2014, 2016, 2017}));
        QCOMPARE(FiscalYearSplit::selectedFiscalYear, qint64(2017));
        QCOMPARE(FiscalYearSplit::listFiscalYears(false), (QVector<qint64>{2014, 2016, 2017}));
        QCOMPARE(FiscalYearSplit::listFiscalYears(true), (QVector<qint64>{2014, 2015, 2016, 2017}));
        QCOMPARE(FiscalYearSplit::maxFiscalYear(), qint64(2017));
    }

    void yearListEdges()
    {
        Db::conn().exec("DELETE FROM FiscalYears");
        QVERIFY(FiscalYearSplit::listFiscalYears(true).isEmpty());
        QCOMPARE(FiscalYearSplit::maxFiscalYear(), qint64(0));
        Db::conn().exec("INSERT INTO FiscalYears (YearNumber) VALUES (2020)");
        QCOMPARE(FiscalYearSplit::listFiscalYears(true), QVector<qint64>{2020});
        QCOMPARE(FiscalYearSplit::fiscalYearOfTransaction(4242), qint64(0));
        // A damaged year far away is not spread into billions of years.
        Db::conn().exec("INSERT INTO FiscalYears (YearNumber) VALUES (-9000000000000)");
        QCOMPARE(FiscalYearSplit::listFiscalYears(true), (QVector<qint64>{-9000000000000LL, 2020}));
    }

    void emptyFileKeepsCurrentYearOnly()
    {
        setStart(QStringLiteral("07-01"));
        QVERIFY(FiscalYearSplit::renumberFiscalYears());
        QCOMPARE(Fixture::fiscalYears(), QVector<qint64>{2026}); // June 15, 2026 lies in July 2025 - June 2026
    }

    void renumberAcrossJulyStart()
    {
        setStart(QStringLiteral("07-01"));
        addTransaction(1, 0, 0, QStringLiteral("2015-06-30 23:59:59"), 1);
        addTransaction(2, 0, 0, QStringLiteral("2015-07-01 00:00:00"), 1);
        addTransaction(3, 0, 0, QStringLiteral("2024-02-29"), 1);  // date without time
        addTransaction(4, 0, 0, QString(), 1, QStringLiteral("CU-1111"), 0, 1999); // no date: kept
        addTransaction(5, 0, 0, QStringLiteral("garbage"), 1, QStringLiteral("CU-1111"), 0, 1998);
        addTransaction(6, 0, 0, QStringLiteral("2016-07-01T10:00:00"), 1); // an older stored form
        QVERIFY(FiscalYearSplit::renumberFiscalYears());
        QCOMPARE(fiscalYearOf(1), qint64(2015));
        QCOMPARE(fiscalYearOf(2), qint64(2016));
        QCOMPARE(fiscalYearOf(3), qint64(2024));
        QCOMPARE(fiscalYearOf(4), qint64(1999));
        QCOMPARE(fiscalYearOf(5), qint64(1998));
        QCOMPARE(fiscalYearOf(6), qint64(2017));
        // The years of rows whose date does not read are not listed.
        QCOMPARE(Fixture::fiscalYears(), (QVector<qint64>{2015, 2016, 2017, 2024, 2026}));
        QCOMPARE(FiscalYearSplit::fiscalYearOfTransaction(2), qint64(2016));

        // Moving the start to March renumbers the leap day into the year that ends on it.
        setStart(QStringLiteral("03-01"));
        QVERIFY(FiscalYearSplit::renumberFiscalYears());
        QCOMPARE(fiscalYearOf(3), qint64(2024));
        QCOMPARE(fiscalYearOf(1), qint64(2016));
        QCOMPARE(FiscalYearSplit::selectedFiscalYear, qint64(2027));
    }

    // A row without a readable date belongs to no year: no year 0 (or its stored year) is
    // listed, and the filled list stays the years of the dated rows.
    void undatedRowsListNoYear()
    {
        Db::conn().exec("INSERT INTO Transactions (ID, AccountFrom, AccountTo, Amount) VALUES (1, 0, 0, 5)");
        addTransaction(2, 0, 0, QStringLiteral("2024-02-30"), 1, QStringLiteral("CU-1111"), 0, 2024);
        addTransaction(3, 0, 0, QStringLiteral("2025-03-01 00:00:00"), 1, QStringLiteral("CU-1111"), 0, 0);
        QVERIFY(FiscalYearSplit::renumberFiscalYears());
        QCOMPARE(Fixture::fiscalYears(), (QVector<qint64>{2025, 2026}));
        QCOMPARE(FiscalYearSplit::listFiscalYears(true), (QVector<qint64>{2025, 2026}));
    }

    // The example of the cached balances: years 2022-2024, rows in 2022 and 2024.
    void yearStartBalancesExample()
    {
        addAccount(10, 0, 100, QString());
        addAccount(20, 4, 0, QString(), QString(), QStringLiteral("untouched"));
        addTransaction(1, 20, 10, QStringLiteral("2022-05-01 00:00:00"), 50);
        addTransaction(2, 10, 20, QStringLiteral("2024-05-01 00:00:00"), 30);
        TestEnv::clock().set(QDateTime(QDate(2024, 6, 1), QTime(9, 0)));
        QVERIFY(FiscalYearSplit::renumberFiscalYears());
        const auto cache = cachedBalances();
        QCOMPARE(cache[10].yearStart, QStringLiteral("2022<colSep>100<rowsep>2023<colSep>150<rowsep>2024<colSep>150"));
        QCOMPARE(cache[10].current, 120.0);
        QCOMPARE(cache[20].yearStart, QStringLiteral("untouched"));
        QVERIFY(cache[20].currentNull);
    }

    // Each opening counts every row dated before its year, also the rows of years before the
    // first listed one; rows after the last listed year count in the balance only. The pass over
    // every account and the computation of one account store the same, and this year's balance
    // starts from its opening.
    void openingsCountEveryEarlierRow_data()
    {
        QTest::addColumn<QList<qint64>>("listed");
        QTest::addColumn<QString>("openings");
        QTest::newRow("rows before the first year")
            << QList<qint64>{2020, 2021, 2022} << QStringLiteral("2020<colSep>700<rowsep>2021<colSep>700<rowsep>2022<colSep>750");
        QTest::newRow("one year, rows before and after") << QList<qint64>{2022} << QStringLiteral("2022<colSep>750");
        QTest::newRow("rows after the last year")
            << QList<qint64>{2017, 2018} << QStringLiteral("2017<colSep>1000<rowsep>2018<colSep>1000");
    }
    void openingsCountEveryEarlierRow()
    {
        QFETCH(QList<qint64>, listed);
        QFETCH(QString, openings);
        addAccount(10, 0, 1000, QString());
        addAccount(20, 4, 0, QString());
        Fixture::setFiscalYears(listed);
        // Rows of years the list lacks come from another program (this one lists the year of
        // every row it stores).
        Fixture::execAsOtherProgram(
            "INSERT INTO Transactions (ID, AccountFrom, AccountTo, Amount, DateCreated, FiscalYear, Currency) "
            "VALUES (1, 10, 20, 300, '2018-05-05 00:00:00', 2018, 'CU-1111'), "
            "(2, 20, 10, 50, '2021-03-01 00:00:00', 2021, 'CU-1111'), "
            "(3, 10, 20, 20, '2024-07-01 00:00:00', 2024, 'CU-1111')");
        QVERIFY(FiscalYearSplit::updateAllYearStartBalances());
        QCOMPARE(Fixture::fiscalYears(), QVector<qint64>(listed.begin(), listed.end()));
        QCOMPARE(cachedBalances()[10].yearStart, openings);
        QCOMPARE(cachedBalances()[10].current, 730.0);
        Db::conn().exec("UPDATE Accounts SET YearStartBalances = NULL, CurrentBalance = NULL");
        AccountInfo(10).calculateBalance(0, QDateTime(), QDateTime(), QDateTime(), false, QString(), -2);
        QCOMPARE(cachedBalances()[10].yearStart, openings);
        QCOMPARE(AccountInfo(10).calculateBalance(0, QDateTime(), QDateTime(), QDateTime(), false, QString(),
                                                  listed.last()),
                 QStringLiteral("730.00"));
        QCOMPARE(cachedBalances()[10].current, 730.0);
    }

    // Rows another program stored in a year the list lacks: the rebuild of every figure (a
    // change seen while open, or made while the file was closed) lists their year, not that of
    // a row whose date does not read, and the openings are then computed with it.
    void yearsOfAnotherProgramsRowsAreListed()
    {
        addAccount(10, 0, 1000, QString());
        addAccount(20, 4, 0, QString());
        Fixture::setFiscalYears({2026});
        Fixture::execAsOtherProgram(
            "INSERT INTO Transactions (ID, AccountFrom, AccountTo, Amount, DateCreated, FiscalYear, Currency) "
            "VALUES (1, 10, 20, 300, '2024-05-05 00:00:00', 2024, 'CU-1111'), "
            "(2, 10, 20, 20, 'garbage', 2023, 'CU-1111')");
        BalanceRebuild::requestEveryAccount();
        QVERIFY(TestEnv::figuresSettled());
        QTRY_COMPARE(cachedBalances()[10].yearStart,
                     QStringLiteral("2024<colSep>1000<rowsep>2025<colSep>700<rowsep>2026<colSep>700"));
        QVector<qint64> years = Fixture::fiscalYears();
        std::sort(years.begin(), years.end());
        QCOMPARE(years, (QVector<qint64>{2024, 2026}));
        QCOMPARE(cachedBalances()[10].current, 700.0);
    }

    // A payment stored before the first listed year, inside the list or after its last year,
    // by each writer a user has: the year list learns the row's year (the year menu offers it
    // at once), the stored openings are those of a fresh computation, and the sidebar, the
    // totals bar and the register (in the row's year and over all time) show the same figures.
    // The clock stands two weeks after New Year.
    void everyWriterKeepsOpeningsAndYears_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QVector<qint64>>("listed"); // FiscalYears afterwards
        const QVector<qint64> before{2023, 2024, 2025, 2026}, inside{2024, 2025, 2026}, after{2024, 2025, 2026, 2027};
        for (const char* writer : {"register", "import", "recurring"}) {
            const QString w = QString::fromLatin1(writer);
            QTest::addRow("%s, before the first year", writer) << w << QDate(2023, 12, 20) << before;
            QTest::addRow("%s, inside the list", writer) << w << QDate(2025, 12, 20) << inside;
            QTest::addRow("%s, after the last year", writer) << w << QDate(2027, 1, 13) << after;
        }
    }
    void everyWriterKeepsOpeningsAndYears()
    {
        QFETCH(QString, writer);
        QFETCH(QDate, date);
        QFETCH(QVector<qint64>, listed);
        TestEnv::clock().set(QDateTime(QDate(2027, 1, 14), QTime(9, 0)));
        CurrencyRates::setCurrencies({{"CU-1111", "$", "USD", "1", "", "", ""}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
        App().hasOpenedMainWindow = true;
        const qint64 checking = Fixture::addAccount(QStringLiteral("Checking"), 0, {{"StartingBalance", 1000.0}});
        const qint64 groceries = Fixture::addAccount(QStringLiteral("Groceries"), 4);
        const QDate earlier(2025, 6, 1);
        Fixture::addTransaction(checking, groceries, 50, QDateTime(earlier, QTime(0, 0)), {{"FiscalYear", 2025}});
        Fixture::setFiscalYears({2024, 2025, 2026});
        QVERIFY(FiscalYearSplit::updateAllYearStartBalances());

        MainWindow* w = TestEnv::mainWindowOn(checking);
        storePayment(w, writer, date, checking, groceries);
        QVERIFY(TestEnv::figuresSettled());

        // The year list and the year menu.
        QVector<qint64> years = Fixture::fiscalYears();
        std::sort(years.begin(), years.end());
        QCOMPARE(years, listed);
        QStringList offered;
        for (qint64 y : listed)
            offered << QString::number(y);
        const auto menuYears = [w] {
            QStringList texts;
            for (int i = 0; i < w->yearPopup->count(); ++i)
                if (w->yearPopup->itemData(i).toLongLong() > 0)
                    texts << w->yearPopup->itemText(i);
            return texts;
        };
        QTRY_COMPARE(menuYears(), offered);

        // The stored openings: the starting balance less every payment dated before the year.
        const auto opening = [&](qint64 year) {
            const QDate first(int(year), 1, 1);
            return 1000.0 - (earlier < first ? 50 : 0) - (date < first ? 300 : 0);
        };
        const QString stored = Fixture::accountColumn(checking, "YearStartBalances").toString();
        QCOMPARE(stored.count(QStringLiteral("<rowsep>")) + 1, int(listed.last() - listed.first() + 1));
        for (qint64 y = listed.first(); y <= listed.last(); ++y)
            QCOMPARE(FiscalYearSplit::yearStartBalanceFromText(stored, y), opening(y));
        QCOMPARE(Fixture::accountColumn(checking, "CurrentBalance").toDouble(), 650.0);

        // The sidebar and the totals bar.
        const auto sidebarFigure = [w] {
            for (qint64 r = 0; r < w->sidebar->listCount(); ++r)
                if (w->sidebar->cellText(r, 0) == QLatin1String("Checking"))
                    return w->sidebar->balanceTexts.value(int(r));
            return QString();
        };
        QTRY_COMPARE(sidebarFigure(), QStringLiteral("650.00"));
        TotalsBarView* bar = w->totalsBar();
        QVERIFY(bar);
        const auto balanceSlot = [bar] {
            const qsizetype k = bar->slotKinds.indexOf(0);
            return k >= 0 ? bar->slotFigures.value(k) : QStringLiteral("no balance slot");
        };
        QTRY_COMPARE(balanceSlot(), QStringLiteral("650.00"));

        // The register in the row's year, chosen from the year menu, then over all time.
        const qint64 year = date.year();
        TestEnv::prompter().menuChoices = {QString::number(year)};
        w->onToolbarStripPopup();
        QCOMPARE(FiscalYearSplit::selectedFiscalYear, year);
        const double yearEnd = opening(year) - 300 - (earlier.year() == year ? 50 : 0);
        const double firstRow = opening(year) - (earlier.year() == year && earlier < date ? 50 : 300);
        QTRY_COMPARE(registerEnds(w->registerView),
                     (QPair<QString, QString>{money(firstRow), money(yearEnd)}));
        TestEnv::prompter().menuChoices = {QStringLiteral("All Time")};
        w->onToolbarStripPopup();
        QTRY_COMPARE(registerEnds(w->registerView).second, QStringLiteral("650.00"));
    }

    // The single pass over the transactions gives exactly the figures of one balance
    // computation per account.
    void yearStartBalancesMatchPerAccountComputation()
    {
        useTwoCurrencies();
        setStart(QStringLiteral("07-01"));
        addAccount(1, 0, 1000.10, QStringLiteral("2019-01-01 00:00:00"));      // bank with a start date
        addAccount(2, 2, 0, QString());                                         // credit card
        addAccount(3, 8, 250.33, QString());                                    // liability
        addAccount(4, 9, 0, QStringLiteral("2021-03-15 00:00:00"));             // equity
        addAccount(5, 5, 0, QString());                                         // receivable
        addAccount(6, 7, 12.5, QString(), QStringLiteral("CU-2222"));           // asset kept in euros
        addAccount(7, 1, 0, QString(), QStringLiteral("none"));                 // cash, currency "none"
        addAccount(8, 3, 0, QString(), QString(), QStringLiteral("keep"));      // income
        addAccount(9, 4, 0, QString(), QString(), QStringLiteral("keep"));      // expense
        const QVector<qint64> ids = {1, 2, 3, 4, 5, 6, 7, 8, 9};

        QRandomGenerator rng(20260615);
        const QDate base(2018, 1, 1);
        Db::WriteGroup fixture;
        for (qint64 id = 400; id > 0; --id) { // inserted newest ID first: the order comes from the dates
            const qint64 from = ids[rng.bounded(int(ids.size()))];
            qint64 to = ids[rng.bounded(int(ids.size()))];
            if (id % 37 == 0)
                to = from; // both sides the same account
            QString date;
            const int pick = rng.bounded(40);
            if (pick == 0)
                date = QString(); // no date
            else if (pick == 1)
                date = base.addDays(rng.bounded(2500)).toString(Qt::ISODate); // date without time
            else
                date = QDateTime(base.addDays(rng.bounded(2500)), QTime(rng.bounded(24), 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (id % 11 == 0)
                date = QStringLiteral("2020-02-29 12:00:00"); // many rows on one moment: ID decides
            const double amount = double(rng.bounded(1, 2000000)) / 100.0 + 0.001 * (id % 3);
            const bool euro = rng.bounded(5) == 0;
            const double rate = euro && rng.bounded(2) ? 1.1 + rng.bounded(100) / 1000.0 : 0.0;
            addTransaction(id, from, to, date, amount, euro ? QStringLiteral("CU-2222") : QStringLiteral("CU-1111"), rate);
        }
        // An undated row that keeps a year after every other: it moves the year walk past the end.
        addTransaction(401, 1, 2, QString(), 10.01, QStringLiteral("CU-1111"), 0, 2030);
        // Dates kept in other storage classes (older or damaged files) sort as SQLite sorts
        // them: numbers by value before every text, BLOBs after every text.
        {
            auto insert = [](qint64 id, qint64 from, qint64 to, const QVariant& date, double amount) {
                Fixture::addTransaction(from, to, amount, date, {{"ID", id}, {"FiscalYear", 2021}});
            };
            insert(402, 2, 1, qint64(20200101), 7.77);
            insert(403, 1, 3, 1.5, 3.33);
            insert(404, 4, 1, QByteArray("2019-06-01 00:00:00"), 5.55);
            insert(405, 1, 6, QByteArray("0"), 1.11);
        }
        fixture.commit();
        TestEnv::clock().set(QDateTime(QDate(2025, 8, 1), QTime(9, 0)));
        QVERIFY(FiscalYearSplit::renumberFiscalYears());
        const auto pass = cachedBalances();
        QCOMPARE(pass[8].yearStart, QStringLiteral("keep"));
        QCOMPARE(pass[9].yearStart, QStringLiteral("keep"));
        QVERIFY(pass[1].yearStart.count(QStringLiteral("<rowsep>")) >= 6);

        // Wipe the cache, then let the balance routine rebuild each account on its own.
        Db::conn().exec("UPDATE Accounts SET YearStartBalances = NULL, CurrentBalance = NULL WHERE Type NOT IN (3, 4)");
        for (qint64 id : {1, 2, 3, 4, 5, 6, 7})
            AccountInfo(id).calculateBalance(0, QDateTime(), QDateTime(), QDateTime(), false, QString(), -2);
        const auto single = cachedBalances();
        for (qint64 id : {1, 2, 3, 4, 5, 6, 7}) {
            QCOMPARE(pass[id].yearStart, single[id].yearStart);
            QCOMPARE(pass[id].currentNull, single[id].currentNull);
            QCOMPARE(pass[id].current, single[id].current); // exact: same rows in the same order
        }
    }

    // The pass over every row reads over a connection of its own, so a worker's pass leaves the
    // shared connection free for the user-interface thread. A group of writes that opens
    // halfway through lets it stop and go on: its figures are those of the file after the write,
    // whether the write changed a row it had read (read again from the start), a row still to
    // come, or no row at all (a balance stored beside an account).
    void yearStartPassStepsAsideForWrites_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("a row already read") << "UPDATE Transactions SET Amount = 1000 WHERE ID = 10";
        QTest::newRow("a row still to come") << "UPDATE Transactions SET Amount = 1000 WHERE ID = 39990";
        QTest::newRow("no row") << "UPDATE Accounts SET CurrentBalance = 5 WHERE ID = 1";
    }
    void yearStartPassStepsAsideForWrites()
    {
        QFETCH(QString, write);
        addAccount(1, 0, 10, QString());
        addAccount(2, 3, 0, QString());
        {
            Db::WriteGroup fixture;
            SQLite::Statement ins(Db::conn(), "INSERT INTO Transactions (ID, AccountFrom, AccountTo, Amount, DateCreated, "
                                              "FiscalYear, TransactionAttachedTo) VALUES (?, 2, 1, 1, ?, ?, 0)");
            for (int id = 1; id <= 40000; ++id) {
                const int year = 2015 + id % 10;
                ins.bind(1, id);
                ins.bind(2, QStringLiteral("%1-03-01 10:00:00").arg(year).toStdString());
                ins.bind(3, year);
                ins.exec();
                ins.reset();
            }
            fixture.commit();
        }
        QVERIFY(FiscalYearSplit::splitFiscalYears(false, false));

        // The pass asks whether to stop now and then as it reads (every thousand steps of its
        // statement, and more): some thousands of rows in, it waits there until the group is open.
        std::atomic<bool> halfway{false}, groupOpen{false}, sharedConnectionBusy{false}, passEnded{false};
        std::atomic<int> looks{0};
        FiscalYearSplit::YearStartBalanceSet during;
        std::thread pass([&] {
            during = FiscalYearSplit::computeAllYearStartBalances([&] {
                if (++looks == 100) {
                    for (sqlite3_stmt* st = sqlite3_next_stmt(Db::conn().getHandle(), nullptr); st;
                         st = sqlite3_next_stmt(Db::conn().getHandle(), st))
                        if (sqlite3_stmt_busy(st))
                            sharedConnectionBusy = true;
                    halfway = true;
                    while (!groupOpen)
                        QThread::msleep(1);
                }
                return false;
            });
            passEnded = true;
        });
        QElapsedTimer waited;
        waited.start();
        while (!halfway && !passEnded && waited.elapsed() < 10000)
            QThread::msleep(1);
        const bool reachedHalfway = halfway;
        if (reachedHalfway) {
            Db::WriteGroup group;
            Db::conn().exec(write.toStdString());
            groupOpen = true;
            QThread::msleep(300); // the pass meets the open group at its next row
            group.commit();
        }
        groupOpen = true;
        pass.join();
        QVERIFY(reachedHalfway);
        QVERIFY(!sharedConnectionBusy);
        QVERIFY(!during.stopped);

        const FiscalYearSplit::YearStartBalanceSet after = FiscalYearSplit::computeAllYearStartBalances();
        QCOMPARE(during.accounts.size(), size_t(1));
        QCOMPARE(after.accounts.size(), size_t(1));
        QCOMPARE(during.accounts[0].yearStartText, after.accounts[0].yearStartText);
        QCOMPARE(during.accounts[0].total, after.accounts[0].total);
        QCOMPARE(after.accounts[0].total, write.contains(QLatin1String("Transactions")) ? 10.0 + 40000 + 999 : 10.0 + 40000);
    }

    // ---- the viewed-year condition ------------------------------------------------------------

    void sqlFilterIsBound()
    {
        addTransaction(1, 0, 0, QStringLiteral("2015-05-01 00:00:00"), 1, QStringLiteral("CU-1111"), 0, 2015);
        addTransaction(2, 0, 0, QStringLiteral("2016-05-01 00:00:00"), 1, QStringLiteral("CU-1111"), 0, 2016);
        auto idsFor = [](qint64 selected) {
            FiscalYearSplit::selectedFiscalYear = selected;
            const FiscalYearSplit::FiscalYearFilter f = FiscalYearSplit::fiscalYearFilter();
            SQLite::Statement q(Db::conn(), ("SELECT ID FROM Transactions WHERE Amount > ?" + f.sql + " ORDER BY ID").toStdString());
            q.bind(1, 0.5);
            f.bind(q);
            QList<qint64> ids;
            while (q.executeStep())
                ids.append(q.getColumn(0).getInt64());
            return ids;
        };
        QCOMPARE(idsFor(2015), QList<qint64>{1});
        QCOMPARE(idsFor(2016), QList<qint64>{2});
        QCOMPARE(idsFor(0), (QList<qint64>{1, 2}));
        QCOMPARE(idsFor(-1), (QList<qint64>{1, 2}));

        const FiscalYearSplit::FiscalYearFilter f = FiscalYearSplit::fiscalYearFilter(2015);
        QVERIFY(!f.sql.contains(QStringLiteral("2015"))); // the year is a parameter, never SQL text
        QVERIFY(FiscalYearSplit::fiscalYearFilter(0).isEmpty());
    }

    // ---- the progress window -----------------------------------------------------------------

    void windowRunsWorkAndCloses()
    {
        addTransaction(1, 0, 0, QStringLiteral("2015-07-01 00:00:00"), 1);
        setStart(QStringLiteral("07-01"));

        // The write lock is held here, so the worker must wait while this thread goes on
        // handling events: the window is on screen and the caller's loop runs.
        // Its wheel turns meanwhile, and its message shows whole.
        Db::writeLock().lock();
        bool visibleWhileWaiting = false, messageWhole = false;
        int stepAtFirst = -1, stepLater = -1;
        QTimer::singleShot(50, [&] {
            FiscalYearProgressDialog* w = FiscalYearProgressDialog::existing();
            visibleWhileWaiting = w && w->isVisible() && w->isRunning();
            if (w) {
                stepAtFirst = w->progressWheel->step();
                const QLabel* m = w->messageLabel;
                messageWhole = m->wordWrap() && m->heightForWidth(m->width()) <= m->height();
            }
        });
        QTimer::singleShot(400, [&] {
            if (FiscalYearProgressDialog* w = FiscalYearProgressDialog::existing())
                stepLater = w->progressWheel->step();
            Db::writeLock().unlock();
        });
        QVERIFY(FiscalYearProgressDialog::runRenumbering());
        QVERIFY(visibleWhileWaiting);
        QVERIFY(messageWhole);
        QVERIFY2(stepAtFirst >= 0 && stepLater >= 0 && stepLater != stepAtFirst,
                 qPrintable(QStringLiteral("%1 then %2").arg(stepAtFirst).arg(stepLater)));
        QVERIFY(!FiscalYearProgressDialog::existing());
        QCOMPARE(fiscalYearOf(1), qint64(2016));
        QVERIFY(TestEnv::prompter().asked.isEmpty());
    }

    // A caller inside its own group of writes: the renumbering joins that group.
    void windowJoinsCallersGroup()
    {
        addTransaction(1, 0, 0, QStringLiteral("2015-07-01 00:00:00"), 1);
        {
            Db::WriteGroup caller;
            setStart(QStringLiteral("07-01"));
            QVERIFY(FiscalYearProgressDialog::runRenumbering());
            QVERIFY(!FiscalYearProgressDialog::existing());
            QCOMPARE(fiscalYearOf(1), qint64(2016));
            // not committed: the caller's rollback takes the renumbering with it
        }
        QCOMPARE(fiscalYearOf(1), qint64(2020));
    }

    void windowClosesAndReportsOnError()
    {
        addTransaction(1, 0, 0, QStringLiteral("2015-07-01 00:00:00"), 1, QStringLiteral("CU-1111"), 0, 1234);
        setStart(QStringLiteral("07-01"));
        // Fails after the transactions were renumbered: nothing of the group may stay.
        Db::conn().exec("CREATE TRIGGER t_fail BEFORE INSERT ON FiscalYears BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        const QVector<qint64> before = Fixture::fiscalYears();
        QVERIFY(!FiscalYearProgressDialog::runRenumbering());
        QVERIFY(!FiscalYearProgressDialog::existing());
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("disk full")));
        QCOMPARE(fiscalYearOf(1), qint64(1234));
        QCOMPARE(Fixture::fiscalYears(), before);
        QCOMPARE(FiscalYearSplit::selectedFiscalYear, qint64(0));
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
    }

    void delayedStartRunsOnceAndRefreshes()
    {
        addTransaction(1, 0, 0, QStringLiteral("2015-07-01 00:00:00"), 1);
        setStart(QStringLiteral("07-01"));
        int refreshed = 0;
        FiscalYearProgressDialog::setRefreshAfterDelayedRun([&] { ++refreshed; });
        FiscalYearProgressDialog* w = FiscalYearProgressDialog::instance();
        QVERIFY(w->isVisible());
        QVERIFY(!w->isDelayedStartPending);
        w->isDelayedStartPending = true;
        FiscalYearProgressDialog::instance()->isDelayedStartPending = true; // picked twice before the tick
        QCOMPARE(FiscalYearProgressDialog::instance(), w);
        QTRY_VERIFY_WITH_TIMEOUT(!FiscalYearProgressDialog::existing(), 5000);
        QCOMPARE(refreshed, 1);
        QCOMPARE(fiscalYearOf(1), qint64(2016));
        QCOMPARE(FiscalYearSplit::selectedFiscalYear, qint64(2026));
        // A new window starts without a pending run.
        FiscalYearProgressDialog* again = FiscalYearProgressDialog::instance();
        QVERIFY(!again->isDelayedStartPending);
    }

    void delayedStartFailureClosesWindow()
    {
        Db::conn().exec("CREATE TRIGGER t_fail BEFORE INSERT ON FiscalYears BEGIN SELECT RAISE(ABORT, 'no room'); END");
        int refreshed = 0;
        FiscalYearProgressDialog::setRefreshAfterDelayedRun([&] { ++refreshed; });
        FiscalYearProgressDialog::instance()->isDelayedStartPending = true;
        QTRY_VERIFY_WITH_TIMEOUT(!FiscalYearProgressDialog::existing(), 5000);
        QCOMPARE(refreshed, 0);
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("no room")));
    }
};

QM_TEST_MAIN(TestFiscal)
#include "tst_fiscal.moc"
