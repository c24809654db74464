#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"
#include "model/AccountInfo.h"
#include "model/BalanceCacheMarks.h"
#include "model/CompanySettings.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/FiscalYearSplit.h"
#include "model/PayeeInfo.h"
#include "model/TransactionInfo.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"
#include "platform/LocalDays.h"

#include <QThread>
#include <sqlite3.h>

// Company settings, the account, person and transaction records, account balances over
// periods and the balance caches of the Accounts row.
class TestRecords : public QObject {
    Q_OBJECT
private:
    static QDateTime at(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
    {
        return LocalDays::at(QDate(y, m, d), QTime(h, mi, s)); // never a time the clocks skipped
    }

    // Accounts of these tests carry an empty association and a zero balance cache.
    static qint64 addAccount(const QString& name, int type, double startingBalance = 0,
                             const QDateTime& startDate = QDateTime(), qint64 attachedTo = -1,
                             const QString& currency = QStringLiteral("CU-1111"))
    {
        return Fixture::addAccount(name, type,
                                   {{"StartingBalance", startingBalance}, {"StartDate", startDate},
                                    {"AccountAttachedTo", attachedTo}, {"Currency", currency},
                                    {"CurrentBalance", 0.0}, {"Association", QString("")}});
    }

    static qint64 addTx(qint64 from, qint64 to, double amount, const QString& dateText, qint64 fiscalYear = 0,
                        qint64 attachedTo = 0, const QString& currency = QStringLiteral("CU-1111"),
                        qint64 checkNumber = 0, const QString& memo = QString())
    {
        return Fixture::addTransaction(from, to, amount, dateText,
                                       {{"FiscalYear", fiscalYear}, {"TransactionAttachedTo", attachedTo},
                                        {"Currency", currency}, {"CheckNumber", checkNumber}, {"Memo", memo}});
    }

    static void setCurrentBalance(qint64 id, double v)
    {
        Fixture::exec("UPDATE Accounts SET CurrentBalance = ? WHERE ID = ?", {v, id});
    }

    static QString bal(qint64 id, qint64 code, const QDateTime& asOf = {}, const QDateTime& from = {},
                       const QDateTime& to = {}, bool subs = false, const QString& currency = QString(),
                       qint64 fy = -1)
    {
        return AccountInfo(id).calculateBalance(code, asOf, from, to, subs, currency, fy);
    }

    // A second currency "CU-EUR" worth 2 units of the default currency.
    static void installEuro()
    {
        CurrencyRates::setCurrencies({{"CU-1111", "$", "USD", "1", "", "", ""}, {"CU-EUR", "E", "EUR", "2", "", "", ""}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
        CurrencyRates::setUsesItemRates(false);
    }

    // The bank account of the worked example: starting balance 100 from 2024-01-01.
    qint64 exampleBank()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, 100, at(2024, 1, 1));
        const qint64 other = addAccount(QStringLiteral("Other"), 7);
        addTx(other, bank, 50, QStringLiteral("2023-12-31 00:00:00"), 2023);
        addTx(other, bank, 30, QStringLiteral("2024-02-01 00:00:00"), 2024);
        addTx(bank, other, 20, QStringLiteral("2024-03-01 00:00:00"), 2024);
        return bank;
    }

private slots:
    void init()
    {
        TestEnv::openNewCompany();
        Db::conn().exec("PRAGMA synchronous = OFF"); // this connection only: no waiting for the disk
        TestEnv::prompter().reset();
        TestEnv::clock().set(at(2026, 6, 15, 10, 30));
        Preferences::includeSubAccountsInTotalsBar = true;
        installEuro();
    }
    void cleanup() { TestEnv::closeCompany(); }

    // ---- company settings ---------------------------------------------------------------

    void settingDefaultsWhenNoRow()
    {
        QCOMPARE(Globals::readCompanySetting("Missing", "date", 0).toDateTime(), at(2026, 1, 1));
        const QVariant n = Globals::readCompanySetting("Missing", "number", 5);
        QCOMPARE(n.typeId(), int(QMetaType::LongLong));
        QCOMPARE(n.toLongLong(), 2005);
        QCOMPARE(Globals::readCompanySetting("Missing", "string", 7).toString(), QStringLiteral("DOLLARS"));
        QCOMPARE(Globals::readCompanySetting("Missing", "odd", 9).toBool(), true);  // no row: the default
        const QVariant outside = Globals::readCompanySetting("Missing", "number", 15);
        QCOMPARE(outside.toLongLong(), 0);
        QVERIFY(outside.isValid());
        // a failed query counts as a missing row; no open file gives 0
        Db::conn().exec("DROP TABLE CompanySettings");
        QCOMPARE(Globals::readCompanySetting("Missing", "number", 5).toLongLong(), 2005);
        TestEnv::closeCompany();
        QCOMPARE(Globals::readCompanySetting("Missing", "number", 5).toLongLong(), 0);
    }

    void settingTypedColumns()
    {
        QVERIFY(Globals::saveCompanySetting("CompanyName", QStringLiteral("Acme")));
        QCOMPARE(Globals::readCompanySetting("CompanyName", "string", 1).toString(), QStringLiteral("Acme"));
        // the row exists: other kinds read their own empty column, never the default
        QCOMPARE(Globals::readCompanySetting("CompanyName", "number", 5).toDouble(), 0.0);
        QCOMPARE(Globals::readCompanySetting("CompanyName", "boolean", 9).toBool(), false);
        QVERIFY(!Globals::readCompanySetting("CompanyName", "date", 0).toDateTime().isValid());
        QVERIFY(!Globals::readCompanySetting("CompanyName", "odd", 1).isValid());

        // saving another kind changes only that column
        QVERIFY(Globals::saveCompanySetting("CompanyName", qint64(7)));
        QCOMPARE(Globals::readCompanySetting("CompanyName", "number", 5).toDouble(), 7.0);
        QCOMPARE(Globals::readCompanySetting("CompanyName", "string", 1).toString(), QStringLiteral("Acme"));
        QVERIFY(Globals::saveCompanySetting("CompanyName", true));
        QVERIFY(Globals::saveCompanySetting("CompanyName", at(2025, 7, 1)));
        QCOMPARE(Globals::readCompanySetting("CompanyName", "boolean", 2).toBool(), true);
        QCOMPARE(Globals::readCompanySetting("CompanyName", "date", 0).toDateTime(), at(2025, 7, 1));
        QCOMPARE(Globals::readCompanySetting("CompanyName", "number", 5).toDouble(), 7.0);

        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM CompanySettings WHERE SettingName = 'CompanyName'"), 1);

        // names are exact: another case is another setting
        QCOMPARE(Globals::readCompanySetting("companyname", "string", 8).toString(), QStringLiteral("$"));
    }

    void settingEmptyValueCreatesBareRow()
    {
        QVERIFY(Globals::saveCompanySetting("Bare", QVariant()));
        QCOMPARE(Globals::readCompanySetting("Bare", "number", 5).toDouble(), 0.0);
        QCOMPARE(Globals::readCompanySetting("Bare", "string", 7).toString(), QString());
        QCOMPARE(Globals::readCompanySetting("Bare", "boolean", 9).toBool(), false);
        QVERIFY(!Globals::readCompanySetting("Bare", "date", 0).toDateTime().isValid());
    }

    void settingSaveFailureIsReported()
    {
        Db::conn().exec("DROP TABLE CompanySettings");
        QVERIFY(!Globals::saveCompanySetting("CompanyName", QStringLiteral("Acme")));
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QTRY_VERIFY(sqlite3_get_autocommit(Db::conn().getHandle()) != 0); // a balance store may end first
        TestEnv::closeCompany();
        QVERIFY(!Globals::saveCompanySetting("CompanyName", QStringLiteral("Acme")));
    }

    void settingSaveJoinsOpenGroup()
    {
        {
            Db::WriteGroup outer;
            QVERIFY(Globals::saveCompanySetting("CompanyName", QStringLiteral("Acme")));
            outer.rollback();
        }
        QCOMPARE(Globals::readCompanySetting("CompanyName", "string", 8).toString(), QStringLiteral("$"));
    }

    // ---- account record -----------------------------------------------------------------

    void accountCaptionsAndWidths_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("widths");
        QTest::addColumn<QString>("five");
        QTest::addColumn<QString>("seven");
        const QString wide = QStringLiteral("0,80,50,*,*,80,28,80,40,100");
        const QString narrow = QStringLiteral("0,80,50,*,*,80,0,0,40,0");
        QTest::newRow("bank") << 0 << wide << "Payment" << "Deposit";
        QTest::newRow("credit card") << 2 << wide << "Charge" << "Payment";
        QTest::newRow("income") << 3 << narrow << "Income" << "";
        QTest::newRow("receivable") << 5 << narrow << "You're Owed" << "";
        QTest::newRow("payable") << 6 << narrow << "You Owe" << "";
        QTest::newRow("equity") << 9 << wide << "Decrease" << "Increase";
        QTest::newRow("unknown") << 12 << "" << "" << "";
    }
    void accountCaptionsAndWidths()
    {
        QFETCH(int, type);
        QFETCH(QString, widths);
        QFETCH(QString, five);
        QFETCH(QString, seven);
        const AccountInfo a(addAccount(QStringLiteral("A"), type));
        QCOMPARE(a.storedColumnWidths(), widths);
        QCOMPARE(a.decreaseColumnCaption(), five);
        QCOMPARE(a.increaseColumnCaption(), seven);
    }

