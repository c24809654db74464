/*
 * Drives the program's confirmation questions through their real entry points and checks what
 * Return and Escape would do in each. A data table pairs an action that provokes one question with
 * its expected text, buttons, kind, default and Escape button, and a single test body runs all the
 * table's rows. The scripted prompter stands between them: it is given the Escape answer
 * beforehand, records the request, and the test then compares that request, and a message box
 * built from it, with the row. A company is created before each row and closed after it, and its
 * record ids are shared through one global that the helpers and the row actions read when they
 * run. The helpers carry out the longer user actions, such as typing into a register row or paying
 * a bill, up to the point where the question appears.
 */
#include "TestSupport.h"

#include "Fixtures.h"
#include "TestCompany.h"
#include "app/App.h"
#include "bills/BillWindow.h"
#include "bills/BillWindows.h"
#include "bills/PayBillsWindow.h"
#include "checks/CheckEditorView.h"
#include "checks/CheckPrinting.h"
#include "checks/CheckPrintSetupWindow.h"
#include "controls/LocalizedPushButton.h"
#include "controls/MoneyField.h"
#include "controls/SelectAllEditField.h"
#include "controls/TypeAheadComboBox.h"
#include "company/CompanySettingsWindow.h"
#include "company/CompanySettingsWindows.h"
#include "controls/AlternatingListBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "entry/SplitLineList.h"
#include "entry/TransactionWindow.h"
#include "app/FileSafety.h"
#include "accounts/AccountWindow.h"
#include "accounts/HistoricalDataWindow.h"
#include "import/DelimitedImportWindow.h"
#include "import/ImportFilePost.h"
#include "import/PastedImportWindows.h"
#include "import/PayPalImportWindow.h"
#include "mainwindow/PeoplePane.h"
#include "people/PersonWindow.h"
#include "import/ImportDates.h"
#include "model/ConfirmStartDate.h"
#include "model/CurrencyRates.h"
#include "model/Globals.h"
#include "prefs/Preferences.h"
#include "recurring/RecurringItemWindow.h"
#include "recurring/RecurringReminderWindow.h"
#include "register/RegisterRows.h"
#include "register/RegisterView.h"
#include "recurring/RecurringScan.h"
#include "recurring/RecurringWindows.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <functional>
#include <stdexcept>

// Qt Test keeps the table's cells as QVariants, so a type it does not know has to be declared as a
// metatype before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(std::function<void()>)
Q_DECLARE_METATYPE(Prompter::Kind)

