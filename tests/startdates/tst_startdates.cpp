/*
 * Runs the import windows and the confirm functions in Globals against a fresh test company, then
 * checks the stored rows, start dates and balances. Answers to questions are queued in the
 * scripted prompter before an action starts, and the questions it recorded are checked afterwards.
 * Before each data row, init builds the accounts whose ids the helpers read from m_a; cleanup then
 * closes leftover windows and the company. Balances are worked out in the background, so a test
 * waits for the balance workers before it reads one.
 */
#include "Fixtures.h"
#include "ImportWizards.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "app/AppCommands.h"
#include "controls/AlternatingListBox.h"
#include "controls/LocalizedPushButton.h"
#include "controls/SelectAllTextArea.h"
#include "import/BraintreeImportWindow.h"
#include "import/DelimitedImportWindow.h"
#include "import/PastedImportWindows.h"
#include "import/PayPalImportWindow.h"
#include "model/ConfirmStartDate.h"
#include "model/Globals.h"
#include "prefs/Preferences.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>

namespace {

// Midnight of the given day. Stored start dates are compared as full text ending in 00:00:00, so
// the time part matters.
QDateTime at(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

// Ids of the accounts that init adds. They are new for every data row, so none may be kept from
// one row to the next.
struct Accounts {
    qint64 checking = 0, food = 0, sales = 0, fees = 0;
};

// Selects by the id stored as item data, not by the text shown. A failed QVERIFY returns from this
// function only: the failure is recorded, but the calling helper runs on.
void choose(QComboBox* combo, qint64 id)
{
    const int row = combo->findData(QVariant(id));
    // findData gives -1 for an id not in the list, and setCurrentIndex(-1) would quietly clear the
    // choice instead of failing.
    QVERIFY(row >= 0);
    combo->setCurrentIndex(row);
}

// Passes the window through once it is active, or gives null if there was none or it did not
// become active in time, so callers need a single check for both.
template <class W> W* active(W* w)
{
    if (!w)
        return nullptr;
    QApplication::setActiveWindow(w);
    return QTest::qWaitForWindowActive(w) ? w : nullptr;
}

} // namespace

// Rows dated before an account's start date count nowhere. Every import offers to move the
// start date back to its first row (one question, Cancel the default), and the start-date
// question of a typed row offers the same.
class TestStartDates : public QObject {
    Q_OBJECT

    Accounts m_a;

    // The delimited wizard over `csv` with `headings`, the pickers answering with `file` and
    // `other`, Import pressed: true once the window has closed or `stays` holds.
    void importDelimited(const QByteArray& csv, const QStringList& headings, qint64 file, qint64 other)
    {
        // The import may close and destroy the window; QPointer then turns null, which the wait
        // below relies on.
        QPointer<DelimitedImportWindow> w = ImportWizards::delimitedOnLabels(csv, 1, headings);
        QVERIFY(w);
        // Stands in for the account picker. The ids are captured by value, so the function stays
        // usable after this helper returns. Modes other than the two named ones get -1.
        w->pickSideAccount = [file, other](qint64 mode, const AccountForRow&) {
            return mode == DelimitedImportWindow::PickFileAccount ? file
                   : mode == DelimitedImportWindow::PickOtherAccount ? other
                                                                     : qint64(-1);
        };
        QTest::mouseClick(w->nextButton, Qt::LeftButton);
        // Runs the event loop until the window is gone or no longer busy, for ten seconds at most.
        // The null test must come first, as the window can vanish between two tries.
        QTRY_VERIFY_WITH_TIMEOUT(!w || !w->isBusy(), 10000);
    }

