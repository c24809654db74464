#include "Fixtures.h"
#include "ModalAnswerer.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "controls/TypeAhead.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/FiscalYearSplit.h"
#include "model/Formatters.h"
#include "platform/CalendarDay.h"
#include "platform/BusyFile.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"
#include "register/RegisterView.h"
#include "register/RegisterComboEditor.h"
#include "register/RegisterTextEditor.h"
#include "register/AccountRegisterWindow.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <SQLiteCpp/SQLiteCpp.h>
#include "model/AccountInfo.h"
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <sqlite3.h>
#include <QTableView>
#include <memory>
#include <mutex>
#include <thread>

using namespace RegisterColumns;

// The register: rows and their tags, amount placement and the inverse write rule, running
// balances on both paths, loading (order, fiscal year, split rows, current-date line, a
// superseded load), in-place editing through real key events, the save checks and their
// failures, split-row protection and the account window.
class TestRegister : public QObject {
    Q_OBJECT

    std::unique_ptr<RegisterView> list;

    static qint64 addAccount(const QString& name, int type, const QDate& start = QDate(2020, 1, 1),
                             double opening = 0)
    {
        return Fixture::addAccount(name, type,
                                   {{"StartDate", QDateTime(start, {})},
                                    {"StartingBalance", opening},
                                    {"Currency", QStringLiteral("")},
                                    {"Association", QVariant()}});
    }
    static qint64 addPerson(const QString& first, const QString& last = QString())
    {
        return Fixture::addPerson(first, last);
    }
    static qint64 addTx(qint64 from, qint64 to, double amount, const QDateTime& date, qint64 attachedTo = 0,
                        qint64 payee = 0, qint64 check = 0)
    {
        return Fixture::addTransaction(from, to, amount, date,
                                       {{"FiscalYear", FiscalYearSplit::fiscalYearForDate(date)},
                                        {"TransactionAttachedTo", attachedTo},
                                        {"Payee", payee},
                                        {"CheckNumber", check},
                                        {"ExchangeRate", 1},
                                        {"Reconciled", 0}});
    }
    static QDateTime day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)); }
    static QString money(double v) { return Formatters::formatMoney(ValueText::formatAmount(v)); }

    static QVariant stored(const char* column, qint64 id) { return Fixture::transactionColumn(id, column); }

    // Loads the account and waits until its rows and balances are in.
    void load(qint64 account, bool editBlank = false)
    {
        QSignalSpy balances(list.get(), &RegisterView::balancesShown);
        list->setUpForAccount(account);
        list->loadAccount(account, true, editBlank);
        QVERIFY(balances.wait(5000));
    }
    int rowOf(qint64 id) const { return list->model()->rowOfTransaction(id); }
    int blankRow() const { return rowOf(-1); }

    void openEdit(int row, int column)
    {
        list->setListIndex(row);
        list->openCellEditor(list->transactionIDAt(row), row, column, false);
    }