namespace {

// Midnight of the day, so that fixture rows and start dates differ by whole days and no time of
// day plays a part in a before or after comparison.
QDateTime at(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

// The company every question is asked over: a bank account starting on 3/1/2026 with a row
// and a check, an expense account, payables with a bill of 100.00, receivables, a recurring
// item from the bank to the expense account last created on 3/31/2026.
struct Company {
    // Record ids of the fixture, 0 until init() has filled them. They are assigned anew for each
    // row of the table, so an id must not be kept from one row to the next.
    qint64 bank = 0, rent = 0, payable = 0, bill = 0, row = 0, item = 0;
};
// Global because the table's actions are lambdas without captures: they look the ids up here when
// they are called, by which time init() has stored those of the open company.
Company g_company;

// Saves the blank row of the bank's register with the payee and account typed, as the user
// leaving the row would (the register asks before saving when confirmSavingChanges is on).
void saveRegisterRow(const QString& payee, const QString& account, qint64 accountID, bool confirm)
{
    // The preference is shared by the whole program, so the old value is kept here and put back at
    // the end. With confirm false the question about saving stays away, and the one about the
    // unknown payee or account is the first to be asked, which is the one the test looks at.
    const bool confirmed = Preferences::confirmSavingChanges;
    Preferences::confirmSavingChanges = confirm;
    RegisterView list;
    list.resize(900, 500);
    list.show();
    // The spy is connected before the account is loaded, so that the signal is counted even if it
    // comes during loadAccount() itself.
    QSignalSpy balances(&list, &RegisterView::balancesShown);
    list.setUpForAccount(g_company.bank);
    list.loadAccount(g_company.bank, true, false);
    // The balances may arrive only after loadAccount() has returned. Waiting for them means the
    // row is looked up and edited once the register has finished loading, for at most 5 seconds.
    QVERIFY(balances.wait(5000));
    // The blank row has no stored transaction yet and is found under the id -1.
    const int row = list.model()->rowOfTransaction(-1);
    // Types into one cell without key events: it selects the row, opens the cell's editor and
    // hands over the text. The id goes with a text that was matched to a stored record; -1 goes
    // with plain text, such as an amount or a name that was not found.
    auto edit = [&](int column, const QString& text, qint64 id) {
        list.setListIndex(row);
        list.openCellEditor(list.transactionIDAt(row), row, column, false);
        list.takeEditorText(text, id);
    };
    // An amount is typed first so that the blank row holds something to save.
    edit(RegisterColumns::Amount5, QStringLiteral("5"), -1);
    // An empty payee leaves the cell untouched, so no question about a missing payee can come
    // before the one the row of the table is after.
    if (!payee.isEmpty())
        edit(RegisterColumns::Payee, payee, -1);
    edit(RegisterColumns::Account, account, accountID);
    // This is where the question comes up. For payee "Nobody", account "Rent" and confirm false it
    // is the one offering Quick Add; for no payee and account "Nowhere" with id -1 it is the one
    // about the missing account.
    list.saveRow(true, true);
    Preferences::confirmSavingChanges = confirmed;
}

// Pays a bill of 100.00 from the bank with the amount typed into its Amount cell, as a user
// does in the pay window.
void payBill(const QString& typed)
{
    const qint64 bill = g_company.bill;
    Globals::openPayBillsWindow(6);
    PayBillsWindow* w = PayBillsWindow::current();
    QVERIFY(w);
    // The cell editor is reached below through the application's focus widget, which exists only
    // while one of its windows is active, so the window has to be active first.
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    // The list fills after the window has opened; searching it earlier could miss the bill.
    QTRY_VERIFY(!w->isLoading());
    // Looks the bill up by the id held as the tag of column 0, not by its position. A result of -1
    // means that the bill is not listed, and the check after the loop stops there.
    int r = -1;
    for (int i = 0; i < w->itemList->listCount(); ++i)
        if (w->itemList->cellTag(i, 0).toLongLong() == bill)
            r = i;
    QVERIFY(r >= 0);
    // The bill has to be ticked for payment, and the account it is paid from chosen, before OK has
    // anything to compare with the typed amount.
    w->itemList->Row(r)->setCheckState(0, Qt::Checked);
    w->accountCombo->setCurrentIndex(w->accountCombo->findText(QStringLiteral("Checking")));
    // Clicking the Amount cell opens its editor and gives it the focus; the return value tells
    // whether the click was taken. The cast that follows then makes sure that the focus is in a
    // line edit and not somewhere else in the window.
    QVERIFY(w->onItemCellClicked(r, 6, 2, 2));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    // The typed digits have to replace the amount already in the cell. Without the selection they
    // would be added to it, and 150 would not be the amount entered.
    editor->selectAll();
    QTest::keyClicks(editor, typed);
    // Return goes to whatever holds the focus now, to commit the edit. The zero wait after it lets
    // events queued by the commit run before OK is clicked.
    QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
    QTest::qWait(0);
    // OK compares the typed amount with the open 100.00: 150 brings up the question about paying
    // more, 40 the one about paying less.
    QTest::mouseClick(w->okButton, Qt::LeftButton);
    delete w;
}

// Saves a new transaction from the bank to Rent with one text typed by the user: the To
// account's name, a line's payee or a line's account.
void saveTransactionTyping(int column, const QString& text)
{
    // A local window, so it is destroyed when the helper returns; the request recorded by the
    // prompter can then no longer rely on its parent.
    TransactionWindow w;
    w.loadBlankTransaction(false);
    w.loadToAccountMenu(g_company.bank);
    // Gives the line list a typed text without opening an editor: the row and column being edited
    // are set by hand, since takeEditorText() is not told which cell the text belongs to.
    auto type = [&w](int col, const QString& typed, qint64 id) {
        w.lineList->currentEditRow = 0;
        w.lineList->currentEditColumn = col;
        w.lineList->takeEditorText(typed, id);
    };
    // The edits below go to row 0, so there must be at least one line.
    if (w.lineList->listCount() < 1)
        w.lineList->addBlankLine(true);
    // The account is chosen by its id with a dummy text, and the cell's text is then set to the
    // real name. Together with the amount this makes a complete line, so that only the text under
    // test is left to be asked about.
    type(SplitLineList::ColAccount, QStringLiteral("x"), g_company.rent);
    w.lineList->setCellText(0, SplitLineList::ColAccount, QStringLiteral("Rent"));
    type(SplitLineList::ColAmount, QStringLiteral("25"), -1);
    if (column < 0)
        w.toAccountCombo->setEditText(text);
    else
        type(column, text, -1);
    w.saveTransaction(false);
}

// Opens the company's recurring item in its editor, as Edit does from the list.
RecurringItemWindow* editCompanyItem()
{
    // The editor is not returned by the call, so it is looked for among the top-level widgets by
    // its type and item id. The result is null if no such editor is open, which callers check, and
    // the caller deletes the window.
    Globals::editRecurringTransaction(QVariant(qlonglong(g_company.item)));
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<RecurringItemWindow*>(top); e && e->itemID == g_company.item)
            return e;
    return nullptr;
}
} // namespace