    void importPayPal()
    {
        AppCommands::hooks().showPayPalImport();
        QPointer<PayPalImportWindow> w = active(PayPalImportWindow::existing());
        QVERIFY(w);
        w->pasteField()->setPlainText(QStringLiteral("Date\tName\tGross\tFee\n"
                                                     "Jan 14, 2026\tAnn Lee\t$25.00\t-$1.03\n"
                                                     "Jan 20, 2026\tBo Chen\t$10.00\t-$0.59\n"));
        QTest::mouseClick(w->nextButton(), Qt::LeftButton);
        QTest::mouseClick(w->nextButton(), Qt::LeftButton);
        // Two presses of Next must have reached the third page, where columns and accounts are
        // chosen.
        QCOMPARE(w->pages()->currentIndex(), 2);
        const QStringList types{QStringLiteral("Date"), QStringLiteral("Payee"), QStringLiteral("Gross"),
                                QStringLiteral("Fee")};
        // The column is selected first, since the type popup sets the type of the selected column.
        // The types follow the pasted order, so the "Name" column is given the type "Payee".
        for (int c = 0; c < types.size(); ++c) {
            w->columnList()->setListIndex(c);
            w->columnTypePopup()->setCurrentIndex(w->columnTypePopup()->findData(types[c]));
        }
        choose(w->bankCombo(), m_a.checking);
        choose(w->incomeCombo(), m_a.sales);
        choose(w->feesCombo(), m_a.fees);
        // This last press starts the import, so all choices must be made before it. The caller
        // waits for the rows.
        QTest::mouseClick(w->nextButton(), Qt::LeftButton);
    }

    void importBraintree()
    {
        AppCommands::hooks().showBraintreeImport();
        QPointer<BraintreeImportWindow> w = active(BraintreeImportWindow::existing());
        QVERIFY(w);
        // Two payouts of ten lines: date, gross part, three fees, gross part, three fees, net.
        const QStringList lines{"Jan 14", "$20.00", "$1.25", "$0.00", "$0.00", "$5.00", "$0.00", "$0.00", "$0.00",
                                "$23.75", "1/20",   "$10.00", "$0.00", "$0.00", "$0.00", "$0.00", "$0.00", "$0.00",
                                "$0.00",  "$10.00"};
        w->pasteField()->setPlainText(lines.join(u'\n') + u'\n');
        // The payout list is filled from the pasted text through the event loop, so this waits
        // until both payouts are there before going on.
        QTRY_COMPARE(w->payoutList()->listCount(), 2);
        QTest::mouseClick(w->continueButton(), Qt::LeftButton);
        choose(w->bankCombo(), m_a.checking);
        choose(w->incomeCombo(), m_a.sales);
        choose(w->feesCombo(), m_a.fees);
        // The pasted dates, "Jan 14" and "1/20", carry no year. The expected start date of
        // 2026-01-14 depends on this one.
        w->yearField()->setText(QStringLiteral("2026"));
        QTest::mouseClick(w->continueButton(), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        DelimitedImportWindows::registerDelimitedImport();
        PastedImportWindows::registerPastedImportWindows();
        // Static, so setting it once serves every test in this run.
        BraintreeImportWindow::RebuildDelayMs = 0;
    }

    // Runs before every data row. The company comes first because the accounts are added to it.
    void init()
    {
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        // A fixed clock keeps results independent of the real day. It stands after Checking's
        // start date and after every row used in the tests.
        TestEnv::clock().set(QDateTime(QDate(2026, 7, 1), QTime(12, 0)));
        // A static value outlives the company, so it is set again here to keep one data row from
        // affecting the next.
        Preferences::payPalImportSettings = QStringLiteral("-1/-1/-1---");
        // The only account given a start date here; 6/1/2026 lies after all the January rows, so
        // each import must raise the offer for it.
        m_a.checking = Fixture::addAccount(QStringLiteral("Checking"), 0, {{QStringLiteral("StartDate"), at(2026, 6, 1)}});
        m_a.food = Fixture::addAccount(QStringLiteral("Food"), 4);
        m_a.sales = Fixture::addAccount(QStringLiteral("Sales"), 3);
        m_a.fees = Fixture::addAccount(QStringLiteral("Fees"), 4);
    }

    void cleanup()
    {
        // A failed check can leave a window open, so they are found by class name among all
        // top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("PayPalImportWindow") || w->inherits("BraintreeImportWindow")
                || w->inherits("DelimitedImportWindow"))
                w->close();
        QTest::qWait(0);
        // Deletes requested with deleteLater are carried out now, so the windows are gone before
        // their company closes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The workers must finish before the company they work on is closed.
        Globals::waitForBalanceWorkers(10000);
        TestEnv::closeCompany();
    }