private slots:
    void initTestCase()
    {
        RegisterLoadTimer::periodMs = 10;
        RegisterBalanceTimer::periodMs = 20;
        registerRegisterWindows();
    }

    void init()
    {
        TestEnv::openNewCompany();
        CurrencyRates::reset();
        Preferences::resetToDefaults();
        Preferences::confirmSavingChanges = false;
        Preferences::registerSortOrder = 0;
        FiscalYearSplit::selectedFiscalYear = 0;
        TestEnv::prompter().reset();
        list = std::make_unique<RegisterView>();
        list->resize(900, 500);
        list->show();
    }

    void cleanup()
    {
        list.reset();
        Globals::waitForBalanceWorkers();
        TestEnv::closeCompany();
    }

    // ---- rows -----------------------------------------------------------------------------

    // Names read for a whole company at once match those read one ID at a time, and a
    // company above the limit still gets every name (one ID at a time).
    void namesReadAtOnce_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("company within the limit") << 1000;
        QTest::newRow("company above the limit") << 1;
    }
    void namesReadAtOnce()
    {
        QFETCH(int, limit);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 card = addAccount(QStringLiteral("Card"), 2);
        const qint64 ann = addPerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
        const qint64 bob = addPerson(QStringLiteral("Bob"));
        const RegisterRows::RowPrefs prefs;
        RegisterRows::RowContext each(Db::conn(), bank, 0, prefs);
        RegisterRows::RowContext atOnce(Db::conn(), bank, 0, prefs);
        atOnce.readAllNames(limit);
        for (const qint64 id : {bank, rent, card, qint64(987654)}) {
            QCOMPARE(atOnce.accountName(id), each.accountName(id));
            QCOMPARE(atOnce.accountType(id), each.accountType(id));
        }
        for (const qint64 id : {ann, bob, qint64(0), qint64(987654)})
            QCOMPARE(atOnce.personName(id), each.personName(id));
        QCOMPARE(atOnce.accountName(card), QStringLiteral("Card"));
        QCOMPARE(atOnce.accountType(card), qint64(2));
        QVERIFY(!atOnce.personName(ann).isEmpty());
        QCOMPARE(atOnce.lookups().accounts.value(rent), QStringLiteral("Rent"));
        QCOMPARE(atOnce.lookups().people.value(bob), each.lookups().people.value(bob));
    }

    void amountPlacement_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("inflowing");
        QTest::addColumn<int>("column");
        QTest::addColumn<double>("shown");
        QTest::newRow("bank deposit") << 0 << 25.0 << true << 7 << 25.0;
        QTest::newRow("bank payment") << 0 << 25.0 << false << 5 << 25.0;
        QTest::newRow("bank negative in") << 0 << -25.0 << true << 5 << 25.0;
        QTest::newRow("credit card charge") << 2 << 40.0 << false << 5 << 40.0;
        QTest::newRow("asset negative out") << 7 << -3.0 << false << 7 << 3.0;
        QTest::newRow("liability in") << 8 << 100.0 << true << 5 << 100.0;
        QTest::newRow("equity out") << 9 << 100.0 << false << 7 << 100.0;
        QTest::newRow("income in") << 3 << 30.0 << true << 5 << -30.0;
        QTest::newRow("income out") << 3 << 50.0 << false << 5 << 50.0;
        QTest::newRow("payable in") << 6 << 10.0 << true << 5 << -10.0;
        QTest::newRow("expense negative out") << 4 << -10.0 << false << 5 << 10.0;
        QTest::newRow("receivable in") << 5 << 10.0 << true << 5 << 10.0;
        QTest::newRow("zero counts as positive") << 0 << 0.0 << false << 5 << 0.0;
        QTest::newRow("unknown type") << 12 << 5.0 << true << -1 << 5.0;
    }
    void amountPlacement()
    {
        QFETCH(int, type);
        QFETCH(double, amount);
        QFETCH(bool, inflowing);
        QFETCH(int, column);
        QFETCH(double, shown);
        const RegisterRows::Placement p = RegisterRows::placeAmount(type, amount, inflowing);
        QCOMPARE(p.column, column);
        if (column > 0)
            QCOMPARE(p.shown, shown);
    }

    // The fast money text is the program's money text, figure for figure.
    void moneyTextMatchesFormatter()
    {
        const RegisterRows::TextCache texts;
        const double values[] = {0,       0.5,      -0.5,    1.005,       2.675,     -2.675,  0.004,  -0.004,
                                 0.005,   1234.5,   -12,     999999.995,  1e9 + .5,  123456789.125, 0.1 + 0.2,
                                 -0.0049, 100.0,    7.999,   -1234567.891};
        for (double v : values)
            QCOMPARE(texts.money(v), money(v));
    }

    // Whatever is typed into an amount column is stored so that it reads back in that column,
    // for every account type; and a payee-only edit of a row stored from the other side keeps
    // its exact amount, its date and the direction of the money.
    void inverseWriteRule_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("otherType");
        QTest::addColumn<int>("column");
        QTest::addColumn<double>("expectedAmount");
        QTest::newRow("bank payment") << 0 << 4 << 5 << 25.0;
        QTest::newRow("bank deposit") << 0 << 3 << 7 << -25.0;
        QTest::newRow("cash deposit") << 1 << 3 << 7 << -25.0;
        QTest::newRow("card charge") << 2 << 4 << 5 << 25.0;
        QTest::newRow("card payment") << 2 << 0 << 7 << -25.0;
        QTest::newRow("income") << 3 << 0 << 5 << 25.0;
        QTest::newRow("expense") << 4 << 0 << 5 << -25.0;
        QTest::newRow("receivable") << 5 << 3 << 5 << -25.0;
        QTest::newRow("payable") << 6 << 4 << 5 << 25.0;
        QTest::newRow("asset increase") << 7 << 0 << 7 << -25.0;
        QTest::newRow("liability increase") << 8 << 0 << 7 << 25.0;
        QTest::newRow("equity decrease") << 9 << 0 << 5 << -25.0;
    }
    void inverseWriteRule()
    {
        QFETCH(int, type);
        QFETCH(int, otherType);
        QFETCH(int, column);
        QFETCH(double, expectedAmount);
        const qint64 viewed = addAccount(QStringLiteral("Viewed"), type);
        const qint64 other = addAccount(QStringLiteral("Other"), otherType);
        const qint64 ann = addPerson(QStringLiteral("Ann"));
        load(viewed);
        const int blank = blankRow();
        QVERIFY(blank >= 0);
        openEdit(blank, column);
        list->takeEditorText(QStringLiteral("25"), -1);
        openEdit(blank, Account);
        list->takeEditorText(QStringLiteral("Other"), other);
        QSignalSpy loaded(list.get(), &RegisterView::balancesShown);
        list->confirmEdit();
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QVERIFY(loaded.wait(5000));
        qint64 id = 0;
        {
            SQLite::Statement q(Db::conn(), "SELECT ID, Amount, AccountFrom, AccountTo FROM Transactions");
            QVERIFY(q.executeStep());
            id = q.getColumn(0).getInt64();
            QCOMPARE(q.getColumn(1).getDouble(), expectedAmount);
            QCOMPARE(q.getColumn(2).getInt64(), viewed);
            QCOMPARE(q.getColumn(3).getInt64(), other);
        }
        const int row = rowOf(id);
        QVERIFY(row >= 0);
        QCOMPARE(list->cellText(row, column), money(25));
        if (column == 7 || type <= 2 || type >= 7)
            QCOMPARE(list->cellText(row, column == 5 ? 7 : 5), QString());

        // A row stored from the other side, with a fraction of a cent and a date that a
        // two-digit year would move: only its payee is changed here.
        const QDateTime old(QDate(1999, 12, 31), QTime(9, 30));
        const qint64 fromOther = addTx(other, viewed, 12.345, old);
        const qint64 oldYear = stored("FiscalYear", fromOther).toLongLong();
        load(viewed);
        const int r2 = rowOf(fromOther);
        QVERIFY(r2 >= 0);
        const QString shown5 = list->cellText(r2, 5);
        const QString shown7 = list->cellText(r2, 7);
        openEdit(r2, Payee);
        list->takeEditorText(QStringLiteral("Ann"), ann);
        QVERIFY(list->hasTypedChanges);
        list->confirmEdit();
        QCOMPARE(stored("AccountFrom", fromOther).toLongLong(), viewed);
        QCOMPARE(stored("AccountTo", fromOther).toLongLong(), other);
        QCOMPARE(stored("Amount", fromOther).toDouble(), -12.345);
        QCOMPARE(stored("DateCreated", fromOther).toString(), QStringLiteral("1999-12-31 09:30:00"));
        QCOMPARE(stored("FiscalYear", fromOther).toLongLong(), oldYear);
        QCOMPARE(stored("Payee", fromOther).toLongLong(), ann);
        load(viewed);
        const int r3 = rowOf(fromOther);
        QCOMPARE(list->cellText(r3, 5), shown5);
        QCOMPARE(list->cellText(r3, 7), shown7);
    }

    void rowCellsAndTags()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 bob = addPerson(QStringLiteral("Bob"), QStringLiteral("Stone"));
        const qint64 id = addTx(bank, rent, 1234.5, day(2024, 3, 2), 0, bob, 1041);
        load(bank);
        QCOMPARE(list->listCount(), 2);
        const int r = rowOf(id);
        QCOMPARE(r, 0);
        QCOMPARE(list->cellText(r, Date), ValueText::formatDate(QDate(2024, 3, 2)));
        QCOMPARE(list->cellTag(r, Date).toBool(), true);
        QCOMPARE(list->cellTag(r, Number).toDateTime().date(), QDate(2024, 3, 2));
        QCOMPARE(list->cellText(r, Number), QStringLiteral("1041"));
        QCOMPARE(list->cellText(r, Payee), QStringLiteral("Bob Stone"));
        QCOMPARE(list->cellTag(r, Payee).toLongLong(), bob);
        QCOMPARE(list->cellText(r, Account), QStringLiteral("Rent"));
        QCOMPARE(list->cellTag(r, Account).toLongLong(), rent);
        QCOMPARE(list->cellText(r, Amount5), money(1234.5));
        QCOMPARE(list->cellText(r, Amount7), QString());
        QCOMPARE(list->cellTag(r, Currency).toString(), QStringLiteral("CU-1111"));
        // The blank entry row: last, selected, today's date and the placeholders.
        const int b = blankRow();
        QCOMPARE(b, 1);
        QCOMPARE(list->listIndex(), 1);
        QCOMPARE(list->cellText(b, Date), ValueText::formatDate(TestEnv::clock().today()));
        QCOMPARE(list->cellText(b, Payee), QStringLiteral("Payee..."));
        QCOMPARE(list->cellText(b, Account), QStringLiteral("Account..."));
        QCOMPARE(list->model()->heading(5), QStringLiteral("Payment"));
        QCOMPARE(list->model()->heading(7), QStringLiteral("Deposit"));
        QVERIFY(!list->isColumnHidden(Balance));
    }

    // A loaded row keeps its facts packed, the ones that do not fit in a table of its load:
    // every fact comes back as it went in, and the balance change reads the same.
    void packedRowsKeepEveryFact_data()
    {
        QTest::addColumn<qint64>("payee");
        QTest::addColumn<qint64>("other");
        QTest::addColumn<qint64>("check");
        QTest::addColumn<double>("tag"); // NaN: no converted figure, the amount's: the same as shown
        QTest::addColumn<int>("msec");
        QTest::addColumn<int>("currency");
        QTest::addColumn<bool>("kept");  // packed in place, nothing aside
        const double none = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("small facts") << qint64(12) << qint64(7) << qint64(1041) << none << 0 << 3 << true;
        QTest::newRow("no payee, negative check") << qint64(-1) << qint64(7) << qint64(-5) << none << 0 << 0 << true;
        QTest::newRow("converted figure of the amount itself") << qint64(12) << qint64(7) << qint64(0) << 25.5 << 0 << 3 << true;
        QTest::newRow("payee ID past 32 bits") << (qint64(1) << 32) + 7 << qint64(7) << qint64(0) << none << 0 << 3 << false;
        QTest::newRow("account ID past 32 bits") << qint64(12) << (qint64(1) << 40) << qint64(0) << none << 0 << 3 << false;
        QTest::newRow("lowest 32-bit check") << qint64(12) << qint64(7) << qint64(std::numeric_limits<qint32>::min()) << none << 0 << 3 << false;
        QTest::newRow("check past 32 bits") << qint64(12) << qint64(7) << qint64(9876543210) << none << 0 << 3 << false;
        QTest::newRow("converted figure of its own") << qint64(12) << qint64(7) << qint64(0) << 31.25 << 0 << 3 << false;
        QTest::newRow("milliseconds") << qint64(12) << qint64(7) << qint64(0) << none << 250 << 3 << false;
        QTest::newRow("currency numbered late") << qint64(12) << qint64(7) << qint64(0) << none << 0 << 4000 << false;
    }
    void packedRowsKeepEveryFact()
    {
        QFETCH(qint64, payee);
        QFETCH(qint64, other);
        QFETCH(qint64, check);
        QFETCH(double, tag);
        QFETCH(int, msec);
        QFETCH(int, currency);
        QFETCH(bool, kept);
        RowFacts f;
        f.id = (qint64(1) << 35) + 3;
        f.sortKey = 20240302120000;
        f.payee = payee;
        f.other = other;
        f.checkNumber = check;
        f.shown = 25.5;
        f.hasConvertedTag = !std::isnan(tag);
        f.convertedTag = f.hasConvertedTag ? tag : 0;
        f.msec = quint16(msec);
        f.currency = quint16(currency);
        f.amountColumn = Amount7;
        f.editable = false;
        f.splitMark = true;
        f.reconciled = true;
        f.colour = RowFacts::AccountColour + 2;
        RowExtras extras;
        extras.add(RowFacts()); // rows of the load packed before this one
        const CompactRow row = CompactRow::pack(f, extras);
        QCOMPARE(row.hasExtra, !kept);
        QCOMPARE(extras.size(), size_t(kept ? 1 : 2));
        const RowFacts back = row.facts(&extras);
        QCOMPARE(back.id, f.id);
        QCOMPARE(back.sortKey, f.sortKey);
        QCOMPARE(back.payee, payee);
        QCOMPARE(back.other, other);
        QCOMPARE(back.checkNumber, check);
        QCOMPARE(back.shown, f.shown);
        QCOMPARE(back.hasConvertedTag, f.hasConvertedTag);
        QCOMPARE(back.convertedTag, f.convertedTag);
        QCOMPARE(back.msec, f.msec);
        QCOMPARE(back.currency, f.currency);
        QCOMPARE(back.amountColumn, f.amountColumn);
        QCOMPARE(back.editable, f.editable);
        QCOMPARE(back.splitMark, f.splitMark);
        QCOMPARE(back.reconciled, f.reconciled);
        QCOMPARE(back.colour, f.colour);
        QCOMPARE(back.date(), f.date());
        for (const bool currencies : {false, true})
            for (const qint64 type : {qint64(0), qint64(2)})
                QCOMPARE(row.balanceChange(&extras, currencies, type), f.balanceChange(currencies, type));
    }

    // Cells made or edited in a large register are kept aside by row: they stay with their
    // row when rows are put in or taken out before it, and rows of many loads appended to one
    // list keep the facts their loads kept aside.
    void madeCellsAndExtrasFollowTheirRows()
    {
        RegisterModel m;
        std::vector<RegisterRow> given(4);
        for (int i = 0; i < 4; ++i) {
            given[size_t(i)].tag[ID] = qint64(100 + i);
            given[size_t(i)].text[Payee] = QStringLiteral("P%1").arg(i);
        }
        m.appendRows(std::move(given));
        m.setCellText(2, Account, QStringLiteral("edited"));
        m.insertRow(1, RegisterRow());
        QCOMPARE(m.cellText(3, Account), QStringLiteral("edited"));
        QCOMPARE(m.transactionIDAt(3), qint64(102));
        QCOMPARE(m.cellText(4, Payee), QStringLiteral("P3"));
        m.deleteRow(0);
        QCOMPARE(m.cellText(2, Account), QStringLiteral("edited"));
        QCOMPARE(m.transactionIDAt(2), qint64(102));
        QCOMPARE(m.rowOfTransaction(103), 3);
        m.removeAllRows();

        // One row a load, each with a check number too large to keep in place, more loads than
        // the list numbers apart.
        const int loads = int(CompactRow::MaxLookups) + 10;
        for (int k = 0; k < loads; ++k) {
            auto lookups = std::make_shared<RowLookups>();
            lookups->extras = std::make_shared<RowExtras>();
            RowFacts f;
            f.id = k + 1;
            f.checkNumber = (qint64(1) << 33) + k;
            f.sortKey = 20240101000000 + k;
            std::vector<CompactRow> rows{CompactRow::pack(f, *lookups->extras)};
            m.appendCompactRows(std::move(rows), lookups);
        }
        QCOMPARE(m.listCount(), loads);
        for (int k = 0; k < loads; ++k) {
            QCOMPARE(m.transactionIDAt(k), qint64(k + 1));
            QCOMPARE(m.cellText(k, Number), QString::number((qint64(1) << 33) + k));
        }
    }

    // Facts too large to keep in place (IDs and check numbers past 32 bits) show as stored,
    // loaded afresh and again in place.
    void wideFactsShowAfterALoad()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 far = (qint64(1) << 32) + 7;
        Fixture::addPerson(QStringLiteral("Far"), QStringLiteral("Away"), {{"ID", far}});
        const qint64 wide = addTx(bank, rent, 12.5, day(2024, 3, 2), 0, far, 9876543210);
        const qint64 plain = addTx(bank, rent, 3, day(2024, 3, 3), 0, 0, 17);
        load(bank);
        for (const bool again : {false, true}) {
            if (again) {
                QSignalSpy balances(list.get(), &RegisterView::balancesShown);
                list->registerAsView(false);
                list->showAccount(bank);
                QVERIFY(balances.wait(5000));
            }
            QCOMPARE(list->cellText(rowOf(wide), Payee), QStringLiteral("Far Away"));
            QCOMPARE(list->cellTag(rowOf(wide), Payee).toLongLong(), far);
            QCOMPARE(list->cellText(rowOf(wide), Number), QStringLiteral("9876543210"));
            QCOMPARE(list->cellText(rowOf(wide), Amount5), money(12.5));
            QCOMPARE(list->cellText(rowOf(plain), Number), QStringLiteral("17"));
            QCOMPARE(list->cellText(rowOf(plain), Balance), money(-15.5));
        }
    }

    void rowColours_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("otherType");
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<QString>("expected"); // a colour name or "account"
        QTest::newRow("none") << 0 << 4 << true << QStringLiteral("black");
        QTest::newRow("separator") << 1 << 4 << true << QStringLiteral("black");
        QTest::newRow("by account") << 2 << 4 << true << QStringLiteral("account");
        QTest::newRow("transfer") << 3 << 2 << true << QStringLiteral("transfer");
        QTest::newRow("payment") << 3 << 4 << true << QStringLiteral("payment");
        QTest::newRow("deposit") << 3 << 3 << false << QStringLiteral("deposit");
    }
    void rowColours()
    {
        QFETCH(int, mode);
        QFETCH(int, otherType);
        QFETCH(bool, outgoing);
        QFETCH(QString, expected);
        Preferences::registerColorMode = mode;
        Preferences::accountColors = QVector<QColor>(10, QColor(1, 2, 3));
        Preferences::accountColors[otherType] = QColor(10, 20, 30);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 other = addAccount(QStringLiteral("Other"), otherType);
        const qint64 id = outgoing ? addTx(bank, other, 5, day(2024, 1, 2)) : addTx(other, bank, 5, day(2024, 1, 2));
        load(bank);
        const QColor got = list->cellTag(rowOf(id), Reconciled).value<QColor>();
        QColor want(0, 0, 0);
        if (expected == QLatin1String("account"))
            want = QColor(10, 20, 30);
        else if (expected != QLatin1String("black"))
            want = Preferences::colorFor(expected);
        QCOMPARE(got, want);
    }

    // ---- loading --------------------------------------------------------------------------------

    void orderAndFiscalYear()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 inc = addAccount(QStringLiteral("Sales"), 3);
        const qint64 a = addTx(inc, bank, 1, day(2024, 5, 1));
        const qint64 b = addTx(inc, bank, 2, day(2023, 5, 1));
        const qint64 c = addTx(inc, bank, 3, day(2024, 5, 1)); // same day as a: ID decides
        const qint64 d = addTx(inc, bank, 4, day(2025, 1, 1));
        load(bank);
        QCOMPARE(list->listCount(), 5);
        QCOMPARE(list->transactionIDAt(0), b);
        QCOMPARE(list->transactionIDAt(1), a);
        QCOMPARE(list->transactionIDAt(2), c);
        QCOMPARE(list->transactionIDAt(3), d);
        QCOMPARE(list->transactionIDAt(4), qint64(-1));

        Preferences::registerSortOrder = 1;
        load(bank);
        QCOMPARE(list->transactionIDAt(0), qint64(-1));
        QCOMPARE(list->transactionIDAt(1), d);
        QCOMPARE(list->transactionIDAt(2), c);
        QCOMPARE(list->transactionIDAt(3), a);
        QCOMPARE(list->transactionIDAt(4), b);
        QCOMPARE(list->listIndex(), 0);

        FiscalYearSplit::selectedFiscalYear = 2024;
        load(bank);
        QCOMPARE(list->listCount(), 3);
        QCOMPARE(list->transactionIDAt(1), c);
        QCOMPARE(list->transactionIDAt(2), a);
    }

    void splitRows()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        const qint64 fees = addAccount(QStringLiteral("Fees"), 4);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        // Three lines into the bank: one row with the total.
        const qint64 first = addTx(sales, bank, 10, day(2024, 2, 1), -2);
        addTx(sales, bank, 20, day(2024, 2, 1), first);
        addTx(fees, bank, 30, day(2024, 2, 1), first);
        // A first line out of Rent whose other line touches Fees only.
        const qint64 first2 = addTx(bank, rent, 7, day(2024, 2, 2), -2);
        const qint64 line2 = addTx(bank, fees, 8, day(2024, 2, 2), first2);
        // A first line whose lines were deleted: a plain, editable row.
        const qint64 lonely = addTx(sales, bank, 5, day(2024, 2, 3), -2);
        load(bank);
        QCOMPARE(list->listCount(), 4); // the attached lines give no rows of their own
        const int r = rowOf(first);
        QCOMPARE(list->cellText(r, Amount7), money(60));
        QCOMPARE(list->cellText(r, Account), QStringLiteral("Sales [split]"));
        QCOMPARE(list->cellTag(r, Date).toBool(), false);
        QCOMPARE(list->cellText(rowOf(first2), Amount5), money(15));
        QCOMPARE(list->cellTag(rowOf(lonely), Date).toBool(), true);
        QCOMPARE(list->cellText(rowOf(lonely), Account), QStringLiteral("Sales"));

        // From Fees: the further line of a first line that does not touch Fees shows on its own.
        load(fees);
        const int own = rowOf(line2);
        QVERIFY(own >= 0);
        QCOMPARE(list->cellText(own, Account), QStringLiteral("Bank [split]"));
        QCOMPARE(list->cellText(own, Amount5), money(8));
        QCOMPARE(list->cellTag(own, Date).toBool(), false);
        QCOMPARE(rowOf(first), -1);
        // From Rent: the first line with a further line elsewhere is a split row, its own amount.
        load(rent);
        QCOMPARE(list->cellText(rowOf(first2), Account), QStringLiteral("Bank [split]"));
        QCOMPARE(list->cellTag(rowOf(first2), Date).toBool(), false);
        QCOMPARE(list->cellText(rowOf(first2), Amount5), money(7));

        // The one-row reload reads the same total.
        load(bank);
        list->model()->setCellText(rowOf(first), Amount7, QStringLiteral("x"));
        list->reloadTransactionRow(first, false);
        QCOMPARE(list->cellText(rowOf(first), Amount7), money(60));

        // Rows of one line and rows of several lines take their places by date together.
        const qint64 plain = addTx(sales, bank, 1, day(2024, 2, 1).addSecs(3600));
        load(bank);
        QCOMPARE(list->transactionIDAt(0), first);
        QCOMPARE(list->transactionIDAt(1), plain);
        QCOMPARE(list->transactionIDAt(2), first2);
        QCOMPARE(list->transactionIDAt(3), lonely);
    }

    void currentDateLine_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("expectedIndex");
        // Rows: yesterday, today 00:30, tomorrow 00:00, next week; clock 2026-06-15.
        QTest::newRow("oldest first") << 0 << 1;
        QTest::newRow("newest first") << 1 << 2;
    }
    void currentDateLine()
    {
        QFETCH(int, order);
        QFETCH(int, expectedIndex);
        Preferences::registerSortOrder = order;
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 inc = addAccount(QStringLiteral("Sales"), 3);
        const QDate today = TestEnv::clock().today();
        addTx(inc, bank, 1, QDateTime(today.addDays(-1), QTime(12, 0)));
        addTx(inc, bank, 1, QDateTime(today, QTime(0, 30)));
        addTx(inc, bank, 1, QDateTime(today.addDays(1), QTime(0, 0)));
        addTx(inc, bank, 1, QDateTime(today.addDays(7), QTime(0, 0)));
        load(bank);
        QCOMPARE(list->currentDateLineRow, qint64(expectedIndex));
    }

    void supersededLoad()
    {
        const qint64 a = addAccount(QStringLiteral("A"), 0);
        const qint64 b = addAccount(QStringLiteral("B"), 0);
        const qint64 inc = addAccount(QStringLiteral("Sales"), 3);
        Db::conn().exec("BEGIN");
        for (int i = 0; i < 3000; ++i)
            addTx(inc, a, 1, day(2024, 1, 1).addSecs(i));
        Db::conn().exec("COMMIT");
        const qint64 onlyB = addTx(inc, b, 2, day(2024, 1, 1));
        QSignalSpy done(list.get(), &RegisterView::balancesShown);
        list->setUpForAccount(a);
        list->loadAccount(a, true, false);
        list->setUpForAccount(b);
        list->loadAccount(b, true, false);
        QVERIFY(done.wait(5000));
        QTest::qWait(100);
        QCOMPARE(done.count(), 1);
        QCOMPARE(list->listCount(), 2);
        QCOMPARE(list->transactionIDAt(0), onlyB);
        QCOMPARE(list->cellText(0, Balance), money(2));
    }

    void failedLoadIsShown()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        Db::conn().exec("ALTER TABLE Transactions RENAME TO Gone");
        QSignalSpy rows(list.get(), &RegisterView::rowsLoaded);
        list->setUpForAccount(bank);
        list->loadAccount(bank, true, false);
        QVERIFY(rows.wait(5000));
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QCOMPARE(list->listCount(), 1); // the blank entry row
        QVERIFY(!list->loader()->isRunning());
    }

    // A rollback on the shared connection in the middle of the loader's read aborts it; the
    // register reads the account again, says nothing, and ends with every row.
    void rollbackDuringLoadReloads()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 inc = addAccount(QStringLiteral("Sales"), 3);
        const int rows = 40000;
        Db::conn().exec("BEGIN");
        for (int i = 0; i < rows; ++i)
            addTx(inc, bank, 1, day(2024, 1, 1).addSecs(i));
        Db::conn().exec("COMMIT");
        list->setUpForAccount(bank);

        // The progress handler tells when the loader's thread is inside its read (not another
        // worker's, such as a balance pass of the attempt before).
        // Each attempt waits for another number of its steps, so that some attempt lands inside
        // the read of the rows rather than between the loader's statements.
        static std::atomic<bool> loaderReading;
        static std::atomic<QThread*> loaderThread;
        static std::atomic<int> loaderSteps;
        static std::atomic<int> stepsWanted;
        loaderReading = false;
        sqlite3* handle = Db::conn().getHandle();
        bool aborted = false;
        for (int attempt = 0; attempt < 20 && !aborted; ++attempt) { // a busy machine may need several
            loaderReading = false;
            loaderThread = nullptr;
            loaderSteps = 0;
            stepsWanted = 1 + (attempt * 37) % 200;
            // Only a rolled-back change of the schema aborts statements that only read.
            Db::conn().exec("BEGIN");
            Db::conn().exec("CREATE TABLE Scratch (a INTEGER)");
            sqlite3_progress_handler(
                handle, 200,
                [](void*) {
                    if (QThread::currentThread() == loaderThread.load() && ++loaderSteps >= stepsWanted)
                        loaderReading = true;
                    return 0;
                },
                nullptr);
            QSignalSpy started(list.get(), &RegisterView::loadStarted);
            QSignalSpy shown(list.get(), &RegisterView::balancesShown);
            list->loadAccount(bank, true, false);
            loaderThread = list->loader();
            QElapsedTimer wait;
            wait.start();
            while (!loaderReading && wait.elapsed() < 5000)
                QThread::yieldCurrentThread();
            sqlite3_progress_handler(handle, 0, nullptr, nullptr);
            Db::conn().exec("ROLLBACK");
            QVERIFY(shown.wait(10000));
            QCOMPARE(list->listCount(), rows + 1);
            QCOMPARE(TestEnv::prompter().messages().size(), 0);
            aborted = started.count() == 2;
        }
        QVERIFY2(aborted, "the rollback never came while the loader was reading");
        QVERIFY(!list->IsLoading());
        // Rows built batch by batch still come in display order.
        for (int r = 1; r < rows; ++r)
            QVERIFY(list->transactionIDAt(r - 1) < list->transactionIDAt(r));
    }

    // An account without a start date (as imported accounts come) counts every dated row in its
    // running balances, as in its balance, in either display order and on every path; the
    // register still says that its balance pass is over.
    void noStartDateCountsEveryRow_data()
    {
        QTest::addColumn<int>("order");
        QTest::newRow("oldest first") << 0;
        QTest::newRow("newest first") << 1;
    }
    void noStartDateCountsEveryRow()
    {
        QFETCH(int, order);
        Preferences::registerSortOrder = order;
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 inc = addAccount(QStringLiteral("Sales"), 3);
        Db::conn().exec("UPDATE Accounts SET StartDate = NULL, StartingBalance = 10");
        const qint64 a = addTx(inc, bank, 5, day(2001, 1, 1));
        const qint64 b = addTx(bank, inc, 2, day(2024, 1, 1));
        QSignalSpy rowsIn(list.get(), &RegisterView::rowsLoaded);
        load(bank);
        QCOMPARE(rowsIn.count(), 1);
        QVERIFY(!list->IsLoading());
        auto check = [&] {
            QCOMPARE(list->cellText(rowOf(a), Balance), money(15));
            QCOMPARE(list->cellText(rowOf(b), Balance), money(13));
            QVERIFY(list->model()->cellBold(rowOf(b), Balance));
            QVERIFY(!list->model()->cellBold(rowOf(a), Balance));
        };
        check();
        for (int i = 0; i < list->listCount(); ++i)
            list->model()->setCellText(i, Balance, QString());
        list->recalculateBalances();
        check();
        const int threshold = RegisterView::threadedBalanceThreshold;
        RegisterView::threadedBalanceThreshold = 0;
        for (int i = 0; i < list->listCount(); ++i)
            list->model()->setCellText(i, Balance, QString());
        QSignalSpy shown(list.get(), &RegisterView::balancesShown);
        list->recalculateBalances();
        RegisterView::threadedBalanceThreshold = threshold;
        QVERIFY(shown.wait(5000));
        check();
    }

    // With the timers at their real periods, the rows and the running balances arrive as soon
    // as their workers end: well before the balance timer's first 1,250 ms tick.
    void balancesArriveBeforeTheBalanceTick()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, QDate(2020, 1, 1), 100);
        const qint64 inc = addAccount(QStringLiteral("Sales"), 3);
        Db::conn().exec("BEGIN");
        for (int i = 0; i < 200; ++i)
            addTx(inc, bank, 1, day(2024, 1, 1).addDays(i));
        Db::conn().exec("COMMIT");
        const int loadInterval = RegisterLoadTimer::periodMs;
        const int balanceInterval = RegisterBalanceTimer::periodMs;
        RegisterLoadTimer::periodMs = 250;
        RegisterBalanceTimer::periodMs = 1250;
        QSignalSpy rowsIn(list.get(), &RegisterView::rowsLoaded);
        QSignalSpy balancesIn(list.get(), &RegisterView::balancesShown);
        QElapsedTimer clock;
        clock.start();
        list->setUpForAccount(bank);
        list->loadAccount(bank, true, false);
        const bool arrived = balancesIn.wait(5000);
        const qint64 ms = clock.elapsed();
        RegisterLoadTimer::periodMs = loadInterval;
        RegisterBalanceTimer::periodMs = balanceInterval;
        QVERIFY(arrived);
        QVERIFY2(ms < 1000, qPrintable(QStringLiteral("balances after %1 ms").arg(ms)));
        QCOMPARE(rowsIn.count(), 1);
        const int last = list->listCount() - 2; // the blank entry row is last
        QCOMPARE(list->cellText(last, Balance), money(300));
        QVERIFY(list->model()->cellBold(last, Balance));
    }
    // ---- balances ---------------------------------------------------------------------------------

    void balances_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("expected"); // oldest first
        QTest::newRow("bank oldest first") << 0 << 0 << QStringList{money(1100), money(1070), money(1075)};
        QTest::newRow("bank newest first") << 0 << 1 << QStringList{money(1100), money(1070), money(1075)};
        QTest::newRow("credit card") << 2 << 0 << QStringList{money(900), money(930), money(925)};
    }
    void balances()
    {
        QFETCH(int, type);
        QFETCH(int, order);
        QFETCH(QStringList, expected);
        Preferences::registerSortOrder = order;
        const qint64 acct = addAccount(QStringLiteral("Acct"), type, QDate(2024, 1, 1), 1000);
        const qint64 other = addAccount(QStringLiteral("Other"), 7);
        const qint64 early = addTx(other, acct, 500, day(2023, 12, 31)); // before the start date
        const qint64 d1 = addTx(other, acct, 100, day(2024, 1, 1));
        const qint64 p1 = addTx(acct, other, 30, day(2024, 1, 2));
        const qint64 d2 = addTx(other, acct, 5, day(2024, 1, 3));
        load(acct);
        auto check = [&] {
            QCOMPARE(list->cellText(rowOf(early), Balance), QString());
            QCOMPARE(list->cellText(rowOf(d1), Balance), expected.at(0));
            QCOMPARE(list->cellText(rowOf(p1), Balance), expected.at(1));
            QCOMPARE(list->cellText(rowOf(d2), Balance), expected.at(2));
            QCOMPARE(list->cellText(blankRow(), Balance), QString());
            int bold = 0;
            for (int i = 0; i < list->listCount(); ++i)
                bold += list->model()->cellBold(i, Balance) ? 1 : 0;
            QCOMPARE(bold, 1);
            QVERIFY(list->model()->cellBold(rowOf(d2), Balance));
        };
        check();
        // The immediate path gives the same figures.
        for (int i = 0; i < list->listCount(); ++i)
            list->model()->setCellText(i, Balance, QString());
        list->recalculateBalances();
        check();
        // And so does the worker path taken on large registers.
        const int threshold = RegisterView::threadedBalanceThreshold;
        const int slice = RegisterView::balanceSliceRows;
        RegisterView::threadedBalanceThreshold = 0;
        RegisterView::balanceSliceRows = 2; // the cells are copied over several turns
        for (int i = 0; i < list->listCount(); ++i)
            list->model()->setCellText(i, Balance, QString());
        QSignalSpy shown(list.get(), &RegisterView::balancesShown);
        list->recalculateBalances();
        RegisterView::threadedBalanceThreshold = threshold;
        RegisterView::balanceSliceRows = slice;
        QVERIFY(shown.wait(5000));
        check();
    }

    // A balance is a sum, not bound by the largest amount of one row: the Balance column widens
    // to show it whole, and the deposit column its largest figure. At the main window's first
    // size (567 wide) the Payee and Account columns still keep about twelve characters (the
    // type gets smaller), and the Balance column lies inside the list, not under its scroll bar.
    void largeBalancesAndNarrowRegister_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 900;
        QTest::newRow("first-start size") << 567;
    }
    void largeBalancesAndNarrowRegister()
    {
        QFETCH(int, width);
        list->resize(width, 431);
        const qint64 acct = addAccount(QStringLiteral("Acct"), 0, QDate(2024, 1, 1), 0);
        const qint64 other = addAccount(QStringLiteral("Other"), 7);
        for (int i = 0; i < 9; ++i)
            addTx(other, acct, 999999999.99, day(2024, 1, 1 + i));
        load(acct);
        QString widest;
        for (int i = 0; i < list->listCount(); ++i)
            if (list->cellText(i, Balance).size() > widest.size())
                widest = list->cellText(i, Balance);
        QVERIFY2(widest.size() > money(-999999999.99).size(), qPrintable(widest));
        QHeaderView* header = list->horizontalHeader();
        QVERIFY2(QFontMetrics(list->font()).horizontalAdvance(widest) + 6 <= header->sectionSize(Balance),
                 qPrintable(QString::number(header->sectionSize(Balance))));
        const int readable = QFontMetrics(list->font()).averageCharWidth() * 12;
        for (int c : {int(Payee), int(Account)})
            QVERIFY2(header->sectionSize(c) >= readable,
                     qPrintable(QStringLiteral("column %1 is %2 px").arg(c).arg(header->sectionSize(c))));
        QVERIFY2(QFontMetrics(list->font()).horizontalAdvance(money(999999999.99)) + 6 <= header->sectionSize(Amount7),
                 qPrintable(QString::number(header->sectionSize(Amount7))));
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        QVERIFY2(list->columnViewportPosition(Balance) + header->sectionSize(Balance) <= list->viewport()->width(),
                 qPrintable(QStringLiteral("%1 + %2 > %3")
                                .arg(list->columnViewportPosition(Balance))
                                .arg(header->sectionSize(Balance))
                                .arg(list->viewport()->width())));
    }

    // The amount and balance columns are as wide as the figures the account shows, not as the
    // largest a row may hold: a register of small figures leaves that room to Payee and Account,
    // and a figure stored later (a larger payment typed in) widens its column once it is saved.
    void figureColumnsFollowTheFigures()
    {
        list->resize(567, 431);
        const qint64 acct = addAccount(QStringLiteral("Acct"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 id = addTx(acct, rent, 12.5, day(2024, 1, 1));
        load(acct);
        QHeaderView* header = list->horizontalHeader();
        const int small = header->sectionSize(Amount5);
        const int payee = header->sectionSize(Payee);
        QVERIFY2(small <= 80, qPrintable(QString::number(small)));
        const QString large = money(987654321.5);
        QVERIFY(QFontMetrics(list->font()).horizontalAdvance(large) + 6 > small);
        openEdit(rowOf(id), Amount5);
        typeText(QStringLiteral("987654321.50"));
        press(Qt::Key_Return);
        QTRY_COMPARE(stored("Amount", id).toDouble(), 987654321.5);
        QTRY_VERIFY(list->cellText(rowOf(id), Balance) == money(-987654321.5));
        QTRY_VERIFY(QFontMetrics(list->font()).horizontalAdvance(large) + 6 <= header->sectionSize(Amount5));
        QVERIFY(header->sectionSize(Payee) < payee);
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        QVERIFY(list->columnViewportPosition(Balance) + header->sectionSize(Balance) <= list->viewport()->width());
    }

    // With currencies on, a row in another currency shows its own figure and counts with the
    // figure converted into the account's currency, on both paths.
    void convertedBalances()
    {
        CurrencyRates::setCurrencies(
            {{QStringLiteral("CU-1111"), QStringLiteral("$"), QStringLiteral("USD"), ValueText::storedNumberText(1)},
             {QStringLiteral("CU-2"), QStringLiteral("E"), QStringLiteral("EUR"), ValueText::storedNumberText(2)}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
        CurrencyRates::setCurrenciesEnabled(true);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 inc = addAccount(QStringLiteral("Sales"), 3);
        const qint64 id = addTx(inc, bank, 10, day(2024, 1, 1));
        Db::conn().exec("UPDATE Transactions SET Currency = 'CU-2', ExchangeRate = 2");
        load(bank);
        const int r = rowOf(id);
        QCOMPARE(list->cellText(r, Amount7), money(10));
        QCOMPARE(list->cellTag(r, Amount7).toDouble(), 20.0);
        QCOMPARE(list->cellText(r, Currency), QStringLiteral("EUR"));
        QCOMPARE(list->cellText(r, Balance), money(20));
        list->model()->setCellText(r, Balance, QString());
        list->recalculateBalances();
        QCOMPARE(list->cellText(r, Balance), money(20));
        CurrencyRates::reset();
    }

    // ---- editing ---------------------------------------------------------------------------------

    void typingThroughKeys()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        load(bank);
        const int blank = blankRow();
        // A press on the payment cell opens the text editor there.
        const QRect cell = list->visualRect(list->model()->index(blank, Amount5));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(list->isEditing);
        QCOMPARE(list->currentEditColumn, qint64(Amount5));
        QVERIFY(list->textEditor->isVisible());
        QTest::keyClicks(list->textEditor, QStringLiteral("12"));
        QCOMPARE(list->cellText(blank, Amount5), money(12));
        QVERIFY(list->hasTypedChanges);
        // Tab moves to the date (the row's amount lies in the payment column).
        QTest::keyClick(list->textEditor, Qt::Key_Tab);
        QCOMPARE(list->currentEditColumn, qint64(Date));
        QTest::keyClick(list->textEditor, Qt::Key_Backtab);
        QCOMPARE(list->currentEditColumn, qint64(Amount5));
        // Typing in the deposit column empties the payment column.
        list->openCellEditor(-1, blank, Amount7, false);
        QTest::keyClicks(list->textEditor, QStringLiteral("3"));
        QCOMPARE(list->cellText(blank, Amount5), QString());
        QCOMPARE(list->cellText(blank, Amount7), money(3));
        // The account through the combo editor, then Enter stores the row.
        list->openCellEditor(-1, blank, Account, false);
        QVERIFY(list->comboEditor->isVisible());
        QTest::keyClicks(list->comboEditor->lineEdit(), QStringLiteral("Re"));
        QCOMPARE(list->cellTag(blank, Account).toLongLong(), rent);
        QCOMPARE(list->cellText(blank, Account), QStringLiteral("Rent"));
        QSignalSpy reloaded(list.get(), &RegisterView::balancesShown);
        press(Qt::Key_Return);
        QVERIFY(reloaded.wait(5000));
        SQLite::Statement q(Db::conn(), "SELECT Amount, AccountFrom, AccountTo, DateCreated FROM Transactions");
        QVERIFY(q.executeStep());
        QCOMPARE(q.getColumn(0).getDouble(), -3.0);
        QCOMPARE(q.getColumn(1).getInt64(), bank);
        QCOMPARE(q.getColumn(2).getInt64(), rent);
        QVERIFY(!q.getColumn(3).isNull());
        // After storing a new row the register is loaded again with the date of the new blank
        // entry row open.
        QVERIFY(list->isEditing);
        QCOMPARE(list->editedTransactionID, qint64(-1));
        QCOMPARE(list->currentEditColumn, qint64(Date));
    }

    // Keys go where Qt puts them: to the focused widget, whatever part of an editor it is.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, key, modifiers);
    }
    static void typeText(const QString& text)
    {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClicks(focus, text);
    }
    void clickCell(RegisterView* reg, int row, int column)
    {
        const QRect cell = reg->visualRect(reg->model()->index(row, column));
        QTest::mouseClick(reg->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // A new row typed from the keyboard alone, cell by cell, in the bare register and in an
    // account window (where Tab leaving the register would land on its buttons).
    void keyboardEntersNewRow_data()
    {
        QTest::addColumn<bool>("accountWindow");
        QTest::newRow("register") << false;
        QTest::newRow("account window") << true;
    }
    void keyboardEntersNewRow()
    {
        QFETCH(bool, accountWindow);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 rob = addPerson(QStringLiteral("Rob"));
        RegisterView* reg = list.get();
        if (accountWindow) {
            list->hide();
            Globals::openAccountInNewWindow(bank);
            AccountRegisterWindow* win = AccountRegisterWindow::find(bank);
            QVERIFY(win);
            reg = win->registerView;
            QTRY_VERIFY(!reg->IsLoading());
            QTRY_VERIFY(reg->model()->rowOfTransaction(-1) >= 0);
        } else {
            load(bank);
        }
        QWidget* window = reg->window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        const int blank = reg->model()->rowOfTransaction(-1);
        clickCell(reg, blank, Date);
        QCOMPARE(QApplication::focusWidget(), reg->textEditor);
        typeText(QStringLiteral("3/4/2024"));
        press(Qt::Key_Tab);
        QCOMPARE(reg->currentEditColumn, qint64(Number));
        typeText(QStringLiteral("101"));
        press(Qt::Key_Tab);
        QCOMPARE(reg->currentEditColumn, qint64(Payee));
        QVERIFY(reg->comboEditor->isAncestorOf(QApplication::focusWidget())
                || QApplication::focusWidget() == reg->comboEditor);
        typeText(QStringLiteral("Rob"));
        press(Qt::Key_Tab);
        QCOMPARE(reg->currentEditColumn, qint64(Account));
        typeText(QStringLiteral("Rent"));
        // Shift+Tab goes back and Tab forth again, the typed names staying in their cells.
        press(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(reg->currentEditColumn, qint64(Payee));
        press(Qt::Key_Tab);
        QCOMPARE(reg->currentEditColumn, qint64(Account));
        press(Qt::Key_Tab);
        QCOMPARE(reg->currentEditColumn, qint64(Amount5));
        QCOMPARE(QApplication::focusWidget(), reg->textEditor);
        typeText(QStringLiteral("12.50"));
        QSignalSpy reloaded(reg, &RegisterView::rowsLoaded);
        press(Qt::Key_Return);
        QVERIFY(reloaded.wait(5000));
        QCOMPARE(Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt(), 1);
        const qint64 id = Db::conn().execAndGet("SELECT MAX(ID) FROM Transactions").getInt64();
        QCOMPARE(stored("AccountFrom", id).toLongLong(), bank);
        QCOMPARE(stored("AccountTo", id).toLongLong(), rent);
        QCOMPARE(stored("Payee", id).toLongLong(), rob);
        QCOMPARE(stored("CheckNumber", id).toLongLong(), qint64(101));
        QCOMPARE(stored("Amount", id).toDouble(), 12.5);
        QCOMPARE(Db::parseStoredDate(stored("DateCreated", id).toString()).date(), QDate(2024, 3, 4));
        // The focus stays in the register, on the new entry row.
        QTRY_VERIFY(reg->isEditing);
        QVERIFY(reg->isAncestorOf(QApplication::focusWidget()));
        if (accountWindow)
            window->close();
    }

    // Escape in the Payee cell ends the edit and puts the row back; the focus stays.
    void escapeInPayeeCell()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        addPerson(QStringLiteral("Rob"));
        load(bank);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        const int blank = blankRow();
        clickCell(list.get(), blank, Payee);
        typeText(QStringLiteral("Ro"));
        QCOMPARE(list->cellText(blank, Payee), QStringLiteral("Rob"));
        press(Qt::Key_Escape);
        QVERIFY(!list->isEditing);
        QCOMPARE(list->cellText(blank, Payee), QStringLiteral("Payee..."));
        QVERIFY(!list->comboEditor->isVisible());
        QCOMPARE(QApplication::focusWidget(), list.get());
    }

    // What is typed and does not read stays in the cell as typed and is refused on saving,
    // from the keyboard; nothing is stored.
    void badInputRefused_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString date = QStringLiteral("The date of this transaction cannot be read.");
        for (const char* t : {"2/30/2024", "2/29/2025", "13/1/2026", "0/0/0"})
            QTest::addRow("date %s", t) << int(Date) << QString::fromLatin1(t)
                                        << QStringLiteral("The date \"%1\" does not exist.").arg(QLatin1String(t));
        QTest::addRow("date abc") << int(Date) << QStringLiteral("abc") << date;
        const QStringList amounts{QStringLiteral("12abc34"), QStringLiteral("1,2,3.4.5"), QStringLiteral("1e308"),
                                  QStringLiteral("1,2,3"), QStringLiteral("12,50"), QStringLiteral(",5")};
        for (const QString& a : amounts)
            QTest::addRow("amount %s", qPrintable(a.left(20)))
                << int(Amount5) << a << QStringLiteral("The amount \"%1\" cannot be read.").arg(a);
        const QStringList tooLarge{QString(400, QLatin1Char('9')), QStringLiteral("10000000000000"),
                                   QStringLiteral("1,000,000,000.00")};
        for (const QString& a : tooLarge)
            QTest::addRow("too large %s", qPrintable(a.left(20)))
                << int(Amount5) << a << QStringLiteral("The amount \"%1\" is too large.").arg(a);
        QTest::addRow("date with a year out of range") << int(Date) << QStringLiteral("1/5/1234")
                                                       << QStringLiteral("The year 1234 is out of range.");
        // Stored as typed or not at all: a zero amount is no row, a check number no whole number.
        const QString noAmount = QStringLiteral("Please enter an Amount.");
        QTest::addRow("payment -0") << int(Amount5) << QStringLiteral("-0") << noAmount;
        QTest::addRow("deposit 0") << int(Amount7) << QStringLiteral("0") << noAmount;
        QTest::addRow("payment 0.004") << int(Amount5) << QStringLiteral("0.004") << noAmount;
        for (const char* t : {"Acme Supplies", "12.9", "99999999999999999999"})
            QTest::addRow("number %s", t) << int(Number) << QString::fromLatin1(t)
                                          << QStringLiteral("The check number \"%1\" cannot be read.").arg(QLatin1String(t));
    }
    void badInputRefused()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        load(bank);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        const int blank = blankRow();
        openEdit(blank, Account);
        list->takeEditorText(QStringLiteral("Rent"), rent);
        openEdit(blank, Amount5);
        list->takeEditorText(QStringLiteral("5"), -1);
        clickCell(list.get(), blank, column);
        QCOMPARE(list->currentEditColumn, qint64(column));
        typeText(typed);
        press(Qt::Key_Tab); // the edit moves on; the save on Return comes back to the cell
        QVERIFY(list->currentEditColumn != column);
        press(Qt::Key_Return);
        QCOMPARE(TestEnv::prompter().lastMessage(), message);
        // An amount cell shows a figure that reads as money text ("-0" as 0.00).
        const QString shown = column == Number || column == Date ? typed : ValueText::amountCellText(typed);
        QCOMPARE(list->cellText(blank, column), shown);
        QVERIFY(list->isEditing);
        QCOMPARE(list->currentEditColumn, qint64(column));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list->textEditor));
        QCOMPARE(list->textEditor->selectedText(), shown); // typing replaces it
        // A second Return is refused the same way; moving away does not save either.
        press(Qt::Key_Return);
        press(Qt::Key_Up);
        press(Qt::Key_Tab);
        QCOMPARE(list->cellText(blank, column), shown);
        QCOMPARE(Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt(), 0);
    }

    // Cancel on a question about the row opens the cell the question was about, its text
    // selected, so that what is typed next replaces it; nothing is stored.
    void cancelSelectsTheCellAskedAbout_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("shown");
        QTest::newRow("payee not on file") << "There is no Payee named \"Stranger\"." << int(Payee) << "Stranger";
        QTest::newRow("account not on file") << "There is no Account named \"Nowhere\"." << int(Account)
                                             << "Nowhere";
        QTest::newRow("check number used") << "The check number \"1001\" has already been used for this Account."
                                           << int(Number) << "1001";
        QTest::newRow("before the start date")
            << "This transaction is dated before the start date of the account \"Bank\" (1/1/2024)." << int(Date)
            << "12/31/2023";
        QTest::newRow("save question") << "Would you like to save the changes to this Transaction?" << int(Amount5)
                                       << money(5);
    }
    void cancelSelectsTheCellAskedAbout()
    {
        QFETCH(QString, question);
        QFETCH(int, column);
        QFETCH(QString, shown);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, QDate(2024, 1, 1));
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        addTx(bank, rent, 10, day(2024, 1, 5), 0, 0, 1001);
        load(bank);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        const int blank = blankRow();
        // Every cell reads; only the one the question is about asks.
        openEdit(blank, Date);
        list->takeEditorText(column == Date ? shown : QStringLiteral("2/1/2024"), -1);
        openEdit(blank, Number);
        list->takeEditorText(column == Number ? shown : QString(), -1);
        openEdit(blank, Payee);
        list->takeEditorText(column == Payee ? shown : QString(), -1);
        openEdit(blank, Account);
        list->takeEditorText(column == Account ? shown : QStringLiteral("Rent"), column == Account ? -1 : rent);
        Preferences::confirmSavingChanges = column == Amount5;
        clickCell(list.get(), blank, Amount5);
        typeText(QStringLiteral("5"));
        press(Qt::Key_Return);
        QCOMPARE(TestEnv::prompter().lastMessage(), question); // answered Cancel
        QVERIFY(list->isEditing);
        QCOMPARE(list->currentEditColumn, qint64(column));
        QCOMPARE(list->cellText(blank, column), shown);
        QWidget* focus = QApplication::focusWidget();
        auto* edit = focus == list->comboEditor ? list->comboEditor->lineEdit() : qobject_cast<QLineEdit*>(focus);
        QVERIFY(edit && (edit == list->textEditor || list->comboEditor->isAncestorOf(edit)));
        QCOMPARE(edit->selectedText(), shown);
        QCOMPARE(Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt(), 1);
    }

    // A row whose save was refused (the file busy while the names were typed or at the save,
    // read-only, the write itself failing) and saved again once the file takes it stores the
    // person and the account its cells show, looked up on file at that save, and nothing
    // before. The message boxes are those a user sees, answered by keys; the other program lets
    // go while the message is up, as a user waits for it, so the cell opens again on a file that
    // reads.
    void savedAfterRefusedSaveStoresTypedNames_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("withPayee");
        QTest::addColumn<QString>("message");
        const QString busy = QStringLiteral("Database Error: The company file is locked by another program.");
        QTest::newRow("busy while typed") << "busy" << true << busy;
        QTest::newRow("busy while typed, account alone") << "busy" << false << busy;
        QTest::newRow("busy at the save") << "locked" << true << busy;
        QTest::newRow("read-only at the save") << "read-only" << true
                                               << "Database Error: The company file is open for viewing only.";
        QTest::newRow("write failed") << "trigger" << true << "Database Error: 19";
    }
    void savedAfterRefusedSaveStoresTypedNames()
    {
        QFETCH(QString, refusal);
        QFETCH(bool, withPayee);
        QFETCH(QString, message);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 hugo = addPerson(QStringLiteral("Hugo"), QStringLiteral("Price"));
        load(bank);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        Preferences::confirmSavingChanges = true;
        Prompter::install(nullptr);
        const auto restore = qScopeGuard([] { Prompter::install(&TestEnv::prompter()); });
        std::unique_ptr<TestEnv::OtherProgramLock> lock;
        if (refusal == QLatin1String("busy"))
            lock = std::make_unique<TestEnv::OtherProgramLock>();
        const int blank = blankRow();
        const QString payee = withPayee ? QStringLiteral("Hugo Price") : QStringLiteral("Payee...");
        clickCell(list.get(), blank, withPayee ? Payee : Account);
        if (withPayee) {
            typeText(payee);
            press(Qt::Key_Tab);
        }
        typeText(QStringLiteral("Rent"));
        press(Qt::Key_Tab);
        QCOMPARE(list->currentEditColumn, qint64(Amount5));
        typeText(QStringLiteral("4.56"));
        if (refusal == QLatin1String("locked"))
            lock = std::make_unique<TestEnv::OtherProgramLock>();
        else if (refusal == QLatin1String("read-only"))
            TestEnv::reopenCompany(SQLite::OPEN_READONLY);
        else if (refusal == QLatin1String("trigger"))
            Db::conn().exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON Transactions "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        // The refusal's message: the other program lets go while it is up; a while later OK.
        QStringList seen;
        QElapsedTimer shown;
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (!shown.isValid()) {
                seen << box->text();
                if (box->text().startsWith(QLatin1String("Database Error")))
                    lock.reset();
                shown.start();
            } else if (shown.elapsed() > 2 * BusyFile::checkIntervalMs && QApplication::focusWidget()) {
                shown.invalidate();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            }
        });
        answer.start();
        press(Qt::Key_Return);
        answer.stop();
        QVERIFY(!seen.isEmpty());
        QVERIFY2(seen.last().startsWith(message), qPrintable(seen.last()));
        QVERIFY(list->isEditing);
        QCOMPARE(list->cellText(blank, Payee), payee);
        QCOMPARE(list->cellText(blank, Account), QStringLiteral("Rent"));
        if (refusal == QLatin1String("read-only"))
            TestEnv::reopenCompany(SQLite::OPEN_READWRITE);
        else if (refusal == QLatin1String("trigger"))
            Db::conn().exec("DROP TRIGGER temp.refuse");
        QCOMPARE(Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt(), 0);
        // Back in the window, the edit where the refusal left it: Return, and Return saves.
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        QTRY_VERIFY(!BusyFile::isWaiting(list->comboEditor));
        QVERIFY(list->isEditing);
        ModalAnswerer answerer;
        QSignalSpy reloaded(list.get(), &RegisterView::rowsLoaded);
        press(Qt::Key_Return);
        QVERIFY(reloaded.wait(5000));
        QCOMPARE(answerer.seen, QStringList{QStringLiteral("Would you like to save the changes to this Transaction?")});
        QCOMPARE(Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt(), 1);
        const qint64 id = Db::conn().execAndGet("SELECT MAX(ID) FROM Transactions").getInt64();
        QCOMPARE(stored("Payee", id).toLongLong(), withPayee ? hugo : 0);
        QCOMPARE(stored("AccountTo", id).toLongLong(), rent);
        QCOMPARE(stored("Amount", id).toDouble(), 4.56);
        QCOMPARE(list->cellText(rowOf(id), Account), QStringLiteral("Rent"));
    }

    // A new row with a new payee and a new account, typed by keys and finished with Return
    // alone: Return answers every question and the windows they open (the program's own
    // message boxes, keys sent to their focused widget), and the row is stored.
    void returnAloneStoresRowWithNewNames()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        load(bank, true);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list->textEditor));
        QCOMPARE(list->currentEditColumn, qint64(Date));
        Preferences::confirmSavingChanges = true;
        Prompter::install(nullptr); // the message boxes a user sees
        const auto restore = qScopeGuard([] { Prompter::install(&TestEnv::prompter()); });
        press(Qt::Key_Tab); // today's date
        press(Qt::Key_Tab); // no number
        typeText(QStringLiteral("Acme Supplies"));
        press(Qt::Key_Tab);
        typeText(QStringLiteral("Office Costs"));
        press(Qt::Key_Tab);
        typeText(QStringLiteral("42.50"));
        // Each window that comes up takes Return at its focused widget once it has the keys.
        ModalAnswerer answerer;
        QSignalSpy reloaded(list.get(), &RegisterView::rowsLoaded);
        press(Qt::Key_Return);
        QCOMPARE(answerer.seen, (QStringList{QStringLiteral("There is no Payee named \"Acme Supplies\"."),
                                        QStringLiteral("QuickAddPersonWindow"),
                                        QStringLiteral("There is no Account named \"Office Costs\"."),
                                        QStringLiteral("AccountWindow"),
                                        QStringLiteral("Would you like to save the changes to this Transaction?")}));
        QVERIFY(reloaded.wait(5000));
        QCOMPARE(Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt(), 1);
        const qint64 id = Db::conn().execAndGet("SELECT MAX(ID) FROM Transactions").getInt64();
        QCOMPARE(stored("AccountFrom", id).toLongLong(), bank);
        QCOMPARE(Fixture::column("Accounts", stored("AccountTo", id).toLongLong(), "Name").toString(),
                 QStringLiteral("Office Costs"));
        QVERIFY(stored("Payee", id).toLongLong() > 0);
        QCOMPARE(Db::conn().execAndGet("SELECT COUNT(*) FROM People").getInt(), 1);
        QCOMPARE(stored("Amount", id).toDouble(), 42.5);
        // The keys stay in the register, on the new entry row's date, once the window is
        // active again (as the window manager makes it when the last box has gone).
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list->textEditor));
        QCOMPARE(list->editedTransactionID, qint64(-1));
        QCOMPARE(list->currentEditColumn, qint64(Date));
    }

    // A row dated before the account's start date is listed grey and counts nothing; saving a
    // row with such a date asks first: Cancel keeps the stored row, Save stores it.
    void rowBeforeStartDateAsksAndIsGrey()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, QDate(2024, 1, 1));
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4, QDate(2020, 1, 1));
        const qint64 early = addTx(bank, rent, 7, day(2023, 12, 31));
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 10));
        load(bank);
        QVERIFY(list->isRowBeforeStart(rowOf(early)));
        QVERIFY(!list->isRowBeforeStart(rowOf(id)));
        QCOMPARE(list->cellText(rowOf(early), Balance), QString());

        auto& p = TestEnv::prompter();
        openEdit(rowOf(id), Date);
        QTest::keyClicks(list->textEditor, QStringLiteral("12/15/2023"));
        p.answers = QStringList{QStringLiteral("Cancel")};
        QTest::keyClick(list->textEditor, Qt::Key_Return);
        QCOMPARE(p.lastMessage(),
                 QStringLiteral("This transaction is dated before the start date of the account \"Bank\" (1/1/2024)."));
        QCOMPARE(p.asked.last().buttons,
                 (QStringList{QStringLiteral("Move Start Date"), QStringLiteral("Save"), QStringLiteral("Cancel")}));
        QVERIFY(list->isEditing);
        QCOMPARE(stored("DateCreated", id).toString().left(10), QStringLiteral("2024-01-10"));
        p.answers = QStringList{QStringLiteral("Save")};
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        QTRY_COMPARE(stored("DateCreated", id).toString().left(10), QStringLiteral("2023-12-15"));
    }

    // "Move Start Date" on a row typed before the account's start: the start moves to the
    // row's day, the row is stored and counts in the balance shown beside it.
    void moveStartDateFromTheRegister()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, QDate(2024, 1, 1));
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4, QDate(2020, 1, 1));
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 10));
        load(bank);
        auto& p = TestEnv::prompter();
        openEdit(rowOf(id), Date);
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("12/15/2023"));
        p.answers = QStringList{QStringLiteral("Move Start Date")};
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        QTRY_COMPARE(stored("DateCreated", id).toString().left(10), QStringLiteral("2023-12-15"));
        QCOMPARE(Fixture::accountColumn(bank, "StartDate").toString(), QStringLiteral("2023-12-15 00:00:00"));
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        QCOMPARE(Fixture::accountColumn(bank, "CurrentBalance").toDouble(), -10.0);
        QTRY_VERIFY(rowOf(id) >= 0 && !list->isRowBeforeStart(rowOf(id)));
        QTRY_COMPARE(list->cellText(rowOf(id), Balance), money(-10));
    }

    // "(50)" in the payment column is 50 the other way, never +50.
    void accountingNegativeAmount()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        load(bank);
        const int blank = blankRow();
        openEdit(blank, Account);
        list->takeEditorText(QStringLiteral("Rent"), rent);
        openEdit(blank, Amount5);
        list->takeEditorText(QStringLiteral("(50)"), -1);
        QVERIFY(list->saveRow(false, true));
        QCOMPARE(Db::conn().execAndGet("SELECT Amount FROM Transactions").getDouble(), -50.0);
    }

    // After Don't Save the row and its open editor show the stored values at once. The person
    // quick-added before the question stays on file.
    void dontSaveShowsStoredValues()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 10));
        load(bank);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        Preferences::confirmSavingChanges = true;
        int added = 0;
        registerServices().quickAddPerson = [&](const QString& name, QWidget*) {
            ++added;
            return addPerson(name);
        };
        const int r = rowOf(id);
        clickCell(list.get(), r, Payee);
        typeText(QStringLiteral("Stranger"));
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        typeText(QStringLiteral("77"));
        TestEnv::prompter().answers = {QStringLiteral("Quick Add"), QStringLiteral("Don't Save")};
        press(Qt::Key_Return);
        QCOMPARE(TestEnv::prompter().messages(),
                 (QStringList{QStringLiteral("There is no Payee named \"Stranger\"."),
                              QStringLiteral("Would you like to save the changes to this Transaction?")}));
        QCOMPARE(added, 1);
        QCOMPARE(Db::conn().execAndGet("SELECT COUNT(*) FROM People").getInt(), 1);
        QCOMPARE(list->cellText(r, Amount5), money(10));
        QCOMPARE(list->cellText(r, Payee), QString());
        QCOMPARE(stored("Amount", id).toDouble(), 10.0);
        registerServices().quickAddPerson = nullptr;
    }

    // Another program's lock taken while the save is under way (here while Quick Add stores the
    // payee) refuses the read of the two accounts' types, which is no answer: the save waits for
    // the lock as it does before its checks and goes on once the file is free, never saying the
    // accounts are not compatible.
    void lockTakenDuringTheChecksIsNoIncompatibility()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        addAccount(QStringLiteral("Rent"), 4);
        load(bank);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        std::unique_ptr<TestEnv::OtherProgramLock> lock;
        registerServices().quickAddPerson = [&](const QString& name, QWidget*) {
            const qint64 id = addPerson(name);
            lock = std::make_unique<TestEnv::OtherProgramLock>();
            QTimer::singleShot(300, [&] { lock.reset(); });
            return id;
        };
        const auto noQuickAdd = qScopeGuard([] { registerServices().quickAddPerson = nullptr; });
        clickCell(list.get(), blankRow(), Payee);
        typeText(QStringLiteral("Stranger"));
        press(Qt::Key_Tab);
        typeText(QStringLiteral("Rent"));
        press(Qt::Key_Tab);
        typeText(QStringLiteral("4.56"));
        TestEnv::prompter().answers = {QStringLiteral("Quick Add")};
        press(Qt::Key_Return);
        QTRY_VERIFY(!lock);
        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("There is no Payee named \"Stranger\".")});
        QTRY_COMPARE(Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions WHERE Amount = 4.56").getInt(), 1);
    }

    // The save question, shown as a window of its own, takes the focus away; once answered
    // the focus is back in the register, so Ctrl+Z there never reaches (and undoes) another
    // field of the window such as the search field.
    void focusReturnsToRegisterAfterSaveQuestion()
    {
        class WindowedPrompter : public ScriptedPrompter {
        public:
            QString ask(const Request& request) override
            {
                QWidget box;
                box.setWindowTitle(QStringLiteral("question"));
                box.show();
                box.activateWindow();
                if (!QTest::qWaitForWindowActive(&box))
                    qWarning("the question window never became active");
                const QString answer = ScriptedPrompter::ask(request);
                box.hide();
                return answer;
            }
        } windowed;
        Prompter::install(&windowed);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 10));

        QWidget window;
        window.resize(900, 560);
        auto* search = new QLineEdit(&window); // first in the window's focus chain
        search->setGeometry(0, 0, 200, 24);
        list->setParent(&window);
        const auto restore = qScopeGuard([this] {
            Prompter::install(&TestEnv::prompter());
            list->setParent(nullptr);
        });
        list->setGeometry(0, 30, 900, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        load(bank);
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("old search"));
        search->selectAll();
        QTest::keyClick(search, Qt::Key_Backspace); // Ctrl+Z here would bring "old search" back

        Preferences::confirmSavingChanges = true;
        const int r = rowOf(id);
        clickCell(list.get(), r, Amount5);
        typeText(QStringLiteral("77"));
        windowed.answers = {QStringLiteral("Save")};
        press(Qt::Key_Return);
        QCOMPARE(windowed.lastMessage(), QStringLiteral("Would you like to save the changes to this Transaction?"));
        window.activateWindow(); // as the window manager does once the question has gone
        QTRY_VERIFY(QApplication::activeWindow() == &window);
        QTRY_VERIFY(QApplication::focusWidget() == list.get() || list->isAncestorOf(QApplication::focusWidget()));
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(search->text(), QString());
        QCOMPARE(stored("Amount", id).toDouble(), 77.0);
    }

    // A large register opens at its newest rows with the entry row in view.
    void largeRegisterShowsEntryRow()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 inc = addAccount(QStringLiteral("Sales"), 3);
        Db::conn().exec("BEGIN");
        for (int i = 0; i < 20000; ++i)
            addTx(inc, bank, 1, day(2020, 1, 1).addSecs(i * 600));
        Db::conn().exec("COMMIT");
        QSignalSpy loaded(list.get(), &RegisterView::rowsLoaded);
        list->setUpForAccount(bank);
        list->loadAccount(bank, true, true);
        QVERIFY(loaded.wait(20000));
        // Read in several batches of IDs, every row comes exactly once, in date order.
        QCOMPARE(list->listCount(), 20001);
        for (int r = 1; r + 1 < list->listCount(); r += 997)
            QVERIFY(list->transactionIDAt(r - 1) < list->transactionIDAt(r));
        const int blank = blankRow();
        QCOMPARE(blank, list->listCount() - 1);
        const QRect entry = list->visualRect(list->model()->index(blank, Date));
        QVERIFY(list->viewport()->rect().contains(entry));
        QTRY_VERIFY(list->isEditing);
        QVERIFY(list->textEditor->isVisible());
    }

    void escapeRestoresBlankRow()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        load(bank);
        const int blank = blankRow();
        openEdit(blank, Number);
        QTest::keyClicks(list->textEditor, QStringLiteral("77"));
        QCOMPARE(list->cellText(blank, Number), QStringLiteral("77"));
        QTest::keyClick(list->textEditor, Qt::Key_Escape);
        QVERIFY(!list->isEditing);
        QVERIFY(!list->hasTypedChanges);
        QCOMPARE(list->cellText(blank, Number), QString());
        QCOMPARE(list->cellText(blank, Payee), QStringLiteral("Payee..."));
    }

    // A register left open across New Year's midnight proposes the new day in its entry row:
    // by itself (the day's timer), on Escape, a click, F2 and when a row typed before midnight
    // is stored after it. A date the user typed stays as typed.
    void entryRowFollowsTheCalendar_data()
    {
        QTest::addColumn<QString>("before"); // what the user did before midnight
        QTest::addColumn<QString>("after");  // and after it
        QTest::addColumn<QDate>("storedDay");
        const QDate newYear(2027, 1, 1);
        QTest::newRow("left alone") << "" << "wait" << newYear;
        QTest::newRow("Escape in the date") << "click date" << "Escape" << newYear;
        QTest::newRow("click") << "" << "click payee" << newYear;
        QTest::newRow("F2") << "" << "F2" << newYear;
        QTest::newRow("typing begun before midnight") << "click payee" << "" << newYear;
        QTest::newRow("typed date stays") << "type date" << "wait" << QDate(2026, 12, 30);
    }
    void entryRowFollowsTheCalendar()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QDate, storedDay);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        addAccount(QStringLiteral("Rent"), 4);
        addPerson(QStringLiteral("Rob"));
        const QDateTime wasNow = TestEnv::clock().now();
        const auto restoreClock = qScopeGuard([wasNow] { TestEnv::clock().set(wasNow); });
        TestEnv::clock().set(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
        load(bank);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        const int blank = blankRow();
        QCOMPARE(list->cellText(blank, Date), ValueText::formatDate(QDate(2026, 12, 31)));
        if (before == QLatin1String("click date")) {
            clickCell(list.get(), blank, Date);
        } else if (before == QLatin1String("type date")) {
            clickCell(list.get(), blank, Date);
            typeText(QStringLiteral("12/30/2026"));
        } else if (before == QLatin1String("click payee")) {
            clickCell(list.get(), blank, Payee);
            typeText(QStringLiteral("Rob"));
        } else {
            list->setFocus();
        }

        TestEnv::clock().set(QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1)));
        const QString newDay = ValueText::formatDate(QDate(2027, 1, 1));
        if (after == QLatin1String("wait")) {
            // the day's timer wakes about a second after the last look
            QTRY_COMPARE_WITH_TIMEOUT(CalendarDay::instance().shownDay(), QDate(2027, 1, 1), 10000);
        } else if (after == QLatin1String("Escape")) {
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list->textEditor));
            press(Qt::Key_Escape);
            QCOMPARE(list->cellText(blank, Date), newDay);
        } else if (after == QLatin1String("click payee")) {
            clickCell(list.get(), blank, Payee);
            QCOMPARE(list->cellText(blank, Date), newDay);
        } else if (after == QLatin1String("F2")) {
            QCOMPARE(list->keyRow(), blank);
            press(Qt::Key_F2);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list->textEditor));
            QCOMPARE(list->textEditor->text(), newDay);
            QCOMPARE(list->textEditor->selectedText(), newDay);
        }
        if (!after.isEmpty())
            QCOMPARE(list->cellText(blank, Date), ValueText::formatDate(storedDay));

        // A row typed now is stored on the day its Date cell shows.
        if (list->cellText(blank, Payee) != QLatin1String("Rob")) {
            if (list->currentEditColumn != Payee)
                clickCell(list.get(), blank, Payee);
            typeText(QStringLiteral("Rob"));
        }
        press(Qt::Key_Tab);
        typeText(QStringLiteral("Rent"));
        press(Qt::Key_Tab);
        typeText(QStringLiteral("12.50"));
        QSignalSpy reloaded(list.get(), &RegisterView::rowsLoaded);
        press(Qt::Key_Return);
        QVERIFY(reloaded.wait(5000));
        const qint64 id = Db::conn().execAndGet("SELECT MAX(ID) FROM Transactions").getInt64();
        QCOMPARE(stored("Amount", id).toDouble(), 12.5);
        QCOMPARE(Db::parseStoredDate(stored("DateCreated", id).toString()).date(), storedDay);
        // The new entry row proposes the new day.
        QTRY_COMPARE(list->editedTransactionID, qint64(-1));
        QCOMPARE(list->cellText(blankRow(), Date), newDay);
    }

    void arrowKeysFollowPreference_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<bool>("textDownMoves");
        QTest::addColumn<bool>("comboDownMoves");
        QTest::newRow("within cell") << 0 << false << false;
        QTest::newRow("up/down change cell") << 1 << true << true;
        QTest::newRow("down unless combo") << 2 << true << false;
        QTest::newRow("always") << 3 << true << true;
    }
    void arrowKeysFollowPreference()
    {
        QFETCH(int, setting);
        QFETCH(bool, textDownMoves);
        QFETCH(bool, comboDownMoves);
        Preferences::arrowKeyMode = setting;
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 inc = addAccount(QStringLiteral("Sales"), 3);
        addTx(inc, bank, 1, day(2024, 1, 1));
        addTx(inc, bank, 2, day(2024, 1, 2));
        load(bank);
        openEdit(0, Date);
        QTest::keyClick(list->textEditor, Qt::Key_Down);
        QCOMPARE(list->currentEditRow, qint64(textDownMoves ? 1 : 0));
        openEdit(0, Payee);
        press(Qt::Key_Down);
        QCOMPARE(list->currentEditRow, qint64(comboDownMoves ? 1 : 0));
    }

    void typeAheadPrefersExactName()
    {
        const QStringList names{QStringLiteral("Ann Lee"), QStringLiteral("Ann"), QStringLiteral("Smithers"),
                                QStringLiteral("Small Shop"), QStringLiteral("smith")};
        QCOMPARE(TypeAhead::findRow(names, QStringLiteral("ann")), 1);
        QCOMPARE(TypeAhead::findRow(names, QStringLiteral("An")), 0);
        QCOMPARE(TypeAhead::findRow(names, QStringLiteral("sm")), 2);
        QCOMPARE(TypeAhead::findRow(names, QStringLiteral("SMALL")), 3);
        QCOMPARE(TypeAhead::findRow(names, QStringLiteral("Smithersons")), -1);
        QCOMPARE(TypeAhead::findRow(names, QString()), -1);

        // Typed into the payee editor, "Ann" picks Ann although "Ann Lee" sorts first.
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        addPerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
        const qint64 ann = addPerson(QStringLiteral("Ann"));
        load(bank);
        openEdit(blankRow(), Payee);
        QTest::keyClicks(list->comboEditor->lineEdit(), QStringLiteral("Ann"));
        QCOMPARE(list->cellTag(blankRow(), Payee).toLongLong(), ann);
        QCOMPARE(list->comboEditor->lineEdit()->text(), QStringLiteral("Ann"));
    }

    // A name typed into the combo editor stays in its own cell when Tab moves on, also when
    // the combo box confirms its text late (on losing the focus to the next cell's editor).
    void comboTextStaysInItsCellOnTab()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        addAccount(QStringLiteral("Food"), 4);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 rob = addPerson(QStringLiteral("Rob"));
        addPerson(QStringLiteral("Ann"));
        load(bank);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        const int blank = blankRow();
        openEdit(blank, Payee);
        QLineEdit* edit = list->comboEditor->lineEdit();
        QTest::keyClicks(edit, QStringLiteral("ro"));
        QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(list->currentEditColumn, qint64(Account));
        QCoreApplication::processEvents();
        QCOMPARE(list->cellText(blank, Account), QStringLiteral("Account..."));
        QCOMPARE(list->cellTag(blank, Payee).toLongLong(), rob);

        // The next cell's first letter completes, whatever was typed in the cell before.
        QTest::keyClicks(edit, QStringLiteral("r"));
        QCOMPARE(edit->text(), QStringLiteral("rent"));
        QCOMPARE(edit->selectedText(), QStringLiteral("ent"));
        QTest::keyClicks(edit, QStringLiteral("ent"));
        QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(list->currentEditColumn, qint64(Amount5));
        QCoreApplication::processEvents();
        QCOMPARE(list->cellText(blank, Amount5), QString());
        QCOMPARE(list->cellText(blank, Payee), QStringLiteral("Rob"));
        QCOMPARE(list->cellTag(blank, Account).toLongLong(), rent);

        QTest::keyClicks(list->textEditor, QStringLiteral("12"));
        QSignalSpy reloaded(list.get(), &RegisterView::balancesShown);
        QTest::keyClick(list->textEditor, Qt::Key_Return);
        QVERIFY(reloaded.wait(5000));
        const qint64 id = Db::conn().execAndGet("SELECT MAX(ID) FROM Transactions").getInt64();
        QCOMPARE(stored("Payee", id).toLongLong(), rob);
        QCOMPARE(stored("AccountTo", id).toLongLong(), rent);
        QCOMPARE(stored("AccountFrom", id).toLongLong(), bank);
        QCOMPARE(stored("Amount", id).toDouble(), 12.0);
    }

    // ---- saving ------------------------------------------------------------------------------------

    void saveChecks()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        const qint64 ar = addAccount(QStringLiteral("Receivable"), 5);
        load(bank);
        const int blank = blankRow();
        ScriptedPrompter& p = TestEnv::prompter();

        // No account: a message, the edit stays.
        openEdit(blank, Amount5);
        list->takeEditorText(QStringLiteral("5"), -1);
        QVERIFY(!list->saveRow(true, true));
        QCOMPARE(p.lastMessage(), QStringLiteral("You must select an account for this transaction."));
        QVERIFY(list->isEditing);

        // A payee not on file: asked; Cancel keeps the edit and writes nothing.
        openEdit(blank, Payee);
        list->takeEditorText(QStringLiteral("Nobody"), -1);
        p.answers = {QStringLiteral("Cancel")};
        QVERIFY(!list->saveRow(true, true));
        QCOMPARE(p.lastMessage(), QStringLiteral("There is no Payee named \"Nobody\"."));
        // Quick Add with no person created (the window was cancelled) also keeps the edit.
        registerServices().quickAddPerson = [](const QString&, QWidget*) { return qint64(-1); };
        p.answers = {QStringLiteral("Quick Add")};
        QVERIFY(!list->saveRow(true, true));
        // Quick Add that creates the person puts it into the row and goes on.
        qint64 created = 0;
        registerServices().quickAddPerson = [&](const QString& name, QWidget*) {
            created = addPerson(name);
            return created;
        };
        openEdit(blank, Account);
        list->takeEditorText(QStringLiteral("Receivable"), ar);
        p.answers = {QStringLiteral("Quick Add")};
        // Incompatible account types: refused after the person was created.
        QVERIFY(!list->saveRow(true, true));
        QVERIFY(created > 0);
        QCOMPARE(list->cellTag(blank, Payee).toLongLong(), created);
        QCOMPARE(p.lastMessage(), QStringLiteral("These account types are not compatible!"));
        registerServices().quickAddPerson = nullptr;

        // An account name not on file: asked; the account editor closed without saving keeps
        // the edit, one that saves puts the new account into the row.
        const auto editor = registerServices().createAccount;
        // the editor back for the tests after this one, whatever happens here
        const auto restoreEditor = qScopeGuard([editor] { registerServices().createAccount = editor; });
        registerServices().createAccount = [](const QString&, const AccountForRow&, QWidget*) { return qint64(-1); };
        list->takeEditorText(QStringLiteral("Nowhere"), -1);
        p.answers = {QStringLiteral("Yes")};
        QVERIFY(!list->saveRow(true, true));
        QCOMPARE(p.lastMessage(), QStringLiteral("There is no Account named \"Nowhere\"."));
        QString askedName;
        registerServices().createAccount = [&](const QString& name, const AccountForRow&, QWidget*) {
            askedName = name;
            return addAccount(name, 5); // a receivable: the bank cannot pay it here
        };
        // The confirmation comes last: the account is created (and stays) before it is asked;
        // a row refused on the way is never asked about.
        Preferences::confirmSavingChanges = true;
        p.answers = {QStringLiteral("Yes")};
        QVERIFY(!list->saveRow(true, true));
        QCOMPARE(askedName, QStringLiteral("Nowhere"));
        QCOMPARE(p.lastMessage(), QStringLiteral("These account types are not compatible!"));
        QVERIFY(!p.messages().contains(QStringLiteral("Would you like to save the changes to this Transaction?")));
        QCOMPARE(list->cellText(blank, Account), QStringLiteral("Nowhere"));
        QVERIFY(list->cellTag(blank, Account).toLongLong() > 0);
        registerServices().createAccount = editor;

        // The confirmation: Cancel keeps everything, Don't Save puts the row back.
        list->takeEditorText(QStringLiteral("Rent"), rent);
        Preferences::confirmSavingChanges = true;
        p.answers = {QStringLiteral("Cancel")};
        QVERIFY(!list->saveRow(true, true));
        QCOMPARE(p.lastMessage(), QStringLiteral("Would you like to save the changes to this Transaction?"));
        p.answers = {QStringLiteral("Don't Save")};
        QVERIFY(list->saveRow(true, true));
        QCOMPARE(list->cellText(blank, Account), QStringLiteral("Account..."));
        QCOMPARE(list->cellText(blank, Amount5), QString());
        QCOMPARE(Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt(), 0);
        Q_UNUSED(sales);
    }

    // An account on file that the Account list leaves out (the viewed account itself, a type
    // the viewed account cannot exchange money with) is that account when typed by name: it is
    // refused as such, never offered to be made a second time, and nothing is stored.
    void accountOnFileTheRowCannotUseIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("the viewed account itself") << QStringLiteral("bank");
        QTest::newRow("a receivable") << QStringLiteral("Receivable");
    }
    void accountOnFileTheRowCannotUseIsRefused()
    {
        QFETCH(QString, typed);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        addAccount(QStringLiteral("Receivable"), 5);
        load(bank);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        clickCell(list.get(), blankRow(), Account);
        QCOMPARE(list->currentEditColumn, qint64(Account));
        typeText(typed);
        press(Qt::Key_Tab);
        typeText(QStringLiteral("12"));
        press(Qt::Key_Return);
        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("These account types are not compatible!")});
        QCOMPARE(Db::conn().execAndGet("SELECT COUNT(*) FROM Accounts").getInt(), 2);
        QCOMPARE(Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt(), 0);
        QVERIFY(list->isEditing);
        QCOMPARE(list->currentEditColumn, qint64(Account));
    }

    // A stored row keeps the pairing it was stored with (an imported file may join an income
    // and an expense account): an edit of its amount is taken, while turning it to another
    // account the register would not pair is still refused and stores nothing.
    void storedPairingTakesEdits()
    {
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        const qint64 fees = addAccount(QStringLiteral("Fees"), 4);
        addAccount(QStringLiteral("Other Income"), 3);
        const qint64 id = addTx(sales, fees, 0.53, day(2024, 3, 1));
        load(fees);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        const int amountColumn = list->cellText(rowOf(id), Amount5).isEmpty() ? Amount7 : Amount5;
        QCOMPARE(list->cellText(rowOf(id), amountColumn), QStringLiteral(".53"));
        clickCell(list.get(), rowOf(id), amountColumn);
        QCOMPARE(list->currentEditColumn, qint64(amountColumn));
        typeText(QStringLiteral("0.75"));
        press(Qt::Key_Return);
        QVERIFY2(TestEnv::prompter().messages().isEmpty(), qPrintable(TestEnv::prompter().messages().join(QStringLiteral(" / "))));
        const auto stored = [id](const char* column) {
            SQLite::Statement q(Db::conn(), QStringLiteral("SELECT %1 FROM Transactions WHERE ID = ?").arg(QLatin1String(column)).toStdString());
            q.bind(1, static_cast<int64_t>(id));
            return q.executeStep() ? q.getColumn(0).getDouble() : -1.0;
        };
        // Still 0.75 from Sales to Fees, whichever way round the row is written.
        const auto salesToFees = [&] {
            const qint64 from = qint64(stored("AccountFrom")), to = qint64(stored("AccountTo"));
            return from == sales && to == fees ? stored("Amount") : from == fees && to == sales ? -stored("Amount") : 0.0;
        };
        QCOMPARE(salesToFees(), 0.75);

        QTRY_VERIFY(!list->IsLoading() && rowOf(id) >= 0);
        clickCell(list.get(), rowOf(id), Account);
        QCOMPARE(list->currentEditColumn, qint64(Account));
        typeText(QStringLiteral("Other Income"));
        press(Qt::Key_Return);
        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("These account types are not compatible!")});
        QCOMPARE(salesToFees(), 0.75);
    }

    void checkNumberUsedTwice()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        addTx(bank, rent, 10, day(2024, 1, 1), 0, 0, 1001);
        load(bank);
        const int blank = blankRow();
        // The next check number is proposed without counting as a change.
        openEdit(blank, Number);
        QCOMPARE(list->textEditor->text(), QStringLiteral("1002"));
        QVERIFY(!list->hasTypedChanges);
        list->takeEditorText(QStringLiteral("1001"), -1);
        openEdit(blank, Amount5);
        list->takeEditorText(QStringLiteral("4"), -1);
        openEdit(blank, Account);
        list->takeEditorText(QStringLiteral("Rent"), rent);
        TestEnv::prompter().answers = {QStringLiteral("Cancel")};
        QVERIFY(!list->saveRow(true, true));
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("\"1001\" has already been used")));
    }

    // A number the register proposes in the entry row's Number cell, passed through with Tab
    // and never typed, is stored only with a row that pays out of the account (a check); a
    // deposit never keeps it and is never asked about it. A number typed is stored as typed
    // and checked as such.
    void proposedCheckNumberGoesOnlyWithAPayment_data()
    {
        QTest::addColumn<QString>("number"); // "-": passed through; "": erased; else typed
        QTest::addColumn<bool>("deposit");
        QTest::addColumn<QString>("other");
        QTest::addColumn<int>("kept"); // -1: not stored (asked, Cancel)
        QTest::newRow("proposed, payment") << "-" << false << "Rent" << 1003;
        QTest::newRow("proposed, deposit") << "-" << true << "Sales" << 0;
        // Savings wrote check 1003 itself: only a number typed is asked about.
        QTest::newRow("proposed, transfer in from Savings") << "-" << true << "Savings" << 0;
        QTest::newRow("erased, payment") << "" << false << "Rent" << 0;
        QTest::newRow("typed, payment") << "1010" << false << "Rent" << 1010;
        QTest::newRow("typed, deposit") << "1003" << true << "Sales" << 1003;
        QTest::newRow("typed, transfer in from Savings") << "1003" << true << "Savings" << -1;
    }
    void proposedCheckNumberGoesOnlyWithAPayment()
    {
        QFETCH(QString, number);
        QFETCH(bool, deposit);
        QFETCH(QString, other);
        QFETCH(int, kept);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 savings = addAccount(QStringLiteral("Savings"), 0);
        addAccount(QStringLiteral("Sales"), 3);
        addTx(bank, rent, 10, day(2024, 1, 1), 0, 0, 1001);
        addTx(bank, rent, 10, day(2024, 1, 2), 0, 0, 1002);
        addTx(savings, rent, 10, day(2024, 1, 3), 0, 0, 1003);
        load(bank, true);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list->textEditor));
        const qint64 before = Db::conn().execAndGet("SELECT MAX(ID) FROM Transactions").getInt64();
        press(Qt::Key_Tab); // today's date
        QCOMPARE(list->textEditor->text(), QStringLiteral("1003"));
        if (number.isEmpty())
            press(Qt::Key_Backspace);
        else if (number != QLatin1String("-"))
            typeText(number);
        press(Qt::Key_Tab);
        press(Qt::Key_Tab); // no payee
        typeText(other);
        press(Qt::Key_Tab);
        if (deposit)
            press(Qt::Key_Tab); // past the empty payment cell
        QCOMPARE(list->currentEditColumn, qint64(deposit ? Amount7 : Amount5));
        typeText(QStringLiteral("25"));
        QSignalSpy reloaded(list.get(), &RegisterView::rowsLoaded);
        press(Qt::Key_Return);
        const bool asked = TestEnv::prompter().messages().contains(
            QStringLiteral("The check number \"1003\" has already been used for this Account."));
        QCOMPARE(asked, kept == -1);
        const qint64 id = Db::conn().execAndGet("SELECT MAX(ID) FROM Transactions").getInt64();
        if (kept == -1) {
            QCOMPARE(id, before);
            QCOMPARE(list->currentEditColumn, qint64(Number));
            return;
        }
        QVERIFY(id > before);
        QCOMPARE(stored("CheckNumber", id).toInt(), kept);
        QCOMPARE(stored("Amount", id).toDouble(), deposit ? -25.0 : 25.0);
        QVERIFY(reloaded.wait(5000));
    }

    // An account named in a new row is made, from the keyboard alone, as the type the row
    // needs: an expense account for a payment, an income account for a deposit. Neither has
    // an opening date, so a row dated before today is finished by Return alone. A type the
    // row cannot take is refused in the row's words before anything is stored; the user may
    // then pick another, or leave.
    void accountMadeFromRowFitsTheRow_data()
    {
        using Keys = QList<QKeyCombination>;
        const Keys payable = accountWindowPayableKeys;
        const QString refused = QStringLiteral("These account types are not compatible!");
        QTest::addColumn<bool>("deposit");
        QTest::addColumn<QList<Keys>>("keys"); // for the windows after the question
        QTest::addColumn<QStringList>("seen");  // after the question
        QTest::addColumn<int>("type");          // -1: no account made, no row stored
        QTest::newRow("payment") << false << QList<Keys>{} << QStringList{"AccountWindow"} << 4;
        QTest::newRow("deposit") << true << QList<Keys>{} << QStringList{"AccountWindow"} << 3;
        QTest::newRow("payable refused, then expense")
            << false << QList<Keys>{payable, {Qt::Key_Return}, {Qt::Key_Up, Qt::Key_Up, Qt::Key_Return}}
            << QStringList{"AccountWindow", refused, "AccountWindow"} << 4;
        QTest::newRow("payable refused, then left")
            << false << QList<Keys>{payable, {Qt::Key_Return}, {Qt::Key_Escape}, unsavedQuestionDontSaveKeys}
            << QStringList{"AccountWindow", refused, "AccountWindow", "Would you like to save the changes to this Account?"} << -1;
    }
    void accountMadeFromRowFitsTheRow()
    {
        using Keys = QList<QKeyCombination>;
        QFETCH(bool, deposit);
        QFETCH(QList<Keys>, keys);
        QFETCH(QStringList, seen);
        QFETCH(int, type);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        load(bank, true);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list->textEditor));
        Prompter::install(nullptr); // the message boxes a user sees
        const auto restore = qScopeGuard([] { Prompter::install(&TestEnv::prompter()); });
        const qint64 accountsBefore = Fixture::count("SELECT COUNT(*) FROM Accounts");
        typeText(ValueText::formatDate(TestEnv::clock().now().addDays(-12))); // before the new account's day
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        typeText(QStringLiteral("Tea Inventory"));
        press(Qt::Key_Tab);
        if (deposit)
            press(Qt::Key_Tab);
        typeText(QStringLiteral("10"));
        keys.prepend(Keys{Qt::Key_Return}); // the question: Yes
        ModalAnswerer answerer(keys);
        QSignalSpy reloaded(list.get(), &RegisterView::rowsLoaded);
        press(Qt::Key_Return);
        seen.prepend(QStringLiteral("There is no Account named \"Tea Inventory\"."));
        QCOMPARE(answerer.seen, seen);
        const qint64 made = Fixture::count("SELECT ID FROM Accounts WHERE Name = 'Tea Inventory'");
        if (type == -1) {
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), accountsBefore);
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0);
            QVERIFY(list->isEditing);
            QCOMPARE(list->currentEditColumn, qint64(Account));
            return;
        }
        QVERIFY(reloaded.wait(5000));
        QCOMPARE(Fixture::accountColumn(made, "Type").toInt(), type);
        QVERIFY(Fixture::accountColumn(made, "StartDate").isNull());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), accountsBefore + 1);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 1);
        const qint64 id = Db::conn().execAndGet("SELECT MAX(ID) FROM Transactions").getInt64();
        QCOMPARE(stored("AccountFrom", id).toLongLong(), bank);
        QCOMPARE(stored("AccountTo", id).toLongLong(), made);
        QCOMPARE(stored("Amount", id).toDouble(), deposit ? -10.0 : 10.0);
    }

    // "Move Start Date" is stored with the row, after the last question: Cancel at a later
    // question (the check number) leaves the start date as it was and stores nothing; once the
    // row is stored, the start date is moved with it and the row counts in the balance.
    void movedStartDateGoesWithItsRow()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, QDate(2024, 1, 1), 100);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4, QDate(2020, 1, 1));
        addTx(bank, rent, 10, day(2024, 1, 5), 0, 0, 1001);
        load(bank, true);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list->textEditor));
        typeText(QStringLiteral("12/15/2023"));
        press(Qt::Key_Tab);
        typeText(QStringLiteral("1001"));
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        typeText(QStringLiteral("Rent"));
        press(Qt::Key_Tab);
        typeText(QStringLiteral("5"));
        const QString before = QStringLiteral("This transaction is dated before the start date of the account \"Bank\" (1/1/2024).");
        const QString used = QStringLiteral("The check number \"1001\" has already been used for this Account.");
        auto& p = TestEnv::prompter();
        p.answers = {QStringLiteral("Move Start Date"), QStringLiteral("Cancel")};
        press(Qt::Key_Return);
        QCOMPARE(p.messages(), (QStringList{before, used}));
        QCOMPARE(Fixture::accountColumn(bank, "StartDate").toString(), QStringLiteral("2024-01-01 00:00:00"));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 1);
        QCOMPARE(list->currentEditColumn, qint64(Number));

        p.reset();
        p.answers = {QStringLiteral("Move Start Date"), QStringLiteral("OK")};
        QSignalSpy reloaded(list.get(), &RegisterView::rowsLoaded);
        press(Qt::Key_Return);
        QCOMPARE(p.messages(), (QStringList{before, used}));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 2);
        QCOMPARE(Fixture::accountColumn(bank, "StartDate").toString(), QStringLiteral("2023-12-15 00:00:00"));
        QVERIFY(reloaded.wait(5000));
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        QCOMPARE(Fixture::accountColumn(bank, "CurrentBalance").toDouble(), 85.0);
    }

    void unreadableDateIsRefused()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        load(bank);
        const int blank = blankRow();
        openEdit(blank, Amount5);
        list->takeEditorText(QStringLiteral("5"), -1);
        openEdit(blank, Account);
        list->takeEditorText(QStringLiteral("Rent"), rent);
        list->model()->setCellText(blank, Date, QStringLiteral("soon"));
        QVERIFY(!list->saveRow(false, true));
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("The date of this transaction cannot be read."));
        QVERIFY(list->isEditing);
        QCOMPARE(Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt(), 0);
        // A date that reads is stored, the row without a payee with Payee 0.
        list->model()->setCellText(blank, Date, ValueText::formatDate(QDate(2024, 4, 5)));
        QVERIFY(list->saveRow(false, true));
        QCOMPARE(Db::conn().execAndGet("SELECT Payee FROM Transactions").getInt64(), int64_t(0));
        QCOMPARE(Db::conn().execAndGet("SELECT FiscalYear FROM Transactions").getInt64(), int64_t(2024));
    }

    // While a date is typed, each text that reads as a date goes into the cell ("2/3" reads as
    // February 3 of this year). A finished text that does not read as a date is refused with a
    // message, instead of storing the last date that happened to read on the way.
    void typedDateThatNeverReadsIsRefused()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 10));
        const QVariant storedDate = stored("DateCreated", id);
        load(bank);
        openEdit(rowOf(id), Date);
        QTest::keyClicks(list->textEditor, QStringLiteral("2/30/2024"));
        QTest::keyClick(list->textEditor, Qt::Key_Return);
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("The date \"2/30/2024\" does not exist."));
        QVERIFY(list->isEditing);
        QCOMPARE(stored("DateCreated", id), storedDate);
        // Moving on to another cell of the row does not save it either.
        QVERIFY(!list->moveEdit(QStringLiteral("down")));
        QCOMPARE(stored("DateCreated", id), storedDate);
        // A date that reads is stored.
        list->openCellEditor(id, rowOf(id), Date, false);
        QTest::keyClicks(list->textEditor, QStringLiteral("3/1/2024"));
        QTest::keyClick(list->textEditor, Qt::Key_Return);
        QCOMPARE(Db::parseStoredDate(stored("DateCreated", id).toString()).date(), QDate(2024, 3, 1));
    }

    void writeFailureKeepsEdit()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 1));
        load(bank);
        // The company file becomes read-only underneath the register.
        TestEnv::reopenCompany(SQLite::OPEN_READONLY);
        const int r = rowOf(id);
        openEdit(r, Amount5);
        QTest::keyClicks(list->textEditor, QStringLiteral("99"));
        QTest::keyClick(list->textEditor, Qt::Key_Return);
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QVERIFY(list->isEditing);
        QVERIFY(list->hasTypedChanges);
        QCOMPARE(list->cellText(r, Amount5), money(99));
        QCOMPARE(stored("Amount", id).toDouble(), 10.0);
        // The reconciled mark fails the same way and goes back.
        list->cancelEdit(true);
        QVERIFY(!list->saveReconciled(id, true));
    }

    // Return on a changed row while a worker of the program's own holds a long group of writes
    // (the store of repaired fiscal years): the save waits with the window painting (a 10 ms
    // timer keeps ticking) and stores the edit once that group has ended.
    void saveWaitsPaintingForOwnLongWrite()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 1));
        load(bank);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        clickCell(list.get(), rowOf(id), Amount5);
        typeText(QStringLiteral("25"));
        // The other write holds the file until the window's timers have run ten times during
        // the save's wait (or, should the window be stuck, for five seconds).
        std::atomic<bool> holding{false};
        std::atomic<bool> ended{false};
        std::atomic<int> ticksInWait{0};
        std::thread owner([&] {
            Db::runWrite(
                [&] {
                    Db::conn().exec("UPDATE Transactions SET FiscalYear = FiscalYear");
                    holding = true;
                    QDeadlineTimer stuck(5000);
                    while (ticksInWait < 10 && !stuck.hasExpired())
                        QThread::msleep(2);
                },
                false);
            ended = true;
        });
        const auto join = qScopeGuard([&] { owner.join(); });
        QTRY_VERIFY(holding);
        QTimer probe;
        probe.setInterval(10);
        connect(&probe, &QTimer::timeout, [&] {
            if (!ended)
                ++ticksInWait;
        });
        probe.start();
        press(Qt::Key_Return);
        probe.stop();
        QVERIFY(ended);
        QVERIFY2(ticksInWait >= 10, qPrintable(QString::number(ticksInWait)));
        QCOMPARE(stored("Amount", id).toDouble(), 25.0);
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QCOMPARE(list->editedTransactionID, qint64(-1)); // on to the entry row
    }

    void vanishedRowIsReported()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 1));
        load(bank);
        openEdit(rowOf(id), Amount5);
        list->takeEditorText(QStringLiteral("20"), -1);
        Db::conn().exec("DELETE FROM Transactions");
        QSignalSpy reloaded(list.get(), &RegisterView::rowsLoaded);
        QVERIFY(!list->writeRow());
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("This transaction is no longer on file."));
        QVERIFY(reloaded.wait(5000));
        QCOMPARE(list->listCount(), 1);
        QCOMPARE(Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt(), 0);
    }

    void reconciledBox()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 1));
        load(bank);
        const QRect box = list->visualRect(list->model()->index(rowOf(id), Reconciled));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
        QCOMPARE(stored("Reconciled", id).toLongLong(), qint64(1));
        QVERIFY(!list->isEditing);
        // The blank entry row takes no tick.
        const QRect blankBox = list->visualRect(list->model()->index(blankRow(), Reconciled));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, blankBox.center());
        QVERIFY(!list->cellCheck(blankRow(), Reconciled));
    }

    void splitRowIsProtected()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 first = addTx(sales, bank, 10, day(2024, 2, 1), -2);
        addTx(sales, bank, 20, day(2024, 2, 1), first);
        load(bank);
        const int r = rowOf(first);
        ScriptedPrompter& p = TestEnv::prompter();
        openEdit(r, Amount7);
        QVERIFY(list->textEditor->isReadOnly());
        QTest::keyClicks(list->textEditor, QStringLiteral("5"));
        QCOMPARE(p.lastMessage(), QStringLiteral("You cannot edit split transactions here!"));
        QCOMPARE(list->cellText(r, Amount7), money(30));
        QVERIFY(!list->hasTypedChanges);
        // The combo's arrows pick nothing on such a row, and a paste reaches no cell.
        openEdit(r, Account);
        press(Qt::Key_Down);
        QCOMPARE(list->cellText(r, Account), QStringLiteral("Sales [split]"));
        list->comboEditor->onTextChanged(QStringLiteral("Rent"));
        QCOMPARE(list->cellTag(r, Account).toLongLong(), sales);
        // Even when a change is forced, the save refuses the row and writes nothing.
        list->hasTypedChanges = true;
        list->model()->setCellTag(r, Account, rent);
        QVERIFY(!list->saveRow(false, true));
        QCOMPARE(stored("AccountFrom", first).toLongLong(), sales);
        QCOMPARE(stored("Amount", first).toDouble(), 10.0);
        list->hasTypedChanges = false;
    }

    void deleteAndDuplicate()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 1));
        load(bank);
        ScriptedPrompter& p = TestEnv::prompter();
        // Nothing happens for the blank entry row.
        list->setListIndex(blankRow());
        list->deleteSelectedRow();
        list->duplicateSelectedRow();
        QVERIFY(p.asked.isEmpty());
        list->setListIndex(rowOf(id));
        p.answers = {QStringLiteral("Duplicate")};
        list->duplicateSelectedRow();
        QCOMPARE(Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt(), 2);
        list->setListIndex(rowOf(id));
        p.answers = {QStringLiteral("Delete")};
        QTest::keyClick(list.get(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(stored("ID", id), QVariant());
        QCOMPARE(rowOf(id), -1);
    }

    // Delete on a selected row (the list itself focused) asks the delete command's question,
    // Cancel its default button; in an open cell editor Delete edits the text.
    void deleteKeyOnRow()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 1));
        load(bank);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        ScriptedPrompter& p = TestEnv::prompter();
        clickCell(list.get(), rowOf(id), Number); // the click opens the cell's editor
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list->textEditor));
        press(Qt::Key_Delete);
        QVERIFY(p.asked.isEmpty());
        press(Qt::Key_Escape); // the row stays selected, the list has the keys
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list.get()));
        p.answers = {QStringLiteral("Cancel")};
        press(Qt::Key_Delete);
        QCOMPARE(p.messages(), QStringList{QStringLiteral("Are you sure you want to delete this Transaction?")});
        const Prompter::Request& asked = p.asked.last();
        QCOMPARE(asked.buttons.at(asked.defaultIndex), QStringLiteral("Cancel")); // Return keeps the row
        QCOMPARE(asked.buttons.at(asked.cancelIndex), QStringLiteral("Cancel"));
        QVERIFY(rowOf(id) >= 0);
        QVERIFY(stored("ID", id).isValid());
        p.answers = {QStringLiteral("Delete")};
        press(Qt::Key_Delete);
        QCOMPARE(stored("ID", id), QVariant());
        QCOMPARE(rowOf(id), -1);
    }

    // An edit begun from the keyboard, as a table: the key, the state the register is in,
    // the cell the key opens (-1: none), what is typed next and what Return then stores.
    void keysBeginAnEdit_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("edited");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        const QString escaped = QStringLiteral("after Escape in the payment");
        const QString below = QStringLiteral("after a click below the rows");
        QTest::newRow("F2") << int(Qt::Key_F2) << escaped << int(Amount5) << "25" << "Amount" << QVariant(25.0);
        QTest::newRow("Return") << int(Qt::Key_Return) << escaped << int(Amount5) << "25" << "Amount" << QVariant(25.0);
        QTest::newRow("Enter") << int(Qt::Key_Enter) << escaped << int(Amount5) << "25" << "Amount" << QVariant(25.0);
        QTest::newRow("typing replaces") << int(Qt::Key_2) << escaped << int(Amount5) << "5" << "Amount" << QVariant(25.0);
        QTest::newRow("Space") << int(Qt::Key_Space) << escaped << -1 << "" << "Amount" << QVariant(10.0);
        QTest::newRow("F2 on the number") << int(Qt::Key_F2) << below << int(Number) << "101" << "CheckNumber" << QVariant(101);
        QTest::newRow("typing on the number") << int(Qt::Key_1) << below << int(Number) << "01" << "CheckNumber" << QVariant(101);
        QTest::newRow("F2 with no row selected") << int(Qt::Key_F2) << "no row selected" << int(Date) << "" << "Amount"
                                                 << QVariant(10.0);
        // The payment was edited last, on another row: a new row still begins at its date.
        QTest::newRow("typing on the entry row") << int(Qt::Key_3) << "entry row after Escape in the payment" << int(Date)
                                                 << "" << "Amount" << QVariant(10.0);
    }
    void keysBeginAnEdit()
    {
        QFETCH(int, key);
        QFETCH(QString, state);
        QFETCH(int, edited);
        QFETCH(QString, typed);
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 10));
        load(bank);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        const int r = rowOf(id);
        const bool onEntryRow = state.startsWith(QLatin1String("entry row"));
        if (state.startsWith(QLatin1String("after Escape")) || onEntryRow) {
            clickCell(list.get(), r, Amount5);
            typeText(QStringLiteral("9")); // dropped by the Escape
            press(Qt::Key_Escape);
            if (onEntryRow) {
                press(Qt::Key_Down);
                QCOMPARE(list->listIndex(), blankRow());
            }
        } else if (state.startsWith(QLatin1String("after a click"))) {
            clickCell(list.get(), r, Number);
            const QRect last = list->visualRect(list->model()->index(list->listCount() - 1, Date));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 30));
        } else {
            list->setListIndex(-1);
            list->setFocus();
        }
        QVERIFY(!list->textEditor->isVisible() && !list->comboEditor->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list.get()));
        QTest::keyClick(TestEnv::focused(), Qt::Key(key));
        if (edited < 0) {
            QVERIFY(!list->textEditor->isVisible());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list.get()));
        } else {
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list->textEditor));
            QCOMPARE(list->currentEditColumn, qint64(edited));
            const int editedRow = state == QLatin1String("no row selected") || onEntryRow ? blankRow() : r;
            QCOMPARE(list->currentEditRow, qint64(editedRow));
            if (key == Qt::Key_F2 || key == Qt::Key_Return || key == Qt::Key_Enter)
                QCOMPARE(list->textEditor->selectedText(), list->cellText(editedRow, edited)); // typing replaces it
            else
                QCOMPARE(list->textEditor->text(), QKeySequence(key).toString()); // the cell replaced by the key
            if (typed.isEmpty()) {
                press(Qt::Key_Escape);
            } else {
                typeText(typed);
                press(Qt::Key_Return);
            }
        }
        QTRY_COMPARE(stored(column.toLatin1().constData(), id), value);
        QCOMPARE(Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt(), 1);
        // The register keeps the keys for the next edit.
        QTRY_VERIFY(list->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == list.get());
    }

    // The register shows that it has the focus inside its list, whatever scrolls or frames it:
    // the row keys work on is framed (the entry row while no row is chosen, where typing begins
    // a new row), and a list without rows is framed whole. Nothing else changes.
    void focusShowsInTheList_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("no row chosen") << "none";
        QTest::newRow("a stored row chosen") << "stored";
        QTest::newRow("no rows") << "empty";
    }
    void focusShowsInTheList()
    {
        QFETCH(QString, state);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 10));
        if (state == QLatin1String("empty"))
            list->showAccount(0);
        else
            load(bank);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        list->setListIndex(state == QLatin1String("stored") ? rowOf(id) : -1);
        list->clearFocus();
        const QImage without = list->viewport()->grab().toImage();
        list->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list.get()));
        const QImage with = list->viewport()->grab().toImage();
        QVERIFY(with != without);
        const int framed = state == QLatin1String("empty") ? -1 : state == QLatin1String("stored") ? rowOf(id) : blankRow();
        QCOMPARE(list->keyRow(), framed);
        if (state != QLatin1String("stored"))
            QCOMPARE(list->listIndex(), framed); // Tab chose the row typing goes to
        const qreal ratio = with.devicePixelRatio();
        const QRect rowRect = framed < 0 ? list->viewport()->rect()
                                         : QRect(0, list->rowViewportPosition(framed), list->viewport()->width(),
                                                 list->rowHeight(framed));
        const QRect inPixels(QPoint(int(rowRect.left() * ratio), int(rowRect.top() * ratio)),
                             QPoint(int((rowRect.right() + 1) * ratio) - 1, int((rowRect.bottom() + 1) * ratio) - 1));
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y))
                    QVERIFY2(inPixels.contains(x, y), qPrintable(QStringLiteral("%1,%2 changed").arg(x).arg(y)));
        if (state != QLatin1String("stored"))
            return;
        // The focus leaves: the frame goes.
        list->clearFocus();
        QCOMPARE(list->viewport()->grab().toImage(), without);
    }

    // After Save in the save question (a window over the register meanwhile), the focus comes
    // back to the register, not to the control after it.
    void focusBackAfterTheSaveQuestion()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 10));
        list->hide();
        Globals::openAccountInNewWindow(bank);
        AccountRegisterWindow* win = AccountRegisterWindow::find(bank);
        QVERIFY(win);
        RegisterView* reg = win->registerView;
        QTRY_VERIFY(!reg->IsLoading());
        win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win));
        clickCell(reg, reg->model()->rowOfTransaction(id), Amount5);
        typeText(QStringLiteral("25"));
        Preferences::confirmSavingChanges = true;
        TestEnv::prompter().answers = {QStringLiteral("Save")};
        // The question's window has the keys while the row is saved.
        QWidget question;
        question.show();
        question.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&question));
        QCOMPARE(win->focusWidget(), static_cast<QWidget*>(reg->textEditor));
        QTest::keyClick(win->focusWidget(), Qt::Key_Return);
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Would you like to save the changes to this Transaction?"));
        QTRY_COMPARE(stored("Amount", id).toDouble(), 25.0);
        question.hide();
        win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win));
        // Back in the register, at the entry row's date, where a new row begins.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg->textEditor));
        QCOMPARE(reg->currentEditRow, qint64(reg->model()->rowOfTransaction(-1)));
        QCOMPARE(reg->currentEditColumn, qint64(Date));
        win->close();
    }

    // Return ends the edit of a stored row (saved, saved after the question, or unchanged):
    // what the user types next is a new row from the entry row's date on, stored as typed, and
    // the row just left keeps what it had; nothing of the new row reaches its cells.
    void returnOnStoredRowThenNewRow_data()
    {
        QTest::addColumn<bool>("byKey");     // F2 on the selected row, else a click on its payment
        QTest::addColumn<QString>("typed");  // typed into the payment; empty: nothing changed
        QTest::addColumn<bool>("asked");     // the save question is on (answered Save)
        QTest::addColumn<double>("kept");    // the edited row's Amount afterwards
        QTest::newRow("F2, changed, asked") << true << "25" << true << 25.0;
        QTest::newRow("click, changed") << false << "25" << false << 25.0;
        QTest::newRow("F2, unchanged") << true << "" << false << 10.0;
    }
    void returnOnStoredRowThenNewRow()
    {
        QFETCH(bool, byKey);
        QFETCH(QString, typed);
        QFETCH(bool, asked);
        QFETCH(double, kept);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 rob = addPerson(QStringLiteral("Rob"));
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 10));
        load(bank);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        const int r = rowOf(id);
        if (byKey) {
            list->setListIndex(r);
            list->setFocus(Qt::OtherFocusReason);
            press(Qt::Key_F2);
            QCOMPARE(list->currentEditColumn, qint64(Date));
            for (int i = 0; i < 4; ++i)
                press(Qt::Key_Tab);
        } else {
            clickCell(list.get(), r, Amount5);
        }
        QCOMPARE(list->currentEditRow, qint64(r));
        QCOMPARE(list->currentEditColumn, qint64(Amount5));
        typeText(typed);
        Preferences::confirmSavingChanges = asked;
        TestEnv::prompter().answers = {QStringLiteral("Save")};
        press(Qt::Key_Return);
        QCOMPARE(TestEnv::prompter().asked.size(), asked ? 1 : 0);
        QCOMPARE(stored("Amount", id).toDouble(), kept);
        // The keys go to the entry row's date now.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list->textEditor));
        QCOMPARE(list->currentEditRow, qint64(blankRow()));
        QCOMPARE(list->currentEditColumn, qint64(Date));
        QCOMPARE(list->listIndex(), blankRow());
        Preferences::confirmSavingChanges = false;
        typeText(QStringLiteral("12/14/2026"));
        press(Qt::Key_Tab);
        press(Qt::Key_Tab); // past the number
        typeText(QStringLiteral("Rob"));
        press(Qt::Key_Tab);
        typeText(QStringLiteral("Rent"));
        press(Qt::Key_Tab);
        QCOMPARE(list->currentEditColumn, qint64(Amount5));
        typeText(QStringLiteral("7.00"));
        press(Qt::Key_Return);
        QTRY_COMPARE(Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt(), 2);
        const qint64 added = Db::conn().execAndGet("SELECT MAX(ID) FROM Transactions").getInt64();
        QCOMPARE(Db::parseStoredDate(stored("DateCreated", added).toString()).date(), QDate(2026, 12, 14));
        QCOMPARE(stored("Payee", added).toLongLong(), rob);
        QCOMPARE(stored("AccountTo", added).toLongLong(), rent);
        QCOMPARE(stored("Amount", added).toDouble(), 7.0);
        // The row edited first is as it was left, and no question asked about a made-up name.
        QCOMPARE(stored("Amount", id).toDouble(), kept);
        QCOMPARE(Db::parseStoredDate(stored("DateCreated", id).toString()).date(), QDate(2024, 1, 10));
        QCOMPARE(stored("Payee", id).toLongLong(), qint64(0));
        QCOMPARE(stored("CheckNumber", id).toLongLong(), qint64(0));
        QCOMPARE(stored("AccountTo", id).toLongLong(), rent);
        QCOMPARE(TestEnv::prompter().asked.size(), asked ? 1 : 0);
        QTRY_VERIFY(!list->IsLoading());
        QCOMPARE(list->cellText(rowOf(id), Payee), QString());
        QCOMPARE(list->cellText(rowOf(id), Amount5), money(kept));
    }

    void doubleClickOpensTransaction()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 1));
        load(bank);
        QVector<QPair<qint64, qint64>> opened;
        const auto saved = Globals::openers().openTransaction;
        Globals::openers().openTransaction = [&](qint64 t, qint64 a) { opened.append({t, a}); };
        // On a cell without an editor the register recognises the double click on release.
        const QRect balance = list->visualRect(list->model()->index(rowOf(id), Balance));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, balance.center());
        QVERIFY(opened.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, balance.center());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0), qMakePair(id, bank));
        QVERIFY(!list->isEditing);
        // Over a cell with an editor, the second press lands on the editor, which recognises it.
        list->lastClickTicks = 0;
        const QRect date = list->visualRect(list->model()->index(rowOf(id), Date));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, date.center());
        QVERIFY(list->textEditor->isVisible());
        QVERIFY(list->textEditor->hasFocus() || !list->isActiveWindow());
        QTest::mouseClick(list->textEditor, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(opened.size(), 2);
        Globals::openers().openTransaction = saved;
        QCOMPARE(RegisterView::doubleClickLimitTicksFor(500), qint64(30));
        QCOMPARE(RegisterView::doubleClickLimitTicksFor(50), qint64(50));
        QCOMPARE(RegisterView::doubleClickLimitTicksFor(0), qint64(30));
    }

    // What a save recalculates comes from the row as it stood when the edit opened, not from
    // cells typed meanwhile; after a save it is the row as stored.
    void previousValuesFromOpenedEdit()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 food = addAccount(QStringLiteral("Food"), 4);
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 1));
        load(bank);
        const int r = rowOf(id);
        openEdit(r, Account);
        list->takeEditorText(QStringLiteral("Food"), food);
        list->openCellEditor(id, r, Date, false); // another cell of the same row
        list->takeEditorText(ValueText::formatDate(QDate(2025, 3, 1)), -1);
        list->openCellEditor(id, r, Payee, false);
        QCOMPARE(list->previousOtherAccount, rent);
        QCOMPARE(list->previousFiscalYear, qint64(2024));
        QVERIFY(list->saveRow(false, true));
        QCOMPARE(list->previousOtherAccount, food);
        QCOMPARE(list->previousFiscalYear, qint64(2025));
        QCOMPARE(stored("AccountTo", id).toLongLong(), food);
        QCOMPARE(stored("FiscalYear", id).toLongLong(), qint64(2025));
        QCOMPARE(stored("Amount", id).toDouble(), 10.0);
    }

    // A cache older than the rows (left by a crash of an older version) is computed again once
    // the account is opened in the register, so the sidebar shows what the register shows.
    void openingAnAccountRefreshesItsCache()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        addTx(bank, rent, 10, day(2024, 1, 1));
        Db::conn().exec("UPDATE Accounts SET CurrentBalance = -396272.24");
        load(bank);
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        QCOMPARE(Fixture::accountColumn(bank, "CurrentBalance").toDouble(), -10.0);
        QVERIFY(Globals::pendingBalanceUpdates().contains(bank)); // the sidebar repaints it
    }

    // The computation waits for the rows of the load; a load replaced before that, or cut
    // short by closing the register, still has its account computed again.
    void replacedOrStoppedLoadStillRefreshesItsCache()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 cash = addAccount(QStringLiteral("Cash"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        addTx(bank, rent, 10, day(2024, 1, 1));
        addTx(cash, rent, 7, day(2024, 1, 1));
        Db::conn().exec("UPDATE Accounts SET CurrentBalance = 999");
        list->setUpForAccount(bank);
        list->loadAccount(bank, true, false);
        list->setUpForAccount(rent);
        load(rent);
        list->loadAccount(cash, true, false);
        list->stopBackgroundWork();
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        QCOMPARE(Fixture::accountColumn(bank, "CurrentBalance").toDouble(), -10.0);
        QCOMPARE(Fixture::accountColumn(rent, "CurrentBalance").toDouble(), 17.0);
        QCOMPARE(Fixture::accountColumn(cash, "CurrentBalance").toDouble(), -7.0);
    }

    // The save marks the cached balances of the accounts the row names, before and after,
    // inside its own group: with the recalculation held back the file keeps no old figure.
    void saveMarksBalancesOfTheRow()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 food = addAccount(QStringLiteral("Food"), 4);
        const qint64 bystander = addAccount(QStringLiteral("Savings"), 0);
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 1));
        load(bank);
        Db::conn().exec("UPDATE Accounts SET CurrentBalance = 999");
        const int r = rowOf(id);
        openEdit(r, Account);
        list->takeEditorText(QStringLiteral("Food"), food);
        {
            std::lock_guard<std::recursive_mutex> holdRecalculation(Db::writeLock());
            QVERIFY(list->saveRow(false, true));
            for (qint64 touched : {bank, rent, food})
                QCOMPARE(Fixture::accountColumn(touched, "CurrentBalance").toDouble(), 0.0);
            QCOMPARE(Fixture::accountColumn(bystander, "CurrentBalance").toDouble(), 999.0);
        }
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        QCOMPARE(AccountInfo(bank).balanceText({}, QString()), QStringLiteral("-10.00"));
    }

    // ---- the account window --------------------------------------------------------------------------

    void accountWindowSingleInstanceAndClose()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 inc = addAccount(QStringLiteral("Sales"), 3);
        Db::conn().exec("BEGIN");
        for (int i = 0; i < 2000; ++i)
            addTx(inc, bank, 1, day(2024, 1, 1).addSecs(i * 60));
        Db::conn().exec("COMMIT");
        Globals::openAccountInNewWindow(bank);
        AccountRegisterWindow* win = AccountRegisterWindow::find(bank);
        QVERIFY(win);
        QCOMPARE(win->windowTitle(), QStringLiteral("Bank"));
        Globals::openAccountInNewWindow(bank);
        int windows = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows += qobject_cast<AccountRegisterWindow*>(w) && w->isVisible() ? 1 : 0;
        QCOMPARE(windows, 1);
        // Closed during its load: nothing more reaches the list afterwards.
        QPointer<RegisterView> reg = win->registerView;
        QVERIFY(reg->IsLoading());
        QSignalSpy rows(reg.data(), &RegisterView::rowsLoaded);
        win->close();
        QTRY_VERIFY(!reg);
        QCOMPARE(rows.count(), 0);
        QVERIFY(!AccountRegisterWindow::find(bank));
    }

    // "New Transaction" in an account window presets that account, not the sidebar's.
    void accountWindowNewTransactionPresetsItsAccount()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 other = addAccount(QStringLiteral("Savings"), 0);
        auto& openers = Globals::openers();
        const auto savedBlank = openers.openBlankTransaction;
        const auto savedSidebar = openers.sidebarSelectedTag;
        QList<qint64> presets;
        openers.openBlankTransaction = [&](qint64 preset) { presets.append(preset); };
        openers.sidebarSelectedTag = [&] { return QVariant(other); };
        Globals::openAccountInNewWindow(bank);
        QPointer<AccountRegisterWindow> win = AccountRegisterWindow::find(bank);
        QVERIFY(win);
        win->onNewMenuChosen(QStringLiteral("New Transaction"), QString());
        openers.openBlankTransaction = savedBlank;
        openers.sidebarSelectedTag = savedSidebar;
        win->close();
        QTRY_VERIFY(!win);
        QCOMPARE(presets, QList<qint64>{bank});
    }

    // ---- the loader against a row-by-row reading ---------------------------------------------------

