#include "TestSupport.h"

#include "Fixtures.h"
#include "TestCompany.h"
#include "app/App.h"
#include "bills/BillWindow.h"
#include "bills/BillWindows.h"
#include "controls/MoneyField.h"
#include "controls/SelectAllEditField.h"
#include "company/CompanySettingsWindow.h"
#include "company/CompanySettingsWindows.h"
#include "controls/AlternatingListBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "entry/TransactionWindow.h"
#include "import/ImportFilePost.h"
#include "model/ConfirmStartDate.h"
#include "model/Globals.h"
#include "prefs/Preferences.h"
#include "recurring/RecurringScan.h"
#include "recurring/RecurringWindows.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <functional>
#include <stdexcept>

Q_DECLARE_METATYPE(std::function<void()>)

namespace {

QDateTime at(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

// The company every question is asked over: a bank account starting on 3/1/2026 with a row
// and a check, an expense account, payables and receivables, a recurring item.
struct Company {
    qint64 bank = 0, rent = 0, row = 0, item = 0;
};
Company g_company;

} // namespace

// Every question the program asks whose first button stores, pays, deletes, overwrites or
// moves data: each is asked for real, and its default button (Return) and its Escape button
// are the safe answer, in the request and in the message box the program shows for it.
class TestQuestions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Bills::registerBillWindows();
        CompanySettingsWindows::registerCompanySettingsWindows();
        RecurringWindows::registerRecurringWindows();
    }

    void init()
    {
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        Company& c = g_company;
        c.bank = Fixture::addAccount(QStringLiteral("Checking"), 0, {{QStringLiteral("StartDate"), at(2026, 3, 1)}});
        c.rent = Fixture::addAccount(QStringLiteral("Rent"), 4);
        Globals::writeCompanySetting(QStringLiteral("UseAccountsPayable"), true);
        Fixture::addAccount(QStringLiteral("Accounts Payable"), 6);
        Fixture::addAccount(QStringLiteral("Accounts Receivable"), 5);
        c.row = Fixture::addTransaction(c.bank, c.rent, 10, at(2026, 3, 5), {{QStringLiteral("CheckNumber"), 101}});
        c.item = Fixture::insert("RecurringTransactions", {{"AccountFrom", c.bank}, {"AccountTo", c.rent},
                                                           {"Amount", 5.0}, {"LastRecur", at(2026, 3, 1)}});
    }

    void cleanup()
    {
        if (QWidget* w = CompanySettingsWindow::existing())
            delete w;
        Globals::waitForBalanceWorkers();
        TestEnv::closeCompany();
    }

    void safeAnswerIsDefaultAndEscape_data()
    {
        QTest::addColumn<std::function<void()>>("ask");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("safe"); // the default and the Escape button

        const QString cancel = QStringLiteral("Cancel");
        const Company& c = g_company;
        QTest::newRow("row before the start date")
            << std::function<void()>([] { Globals::confirmDateBeforeStart(at(2026, 2, 1), {g_company.bank}, 0, nullptr); })
            << "This transaction is dated before the start date of the account \"Checking\""
            << QStringList{QStringLiteral("Save"), cancel} << cancel;
        QTest::newRow("rows before the start date (pay window, recurring Create)")
            << std::function<void()>([] {
                   Globals::confirmRowsBeforeStart({{QDate(2026, 2, 1), g_company.bank, 0},
                                                    {QDate(2026, 2, 2), g_company.rent, g_company.bank}},
                                                   nullptr);
               })
            << "2 transactions are dated before the start date of an account."
            << QStringList{QStringLiteral("Save"), cancel} << cancel;
        QTest::newRow("check number used")
            << std::function<void()>([] { Globals::confirmCheckNumber(101, g_company.bank, QSet<qint64>{}); })
            << "The check number \"101\" has already been used for this Account."
            << QStringList{QStringLiteral("OK"), cancel} << cancel;
        QTest::newRow("delete transaction")
            << std::function<void()>([] { Globals::confirmAndDeleteTransaction(g_company.row); })
            << "Are you sure you want to delete this Transaction?"
            << QStringList{QStringLiteral("Delete"), cancel} << cancel;
        QTest::newRow("duplicate transaction")
            << std::function<void()>([] { Globals::confirmAndDuplicateTransaction(g_company.row); })
            << "Are you sure you want to duplicate this Transaction?"
            << QStringList{QStringLiteral("Duplicate"), cancel} << cancel;
        QTest::newRow("delete account")
            << std::function<void()>([] { Globals::confirmAndDeleteAccount(g_company.rent); })
            << "Are you sure you want to delete this Account"
            << QStringList{QStringLiteral("Delete"), cancel} << cancel;
        QTest::newRow("delete recurring item")
            << std::function<void()>([] { Globals::askDeleteRecurringItem(g_company.item); })
            << "Are you sure you want to delete this Recurring Transaction?"
            << QStringList{QStringLiteral("Delete"), cancel} << cancel;
        QTest::newRow("set up a missing account")
            << std::function<void()>([] { Bills::askCreateAccount(QStringLiteral("Nowhere"), nullptr); })
            << "The Account named \"Nowhere\" does not exist?"
            << QStringList{QStringLiteral("Yes"), QStringLiteral("No")} << QStringLiteral("No");
        QTest::newRow("set up a missing person (bill window)")
            << std::function<void()>([] {
                   Globals::openBillWindow(6);
                   BillWindow* w = BillWindow::current();
                   w->dateField->setText(QStringLiteral("3/4/2026"));
                   w->accountCombo->setCurrentIndex(w->accountCombo->findText(QStringLiteral("Rent")));
                   w->amountField->setText(QStringLiteral("12"));
                   w->payeeCombo->setEditText(QStringLiteral("Nobody"));
                   w->okButton->click();
                   delete w;
               })
            << "The Payee named \"Nobody\" does not exist?"
            << QStringList{QStringLiteral("Quick Add"), cancel} << cancel;
        QTest::newRow("import moves start dates")
            << std::function<void()>([] {
                   ImportFilePost::Plan plan;
                   ImportFilePost::offerStartDates(plan, {{g_company.bank, QDate(2026, 1, 1)}});
               })
            << "Some imported rows are dated before the start date of their account."
            << QStringList{QStringLiteral("Move Start Dates"), QStringLiteral("Keep Start Dates"), cancel} << cancel;
        QTest::newRow("fiscal year start")
            << std::function<void()>([] {
                   CompanySettingsWindow::openSettingsEditor(0);
                   CompanySettingsWindow::existing()->fiscalYearStartPopup->setCurrentIndex(6);
               })
            << "Are you sure you want to change your Fiscal Year?"
            << QStringList{QStringLiteral("Save"), cancel} << cancel;
        QTest::newRow("leave the setup assistant")
            << std::function<void()>([] {
                   CompanySettingsWindow::openSettingsEditor(0);
                   CompanySettingsWindow::existing()->confirmLeavingAssistant();
               })
            << "Are you sure you'd like to exit the setup assistant?"
            << QStringList{QStringLiteral("Yes"), cancel} << cancel;
        QTest::newRow("sample data")
            << std::function<void()>([] {
                   CompanySettingsWindow::openSettingsEditor(0);
                   CompanySettingsWindow::existing()->onSampleDataClicked();
               })
            << "Are you sure you'd like to generate sample data?"
            << QStringList{QStringLiteral("OK"), cancel} << cancel;
        QTest::newRow("close a transaction with changes")
            << std::function<void()>([] {
                   TransactionWindow w;
                   w.loadBlankTransaction(false);
                   w.loadToAccountMenu(g_company.bank);
                   w.notesField->setPlainText(QStringLiteral("typed"));
                   w.settleUnsavedWork();
               })
            << "Would you like to save the changes to this Transaction?"
            << QStringList{QStringLiteral("Save"), QStringLiteral("Don't Save"), cancel} << cancel;
        QTest::newRow("report an error")
            << std::function<void()>([] {
                   Preferences::showErrorWarnings = true;
                   App().onUnhandledException(std::make_exception_ptr(std::runtime_error("test")));
               })
            << "Quillmark has encountered"
            << QStringList{QStringLiteral("OK"), cancel, QStringLiteral("Don't Show Errors")} << cancel;
        Q_UNUSED(c);
    }

    void safeAnswerIsDefaultAndEscape()
    {
        QFETCH(std::function<void()>, ask);
        QFETCH(QString, message);
        QFETCH(QStringList, buttons);
        QFETCH(QString, safe);
        ScriptedPrompter& p = TestEnv::prompter();
        const QString before = Fixture::snapshot({"Accounts", "Transactions", "RecurringTransactions"});
        p.answers = QStringList{safe}; // Return
        ask();
        QTRY_VERIFY(!p.asked.isEmpty());
        Prompter::Request asked = p.asked.first();
        asked.parent = nullptr; // the window that asked may be gone
        QVERIFY2(asked.message.startsWith(message), qPrintable(asked.message));
        QCOMPARE(asked.buttons, buttons);
        QCOMPARE(asked.buttons.value(asked.defaultIndex), safe);
        QCOMPARE(asked.buttons.value(asked.cancelIndex), safe);
        // The message box shown for the request has the same default and Escape buttons.
        const std::unique_ptr<QMessageBox> box = Prompter::messageBox(asked);
        QVERIFY(box->defaultButton() && box->escapeButton());
        QCOMPARE(box->defaultButton()->text(), safe);
        QCOMPARE(qobject_cast<QPushButton*>(box->escapeButton())->text(), safe);
        // Return changed nothing.
        QCOMPARE(Fixture::snapshot({"Accounts", "Transactions", "RecurringTransactions"}), before);
    }
};

QM_TEST_MAIN(TestQuestions)
#include "tst_questions.moc"
