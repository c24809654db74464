#include "DueRecurring.h"
#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "app/App.h"
#include "app/AppCommands.h"
#include "bills/BillWindow.h"
#include "bills/BillWindows.h"
#include "controls/LocalizedPushButton.h"
#include "controls/MoneyField.h"
#include "entry/EntryWindows.h"
#include "entry/SplitLineList.h"
#include "entry/TransactionWindow.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SidebarView.h"
#include "model/BalanceRebuild.h"
#include "model/CompanySettings.h"
#include "model/CurrencyRates.h"
#include "model/FiscalYearSplit.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "model/YearStartRefresh.h"
#include "platform/Db.h"
#include "platform/KeyRouter.h"
#include "platform/LocalDays.h"
#include "prefs/Preferences.h"
#include "recurring/RecurringWindows.h"
#include "register/AccountRegisterWindow.h"
#include "register/RegisterComboEditor.h"
#include "register/RegisterLoadJob.h"
#include "register/RegisterRows.h"
#include "register/RegisterTextEditor.h"
#include "register/RegisterView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <functional>

using namespace RegisterColumns;

// The fiscal year the registers show follows a row just saved outside it: the year pop-up
// turns to the row's year and the register lists the row, selected.
class TestShownYear : public QObject {
    Q_OBJECT
private:
    // A year far longer than the register's window: 300 rows of 2026, one a day.
    void addRowsThrough2026()
    {
        for (int i = 0; i < 300; ++i) {
            const QDateTime at = LocalDays::start(QDate(2026, 1, 1).addDays(i));
            Fixture::addTransaction(checking, groceries, 1 + i, at, {{"FiscalYear", qint64(2026)}});
        }
    }

    qint64 checking = 0;
    qint64 sales = 0;
    qint64 groceries = 0;