private:
    // What a register row must show, read the plain way: the account's rows in the display
    // order with one statement, each further line's first line and each first line's further
    // lines asked for one by one.
    struct ExpectedRow {
        qint64 id = 0;
        QString account;
        QString amount5, amount7;
        bool editable = true;
        double change = 0; // the row's change to the balance
        bool counts = false; // on or after the start date
    };
    static QList<ExpectedRow> expectedRows(qint64 account, qint64 type, qint64 year, int order, const QDate& start)
    {
        auto name = [](qint64 id) { return Fixture::accountColumn(id, "Name").toString(); };
        std::string sql = "SELECT ID, TransactionAttachedTo, AccountTo, AccountFrom, Amount, DateCreated FROM "
                          "Transactions WHERE (AccountTo = ?1 OR AccountFrom = ?1)";
        if (year > 0)
            sql += " AND FiscalYear = ?2";
        sql += order == 0 ? " ORDER BY DateCreated, ID" : " ORDER BY DateCreated DESC, ID DESC";
        SQLite::Statement q(Db::conn(), sql);
        q.bind(1, static_cast<int64_t>(account));
        if (year > 0)
            q.bind(2, static_cast<int64_t>(year));
        QList<ExpectedRow> out;
        while (q.executeStep()) {
            ExpectedRow e;
            e.id = q.getColumn(0).getInt64();
            const qint64 attached = q.getColumn(1).getInt64();
            const qint64 to = q.getColumn(2).getInt64();
            const qint64 from = q.getColumn(3).getInt64();
            double a = q.getColumn(4).getDouble();
            const QDateTime date = Db::parseStoredDate(QString::fromStdString(q.getColumn(5).getString()));
            bool mark = false;
            if (attached == -2) {
                SQLite::Statement l(Db::conn(), "SELECT Amount, AccountTo, AccountFrom FROM Transactions "
                                                "WHERE TransactionAttachedTo = ?");
                l.bind(1, static_cast<int64_t>(e.id));
                const bool receives = to == account && from != account;
                bool any = false;
                while (l.executeStep()) {
                    any = true;
                    const double amt = l.getColumn(0).getDouble();
                    const qint64 lt = l.getColumn(1).getInt64();
                    const qint64 lf = l.getColumn(2).getInt64();
                    if (lt == account)
                        a += receives ? amt : -amt;
                    else if (lf == account)
                        a += receives ? -amt : amt;
                }
                if (any) {
                    mark = true;
                    e.editable = false;
                }
            } else if (attached != 0) {
                const QVariant ft = Fixture::transactionColumn(attached, "AccountTo");
                const QVariant ff = Fixture::transactionColumn(attached, "AccountFrom");
                if ((ft.isValid() && ft.toLongLong() == account) || (ff.isValid() && ff.toLongLong() == account))
                    continue; // carried by its first line
                mark = true;
                e.editable = false;
            }
            const bool inflowing = to == account;
            e.account = name(inflowing ? from : to) + (mark ? QStringLiteral(" [split]") : QString());
            const bool moneyIn = (inflowing && a >= 0) || (!inflowing && a < 0);
            const double shown = std::fabs(a);
            double v5 = 0, v7 = 0;
            bool has5 = false, has7 = false;
            switch (type) {
            case 0: case 1: case 2: case 7:
                (moneyIn ? has7 : has5) = true;
                (moneyIn ? v7 : v5) = shown;
                break;
            case 8: case 9:
                (moneyIn ? has5 : has7) = true;
                (moneyIn ? v5 : v7) = shown;
                break;
            case 3: case 6:
                has5 = true;
                v5 = inflowing ? -a : a;
                break;
            default:
                has5 = true;
                v5 = inflowing ? a : -a;
                break;
            }
            if (has5)
                e.amount5 = money(v5);
            if (has7)
                e.amount7 = money(v7);
            const double r5 = ValueText::readNumber(e.amount5), r7 = ValueText::readNumber(e.amount7);
            e.change = has5 ? -r5 : (has7 ? r7 : 0);
            if (type == 2)
                e.change = -e.change;
            e.counts = date.isValid() && date.date() >= start;
            out.append(e);
        }
        return out;
    }