    // Each import into "Checking", which starts on 6/1/2026, of rows from January: the one
    // offer is asked before anything is written; moved, the rows count in the balance.
    void importsOfferToMoveStartDates_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("answer"); // to the offer
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<double>("balance"); // of Checking afterwards
        QTest::addColumn<QString>("start");  // Checking's start date afterwards
        const QString move = QStringLiteral("Move Start Dates");
        // The row of 1/20 comes first in the file, yet the start moves to 1/14: the earliest date
        // counts, not the first line. Balance: 50 + 100 = 150. The LL suffix is needed because the
        // value's type must match the qint64 column exactly.
        QTest::newRow("delimited, account columns") << "delimited" << move << 2LL << 150.0 << "2026-01-14 00:00:00";
        // -4.50 + 2500.00 - 70.55 + 12.00 - 3.20 - 100.00 = 2333.75.
        QTest::newRow("bank CSV into one account") << "bank" << move << 6LL << 2333.75 << "2026-01-13 00:00:00";
        // All six rows are stored, but they predate 6/1/2026, so the balance stays 0.
        QTest::newRow("bank CSV, start kept") << "bank" << QStringLiteral("Keep Start Dates") << 6LL << 0.0
                                              << "2026-06-01 00:00:00";
        QTest::newRow("bank CSV, cancelled") << "bank" << QStringLiteral("Cancel") << 0LL << 0.0 << "2026-06-01 00:00:00";
        // Each payment gives a gross row and a fee row, four in all: 25.00 - 1.03 + 10.00 - 0.59 =
        // 33.38.
        QTest::newRow("PayPal") << "paypal" << move << 4LL << 33.38 << "2026-01-14 00:00:00";
        // The payouts' net amounts add up: 23.75 + 10.00 = 33.75. The second payout has no fees,
        // hence three rows and not four.
        QTest::newRow("Braintree") << "braintree" << move << 3LL << 33.75 << "2026-01-14 00:00:00";
    }
    void importsOfferToMoveStartDates()
    {
        QFETCH(QString, kind);
        QFETCH(QString, answer);
        QFETCH(qint64, rows);
        QFETCH(double, balance);
        QFETCH(QString, start);
        ScriptedPrompter& p = TestEnv::prompter();
        if (kind == QLatin1String("delimited")) {
            // Answers are queued in the order the questions come: this import asks one confirmed
            // with OK before the offer.
            p.answers = {QStringLiteral("OK"), answer};
            importDelimited("Date,From,To,Amount\n1/20/2026,Sales,Checking,50\n1/14/2026,Sales,Checking,100\n",
                            {QStringLiteral("Date"), QStringLiteral("Account From"), QStringLiteral("Account To"),
                             QStringLiteral("Amount")},
                            -1, -1);
        } else if (kind == QLatin1String("bank")) {
            p.answers = {QStringLiteral("One Account for Every Row"), QStringLiteral("OK"), answer};
            importDelimited("Date,Description,Amount\n01/13/2026,Coffee Shop,-4.50\n01/14/2026,Salary,2500.00\n"
                            "01/15/2026,Grocer,-70.55\n01/16/2026,Refund,12.00\n01/17/2026,Coffee Shop,-3.20\n"
                            "01/19/2026,Rent,-100.00\n",
                            {QStringLiteral("Date"), QStringLiteral("Payee"), QStringLiteral("Amount")}, m_a.checking,
                            m_a.food);
        } else if (kind == QLatin1String("paypal")) {
            p.answers = {answer};
            importPayPal();
        } else {
            p.answers = {answer};
            importBraintree();
        }
        // With no rows expected, the count would match at once, so there is nothing to wait for.
        if (rows > 0)
            QTRY_COMPARE_WITH_TIMEOUT(Fixture::count("SELECT COUNT(*) FROM Transactions"), rows, 10000);
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        // Counted again after the wait, this also catches rows written beyond the expected number
        // and covers the cancelled import.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), rows);

        const QStringList messages = p.messages();
        // Other questions may come before the offer, so it is looked up by its text; the same
        // index then finds the full request in `asked`.
        const qsizetype offer = messages.indexOf(QStringLiteral("Some imported rows are dated before the start date of their account."));
        QVERIFY2(offer >= 0, qPrintable(messages.join(u'\n')));
        const Prompter::Request& q = p.asked.at(offer);
        QCOMPARE(q.buttons, (QStringList{QStringLiteral("Move Start Dates"), QStringLiteral("Keep Start Dates"),
                                         QStringLiteral("Cancel")}));
        QCOMPARE(q.buttons.at(q.defaultIndex), QStringLiteral("Cancel"));
        QCOMPARE(q.buttons.at(q.cancelIndex), QStringLiteral("Cancel"));
        QVERIFY2(q.explanation.contains(QStringLiteral("Checking: 6/1/2026")), qPrintable(q.explanation));
        // A leftover answer would mean that an expected question was never asked.
        QVERIFY(p.answers.isEmpty());

        QCOMPARE(Fixture::accountColumn(m_a.checking, "StartDate").toString(), start);
        QCOMPARE(Fixture::accountColumn(m_a.checking, "CurrentBalance").toDouble(), balance);
    }