// Every question the program asks, each asked for real: its kind, its default button (Return)
// and its Escape button, in the request and in the message box the program shows for it. A
// question that only stores what the user typed, or opens a window to create what the user
// named, has that action as its default; one that warns of a likely mistake or of lost data
// has Cancel, as Escape does.
class TestQuestions : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the whole table. The registrations hold for the program's lifetime and are
    // not undone in cleanup(), unlike the company, which is made anew for each row.
    void initTestCase()
    {
        Bills::registerBillWindows();
        CompanySettingsWindows::registerCompanySettingsWindows();
        RecurringWindows::registerRecurringWindows();
    }

    // Qt Test calls this before each row of the table, so whatever one question's action changes
    // in the company cannot reach the next row.
    void init()
    {
        TestEnv::openNewCompany();
        // The test examines the first request recorded, so requests and answers of the row before
        // must be gone.
        TestEnv::prompter().reset();
        Company& c = g_company;
        // The start date is what the date questions measure against: the rows of 2/1/2026 and
        // 2/2/2026 and the import's first day of 1/1/2026 all lie before 3/1/2026.
        c.bank = Fixture::addAccount(QStringLiteral("Checking"), 0, {{QStringLiteral("StartDate"), at(2026, 3, 1)}});
        c.rent = Fixture::addAccount(QStringLiteral("Rent"), 4);
        // Payables are on by default here, for the bill windows. The two rows about AR/AP being
        // turned off write the setting back to false in their own action.
        Globals::writeCompanySetting(QStringLiteral("UseAccountsPayable"), true);
        c.payable = Fixture::addAccount(QStringLiteral("Accounts Payable"), 6);
        Fixture::addAccount(QStringLiteral("Accounts Receivable"), 5);
        // Check number 101 is the one the question about a used check number asks for again.
        c.row = Fixture::addTransaction(c.bank, c.rent, 10, at(2026, 3, 5), {{QStringLiteral("CheckNumber"), 101}});
        c.bill = Fixture::addTransaction(c.payable, c.rent, 100, at(2026, 3, 6));
        // The last creation date matches the transaction of 5.00 added next. That transaction is
        // the "1 transaction" in the question about moving the item back to 3/1/2026; the row of
        // 10.00 on 3/5/2026 runs between the same accounts but is not part of the count.
        c.item = Fixture::insert("RecurringTransactions", {{"AccountFrom", c.bank}, {"AccountTo", c.rent},
                                                           {"Amount", 5.0}, {"LastRecur", at(2026, 3, 31)},
                                                           {"RecurInterval", 1}, {"RecurValue", 1}});
        Fixture::addTransaction(c.bank, c.rent, 5, at(2026, 3, 31)); // the item's last one
    }

    // Runs after each row, also when a check has failed. The order matters: windows go first, then
    // the balance workers are waited for, and only then is the company closed that both may still
    // be using.
    void cleanup()
    {
        // Several actions open the settings window and leave it open, because the question is
        // answered with Cancel. It is null after the other rows.
        if (QWidget* w = CompanySettingsWindow::existing())
            delete w;
        Globals::waitForBalanceWorkers();
        TestEnv::closeCompany();
    }

    // Qt Test calls this once, before the first init(), when no company of the table is open and
    // the ids in g_company are still 0. An action must therefore read an id inside its lambda; a
    // captured copy would stay 0.
    void returnAndEscape_data()
    {
        QTest::addColumn<std::function<void()>>("ask");
        // Only the beginning of the question's text: the test uses startsWith(), so a row can
        // leave out an ending it does not want to depend on.
        QTest::addColumn<QString>("message");
        // In the order of the request, which is compared as a whole list.
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<Prompter::Kind>("kind");
        QTest::addColumn<QString>("returns"); // the default button, which Return presses
        QTest::addColumn<QString>("escapes"); // the button Escape presses

        const QString cancel = QStringLiteral("Cancel");
        const Company& c = g_company;
        QTest::newRow("row before the start date")
            << std::function<void()>([] { Globals::confirmDateBeforeStart(at(2026, 2, 1), {g_company.bank}, 0, nullptr); })
            << "This transaction is dated before the start date of the account \"Checking\""
            << QStringList{QStringLiteral("Move Start Date"), QStringLiteral("Save"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("rows before the start date (pay window, recurring Create)")
            << std::function<void()>([] {
                   // The bank is the first account of one entry and the second of the other, so
                   // the count of 2 shows that either side of a transaction is held against its
                   // start date.
                   Globals::confirmRowsBeforeStart({{QDate(2026, 2, 1), g_company.bank, 0},
                                                    {QDate(2026, 2, 2), g_company.rent, g_company.bank}},
                                                   nullptr);
               })
            << "2 transactions are dated before the start date of an account."
            << QStringList{QStringLiteral("Move Start Dates"), QStringLiteral("Save"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("check number used")
            << std::function<void()>([] { Globals::confirmCheckNumber(101, g_company.bank, QSet<qint64>{}); })
            << "The check number \"101\" has already been used for this Account."
            << QStringList{QStringLiteral("OK"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("delete transaction")
            << std::function<void()>([] { Globals::confirmAndDeleteTransaction(g_company.row); })
            << "Are you sure you want to delete this Transaction?"
            << QStringList{QStringLiteral("Delete"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("duplicate transaction")
            << std::function<void()>([] { Globals::confirmAndDuplicateTransaction(g_company.row); })
            << "Are you sure you want to duplicate this Transaction?"
            << QStringList{QStringLiteral("Duplicate"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("delete account")
            << std::function<void()>([] { Globals::confirmAndDeleteAccount(g_company.rent); })
            << "Are you sure you want to delete this Account"
            << QStringList{QStringLiteral("Delete"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("delete recurring item")
            << std::function<void()>([] { Globals::askDeleteRecurringItem(g_company.item); })
            << "Are you sure you want to delete this Recurring Transaction?"
            << QStringList{QStringLiteral("Delete"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("set up a missing account")
            << std::function<void()>([] { Bills::askCreateAccount(QStringLiteral("Nowhere"), nullptr); })
            << "There is no Account named \"Nowhere\"."
            << QStringList{QStringLiteral("Yes"), QStringLiteral("No")}
            << Prompter::Kind::Confirm << QStringLiteral("Yes") << QStringLiteral("No");
        QTest::newRow("set up a missing person (bill window)")
            << std::function<void()>([] {
                   // The bill is filled in completely except for the payee, which is a typed name
                   // without a match, so that OK gets as far as asking about "Nobody".
                   Globals::openBillWindow(6);
                   BillWindow* w = BillWindow::current();
                   w->dateField->setText(QStringLiteral("3/4/2026"));
                   w->accountCombo->setCurrentIndex(w->accountCombo->findText(QStringLiteral("Rent")));
                   w->amountField->setText(QStringLiteral("12"));
                   w->payeeCombo->setEditText(QStringLiteral("Nobody"));
                   w->okButton->click();
                   delete w;
               })
            << "There is no Payee named \"Nobody\"."
            << QStringList{QStringLiteral("Quick Add"), cancel}
            << Prompter::Kind::Confirm << QStringLiteral("Quick Add") << cancel;
        QTest::newRow("import moves start dates")
            << std::function<void()>([] {
                   // Only the first imported day of each account is needed for this question, so
                   // the rest of the plan stays empty. The day 1/1/2026 is two months before the
                   // bank's start date.
                   ImportFilePost::Plan plan;
                   plan.firstDays.insert(g_company.bank, QDate(2026, 1, 1));
                   ImportFilePost::offerStartDates(plan);
               })
            << "Some imported rows are dated before the start date of their account."
            << QStringList{QStringLiteral("Move Start Dates"), QStringLiteral("Keep Start Dates"), cancel}
            << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("fiscal year start")
            << std::function<void()>([] {
                   // The window is not deleted here: Cancel leaves it open and cleanup() removes
                   // it. The other actions that open the settings do the same.
                   CompanySettingsWindow::openSettingsEditor(0);
                   CompanySettingsWindow::existing()->fiscalYearStartPopup->setCurrentIndex(6);
               })
            << "Are you sure you want to change your Fiscal Year?"
            << QStringList{QStringLiteral("Save"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("leave the setup assistant")
            << std::function<void()>([] {
                   CompanySettingsWindow::openSettingsEditor(0);
                   CompanySettingsWindow::existing()->confirmLeavingAssistant();
               })
            << "Are you sure you'd like to exit the setup assistant?"
            << QStringList{QStringLiteral("Yes"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("sample data")
            << std::function<void()>([] {
                   CompanySettingsWindow::openSettingsEditor(0);
                   CompanySettingsWindow::existing()->onSampleDataClicked();
               })
            << "Are you sure you'd like to generate sample data?"
            << QStringList{QStringLiteral("OK"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("close a transaction with changes")
            << std::function<void()>([] {
                   TransactionWindow w;
                   w.loadBlankTransaction(false);
                   w.loadToAccountMenu(g_company.bank);
                   // A note alone is enough to count as a change.
                   w.notesField->setPlainText(QStringLiteral("typed"));
                   w.settleUnsavedWork();
               })
            << "Would you like to save the changes to this Transaction?"
            << QStringList{QStringLiteral("Save"), QStringLiteral("Don't Save"), cancel}
            << Prompter::Kind::Confirm << QStringLiteral("Save") << cancel;
        QTest::newRow("close a bill with typed work")
            << std::function<void()>([] {
                   Globals::openBillWindow(6);
                   BillWindow* w = BillWindow::current();
                   // One typed amount makes the bill worth asking about. The Escape key then asks
                   // to close it, and the window is deleted by hand because Cancel keeps it open.
                   w->amountField->setText(QStringLiteral("12"));
                   QTest::keyClick(w, Qt::Key_Escape);
                   delete w;
               })
            << "Would you like to save this Payable Bill?"
            << QStringList{QStringLiteral("Save"), QStringLiteral("Don't Save"), cancel}
            << Prompter::Kind::Confirm << QStringLiteral("Save") << cancel;
        QTest::newRow("close a check layout with moved fields")
            << std::function<void()>([] {
                   Globals::openCheckFormatWindow(nullptr, 1);
                   CheckPrintSetupWindow* w = CheckPrintSetupWindow::existing();
                   QVERIFY(w);
                   // moveSelectedItem() acts on the selection, so a field has to be selected
                   // first. The move by 10 is the change that closing the window asks about.
                   w->layoutEditor->selectItem(0);
                   w->layoutEditor->moveSelectedItem(0, 10);
                   QTest::keyClick(w->layoutEditor, Qt::Key_Escape);
                   delete w;
               })
            << "Would you like to save the changes to this Check Layout?"
            << QStringList{QStringLiteral("Save"), QStringLiteral("Don't Save"), cancel}
            << Prompter::Kind::Confirm << QStringLiteral("Save") << cancel;
        QTest::newRow("close an account editor with typed work")
            << std::function<void()>([] {
                   AccountWindow w;
                   w.loadAccountTypes();
                   w.loadBlankAccount();
                   w.show();
                   w.accountNameField()->setText(QStringLiteral("Escape Test"));
                   QTest::keyClick(w.accountNameField(), Qt::Key_Escape);
               })
            << "Would you like to save the changes to this Account?"
            << QStringList{QStringLiteral("Save"), QStringLiteral("Don't Save"), cancel}
            << Prompter::Kind::Confirm << QStringLiteral("Save") << cancel;
        QTest::newRow("save an account in another currency")
            << std::function<void()>([] {
                   // Two currencies are enough: USD with the rate 1, made the default, and EUR
                   // with the rate 1.25. The fixture's bank account was given no currency of its
                   // own and the question names USD as its present one, so the default stands in
                   // for it.
                   CurrencyRates::setCurrencies(
                       {{"CU-1111", "$", "USD", "1", "0", "", ""}, {"200000", "EUR", "EUR", "1.25", "0", "", ""}});
                   CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
                   // The currency table is shared by the whole program. The guard resets it
                   // however the lambda is left, after the window declared below it has been
                   // destroyed.
                   const auto tableAsBefore = qScopeGuard([] { CurrencyRates::reset(); });
                   AccountWindow w;
                   w.loadAccountTypes();
                   // loadAccount() takes no argument and reads the account from this field, so the
                   // id has to be set first.
                   w.accountID = g_company.bank;
                   w.loadAccount();
                   w.show();
                   // The entry is found by the currency's id in the menu's data, not by its
                   // caption.
                   w.currencyPopup()->setListIndex(w.currencyPopup()->findData(QStringLiteral("200000")));
                   QTest::mouseClick(w.okButton(), Qt::LeftButton);
               })
            << "The currency of \"Checking\" changes from USD to EUR."
            << QStringList{QStringLiteral("Save"), cancel} << Prompter::Kind::Confirm << QStringLiteral("Save")
            << cancel;
        QTest::newRow("close a person editor with typed work")
            << std::function<void()>([] {
                   QPointer<PersonWindow> w = new PersonWindow;
                   w->loadBlankPerson();
                   w->show();
                   w->firstNameField->setText(QStringLiteral("Escape"));
                   w->titleField->setText(QStringLiteral("Test"));
                   QTest::keyClick(w->titleField, Qt::Key_Escape);
                   // The QPointer becomes null if closing has already destroyed the window, and
                   // deleting null does nothing, so this is correct whether or not the window
                   // outlived the Escape key.
                   delete w;
               })
            << "Would you like to save the changes to this Person?"
            << QStringList{QStringLiteral("Save"), QStringLiteral("Don't Save"), cancel}
            << Prompter::Kind::Confirm << QStringLiteral("Save") << cancel;
        QTest::newRow("report an error")
            << std::function<void()>([] {
                   // The question belongs to the error messages this preference turns on, and its
                   // third button offers to stop them, so the action sets it instead of relying on
                   // the current value. make_exception_ptr() builds the error without anything
                   // being thrown through the test.
                   Preferences::showErrorWarnings = true;
                   App().onUnhandledException(std::make_exception_ptr(std::runtime_error("test")));
               })
            << "Quillmark has encountered"
            << QStringList{QStringLiteral("OK"), cancel, QStringLiteral("Don't Show Errors")}
            << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("delete people")
            << std::function<void()>([] {
                   // An empty list is enough to bring up the question, so no people have to be
                   // created.
                   AlternatingListBox list;
                   PeoplePane::deleteSelectedPeople(&list);
               })
            << "Are you sure you want to delete the selected Person(s)?"
            << QStringList{QStringLiteral("Delete"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("change the historical data type")
            << std::function<void()>([] {
                   HistoricalDataWindow* w = HistoricalDataWindow::instance();
                   // One key with one value stands for typed historical data, which changing the
                   // type would put at risk. The two lists belong together entry by entry and need
                   // the same length.
                   w->entryKeys = QStringList{QStringLiteral("1")};
                   w->entryValues = QVector<double>{5};
                   // Switches to whichever of the first two modes is not shown, since choosing the
                   // current one again would be no change.
                   w->modePopup()->setCurrentIndex(w->modePopup()->currentIndex() == 0 ? 1 : 0);
                   delete w;
               })
            << "Are you sure you want to change the Historical Data type?"
            << QStringList{QStringLiteral("Continue"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("bill window with AR/AP off")
            << std::function<void()>([] {
                   // Has to come before the gate is called: init() turned the setting on, and the
                   // question is asked only about a company that has it off.
                   Globals::writeCompanySetting(QStringLiteral("UseAccountsPayable"), false);
                   Bills::accountsPayableGate();
               })
            << "This company has Accounts Receivable/Payable turned off!"
            << QStringList{QStringLiteral("OK"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("recurring item moved back over created rows")
            << std::function<void()>([] {
                   RecurringItemWindow* w = editCompanyItem();
                   QVERIFY(w);
                   // Moves the item from its last creation on 3/31/2026 back to 3/1/2026, so that
                   // the transaction already created on 3/31 lies on or after the new date and
                   // saving has to ask.
                   w->dateField()->setText(QStringLiteral("3/1/2026"));
                   w->saveItem();
                   delete w;
               })
            << "This item has 1 transaction dated on or after 3/1/2026."
            << QStringList{QStringLiteral("Save"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("close a recurring item with changes")
            << std::function<void()>([] {
                   RecurringItemWindow* w = editCompanyItem();
                   QVERIFY(w);
                   w->memoField()->setText(QStringLiteral("typed"));
                   w->onCancelClicked();
                   delete w;
               })
            << "Would you like to save the changes to this Recurring Item?"
            << QStringList{QStringLiteral("Save"), QStringLiteral("Don't Save"), cancel}
            << Prompter::Kind::Confirm << QStringLiteral("Save") << cancel;
        QTest::newRow("postpone recurred items with typed amounts")
            << std::function<void()>([] {
                   ValueText::scanDueOccurrences(true, true);
                   RecurringReminderWindow* w = RecurringReminderWindow::existing();
                   QVERIFY(w);
                   // The window lists the due items after it has opened; row 0 may be used only
                   // when the listing is done and has found something.
                   QTRY_VERIFY(!w->isListing());
                   QVERIFY(w->occurrenceList()->listCount() > 0);
                   w->occurrenceList()->Row(0)->setText(RecurringReminderWindow::ColAmount, QStringLiteral("42"));
                   // Setting the cell's text from code is followed by the handler a user's edit
                   // would lead to, so that the window knows of the changed amount. Choosing Later
                   // then asks whether to keep it.
                   w->onOccurrenceCellChanged(0, RecurringReminderWindow::ColAmount);
                   w->onLaterClicked();
                   delete w;
               })
            << "Would you like to save the dates and amounts you changed for the next reminder?"
            << QStringList{QStringLiteral("Save"), QStringLiteral("Don't Save"), cancel}
            << Prompter::Kind::Confirm << QStringLiteral("Save") << cancel;
        QTest::newRow("sync mode with AR/AP off")
            << std::function<void()>([] {
                   // Written before the settings window opens, so that the window meets a company
                   // with payables already off when the sync mode is clicked.
                   Globals::writeCompanySetting(QStringLiteral("UseAccountsPayable"), false);
                   CompanySettingsWindow::openSettingsEditor(0);
                   CompanySettingsWindow::existing()->syncModeButton(3)->click();
               })
            << "This company has Accounts Receivable/Payable turned off!"
            << QStringList{QStringLiteral("OK"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("remove the default currency")
            << std::function<void()>([] {
                   CurrencyRates::loadCurrenciesFromCompany();
                   CompanySettingsWindow::openSettingsEditor(2);
                   CompanySettingsWindow* w = CompanySettingsWindow::existing();
                   QTest::mouseClick(w->newCurrencyButton, Qt::LeftButton);
                   // A second currency is added so that removing the first leaves one. The list is
                   // waited for, since the new entry has to be there before row 0, the default
                   // currency, is selected and removed.
                   QTRY_COMPARE(w->currencyList->listCount(), 2);
                   w->currencyList->setListIndex(0);
                   QTest::mouseClick(w->removeCurrencyButton, Qt::LeftButton);
               })
            << "This currency is still in use. Remove it anyway?"
            << QStringList{QStringLiteral("Remove"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("order of an import's dates")
            << std::function<void()>([] {
                   // The text 03/04/2025 can be read as 3 April or as March 4, and both orders are
                   // given as readable, so the user has to decide. The guessed order becomes the
                   // first button, although the readable list starts with the other one, yet
                   // Return still cancels because a wrong order would misdate the rows.
                   ImportDates::Guess guess;
                   guess.order = ImportDates::Order::DayMonthYear;
                   guess.ambiguous = {QStringLiteral("03/04/2025")};
                   guess.readable = {ImportDates::Order::MonthDayYear, ImportDates::Order::DayMonthYear};
                   ImportDates::Order chosen{};
                   ImportDates::askOrder(guess, chosen);
               })
            << "In which order does this file write its dates?"
            << QStringList{QStringLiteral("Day/Month/Year"), QStringLiteral("Month/Day/Year"), cancel}
            << Prompter::Kind::Warn << cancel << cancel;
        // With confirm true the register asks about saving before anything else. The account is a
        // known one with its id and the payee is left empty, so this is the only thing to ask.
        QTest::newRow("save a register row")
            << std::function<void()>([] { saveRegisterRow({}, QStringLiteral("Rent"), g_company.rent, true); })
            << "Would you like to save the changes to this Transaction?"
            << QStringList{QStringLiteral("Save"), QStringLiteral("Don't Save"), cancel}
            << Prompter::Kind::Confirm << QStringLiteral("Save") << cancel;
        QTest::newRow("set up a missing person (register)")
            << std::function<void()>([] { saveRegisterRow(QStringLiteral("Nobody"), QStringLiteral("Rent"), g_company.rent, false); })
            << "There is no Payee named \"Nobody\"."
            << QStringList{QStringLiteral("Quick Add"), cancel}
            << Prompter::Kind::Confirm << QStringLiteral("Quick Add") << cancel;
        QTest::newRow("set up a missing account (register)")
            << std::function<void()>([] { saveRegisterRow({}, QStringLiteral("Nowhere"), -1, false); })
            << "There is no Account named \"Nowhere\"."
            << QStringList{QStringLiteral("Yes"), QStringLiteral("No")}
            << Prompter::Kind::Confirm << QStringLiteral("Yes") << QStringLiteral("No");
        QTest::newRow("pay more than is open")
            << std::function<void()>([] { payBill(QStringLiteral("150")); })
            << "The amount of 150.00 is larger than the open amount of 100.00."
            << QStringList{QStringLiteral("Pay"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("pay less than is open")
            << std::function<void()>([] { payBill(QStringLiteral("40")); })
            << "The amount of 40.00 is smaller than the open amount of 100.00."
            << QStringList{QStringLiteral("Pay"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        // The -1 selects the To account's field instead of a column of the line.
        QTest::newRow("set up a missing account (transaction window)")
            << std::function<void()>([] { saveTransactionTyping(-1, QStringLiteral("Nowhere")); })
            << "There is no Account named \"Nowhere\"."
            << QStringList{QStringLiteral("Yes"), QStringLiteral("No")}
            << Prompter::Kind::Confirm << QStringLiteral("Yes") << QStringLiteral("No");
        QTest::newRow("set up a missing person (transaction window)")
            << std::function<void()>([] { saveTransactionTyping(SplitLineList::ColPayee, QStringLiteral("Zed")); })
            << "There is no Payee named \"Zed\"."
            << QStringList{QStringLiteral("Quick Add"), cancel}
            << Prompter::Kind::Confirm << QStringLiteral("Quick Add") << cancel;
        QTest::newRow("set up a missing line account (transaction window)")
            << std::function<void()>([] { saveTransactionTyping(SplitLineList::ColAccount, QStringLiteral("Newacc")); })
            << "There is no Account named \"Newacc\"."
            << QStringList{QStringLiteral("Yes"), QStringLiteral("No")}
            << Prompter::Kind::Confirm << QStringLiteral("Yes") << QStringLiteral("No");
        QTest::newRow("pasted lines that do not read")
            << std::function<void()>([] {
                   // Cancel is the first button here. The default of a warning is tied to the
                   // Escape button and not to a position, so such a row is as valid as one with
                   // Cancel at the end.
                   PastedImportWindows::askImportAnyway(QStringLiteral("Some lines could not be read."),
                                                        {QStringLiteral("garbage")},
                                                        QStringLiteral("They will be left out."), nullptr);
               })
            << "Some lines could not be read."
            << QStringList{cancel, QStringLiteral("Import Anyway")} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("PayPal column missing")
            << std::function<void()>([] {
                   PayPalImportWindow* w = PayPalImportWindow::instance();
                   w->askWarning(QStringLiteral("You have no column selected for Payee!"), QString());
                   delete w;
               })
            << "You have no column selected for Payee!"
            << QStringList{QStringLiteral("Continue"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("delimited import direction")
            << std::function<void()>([] {
                   DelimitedImportWindow* w = DelimitedImportWindow::instance();
                   DelimitedImport::TransactionOptions options;
                   // Both accounts are already picked, so the question is about confirming the
                   // direction and not about a missing choice.
                   options.pickedFrom = g_company.bank;
                   options.pickedTo = g_company.rent;
                   w->confirmAccounts(w->labelled(), options);
                   delete w;
               })
            << "Please confirm your desired Account To and Account From!"
            << QStringList{QStringLiteral("OK"), cancel} << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("delimited file without accounts")
            << std::function<void()>([] {
                   DelimitedImportWindow* w = DelimitedImportWindow::instance();
                   w->askOneAccountChoice(true);
                   delete w;
               })
            << "This file has no Account To or Account From column."
            << QStringList{cancel, QStringLiteral("One Account for Every Row"), QStringLiteral("By Payee")}
            << Prompter::Kind::Warn << cancel << cancel;
        QTest::newRow("delimited import closed with labelled columns")
            << std::function<void()>([] {
                   DelimitedImportWindow* w = DelimitedImportWindow::instance();
                   // The question comes only once a column has been labelled, so the import is
                   // taken through its real steps: a file is chosen, Next reads it, and a second
                   // Next leads on to where the heading is set.
                   const QString path = TestEnv::newPath(QStringLiteral(".csv"));
                   QFile f(path);
                   QVERIFY(f.open(QIODevice::WriteOnly));
                   f.write("Name,Type\nPetty Cash,cash\n");
                   // Closing writes the buffered text to disk, so the import finds the complete
                   // file.
                   f.close();
                   w->takeFile(path);
                   w->onNextClicked();
                   // Reading goes on after the first Next has returned. The second Next has to
                   // wait until the window is no longer busy.
                   QVERIFY(QTest::qWaitFor([w] { return !w->isBusy(); }, 5000));
                   w->onNextClicked();
                   w->setColumnHeading(0, QStringLiteral("Name"));
                   w->onCancelClicked();
                   delete w;
               })
            << "Close the import without importing?" << QStringList{cancel, QStringLiteral("Close")}
            << Prompter::Kind::Warn << cancel << cancel;
        // Neither answer of these two risks data; Return keeps the offer of a sound file.
        QTest::newRow("company file that does not load")
            << std::function<void()>([] {
                   // The path is remembered because the failed load below takes the place of the
                   // open company, and the test still compares the stored data after the action.
                   const QString company = App().companyFilePath;
                   const QString bad = TestEnv::newPath();
                   QFile f(bad);
                   QVERIFY(f.open(QIODevice::WriteOnly));
                   f.write(QByteArray("This is plain text, not a company file.\n").repeated(50));
                   f.close();
                   // The load has to fail for the question to appear, and it is answered during
                   // this call with the Escape button, here Quit Quillmark.
                   QVERIFY(!App().loadCompanyFile(bad, false, false));
                   App().quitRequested = false; // Escape pressed Quit
                   // Opens the fixture's company again, so that the comparison after the action
                   // reads the same data as the one before it and cleanup() has a company to
                   // close.
                   QVERIFY(App().loadCompanyFile(company, false, false));
               })
            << "Quillmark was unable to load the selected file!"
            << QStringList{QStringLiteral("Open Another File..."), QStringLiteral("Create New File"),
                           QStringLiteral("Quit Quillmark")}
            << Prompter::Kind::Confirm << QStringLiteral("Open Another File...") << QStringLiteral("Quit Quillmark");
        QTest::newRow("damaged company file")
            << std::function<void()>([] {
                   const QDir folder(Preferences::automaticBackupFolder());
                   QVERIFY(folder.mkpath(QStringLiteral(".")));
                   const QString backup = folder.filePath(QStringLiteral("QMKD1.1.26(9.00 AM).qmkb"));
                   // QFile::copy() does not overwrite, so a copy left by an interrupted run would
                   // make the next line fail.
                   QFile::remove(backup);
                   QVERIFY(QFile::copy(App().companyFilePath, backup));
                   FileSafety::showDamageNotice(QStringLiteral("test"));
                   // Removes the copy again, so that other tests do not find it in the backup
                   // folder.
                   QFile::remove(backup);
               })
            << "The company file is damaged."
            << QStringList{QStringLiteral("Open Newest Backup"), QStringLiteral("Go On at My Own Risk")}
           
            << Prompter::Kind::Confirm << QStringLiteral("Open Newest Backup") << QStringLiteral("Go On at My Own Risk");
        Q_UNUSED(c);
    }

    // Runs one row: checks the row itself, photographs the stored data, provokes the question with
    // the Escape answer ready, and then checks the request, the message box and that the data is
    // as before.
    void returnAndEscape()
    {
        QFETCH(std::function<void()>, ask);
        QFETCH(QString, message);
        QFETCH(QStringList, buttons);
        QFETCH(Prompter::Kind, kind);
        QFETCH(QString, returns);
        QFETCH(QString, escapes);
        // The kind decides what Return presses: the action of a question that only confirms
        // what the user asked for, the button Escape presses where the question warns.
        if (kind == Prompter::Kind::Confirm) {
            // For example, Quick Add leads its list and Cancel is the Escape button, so Return
            // acts and Escape does not.
            QCOMPARE(returns, buttons.first());
            QVERIFY(returns != escapes);
        } else {
            QCOMPARE(returns, escapes);
        }
        ScriptedPrompter& p = TestEnv::prompter();
        // What the user stored (the balances the program caches may be filled in meanwhile).
        const auto stored = [] {
            // IFNULL is needed because joining NULL to a text in SQLite gives NULL, and
            // group_concat leaves NULLs out: an account without a start date would vanish from the
            // comparison. Only id, name and start date are taken from Accounts, so a moved start
            // date or a new account shows while a cached balance does not.
            return Fixture::snapshot({"Transactions", "RecurringTransactions"})
                   + Fixture::value("SELECT group_concat(ID || '|' || Name || '|' || IFNULL(StartDate, ''), ';') "
                                    "FROM Accounts").toString();
        };
        const QString before = stored();
        // The answer has to be in place before the action runs, because the question is usually
        // answered inside that call. Only one is given, for the one question the row is about.
        p.answers = QStringList{escapes};
        ask();
        // Some questions may come from an event that is still queued when the action returns, so
        // the test keeps the event loop running until one has been recorded.
        QTRY_VERIFY(!p.asked.isEmpty());
        // A copy, so that the parent can be cleared without touching the prompter's record. The
        // first request is used, which is why the helpers keep other questions from coming
        // earlier.
        Prompter::Request asked = p.asked.first();
        asked.parent = nullptr; // the window that asked may be gone
        QVERIFY2(asked.message.startsWith(message), qPrintable(asked.message));
        QCOMPARE(asked.buttons, buttons);
        // value() returns an empty string for an index outside the list, so a request without a
        // default or Escape button fails the comparison instead of reading past the end.
        QCOMPARE(asked.buttons.value(asked.defaultIndex), returns);
        QCOMPARE(asked.buttons.value(asked.cancelIndex), escapes);
        // The message box shown for the request has the same default and Escape buttons.
        const std::unique_ptr<QMessageBox> box = Prompter::messageBox(asked);
        // The box is only built and inspected, not run, so nothing waits for a user. Both buttons
        // must be set before their texts can be read.
        QVERIFY(box->defaultButton() && box->escapeButton());
        QCOMPARE(box->defaultButton()->text(), returns);
        QCOMPARE(qobject_cast<QPushButton*>(box->escapeButton())->text(), escapes);
        // Escape changed nothing.
        QCOMPARE(stored(), before);
    }
};

// Supplies the program's main function. The .moc file is included after it because the class with
// Q_OBJECT is declared in this source file and not in a header.
QM_TEST_MAIN(TestQuestions)
#include "tst_questions.moc"