    void nextCheckNumber()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 exp = addAccount(QStringLiteral("Rent"), 4);
        QCOMPARE(AccountInfo(bank).nextCheckNumber(), -1);
        addTx(bank, exp, 10, QStringLiteral("2026-01-01 00:00:00"), 2026, 0, "CU-1111", 1001);
        addTx(bank, exp, 10, QStringLiteral("2026-01-02 00:00:00"), 2026, 0, "CU-1111", 1005);
        QCOMPARE(AccountInfo(bank).nextCheckNumber(), 1006);
        addTx(exp, bank, 10, QStringLiteral("2026-01-03 00:00:00"), 2026, 0, "CU-1111", 2000); // a deposit
        QCOMPARE(AccountInfo(bank).nextCheckNumber(), 1006);
        addTx(exp, bank, -10, QStringLiteral("2026-01-04 00:00:00"), 2026, 0, "CU-1111", 3000); // money out
        QCOMPARE(AccountInfo(bank).nextCheckNumber(), 3001);
        QCOMPARE(AccountInfo(exp).nextCheckNumber(), -1);
        // Another account's checks, thousands of them, all numbered higher: each account still
        // gets its own next number, whether its last check is among the highest on file or not.
        const qint64 other = addAccount(QStringLiteral("Other bank"), 0);
        Fixture::exec("WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < 2499) "
                      "INSERT INTO Transactions (AccountFrom, AccountTo, Amount, DateCreated, "
                      "TransactionAttachedTo, Currency, ExchangeRate, CheckNumber) "
                      "SELECT ?, ?, 5, '2026-02-01 00:00:00', 0, 'CU-1111', 0.0, 5000 + k FROM n",
                      {other, exp});
        QCOMPARE(AccountInfo(other).nextCheckNumber(), 7500);
        QCOMPARE(AccountInfo(bank).nextCheckNumber(), 3001);
        addTx(exp, bank, -10, QStringLiteral("2026-03-01 00:00:00"), 2026, 0, "CU-1111", 6000);
        QCOMPARE(AccountInfo(bank).nextCheckNumber(), 6001);
        QCOMPARE(AccountInfo(other).nextCheckNumber(), 7500);
    }

    void startingBalanceAndStartDate()
    {
        const qint64 a = addAccount(QStringLiteral("Euro bank"), 0, 100, QDateTime(), -1, QStringLiteral("CU-EUR"));
        Fixture::exec("UPDATE Accounts SET YearStartBalances = ? WHERE ID = ?",
                      {QStringLiteral("2025<colSep>40<rowsep>2026<colSep>55.5"), a});
        const AccountInfo acct(a);
        for (qint64 fy : {0, -1, -2})
            QCOMPARE(acct.startingBalance(QString(), fy), 100.0);
        QCOMPARE(acct.startingBalance(QString(), 2026), 55.5);
        QCOMPARE(acct.startingBalance(QString(), 2020), 0.0);
        QCOMPARE(acct.startingBalance(QStringLiteral("cu-eur"), 0), 100.0);
        QCOMPARE(acct.startingBalance(QStringLiteral("CU-1111"), 0), 200.0); // 1 EUR = 2 USD
        QVERIFY(!acct.startDate().isValid());
        QCOMPARE(AccountInfo(addAccount("Dated", 0, 0, at(2024, 3, 5, 8, 1, 2))).startDate(), at(2024, 3, 5, 8, 1, 2));
    }

    void nestedAssociationsOneLevel()
    {
        const qint64 top = addAccount(QStringLiteral("Top"), 0);
        const qint64 child = addAccount(QStringLiteral("Child"), 0, 0, {}, top);
        const qint64 grandchild = addAccount(QStringLiteral("Grandchild"), 0, 0, {}, child);
        QVERIFY(AccountInfo(top).updateNestedAssociations(QStringLiteral("Home")));
        QCOMPARE(AccountInfo(child).association(), QStringLiteral("Home"));
        QCOMPARE(AccountInfo(grandchild).association(), QString());
    }

    void noCompanyFile()
    {
        const qint64 bank = exampleBank();
        TestEnv::closeCompany();
        const AccountInfo a(bank);
        QCOMPARE(a.accountType(), 0);
        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, a.accountTypeOrThrow());
        QCOMPARE(a.nextCheckNumber(), -1);
        QCOMPARE(a.startingBalance(QString(), 0), 0.0);
        QCOMPARE(bal(bank, 0), QString());
    }

    // ---- balances -------------------------------------------------------------------------

    void bankBalanceCodes()
    {
        const qint64 bank = exampleBank();
        QCOMPARE(bal(bank, 0), QStringLiteral("110.00"));
        // a row before the start date counts in no figure: not in the filtered balance, not as of a date
        QCOMPARE(bal(bank, 1), QStringLiteral("10.00"));
        QCOMPARE(bal(bank, 2), QStringLiteral("130.00"));
        QCOMPARE(bal(bank, 3), QStringLiteral("100.00"));
        // the as-of date counts no row after its day
        QCOMPARE(bal(bank, 0, at(2024, 2, 15)), QStringLiteral("130.00"));
        QCOMPARE(bal(bank, 0, at(2024, 2, 29)), QStringLiteral("130.00"));
        QCOMPARE(bal(bank, 0, at(2024, 3, 1)), QStringLiteral("110.00")); // the whole day counts
        QCOMPARE(bal(bank, 0, {}, {}, {}, false, QStringLiteral("trans")), QStringLiteral("110.00"));
        QCOMPARE(bal(bank, 99), QStringLiteral("10.00")); // unknown code: no window but the start date
        QCOMPARE(bal(bank, 55, {}, at(2023, 12, 1), at(2024, 2, 15)), QStringLiteral("30.00")); // a period too
    }

    void periodWindows_data()
    {
        QTest::addColumn<QDateTime>("today");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("inside");   // row dates counted (each row 1.00)
        QTest::addColumn<QString>("outside");  // row dates not counted
        // Every window ends at the end of its last day: a row of today 09:30 is today's.
        QTest::newRow("today") << at(2026, 6, 15, 10, 30) << qint64(4)
                               << "2026-06-15 00:00:00|2026-06-15|2026-06-15 09:30:00|2026-06-15 23:59:59"
                               << "2026-06-14 23:59:59|2026-06-16 00:00:00";
        QTest::newRow("this week on a Sunday") << at(2026, 6, 14, 9) << qint64(5)
                                               << "2026-06-14|2026-06-20 00:00:00|2026-06-20 23:59:59"
                                               << "2026-06-13|2026-06-21 00:00:00";
        QTest::newRow("this week on a Saturday") << at(2026, 6, 20, 9) << qint64(5)
                                                 << "2026-06-14|2026-06-20" << "2026-06-13 23:59:59|2026-06-21";
        QTest::newRow("week to date") << at(2026, 6, 17, 9) << qint64(6)
                                      << "2026-06-14|2026-06-17 08:59:59|2026-06-17 09:00:01" << "2026-06-18";
        QTest::newRow("this month") << at(2026, 2, 10) << qint64(7) << "2026-02-01|2026-02-28|2026-02-28 12:00:00"
                                    << "2026-01-31|2026-03-01";
        QTest::newRow("this month, a row of today 09:30") << at(2026, 2, 10, 12) << qint64(7)
                                                          << "2026-02-10 09:30:00" << "2026-03-01";
        QTest::newRow("month to date") << at(2026, 2, 10, 9) << qint64(8) << "2026-02-01|2026-02-10 18:00:00"
                                       << "2026-02-11";
        QTest::newRow("calendar year") << at(2026, 6, 15) << qint64(13) << "2026-01-01|2026-12-31"
                                       << "2025-12-31 23:59:59|2027-01-01";
        QTest::newRow("yesterday") << at(2026, 3, 1, 9) << qint64(15) << "2026-02-28|2026-02-28 23:59:59"
                                   << "2026-03-01|2026-02-27";
        QTest::newRow("last week") << at(2026, 6, 17) << qint64(16) << "2026-06-07|2026-06-13"
                                   << "2026-06-06|2026-06-14";
        QTest::newRow("last month in January") << at(2026, 1, 10) << qint64(17) << "2025-12-01|2025-12-31"
                                               << "2025-11-30|2026-01-01";
        QTest::newRow("last calendar year") << at(2026, 6, 15) << qint64(20) << "2025-01-01|2025-12-31"
                                            << "2024-12-31|2026-01-01";
        QTest::newRow("this fiscal year") << at(2026, 6, 15) << qint64(11) << "2026-01-01|2026-12-31"
                                          << "2025-12-31";
        // 2024-03-31: where the clocks skip its midnight (the Azores), periods on and to it
        QTest::newRow("today, a clock change") << at(2024, 3, 31, 12) << qint64(4)
                                               << "2024-03-31 00:00:00|2024-03-31|2024-03-31 09:30:00"
                                               << "2024-03-30 23:59:59|2024-04-01 00:00:00";
        QTest::newRow("month ending on a clock change") << at(2024, 3, 15, 9) << qint64(7)
                                                        << "2024-03-01|2024-03-31 00:00:00|2024-03-31 23:59:59"
                                                        << "2024-02-29 23:59:59|2024-04-01";
        QTest::newRow("last month ending on a clock change") << at(2024, 4, 10) << qint64(17)
                                                             << "2024-03-01 00:00:00|2024-03-31 18:00:00"
                                                             << "2024-04-01";
        QTest::newRow("quarter ending on a clock change") << at(2024, 3, 31, 12) << qint64(9)
                                                          << "2024-01-01|2024-03-31 00:00:00|2024-03-31 22:00:00"
                                                          << "2023-12-31 23:59:59|2024-04-01";
        QTest::newRow("week starting on a clock change") << at(2024, 4, 2) << qint64(5)
                                                         << "2024-03-31 00:00:00|2024-04-06 23:00:00"
                                                         << "2024-03-30 23:59:59|2024-04-07";
        QTest::newRow("last fiscal quarter") << at(2026, 6, 15) << qint64(18)
                                             << "2026-01-01|2026-03-31|2026-03-31 18:00:00"
                                             << "2025-12-31|2026-04-01";
    }
    void periodWindows()
    {
        QFETCH(QDateTime, today);
        QFETCH(qint64, code);
        QFETCH(QString, inside);
        QFETCH(QString, outside);
        TestEnv::clock().set(today);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, 1000, at(2000, 1, 1));
        const qint64 other = addAccount(QStringLiteral("Other"), 7);
        const QStringList in = inside.split('|', Qt::SkipEmptyParts);
        for (const QString& d : in)
            addTx(other, bank, 1, d);
        for (const QString& d : outside.split('|', Qt::SkipEmptyParts))
            addTx(other, bank, 100, d);
        QCOMPARE(bal(bank, code), QString::number(in.size()) + QStringLiteral(".00"));
    }

    void givenRange()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 other = addAccount(QStringLiteral("Other"), 7);
        addTx(other, bank, 1, QStringLiteral("2024-03-01 00:00:00"));
        addTx(other, bank, 2, QStringLiteral("2024-03-31 23:00:00"));
        addTx(other, bank, 4, QStringLiteral("2024-04-01 00:00:00"));
        addTx(other, bank, 8, QStringLiteral("2026-06-15 18:00:00"));
        QCOMPARE(bal(bank, 55, {}, at(2024, 3, 1, 15), at(2024, 3, 31)), QStringLiteral("3.00"));
        QCOMPARE(bal(bank, 55), QStringLiteral("8.00")); // no dates: today
    }

    // A balance as of 2024-03-31, typed as the user types it, and a range ending on it: the
    // whole day counts, also where the clocks skip its midnight.
    void balanceOnAClockChangeDay()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, 100, at(2024, 1, 1));
        const qint64 other = addAccount(QStringLiteral("Other"), 7);
        addTx(other, bank, 10, QStringLiteral("2024-03-30 23:59:59"));
        addTx(other, bank, 20, QStringLiteral("2024-03-31 00:00:00"));
        addTx(other, bank, 40, QStringLiteral("2024-03-31 09:30:00"));
        addTx(other, bank, 80, QStringLiteral("2024-04-01 00:00:00"));
        QDateTime typed;
        QVERIFY(ValueText::parseDate(QStringLiteral("3/31/2024"), typed, false));
        QCOMPARE(bal(bank, 0, typed), QStringLiteral("170.00"));
        QCOMPARE(AccountInfo(bank).balanceText(typed, QString()), QStringLiteral("170.00"));
        QCOMPARE(Globals::cashTotalAtDate(typed), 170.0);
        QCOMPARE(bal(bank, 55, {}, at(2024, 3, 1), typed), QStringLiteral("70.00"));
        QCOMPARE(bal(bank, 55, {}, typed, typed), QStringLiteral("60.00"));
        QCOMPARE(bal(bank, 0), QStringLiteral("250.00"));
    }

    void creditCardAndBothSides()
    {
        const qint64 card = addAccount(QStringLiteral("Card"), 2);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 exp = addAccount(QStringLiteral("Food"), 4);
        addTx(card, exp, 40, QStringLiteral("2026-01-01 00:00:00"));
        QCOMPARE(bal(card, 0), QStringLiteral("40.00"));
        addTx(bank, card, 25, QStringLiteral("2026-01-02 00:00:00"));
        QCOMPARE(bal(card, 0), QStringLiteral("15.00"));
        // a row with the account on both sides counts once, as money in
        addTx(bank, bank, 5, QStringLiteral("2026-01-03 00:00:00"));
        QCOMPARE(bal(bank, 1), QStringLiteral("-20.00"));
    }

    void incomeWithHistoryAndSubAccounts()
    {
        const qint64 income = addAccount(QStringLiteral("Sales"), 3);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        addTx(income, bank, 200, QStringLiteral("2026-02-01 00:00:00"));
        QCOMPARE(bal(income, 0), QStringLiteral("200.00"));
        Fixture::addHistory(income, 50, QStringLiteral("2026-3"));
        QCOMPARE(bal(income, 0), QStringLiteral("250.00"));
        // high and low are not negated
        QCOMPARE(bal(income, 2), QStringLiteral(".00"));
        QCOMPARE(bal(income, 3), QStringLiteral("-250.00"));

        const qint64 sub = addAccount(QStringLiteral("Online sales"), 3, 0, {}, income);
        addTx(sub, bank, 50, QStringLiteral("2026-02-02 00:00:00"));
        QCOMPARE(bal(income, 0, {}, {}, {}, true), QStringLiteral("300.00"));
        QCOMPARE(bal(income, 0, {}, {}, {}, false), QStringLiteral("250.00"));
        Preferences::includeSubAccountsInTotalsBar = false;
        QCOMPARE(bal(income, 0, {}, {}, {}, true), QStringLiteral("250.00"));
        Preferences::includeSubAccountsInTotalsBar = true;

        // a bank account adds its sub-account's balance
        const qint64 savings = addAccount(QStringLiteral("Savings"), 0, 10, {}, bank);
        QCOMPARE(bal(bank, 0, {}, {}, {}, true), QStringLiteral("260.00"));
        QCOMPARE(bal(savings, 0), QStringLiteral("10.00"));
    }

    void historicalWindowByMode()
    {
        const qint64 exp = addAccount(QStringLiteral("Rent"), 4);
        Fixture::addHistory(exp, 12.345, QStringLiteral("2024-3"));
        QCOMPARE(bal(exp, 55, {}, at(2024, 3, 1), at(2024, 3, 31)), QStringLiteral("12.35"));
        QCOMPARE(bal(exp, 55, {}, at(2024, 4, 1), at(2024, 4, 30)), QStringLiteral(".00"));
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("HistoricalDataMode"), qint64(1)));
        Db::conn().exec("DELETE FROM HistoricalData");
        Fixture::addHistory(exp, 7, QStringLiteral("2023"));
        QCOMPARE(bal(exp, 55, {}, at(2023, 1, 1), at(2023, 12, 31)), QStringLiteral("7.00"));
        QCOMPARE(bal(exp, 55, {}, at(2024, 1, 1), at(2024, 12, 31)), QStringLiteral(".00"));
        // a bank account ignores historical figures
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, 5);
        Fixture::addHistory(bank, 100, QStringLiteral("2023"));
        QCOMPARE(bal(bank, 0), QStringLiteral("5.00"));
    }

    void currencyConversion()
    {
        // a euro account (1 EUR = 2 USD) with a dollar row and a euro row
        const qint64 eur = addAccount(QStringLiteral("Euro"), 0, 10, {}, -1, QStringLiteral("CU-EUR"));
        const qint64 other = addAccount(QStringLiteral("Other"), 7);
        addTx(other, eur, 20, QStringLiteral("2026-01-01"), 2026, 0, QStringLiteral("CU-1111"));
        addTx(other, eur, 5, QStringLiteral("2026-01-02"), 2026, 0, QStringLiteral("cu-eur"));
        QCOMPARE(bal(eur, 0), QStringLiteral("25.00"));                             // 10 + 10 + 5 EUR
        QCOMPARE(bal(eur, 0, {}, {}, {}, false, QStringLiteral("trans")), QStringLiteral("25.00"));
        QCOMPARE(Fixture::accountColumn(eur, "CurrentBalance").toDouble(), 25.0);
        // in dollars: the figure is converted, and the cache keeps the account's own currency
        QCOMPARE(bal(eur, 0, {}, {}, {}, false, QStringLiteral("CU-1111")), QStringLiteral("50.00"));
        QCOMPARE(Fixture::accountColumn(eur, "CurrentBalance").toDouble(), 25.0);
        QCOMPARE(AccountInfo(eur).balanceText({}, QStringLiteral("CU-1111")), QStringLiteral("50.00"));
        QCOMPARE(Fixture::accountColumn(eur, "CurrentBalance").toDouble(), 25.0);
    }

    // A sub-account kept in another currency than its parent adds its balance converted into
    // the currency the parent's figure is in, never its own units.
    void subAccountInOtherCurrency_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("expected");
        QTest::newRow("own currency") << QString() << QStringLiteral("120.00");        // 100 USD + 10 EUR
        QTest::newRow("trans") << QStringLiteral("trans") << QStringLiteral("120.00");
        QTest::newRow("own ID") << QStringLiteral("CU-1111") << QStringLiteral("120.00");
        QTest::newRow("in euros") << QStringLiteral("CU-EUR") << QStringLiteral("60.00"); // 50 EUR + 10 EUR
    }
    void subAccountInOtherCurrency()
    {
        QFETCH(QString, currency);
        QFETCH(QString, expected);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, 100);
        const qint64 euros = addAccount(QStringLiteral("Euro savings"), 0, 10, {}, bank, QStringLiteral("CU-EUR"));
        QCOMPARE(bal(bank, 0, {}, {}, {}, true, currency), expected);
        QCOMPARE(bal(bank, 1, {}, {}, {}, true, currency), QStringLiteral(".00")); // no rows
        // the sub-account's own cache stays in euros
        QCOMPARE(bal(euros, 0), QStringLiteral("10.00"));
        QCOMPARE(Fixture::accountColumn(euros, "CurrentBalance").toDouble(), 10.0);
        // an income parent takes its income sub-account's figure converted as well
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        const qint64 euroSales = addAccount(QStringLiteral("Euro sales"), 3, 0, {}, sales, QStringLiteral("CU-EUR"));
        addTx(euroSales, euros, 5, QStringLiteral("2026-02-02 00:00:00"), 2026, 0, QStringLiteral("CU-EUR"));
        if (currency.isEmpty())
            QCOMPARE(bal(sales, 0, {}, {}, {}, true, currency), QStringLiteral("10.00")); // 5 EUR = 10 USD
    }

    void subAccountCycleEnds()
    {
        const qint64 a = addAccount(QStringLiteral("A"), 0, 1);
        const qint64 b = addAccount(QStringLiteral("B"), 0, 2, {}, a);
        const qint64 c = addAccount(QStringLiteral("C"), 0, 4, {}, b);
        Fixture::exec("UPDATE Accounts SET AccountAttachedTo = ? WHERE ID = ?", {c, a});
        QCOMPARE(bal(a, 0, {}, {}, {}, true), QStringLiteral("7.00"));
        QCOMPARE(bal(b, 0, {}, {}, {}, true), QStringLiteral("7.00"));
        // an account attached to itself
        const qint64 self = addAccount(QStringLiteral("Self"), 0, 3);
        Fixture::exec("UPDATE Accounts SET AccountAttachedTo = ID WHERE ID = ?", {self});
        QCOMPARE(bal(self, 0, {}, {}, {}, true), QStringLiteral("3.00"));
    }

    // Rows are put in date order in the program; a damaged file whose DateCreated holds
    // numbers, NULL or bytes counts only the dates that read, ordered as the database orders
    // them, and says how many it left out.
    void oddDateStorageKeepsDatabaseOrder()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 other = addAccount(QStringLiteral("Other"), 7);
        auto add = [&](const QVariant& date, double amount) {
            const qint64 id = addTx(amount >= 0 ? other : bank, amount >= 0 ? bank : other, qAbs(amount), "x");
            SQLite::Statement st(Db::conn(), "UPDATE Transactions SET DateCreated = ? WHERE ID = ?");
            if (date.typeId() == QMetaType::QByteArray) {
                const QByteArray b = date.toByteArray();
                st.bind(1, b.constData(), int(b.size()));
            } else {
                Db::bindValue(st, 1, date);
            }
            st.bind(2, static_cast<int64_t>(id));
            st.exec();
        };
        add(QStringLiteral("2024-01-02 00:00:00"), 100);
        add(qint64(5), -50);
        add(QVariant(), 10);
        add(QByteArray("2024"), 7);
        add(QStringLiteral("2024-01-01"), -30);
        add(3.5, 2);
        // Only the dates that read count, in date order: the running total is -30, 70. A number,
        // no date and bytes that are no date count in no figure, whatever the window.
        QCOMPARE(bal(bank, 0), QStringLiteral("70.00"));
        QCOMPARE(bal(bank, 1), QStringLiteral("70.00"));
        QCOMPARE(bal(bank, 2), QStringLiteral("70.00"));
        QCOMPARE(bal(bank, 3), QStringLiteral("-30.00"));
        qint64 leftOut = -1;
        AccountInfo(bank).calculateBalance(0, QDateTime(), QDateTime(), QDateTime(), false, QString(), -1, &leftOut);
        QCOMPARE(leftOut, qint64(4));
        QCOMPARE(bal(bank, 0, at(2024, 1, 1, 12)), QStringLiteral("-30.00"));
        QCOMPARE(bal(bank, 55, {}, at(2024, 1, 2), at(2024, 1, 2)), QStringLiteral("100.00"));
        QCOMPARE(bal(bank, 55, {}, at(2024, 1, 3), at(2024, 1, 3)), QStringLiteral(".00"));
    }

    // ---- cached balances -------------------------------------------------------------------

    void yearStartRebuild_data()
    {
        QTest::addColumn<QList<int>>("years");
        QTest::addColumn<QStringList>("rows");         // "fiscalYear:amount" (positive: in)
        QTest::addColumn<QList<double>>("expected");   // opening balance per listed year
        QTest::addColumn<double>("current");
        QTest::newRow("rows in 2022 and 2024") << QList<int>{2022, 2023, 2024} << QStringList{"2022:50", "2024:-30"}
                                               << QList<double>{100, 150, 150} << 120.0;
        QTest::newRow("rows in 2022 only") << QList<int>{2022, 2023, 2024} << QStringList{"2022:50"}
                                           << QList<double>{100, 150, 150} << 150.0;
        QTest::newRow("no rows") << QList<int>{2022, 2024} << QStringList{} << QList<double>{100, 100, 100} << 100.0;
        QTest::newRow("row past the last year") << QList<int>{2022, 2023} << QStringList{"2022:5", "2030:7", "2031:11"}
                                                << QList<double>{100, 105} << 123.0;
        // The first listed year opens with the rows of earlier years.
        QTest::newRow("row before the first year") << QList<int>{2022, 2023} << QStringList{"2020:5", "2022:1"}
                                                   << QList<double>{105, 106} << 106.0;
        QTest::newRow("no fiscal years") << QList<int>{} << QStringList{"2022:5"} << QList<double>{} << 105.0;
    }
    void yearStartRebuild()
    {
        QFETCH(QList<int>, years);
        QFETCH(QStringList, rows);
        QFETCH(QList<double>, expected);
        QFETCH(double, current);
        Fixture::setFiscalYears(years);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, 100);
        const qint64 other = addAccount(QStringLiteral("Other"), 7);
        int day = 1;
        for (const QString& r : rows) {
            const qint64 fy = r.section(':', 0, 0).toLongLong();
            const double amount = r.section(':', 1).toDouble();
            const QString date = QStringLiteral("%1-06-%2").arg(fy).arg(day++, 2, 10, QLatin1Char('0'));
            // Rows of years the list lacks come from another program: this one lists the year
            // of each row it stores.
            Fixture::execAsOtherProgram("INSERT INTO Transactions (AccountFrom, AccountTo, Amount, DateCreated, "
                                        "FiscalYear, TransactionAttachedTo, Currency) VALUES (?, ?, ?, ?, ?, 0, 'CU-1111')",
                                        {amount >= 0 ? other : bank, amount >= 0 ? bank : other, std::abs(amount), date, fy});
        }
        QCOMPARE(bal(bank, 0, {}, {}, {}, false, QString(), -2), QString::number(current, 'f', 2));
        const QString text = Fixture::accountColumn(bank, "YearStartBalances").toString();
        const QVector<qint64> listed = FiscalYearSplit::listFiscalYears(true);
        QCOMPARE(listed.size(), expected.size());
        for (int i = 0; i < listed.size(); ++i)
            QCOMPARE(FiscalYearSplit::yearStartBalanceFromText(text, listed[i]), expected[i]);
        if (listed.isEmpty())
            QCOMPARE(text, QString());
        QCOMPARE(Fixture::accountColumn(bank, "CurrentBalance").toDouble(), current);
    }

    // A large account's high and low are taken from the date-order sum its rebuilt balances
    // just made, as long as the file is as that sum read it: they always equal a computation
    // from the rows, also after a row written without a mark, a rolled-back write or a file
    // switch.
    void largeAccountHighAndLowAfterARebuild_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("kept"); // the rebuilt sum still serves them
        QTest::newRow("nothing") << "nothing" << true;
        QTest::newRow("a row written") << "row" << false;
        QTest::newRow("a write rolled back") << "rollback" << false;
        QTest::newRow("another file") << "forget" << false;
    }
    void largeAccountHighAndLowAfterARebuild()
    {
        QFETCH(QString, after);
        QFETCH(bool, kept);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, 100);
        const qint64 other = addAccount(QStringLiteral("Other"), 7);
        {
            Db::WriteGroup group;
            SQLite::Statement ins(Db::conn(), "INSERT INTO Transactions (AccountFrom, AccountTo, Amount, DateCreated, "
                                              "FiscalYear, TransactionAttachedTo, Currency) VALUES (?, ?, ?, ?, 2024, 0, 'CU-1111')");
            for (int i = 0; i < 100000; ++i) {
                const bool in = i % 3 != 0;
                ins.bind(1, static_cast<int64_t>(in ? other : bank));
                ins.bind(2, static_cast<int64_t>(in ? bank : other));
                ins.bind(3, 1.25 + i % 7);
                ins.bind(4, QDate(2024, 1, 1).addDays(i % 300).toString(Qt::ISODate).toStdString() + " 00:00:00");
                ins.exec();
                ins.reset();
            }
            group.commit();
        }
        const BalanceCache::DateOrderKey key{bank, {}, {}, QStringLiteral("CU-1111"), 1, 100.0};
        bal(bank, 0, {}, {}, {}, false, QString(), -2); // the balances rebuilt, as after an import
        QVERIFY(BalanceCache::dateOrderTotals(key).has_value());
        if (after == QLatin1String("row")) {
            addTx(other, bank, 1000000, QStringLiteral("2025-06-01 00:00:00"), 2025); // no mark
        } else if (after == QLatin1String("rollback")) {
            Db::WriteGroup group;
            addTx(bank, other, 1000000, QStringLiteral("2023-06-01 00:00:00"), 2023);
        } else if (after == QLatin1String("forget")) {
            BalanceCache::forgetAll();
        }
        QCOMPARE(BalanceCache::dateOrderTotals(key).has_value(), kept);
        const QString high = bal(bank, 2), low = bal(bank, 3);
        BalanceCache::forgetAll();
        QCOMPARE(high, bal(bank, 2));
        QCOMPARE(low, bal(bank, 3));
        if (after == QLatin1String("row"))
            QVERIFY2(ValueText::readNumber(QString(high).remove(QLatin1Char(','))) > 1000000, qPrintable(high));
    }

    void currentFiscalYearCase()
    {
        Fixture::setFiscalYears({2025, 2026});
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, 100, at(2024, 1, 1));
        const qint64 other = addAccount(QStringLiteral("Other"), 7);
        addTx(other, bank, 50, QStringLiteral("2025-05-01 00:00:00"), 2025);
        addTx(other, bank, 7, QStringLiteral("2026-05-01 00:00:00"), 2026);
        QCOMPARE(bal(bank, 0, {}, {}, {}, false, QString(), 2025), QStringLiteral("157.00")); // 2025 is not the last: rebuild
        QCOMPARE(FiscalYearSplit::yearStartBalanceFromText(Fixture::accountColumn(bank, "YearStartBalances").toString(), 2026),
                 150.0);
        // the last year: that year's opening balance and that year's rows only
        setCurrentBalance(bank, 0);
        Db::conn().exec("UPDATE Accounts SET YearStartBalances = '2025<colSep>100<rowsep>2026<colSep>1000'");
        QCOMPARE(bal(bank, 0, {}, {}, {}, false, QString(), 2026), QStringLiteral("1,007.00"));
        QCOMPARE(Fixture::accountColumn(bank, "CurrentBalance").toDouble(), 1007.0);
        // income and expense accounts give nothing and write nothing in that case
        const qint64 income = addAccount(QStringLiteral("Sales"), 3);
        addTx(income, bank, 5, QStringLiteral("2026-05-02 00:00:00"), 2026);
        setCurrentBalance(income, 42);
        QCOMPARE(bal(income, 0, {}, {}, {}, false, QString(), 2026), QString());
        QCOMPARE(Fixture::accountColumn(income, "CurrentBalance").toDouble(), 42.0);
    }

    // The balance thread of the year on view (the last listed fiscal year) and every full
    // computation must store the same CurrentBalance, which the sidebar shows: rows dated
    // before the account's start date count in neither, rows dated after that year (a
    // post-dated cheque, or a new year not yet listed) count in both.
    void currentFiscalYearAgreesWithFullComputation_data()
    {
        QTest::addColumn<QDateTime>("startDate");
        QTest::addColumn<QStringList>("rows"); // "yyyy-MM-dd:fiscalYear:amount in"
        QTest::addColumn<QString>("expected");
        QTest::newRow("rows inside the year") << at(2020, 1, 1) << QStringList{"2026-02-01:2026:50", "2026-04-01:2026:7"}
                                              << QStringLiteral("157.00");
        QTest::newRow("start date inside the year")
            << at(2026, 3, 1) << QStringList{"2026-02-01:2026:50", "2026-04-01:2026:7"} << QStringLiteral("107.00");
        QTest::newRow("row after the last listed year")
            << at(2020, 1, 1) << QStringList{"2026-04-01:2026:7", "2027-01-10:2027:20"} << QStringLiteral("127.00");
        QTest::newRow("start date inside, row after")
            << at(2026, 3, 1) << QStringList{"2026-02-01:2026:50", "2027-01-10:2027:20"} << QStringLiteral("120.00");
        QTest::newRow("rows of earlier years") << at(2020, 1, 1) << QStringList{"2025-06-01:2025:30", "2026-06-01:2026:-8"}
                                               << QStringLiteral("122.00");
    }
    void currentFiscalYearAgreesWithFullComputation()
    {
        QFETCH(QDateTime, startDate);
        QFETCH(QStringList, rows);
        QFETCH(QString, expected);
        Fixture::setFiscalYears({2025, 2026});
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, 100, startDate);
        const qint64 other = addAccount(QStringLiteral("Other"), 7);
        for (const QString& r : rows) {
            const double amount = r.section(':', 2).toDouble();
            const QString date = r.section(':', 0, 0) + QStringLiteral(" 00:00:00");
            const qint64 fy = r.section(':', 1, 1).toLongLong();
            if (amount >= 0)
                addTx(other, bank, amount, date, fy);
            else
                addTx(bank, other, -amount, date, fy);
        }
        QCOMPARE(bal(bank, 0), expected);
        QCOMPARE(bal(bank, 0, {}, {}, {}, false, QString(), -2), expected); // also stores the opening balances
        setCurrentBalance(bank, 0);
        QCOMPARE(bal(bank, 0, {}, {}, {}, false, QString(), 2026), expected);
        QCOMPARE(Fixture::accountColumn(bank, "CurrentBalance").toDouble(), ValueText::readNumber(expected));
        QCOMPARE(AccountInfo(bank).balanceText({}, QString()), expected);
    }

    void getMyBalanceUsesCache()
    {
        const qint64 bank = exampleBank();
        const AccountInfo acct(bank);
        // a cache of 0 is recomputed (and stored)
        QCOMPARE(acct.balanceText({}, QString()), QStringLiteral("110.00"));
        QCOMPARE(Fixture::accountColumn(bank, "CurrentBalance").toDouble(), 110.0);
        // a non-zero cache serves the own currency in all three spellings
        setCurrentBalance(bank, 999.5);
        QCOMPARE(acct.balanceText({}, QString()), QStringLiteral("999.50"));
        QCOMPARE(acct.balanceText({}, QStringLiteral("trans")), QStringLiteral("999.50"));
        QCOMPARE(acct.balanceText({}, QStringLiteral("CU-1111")), QStringLiteral("999.50"));
        // with a date: the balance at that moment, the cache untouched
        QCOMPARE(acct.balanceText(at(2024, 2, 15), QString()), QStringLiteral("130.00"));
        QCOMPARE(Fixture::accountColumn(bank, "CurrentBalance").toDouble(), 999.5);
        // income and expense accounts have no balance here
        const qint64 income = addAccount(QStringLiteral("Sales"), 3);
        QCOMPARE(AccountInfo(income).balanceText({}, QString()), QString());
        QCOMPARE(AccountInfo(income).balanceText(at(2024, 2, 15), QString()), QString());
    }

    // The balance thread computes outside the write lock and writes its cache in a short
    // group of its own: while the user interface holds an open group the cache write waits,
    // and neither group commits or rolls back the other's writes.
    void workerCacheWriteBesideOpenGroup_data()
    {
        QTest::addColumn<int>("uiEnds"); // 0 rolls back, 1 commits, 2 saves a row of the account
        QTest::newRow("ui rolls back") << 0;
        QTest::newRow("ui commits") << 1;
        // the worker's rows were read before the save: its figure is older than the rows, and
        // is never stored over the save's mark
        QTest::newRow("ui saves a row and marks") << 2;
    }
    void workerCacheWriteBesideOpenGroup()
    {
        QFETCH(int, uiEnds);
        const qint64 bank = exampleBank();
        const qint64 other = Fixture::count("SELECT ID FROM Accounts WHERE Name = 'Other'");
        // The year list learns the years of the example's rows at the next commit: that write
        // (which makes every figure read before it stale) is done before the worker reads.
        QVERIFY(Db::runWrite([] {}));
        std::atomic<bool> done{false};
        QString result;
        std::unique_ptr<QThread> worker;
        {
            Db::WriteGroup ui;
            Db::conn().exec("INSERT INTO People (FirstName) VALUES ('Pending')");
            worker.reset(QThread::create([&] {
                result = AccountInfo(bank).calculateBalance(0, {}, {}, {}, false, QString(), -1);
                done = true;
            }));
            worker->start();
            QTest::qWait(300);
            QVERIFY(!done); // its rows read, waiting for the write lock
            QCOMPARE(Fixture::accountColumn(bank, "CurrentBalance").toDouble(), 0.0);
            if (uiEnds == 2) {
                addTx(other, bank, 1000, QStringLiteral("2024-05-01 00:00:00"));
                BalanceCache::markNotComputed({bank, other});
            }
            if (uiEnds == 0)
                ui.rollback();
            else
                ui.commit();
        }
        QVERIFY(worker->wait(10000));
        QCOMPARE(result, QStringLiteral("110.00"));
        QTRY_VERIFY(sqlite3_get_autocommit(Db::conn().getHandle()) != 0); // a balance store may end first
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People WHERE FirstName = 'Pending'"), uiEnds == 0 ? 0 : 1);
        if (uiEnds == 2) {
            // Never the worker's older 110: still marked, or already the balance recalculation's
            // fresh figure (it may run as soon as the save commits).
            const double stored = Fixture::accountColumn(bank, "CurrentBalance").toDouble();
            QVERIFY2(stored == 0.0 || stored == 1110.0, qPrintable(QString::number(stored)));
            QCOMPARE(AccountInfo(bank).balanceText({}, QString()), QStringLiteral("1,110.00"));
        } else {
            QCOMPARE(Fixture::accountColumn(bank, "CurrentBalance").toDouble(), 110.0);
        }
    }

    // Deletes and copies mark the cached balances of the accounts they touch inside their own
    // group: with no recalculation after the commit (the process ended there) the file holds
    // no figure older than its rows, and the next open shows the right one. A group that
    // fails leaves the cache as it was.
    void writesMarkTheirAccountsCaches_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("expected"); // the bank's balance afterwards
        QTest::newRow("delete") << "delete" << "80.00";
        QTest::newRow("duplicate") << "duplicate" << "140.00";
        QTest::newRow("delete the other account") << "remove account" << "100.00";
        QTest::newRow("failed delete") << "failed delete" << "110.00";
    }
    void writesMarkTheirAccountsCaches()
    {
        QFETCH(QString, operation);
        QFETCH(QString, expected);
        const qint64 bank = exampleBank(); // 110.00
        const qint64 other = Fixture::count("SELECT ID FROM Accounts WHERE Name = 'Other'");
        const qint64 bystander = addAccount(QStringLiteral("Bystander"), 0);
        const qint64 march = Fixture::count("SELECT ID FROM Transactions WHERE DateCreated LIKE '2024-02%'"); // +30
        for (qint64 id : {bank, other, bystander})
            setCurrentBalance(id, 999);
        if (operation == QLatin1String("delete"))
            QVERIFY(Globals::removeTransaction(march, false, true));
        else if (operation == QLatin1String("duplicate"))
            QVERIFY(Globals::duplicateTransaction(march, false, true));
        else if (operation == QLatin1String("remove account"))
            QVERIFY(Globals::removeAccount(other)); // the recalculation below is never waited for
        else {
            Db::conn().exec("CREATE TEMP TRIGGER refuse BEFORE DELETE ON Transactions BEGIN SELECT RAISE(ABORT, 'refused'); END");
            QVERIFY(!Globals::removeTransaction(march, false, true));
        }
        const bool failed = operation == QLatin1String("failed delete");
        if (operation != QLatin1String("remove account")) {
            QCOMPARE(Fixture::accountColumn(bank, "CurrentBalance").toDouble(), failed ? 999.0 : 0.0);
            QCOMPARE(Fixture::accountColumn(other, "CurrentBalance").toDouble(), failed ? 999.0 : 0.0);
        }
        QCOMPARE(Fixture::accountColumn(bystander, "CurrentBalance").toDouble(), 999.0);
        QVERIFY(Globals::waitForBalanceWorkers(10000));

        // a new open of the file
        const std::string path = Db::conn().getFilename();
        BalanceCache::forgetAll();
        App().companyDb = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_FULLMUTEX);
        setCurrentBalance(bank, failed ? 110 : 0); // as after a crash before the recalculation
        QCOMPARE(AccountInfo(bank).balanceText({}, QString()), expected);
    }

    // A balance of 0 is computed once after the file opens, not on every ask; a mark makes
    // the next ask compute it again.
    void zeroBalanceComputedOnce()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 other = addAccount(QStringLiteral("Other"), 7);
        addTx(other, bank, 25, QStringLiteral("2024-01-01 00:00:00"));
        addTx(bank, other, 25, QStringLiteral("2024-01-02 00:00:00"));
        QCOMPARE(AccountInfo(bank).balanceText({}, QString()), QStringLiteral(".00"));
        QVERIFY(BalanceCache::wasComputed(bank));
        // a row the cache knows nothing of: the remembered 0 is served without a scan
        addTx(other, bank, 5, QStringLiteral("2024-01-03 00:00:00"));
        QCOMPARE(AccountInfo(bank).balanceText({}, QString()), QStringLiteral(".00"));
        {
            Db::WriteGroup group;
            BalanceCache::markNotComputed({bank, 0, -1, bank});
            group.commit();
        }
        QVERIFY(!BalanceCache::wasComputed(bank));
        QCOMPARE(AccountInfo(bank).balanceText({}, QString()), QStringLiteral("5.00"));
        // a file switch forgets what was computed
        QVERIFY(BalanceCache::wasComputed(bank));
        BalanceCache::forgetAll();
        QVERIFY(!BalanceCache::wasComputed(bank));
    }

    void cacheWriteFailure()
    {
        const qint64 bank = exampleBank();
        const qint64 child = addAccount(QStringLiteral("Child"), 0, 0, {}, bank);
        Db::conn().exec("CREATE TRIGGER refuse BEFORE UPDATE ON Accounts BEGIN SELECT RAISE(ABORT, 'refused'); END");
        // on the user-interface thread: reported, rolled back, the figure still given
        QCOMPARE(bal(bank, 0), QStringLiteral("110.00"));
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("refused")));
        QTRY_VERIFY(sqlite3_get_autocommit(Db::conn().getHandle()) != 0); // a balance store may end first
        QCOMPARE(Fixture::accountColumn(bank, "CurrentBalance").toDouble(), 0.0);
        QVERIFY(!AccountInfo(bank).updateNestedAssociations(QStringLiteral("Home")));
        QCOMPARE(AccountInfo(child).association(), QString());
        // on a worker: nothing is shown
        TestEnv::prompter().reset();
        QString result;
        std::unique_ptr<QThread> worker(QThread::create([&] { result = bal(bank, 0); }));
        worker->start();
        QVERIFY(worker->wait(10000));
        QCOMPARE(result, QStringLiteral("110.00"));
        QVERIFY2(TestEnv::prompter().asked.isEmpty(), qPrintable(TestEnv::prompter().messages().join("/")));
        QTRY_VERIFY(sqlite3_get_autocommit(Db::conn().getHandle()) != 0); // a balance store may end first
    }

    void cacheWriteJoinsCallerGroup()
    {
        const qint64 bank = exampleBank();
        {
            Db::WriteGroup outer;
            QCOMPARE(bal(bank, 0), QStringLiteral("110.00"));
            QCOMPARE(Fixture::accountColumn(bank, "CurrentBalance").toDouble(), 110.0);
            outer.rollback();
        }
        QCOMPARE(Fixture::accountColumn(bank, "CurrentBalance").toDouble(), 0.0);
    }

    // ---- person record ---------------------------------------------------------------------

    void personName_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both names") << "John" << "Smith" << "Acme" << "John Smith";
        QTest::newRow("first only") << "John" << "" << "Acme" << "John";
        QTest::newRow("last only") << "" << "Smith" << "Acme" << "Smith";
        QTest::newRow("company") << "" << "" << "Acme" << "Acme (*)";
        QTest::newRow("nothing") << "" << "" << "" << "";
        QTest::newRow("blank first name") << " " << "" << "Acme" << " ";
    }
    void personName()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, company);
        QFETCH(QString, expected);
        QCOMPARE(PayeeInfo::composeName(first, last, company), expected);
        const qint64 id = Fixture::insert("People", {{"FirstName", first}, {"LastName", last}, {"Company", company}});
        QCOMPARE(PayeeInfo(id).name(), expected);
    }

    void personAddress_data()
    {
        QTest::addColumn<QStringList>("fields"); // Address1, Address2, City, State, Zip, Country
        QTest::addColumn<QString>("expected");
        QTest::newRow("full") << QStringList{"12 Oak St", "", "Springfield", "IL", "62704", "USA"}
                              << "12 Oak St\nSpringfield, IL 62704\nUSA";
        QTest::newRow("no country") << QStringList{"12 Oak St", "Suite 4", "Springfield", "", "", ""}
                                    << "12 Oak St\nSuite 4\nSpringfield\n";
        QTest::newRow("state and zip") << QStringList{"", "", "", "IL", "62704", ""} << "IL 62704\n";
        QTest::newRow("zip alone") << QStringList{"", "", "", "", "62704", ""} << "62704\n";
        QTest::newRow("country alone") << QStringList{"", "", "", "", "", "USA"} << "USA";
        QTest::newRow("nothing") << QStringList{"", "", "", "", "", ""} << "";
    }
    void personAddress()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, expected);
        const qint64 id = Fixture::insert("People", {{"Address1", fields[0]}, {"Address2", fields[1]}, {"City", fields[2]},
                                                      {"State", fields[3]}, {"Zip", fields[4]}, {"Country", fields[5]}});
        QCOMPARE(PayeeInfo(id).formattedAddress(), expected);
    }

    void personPhoneAndMissingRow()
    {
        Db::conn().exec("INSERT INTO People (Mobile, Fax) VALUES ('555-1', '555-2')");
        PayeeInfo p(Db::conn().getLastInsertRowid());
        QCOMPARE(p.defaultPhone(), QStringLiteral("555-1"));
        Db::conn().exec("INSERT INTO People (Phone1, Mobile) VALUES ('  ', '555-3')");
        p.PayeeNumber = Db::conn().getLastInsertRowid();
        QCOMPARE(p.defaultPhone(), QStringLiteral("  "));
        // a quickly created person: NULL columns read as empty text
        Db::conn().exec("INSERT INTO People (Company) VALUES ('Acme')");
        p.PayeeNumber = Db::conn().getLastInsertRowid();
        QCOMPARE(p.name(), QStringLiteral("Acme (*)"));
        QCOMPARE(p.formattedAddress(), QString());
        for (qint64 id : {0, -1, 9999}) {
            p.PayeeNumber = id;
            QCOMPARE(p.name(), QString());
            QCOMPARE(p.defaultPhone(), QString());
            QCOMPARE(p.formattedAddress(), QString());
        }
    }

    // ---- transaction record ------------------------------------------------------------------

    void transactionPlainRow()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 exp = addAccount(QStringLiteral("Rent"), 4);
        const qint64 third = addAccount(QStringLiteral("Third"), 0);
        const TransactionInfo t(addTx(bank, exp, 100, QStringLiteral("2026-01-01"), 2026, 0, "CU-1111", 0, "June rent"));
        QCOMPARE(t.AccountFrom(), bank);
        QCOMPARE(t.AccountTo(), exp);
        QCOMPARE(t.TransactionAttachedTo(), 0);
        QCOMPARE(t.memo(), QStringLiteral("June rent"));
        QVERIFY(t.isAttachedToAccount(bank));
        QVERIFY(t.isAttachedToAccount(exp));
        QVERIFY(!t.isAttachedToAccount(third));

        bool counted = true;
        QString other;
        QCOMPARE(t.valueForAccount(bank, counted, other), -100.0);
        QCOMPARE(other, QStringLiteral("Rent"));
        QVERIFY(counted);
        QCOMPARE(t.valueForAccount(exp, counted, other), -100.0); // to side, s = -1
        QCOMPARE(other, QStringLiteral("Bank"));
        other = QStringLiteral("kept");
        QCOMPARE(t.valueForAccount(third, counted, other), 0.0);
        QVERIFY(!counted);
        QCOMPARE(other, QStringLiteral("kept"));

        // in another currency than the account's: converted before the sign
        const TransactionInfo e(addTx(bank, exp, 10, QStringLiteral("2026-01-02"), 2026, 0, QStringLiteral("CU-EUR")));
        counted = true;
        QCOMPARE(e.valueForAccount(bank, counted, other), -20.0);
        // both sides: to side, and the account's own name
        const TransactionInfo both(addTx(bank, bank, 7, QStringLiteral("2026-01-03")));
        QCOMPARE(both.valueForAccount(bank, counted, other), 7.0);
        QCOMPARE(other, QStringLiteral("Bank"));

        const TransactionInfo none(424242);
        QVERIFY(!none.isAttachedToAccount(bank));
        QCOMPARE(none.memo(), QString());
        QCOMPARE(none.TransactionAttachedTo(), 0);
        counted = true;
        QCOMPARE(none.valueForAccount(bank, counted, other), 0.0);
        QVERIFY(!counted);
    }

    void transactionOfSeveralLines()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 a = addAccount(QStringLiteral("Sales"), 3);
        const qint64 b = addAccount(QStringLiteral("Fees"), 3);
        const qint64 first = addTx(a, bank, 50, QStringLiteral("2026-01-01"), 2026, -2);
        const qint64 l2 = addTx(b, bank, 20, QStringLiteral("2026-01-01"), 2026, first);
        addTx(a, bank, 30, QStringLiteral("2026-01-01"), 2026, first);
        bool counted = true;
        QString other;
        QCOMPARE(TransactionInfo(first).valueForAccount(bank, counted, other), 100.0);
        QCOMPARE(other, QStringLiteral("- split -"));
        QVERIFY(counted);
        // from the From side only: the To account's name and the lines it is on (the first and
        // the last), so that the row carries its whole movement
        QCOMPARE(TransactionInfo(first).valueForAccount(a, counted, other), 80.0); // income, from side
        QCOMPARE(other, QStringLiteral("Bank"));
        // an attached line counted through its first line
        QCOMPARE(TransactionInfo(l2).valueForAccount(bank, counted, other), 0.0);
        QVERIFY(!counted);
        QCOMPARE(other, QStringLiteral("- split -"));
        // its own From account, which the first line does not touch: its plain value
        counted = true;
        QCOMPARE(TransactionInfo(l2).valueForAccount(b, counted, other), 20.0);
        QCOMPARE(other, QStringLiteral("- split -"));
        QVERIFY(counted);
        // a first line whose attached lines are gone: its plain value
        const qint64 lonely = addTx(a, bank, 9, QStringLiteral("2026-01-02"), 2026, -2);
        QCOMPARE(TransactionInfo(lonely).valueForAccount(bank, counted, other), 9.0);
        QCOMPARE(other, QStringLiteral("Sales"));
        // an expense account on the To side of every line reads the whole transaction one way
        const qint64 exp = addAccount(QStringLiteral("Supplies"), 4);
        const qint64 p = addTx(bank, exp, 5, QStringLiteral("2026-01-03"), 2026, -2);
        addTx(a, exp, 6, QStringLiteral("2026-01-03"), 2026, p);
        QCOMPARE(TransactionInfo(p).valueForAccount(exp, counted, other), -11.0);
        // the shared account on the From side of every line: the whole transaction, as a split
        const qint64 q = addTx(bank, exp, 8, QStringLiteral("2026-01-04"), 2026, -2);
        addTx(bank, a, 2, QStringLiteral("2026-01-04"), 2026, q);
        QCOMPARE(TransactionInfo(q).valueForAccount(bank, counted, other), -10.0);
        QCOMPARE(other, QStringLiteral("- split -"));
        QCOMPARE(TransactionInfo(q).valueForAccount(exp, counted, other), -8.0);
        QCOMPARE(other, QStringLiteral("Bank"));
    }
};

QM_TEST_MAIN(TestRecords)
#include "tst_records.moc"
