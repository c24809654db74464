#include "Fixtures.h"
#include "ModalAnswerer.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "app/AppCommands.h"
#include "bills/BillWindows.h"
#include "bills/OpenItems.h"
#include "bills/BillWindow.h"
#include "bills/PayBillsWindow.h"
#include "controls/CalendarOpenerView.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "controls/AlternatingListBox.h"
#include "controls/MoneyField.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "model/YearStartRefresh.h"
#include "model/CurrencyRates.h"
#include "platform/BusyFile.h"
#include "platform/Db.h"
#include "platform/Memory.h"
#include "platform/UnsavedWork.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSignalSpy>

namespace {
// A register that counts what reaches it.
struct CountingView : Globals::RegisterObserver {
    qint64 account = 0;
    int reloads = 0;
    QVector<qint64> rows;
    qint64 registerAccount() const override { return account; }
    void reloadTransaction(qint64 id) override { rows.append(id); }
    void reloadTotals() override { ++reloads; }
};
} // namespace

// Bills and payments: the commands and their gate, the bill window and its checks, the
// open items and paying them, on a fresh company file each.
class TestBills : public QObject {
    Q_OBJECT

    qint64 ap = 0, ar = 0, rent = 0, sales = 0, bank = 0, card = 0;
    CountingView view;
    int settingsShown = 0;

    static QString tx() { return Fixture::snapshot({"Transactions"}); }

    static void activate(QWidget* w)
    {
        QApplication::setActiveWindow(w);
        if (!QTest::qWaitForWindowActive(w))
            qWarning("the window did not become active");
    }
    BillWindow* openBill(int kind)
    {
        Globals::openBillWindow(kind);
        BillWindow* w = BillWindow::current();
        if (w)
            activate(w);
        return w;
    }
    PayBillsWindow* openPay(int kind)
    {
        Globals::openPayBillsWindow(kind);
        PayBillsWindow* w = PayBillsWindow::current();
        if (w)
            activate(w);
        if (w && w->isLoading()) {
            QSignalSpy ready(w, &PayBillsWindow::listReady);
            ready.wait(5000);
        }
        return w;
    }
    static int rowOf(PayBillsWindow* w, qint64 id)
    {
        for (int i = 0; i < w->itemList->listCount(); ++i)
            if (w->itemList->cellTag(i, 0).toLongLong() == id)
                return i;
        return -1;
    }
    static void check(PayBillsWindow* w, qint64 id)
    {
        const int r = rowOf(w, id);
        QVERIFY(r >= 0);
        w->itemList->Row(r)->setCheckState(0, Qt::Checked); // as the list's own toggle does
    }
    static void chooseAccount(QComboBox* box, const QString& name)
    {
        const int i = box->findText(name);
        QVERIFY(i >= 0);
        box->setCurrentIndex(i);
    }
    // Types into a cell as a user does: the click opens the editor, the keys go where the focus is.
    static void typeIntoCell(PayBillsWindow* w, int r, int column, const QString& text)
    {
        QVERIFY(w->onItemCellClicked(r, column, 2, 2));
        QLineEdit* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        QTest::qWait(0); // the list commits the edit from its event loop
    }
    // The editable cell of `row` drawn with a frame, as the list shows it now: -1 none, -2 more
    // than one. Along the row's middle, a framed cell's left and right edges have the frame's
    // colour; an unframed cell's edges have the row's own, as the payee cell's (never framed).
    static int framedColumn(PayBillsWindow* w, int row)
    {
        const QImage shown = w->itemList->viewport()->grab().toImage();
        const auto cellAt = [w, row](int column) { return w->itemList->visualRect(w->itemList->model()->index(row, column)); };
        const int y = cellAt(PayBillsWindow::ColPayee).center().y();
        const QRgb plain = shown.pixel(cellAt(PayBillsWindow::ColPayee).left(), y);
        int found = -1;
        for (int column : {PayBillsWindow::ColDate, PayBillsWindow::ColNum, PayBillsWindow::ColMemo,
                           PayBillsWindow::ColAmount}) {
            const QRect cell = cellAt(column);
            const QRgb edge = shown.pixel(cell.left(), y);
            if (edge != plain && shown.pixel(cell.right(), y) == edge)
                found = found == -1 ? column : -2;
        }
        return found;
    }
    static bool payAndWait(PayBillsWindow* w)
    {
        QSignalSpy done(w, &PayBillsWindow::payFinished);
        QTest::mouseClick(w->okButton, Qt::LeftButton);
        if (done.isEmpty() && !done.wait(10000))
            return false;
        return done.first().first().toBool();
    }
    static qint64 bill(qint64 from, qint64 to, double amount, const QVariant& date, const Fixture::Columns& more = {})
    {
        return Fixture::addTransaction(from, to, amount, date, more);
    }

private slots:
    void initTestCase()
    {
        Bills::registerBillWindows();
        AppCommands::hooks().showCompanySettings = [this] { ++settingsShown; };
    }

    void init()
    {
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        Globals::writeCompanySetting(QStringLiteral("UseAccountsPayable"), true);
        ap = Fixture::addAccount(QStringLiteral("Accounts Payable"), 6);
        ar = Fixture::addAccount(QStringLiteral("Accounts Receivable"), 5);
        rent = Fixture::addAccount(QStringLiteral("Rent"), 4);
        sales = Fixture::addAccount(QStringLiteral("Sales"), 3);
        bank = Fixture::addAccount(QStringLiteral("Checking"), 0);
        card = Fixture::addAccount(QStringLiteral("Visa Card"), 2);
        // Background work the new accounts started ends before the view counts refreshes.
        QVERIFY(TestEnv::figuresSettled());
        view = CountingView();
        view.account = ap;
        Globals::registerView(&view);
        settingsShown = 0;
    }

    void cleanup()
    {
        Globals::unregisterView(&view);
        delete BillWindow::current();
        if (PayBillsWindow* w = PayBillsWindow::current()) {
            if (w->isPaying())
                QSignalSpy(w, &PayBillsWindow::payFinished).wait(10000);
            delete w;
        }
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        CurrencyRates::reset();
        TestEnv::closeCompany();
    }

    // ---- the commands ----