    // Each key goes to the widget that has the focus when it is pressed.
    static void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClicks(TestEnv::focused(), QString(c));
    }
    static void press(Qt::Key key) { QTest::keyClick(TestEnv::focused(), key); }

    // Checking (opening 2,000.00) with a deposit of 203.24 in the fiscal year before today's
    // and a payment of 50.00 in today's; the fiscal year starts in `startMonth`, the pop-up
    // shows today's fiscal year, and the main window shows Checking.
    MainWindow* openCompany(int startMonth, const QDate& today)
    {
        TestEnv::clock().set(QDateTime(today, QTime(10, 0)));
        Globals::saveCompanySetting(QStringLiteral("FiscalYearStartDate"), LocalDays::start(QDate(2000, startMonth, 1)));
        checking = Fixture::addAccount(QStringLiteral("Checking"), 0, {{"StartingBalance", 2000.0}});
        sales = Fixture::addAccount(QStringLiteral("Sales Income"), 3);
        groceries = Fixture::addAccount(QStringLiteral("Groceries"), 4);
        const QDate before = today.addDays(-40), within = today.addDays(-2);
        Fixture::addTransaction(sales, checking, 203.24, LocalDays::start(before),
                                {{"FiscalYear", FiscalYearSplit::fiscalYearForDate(LocalDays::start(before))}});
        Fixture::addTransaction(checking, groceries, 50, LocalDays::start(within),
                                {{"FiscalYear", FiscalYearSplit::fiscalYearForDate(LocalDays::start(within))}});
        const qint64 shown = FiscalYearSplit::fiscalYearForDate(LocalDays::start(today));
        Fixture::setFiscalYears({shown - 1, shown});
        if (!FiscalYearSplit::updateAllYearStartBalances())
            return nullptr;
        FiscalYearSplit::selectedFiscalYear = shown;

        App().hasOpenedMainWindow = true;
        MainWindow* w = TestEnv::mainWindowOn(checking);
        return w;
    }

    // Keys only, from the entry row's open date: the date, the account Sales Income (a space
    // in it), the deposit, then (after beforeReturn) Return.
    static void typeDeposit(const QDate& date, const QString& amount, const std::function<void()>& beforeReturn = {})
    {
        type(ValueText::formatDate(date));
        for (int i = 0; i < 3; ++i) // Number, Payee, Account
            press(Qt::Key_Tab);
        type(QStringLiteral("Sales Income"));
        press(Qt::Key_Tab); // Payment
        press(Qt::Key_Tab); // Deposit
        type(amount);
        if (beforeReturn)
            beforeReturn();
        press(Qt::Key_Return);
    }

    // Types the deposit into the register's entry row as a user does: a click on its date,
    // then keys only.
    // With holdReload the load that follows the save is held until the test lets it end;
    // beforeSave runs before the key that saves.
    static void typeIntoRegister(RegisterView* reg, const QDate& date, bool holdReload = false,
                                 const std::function<void()>& beforeSave = {})
    {
        QTRY_VERIFY(!reg->IsLoading() && reg->model()->rowOfTransaction(-1) >= 0);
        reg->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(reg->window()));
        const int blank = reg->model()->rowOfTransaction(-1);
        reg->scrollTo(reg->model()->index(blank, Date));
        QTest::mouseClick(reg->viewport(), Qt::LeftButton, {}, reg->visualRect(reg->model()->index(blank, Date)).center());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg->textEditor));
        typeDeposit(date, QStringLiteral("100"), [&] {
            QCOMPARE(reg->currentEditColumn, qint64(Amount7));
            RegisterLoadTimer::holdsEnd = holdReload;
            if (beforeSave)
                beforeSave();
        });
    }

    // The transaction window's first line filled as a user does: its account, its date, the
    // amount 100 and the other account, then OK.
    static void fillTransactionWindow(TransactionWindow* entry, const QDate& date, const std::function<void()>& beforeOK)
    {
        QTRY_COMPARE(TestEnv::focused(), static_cast<QWidget*>(entry->toAccountCombo));
        type(QStringLiteral("Checking"));
        press(Qt::Key_Tab);
        QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(entry->dateField));
        QTest::keyClick(TestEnv::focused(), Qt::Key_A, Qt::ControlModifier);
        type(ValueText::formatDate(date));
        press(Qt::Key_Tab); // the first line's payee
        press(Qt::Key_Tab);
        type(QStringLiteral("100"));
        press(Qt::Key_Tab);
        QCOMPARE(entry->lineList->currentEditColumn, qint64(SplitLineList::ColAccount));
        type(QStringLiteral("Sales Income"));
        press(Qt::Key_Return);
        if (beforeOK)
            beforeOK();
        QTest::mouseClick(entry->okButton, Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        registerRegisterWindows();
        registerEntryWindows();
        Bills::registerBillWindows();
        RecurringWindows::registerRecurringWindows();
    }

    void init()
    {
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        CurrencyRates::reset();
        CurrencyRates::setCurrencies({{"CU-1111", "$", "USD", "1", "", "", ""}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
    }

    void cleanup()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != MainWindow::existing())
                top->close();
        if (MainWindow* w = MainWindow::existing())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TestEnv::figuresSettled();
        FiscalYearSplit::selectedFiscalYear = 0;
        TestEnv::closeCompany();
    }

    // A deposit of 100.00 dated in the fiscal year before the one shown, stored by each writer
    // a user has, under a fiscal year starting in April (the row of 3/30 typed on 4/5, the year
    // of 4/5 shown) and one starting in January (12/30 typed on 1/5): the pop-up shows the
    // row's year, the register lists the row selected and in view with its figures, and after
    // a save in a register the keys go on in its entry row. A row dated in the year shown
    // leaves the pop-up where it was.
    void savedRowComesIntoSight_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<int>("startMonth");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<qint64>("year"); // the pop-up's afterwards
        const struct {
            const char* name;
            int month;
            QDate today, earlier;
            qint64 earlierYear;
        } calendars[] = {{"April year", 4, QDate(2027, 4, 5), QDate(2027, 3, 30), 2027},
                         {"January year", 1, QDate(2027, 1, 5), QDate(2026, 12, 30), 2026}};
        for (const auto& c : calendars) {
            for (const char* writer : {"register", "account window", "transaction window", "bill", "recurring"})
                QTest::addRow("%s, %s", c.name, writer) << QString::fromLatin1(writer) << c.month << c.today << c.earlier
                                                      << c.earlierYear;
            QTest::addRow("%s, register, the year shown", c.name)
                << QStringLiteral("register") << c.month << c.today << c.today.addDays(-1) << c.earlierYear + 1;
        }
    }
    void savedRowComesIntoSight()
    {
        QFETCH(QString, writer);
        QFETCH(int, startMonth);
        QFETCH(QDate, today);
        QFETCH(QDate, date);
        QFETCH(qint64, year);
        MainWindow* w = openCompany(startMonth, today);
        QVERIFY(w);
        const qint64 shownBefore = FiscalYearSplit::selectedFiscalYear;
        QCOMPARE(w->yearPopup->currentData().toLongLong(), shownBefore);
        RegisterView* reg = w->registerView;
        QString account = QStringLiteral("Sales Income");
        int amountColumn = Amount7;

        if (writer == QLatin1String("register")) {
            typeIntoRegister(reg, date);
        } else if (writer == QLatin1String("account window")) {
            QTRY_VERIFY(!reg->IsLoading());
            reg = AccountRegisterWindow::openFor(checking, QStringLiteral("Checking"))->registerView;
            typeIntoRegister(reg, date);
        } else if (writer == QLatin1String("transaction window")) {
            QTRY_VERIFY(!reg->IsLoading());
            Globals::editTransaction(QVariant(qint64(-1)), -1);
            TransactionWindow* entry = nullptr;
            QTRY_VERIFY((entry = qobject_cast<TransactionWindow*>(QApplication::activeWindow())) != nullptr);
            fillTransactionWindow(entry, date, {});
        } else if (writer == QLatin1String("bill")) {
            QVERIFY(Globals::saveCompanySetting(QStringLiteral("UseAccountsPayable"), true));
            Globals::openBillWindow(6);
            QPointer<BillWindow> bill = BillWindow::current();
            QVERIFY(bill);
            QVERIFY(QTest::qWaitForWindowActive(bill));
            // The register shows the payable account the bill is written into.
            w->reloadAccountList();
            w->selectAccountRow(bill->holdingAccountID);
            QTRY_VERIFY(reg->viewedAccountID == bill->holdingAccountID && !reg->IsLoading());
            bill->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(bill));
            bill->dateField->setFocus();
            QTest::keyClick(TestEnv::focused(), Qt::Key_A, Qt::ControlModifier);
            type(ValueText::formatDate(date));
            bill->accountCombo->setFocus();
            type(QStringLiteral("Groceries"));
            press(Qt::Key_Tab);
            press(Qt::Key_Tab);
            QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(bill->amountField));
            type(QStringLiteral("100"));
            QTest::mouseClick(bill->okButton, Qt::LeftButton);
            account = QStringLiteral("Groceries");
            amountColumn = Amount5;
        } else {
            DueRecurring::createOnce(w, sales, checking, 100.0, date, QStringLiteral("sales"));
        }
        QTRY_COMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Amount = 100 OR Amount = -100"), qint64(1));
        QVERIFY2(TestEnv::prompter().asked.isEmpty(), qPrintable(TestEnv::prompter().messages().join('|')));
        const qint64 saved = Fixture::count("SELECT ID FROM Transactions WHERE Amount = 100 OR Amount = -100");
        QCOMPARE(Fixture::transactionColumn(saved, "FiscalYear").toLongLong(), FiscalYearSplit::fiscalYearForDate(LocalDays::start(date)));
        QVERIFY(TestEnv::figuresSettled());

        // The pop-up and the year every register reads.
        QTRY_COMPARE(w->yearPopup->currentData().toLongLong(), year);
        QCOMPARE(w->yearPopup->currentText(), QString::number(year));
        QCOMPARE(FiscalYearSplit::selectedFiscalYear, year);
        QTRY_VERIFY(!reg->IsLoading());
        const int row = reg->model()->rowOfTransaction(saved);
        QVERIFY(row >= 0);
        QCOMPARE(reg->cellText(row, Date), ValueText::formatDate(date));
        QCOMPARE(reg->cellText(row, Account), account);
        QCOMPARE(reg->cellText(row, amountColumn), QStringLiteral("100.00"));
        const bool isSameYear = year == shownBefore;
        // Marked and in view, whichever year it went to.
        QCOMPARE(reg->markedSavedTransaction(), saved);
        QVERIFY(reg->viewport()->rect().contains(reg->visualRect(reg->model()->index(row, Date))));
        if (amountColumn == Amount7) // the deposit of 203.24 came before, in the same year
            QTRY_COMPARE(reg->cellText(row, Balance), isSameYear ? QStringLiteral("2,253.24") : QStringLiteral("2,303.24"));
        if (writer == QLatin1String("register") || writer == QLatin1String("account window")) {
            // The keys go on in the entry row, in view below the saved row.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg->textEditor));
            QCOMPARE(reg->editedTransactionID, qint64(-1));
            QCOMPARE(reg->currentEditColumn, qint64(Date));
            const int blank = reg->model()->rowOfTransaction(-1);
            QCOMPARE(reg->currentEditRow, qint64(blank));
            QVERIFY(reg->textEditor->isVisible());
            QVERIFY(reg->viewport()->rect().contains(reg->visualRect(reg->model()->index(blank, Date))));
            type(QStringLiteral("x"));
            QCOMPARE(reg->cellText(blank, Date), QStringLiteral("x"));
            QCOMPARE(reg->cellText(row, Date), ValueText::formatDate(date));
        }
        if (writer == QLatin1String("account window")) {
            // The main window's register follows the year too.
            QTRY_VERIFY(!w->registerView->IsLoading());
            QVERIFY(w->registerView->model()->rowOfTransaction(saved) >= 0);
        }
    }

    // A fast typist's next row, typed right after a save: during the write (the keys reach the
    // program while the row is written and arrive at the next turn of its event loop), while
    // the register's rows are loaded again (the load held: the keys must show in the new row
    // before it ends), after Escape once the rows are in, and after the rows are in. The first
    // row is stored by the register, an account window, a transaction window opened by
    // Ctrl+Return on a stored row or by Ctrl+N, dated in the year shown or turning the year
    // pop-up, with the question whether to save on or off. Every row is stored once as typed,
    // the saved row is never changed by the keys, and the keys land in the entry row's date.
    void keysAfterASaveGoToTheNewRow_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("turnsYear");
        QTest::addColumn<bool>("question");
        QTest::addColumn<QString>("moment");
        for (const char* writer : {"register", "account window", "Ctrl+Return window", "Ctrl+N window"}) {
            const bool isWindow = QByteArray(writer).endsWith("window") && QByteArray(writer) != "account window";
            for (const bool turnsYear : {false, true}) {
                // A transaction window stores on OK without a question.
                for (const bool question : {false, true}) {
                    if (isWindow && question)
                        continue;
                    for (const char* moment : {"write", "reload", "escape", "after"}) {
                        // Keys at a closing window's OK go to the window handed back to by the
                        // application, not by the register.
                        if (isWindow && QByteArray(moment) == "write")
                            continue;
                        QTest::addRow("%s, %s, question %s, keys %s", writer, turnsYear ? "year turns" : "same year",
                                      question ? "on" : "off", moment)
                            << QString::fromLatin1(writer) << turnsYear << question << QString::fromLatin1(moment);
                    }
                }
            }
        }
    }
    void keysAfterASaveGoToTheNewRow()
    {
        QFETCH(QString, writer);
        QFETCH(bool, turnsYear);
        QFETCH(bool, question);
        QFETCH(QString, moment);
        MainWindow* w = openCompany(1, QDate(2027, 1, 5));
        QVERIFY(w);
        RegisterView* reg = w->registerView;
        QTRY_VERIFY(!reg->IsLoading());
        const QDate date = turnsYear ? QDate(2026, 12, 30) : QDate(2027, 1, 4);
        const QDate next = turnsYear ? QDate(2026, 12, 29) : QDate(2027, 1, 3);
        const QString keys = ValueText::formatDate(next);
        Preferences::confirmSavingChanges = question;
        ScriptedPrompter& prompter = TestEnv::prompter();
        prompter.answers = {QStringLiteral("Save"), QStringLiteral("Save")};
        const auto unhold = qScopeGuard([] {
            RegisterLoadTimer::holdsEnd = false;
            Preferences::confirmSavingChanges = false;
        });
        const qint64 rowsBefore = Fixture::count("SELECT COUNT(*) FROM Transactions");
        // Held: the keys go in before the reload may end.
        const bool holdReload = moment == QLatin1String("write") || moment == QLatin1String("reload");
        bool typedAtWrite = false;
        // Keys pressed while the row is written are delivered at the next turn of the event
        // loop, to the widget that has the focus then.
        const auto keysAtTheWrite = [&] {
            if (moment == QLatin1String("write"))
                QTimer::singleShot(0, reg, [&] {
                    type(keys);
                    typedAtWrite = true;
                });
        };

        qint64 saved = 0;
        if (writer == QLatin1String("register") || writer == QLatin1String("account window")) {
            if (writer == QLatin1String("account window"))
                reg = AccountRegisterWindow::openFor(checking, QStringLiteral("Checking"))->registerView;
            typeIntoRegister(reg, date, holdReload, keysAtTheWrite);
            saved = Fixture::count("SELECT ID FROM Transactions WHERE Amount = -100");
        } else if (writer == QLatin1String("Ctrl+Return window")) {
            // The payment of 50.00 opened from its row; its date changes there and OK stores it.
            saved = Fixture::count("SELECT ID FROM Transactions WHERE Amount = 50");
            reg->window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(reg->window()));
            const int row = reg->model()->rowOfTransaction(saved);
            QTest::mouseClick(reg->viewport(), Qt::LeftButton, {}, reg->visualRect(reg->model()->index(row, Date)).center());
            QTest::keyClick(TestEnv::focused(), Qt::Key_Return, Qt::ControlModifier);
            TransactionWindow* entry = nullptr;
            QTRY_VERIFY((entry = qobject_cast<TransactionWindow*>(QApplication::activeWindow())) != nullptr);
            entry->dateField->setFocus();
            QTest::keyClick(TestEnv::focused(), Qt::Key_A, Qt::ControlModifier);
            type(ValueText::formatDate(date));
            RegisterLoadTimer::holdsEnd = holdReload;
            QTest::mouseClick(entry->okButton, Qt::LeftButton);
            QTRY_VERIFY(!entry->isVisible());
        } else {
            // New Transaction from the register's entry row, as a user goes on after a row.
            const int blank = reg->model()->rowOfTransaction(-1);
            reg->window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(reg->window()));
            QTest::mouseClick(reg->viewport(), Qt::LeftButton, {}, reg->visualRect(reg->model()->index(blank, Date)).center());
            QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(reg->textEditor));
            AppCommands::run(QStringLiteral("FileNewTransaction")); // Ctrl+N
            TransactionWindow* entry = nullptr;
            QTRY_VERIFY((entry = qobject_cast<TransactionWindow*>(QApplication::activeWindow())) != nullptr);
            fillTransactionWindow(entry, date, [&] { RegisterLoadTimer::holdsEnd = holdReload; });
            QTRY_VERIFY(!entry->isVisible());
            // (The window manager's part: the window the closed one was in front of comes back.)
            reg->window()->activateWindow();
            saved = Fixture::count("SELECT ID FROM Transactions WHERE Amount = 100 OR Amount = -100");
        }
        QVERIFY(saved > 0);
        QTRY_COMPARE(QApplication::activeWindow(), reg->window());
        // The entry row has the keys at once, whatever the reload still has to do.
        if (moment == QLatin1String("write"))
            QTRY_VERIFY(typedAtWrite);
        else if (moment == QLatin1String("reload"))
            type(keys);
        // Keys typed while the write waited for the file (a worker held it: on a busy machine)
        // were held, and go on at the next turn of the event loop, after the save.
        QTRY_VERIFY(!KeyRouter::instance()->isHolding());
        if (holdReload) {
            QVERIFY(reg->IsLoading());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg->textEditor));
            QCOMPARE(reg->editedTransactionID, qint64(-1));
            QCOMPARE(reg->textEditor->text(), keys);
            RegisterLoadTimer::holdsEnd = false;
        }
        QTRY_VERIFY(!reg->IsLoading());
        QVERIFY(TestEnv::figuresSettled());
        QCOMPARE(w->yearPopup->currentData().toLongLong(), turnsYear ? qint64(2026) : qint64(2027));
        const int row = reg->model()->rowOfTransaction(saved);
        QVERIFY(row >= 0);
        if (!holdReload) {
            // Marked and in view until the user types on.
            QCOMPARE(reg->markedSavedTransaction(), saved);
            QVERIFY(reg->viewport()->rect().contains(reg->visualRect(reg->model()->index(row, Date))));
        }
        if (moment == QLatin1String("escape")) {
            // The entry row's edit ends; the entry row stays the row the keys work on.
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg->textEditor));
            press(Qt::Key_Escape);
            QVERIFY(!reg->isEditing);
        }
        if (moment == QLatin1String("escape") || moment == QLatin1String("after"))
            type(keys);
        // The keys: in the entry row's date, where the focus is; the saved row as stored.
        const int blank = reg->model()->rowOfTransaction(-1);
        QVERIFY(blank >= 0);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg->textEditor));
        QCOMPARE(reg->editedTransactionID, qint64(-1));
        QCOMPARE(reg->currentEditRow, qint64(blank));
        QCOMPARE(reg->currentEditColumn, qint64(Date));
        QCOMPARE(reg->textEditor->text(), keys);
        QCOMPARE(reg->cellText(blank, Date), keys);
        QCOMPARE(reg->cellText(reg->model()->rowOfTransaction(saved), Date), ValueText::formatDate(date));
        QVERIFY(reg->viewport()->rect().contains(reg->visualRect(reg->model()->index(blank, Date))));

        // The rest of the next row, and its save: a row of its own.
        press(Qt::Key_Tab);
        for (int i = 0; i < 2; ++i)
            press(Qt::Key_Tab);
        type(QStringLiteral("Sales Income"));
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        type(QStringLiteral("7"));
        press(Qt::Key_Return);
        QTRY_VERIFY(!reg->IsLoading());
        QVERIFY(TestEnv::figuresSettled());
        const bool storesNew = writer != QLatin1String("Ctrl+Return window");
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), rowsBefore + (storesNew ? 2 : 1));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Amount = -7"), qint64(1));
        const qint64 second = Fixture::count("SELECT ID FROM Transactions WHERE Amount = -7");
        QCOMPARE(Db::parseStoredDate(Fixture::transactionColumn(second, "DateCreated").toString()).date(), next);
        // The first row as it was saved.
        QCOMPARE(Db::parseStoredDate(Fixture::transactionColumn(saved, "DateCreated").toString()).date(), date);
        QCOMPARE(std::abs(Fixture::transactionColumn(saved, "Amount").toDouble()),
                 writer == QLatin1String("Ctrl+Return window") ? 50.0 : 100.0);
        QCOMPARE(Fixture::transactionColumn(saved, "AccountTo").toLongLong() == sales
                     || Fixture::transactionColumn(saved, "AccountFrom").toLongLong() == sales,
                 writer != QLatin1String("Ctrl+Return window"));
        QCOMPARE(prompter.asked.size(), question ? 2 : 0);
        press(Qt::Key_Escape);
    }

    // A stored row opened with Ctrl+Return, its window closed each way a user closes it
    // without storing a change (OK with nothing changed, Cancel, Escape with nothing changed,
    // Escape or the window's frame after a change, answered Don't Save), with the register's
    // question whether to save on and off: the next row typed is a new row of its own, and
    // the row the window showed stays as stored.
    void closedTransactionWindowHandsTheKeysToTheEntryRow_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("question");
        for (const char* way : {"OK", "Cancel", "Escape", "Escape, Don't Save", "frame, Don't Save"})
            for (const bool question : {false, true})
                QTest::addRow("%s, question %s", way, question ? "on" : "off") << QString::fromLatin1(way) << question;
    }

    void closedTransactionWindowHandsTheKeysToTheEntryRow()
    {
        QFETCH(QString, way);
        QFETCH(bool, question);
        MainWindow* w = openCompany(1, QDate(2027, 1, 5));
        QVERIFY(w);
        RegisterView* reg = w->registerView;
        QTRY_VERIFY(!reg->IsLoading());
        Preferences::confirmSavingChanges = question;
        const auto questionOff = qScopeGuard([] { Preferences::confirmSavingChanges = false; });
        const bool changed = way.endsWith(QLatin1String("Don't Save"));
        ScriptedPrompter& prompter = TestEnv::prompter();
        if (changed)
            prompter.answers << QStringLiteral("Don't Save");
        if (question)
            prompter.answers << QStringLiteral("Save");
        const qint64 stored = Fixture::count("SELECT ID FROM Transactions WHERE Amount = 50");
        const QList<const char*> columns{"DateCreated", "Amount", "AccountTo", "AccountFrom", "Payee", "CheckNumber"};
        QVariantList storedRow;
        for (const char* c : columns)
            storedRow << Fixture::transactionColumn(stored, c);
        const qint64 rowsBefore = Fixture::count("SELECT COUNT(*) FROM Transactions");
        reg->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(reg->window()));
        const int row = reg->model()->rowOfTransaction(stored);
        QTest::mouseClick(reg->viewport(), Qt::LeftButton, {}, reg->visualRect(reg->model()->index(row, Date)).center());
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return, Qt::ControlModifier);
        TransactionWindow* entry = nullptr;
        QTRY_VERIFY((entry = qobject_cast<TransactionWindow*>(QApplication::activeWindow())) != nullptr);
        entry->dateField->setFocus();
        if (changed) {
            QTest::keyClick(TestEnv::focused(), Qt::Key_A, Qt::ControlModifier);
            type(ValueText::formatDate(QDate(2027, 1, 2)));
        }
        if (way == QLatin1String("OK"))
            QTest::mouseClick(entry->okButton, Qt::LeftButton);
        else if (way == QLatin1String("Cancel"))
            QTest::mouseClick(entry->cancelButton, Qt::LeftButton);
        else if (way.startsWith(QLatin1String("Escape")))
            press(Qt::Key_Escape);
        else
            entry->close();
        QTRY_VERIFY(!entry->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), reg->window());

        // The next row, typed as a user goes on: its date, account and deposit, then Return.
        const int blank = reg->model()->rowOfTransaction(-1);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg->textEditor));
        QCOMPARE(reg->editedTransactionID, qint64(-1));
        QCOMPARE(reg->currentEditRow, qint64(blank));
        typeDeposit(QDate(2027, 1, 3), QStringLiteral("7"));
        QTRY_VERIFY(!reg->IsLoading());
        QVERIFY(TestEnv::figuresSettled());
        QCOMPARE(prompter.asked.size(), int(changed) + int(question));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), rowsBefore + 1);
        const qint64 next = Fixture::count("SELECT ID FROM Transactions WHERE Amount = -7");
        QVERIFY(next > 0 && next != stored);
        QCOMPARE(Db::parseStoredDate(Fixture::transactionColumn(next, "DateCreated").toString()).date(), QDate(2027, 1, 3));
        for (int i = 0; i < columns.size(); ++i)
            QCOMPARE(Fixture::transactionColumn(stored, columns[i]), storedRow[i]);
        press(Qt::Key_Escape);
    }

    // A row saved into a fiscal year far longer than the window, while another year is shown:
    // the register turns to that year with the saved row selected and in view, and the next
    // key starts the new row, which comes into view as it is typed.
    void savedRowInViewInALongYear()
    {
        Preferences::confirmSavingChanges = false;
        MainWindow* w = openCompany(1, QDate(2027, 1, 5));
        QVERIFY(w);
        addRowsThrough2026();
        RegisterView* reg = w->registerView;
        typeIntoRegister(reg, QDate(2026, 6, 15));
        QTRY_COMPARE(w->yearPopup->currentData().toLongLong(), qint64(2026));
        QTRY_VERIFY(!reg->IsLoading());
        QVERIFY(reg->listCount() > 300);
        const qint64 saved = Fixture::count("SELECT ID FROM Transactions WHERE Amount = -100");
        const int row = reg->model()->rowOfTransaction(saved);
        QVERIFY(row >= 0);
        QCOMPARE(reg->markedSavedTransaction(), saved);
        QCOMPARE(reg->listIndex(), reg->model()->rowOfTransaction(-1)); // the row the keys work on
        QVERIFY(reg->viewport()->rect().intersects(reg->visualRect(reg->model()->index(row, Date))));
        const int blank = reg->model()->rowOfTransaction(-1);
        QVERIFY(!reg->viewport()->rect().intersects(reg->visualRect(reg->model()->index(blank, Date))));
        // The next key goes to the new row, which comes into view.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg->textEditor));
        type(QStringLiteral("7"));
        QCOMPARE(reg->textEditor->text(), QStringLiteral("7"));
        QCOMPARE(reg->currentEditRow, qint64(blank));
        QCOMPARE(reg->listIndex(), blank);
        QVERIFY(reg->viewport()->rect().contains(reg->visualRect(reg->model()->index(blank, Date))));
        QVERIFY(reg->textEditor->isVisible());
        QCOMPARE(reg->markedSavedTransaction(), qint64(0));
        QCOMPARE(reg->cellText(row, Amount7), QStringLiteral("100.00"));
        QCOMPARE(Fixture::transactionColumn(saved, "Amount").toDouble(), -100.0);
        press(Qt::Key_Escape);
    }

    // Another year picked in the pop-up opens at its newest rows and the entry row, not at the
    // scroll position of the year shown before (where a click would land on a stored row).
    void yearPickedOpensAtTheEntryRow()
    {
        MainWindow* w = openCompany(1, QDate(2027, 1, 5));
        QVERIFY(w);
        addRowsThrough2026();
        RegisterView* reg = w->registerView;
        QTRY_VERIFY(!reg->IsLoading() && reg->viewedAccountID == checking);
        QVERIFY(reg->listCount() < 20);
        w->yearPopup->setCurrentIndex(w->yearPopup->findData(QVariant(qint64(2026))));
        QTRY_VERIFY(!reg->IsLoading() && reg->listCount() > 300);
        const int blank = reg->model()->rowOfTransaction(-1);
        QVERIFY(blank > 0);
        QVERIFY(reg->viewport()->rect().intersects(reg->visualRect(reg->model()->index(blank, Date))));
        QVERIFY(!reg->viewport()->rect().intersects(reg->visualRect(reg->model()->index(0, Date))));
    }

    // A year chosen from the pop-up's list with the mouse leaves the keys with the register,
    // in its entry row, whatever held them before the click: the next row typed there (a
    // space, Tab and Return included) is stored as typed, and the entry row that looks open is
    // the one with the focus. A year chosen by keys in the pop-up keeps the keys there, for the
    // next year.
    void yearChosenWithTheMouseLeavesTheKeysInTheRegister_data()
    {
        QTest::addColumn<QString>("before"); // what held the keys
        QTest::newRow("the entry row") << "entry row";
        QTest::newRow("the sidebar") << "sidebar";
        QTest::newRow("the pop-up, chosen by keys") << "pop-up";
    }
    void yearChosenWithTheMouseLeavesTheKeysInTheRegister()
    {
        QFETCH(QString, before);
        MainWindow* w = openCompany(1, QDate(2027, 1, 5));
        QVERIFY(w);
        RegisterView* reg = w->registerView;
        QTRY_VERIFY(!reg->IsLoading() && reg->model()->rowOfTransaction(-1) >= 0);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        const int earlier = w->yearPopup->findData(QVariant(qint64(2026)));
        QVERIFY(earlier >= 0 && earlier != w->yearPopup->currentIndex());
        if (before == QLatin1String("pop-up")) {
            w->yearPopup->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->yearPopup));
            press(Qt::Key_Up); // 2027 to 2026
            QCOMPARE(w->yearPopup->currentIndex(), earlier);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->yearPopup));
            return;
        }
        if (before == QLatin1String("entry row")) {
            const int blank = reg->model()->rowOfTransaction(-1);
            QTest::mouseClick(reg->viewport(), Qt::LeftButton, {}, reg->visualRect(reg->model()->index(blank, Date)).center());
        } else {
            w->sidebar->setFocus(Qt::MouseFocusReason);
        }
        // the pop-up opened by a click, the year clicked in its list
        QTest::mouseClick(w->yearPopup, Qt::LeftButton);
        QTRY_VERIFY(w->yearPopup->view()->isVisible());
        QTest::qWait(QApplication::doubleClickInterval() + 50); // a release this soon only opens it
        QAbstractItemView* list = w->yearPopup->view();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(earlier, 0)).center());
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(w->yearPopup->currentIndex(), earlier);
        QCOMPARE(FiscalYearSplit::selectedFiscalYear, qint64(2026));
        QTRY_VERIFY(!reg->IsLoading());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg->textEditor));
        QCOMPARE(reg->editedTransactionID, qint64(-1));
        QCOMPARE(reg->currentEditRow, qint64(reg->model()->rowOfTransaction(-1)));
        QCOMPARE(reg->currentEditColumn, qint64(Date));

        const qint64 rowsBefore = Fixture::count("SELECT COUNT(*) FROM Transactions");
        typeDeposit(QDate(2026, 12, 3), QStringLiteral("9"));
        QTRY_VERIFY(!reg->IsLoading());
        QVERIFY(TestEnv::figuresSettled());
        QVERIFY2(TestEnv::prompter().asked.isEmpty(), qPrintable(TestEnv::prompter().lastMessage()));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), rowsBefore + 1);
        const qint64 typed = Fixture::count("SELECT ID FROM Transactions WHERE Amount = -9");
        QVERIFY(typed > 0);
        QCOMPARE(Db::parseStoredDate(Fixture::transactionColumn(typed, "DateCreated").toString()).date(), QDate(2026, 12, 3));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE ID = ? AND AccountTo + AccountFrom = ?",
                                {typed, checking + sales}),
                 1);
        QCOMPARE(FiscalYearSplit::selectedFiscalYear, qint64(2026));
        press(Qt::Key_Escape);
    }

    // Rows saved together in two fiscal years (paid bills, created recurring items) bring the
    // registers to All Time, the first row listed selected; rows of accounts no register shows
    // change nothing.
    void rowsOfSeveralYearsShowAllTime()
    {
        MainWindow* w = openCompany(4, QDate(2027, 4, 5));
        QVERIFY(w);
        RegisterView* reg = w->registerView;
        QTRY_VERIFY(!reg->IsLoading() && reg->viewedAccountID == checking);
        const auto add = [&](qint64 from, qint64 to, const QDate& day) {
            const QDateTime at = LocalDays::start(day);
            return Fixture::addTransaction(from, to, 100, at, {{"FiscalYear", FiscalYearSplit::fiscalYearForDate(at)}});
        };
        Globals::showSavedRows({add(sales, groceries, QDate(2026, 5, 1))});
        QCOMPARE(FiscalYearSplit::selectedFiscalYear, qint64(2028));
        QCOMPARE(w->yearPopup->currentData().toLongLong(), qint64(2028));

        const qint64 first = add(sales, checking, QDate(2027, 3, 1));
        const qint64 second = add(sales, checking, QDate(2027, 4, 4));
        Globals::showSavedRows({first, second});
        QCOMPARE(w->yearPopup->currentText(), QStringLiteral("All Time"));
        QCOMPARE(FiscalYearSplit::selectedFiscalYear, qint64(-1));
        QTRY_VERIFY(!reg->IsLoading() && reg->model()->rowOfTransaction(second) >= 0);
        QCOMPARE(reg->markedSavedTransaction(), first);
    }
    // A reload that arrives while the user types a row (another window saved a row of the
    // account, listed before the row typed) keeps the row typed, its open editor, the cell
    // edited and its text; what is typed after it still reaches the row, which is stored as
    // typed (the account name finished after the reload, not the one completed before it).
    void reloadKeepsTheRowBeingTyped()
    {
        Preferences::confirmSavingChanges = false;
        MainWindow* w = openCompany(1, QDate(2027, 1, 5));
        QVERIFY(w);
        addRowsThrough2026();
        const qint64 salesTax = Fixture::addAccount(QStringLiteral("Sales Tax"), 4);
        RegisterView* reg = w->registerView;
        QTRY_VERIFY(!reg->IsLoading() && reg->model()->rowOfTransaction(-1) >= 0);
        reg->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(reg->window()));
        const int blank = reg->model()->rowOfTransaction(-1);
        QTest::mouseClick(reg->viewport(), Qt::LeftButton, {}, reg->visualRect(reg->model()->index(blank, Date)).center());
        type(ValueText::formatDate(QDate(2027, 1, 3)));
        for (int i = 0; i < 3; ++i)
            press(Qt::Key_Tab);
        type(QStringLiteral("Sales"));
        QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(reg->comboEditor));
        const auto unhold = qScopeGuard([] { RegisterLoadTimer::holdsEnd = false; });

        // Saved elsewhere: a row the register does not list yet, in the year shown.
        RegisterLoadTimer::holdsEnd = true;
        const QDateTime day = LocalDays::start(QDate(2027, 1, 2));
        const qint64 other = Fixture::addTransaction(sales, checking, 33, day, {{"FiscalYear", qint64(2027)}});
        Globals::showSavedRows({other});
        QVERIFY(reg->IsLoading());
        type(QStringLiteral(" "));
        const QString typed = reg->comboEditor->currentText();
        const QString selected = reg->comboEditor->lineEdit()->selectedText();
        QCOMPARE(typed, QStringLiteral("Sales Income")); // completed as typed so far
        RegisterLoadTimer::holdsEnd = false;
        QTRY_VERIFY(!reg->IsLoading() && reg->model()->rowOfTransaction(other) >= 0);

        const int entry = reg->model()->rowOfTransaction(-1);
        QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(reg->comboEditor));
        QCOMPARE(reg->comboEditor->currentText(), typed);
        QCOMPARE(reg->comboEditor->lineEdit()->selectedText(), selected);
        QCOMPARE(reg->editedTransactionID, qint64(-1));
        QCOMPARE(reg->currentEditRow, qint64(entry));
        QCOMPARE(reg->currentEditColumn, qint64(Account));
        QVERIFY(reg->hasTypedChanges);
        QCOMPARE(reg->cellText(entry, Date), ValueText::formatDate(QDate(2027, 1, 3)));
        // Its editor lies over its cell, in view.
        const QRect cell = reg->visualRect(reg->model()->index(entry, Account));
        QVERIFY(reg->viewport()->rect().contains(cell));
        QCOMPARE(reg->comboEditor->geometry(), cell);
        QCOMPARE(reg->markedSavedTransaction(), other);

        type(QStringLiteral("T"));
        QCOMPARE(reg->comboEditor->currentText(), QStringLiteral("Sales Tax"));
        QCOMPARE(reg->cellText(entry, Account), QStringLiteral("Sales Tax"));
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        type(QStringLiteral("9"));
        press(Qt::Key_Return);
        QTRY_VERIFY(!reg->IsLoading());
        const qint64 stored = Fixture::count("SELECT ID FROM Transactions WHERE Amount = -9");
        QVERIFY(stored > 0);
        QCOMPARE(Fixture::transactionColumn(stored, "AccountTo").toLongLong(), salesTax);
        QCOMPARE(Db::parseStoredDate(Fixture::transactionColumn(stored, "DateCreated").toString()).date(), QDate(2027, 1, 3));
        press(Qt::Key_Escape);
    }

    // On All Time a row saved far back in the list comes into view, marked, while the entry
    // row keeps the keys; the first key brings the entry row back into view.
    void allTimeBringsTheSavedRowIntoView()
    {
        Preferences::confirmSavingChanges = false;
        MainWindow* w = openCompany(1, QDate(2027, 1, 5));
        QVERIFY(w);
        addRowsThrough2026();
        RegisterView* reg = w->registerView;
        w->yearPopup->setCurrentIndex(w->yearPopup->findData(QVariant(qint64(-1))));
        QCOMPARE(FiscalYearSplit::selectedFiscalYear, qint64(-1));
        QTRY_VERIFY(!reg->IsLoading() && reg->listCount() > 300);
        typeIntoRegister(reg, QDate(2026, 1, 10));
        QTRY_VERIFY(!reg->IsLoading());
        QCOMPARE(w->yearPopup->currentData().toLongLong(), qint64(-1));
        const qint64 saved = Fixture::count("SELECT ID FROM Transactions WHERE Amount = -100");
        const int row = reg->model()->rowOfTransaction(saved);
        QVERIFY(row >= 0 && row < 20);
        QCOMPARE(reg->markedSavedTransaction(), saved);
        QVERIFY(reg->viewport()->rect().contains(reg->visualRect(reg->model()->index(row, Date))));
        const int blank = reg->model()->rowOfTransaction(-1);
        QCOMPARE(reg->listIndex(), blank);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg->textEditor));
        QCOMPARE(reg->currentEditRow, qint64(blank));
        type(QStringLiteral("7"));
        QCOMPARE(reg->cellText(blank, Date), QStringLiteral("7"));
        QVERIFY(reg->viewport()->rect().contains(reg->visualRect(reg->model()->index(blank, Date))));
        QCOMPARE(reg->cellText(reg->model()->rowOfTransaction(saved), Date), ValueText::formatDate(QDate(2026, 1, 10)));
        press(Qt::Key_Escape);
    }
};

QM_TEST_MAIN(TestShownYear)
#include "tst_shownyear.moc"