private slots:
    void loaderMatchesRowByRowReading()
    {
        // Accounts of every group, transactions of one line and of several lines across them,
        // further lines in other fiscal years than their first line, first lines whose lines
        // are gone, lines whose first line is gone, and rows sharing a date.
        const QDate start(2024, 3, 1);
        QList<QPair<qint64, qint64>> accounts; // (ID, type)
        for (int type : {0, 2, 3, 4, 5, 6, 8})
            accounts.append({addAccount(QStringLiteral("A%1").arg(type), type, start, 250), type});
        QRandomGenerator rng(20261214);
        auto pick = [&] { return accounts.at(int(rng.bounded(accounts.size()))).first; };
        auto when = [&] {
            return QDateTime(QDate(2023, 1, 1).addDays(rng.bounded(3 * 365)), QTime(int(rng.bounded(3)) * 8, 0));
        };
        auto amount = [&] { return double(rng.bounded(-20000, 50000)) / 100.0; };
        auto add = [&](qint64 from, qint64 to, double amt, const QDateTime& d, qint64 attached, qint64 fy) {
            return Fixture::addTransaction(from, to, amt, d,
                                           {{"FiscalYear", fy}, {"TransactionAttachedTo", attached},
                                            {"ExchangeRate", 1}, {"Reconciled", 0}});
        };
        Db::conn().exec("BEGIN");
        for (int i = 0; i < 400; ++i) {
            const QDateTime d = when();
            const qint64 from = pick(), to = pick();
            const int kind = int(rng.bounded(10));
            if (kind < 6) {
                add(from, to, amount(), d, 0, d.date().year());
            } else if (kind < 9) {
                const qint64 first = add(from, to, amount(), d, -2, d.date().year());
                const int more = int(rng.bounded(4));
                for (int k = 0; k < more; ++k) {
                    // Now and then a further line is filed under another fiscal year.
                    const qint64 fy = rng.bounded(5) == 0 ? d.date().year() + 1 : d.date().year();
                    add(rng.bounded(2) ? from : pick(), rng.bounded(2) ? to : pick(), amount(), d, first, fy);
                }
            } else {
                add(from, to, amount(), d, 100000 + i, d.date().year()); // its first line is gone
            }
        }
        Db::conn().exec("COMMIT");

        for (int order : {0, 1}) {
            Preferences::registerSortOrder = order;
            for (qint64 year : {0, 2024}) {
                FiscalYearSplit::selectedFiscalYear = year;
                for (const auto& [account, type] : accounts) {
                    const QString where = QStringLiteral("account type %1, order %2, year %3").arg(type).arg(order).arg(year);
                    load(account);
                    const QList<ExpectedRow> expected = expectedRows(account, type, year, order, start);
                    QList<qint64> shownIDs, expectedIDs;
                    for (int i = 0; i < list->listCount(); ++i)
                        if (list->transactionIDAt(i) != -1)
                            shownIDs.append(list->transactionIDAt(i));
                    for (const ExpectedRow& e : expected)
                        expectedIDs.append(e.id);
                    QVERIFY2(shownIDs == expectedIDs, qPrintable(where));
                    double balance = year > 0 ? AccountInfo(account).startingBalance(QString(), year) : 250;
                    QList<QString> balances;
                    const int n = int(expected.size());
                    for (int k = 0; k < n; ++k) {
                        const ExpectedRow& e = expected.at(order == 0 ? k : n - 1 - k);
                        if (e.counts)
                            balance += e.change;
                        balances.append(e.counts ? money(balance) : QString());
                    }
                    if (order == 1)
                        std::reverse(balances.begin(), balances.end());
                    for (int k = 0; k < n; ++k) {
                        const ExpectedRow& e = expected.at(k);
                        const int r = rowOf(e.id);
                        const QString at = where + QStringLiteral(", row %1").arg(e.id);
                        QVERIFY2(list->cellText(r, Account) == e.account, qPrintable(at + " account " + list->cellText(r, Account) + " vs " + e.account));
                        QVERIFY2(list->cellText(r, Amount5) == e.amount5, qPrintable(at + " col5 " + list->cellText(r, Amount5) + " vs " + e.amount5));
                        QVERIFY2(list->cellText(r, Amount7) == e.amount7, qPrintable(at + " col7 " + list->cellText(r, Amount7) + " vs " + e.amount7));
                        QVERIFY2(list->cellTag(r, Date).toBool() == e.editable, qPrintable(at + " editable"));
                        QVERIFY2(list->cellText(r, Balance) == balances.at(k), qPrintable(at + " balance " + list->cellText(r, Balance) + " vs " + balances.at(k)));
                    }
                    // The one-row reload builds every row exactly as the load did.
                    for (const ExpectedRow& e : expected) {
                        const int r = rowOf(e.id);
                        const RegisterRow before = list->model()->rowCells(r);
                        list->reloadTransactionRow(e.id, false);
                        const RegisterRow after = list->model()->rowCells(r);
                        for (int c = 0; c < Count; ++c) {
                            QVERIFY2(before.text[c] == after.text[c], qPrintable(QStringLiteral("reload, row %1, column %2").arg(e.id).arg(c)));
                            QVERIFY2(before.tag[c] == after.tag[c], qPrintable(QStringLiteral("reload, row %1, tag %2").arg(e.id).arg(c)));
                        }
                    }
                }
            }
        }
    }

    // A transaction new to the register (saved in another window) and a full refresh of the
    // shown account load it again in place: the rows, the scroll position, the totals (no new
    // load announced) and an open edit with what was typed stay until the new rows are in.
    void reloadInPlaceKeepsViewAndEdit()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 inc = addAccount(QStringLiteral("Sales"), 3);
        Db::conn().exec("BEGIN");
        for (int i = 0; i < 3000; ++i)
            addTx(inc, bank, 1, day(2020, 1, 1).addSecs(i * 600));
        Db::conn().exec("COMMIT");
        const qint64 gone = addTx(inc, bank, 5, day(2019, 6, 1));
        load(bank);
        list->registerAsView(false);
        const qint64 edited = list->transactionIDAt(1500);
        list->scrollTo(list->model()->index(1500, Date), QAbstractItemView::PositionAtCenter);
        const int scroll = list->verticalScrollBar()->value();
        QVERIFY(scroll > 0);
        openEdit(1500, Number);
        list->takeEditorText(QStringLiteral("777"), 0);
        QVERIFY(list->hasTypedChanges);
        const int before = list->listCount();

        QSignalSpy started(list.get(), &RegisterView::loadStarted);
        QSignalSpy loaded(list.get(), &RegisterView::rowsLoaded);
        addTx(inc, bank, 9, day(2030, 1, 1));
        // read back by its amount: workers share the connection, so its last insert ID may be theirs
        const qint64 added = Db::conn().execAndGet("SELECT ID FROM Transactions WHERE Amount = 9").getInt64();
        // a later row moved to the date of the oldest kept one: the rows come back in another
        // order than they are read
        const qint64 moved = list->transactionIDAt(2500);
        const qint64 belowMoved = list->transactionIDAt(2501);
        Db::conn().exec("UPDATE Transactions SET DateCreated = (SELECT DateCreated FROM Transactions WHERE ID = "
                        + std::to_string(list->transactionIDAt(1)) + ") WHERE ID = " + std::to_string(moved));
        Db::conn().exec("DELETE FROM Transactions WHERE ID = " + std::to_string(gone));
        Globals::broadcastTransaction(added);
        list->showAccount(bank); // the refresh after a save
        QCOMPARE(list->listCount(), before); // nothing cleared meanwhile
        QVERIFY(loaded.wait(10000));
        QCOMPARE(started.count(), 0);
        QCOMPARE(list->listCount(), before); // one row more, one row less
        QVERIFY(rowOf(added) >= 0);
        QCOMPARE(rowOf(gone), -1);
        QCOMPARE(rowOf(added), list->listCount() - 2); // newest, above the entry row
        QCOMPARE(rowOf(moved), 1);
        QCOMPARE(rowOf(belowMoved), 2500);
        QCOMPARE(list->verticalScrollBar()->value(), scroll);
        QVERIFY(list->isEditing);
        QCOMPARE(list->editedTransactionID, edited);
        QCOMPARE(list->currentEditRow, qint64(rowOf(edited)));
        QCOMPARE(list->cellText(rowOf(edited), Number), QStringLiteral("777"));
        QTRY_COMPARE(list->cellText(list->listCount() - 2, Balance), money(3000 + 9));
    }

    // A register of many rows, read in many batches and put in order in two halves at once,
    // shows every row once in date order (ties by ID) with its running balance, the rows before
    // the account's start date without one; loaded afresh and again in place, in both orders.
    void largeLoadKeepsOrderAndBalances_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("oldest first") << 0 << false;
        QTest::newRow("newest first") << 1 << false;
        QTest::newRow("oldest first, in place") << 0 << true;
        QTest::newRow("newest first, in place") << 1 << true;
    }
    void largeLoadKeepsOrderAndBalances()
    {
        QFETCH(int, order);
        QFETCH(bool, inPlace);
        Preferences::registerSortOrder = order;
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, QDate(2020, 1, 1), 100);
        const qint64 inc = addAccount(QStringLiteral("Sales"), 3);
        struct Row {
            QDateTime date;
            qint64 id;
            double amount;
        };
        QList<Row> rows;
        QRandomGenerator rng(20261215);
        // One write group, which waits its turn behind a balance worker's short write.
        auto addRows = [&](int count) {
            QVERIFY(Db::runWrite([&] {
                for (int i = 0; i < count; ++i) {
                    // 300 days from before the start date on, three times a day: many rows share a date
                    const QDateTime d(QDate(2019, 12, 1).addDays(rng.bounded(300)), QTime(int(rng.bounded(3)) * 8, 0));
                    const double amount = double(rng.bounded(1, 100000)) / 100.0;
                    rows.append({d, addTx(inc, bank, amount, d), amount});
                }
            }));
        };
        addRows(20000);
        load(bank);
        if (inPlace) {
            addRows(500);
            QSignalSpy started(list.get(), &RegisterView::loadStarted);
            QSignalSpy balances(list.get(), &RegisterView::balancesShown);
            list->showAccount(bank);
            QVERIFY(balances.wait(20000));
            QCOMPARE(started.count(), 0); // loaded again where it stands
        }
        std::sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
            return x.date != y.date ? x.date < y.date : x.id < y.id;
        });
        QStringList expectedBalance;
        double balance = 100;
        for (const Row& r : rows) {
            const bool counts = r.date.date() >= QDate(2020, 1, 1);
            balance += counts ? r.amount : 0;
            expectedBalance.append(counts ? money(balance) : QString());
        }
        if (order == 1) {
            std::reverse(rows.begin(), rows.end());
            std::reverse(expectedBalance.begin(), expectedBalance.end());
        }
        const int first = order == 1 ? 1 : 0; // the entry row leads when newest are first
        QCOMPARE(list->listCount(), int(rows.size()) + 1);
        QCOMPARE(list->transactionIDAt(order == 1 ? 0 : int(rows.size())), qint64(-1));
        for (int k = 0; k < int(rows.size()); ++k) {
            const int r = first + k;
            QVERIFY2(list->transactionIDAt(r) == rows.at(k).id, qPrintable(QStringLiteral("row %1").arg(r)));
            QVERIFY2(list->cellText(r, Balance) == expectedBalance.at(k),
                     qPrintable(QStringLiteral("row %1: %2, not %3").arg(r).arg(list->cellText(r, Balance), expectedBalance.at(k))));
        }
        // The newest row's balance is the bold one.
        QVERIFY(list->model()->cellBold(order == 1 ? 1 : int(rows.size()) - 1, Balance));
    }

    void broadcastReloadsRow()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 id = addTx(bank, rent, 10, day(2024, 1, 1));
        load(bank);
        list->registerAsView(false);
        Db::conn().exec("UPDATE Transactions SET Amount = 15");
        Globals::broadcastTransaction(id);
        QCOMPARE(list->cellText(rowOf(id), Amount5), money(15));
        QCOMPARE(list->cellText(rowOf(id), Balance), money(-15));
    }
};

QM_TEST_MAIN(TestRegister)
#include "tst_register.moc"