    // The question before typed rows dated before a start date offers to move it: one row
    // moves each of its later-starting accounts to its day, a batch each account to its
    // earliest row; the rows already stored between the two dates count at once.
    void questionMovesStartDates_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("start");
        QTest::newRow("one row") << false << "Move Start Date" << "2026-03-10 00:00:00";
        QTest::newRow("rows of the pay window or recurring Create") << true << "Move Start Dates"
                                                                    << "2026-03-05 00:00:00";
    }
    void questionMovesStartDates()
    {
        QFETCH(bool, batch);
        QFETCH(QString, button);
        QFETCH(QString, start);
        const qint64 food = m_a.food;
        // Food now starts on 4/1 and Checking on 6/1, so both must move, from different dates.
        Fixture::exec("UPDATE Accounts SET StartDate = ? WHERE ID = ?", {at(2026, 4, 1), food});
        Fixture::addTransaction(m_a.checking, food, 7, at(2026, 3, 20)); // before both starts
        ScriptedPrompter& p = TestEnv::prompter();
        p.answers = {button};
        // In the batch, Food occurs in both rows, on 3/10 and 3/5, and Checking only on 3/5, so
        // both move to 3/5. The single row moves both to 3/10.
        const bool goOn = batch ? Globals::confirmRowsBeforeStart({{QDate(2026, 3, 10), food, 0},
                                                                   {QDate(2026, 3, 5), m_a.checking, food}},
                                                                  nullptr)
                                : Globals::confirmDateBeforeStart(at(2026, 3, 10), {m_a.checking, food}, 0, nullptr);
        QVERIFY(goOn);
        const Prompter::Request& q = p.asked.last();
        QCOMPARE(q.buttons, (QStringList{button, QStringLiteral("Save"), QStringLiteral("Cancel")}));
        QCOMPARE(q.buttons.at(q.defaultIndex), QStringLiteral("Cancel"));
        QCOMPARE(q.buttons.at(q.cancelIndex), QStringLiteral("Cancel"));
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        QCOMPARE(Fixture::accountColumn(food, "StartDate").toString(), start);
        QCOMPARE(Fixture::accountColumn(m_a.checking, "StartDate").toString(), start);
        // The stored row of 3/20 counts now on both sides.
        QCOMPARE(Fixture::accountColumn(food, "CurrentBalance").toDouble(), 7.0);
        // The 7 moves from Checking to Food, so the two sides have opposite signs.
        QCOMPARE(Fixture::accountColumn(m_a.checking, "CurrentBalance").toDouble(), -7.0);

        // "Save" stores the row as it is; the start dates stay.
        p.answers = {QStringLiteral("Save")};
        // 1/2 lies before the moved start in both data rows, so the question is asked again.
        QVERIFY(Globals::confirmDateBeforeStart(at(2026, 1, 2), {food}, 0, nullptr));
        QCOMPARE(Fixture::accountColumn(food, "StartDate").toString(), start);
        // Cancel (Return or Escape) goes no further and moves nothing.
        QVERIFY(!Globals::confirmDateBeforeStart(at(2026, 1, 2), {food}, 0, nullptr));
        QCOMPARE(Fixture::accountColumn(food, "StartDate").toString(), start);
    }
};

// The class is declared with Q_OBJECT in a .cpp file, so its generated moc code has to be included
// after it.
QM_TEST_MAIN(TestStartDates)
#include "tst_startdates.moc"