    void gateOffOffersTheSettingsOnly_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("payWindow");
        QTest::addColumn<QString>("answer");
        QTest::newRow("new bill, OK") << 6 << false << "OK";
        QTest::newRow("receive payments, Cancel") << 5 << true << "Cancel";
    }
    void gateOffOffersTheSettingsOnly()
    {
        QFETCH(int, kind);
        QFETCH(bool, payWindow);
        QFETCH(QString, answer);
        Globals::writeCompanySetting(QStringLiteral("UseAccountsPayable"), false);
        Fixture::exec("DELETE FROM Accounts WHERE Type IN (5, 6)");
        TestEnv::prompter().answers = QStringList{answer};
        if (payWindow)
            Globals::openPayBillsWindow(kind);
        else
            Globals::openBillWindow(kind);
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("This company has Accounts Receivable/Payable turned off!"));
        QCOMPARE(settingsShown, answer == QLatin1String("OK") ? 1 : 0);
        QVERIFY(!BillWindow::current() && !PayBillsWindow::current());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts WHERE Type IN (5, 6)"), 0);
    }

    // Every date of the C locale's format ("28 Sep 2028") shows whole in the due-date field.
    void dateFieldShowsEveryDateWhole()
    {
        const QLocale before;
        const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
        QLocale::setDefault(QLocale::c());
        BillWindow* w = openBill(6);
        QVERIFY(w);
        const QStringList cut = TestEnv::cutDates(w->dateField);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
        QVERIFY(w->calendarOpener->geometry().left() > w->dateField->geometry().right());
    }

    void commandsMakeMissingAccountsAndReprepare()
    {
        Fixture::exec("DELETE FROM Accounts WHERE Type IN (5, 6)");
        BillWindow* w = openBill(5);
        QVERIFY(w);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts WHERE Type IN (5, 6)"), 2);
        QCOMPARE(w->holdingAccountID, Fixture::count("SELECT ID FROM Accounts WHERE Type = 5"));
        QCOMPARE(w->windowTitle(), QStringLiteral("New Receivable Payment"));
        QCOMPARE(w->amountLabel->text(), QStringLiteral("Amount You Are Owed:"));
        // income, expense, asset and liability accounts only
        QCOMPARE(w->accountCombo->count(), 2);
        QVERIFY(w->accountCombo->findText(QStringLiteral("Checking")) < 0);
        Globals::openBillWindow(6);
        QCOMPARE(BillWindow::current(), w);
        QCOMPARE(w->windowTitle(), QStringLiteral("New Payable Bill"));
        QCOMPARE(w->dueDateLabel->text(), QStringLiteral("Date Due:"));

        PayBillsWindow* p = openPay(6);
        QCOMPARE(p->windowTitle(), QStringLiteral("Pay Bills"));
        QCOMPARE(p->itemList->heading(3), QStringLiteral("Expense Acct."));
        p->prepareForKind(5);
        p->prepareForKind(5);
        QCOMPARE(p->windowTitle(), QStringLiteral("Receive Payments"));
        QCOMPARE(p->accountLabel->text(), QStringLiteral("To Account:"));
        QCOMPARE(p->methodCombo->count(), 10); // never duplicated
        QCOMPARE(p->methodCombo->itemText(0), QStringLiteral("Check"));
        // bank, cash, card, AR/AP, asset and liability accounts are offered
        QVERIFY(p->accountCombo->findText(QStringLiteral("Checking")) >= 0);
        QVERIFY(p->accountCombo->findText(QStringLiteral("Rent")) < 0);
        // the amount column holds the largest amount whole
        const QString largest = Formatters::formatMoney(ValueText::formatAmount(-999999999.99), false, false, QString());
        QVERIFY(p->itemList->header()->sectionSize(PayBillsWindow::ColAmount)
                >= p->itemList->fontMetrics().horizontalAdvance(largest) + 8);
    }

    // ---- the bill window ----

    void billOfEachKindStoresThePartsColumns_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("account");
        QTest::addColumn<double>("amount");
        QTest::newRow("payable bill") << 6 << "rent" << 250.0;
        QTest::newRow("receivable payment") << 5 << "SALES" << -250.0;
    }
    void billOfEachKindStoresThePartsColumns()
    {
        QFETCH(int, kind);
        QFETCH(QString, account);
        QFETCH(double, amount);
        view.account = kind == 6 ? ap : ar;
        QPointer<BillWindow> w = openBill(kind);
        w->dateField->setText(QStringLiteral("3/4/2026"));
        w->accountCombo->setEditText(account); // other letter case selects the listed row
        w->amountField->setText(QStringLiteral("250"));
        w->memoField->setText(QStringLiteral("it's \"due\"; DROP TABLE People;--"));
        QTest::mouseClick(w->okButton, Qt::LeftButton);
        QTRY_VERIFY(!w);
        const qint64 id = Fixture::count("SELECT MAX(ID) FROM Transactions");
        QCOMPARE(Fixture::transactionColumn(id, "Amount").toDouble(), amount);
        QCOMPARE(Fixture::transactionColumn(id, "AccountFrom").toLongLong(), kind == 6 ? ap : ar);
        QCOMPARE(Fixture::transactionColumn(id, "AccountTo").toLongLong(), kind == 6 ? rent : sales);
        QCOMPARE(Fixture::transactionColumn(id, "DateCreated").toString(), QStringLiteral("2026-03-04 00:00:00"));
        QCOMPARE(Fixture::transactionColumn(id, "FiscalYear").toLongLong(), 2026);
        QCOMPARE(Fixture::transactionColumn(id, "Currency").toString(), QStringLiteral("CU-1111"));
        QCOMPARE(Fixture::transactionColumn(id, "ExchangeRate").toDouble(), 1.0); // the default's rate, never 0
        QCOMPARE(Fixture::transactionColumn(id, "Payee").toLongLong(), 0);
        QCOMPARE(Fixture::transactionColumn(id, "TransactionAttachedTo").toLongLong(), 0);
        QCOMPARE(Fixture::transactionColumn(id, "Memo").toString(), QStringLiteral("it's \"due\"; DROP TABLE People;--"));
        for (const char* c : {"CheckNumber", "PaymentMethod", "Reconciled", "ExtraNotes", "ImageData"})
            QVERIFY2(!Fixture::transactionColumn(id, c).isValid(), c);
        QCOMPARE(view.rows, (QVector<qint64>{id}));
        QTRY_COMPARE(view.reloads, 1); // one refresh, with the AP/AR account's recalculation
    }

    // A typed bill or payment is not dropped unasked: Escape, Cancel or the program ending with
    // typed work asks Save / Don't Save / Cancel (Save the default, Cancel the Escape answer);
    // Save runs the window's own save, which may refuse, and then the window stays. With
    // nothing typed, or only what Create Another keeps for the next item, it closes at once.
    void leavingTypedWorkAsks_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("amount"); // typed after date, account and memo; empty: nothing typed
        QTest::addColumn<QString>("how");    // Escape, the Cancel button, or Exit (the program ending)
        QTest::addColumn<QString>("answer"); // empty: no question
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<int>("stored");
        QTest::newRow("nothing typed") << 6 << "" << "Escape" << "" << false << 0;
        QTest::newRow("bill, Save") << 6 << "40" << "Escape" << "Save" << false << 1;
        QTest::newRow("payment, Save") << 5 << "40" << "Escape" << "Save" << false << 1;
        QTest::newRow("payment, Don't Save") << 5 << "40" << "Escape" << "Don't Save" << false << 0;
        QTest::newRow("bill, Cancel") << 6 << "40" << "Escape" << "Cancel" << true << 0;
        QTest::newRow("Cancel button, Save") << 6 << "40" << "Cancel" << "Save" << false << 1;
        QTest::newRow("Save refused (no amount)") << 6 << "0" << "Escape" << "Save" << true << 0;
        QTest::newRow("after Create Another") << 6 << "another" << "Escape" << "" << false << 1;
        QTest::newRow("Exit, Cancel") << 6 << "40" << "Exit" << "Cancel" << true << 0;
        QTest::newRow("Exit, Don't Save") << 5 << "40" << "Exit" << "Don't Save" << false << 0;
    }
    void leavingTypedWorkAsks()
    {
        QFETCH(int, kind);
        QFETCH(QString, amount);
        QFETCH(QString, how);
        QFETCH(QString, answer);
        QFETCH(bool, staysOpen);
        QFETCH(int, stored);
        QPointer<BillWindow> w = openBill(kind);
        QVERIFY(w);
        auto key = [](Qt::Key k) { QTest::keyClick(TestEnv::focused(), k); };
        auto type = [](const QString& text) { QTest::keyClicks(TestEnv::focused(), text); };
        if (!amount.isEmpty()) {
            w->dateField->setFocus(Qt::TabFocusReason);
            w->dateField->selectAll();
            type(QStringLiteral("3/4/2026"));
            key(Qt::Key_Tab);
            type(kind == 6 ? QStringLiteral("Rent") : QStringLiteral("Sales"));
            key(Qt::Key_Tab);
            key(Qt::Key_Tab); // no payee
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->amountField));
            w->amountField->selectAll();
            type(amount == QLatin1String("another") ? QStringLiteral("40") : amount);
            key(Qt::Key_Tab);
            key(Qt::Key_Tab); // past the currency to the memo
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->memoField));
            type(QStringLiteral("typed"));
            if (amount == QLatin1String("another")) {
                QTest::mouseClick(w->createAnotherButton, Qt::LeftButton);
                QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 1);
                QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->accountCombo));
            }
        }
        auto& p = TestEnv::prompter();
        p.reset();
        if (!answer.isEmpty())
            p.answers = {answer};
        if (how == QLatin1String("Escape")) {
            key(Qt::Key_Escape);
        } else if (how == QLatin1String("Cancel")) {
            QTest::mouseClick(w->cancelButton, Qt::LeftButton);
        } else {
            // Before the program ends (or the company file is left) every window is asked.
            QCOMPARE(UnsavedWork::settleAll(), !staysOpen);
            if (!staysOpen) {
                QVERIFY(w && !w->hasUnsavedWork());
                w->close(); // as the program closes it: nothing is asked again
            }
        }
        if (answer.isEmpty()) {
            QVERIFY2(p.asked.isEmpty(), qPrintable(p.lastMessage()));
        } else {
            QVERIFY(!p.asked.isEmpty());
            const Prompter::Request asked = p.asked.first();
            QCOMPARE(asked.message, kind == 6 ? QStringLiteral("Would you like to save this Payable Bill?")
                                              : QStringLiteral("Would you like to save this Receivable Payment?"));
            QCOMPARE(asked.explanation, QStringLiteral("Your changes will be lost if you don't save them."));
            QCOMPARE(asked.buttons, (QStringList{"Save", "Don't Save", "Cancel"}));
            QCOMPARE(asked.defaultIndex, 0);
            QCOMPARE(asked.cancelIndex, 2);
            if (amount == QLatin1String("0"))
                QCOMPARE(p.lastMessage(), QStringLiteral("Please enter an Amount."));
            else
                QCOMPARE(p.asked.size(), 1);
        }
        if (staysOpen) {
            QVERIFY(w && w->isVisible());
            QCOMPARE(w->memoField->text(), QStringLiteral("typed")); // nothing typed is lost
            QVERIFY(w->hasUnsavedWork());
        } else {
            QTRY_VERIFY(!w);
        }
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), stored);
        if (stored > 0 && amount != QLatin1String("another")) {
            const qint64 id = Fixture::count("SELECT MAX(ID) FROM Transactions");
            QCOMPARE(Fixture::transactionColumn(id, "Amount").toDouble(), kind == 6 ? 40.0 : -40.0);
            QCOMPARE(Fixture::transactionColumn(id, "Memo").toString(), QStringLiteral("typed"));
            QCOMPARE(Fixture::transactionColumn(id, "DateCreated").toString(), QStringLiteral("2026-03-04 00:00:00"));
        }
    }

    // ---- opened while another program holds the file ----

    // Ctrl+B or Ctrl+R while another program holds the file: the fields show at once (the
    // explanation above them says the file is busy) and take a whole item typed by keys. OK
    // meanwhile waits for the lock, then says the file is locked and keeps every key. Once the other program lets go the
    // window finds its account (made now when missing) and fills its lists without touching
    // what was typed, and Return stores the item as typed.
    void itemTypedDuringAnotherProgramsLockIsStoredAfter_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("holdingMissing"); // the AP/AR account is made once the file is free
        QTest::addColumn<QString>("account");     // typed; other letter case than the listed name
        QTest::addColumn<QString>("payee");       // typed; a person on file, or empty
        QTest::newRow("payable bill") << 6 << false << "rent" << "Ada Byron";
        QTest::newRow("receivable payment, Accounts Receivable made after") << 5 << true << "SALES" << "";
    }
    void itemTypedDuringAnotherProgramsLockIsStoredAfter()
    {
        QFETCH(int, kind);
        QFETCH(bool, holdingMissing);
        QFETCH(QString, account);
        QFETCH(QString, payee);
        const qint64 person = Fixture::addPerson(QStringLiteral("Ada"), QStringLiteral("Byron"));
        if (holdingMissing)
            Fixture::exec("DELETE FROM Accounts WHERE Type = ?", {kind});
        auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(TestEnv::focused(), k, m); };
        auto type = [](const QString& text) { QTest::keyClicks(TestEnv::focused(), text); };
        const auto fieldTexts = [](BillWindow* w) {
            return QStringList{w->dateField->text(), w->accountCombo->currentText(), w->payeeCombo->currentText(),
                               w->amountField->text(), w->memoField->text()};
        };
        const QStringList typed{QStringLiteral("3/4/2026"), account, payee, QStringLiteral("125.50"),
                                QStringLiteral("Quarterly service")};
        QPointer<BillWindow> w;
        {
            TestEnv::OtherProgramLock other;
            AppCommands::hooks().newBillOrPayment(kind);
            w = BillWindow::current();
            QVERIFY(w);
            activate(w);
            QCOMPARE(w->windowTitle(), kind == 6 ? QStringLiteral("New Payable Bill") : QStringLiteral("New Receivable Payment"));
            // the notice covers the explanation only, never a field
            QVERIFY(BusyFile::isWaiting(w));
            auto* notice = w->findChild<QLabel*>(QStringLiteral("busyNotice"));
            QVERIFY(notice && notice->isVisible());
            QCOMPARE(notice->parentWidget(), static_cast<QWidget*>(w->explanationLabel));
            QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(w->accountCombo));
            key(Qt::Key_Tab, Qt::ShiftModifier); // back to the date
            type(typed.at(0));
            key(Qt::Key_Tab);
            type(typed.at(1));
            key(Qt::Key_Tab);
            type(typed.at(2));
            key(Qt::Key_Tab);
            QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(w->amountField));
            type(QStringLiteral("125.5"));
            key(Qt::Key_Tab);
            key(Qt::Key_Tab); // past the currency
            QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(w->memoField));
            type(typed.at(4));
            key(Qt::Key_Return); // OK while the file is still held
            QCOMPARE(TestEnv::prompter().messages().size(), 1);
            QVERIFY2(TestEnv::prompter().lastMessage().contains(QStringLiteral("The company file is locked by another program.")),
                     qPrintable(TestEnv::prompter().lastMessage()));
            QTest::qWait(2 * BusyFile::checkIntervalMs); // still held: nothing is read or changed
            QVERIFY(w && w->holdingAccountID <= 0 && w->accountCombo->count() == 0);
            QCOMPARE(fieldTexts(w), typed);
        }
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0);
        QTRY_VERIFY_WITH_TIMEOUT(w && w->holdingAccountID > 0 && !BusyFile::isWaiting(w), 5000);
        const qint64 holding = Fixture::count("SELECT ID FROM Accounts WHERE Type = ?", {kind});
        QCOMPARE(w->holdingAccountID, holding);
        QVERIFY(!w->findChild<QLabel*>(QStringLiteral("busyNotice"))->isVisible());
        QCOMPARE(w->accountCombo->count(), 2); // Rent and Sales: the lists are filled for the kind
        QCOMPARE(w->payeeCombo->count(), 1);
        QCOMPARE(fieldTexts(w), typed);
        QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(w->memoField));
        TestEnv::prompter().reset();
        key(Qt::Key_Return); // OK
        QVERIFY2(TestEnv::prompter().asked.isEmpty(), qPrintable(TestEnv::prompter().lastMessage()));
        QTRY_VERIFY(!w);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 1);
        const qint64 id = Fixture::count("SELECT ID FROM Transactions");
        QCOMPARE(Fixture::transactionColumn(id, "AccountFrom").toLongLong(), holding);
        QCOMPARE(Fixture::transactionColumn(id, "AccountTo").toLongLong(), kind == 6 ? rent : sales);
        QCOMPARE(Fixture::transactionColumn(id, "Payee").toLongLong(), payee.isEmpty() ? 0 : person);
        QCOMPARE(Fixture::transactionColumn(id, "Amount").toDouble(), kind == 6 ? 125.5 : -125.5);
        QCOMPARE(Fixture::transactionColumn(id, "Memo").toString(), typed.at(4));
        QCOMPARE(Fixture::transactionColumn(id, "DateCreated").toString(), QStringLiteral("2026-03-04 00:00:00"));
    }

    // A window opened during the lock of a company whose AR/AP turn out to be off explains so once
    // the file is free: left empty it closes, with typed work it stays as typed and stores nothing.
    void windowOpenedDuringALockMeetsTheGateOnceFree_data()
    {
        QTest::addColumn<bool>("typedWork");
        QTest::newRow("nothing typed") << false;
        QTest::newRow("typed") << true;
    }
    void windowOpenedDuringALockMeetsTheGateOnceFree()
    {
        QFETCH(bool, typedWork);
        Globals::writeCompanySetting(QStringLiteral("UseAccountsPayable"), false);
        QPointer<BillWindow> w;
        {
            TestEnv::OtherProgramLock other;
            w = openBill(6);
            QVERIFY(w);
            if (typedWork)
                QTest::keyClicks(TestEnv::focused(), QStringLiteral("Rent"));
        }
        TestEnv::prompter().answers = {QStringLiteral("Cancel")};
        QTRY_VERIFY_WITH_TIMEOUT(!TestEnv::prompter().asked.isEmpty(), 5000);
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("This company has Accounts Receivable/Payable turned off!"));
        if (typedWork) {
            QVERIFY(w && w->isVisible());
            QCOMPARE(w->accountCombo->currentText(), QStringLiteral("Rent"));
            QVERIFY(!BusyFile::isWaiting(w));
        } else {
            QTRY_VERIFY(!w);
        }
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0);
    }

    void amountsAndDatesAreReadWhole_data()
    {
        QTest::addColumn<QString>("amountText");
        QTest::addColumn<QString>("dateText");
        QTest::addColumn<double>("stored"); // 0: refused
        QTest::addColumn<QString>("message");
        const QString amountMessage = QStringLiteral("Please enter an Amount.");
        const auto unread = [](const char* t) { return QStringLiteral("The amount \"%1\" cannot be read.").arg(QLatin1String(t)); };
        const auto tooLarge = [](const char* t) { return QStringLiteral("The amount \"%1\" is too large.").arg(QLatin1String(t)); };
        const QString dateMessage =
            QStringLiteral("The Date format is not compatible with your system setup. Please try entering another date.");
        const auto negative = [](const QString& t) { return QStringLiteral("The amount \"%1\" is negative.").arg(t); };
        QTest::newRow("minus") << "-50" << "3/4/2026" << 0.0 << negative(QStringLiteral("-50"));
        QTest::newRow("minus sign") << QStringLiteral("\u221250") << "3/4/2026" << 0.0
                                    << negative(QStringLiteral("\u221250"));
        QTest::newRow("parentheses") << "(50)" << "3/4/2026" << 0.0 << negative(QStringLiteral("(50)"));
        QTest::newRow("minus zero") << "-0" << "3/4/2026" << 0.0 << amountMessage;
        QTest::newRow("rounded as the field shows") << "10.005" << "3/4/2026" << 10.01 << QString();
        QTest::newRow("grouped") << "1,234.5" << "3/4/2026" << 1234.5 << QString();
        QTest::newRow("largest") << "999,999,999.99" << "3/4/2026" << 999999999.99 << QString();
        QTest::newRow("two-digit year") << "12" << "3/4/26" << 12.0 << QString();
        QTest::newRow("zero") << "0.00" << "3/4/2026" << 0.0 << amountMessage;
        QTest::newRow("empty") << "" << "3/4/2026" << 0.0 << amountMessage;
        QTest::newRow("not wholly a number") << "12abc" << "3/4/2026" << 0.0 << unread("12abc");
        QTest::newRow("exponent") << "1e300" << "3/4/2026" << 0.0 << unread("1e300");
        QTest::newRow("comma as decimals") << "12,50" << "3/4/2026" << 0.0 << unread("12,50");
        QTest::newRow("commas anywhere") << "1,2,3" << "3/4/2026" << 0.0 << unread("1,2,3");
        QTest::newRow("one cent too large") << "1,000,000,000.00" << "3/4/2026" << 0.0 << tooLarge("1,000,000,000.00");
        QTest::newRow("no date") << "12" << "soon" << 0.0 << dateMessage;
        QTest::newRow("no such month") << "12" << "13/13/13" << 0.0 << QStringLiteral("The date \"13/13/13\" does not exist.");
        QTest::newRow("no such day") << "12" << "2/30/2025" << 0.0 << QStringLiteral("The date \"2/30/2025\" does not exist.");
        QTest::newRow("fields too long for a day") << "12" << "13/45/2026" << 0.0 << QStringLiteral("The date \"13/45/2026\" does not exist.");
        QTest::newRow("empty date") << "12" << "" << 0.0 << dateMessage;
        QTest::newRow("four-digit year out of range") << "12" << "1/5/1234" << 0.0
                                                      << QStringLiteral("The year 1234 is out of range.");
        QTest::newRow("year after the last") << "12" << "12/31/2200" << 0.0
                                             << QStringLiteral("The year 2200 is out of range.");
        QTest::newRow("three-digit year") << "12" << "1/5/203" << 0.0 << dateMessage;
    }
    void amountsAndDatesAreReadWhole()
    {
        QFETCH(QString, amountText);
        QFETCH(QString, dateText);
        QFETCH(double, stored);
        QFETCH(QString, message);
        QPointer<BillWindow> w = openBill(6);
        w->dateField->setText(dateText);
        chooseAccount(w->accountCombo, QStringLiteral("Rent"));
        w->amountField->setFocus();
        w->amountField->setText(amountText);
        // Return presses OK without the field's own reformat
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        if (stored == 0) {
            QCOMPARE(TestEnv::prompter().lastMessage(), message);
            QVERIFY(w && w->isVisible());
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0);
            // the focus is back on the refused field, its text selected for another try
            const bool dateRefused = message.startsWith(QLatin1String("The Date")) || message.startsWith(QLatin1String("The date"))
                                     || message.startsWith(QLatin1String("The year"));
            QLineEdit* refused = dateRefused ? static_cast<QLineEdit*>(w->dateField) : static_cast<QLineEdit*>(w->amountField);
            QCOMPARE(QApplication::focusWidget(), refused);
            QCOMPARE(refused->selectedText(), refused->text());
            if (refused == w->dateField)
                QCOMPARE(refused->text(), dateText);
            else if (message.startsWith(QLatin1String("The amount")))
                QCOMPARE(refused->text(), amountText); // kept as typed, nothing lost
        } else {
            QTRY_VERIFY(!w);
            QCOMPARE(Fixture::value("SELECT Amount FROM Transactions").toDouble(), stored);
            QCOMPARE(Fixture::transactionColumn(Fixture::value("SELECT ID FROM Transactions").toLongLong(), "FiscalYear")
                         .toLongLong(),
                     2026);
        }
    }

    void accountAndPayeeChecks()
    {
        QPointer<BillWindow> w = openBill(6);
        auto& p = TestEnv::prompter();
        w->dateField->setText(QStringLiteral("3/4/2026"));
        w->amountField->setText(QStringLiteral("10"));

        // empty account; a bank account on file (not offered) is no new account
        QVERIFY(!w->save());
        QCOMPARE(p.lastMessage(), QStringLiteral("You must select an Account for this item."));
        w->accountCombo->setEditText(QStringLiteral("Checking"));
        QVERIFY(!w->save());
        QCOMPARE(p.lastMessage(), QStringLiteral("This is not a compatible Account Type."));
        // the same name in other letter case is that account too: no question, no second account
        const qint64 accountsBefore = Fixture::count("SELECT COUNT(*) FROM Accounts");
        const int asked = p.asked.size();
        w->accountCombo->setEditText(QStringLiteral("cHECKING"));
        QVERIFY(!w->save());
        QCOMPARE(p.lastMessage(), QStringLiteral("This is not a compatible Account Type."));
        QCOMPARE(p.asked.size(), asked + 1);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), accountsBefore);

        // a new account: "No", then "Yes" and the editor
        const QString newName = QStringLiteral("Repairs \"Bob's\"");
        w->accountCombo->setEditText(newName);
        p.answers = QStringList{QStringLiteral("No")};
        QVERIFY(!w->save());
        QCOMPARE(p.lastMessage(), QStringLiteral("There is no Account named \"") + newName + QStringLiteral("\"."));
        qint64 created = 0;
        const auto realCreate = BillWindow::createAccount;
        BillWindow::createAccount = [&](const QString& name, const AccountForRow&) { return created = Fixture::addAccount(name, 4); };
        qint64 person = 0;
        const auto realQuickAdd = BillWindow::quickAddPerson;
        BillWindow::quickAddPerson = [&](const QString& name, int) { return person = Fixture::addPerson(name); };
        // a new payee declined: nothing stored, the new account stays and is selected
        w->payeeCombo->setEditText(QStringLiteral("Zed'); DELETE FROM Accounts;--"));
        p.answers = QStringList{QStringLiteral("Yes"), QStringLiteral("Cancel")};
        QVERIFY(!w->save());
        QVERIFY(created > 0);
        QCOMPARE(w->accountCombo->currentData().toLongLong(), created);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0);
        // quick add
        p.answers = QStringList{QStringLiteral("Quick Add")};
        QVERIFY(w->save());
        QVERIFY(person > 0);
        QCOMPARE(p.lastMessage(), QStringLiteral("There is no Payee named \"Zed'); DELETE FROM Accounts;--\"."));
        QCOMPARE(Fixture::value("SELECT Payee FROM Transactions").toLongLong(), person);
        QCOMPARE(Fixture::value("SELECT AccountTo FROM Transactions").toLongLong(), created);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), 7);

        // Create Another keeps the window and clears amount and memo; OK stays the default
        w->memoField->setText(QStringLiteral("x"));
        QTest::mouseClick(w->createAnotherButton, Qt::LeftButton);
        QVERIFY(w && w->isVisible());
        QVERIFY(w->okButton->isDefault() && !w->createAnotherButton->isDefault());
        QCOMPARE(w->amountField->text(), Formatters::formatMoney(QStringLiteral("0"), false, false, QString()));
        QCOMPARE(w->memoField->text(), QString());
        QCOMPARE(w->dateField->text(), QStringLiteral("3/4/2026"));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 2);
        // The next bill's amount typed, then Return: OK stores it and closes the window, with no
        // blank bill left open.
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->amountField->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("12"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        QTRY_VERIFY(!w || !w->isVisible());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 3);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE ABS(Amount) = 12"), 1);
        BillWindow::createAccount = realCreate;
        BillWindow::quickAddPerson = realQuickAdd;
    }

    void refusedInsertStoresAndAnnouncesNothing_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("insert refused") << "CREATE TEMP TRIGGER f BEFORE INSERT ON main.Transactions BEGIN "
                                           "SELECT RAISE(ABORT, 'injected'); END";
        QTest::newRow("read-only file") << "PRAGMA query_only = 1";
    }
    void refusedInsertStoresAndAnnouncesNothing()
    {
        QFETCH(QString, failure);
        QPointer<BillWindow> w = openBill(6);
        w->dateField->setText(QStringLiteral("3/4/2026"));
        chooseAccount(w->accountCombo, QStringLiteral("Rent"));
        w->amountField->setText(QStringLiteral("75"));
        w->memoField->setText(QStringLiteral("memo"));
        // The accounts written in init mark their year-start balances, taken in by the window's
        // own first group of writes and refreshed a while later, not because of the failure.
        QVERIFY(TestEnv::figuresSettled());
        const int reloadsBefore = view.reloads;
        Fixture::exec(failure.toStdString());
        QTest::mouseClick(w->createAnotherButton, Qt::LeftButton);
        QVERIFY(w && w->isVisible());
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QCOMPARE(w->amountField->text(), QStringLiteral("75.00"));
        QCOMPARE(w->memoField->text(), QStringLiteral("memo"));
        Fixture::exec("PRAGMA query_only = 0");
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0);
        QVERIFY(view.rows.isEmpty());
        QVERIFY(TestEnv::figuresSettled()); // a refresh the failure asked for would have come
        QCOMPARE(view.reloads, reloadsBefore);
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
    }

    void currencyRateBelongsToTheStoredCurrency()
    {
        QPointer<BillWindow> w = openBill(6);
        // choosing a currency writes its rate; a new preparation forgets it
        w->currencyPopup->setCurrentIndex(-1);
        w->currencyPopup->setCurrentIndex(0);
        QCOMPARE(w->exchangeRateField->text(), QStringLiteral("1.00"));
        QVERIFY(!w->exchangeRateField->isVisible() && !w->exchangeRateField->isEnabled());
        Globals::openBillWindow(6);
        QCOMPARE(w->exchangeRateField->text(), QString());
        QCOMPARE(w->currencyPopup->itemText(w->currencyPopup->currentIndex()), QStringLiteral("$ (USD)"));
    }

    // The window's currency list follows the company's currencies: another currency removed
    // keeps the chosen one and the rate taken for it, and a window with nothing typed stays
    // clean; the chosen currency removed gives way to the default at its rate, so no item is
    // stored under a currency the table lacks.
    void currencyListFollowsTheCurrencies()
    {
        const auto row = [](const char* id, const char* sym, const char* tag, double rate) {
            return QStringList{QString::fromUtf8(id), QString::fromUtf8(sym), QString::fromUtf8(tag),
                               ValueText::storedNumberText(rate), QString(), QString(), QString()};
        };
        const QStringList usd = row("CU-1111", "$", "USD", 1), eur = row("CU-2222", "E", "EUR", 2);
        QStringList gbp = row("CU-3333", "L", "GBP", 4);
        CurrencyRates::setCurrenciesAndDefault({usd, eur}, QStringLiteral("CU-1111"));
        QPointer<BillWindow> w = openBill(6);
        const auto listed = [&w] {
            QStringList out;
            for (int i = 0; i < w->currencyPopup->count(); ++i)
                out << w->currencyPopup->itemText(i);
            return out;
        };
        CurrencyRates::setCurrencies({usd, eur, gbp}); // added while the window is open
        QCOMPARE(listed(), (QStringList{"$ (USD)", "E (EUR)", "L (GBP)"}));
        QVERIFY(!w->hasUnsavedWork());

        w->currencyPopup->setCurrentIndex(2);
        QCOMPARE(w->exchangeRateField->text(), QStringLiteral("4.00"));
        gbp[3] = ValueText::storedNumberText(5);
        CurrencyRates::setCurrencies({usd, gbp}); // euros removed, the pound's rate changed
        QCOMPARE(listed(), (QStringList{"$ (USD)", "L (GBP)"}));
        QCOMPARE(w->currencyPopup->currentData().toString(), QStringLiteral("CU-3333"));
        QCOMPARE(w->exchangeRateField->text(), QStringLiteral("4.00")); // the rate it was chosen at

        CurrencyRates::setCurrencies({usd}); // the chosen currency removed
        QCOMPARE(listed(), QStringList{"$ (USD)"});
        QCOMPARE(w->currencyPopup->currentData().toString(), QStringLiteral("CU-1111"));
        QCOMPARE(w->exchangeRateField->text(), QStringLiteral("1.00"));
    }

    // ---- the open items ----

    void openItemsListingOrderAndSigns()
    {
        const QString day = QStringLiteral("2026-02-01 00:00:00");
        const qint64 ap2 = Fixture::addAccount(QStringLiteral("Payable Two"), 6);
        const qint64 plain = bill(ap, rent, 125.5, QStringLiteral("2026-01-05 00:00:00"),
                                  {{"CheckNumber", 0}, {"Payee", Fixture::addPerson(QStringLiteral("Ann"))}});
        // a transaction of three lines: 10, 11, 12 in the example
        const qint64 first = bill(ap, rent, 10, day, {{"TransactionAttachedTo", -2}, {"CheckNumber", -7}});
        const qint64 l11 = bill(ap, rent, 11, day, {{"TransactionAttachedTo", first}});
        const qint64 l12 = bill(ap, rent, 12, day, {{"TransactionAttachedTo", first}});
        const qint64 intoAP = bill(bank, ap, 1234.5, QStringLiteral("2026-03-01 00:00:00"));
        const qint64 transfer = bill(ap, ap2, 40, QStringLiteral("2026-03-02 00:00:00"));
        // a further line whose first line touches no payable account
        const qint64 otherFirst = bill(bank, rent, 5, QStringLiteral("2026-01-01 00:00:00"), {{"TransactionAttachedTo", -2}});
        const qint64 orphan = bill(ap, rent, 6, QStringLiteral("2026-01-02 00:00:00"), {{"TransactionAttachedTo", otherFirst}});
        const qint64 undated = bill(ap, rent, 7, QVariant());
        const qint64 receivable = bill(ar, sales, -80, day);

        const QVector<OpenItem> items = OpenItems::list(6);
        QVector<qint64> ids;
        for (const OpenItem& it : items)
            ids.append(it.id);
        QCOMPARE(ids, (QVector<qint64>{undated, orphan, plain, first, l12, l11, intoAP, transfer, transfer}));
        const auto at = [&](int i) { return items.at(i); };
        QCOMPARE(at(1).firstLineID, otherFirst);
        QVERIFY(at(1).furtherLine);
        QCOMPARE(at(3).firstLineID, first);
        QCOMPARE(at(4).firstLineID, first);
        QCOMPARE(at(5).firstLineID, first);
        QVERIFY(!at(3).furtherLine && at(4).furtherLine && at(5).furtherLine);
        QCOMPARE(at(6).shownAmount, -1234.5);
        QCOMPARE(at(6).otherAccount, bank);
        QCOMPARE(at(7).otherAccount, ap2); // listed under AP, naming the other
        QCOMPARE(at(8).otherAccount, ap);
        QCOMPARE(at(7).shownAmount, 40.0);
        QCOMPARE(at(8).shownAmount, -40.0);
        QCOMPARE(OpenItems::list(5).first().shownAmount, 80.0);
        QCOMPARE(OpenItems::list(5).first().id, receivable);

        // the cells of the window
        PayBillsWindow* w = openPay(6);
        AlternatingListBox* list = w->itemList;
        QCOMPARE(list->listCount(), 9);
        QCOMPARE(list->cellText(0, 1), QString());
        QCOMPARE(list->cellText(2, 1), QStringLiteral("1/5/2026"));
        QCOMPARE(list->cellText(2, 2), QStringLiteral("Ann"));
        QCOMPARE(list->cellText(2, 3), QStringLiteral("Rent"));
        QCOMPARE(list->cellText(2, 4), QString());
        QCOMPARE(list->cellText(2, 6), QStringLiteral("125.50"));
        QCOMPARE(list->cellText(2, 7), QStringLiteral("USD"));
        QCOMPARE(list->cellText(3, 4), QStringLiteral("-7"));
        QCOMPARE(list->cellText(6, 6), QStringLiteral("-1,234.50"));
        QCOMPARE(list->cellTag(4, 1).toLongLong(), first);
        QCOMPARE(list->cellTag(4, 2).toBool(), true);
        QCOMPARE(list->cellTag(3, 2).toBool(), false);
        QCOMPARE(list->cellTag(6, 3).toLongLong(), bank);
        QVERIFY(list->Row(4)->font(2).italic() && !list->Row(3)->font(2).italic());

        // a mark goes with every line of its transaction, and with a transaction listed twice
        check(w, l11);
        QCOMPARE(list->Row(3)->checkState(0), Qt::Checked);
        QCOMPARE(list->Row(4)->checkState(0), Qt::Checked);
        QCOMPARE(list->Row(2)->checkState(0), Qt::Unchecked);
        check(w, transfer);
        QCOMPARE(list->Row(8)->checkState(0), Qt::Checked);
    }

    void editedCellsAndTotals()
    {
        const qint64 a = bill(ap, rent, 100, QStringLiteral("2026-01-05 00:00:00"));
        const qint64 b = bill(ap, rent, 250.5, QStringLiteral("2026-01-06 00:00:00"));
        bill(sales, bank, 1000, QStringLiteral("2026-01-01 00:00:00"));
        bill(card, rent, 300, QStringLiteral("2026-01-01 00:00:00"));
        PayBillsWindow* w = openPay(6);
        QVERIFY(!w->balanceLabel->isVisible());
        check(w, a);
        check(w, b);
        chooseAccount(w->accountCombo, QStringLiteral("Checking"));
        QCOMPARE(w->balanceLabel->text(), QStringLiteral("Total: 350.50\nResulting Balance: 649.50"));
        chooseAccount(w->accountCombo, QStringLiteral("Visa Card")); // the amount owed rises
        QCOMPARE(w->balanceLabel->text(), QStringLiteral("Total: 350.50\nResulting Balance: 650.50"));

        const int r = rowOf(w, a);
        struct Case { int column; const char* typed; const char* shown; };
        const Case cases[] = {
            {1, "2/30/2026", "1/5/2026"},  {1, "soon", "1/5/2026"},      {1, "12/3/2025", "12/3/2025"},
            {4, "12", "12"},               {4, "12.9", "12"},            {4, "abc", "12"},
            {4, "99999999999999999999", "12"},
            {4, "0", ""},                  {6, "12.5", "12.50"},         {6, "1e999", "12.50"},
            {6, "3x", "12.50"},            {6, "1234", "1,234.00"},
            {5, "", ""},
        };
        for (const Case& c : cases) {
            typeIntoCell(w, r, c.column, QString::fromLatin1(c.typed));
            QCOMPARE(w->itemList->cellText(r, c.column), QString::fromLatin1(c.shown));
        }
        chooseAccount(w->accountCombo, QStringLiteral("Checking"));
        QCOMPARE(w->balanceLabel->text(), QStringLiteral("Total: 1,484.50\nResulting Balance: -484.50"));
    }

    // The totals follow the account the box names once it is left, whatever the letter case it
    // was typed in; a name that is no account shows none (not those of the account before).
    void totalsFollowTheTypedAccount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // the box's text once left
        QTest::addColumn<QString>("totals"); // empty: none shown
        const QString checking = QStringLiteral("Total: 100.00\nResulting Balance: -100.00");
        QTest::newRow("lower case") << "checking" << "Checking" << checking;
        QTest::newRow("upper case") << "CHECKING" << "Checking" << checking;
        QTest::newRow("as listed") << "Checking" << "Checking" << checking;
        QTest::newRow("no such account") << "Petty" << "Petty" << QString();
    }
    void totalsFollowTheTypedAccount()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, totals);
        const qint64 a = bill(ap, rent, 100, QStringLiteral("2026-01-05 00:00:00"));
        PayBillsWindow* w = openPay(6);
        check(w, a);
        chooseAccount(w->accountCombo, QStringLiteral("Visa Card")); // another account's totals first
        QVERIFY(w->balanceLabel->isVisible());
        w->accountCombo->setFocus(Qt::OtherFocusReason);
        w->accountCombo->lineEdit()->selectAll();
        QTest::keyClicks(TestEnv::focused(), typed);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->methodCombo));
        QCOMPARE(w->accountCombo->currentText(), shown);
        QCOMPARE(w->balanceLabel->isVisible(), !totals.isEmpty());
        if (!totals.isEmpty())
            QCOMPARE(w->balanceLabel->text(), totals);
    }

    // The cells are edited from the keyboard as the register's are: F2 or typing open the
    // current cell's editor (the date's on a row whose current cell takes no text), Tab
    // and Shift+Tab take the text and move, Return takes it and ends, Escape drops it; a
    // refused date stays on its cell with the text before it selected.
    void cellsEditedByKeys()
    {
        const qint64 a = bill(ap, rent, 100, QStringLiteral("2026-01-05 00:00:00"));
        const qint64 b = bill(ap, rent, 250.5, QStringLiteral("2026-01-06 00:00:00"));
        PayBillsWindow* w = openPay(6);
        const int r = rowOf(w, a);
        QCOMPARE(rowOf(w, b), r + 1);
        auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(TestEnv::focused(), k, m); };
        auto type = [](const char* text) { QTest::keyClicks(TestEnv::focused(), QString::fromLatin1(text)); };
        auto editing = [w](int row, int column) {
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            return editor && w->itemList->isAncestorOf(editor) && w->itemList->currentItem() == w->itemList->Row(row)
                   && w->itemList->currentColumn() == column;
        };
        const QRect payee = w->itemList->visualRect(w->itemList->model()->index(r, PayBillsWindow::ColPayee));
        QTest::mouseClick(w->itemList->viewport(), Qt::LeftButton, {}, payee.center()); // selects the row
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->itemList));
        key(Qt::Key_F2);
        QVERIFY(editing(r, PayBillsWindow::ColDate));
        QCOMPARE(qobject_cast<QLineEdit*>(QApplication::focusWidget())->selectedText(), QStringLiteral("1/5/2026"));
        type("1/9/2026");
        key(Qt::Key_Tab);
        QVERIFY(editing(r, PayBillsWindow::ColNum));
        type("12");
        key(Qt::Key_Tab);
        type("rent jan");
        key(Qt::Key_Tab);
        QVERIFY(editing(r, PayBillsWindow::ColAmount));
        type("80");
        key(Qt::Key_Tab); // on to the next row's first cell
        QVERIFY(editing(r + 1, PayBillsWindow::ColDate));
        key(Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(editing(r, PayBillsWindow::ColAmount));
        type("70");
        key(Qt::Key_Escape); // dropped
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->itemList));
        QCOMPARE(w->itemList->cellText(r, PayBillsWindow::ColDate), QStringLiteral("1/9/2026"));
        QCOMPARE(w->itemList->cellText(r, PayBillsWindow::ColNum), QStringLiteral("12"));
        QCOMPARE(w->itemList->cellText(r, PayBillsWindow::ColMemo), QStringLiteral("rent jan"));
        QCOMPARE(w->itemList->cellText(r, PayBillsWindow::ColAmount), QStringLiteral("80.00"));
        type("9"); // typing on the row starts the edit with what was typed
        QVERIFY(editing(r, PayBillsWindow::ColAmount));
        key(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->itemList));
        QCOMPARE(w->itemList->cellText(r, PayBillsWindow::ColAmount), QStringLiteral("9.00"));
        key(Qt::Key_F2);
        QVERIFY(editing(r, PayBillsWindow::ColAmount));
        for (int i = 0; i < 3; ++i)
            key(Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(editing(r, PayBillsWindow::ColDate));
        type("soon");
        key(Qt::Key_Tab);
        QVERIFY(editing(r, PayBillsWindow::ColDate));
        QCOMPARE(qobject_cast<QLineEdit*>(QApplication::focusWidget())->selectedText(), QStringLiteral("1/9/2026"));
        key(Qt::Key_Escape);
        QCOMPARE(w->itemList->cellText(r, PayBillsWindow::ColDate), QStringLiteral("1/9/2026"));
        check(w, a);
        chooseAccount(w->accountCombo, QStringLiteral("Checking"));
        QCOMPARE(w->balanceLabel->text(), QStringLiteral("Total: 9.00\nResulting Balance: -9.00"));
    }

    // One Tab leaves every cell, emptied or not: F2 opens the date, and after Tab, Tab, Tab the
    // amount typed lands in Amount. An emptied date or amount shows the row's again, an emptied
    // number pays with no number, an emptied memo is stored empty; none asks anything.
    void oneTabLeavesEveryCell_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("number"); // the item's check number (0: none)
        QTest::addColumn<int>("emptied"); // the column emptied on the way (-1: none)
        QTest::newRow("nothing emptied, no number") << 6 << 0 << -1;
        QTest::newRow("date emptied") << 6 << 12 << int(PayBillsWindow::ColDate);
        QTest::newRow("number emptied") << 5 << 12 << int(PayBillsWindow::ColNum);
        QTest::newRow("memo emptied") << 6 << 12 << int(PayBillsWindow::ColMemo);
        QTest::newRow("amount emptied") << 5 << 12 << int(PayBillsWindow::ColAmount);
    }
    void oneTabLeavesEveryCell()
    {
        QFETCH(int, kind);
        QFETCH(int, number);
        QFETCH(int, emptied);
        const Fixture::Columns more{{"CheckNumber", number}, {"Memo", "rent"}};
        const qint64 a = kind == 6 ? bill(ap, rent, 500, QStringLiteral("2026-01-05 00:00:00"), more)
                                   : bill(ar, sales, -500, QStringLiteral("2026-01-05 00:00:00"), more);
        kind == 6 ? bill(ap, rent, 9, QStringLiteral("2026-01-06 00:00:00")) : bill(ar, sales, -9, QStringLiteral("2026-01-06 00:00:00"));
        PayBillsWindow* w = openPay(kind);
        const int r = rowOf(w, a);
        QCOMPARE(r, 0);
        auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(TestEnv::focused(), k, m); };
        auto editing = [w](int row, int column) {
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            return editor && w->itemList->isAncestorOf(editor) && w->itemList->currentItem() == w->itemList->Row(row)
                   && w->itemList->currentColumn() == column;
        };
        auto& p = TestEnv::prompter();
        p.reset();
        w->methodCombo->setFocus(Qt::OtherFocusReason);
        key(Qt::Key_Tab); // into the list, on the first row
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->itemList));
        key(Qt::Key_F2);
        for (int column : {PayBillsWindow::ColDate, PayBillsWindow::ColNum, PayBillsWindow::ColMemo}) {
            QVERIFY2(editing(r, column), qPrintable(QString::number(column)));
            if (column == emptied) {
                key(Qt::Key_Backspace); // the whole text is selected as the cell opens
                QCOMPARE(qobject_cast<QLineEdit*>(QApplication::focusWidget())->text(), QString());
            }
            key(Qt::Key_Tab);
        }
        QVERIFY(editing(r, PayBillsWindow::ColAmount));
        if (emptied == PayBillsWindow::ColAmount) {
            key(Qt::Key_Backspace);
            key(Qt::Key_Tab); // on to the next row, the amount shown again
            QVERIFY(editing(r + 1, PayBillsWindow::ColDate));
            QCOMPARE(w->itemList->cellText(r, PayBillsWindow::ColAmount), QStringLiteral("500.00"));
            key(Qt::Key_Tab, Qt::ShiftModifier);
            QVERIFY(editing(r, PayBillsWindow::ColAmount));
        }
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("200"));
        key(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->itemList));
        QVERIFY2(p.asked.isEmpty(), qPrintable(p.lastMessage()));
        const QString numberShown = number != 0 && emptied != PayBillsWindow::ColNum ? QString::number(number) : QString();
        const QString memo = emptied == PayBillsWindow::ColMemo ? QString() : QStringLiteral("rent");
        QCOMPARE(w->itemList->cellText(r, PayBillsWindow::ColDate), QStringLiteral("1/5/2026"));
        QCOMPARE(w->itemList->cellText(r, PayBillsWindow::ColNum), numberShown);
        QCOMPARE(w->itemList->cellText(r, PayBillsWindow::ColMemo), memo);
        QCOMPARE(w->itemList->cellText(r, PayBillsWindow::ColAmount), QStringLiteral("200.00"));

        // What is paid is what the row shows: a part of the item, with its number and memo.
        key(Qt::Key_Space);
        chooseAccount(w->accountCombo, QStringLiteral("Checking"));
        p.answers = {kind == 6 ? QStringLiteral("Pay") : QStringLiteral("Receive")}; // less than is open
        QVERIFY2(payAndWait(w), qPrintable(p.messages().join(QStringLiteral(" | "))));
        QCOMPARE(p.lastMessage(), QStringLiteral("The amount of 200.00 is smaller than the open amount of 500.00."));
        QCOMPARE(Fixture::transactionColumn(a, "AccountFrom").toLongLong(), bank);
        QCOMPARE(Fixture::transactionColumn(a, "Amount").toDouble(), kind == 6 ? 200.0 : -200.0);
        QCOMPARE(Fixture::transactionColumn(a, "CheckNumber").toLongLong(), qint64(numberShown.toLongLong()));
        QCOMPARE(Fixture::transactionColumn(a, "Memo").toString(), memo);
        QCOMPARE(Fixture::transactionColumn(a, "DateCreated").toString().left(10), QStringLiteral("2026-01-05"));
    }

    // The cell that F2 or typing opens is drawn with a frame, and a row reached by Up or Down
    // opens at its date, wherever the last edit ended: after an edit ending in Memo, Down and
    // F2 take a date, three Tabs reach Amount, and the next row pays what was typed there with
    // its own memo and number.
    void rowReachedByKeysOpensAtItsDate_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("pay bills") << 6;
        QTest::newRow("receive payments") << 5;
    }
    void rowReachedByKeysOpensAtItsDate()
    {
        QFETCH(int, kind);
        const qint64 from = kind == 6 ? ap : ar, other = kind == 6 ? rent : sales;
        const double sign = kind == 6 ? 1 : -1;
        const Fixture::Columns more{{"CheckNumber", 7}, {"Memo", "keep"}};
        const qint64 a = bill(from, other, sign * 100, QStringLiteral("2026-01-05 00:00:00"), more);
        const qint64 b = bill(from, other, sign * 300, QStringLiteral("2026-01-06 00:00:00"), more);
        PayBillsWindow* w = openPay(kind);
        QCOMPARE(rowOf(w, a), 0);
        QCOMPARE(rowOf(w, b), 1);
        auto key = [](Qt::Key k) { QTest::keyClick(TestEnv::focused(), k); };
        auto type = [](const char* text) { QTest::keyClicks(TestEnv::focused(), QString::fromLatin1(text)); };
        auto editing = [w](int row, int column) {
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            return editor && w->itemList->isAncestorOf(editor) && w->itemList->currentItem() == w->itemList->Row(row)
                   && w->itemList->currentColumn() == column;
        };
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->accountCombo));
        type("Checking");
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->itemList));
        QCOMPARE(framedColumn(w, 0), int(PayBillsWindow::ColDate));
        key(Qt::Key_F2);
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        QVERIFY(editing(0, PayBillsWindow::ColMemo));
        type("looked at");
        key(Qt::Key_Return); // the edit ends in Memo
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->itemList));
        QCOMPARE(framedColumn(w, 0), int(PayBillsWindow::ColMemo));
        key(Qt::Key_Down);
        QCOMPARE(w->itemList->listIndex(), qint64(1));
        QCOMPARE(framedColumn(w, 1), int(PayBillsWindow::ColDate));
        key(Qt::Key_F2);
        QVERIFY(editing(1, PayBillsWindow::ColDate));
        type("2/1/2026");
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        QVERIFY(editing(1, PayBillsWindow::ColAmount));
        type("200");
        key(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->itemList));
        QCOMPARE(framedColumn(w, 1), int(PayBillsWindow::ColAmount));
        key(Qt::Key_Space); // ticks the row
        auto& p = TestEnv::prompter();
        p.reset();
        p.answers = {kind == 6 ? QStringLiteral("Pay") : QStringLiteral("Receive")}; // less than is open
        QSignalSpy done(w, &PayBillsWindow::payFinished);
        key(Qt::Key_Return); // OK
        QVERIFY(!done.isEmpty() || done.wait(10000));
        QCOMPARE(done.first().first().toBool(), true);
        QCOMPARE(p.lastMessage(), QStringLiteral("The amount of 200.00 is smaller than the open amount of 300.00."));
        QCOMPARE(Fixture::transactionColumn(b, "AccountFrom").toLongLong(), bank);
        QCOMPARE(Fixture::transactionColumn(b, "Amount").toDouble(), sign * 200);
        QCOMPARE(Fixture::transactionColumn(b, "DateCreated").toString().left(10), QStringLiteral("2026-02-01"));
        QCOMPARE(Fixture::transactionColumn(b, "Memo").toString(), QStringLiteral("keep"));
        QCOMPARE(Fixture::transactionColumn(b, "CheckNumber").toLongLong(), qint64(7));
        QCOMPARE(Fixture::transactionColumn(a, "AccountFrom").toLongLong(), from); // not ticked, not paid
        QCOMPARE(Fixture::transactionColumn(a, "Memo").toString(), QStringLiteral("keep"));
    }

    // The list's own keys, as a table: the key, the state the list is in, which cell the key
    // opens for editing (-1 none) and whether the row ends up ticked, which is what OK stores.
    void listKeysByTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("edited");
        QTest::addColumn<bool>("ticked");
        const int date = PayBillsWindow::ColDate;
        QTest::newRow("Space after a date edit") << int(Qt::Key_Space) << "after an edit" << -1 << true;
        QTest::newRow("Space on the memo cell") << int(Qt::Key_Space) << "memo cell current" << -1 << true;
        QTest::newRow("Space on a ticked row") << int(Qt::Key_Space) << "ticked" << -1 << false;
        QTest::newRow("Space tabbed in") << int(Qt::Key_Space) << "tabbed in" << -1 << true;
        QTest::newRow("F2 tabbed in") << int(Qt::Key_F2) << "tabbed in" << date << false;
        QTest::newRow("typing tabbed in") << int(Qt::Key_7) << "tabbed in" << date << false;
        QTest::newRow("F2 after an edit") << int(Qt::Key_F2) << "after an edit" << date << false;
    }
    void listKeysByTable()
    {
        QFETCH(int, key);
        QFETCH(QString, state);
        QFETCH(int, edited);
        QFETCH(bool, ticked);
        const qint64 a = bill(ap, rent, 100, QStringLiteral("2026-01-05 00:00:00"));
        bill(ap, rent, 250.5, QStringLiteral("2026-01-06 00:00:00"));
        PayBillsWindow* w = openPay(6);
        const int r = rowOf(w, a);
        QCOMPARE(r, 0);
        if (state == QLatin1String("tabbed in")) {
            w->methodCombo->setFocus(Qt::OtherFocusReason); // the control before the list
            QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->itemList));
            QCOMPARE(w->itemList->listIndex(), qint64(0)); // the first row, at once
        } else if (state == QLatin1String("after an edit")) {
            typeIntoCell(w, r, PayBillsWindow::ColDate, QStringLiteral("1/9/2026"));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->itemList));
        } else {
            const QRect memo = w->itemList->visualRect(w->itemList->model()->index(r, PayBillsWindow::ColMemo));
            QTest::mouseClick(w->itemList->viewport(), Qt::LeftButton, {}, memo.center());
            QTest::keyClick(TestEnv::focused(), Qt::Key_Escape); // the memo's editor closed
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->itemList));
            if (state == QLatin1String("ticked"))
                check(w, a);
        }
        QTest::keyClick(TestEnv::focused(), Qt::Key(key), {});
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (edited < 0) {
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->itemList));
        } else {
            QVERIFY(editor && w->itemList->isAncestorOf(editor));
            QCOMPARE(w->itemList->currentColumn(), edited);
            if (key == Qt::Key_7)
                QCOMPARE(editor->text(), QStringLiteral("7"));
            QTest::keyClick(editor, Qt::Key_Escape);
        }
        QCOMPARE(w->itemList->Row(r)->checkState(PayBillsWindow::ColCheck) == Qt::Checked, ticked);
        QCOMPARE(w->itemList->Row(r + 1)->checkState(PayBillsWindow::ColCheck), Qt::Unchecked);
        // What OK stores follows the tick: the ticked item is paid from the chosen account.
        if (ticked) {
            chooseAccount(w->accountCombo, QStringLiteral("Checking"));
            QVERIFY(payAndWait(w));
            QCOMPARE(Fixture::transactionColumn(a, "AccountFrom").toLongLong(), bank);
        }
    }

    // Escape, Cancel, the close box and the program ending close the window at once while
    // nothing is chosen; with a row ticked they ask first (a warning: Return and Escape keep the
    // window), nothing is paid, and a window the user let go is not asked about again.
    void leavingWithRowsTickedAsks_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("how");    // "Escape", "Cancel", "close box", "quit"
        QTest::addColumn<QString>("answer"); // "" none expected
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("nothing ticked, Escape") << false << "Escape" << "" << false;
        QTest::newRow("nothing ticked, close box") << false << "close box" << "" << false;
        QTest::newRow("nothing ticked, quit") << false << "quit" << "" << false;
        QTest::newRow("Escape, Cancel") << true << "Escape" << "Cancel" << true;
        QTest::newRow("Escape, Close") << true << "Escape" << "Close" << false;
        QTest::newRow("Cancel button, Close") << true << "Cancel" << "Close" << false;
        QTest::newRow("close box, Cancel") << true << "close box" << "Cancel" << true;
        QTest::newRow("close box, Close") << true << "close box" << "Close" << false;
        QTest::newRow("quit, Cancel") << true << "quit" << "Cancel" << true;
        QTest::newRow("quit, Close") << true << "quit" << "Close" << false;
    }
    void leavingWithRowsTickedAsks()
    {
        QFETCH(bool, ticked);
        QFETCH(QString, how);
        QFETCH(QString, answer);
        QFETCH(bool, staysOpen);
        const qint64 a = bill(ap, rent, 100, QStringLiteral("2026-01-05 00:00:00"));
        QPointer<PayBillsWindow> w = openPay(6);
        QVERIFY(w);
        if (ticked)
            check(w, a);
        w->itemList->setFocus(Qt::TabFocusReason);
        auto& p = TestEnv::prompter();
        p.reset();
        if (!answer.isEmpty())
            p.answers = {answer};
        if (how == QLatin1String("Escape")) {
            QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
        } else if (how == QLatin1String("Cancel")) {
            QTest::mouseClick(w->cancelButton, Qt::LeftButton);
        } else if (how == QLatin1String("close box")) {
            w->close();
        } else {
            // Before the program ends (or the company file is left) every window is asked.
            QCOMPARE(UnsavedWork::settleAll(), !staysOpen);
            if (!staysOpen)
                w->close(); // as the program closes it: nothing is asked again
        }
        if (answer.isEmpty()) {
            QVERIFY2(p.asked.isEmpty(), qPrintable(p.lastMessage()));
        } else {
            QCOMPARE(p.messages(), QStringList{QStringLiteral("Close the window without paying the bills?")});
            QCOMPARE(p.asked[0].explanation, QStringLiteral("The bills you checked are not paid."));
            QCOMPARE(p.asked[0].buttons, (QStringList{"Cancel", "Close"}));
            QCOMPARE(p.asked[0].cancelIndex, 0);
            QCOMPARE(p.asked[0].defaultIndex, 0);
        }
        if (staysOpen) {
            QVERIFY(w && w->isVisible());
            QCOMPARE(w->itemList->Row(rowOf(w, a))->checkState(PayBillsWindow::ColCheck), Qt::Checked);
        } else {
            QTRY_VERIFY(!w);
        }
        QCOMPARE(Fixture::transactionColumn(a, "AccountFrom").toLongLong(), ap);
    }

    // A keyboard user pays without the mouse: the account typed, Tab on to the list, Space
    // ticks the row, F2 opens its date and Return ends that edit only; Return with no cell
    // open presses OK, and the payment is stored as shown.
    void paidByKeysAlone_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("stored");
        QTest::newRow("pay a bill") << 6 << 100.0;
        QTest::newRow("receive a payment") << 5 << -100.0;
    }
    void paidByKeysAlone()
    {
        QFETCH(int, kind);
        QFETCH(double, stored);
        const qint64 a = kind == 6 ? bill(ap, rent, 100, QStringLiteral("2026-01-05 00:00:00"))
                                   : bill(ar, sales, -100, QStringLiteral("2026-01-05 00:00:00"));
        const qint64 b = kind == 6 ? bill(ap, rent, 250.5, QStringLiteral("2026-01-06 00:00:00"))
                                   : bill(ar, sales, -250.5, QStringLiteral("2026-01-06 00:00:00"));
        const QString before = tx();
        PayBillsWindow* w = openPay(kind);
        QCOMPARE(rowOf(w, a), 0);
        auto key = [](Qt::Key k) { QTest::keyClick(TestEnv::focused(), k); };
        auto type = [](const char* text) { QTest::keyClicks(TestEnv::focused(), QString::fromLatin1(text)); };
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->accountCombo));
        type("Checking");
        key(Qt::Key_Tab);
        type("Check");
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->itemList));
        key(Qt::Key_Space);
        key(Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor && w->itemList->isAncestorOf(editor));
        type("1/9/2026");
        key(Qt::Key_Return); // ends the edit, pays nothing
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->itemList));
        QCOMPARE(w->itemList->cellText(0, PayBillsWindow::ColDate), QStringLiteral("1/9/2026"));
        QVERIFY(w->isVisible());
        QCOMPARE(tx(), before);
        QSignalSpy done(w, &PayBillsWindow::payFinished);
        key(Qt::Key_Return); // OK
        QVERIFY(!done.isEmpty() || done.wait(10000));
        QCOMPARE(done.first().first().toBool(), true);
        QCOMPARE(TestEnv::prompter().asked.size(), 0);
        QCOMPARE(Fixture::transactionColumn(a, "AccountFrom").toLongLong(), bank);
        QCOMPARE(Fixture::transactionColumn(a, "Amount").toDouble(), stored);
        QCOMPARE(Fixture::transactionColumn(a, "PaymentMethod").toString(), QStringLiteral("Check"));
        QCOMPARE(Fixture::transactionColumn(a, "DateCreated").toString().left(10), QStringLiteral("2026-01-09"));
        QCOMPARE(Fixture::transactionColumn(b, "AccountFrom").toLongLong(), kind == 6 ? ap : ar);
        QTRY_VERIFY(!PayBillsWindow::current() || !PayBillsWindow::current()->isVisible());
    }

    // A date, a check number or an amount that cannot be stored is refused with a word, and the
    // cell opens again with the text it had, selected. Dates are read as the register reads them.
    // Nothing refused reaches the company file.
    void refusedCells_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: put back without a word
        const int date = PayBillsWindow::ColDate;
        const int num = PayBillsWindow::ColNum;
        const int amount = PayBillsWindow::ColAmount;
        const auto unreadDate = [](const char* t) { return QStringLiteral("The date \"%1\" cannot be read.").arg(QLatin1String(t)); };
        const auto unreadNum = [](const char* t) { return QStringLiteral("The check number \"%1\" cannot be read.").arg(QLatin1String(t)); };
        QTest::newRow("date of words") << date << "soon" << unreadDate("soon");
        QTest::newRow("date with commas") << date << "1,2,3" << unreadDate("1,2,3");
        QTest::newRow("no such day") << date << "2/30/2026" << QStringLiteral("The date \"2/30/2026\" does not exist.");
        QTest::newRow("year out of range") << date << "1/5/2300" << QStringLiteral("The year 2300 is out of range.");
        const QString noAmount = QStringLiteral("Please enter an Amount.");
        QTest::newRow("amount 0") << amount << "0" << noAmount;
        QTest::newRow("amount -0") << amount << "-0" << noAmount;
        QTest::newRow("amount below a cent") << amount << "0.001" << noAmount;
        QTest::newRow("negative number") << num << "-3" << QStringLiteral("A check number cannot be negative.");
        QTest::newRow("letters") << num << "abc" << unreadNum("abc");
        QTest::newRow("beyond 64 bits") << num << "99999999999999999999" << unreadNum("99999999999999999999");
        QTest::newRow("not whole") << num << "12.9" << unreadNum("12.9");
    }
    void refusedCells()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        const qint64 a = bill(ap, rent, 100, QStringLiteral("2026-01-05 00:00:00"), {{"CheckNumber", 12}});
        PayBillsWindow* w = openPay(6);
        const int r = rowOf(w, a);
        const QString before = w->itemList->cellText(r, column);
        QCOMPARE(before, column == PayBillsWindow::ColDate ? QStringLiteral("1/5/2026")
                         : column == PayBillsWindow::ColNum ? QStringLiteral("12")
                                                            : QStringLiteral("100.00"));
        auto& p = TestEnv::prompter();
        const qsizetype asked = p.asked.size();
        typeIntoCell(w, r, column, typed);
        QCOMPARE(w->itemList->cellText(r, column), before);
        QCOMPARE(p.asked.size(), asked + (message.isEmpty() ? 0 : 1));
        if (!message.isEmpty())
            QCOMPARE(p.lastMessage(), message);
        // The cell is open again on the text before the edit, selected to be typed over.
        QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(w->itemList->isAncestorOf(editor));
        QCOMPARE(w->itemList->currentColumn(), column);
        QCOMPARE(editor->selectedText(), before);
        QTest::keyClick(editor, Qt::Key_Escape);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Space);
        chooseAccount(w->accountCombo, QStringLiteral("Checking"));
        QVERIFY(payAndWait(w));
        QCOMPARE(Fixture::transactionColumn(a, "CheckNumber").toLongLong(), qint64(12));
        QCOMPARE(Fixture::transactionColumn(a, "DateCreated").toString().left(10), QStringLiteral("2026-01-05"));
        QCOMPARE(Fixture::transactionColumn(a, "Amount").toDouble(), 100.0);
    }

    // The account typed for an item that is not on file is made, from the keyboard alone, as
    // the item needs: a bill goes to an expense account, a receivable payment comes from an
    // income account. Neither has an opening date, so a back-dated item is stored by Return
    // alone. A type the holding account cannot take is refused before anything is stored.
    void accountMadeForItemFitsTheItem_data()
    {
        using Keys = QList<QKeyCombination>;
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<Keys>>("keys"); // for the windows after the question
        QTest::addColumn<QStringList>("seen");  // after the question
        QTest::addColumn<int>("type");          // -1: no account made, nothing stored
        QTest::newRow("bill") << 6 << QList<Keys>{} << QStringList{"AccountWindow"} << 4;
        QTest::newRow("receivable payment") << 5 << QList<Keys>{} << QStringList{"AccountWindow"} << 3;
        // Expense, then two down: Accounts Payable, which a payable cannot be paid into.
        QTest::newRow("bill, payable refused, then left")
            << 6
            << QList<Keys>{accountWindowPayableKeys,
                           {Qt::Key_Return},
                           {Qt::Key_Escape},
                           unsavedQuestionDontSaveKeys}
            << QStringList{"AccountWindow", "This is not a compatible Account Type.", "AccountWindow",
                           "Would you like to save the changes to this Account?"} << -1;
    }
    void accountMadeForItemFitsTheItem()
    {
        using Keys = QList<QKeyCombination>;
        QFETCH(int, kind);
        QFETCH(QList<Keys>, keys);
        QFETCH(QStringList, seen);
        QFETCH(int, type);
        Fixture::exec("UPDATE Accounts SET StartDate = ? WHERE ID IN (?, ?)",
                      {QStringLiteral("2020-01-01 00:00:00"), ap, ar});
        QPointer<BillWindow> w = openBill(kind);
        QVERIFY(w);
        Prompter::install(nullptr); // the message boxes a user sees
        const auto restore = qScopeGuard([] { Prompter::install(&TestEnv::prompter()); });
        const qint64 accountsBefore = Fixture::count("SELECT COUNT(*) FROM Accounts");
        w->dateField->setFocus(Qt::TabFocusReason);
        w->dateField->selectAll();
        QTest::keyClicks(TestEnv::focused(), ValueText::formatDate(TestEnv::clock().now().addDays(-12)));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->accountCombo));
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("Legal Fees"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab); // no payee
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("10"));
        keys.prepend(Keys{Qt::Key_Return}); // the question: Yes
        ModalAnswerer answerer(keys);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return); // OK
        seen.prepend(QStringLiteral("There is no Account named \"Legal Fees\"."));
        QCOMPARE(answerer.seen, seen);
        if (type == -1) {
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), accountsBefore);
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0);
            QVERIFY(w && w->isVisible());
            return;
        }
        const qint64 made = Fixture::count("SELECT ID FROM Accounts WHERE Name = 'Legal Fees'");
        QCOMPARE(Fixture::accountColumn(made, "Type").toInt(), type);
        QVERIFY(Fixture::accountColumn(made, "StartDate").isNull());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), accountsBefore + 1);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 1);
        QCOMPARE(Fixture::value("SELECT AccountFrom FROM Transactions").toLongLong(), kind == 5 ? ar : ap);
        QCOMPARE(Fixture::value("SELECT AccountTo FROM Transactions").toLongLong(), made);
        QCOMPARE(Fixture::value("SELECT Amount FROM Transactions").toDouble(), kind == 5 ? -10.0 : 10.0);
    }

    // "Move Start Date" is stored with the item, once every question is answered: "No" at the
    // question about a new account leaves the start date as it was and stores nothing.
    void movedStartDateGoesWithTheItem()
    {
        Fixture::exec("UPDATE Accounts SET StartDate = ? WHERE ID = ?", {QStringLiteral("2026-03-01 00:00:00"), ap});
        QPointer<BillWindow> w = openBill(6);
        QVERIFY(w);
        w->dateField->setText(QStringLiteral("2/1/2026"));
        w->accountCombo->setEditText(QStringLiteral("Legal Fees"));
        w->amountField->setText(QStringLiteral("10"));
        auto& p = TestEnv::prompter();
        p.answers = {QStringLiteral("Move Start Date"), QStringLiteral("No")};
        QVERIFY(!w->save());
        QCOMPARE(p.messages(),
                 (QStringList{QStringLiteral("This transaction is dated before the start date of the account "
                                             "\"Accounts Payable\" (3/1/2026)."),
                              QStringLiteral("There is no Account named \"Legal Fees\".")}));
        QCOMPARE(Fixture::accountColumn(ap, "StartDate").toString(), QStringLiteral("2026-03-01 00:00:00"));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0);

        const auto original = BillWindow::createAccount;
        const auto back = qScopeGuard([original] { BillWindow::createAccount = original; });
        BillWindow::createAccount = [](const QString& name, const AccountForRow&) { return Fixture::addAccount(name, 4); };
        p.answers = {QStringLiteral("Move Start Date"), QStringLiteral("Yes")};
        QVERIFY(w->save());
        QCOMPARE(Fixture::accountColumn(ap, "StartDate").toString(), QStringLiteral("2026-02-01 00:00:00"));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 1);
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        QCOMPARE(Fixture::accountColumn(ap, "CurrentBalance").toDouble(), -10.0); // counted: on or after the start
    }

    // Pay Bills stores "Move Start Date" with the payments: a write that fails leaves the paying
    // account's start date as it was, one that is stored moves it and counts the payment.
    void payMovesStartDateWithThePayments()
    {
        Fixture::exec("UPDATE Accounts SET StartDate = ? WHERE ID = ?", {QStringLiteral("2026-03-01 00:00:00"), bank});
        const qint64 id = bill(ap, rent, 12, QStringLiteral("2026-02-01 00:00:00"));
        PayBillsWindow* w = openPay(6);
        chooseAccount(w->accountCombo, QStringLiteral("Checking"));
        check(w, id);
        Fixture::exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON Transactions BEGIN SELECT RAISE(ABORT, 'refused'); END");
        auto& p = TestEnv::prompter();
        p.answers = {QStringLiteral("Move Start Date")};
        QVERIFY(!payAndWait(w));
        QVERIFY(p.lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QCOMPARE(Fixture::accountColumn(bank, "StartDate").toString(), QStringLiteral("2026-03-01 00:00:00"));
        QCOMPARE(Fixture::transactionColumn(id, "AccountFrom").toLongLong(), ap);

        Fixture::exec("DROP TRIGGER refuse");
        p.answers = {QStringLiteral("Move Start Date")};
        QVERIFY(payAndWait(w));
        QCOMPARE(Fixture::accountColumn(bank, "StartDate").toString(), QStringLiteral("2026-02-01 00:00:00"));
        QCOMPARE(Fixture::transactionColumn(id, "AccountFrom").toLongLong(), bank);
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        QCOMPARE(Fixture::accountColumn(bank, "CurrentBalance").toDouble(), -12.0); // counted: on the start
    }

    // A paying account whose type cannot be read (deleted since it was chosen) is no bank
    // account: OK says so and pays nothing.
    void payingAccountGoneIsRefused()
    {
        const qint64 id = bill(ap, rent, 12, QStringLiteral("2026-02-01 00:00:00"));
        PayBillsWindow* w = openPay(6);
        chooseAccount(w->accountCombo, QStringLiteral("Checking"));
        check(w, id);
        Fixture::exec("DELETE FROM Accounts WHERE ID = ?", {bank});
        auto& p = TestEnv::prompter();
        QTest::mouseClick(w->okButton, Qt::LeftButton);
        QCOMPARE(p.lastMessage(), QStringLiteral("Error checking Account."));
        QVERIFY(w->isVisible() && !w->isPaying());
        QCOMPARE(Fixture::transactionColumn(id, "AccountFrom").toLongLong(), ap);
    }

    // A person quick-added from a receivable payment is proposed, and filed, as a Customer;
    // from a payable bill as a Vendor.
    void quickAddProposesTheKindsPerson_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("personType");
        QTest::newRow("receivable payment") << 5 << 2;
        QTest::newRow("payable bill") << 6 << 0;
    }
    void quickAddProposesTheKindsPerson()
    {
        QFETCH(int, kind);
        QFETCH(int, personType);
        const auto original = BillWindow::quickAddPerson;
        QPointer<BillWindow> w = openBill(kind);
        w->dateField->setText(QStringLiteral("3/4/2026"));
        chooseAccount(w->accountCombo, kind == 5 ? QStringLiteral("Sales") : QStringLiteral("Rent"));
        w->amountField->setText(QStringLiteral("40"));
        w->payeeCombo->setEditText(QStringLiteral("Cascade Farms"));
        TestEnv::prompter().answers = QStringList{QStringLiteral("Quick Add")};
        int shownType = -1;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            auto* types = dialog ? dialog->findChild<QListWidget*>(QStringLiteral("typeList")) : nullptr;
            if (!types || !dialog->isActiveWindow())
                return;
            poll.stop();
            shownType = types->currentRow();
            QTest::keyClick(TestEnv::focused(), Qt::Key_Return); // OK, the default
        });
        poll.start();
        QVERIFY(w->save());
        QCOMPARE(shownType, personType);
        QCOMPARE(Fixture::value("SELECT Type FROM People WHERE FirstName = 'Cascade'").toInt(), personType);
        QCOMPARE(Fixture::value("SELECT Payee FROM Transactions").toLongLong(),
                 Fixture::value("SELECT ID FROM People").toLongLong());
        BillWindow::quickAddPerson = original;
    }

    // The currency pop-up is a stop of Tab between the amount and the memo.
    void currencyPopupTakesTheFocus()
    {
        QPointer<BillWindow> w = openBill(6);
        w->amountField->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->currencyPopup));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->memoField));
    }

    // ---- paying ----

    void payingWritesTheRowsOnceAndRefreshesOnce()
    {
        // The year-start rebuild the 2025 row asks for reloads the totals too when it gets to
        // store first (on a slow machine); held off here, only the payment's refresh counts.
        const auto runAfterwards = qScopeGuard([] { YearStartRefresh::request(); }); // at the usual pace
        const QScopedValueRollback<int> quiet(YearStartRefresh::QuietMs, 600000);
        const qint64 fy = 2026;
        const qint64 a = bill(ap, rent, 10.005, QStringLiteral("2026-01-05 13:45:10"), {{"FiscalYear", 2025}});
        const qint64 b = bill(ap, sales, 20, QStringLiteral("2026-01-06 00:00:00"), {{"FiscalYear", fy}});
        const qint64 first = bill(ap, rent, 30, QStringLiteral("2026-01-07 00:00:00"), {{"TransactionAttachedTo", -2}});
        const qint64 second = bill(rent, ap, -5, QStringLiteral("2026-01-07 00:00:00"), {{"TransactionAttachedTo", first}});
        const qint64 untouched = bill(ap, rent, 99, QStringLiteral("2026-01-08 00:00:00"));
        PayBillsWindow* w = openPay(6);
        check(w, a);
        check(w, b);
        check(w, first); // and its second line
        chooseAccount(w->accountCombo, QStringLiteral("Checking"));
        w->methodCombo->setEditText(QStringLiteral("Wire 'urgent'"));
        typeIntoCell(w, rowOf(w, b), 4, QStringLiteral("1001"));
        typeIntoCell(w, rowOf(w, b), 6, QStringLiteral("15"));
        typeIntoCell(w, rowOf(w, b), 1, QStringLiteral("2/1/2025"));
        view.account = bank; // the paid rows now belong to the payment account
        view.rows.clear();
        QPointer<PayBillsWindow> guard(w);
        TestEnv::prompter().answers = {QStringLiteral("Pay")}; // 15 of the 20 open
        QVERIFY(payAndWait(w));
        QTRY_VERIFY(!guard);

        // unedited cells keep the stored amount, date and fiscal year exactly
        QCOMPARE(Fixture::transactionColumn(a, "Amount").toDouble(), 10.005);
        QCOMPARE(Fixture::transactionColumn(a, "DateCreated").toString(), QStringLiteral("2026-01-05 13:45:10"));
        QCOMPARE(Fixture::transactionColumn(a, "FiscalYear").toLongLong(), 2025);
        QCOMPARE(Fixture::transactionColumn(a, "AccountFrom").toLongLong(), bank);
        QCOMPARE(Fixture::transactionColumn(a, "AccountTo").toLongLong(), rent);
        QCOMPARE(Fixture::transactionColumn(a, "PaymentMethod").toString(), QStringLiteral("Wire 'urgent'"));
        QCOMPARE(Fixture::transactionColumn(b, "Amount").toDouble(), 15.0);
        QCOMPARE(Fixture::transactionColumn(b, "CheckNumber").toLongLong(), 1001);
        QCOMPARE(Fixture::transactionColumn(b, "DateCreated").toString(), QStringLiteral("2025-02-01 00:00:00"));
        QCOMPARE(Fixture::transactionColumn(b, "FiscalYear").toLongLong(), 2025);
        // the second line had payable on its To side: that side is replaced, its sign kept
        QCOMPARE(Fixture::transactionColumn(second, "AccountTo").toLongLong(), bank);
        QCOMPARE(Fixture::transactionColumn(second, "AccountFrom").toLongLong(), rent);
        QCOMPARE(Fixture::transactionColumn(second, "Amount").toDouble(), -5.0);
        QCOMPARE(Fixture::transactionColumn(first, "AccountFrom").toLongLong(), bank);
        QCOMPARE(Fixture::transactionColumn(untouched, "AccountFrom").toLongLong(), ap);
        QCOMPARE(view.rows.size(), 4); // each paid row announced once
        QTRY_COMPARE(view.reloads, 1);
        QVERIFY(Globals::waitForBalanceWorkers(5000));
        QCOMPARE(view.reloads, 1);
    }

    // A long list goes a part at a time after OK: the window closes at once and is gone a few
    // turns later; a request meanwhile gets a new window, which lists what is still open.
    void payingALongListClosesAndGoes()
    {
        QList<qint64> ids;
        {
            Db::WriteGroup fill;
            for (int i = 0; i < LocalizedListBox::LongList; ++i)
                ids.append(bill(ap, rent, 1 + i % 7, QStringLiteral("2026-01-05 00:00:00")));
            fill.commit();
        }
        const qint64 left = bill(ap, rent, 99, QStringLiteral("2026-01-06 00:00:00"));
        PayBillsWindow* w = openPay(6);
        QCOMPARE(w->itemList->listCount(), LocalizedListBox::LongList + 1);
        QTest::mouseClick(w->selectAllCheckBox, Qt::LeftButton);
        w->itemList->Row(rowOf(w, left))->setCheckState(0, Qt::Unchecked);
        chooseAccount(w->accountCombo, QStringLiteral("Checking"));
        QPointer<PayBillsWindow> paid(w);
        QVERIFY(payAndWait(w));
        QVERIFY(paid.isNull() || !paid->isVisible());

        PayBillsWindow* again = openPay(6);
        QVERIFY(again && again != paid.data());
        QCOMPARE(again->itemList->listCount(), 1);
        QCOMPARE(again->itemList->cellTag(0, 0).toLongLong(), left);
        QTRY_VERIFY(paid.isNull());
        QCOMPARE(Fixture::value("SELECT COUNT(*) FROM Transactions WHERE AccountFrom = ?", {bank}).toInt(),
                 LocalizedListBox::LongList);
        QCOMPARE(Fixture::transactionColumn(ids.last(), "AccountFrom").toLongLong(), bank);
    }

    // A negative payment is refused with a word; paying more than is open asks first, naming
    // both figures: Cancel writes nothing, Pay records the larger amount.
    void overpayingAsksAndNegativeIsRefused()
    {
        const qint64 a = bill(ap, rent, 1234.56, QStringLiteral("2026-01-05 00:00:00"));
        PayBillsWindow* w = openPay(6);
        QPointer<PayBillsWindow> guard(w);
        check(w, a);
        chooseAccount(w->accountCombo, QStringLiteral("Checking"));
        const int r = rowOf(w, a);
        auto& p = TestEnv::prompter();

        typeIntoCell(w, r, 6, QStringLiteral("-40"));
        QCOMPARE(p.lastMessage(), QStringLiteral("A payment cannot be negative."));
        QCOMPARE(w->itemList->cellText(r, 6), QStringLiteral("1,234.56"));
        // the cell opens again for another try
        QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);

        typeIntoCell(w, r, 6, QStringLiteral("1,500"));
        QCOMPARE(w->itemList->cellText(r, 6), QStringLiteral("1,500.00"));
        p.answers = QStringList{QStringLiteral("Cancel")};
        QTest::mouseClick(w->okButton, Qt::LeftButton);
        QCOMPARE(p.lastMessage(), QStringLiteral("The amount of 1,500.00 is larger than the open amount of 1,234.56."));
        QCOMPARE(p.asked.last().buttons, (QStringList{QStringLiteral("Pay"), QStringLiteral("Cancel")}));
        QCOMPARE(p.asked.last().defaultIndex, 1); // Return pays nothing
        QCOMPARE(p.asked.last().cancelIndex, 1);
        QVERIFY(guard && guard->isVisible());
        QCOMPARE(Fixture::transactionColumn(a, "AccountFrom").toLongLong(), ap);
        QCOMPARE(Fixture::transactionColumn(a, "Amount").toDouble(), 1234.56);

        p.answers = QStringList{QStringLiteral("Pay")};
        QVERIFY(payAndWait(w));
        QCOMPARE(Fixture::transactionColumn(a, "AccountFrom").toLongLong(), bank);
        QCOMPARE(Fixture::transactionColumn(a, "Amount").toDouble(), 1500.0);
    }

    // Paying less than is open asks first, naming both figures and that the rest will no
    // longer be open; Cancel (the default) writes nothing.
    void partialPaymentAsksFirst()
    {
        const qint64 a = bill(ap, rent, 80, QStringLiteral("2026-01-05 00:00:00"));
        PayBillsWindow* w = openPay(6);
        QPointer<PayBillsWindow> guard(w);
        check(w, a);
        chooseAccount(w->accountCombo, QStringLiteral("Checking"));
        typeIntoCell(w, rowOf(w, a), 6, QStringLiteral("50"));
        auto& p = TestEnv::prompter();
        p.answers = QStringList{QString()}; // closed without a button
        QTest::mouseClick(w->okButton, Qt::LeftButton);
        QCOMPARE(p.lastMessage(), QStringLiteral("The amount of 50.00 is smaller than the open amount of 80.00."));
        const Prompter::Request asked = p.asked.last();
        QVERIFY2(asked.explanation.contains(QStringLiteral("the remaining 30.00 will no longer be open")),
                 qPrintable(asked.explanation));
        QCOMPARE(asked.buttons, (QStringList{QStringLiteral("Pay"), QStringLiteral("Cancel")}));
        QCOMPARE(asked.buttons.at(asked.defaultIndex), QStringLiteral("Cancel"));
        QCOMPARE(asked.buttons.at(asked.cancelIndex), QStringLiteral("Cancel"));
        QVERIFY(guard && guard->isVisible());
        QCOMPARE(Fixture::transactionColumn(a, "AccountFrom").toLongLong(), ap);

        p.answers = QStringList{QStringLiteral("Pay")};
        QVERIFY(payAndWait(w));
        QCOMPARE(Fixture::transactionColumn(a, "AccountFrom").toLongLong(), bank);
        QCOMPARE(Fixture::transactionColumn(a, "Amount").toDouble(), 50.0);
    }

    // A payment dated before the paying account's start date asks first (Cancel the default),
    // as the register does, naming how many payments fall before which account's start date.
    void paymentBeforeStartDateAsksFirst()
    {
        Fixture::exec("UPDATE Accounts SET StartDate = ? WHERE ID = ?",
                      {QDateTime(QDate(2026, 1, 6), QTime(0, 0)), bank});
        const qint64 a = bill(ap, rent, 10, QStringLiteral("2026-01-05 00:00:00"));
        const qint64 b = bill(ap, rent, 20, QStringLiteral("2026-01-04 00:00:00"));
        const qint64 c = bill(ap, rent, 30, QStringLiteral("2026-01-07 00:00:00"));
        PayBillsWindow* w = openPay(6);
        QPointer<PayBillsWindow> guard(w);
        for (qint64 id : {a, b, c})
            check(w, id);
        chooseAccount(w->accountCombo, QStringLiteral("Checking"));
        auto& p = TestEnv::prompter();
        p.answers = QStringList{QStringLiteral("Cancel")};
        QTest::mouseClick(w->okButton, Qt::LeftButton);
        QCOMPARE(p.lastMessage(), QStringLiteral("2 transactions are dated before the start date of an account."));
        const Prompter::Request asked = p.asked.last();
        QVERIFY2(asked.explanation.startsWith(QStringLiteral("\"Checking\" (1/6/2026): 2")), qPrintable(asked.explanation));
        QCOMPARE(asked.buttons.at(asked.defaultIndex), QStringLiteral("Cancel"));
        QCOMPARE(asked.buttons.at(asked.cancelIndex), QStringLiteral("Cancel"));
        QVERIFY(guard && guard->isVisible());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE AccountFrom = ?", {bank}), 0);

        p.answers = QStringList{QStringLiteral("Save")};
        QVERIFY(payAndWait(w));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE AccountFrom = ?", {bank}), 3);
    }

    // A bill dated before its account's start date asks first; Cancel stores nothing.
    void billBeforeStartDateAsksFirst()
    {
        Fixture::exec("UPDATE Accounts SET StartDate = ? WHERE ID = ?",
                      {QDateTime(QDate(2026, 3, 1), QTime(0, 0)), ap});
        QPointer<BillWindow> w = openBill(6);
        w->dateField->setText(QStringLiteral("2/27/2026"));
        chooseAccount(w->accountCombo, QStringLiteral("Rent"));
        w->amountField->setText(QStringLiteral("12"));
        auto& p = TestEnv::prompter();
        p.answers = QStringList{QString()};
        QTest::mouseClick(w->okButton, Qt::LeftButton);
        QCOMPARE(p.lastMessage(),
                 QStringLiteral("This transaction is dated before the start date of the account \"Accounts Payable\" "
                                "(3/1/2026)."));
        QCOMPARE(p.asked.last().buttons.at(p.asked.last().defaultIndex), QStringLiteral("Cancel"));
        QVERIFY(w && w->isVisible());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0);
        p.answers = QStringList{QStringLiteral("Save")};
        QTest::mouseClick(w->okButton, Qt::LeftButton);
        QTRY_VERIFY(!w);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 1);
    }

    // Paying moves the payable side to the paying account; the other side's balance changes
    // only when the amount (or the date) does, and only then is its cached balance marked.
    void paidAccountsAreTouchedInFirstTouchedOrder()
    {
        const qint64 a = bill(ap, rent, 10, QStringLiteral("2026-01-05 00:00:00"));
        const qint64 b = bill(sales, ap, 20, QStringLiteral("2026-01-06 00:00:00"));
        QVector<OpenItems::PayItem> items(2);
        items[0].id = a;
        items[0].listedOther = rent;
        items[0].amount = 8; // paid in part
        items[1].id = b;
        items[1].listedOther = sales;
        Fixture::exec("UPDATE Accounts SET CurrentBalance = 123");
        OpenItems::PayOutcome out;
        QVERIFY(Db::runWrite([&] { out = OpenItems::pay(6, card, QString(), items); }));
        QCOMPARE(out.touched, (QVector<qint64>{ap, rent, card}));
        QCOMPARE(out.written, (QVector<qint64>{a, b}));
        QVERIFY(out.passedOver.isEmpty());
        // the cached balances of the touched accounts are marked in the same group
        for (qint64 a : {ap, rent, card})
            QCOMPARE(Fixture::accountColumn(a, "CurrentBalance").toDouble(), 0.0);
        for (qint64 a : {bank, sales})
            QCOMPARE(Fixture::accountColumn(a, "CurrentBalance").toDouble(), 123.0);
    }

    void failedPaymentWritesNothing_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("second update refused") << "CREATE TEMP TRIGGER f BEFORE UPDATE ON main.Transactions WHEN "
                                                  "OLD.Amount = 20 BEGIN SELECT RAISE(ABORT, 'injected'); END";
        QTest::newRow("read-only file") << "PRAGMA query_only = 1";
    }
    void failedPaymentWritesNothing()
    {
        QFETCH(QString, failure);
        const qint64 a = bill(ap, rent, 10, QStringLiteral("2026-01-05 00:00:00"));
        const qint64 b = bill(ap, rent, 20, QStringLiteral("2026-01-06 00:00:00"));
        PayBillsWindow* w = openPay(6);
        check(w, a);
        check(w, b);
        chooseAccount(w->accountCombo, QStringLiteral("Checking"));
        typeIntoCell(w, rowOf(w, a), 5, QStringLiteral("kept"));
        // The bills written above mark their accounts' year-start balances, taken in by the
        // first group of writes (the window's own) and refreshed a while later: that refresh
        // reloads the totals before the payment, not because of it.
        QVERIFY(TestEnv::figuresSettled());
        const int reloadsBefore = view.reloads;
        const QString before = tx();
        Fixture::exec(failure.toStdString());
        QVERIFY(!payAndWait(w));
        Fixture::exec("PRAGMA query_only = 0");
        QCOMPARE(tx(), before);
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QVERIFY(w->isVisible());
        QCOMPARE(w->itemList->Row(rowOf(w, b))->checkState(0), Qt::Checked);
        QCOMPARE(w->itemList->cellText(rowOf(w, a), 5), QStringLiteral("kept"));
        QVERIFY(view.rows.isEmpty());
        QVERIFY(TestEnv::figuresSettled()); // a refresh the failure asked for would have come
        QCOMPARE(view.reloads, reloadsBefore);
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
    }

    void itemsChangedSinceListingArePassedOver()
    {
        const qint64 a = bill(ap, rent, 10, QStringLiteral("2026-01-05 00:00:00"), {{"Payee", Fixture::addPerson(QStringLiteral("Ann"))}});
        const qint64 b = bill(ap, rent, 20, QStringLiteral("2026-01-06 00:00:00"));
        PayBillsWindow* w = openPay(6);
        check(w, a);
        check(w, b);
        chooseAccount(w->accountCombo, QStringLiteral("Checking"));
        // deleted and its ID given to another transaction
        Fixture::exec("DELETE FROM Transactions WHERE ID = ?", {a});
        Fixture::insert("Transactions", {{"ID", a}, {"AccountFrom", bank}, {"AccountTo", sales}, {"Amount", 5}});
        QVERIFY(payAndWait(w));
        QCOMPARE(Fixture::transactionColumn(a, "AccountFrom").toLongLong(), bank);
        QCOMPARE(Fixture::transactionColumn(a, "AccountTo").toLongLong(), sales);
        QCOMPARE(Fixture::transactionColumn(a, "PaymentMethod"), QVariant());
        QCOMPARE(Fixture::transactionColumn(b, "AccountFrom").toLongLong(), bank);
        const Prompter::Request& said = TestEnv::prompter().asked.last();
        QCOMPARE(said.message, QStringLiteral("These items changed since the list was filled and were not paid or received:"));
        QVERIFY2(said.explanation.contains(QStringLiteral("1/5/2026  Ann  10.00")), qPrintable(said.explanation));
        QVERIFY(w->isVisible()); // filled again: nothing is left open
        QTRY_VERIFY(!w->isLoading());
        QCOMPARE(w->itemList->listCount(), 0);
    }

    // Rows show their items: sorting by a heading keeps every cell, tag, edited text and mark
    // with its row; Select All shows on every row, and unticking one row afterwards unticks the
    // rows of its transaction only.
    void sortedAndTickedRowsKeepTheirItems()
    {
        const qint64 small = bill(ap, rent, 5, QStringLiteral("2026-01-07 00:00:00"));
        const qint64 large = bill(ap, rent, 300, QStringLiteral("2026-01-03 00:00:00"));
        const qint64 first = bill(ap, rent, 20, QStringLiteral("2026-01-05 00:00:00"), {{"TransactionAttachedTo", -2}});
        const qint64 line = bill(ap, rent, 30, QStringLiteral("2026-01-05 00:00:00"), {{"TransactionAttachedTo", first}});
        PayBillsWindow* w = openPay(6);
        AlternatingListBox* list = w->itemList;
        typeIntoCell(w, rowOf(w, small), PayBillsWindow::ColAmount, QStringLiteral("4"));
        // the heading pressed, as the header reports a click on it
        QHeaderView* heading = list->header();
        emit heading->sectionPressed(PayBillsWindow::ColAmount);
        emit heading->sectionClicked(PayBillsWindow::ColAmount);
        QVector<qint64> ids;
        for (int r = 0; r < list->listCount(); ++r)
            ids.append(list->cellTag(r, 0).toLongLong());
        QCOMPARE(ids, (QVector<qint64>{small, first, line, large}));
        QCOMPARE(list->cellText(0, PayBillsWindow::ColAmount), QStringLiteral("4.00"));
        QCOMPARE(list->cellText(0, PayBillsWindow::ColDate), QStringLiteral("1/7/2026"));
        QCOMPARE(list->cellText(3, PayBillsWindow::ColAmount), QStringLiteral("300.00"));
        QCOMPARE(list->cellTag(2, PayBillsWindow::ColDate).toLongLong(), first);
        QVERIFY(list->Row(2)->font(PayBillsWindow::ColPayee).italic() && !list->Row(1)->font(PayBillsWindow::ColPayee).italic());

        chooseAccount(w->accountCombo, QStringLiteral("Checking"));
        QTest::mouseClick(w->selectAllCheckBox, Qt::LeftButton);
        for (int r = 0; r < list->listCount(); ++r)
            QCOMPARE(list->Row(r)->checkState(PayBillsWindow::ColCheck), Qt::Checked);
        QVERIFY2(w->balanceLabel->text().startsWith(QStringLiteral("Total: 354.00")), qPrintable(w->balanceLabel->text()));
        list->Row(rowOf(w, line))->setCheckState(PayBillsWindow::ColCheck, Qt::Unchecked);
        QCOMPARE(list->Row(rowOf(w, first))->checkState(PayBillsWindow::ColCheck), Qt::Unchecked);
        QCOMPARE(list->Row(rowOf(w, small))->checkState(PayBillsWindow::ColCheck), Qt::Checked);
        QCOMPARE(list->Row(rowOf(w, large))->checkState(PayBillsWindow::ColCheck), Qt::Checked);
        QVERIFY2(w->balanceLabel->text().startsWith(QStringLiteral("Total: 304.00")), qPrintable(w->balanceLabel->text()));
    }

    void okAndCheckAllWaitForTheWholeList()
    {
        for (int i = 0; i < 50; ++i)
            bill(ap, rent, 1, QStringLiteral("2026-01-05 00:00:00"));
        Globals::openPayBillsWindow(6);
        PayBillsWindow* w = PayBillsWindow::current();
        chooseAccount(w->accountCombo, QStringLiteral("Checking"));
        w->selectAllCheckBox->setChecked(true);
        w->onSelectAllClicked();
        QSignalSpy done(w, &PayBillsWindow::payFinished);
        w->onOkClicked();
        QVERIFY(done.wait(10000));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE AccountFrom = ?", {bank}), 50);
    }

    // A long list's records go with the window on the freeing thread, its memory back after
    // them; the next window lists the same items from the start.
    void longListGoesWithTheWindow()
    {
        Db::runWrite([&] {
            for (int i = 0; i < 1200; ++i)
                bill(ap, rent, 1 + i, QStringLiteral("2026-01-05 00:00:00"));
        });
        PayBillsWindow* w = openPay(6);
        QCOMPARE(w->itemList->listCount(), 1200);
        delete w;
        QVERIFY(Memory::waitUntilFreed(10000));
        w = openPay(6);
        QCOMPARE(w->itemList->listCount(), 1200);
        QCOMPARE(w->itemList->cellText(0, 6), QStringLiteral("1.00"));
    }

    // OK on a long list gathers the checked rows a part per turn of the event loop: the window
    // stays busy meanwhile, asks about a larger amount only once all are in (Cancel gives the
    // window back with nothing written), and then pays every row.
    void okGathersALongListInParts()
    {
        const qint64 first = bill(ap, rent, 2, QStringLiteral("2026-01-04 00:00:00"));
        for (int i = 0; i < 449; ++i)
            bill(ap, rent, 1, QStringLiteral("2026-01-05 00:00:00"));
        PayBillsWindow* w = openPay(6);
        QPointer<PayBillsWindow> guard(w);
        QCOMPARE(w->itemList->listCount(), 450);
        chooseAccount(w->accountCombo, QStringLiteral("Checking"));
        w->selectAllCheckBox->setChecked(true);
        w->onSelectAllClicked();
        typeIntoCell(w, rowOf(w, first), 6, QStringLiteral("3"));
        auto& p = TestEnv::prompter();
        const int asked = p.asked.size();
        const int saved = BackgroundJobCore::SliceMs;
        BackgroundJobCore::SliceMs = 0; // one part per turn
        const auto restore = qScopeGuard([saved] { BackgroundJobCore::SliceMs = saved; });
        p.answers = QStringList{QStringLiteral("Cancel")};
        QSignalSpy done(w, &PayBillsWindow::payFinished);
        w->onOkClicked();
        QVERIFY(w->isPaying());
        QVERIFY(!w->okButton->isEnabled());
        QCOMPARE(p.asked.size(), asked);
        QVERIFY(done.wait(10000));
        QCOMPARE(done.first().first().toBool(), false);
        QCOMPARE(p.lastMessage(), QStringLiteral("The amount of 3.00 is larger than the open amount of 2.00."));
        QVERIFY(guard && guard->isVisible() && !w->isPaying() && w->okButton->isEnabled());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE AccountFrom = ?", {bank}), 0);

        p.answers = QStringList{QStringLiteral("Pay")};
        QVERIFY(payAndWait(w));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE AccountFrom = ?", {bank}), 450);
        QCOMPARE(Fixture::transactionColumn(first, "Amount").toDouble(), 3.0);
    }
};

QM_TEST_MAIN(TestBills)
#include "tst_bills.moc"
