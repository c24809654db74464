// What one row is worth in every place that reads the company file, in dollars and in euros,
// and what a change of settings moves.
//
// A dollar company is made as a user makes one: the new company file (File > New Company's
// code), the currency table (euros at 1.25 dollars, pounds at 1.50, typed rates), the setup
// assistant's accounts (its basic set, "Default Bank Account" among them, and presets, kept in
// no currency), accounts saved by the account window with "None Specified" ("none") or in a
// currency (a bank in each currency, the dollar one with an opening balance of 2,447.47, an
// income and an expense account in euros, an asset account "Equipment" in none), and accounts
// made by an import picker's New Account... (the account window opened for the row, OK pressed).
//
// Then every writer that runs without a window on screen, or with one offscreen, books one row
// into the Euro Bank: the register (its entry row typed and saved), the transaction window, a
// bill paid by Pay Bills (OpenItems::pay), a received payment of the sync exchange
// (SyncImport::writeTransfers), a recurring item's occurrence (RecurringCreate::write), IIF and
// QIF files, delimited text (parsed and posted as the import window posts a file naming its accounts)
// and a pasted statement (PayPalImport parse, PastedImport::writePlan). What each stored is
// listed (currency @ rate). Rows of an earlier file, stored with Currency NULL or '' and no
// rate, are copied in beside them (Equipment's rows among them, against both dollar banks, the
// euro bank and the pound bank).
//
// Each account's worth is then read by every reader, through the function its window uses:
//   balance    AccountInfo::calculateBalance, in USD and EUR
//   sidebar    AccountInfo::balanceText (the cached figure the sidebar shows), in USD and EUR
//   register   RegisterLoadJob::loadRows + RegisterBalances::sum (the account's own currency)
//   regview    the register's list as its window shows it (RegisterView, All Time): the
//              balance of its newest row; and each row's balance against the one before it and
//              the row's amount as shown, in the currency its Currency cell names, converted by
//              hand into the account's (a row whose balance is not that counts as a disagreement)
//   reghidden  the regview figure of a receivable or payable account, whose register hides its
//              balance column (it has no register figure): a difference is listed and counted apart
//              ("hidden_balance_differences"), not among the disagreements
//   totals     TotalsBarJob's figures (the bar under a register; the account's own currency)
//   report     Reports::load + drawReport: the amount drawn beside the account in the balance
//              sheet (balance accounts) or the profit and loss (income, expenses), USD and EUR
//   cashflow   the cash flows' "Cash at end of period" and "Net Income" (it names no account):
//              beside the lines "banks and cash" and "net income", which add the accounts'
//              figures to the cent (a total may round the sum instead: half a cent an account)
//   overview   OverviewJob::compute, the change over ten years (the default currency; banks,
//              cash, credit cards, income and expenses)
//   chart      ChartSeries::load, the columns summed (income and expenses; default currency)
//   export     AccountExport::readRows, the values summed (the account's own currency)
//              (overview and export show what the rows add: compared with the rule less the
//              account's opening balance)
//   yearstart  FiscalYearSplit::computeYearStartBalances: the opening of the year after the
//              rows' year (the account's own currency)
// beside "rule": the account's opening balance (in the currency it keeps) and rows summed in
// each currency, each row's currency named by CurrencyRates::currencyOfRow (the one rule every
// reader is to follow) and converted as the program converts (the table's rate, or the row's
// own with the per-item option). A figure agrees when it is the rule's in its currency to the
// cent (signs differ by reader and are not compared); a line whose rule is not the same worth in
// both currencies at the table's rate (EUR x 1.25 == USD; a row stored at a rate of its own that
// is not the table's) counts as one disagreement too, as does a reader that shows no figure for
// an account. The rule is checked in turn against a sum by hand ("hand": the same rows, each
// converted here, a row in the default currency or in one the table lacks at 1 whatever rate it
// stores), and after a change against what the change may move ("predicted": the sum by hand
// of the rows and accounts as they were before it, changed only as the change says).
//
// Then, each followed by a full read and its checks, and the figures it moved listed:
//   1. Equipment (rows of an earlier file against the dollar banks) saved in euros in the
//      account window, its question answered with Save: no figure of any account moves;
//   2. US Bank (an opening balance, a row without a currency) saved in euros the same way:
//      only its opening balance is read in euros;
//   3. two new transactions in the transaction window, their To account typed (not preset):
//      100.00 into the Euro Bank, stored in euros, and 40.00 into the Pound Bank, in pounds;
//   4. Remove Currency of the pound, used (an account, rows at its rate), through the
//      currencies page, its question answered with Remove: what was in pounds counts as
//      dollars, the amounts as typed;
//   5. Remove Currency of a franc added and never used: nothing moves;
//   6. Set as Default: euros, then dollars again (DefaultCurrencyChange, as the currencies page
//      runs it): nothing moves.
// Last, a table of every account's worth in the sidebar, register, totals bar, balance sheet
// and profit and loss, before and after each change (only what moved is shown after the first
// column).
//
// With --earlier PATH, the same is done on a copy of PATH, an earlier file (a generated file
// whose every Transactions.Currency and Accounts.Currency is NULL): euros at 1.25 and pounds at
// 1.50 added, a Euro Bank and a Pound Bank saved in the account window, then the six changes
// on its first asset account with rows against banks, its largest bank with an opening balance
// and the two new banks; its tables list only lines that disagree, and its worth table only the
// accounts whose figures moved.
//
// Prints the writers, a table per pass, the changed figures, "<figure> <value> <unit>" lines and
// last "disagreements N count" (every pass). Makes its own company in a temporary folder.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_row_worth [--rows] [--lines] [--earlier PATH]
//     --rows   also lists the stored rows (currency, rate) after the writers and every change
//     --lines  also prints every text the reports draw
#include "BenchSupport.h"
#include "TestSupport.h"

#include "accounts/AccountWindow.h"
#include "app/CompanyFile.h"
#include "accounts/AccountWindows.h"
#include "register/AccountRegisterWindow.h"
#include "bills/BillWindow.h"
#include "bills/BillWindows.h"
#include "bills/OpenItems.h"
#include "charts/ChartSeries.h"
#include "company/CompanySettingsWindow.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/MoneyField.h"
#include "controls/SelectAllEditField.h"
#include "entry/SplitLineList.h"
#include "entry/TransactionWindow.h"
#include "export/AccountExport.h"
#include "import/DelimitedImport.h"
#include "import/DelimitedText.h"
#include "import/ImportFileWindows.h"
#include "import/PastedStatementImport.h"
#include "import/PayPalImport.h"
#include "mainwindow/OverviewJob.h"
#include "mainwindow/TotalsBarView.h"
#include "model/AccountForRow.h"
#include "model/AccountInfo.h"
#include "model/BalanceRebuild.h"
#include "model/CurrencyRates.h"
#include "model/DefaultCurrencyChange.h"
#include "model/FiscalYearSplit.h"
#include "model/Globals.h"
#include "model/TransactionWriter.h"
#include "model/ValueText.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "recurring/RecurringCreate.h"
#include "register/RegisterBalanceJob.h"
#include "register/RegisterLoadJob.h"
#include "register/RegisterModel.h"
#include "register/RegisterView.h"
#include "reports/ReportEngine.h"
#include "sync/SyncImport.h"
#include "sync/SyncProtocol.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>

using Bench::figure;

namespace {

const QString kDollar = QStringLiteral("CU-1111");
const QString kEuro = QStringLiteral("200000");
const QString kPound = QStringLiteral("300000");
constexpr double kEuroRate = 1.25;
constexpr double kPoundRate = 1.50;
// Every row is dated in the year before the clock's; the year-start reader gives the opening
// of the clock's year, which every row counts in.
const QDate kRowDay(2025, 3, 14);
const QDateTime kRowMoment(kRowDay, QTime(0, 0));
constexpr qint64 kNextYear = 2026;
const QDateTime kClock(QDate(2026, 6, 15), QTime(10, 30));

double cents(double v) { return std::round(v * 100) / 100; }
QString money(double v) { return QString::number(v, 'f', 2); }

QString codeOf(const QString& currency)
{
    return currency == kEuro ? QStringLiteral("EUR") : currency == kPound ? QStringLiteral("GBP") : QStringLiteral("USD");
}
double dollarsPer(const QString& code)
{
    return code == QLatin1String("EUR") ? kEuroRate : code == QLatin1String("GBP") ? kPoundRate : 1.0;
}

// ---- the company ---------------------------------------------------------------------------

struct Account {
    qint64 id = 0;
    QString name;
    qint64 type = 0;
    QString kind; // how it was made
};
std::vector<Account> g_accounts;

const Account* accountNamed(const QString& name)
{
    for (const Account& a : g_accounts)
        if (a.name == name)
            return &a;
    return nullptr;
}
qint64 idOf(const QString& name)
{
    const Account* a = accountNamed(name);
    return a ? a->id : 0;
}

qint64 storedAccountID(const QString& name) { return Globals::accountIDForName(name); }

void note(const QString& name, const QString& kind)
{
    const qint64 id = storedAccountID(name);
    if (id <= 0) {
        std::fprintf(stderr, "account %s was not made\n", qPrintable(name));
        return;
    }
    Account a;
    a.id = id;
    a.name = name;
    a.type = AccountInfo(id).accountType();
    a.kind = kind;
    g_accounts.push_back(a);
}

// The account window as the user fills it: name, type, currency row ("none" for None
// Specified), an opening date before every row and the opening balance when there is one; OK.
bool saveInAccountWindow(const QString& name, qint64 type, const QString& currency, const QString& opening = QString())
{
    AccountWindow w;
    w.loadAccountTypes();
    w.loadBlankAccount();
    w.accountNameField()->setText(name);
    w.selectType(type);
    LocalizedPopupMenu* currencies = w.currencyPopup();
    for (int i = 0; i < currencies->listCount(); ++i)
        if (currencies->rowTag(i).toString() == currency)
            currencies->setListIndex(i);
    w.openingDateField()->setText(QStringLiteral("1/1/2020"));
    if (!opening.isEmpty())
        w.openingBalanceField()->setText(opening);
    return w.onOkClicked();
}

// An import picker's New Account...: the account window opened for the row's account, as
// SelectAccountDialog opens it, and OK pressed as soon as it shows.
bool saveFromImportPicker(const QString& name, qint64 type)
{
    AccountWindow editor;
    AccountForRow row;
    row.type = type;
    row.openingDate = kRowDay;
    QTimer::singleShot(0, &editor, [&editor] { editor.okButton()->click(); });
    return editor.showModal(name, row) > 0;
}

// A row of the currency table, its rate typed.
QStringList currencyRow(const QString& id, const char* symbol, const char* tag, double rate)
{
    return QStringList{id, QString::fromUtf8(symbol), QString::fromLatin1(tag), ValueText::storedNumberText(rate),
                       QStringLiteral("0"), QString(), QString()};
}

// The currency table: dollars (default), euros at 1.25, pounds at 1.50, typed rates.
bool setUpCurrencies()
{
    CurrencyRates::setCurrenciesAndDefault({currencyRow(kDollar, "$", "USD", 1.0), currencyRow(kEuro, "\u20ac", "EUR", kEuroRate),
                                            currencyRow(kPound, "\u00a3", "GBP", kPoundRate)},
                                           kDollar);
    CurrencyRates::setCurrenciesEnabled(true);
    CurrencyRates::setRateSource(2);
    return CurrencyRates::saveCurrencies();
}

bool makeCompany(const QString& path)
{
    // The new company file, made and opened as File > New Company makes it.
    if (!App().loadCompanyFile(path, false, false) || !Db::isOpen()) {
        std::fprintf(stderr, "could not make the company file %s\n", qPrintable(path));
        return false;
    }
    if (!setUpCurrencies())
        return false;
    Globals::writeCompanySetting(QStringLiteral("UseAccountsPayable"), true);

    // The setup assistant's accounts: its basic set and its income and expense presets.
    CompanySettingsWindow* assistant = CompanySettingsWindow::instance();
    assistant->isSetupAssistant = true;
    assistant->addBasicAccounts();
    assistant->loadPresetSets();
    assistant->addPresetAccounts();
    assistant->isFinished = true;
    assistant->close();
    delete assistant;
    note(QStringLiteral("Sales Income"), QStringLiteral("setup assistant"));
    note(QStringLiteral("Bank Service Charges"), QStringLiteral("setup assistant"));
    note(QStringLiteral("Default Bank Account"), QStringLiteral("setup assistant"));

    // The banks, saved by the account window in their currencies.
    bool ok = saveInAccountWindow(QStringLiteral("US Bank"), 0, kDollar, QStringLiteral("2,447.47")) &&
              saveInAccountWindow(QStringLiteral("Euro Bank"), 0, kEuro) &&
              saveInAccountWindow(QStringLiteral("Pound Bank"), 0, kPound);
    // Income and expenses saved with "None Specified", kept in euros, and made by a picker.
    ok = ok && saveInAccountWindow(QStringLiteral("Window Income"), 3, QStringLiteral("none")) &&
         saveInAccountWindow(QStringLiteral("Window Expense"), 4, QStringLiteral("none")) &&
         saveInAccountWindow(QStringLiteral("Euro Income"), 3, kEuro) &&
         saveInAccountWindow(QStringLiteral("Euro Expense"), 4, kEuro) &&
         saveInAccountWindow(QStringLiteral("Equipment"), 7, QStringLiteral("none")) &&
         saveFromImportPicker(QStringLiteral("Picked Income"), 3) &&
         saveFromImportPicker(QStringLiteral("Picked Expense"), 4);
    if (!ok) {
        std::fprintf(stderr, "an account window did not store its account: %s\n",
                     qPrintable(TestEnv::prompter().messages().join(QStringLiteral(" | "))));
        return false;
    }
    note(QStringLiteral("US Bank"), QStringLiteral("window, USD, opening 2,447.47"));
    note(QStringLiteral("Euro Bank"), QStringLiteral("window, EUR"));
    note(QStringLiteral("Pound Bank"), QStringLiteral("window, GBP"));
    note(QStringLiteral("Window Income"), QStringLiteral("window, none"));
    note(QStringLiteral("Window Expense"), QStringLiteral("window, none"));
    note(QStringLiteral("Euro Income"), QStringLiteral("window, EUR"));
    note(QStringLiteral("Euro Expense"), QStringLiteral("window, EUR"));
    note(QStringLiteral("Equipment"), QStringLiteral("window, none"));
    note(QStringLiteral("Picked Income"), QStringLiteral("import picker"));
    note(QStringLiteral("Picked Expense"), QStringLiteral("import picker"));
    Globals::waitForBalanceWorkers();
    return true;
}

// ---- the writers ---------------------------------------------------------------------------

struct WriterRun {
    QString writer;
    QString other; // the account on the other side
    double amount = 0;
    bool ok = false;
    QString why;
    QStringList stored;   // each row written: "currency @ rate" as stored
    int withoutCurrency = 0; // rows stored without a currency of the table
    int withoutRate = 0;     // rows stored without a rate above 0
};
std::vector<WriterRun> g_writers;

// What the rows after `after` store: their currency and rate.
void noteStored(WriterRun& run, qint64 after)
{
    const CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    SQLite::Statement q(Db::conn(), "SELECT Currency, ExchangeRate FROM Transactions WHERE ID > ? ORDER BY ID");
    q.bind(1, static_cast<int64_t>(after));
    while (q.executeStep()) {
        const QString currency = q.getColumn(0).isNull() ? QStringLiteral("NULL") : Db::readText(q.getColumn(0));
        const double rate = CurrencyRates::readRate(q.getColumn(1));
        bool known = false;
        for (const QStringList& row : table)
            known = known || row.value(0) == currency;
        run.withoutCurrency += known ? 0 : 1;
        run.withoutRate += rate > 0 ? 0 : 1;
        run.stored << QStringLiteral("%1 @ %2")
                          .arg(known ? codeOf(currency) : currency.isEmpty() ? QStringLiteral("''") : currency,
                               q.getColumn(1).isNull() ? QStringLiteral("NULL") : QString::number(rate));
    }
}

QString tagged(const char* tag, const QString& value)
{
    const QString t = QStringLiteral("</%1/>").arg(QLatin1String(tag));
    return t + value + t;
}

QString fileWith(const char* suffix, const QByteArray& bytes) { return TestEnv::newFile(QString::fromLatin1(suffix), bytes); }

qint64 lastRowID() { return Db::conn().execAndGet("SELECT COALESCE(MAX(ID), 0) FROM Transactions").getInt64(); }

// Runs one writer; it books `amount` between the Euro Bank and `other`.
void write(const char* writer, const QString& other, double amount, const std::function<QString()>& body)
{
    WriterRun run;
    run.writer = QString::fromLatin1(writer);
    run.other = other;
    run.amount = amount;
    TestEnv::prompter().reset();
    const qint64 before = lastRowID();
    QString why;
    try {
        why = body();
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
    }
    Globals::waitForBalanceWorkers();
    if (why.isEmpty() && lastRowID() == before)
        why = QStringLiteral("no row stored; asked: ") + TestEnv::prompter().messages().join(QStringLiteral(" | "));
    run.ok = why.isEmpty();
    run.why = why;
    noteStored(run, before);
    g_writers.push_back(run);
}

void runWriters()
{
    const qint64 bank = idOf(QStringLiteral("Euro Bank"));
    const QDateTime now = Clock::instance().now();

    // The register (the Euro Bank's register, offscreen): a payment typed in its entry row and
    // saved as the user saves it.
    write("register", QStringLiteral("Bank Service Charges"), 100, [&]() -> QString {
        RegisterView list;
        list.resize(900, 500);
        list.show();
        bool shown = false;
        QObject::connect(&list, &RegisterView::balancesShown, [&shown] { shown = true; });
        list.setUpForAccount(bank);
        list.loadAccount(bank, true, false);
        if (!Bench::waitFor([&] { return shown && list.model()->rowOfTransaction(-1) >= 0; }, 10000))
            return QStringLiteral("the register did not load");
        const int blank = list.model()->rowOfTransaction(-1);
        list.setListIndex(blank);
        list.openCellEditor(-1, blank, RegisterColumns::Date, false);
        list.takeEditorText(ValueText::formatDate(kRowMoment), -1);
        list.openCellEditor(-1, blank, RegisterColumns::Account, false);
        list.takeEditorText(QStringLiteral("Bank Service Charges"), idOf(QStringLiteral("Bank Service Charges")));
        list.openCellEditor(-1, blank, RegisterColumns::Amount5, false);
        list.takeEditorText(QStringLiteral("100.00"), -1);
        TestEnv::prompter().answers = {QStringLiteral("OK")};
        const bool saved = list.saveRow(false, true);
        Bench::waitFor([] { return false; }, 300);
        return saved ? QString() : QStringLiteral("not saved: ") + TestEnv::prompter().messages().join(QStringLiteral(" | "));
    });

    // The transaction window (offscreen) on the Euro Bank: one line from Euro Income.
    write("transaction window", QStringLiteral("Euro Income"), 110, [&]() -> QString {
        TransactionWindow w;
        w.loadBlankTransaction(false);
        w.loadToAccountMenu(bank);
        w.dateField->setText(ValueText::formatDate(kRowMoment));
        const auto type = [&w](int column, const QString& text, qint64 id) {
            while (w.lineList->listCount() <= 0)
                w.lineList->addBlankLine(true);
            w.lineList->currentEditRow = 0;
            w.lineList->currentEditColumn = column;
            w.lineList->takeEditorText(text, id);
        };
        const qint64 income = idOf(QStringLiteral("Euro Income"));
        type(SplitLineList::ColAccount, QStringLiteral("x"), income);
        w.lineList->setCellText(0, SplitLineList::ColAccount, Globals::accountNameOf(income));
        type(SplitLineList::ColAmount, QStringLiteral("110.00"), -1);
        TestEnv::prompter().answers = {QStringLiteral("OK")};
        return w.saveTransaction(false) ? QString()
                                        : QStringLiteral("not saved: ") +
                                              TestEnv::prompter().messages().join(QStringLiteral(" | "));
    });

    // A bill (the bill window, offscreen) for Window Expense, paid from the Euro Bank as the
    // pay window pays it (OpenItems::pay).
    write("bill + Pay Bills", QStringLiteral("Window Expense"), 20, [&]() -> QString {
        Globals::openBillWindow(6);
        QPointer<BillWindow> w = BillWindow::current();
        if (!w)
            return QStringLiteral("no bill window");
        w->dateField->setText(ValueText::formatDate(kRowMoment));
        w->accountCombo->setEditText(QStringLiteral("Window Expense"));
        w->amountField->setText(QStringLiteral("20.00"));
        TestEnv::prompter().answers = {QStringLiteral("OK")};
        const qint64 before = lastRowID();
        if (!w->save())
            return QStringLiteral("the bill was not saved: ") + TestEnv::prompter().messages().join(QStringLiteral(" | "));
        if (w) {
            w->close();
            delete w.data();
        }
        const qint64 bill = lastRowID();
        if (bill == before)
            return QStringLiteral("no bill stored");
        OpenItems::PayItem item;
        item.id = bill;
        item.listedOther = idOf(QStringLiteral("Window Expense"));
        OpenItems::PayOutcome out;
        if (!Db::runWrite([&] { out = OpenItems::pay(6, bank, QString(), {item}); }))
            return QStringLiteral("paying failed");
        for (const qint64 id : {bank, idOf(QStringLiteral("Window Expense"))})
            AccountInfo(id).calculateBalance(0, {}, {}, {}, false, QString(), -2);
        return out.written.isEmpty() ? QStringLiteral("nothing paid") : QString();
    });

    // A received payment of the sync exchange (SyncImport::writeTransfers, as the sync client
    // posts what it received): money from Picked Income, without a currency of its own.
    write("received payment (sync)", QStringLiteral("Picked Income"), 30, [&]() -> QString {
        const SyncProtocol::TransferItem item = SyncProtocol::readTransferItem(
            tagged("ID", QStringLiteral("P1")) + tagged("AMOUNT", QStringLiteral("30.00")) +
            tagged("SQLDATE", kRowDay.toString(Qt::ISODate)));
        const SyncImport::TransferOutcome out =
            SyncImport::writeTransfers({{item, idOf(QStringLiteral("Picked Income")), 1}}, bank, now, now);
        return out.ok && out.written == 1 ? QString() : QStringLiteral("not written");
    });

    // A recurring item from the Euro Bank to Euro Expense, posted as a due occurrence.
    write("recurring item", QStringLiteral("Euro Expense"), 40, [&]() -> QString {
        qint64 item = 0;
        if (!Db::runWrite([&] {
                SQLite::Statement ins(Db::conn(),
                                      "INSERT INTO RecurringTransactions (AccountFrom, AccountTo, Amount) VALUES (?, ?, ?)");
                ins.bind(1, static_cast<int64_t>(bank));
                ins.bind(2, static_cast<int64_t>(idOf(QStringLiteral("Euro Expense"))));
                ins.bind(3, 40.0);
                ins.exec();
                item = Db::conn().getLastInsertRowid();
            }))
            return QStringLiteral("the recurring item was not stored");
        RecurringCreate::Result result;
        return RecurringCreate::write({{item, kRowMoment, 40}}, result) ? QString() : QStringLiteral("not posted");
    });

    // An IIF file: a deposit from Window Income.
    write("IIF import", QStringLiteral("Window Income"), 50, [&]() -> QString {
        const QByteArray day = ValueText::formatDate(kRowMoment).toUtf8();
        const QString path = fileWith(".iif", "!TRNS\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n!SPL\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n"
                                              "!ENDTRNS\nTRNS\tDEPOSIT\t" + day + "\tEuro Bank\t50.00\n"
                                              "SPL\tDEPOSIT\t" + day + "\tWindow Income\t-50.00\nENDTRNS\n");
        TestEnv::prompter().answers = {QStringLiteral("OK")};
        ValueText::importQuickBooksFile(path, QString());
        return TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Imported 1 transaction"))
                   ? QString()
                   : TestEnv::prompter().messages().join(QStringLiteral(" | "));
    });

    // A QIF file picked for the Euro Bank: a payment to Picked Expense.
    write("QIF import", QStringLiteral("Picked Expense"), 60, [&]() -> QString {
        Globals::openers().pickImportAccount = [bank](qint64) { return bank; };
        const QByteArray day = ValueText::formatDate(kRowMoment).toUtf8();
        const QString path = fileWith(".qif", "!Type:Bank\nD" + day + "\nT-60.00\nPAnn Lee\nLPicked Expense\n^\n");
        TestEnv::prompter().answers = {QStringLiteral("OK")};
        ValueText::importQIFFile(path);
        return TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Imported 1 transaction"))
                   ? QString()
                   : TestEnv::prompter().messages().join(QStringLiteral(" | "));
    });

    // Delimited text: a row into the Euro Bank from Euro Income, its accounts named by columns
    // and no currency picked, as the import window then posts it (each row in the currency its
    // accounts name).
    write("delimited import", QStringLiteral("Euro Income"), 70, [&]() -> QString {
        const QString csv = ValueText::formatDate(kRowMoment) + QStringLiteral(",Euro Bank,Euro Income,70.00\n");
        DelimitedImport::Labelled l;
        l.table = std::make_shared<DelimitedTable>(ValueText::splitDelimited(
            csv.toUtf8(), {false, false, true, false, false}, QString(), false, QStringLiteral("\""), 0));
        l.qualifierMode = 0;
        l.headings = {QStringLiteral("Date"), QStringLiteral("Account To"), QStringLiteral("Account From"),
                      QStringLiteral("Amount")};
        DelimitedImport::TransactionOptions options;
        options.now = now;
        DelimitedImport::TransactionScan scan = DelimitedImport::scanTransactions(l, options);
        DelimitedImport::checkDates(scan, options.dateOrder);
        const DelimitedImport::Outcome out = DelimitedImport::writeTransactions(l, options, scan.accounts);
        for (const qint64 id : out.touchedAccounts)
            AccountInfo(id).calculateBalance(0, {}, {}, {}, false, QString(), -2);
        return out.ok && out.written == 1 ? QString() : QStringLiteral("not written");
    });

    // A pasted PayPal statement: 80.00 from Window Income with a fee of 3.00 to Bank Service
    // Charges, parsed and posted as the paste window posts it.
    write("pasted statement", QStringLiteral("Window Income"), 80, [&]() -> QString {
        const PayPalImport::PastedRows pasted =
            PayPalImport::splitRows(QStringLiteral("Date\tName\tGross\tFee\tNet\n") +
                                    QLocale(QLocale::English).toString(kRowDay, QStringLiteral("MMM d, yyyy")) +
                                    QStringLiteral("\tAnn Lee\t$80.00\t-$3.00\t$77.00\n"));
        PayPalImport::Columns columns;
        columns.date = 0;
        columns.payee = 1;
        columns.gross = 2;
        columns.fee = 3;
        QVector<PayPalImport::BadCell> bad;
        PastedImport::Plan plan;
        plan.bank = bank;
        plan.income = idOf(QStringLiteral("Window Income"));
        plan.fees = idOf(QStringLiteral("Bank Service Charges"));
        plan.payments = PayPalImport::payments(pasted.rows, columns, Clock::instance().today(), &bad);
        if (plan.payments.size() != 1)
            return QStringLiteral("the paste gave %1 payments").arg(plan.payments.size());
        PastedImport::WriteResult result;
        Db::WriteError error;
        if (!PastedImport::writePlan(plan, result, error))
            return QStringLiteral("not written");
        for (const qint64 id : {plan.bank, plan.income, plan.fees})
            AccountInfo(id).calculateBalance(0, {}, {}, {}, false, QString(), -2);
        return QString();
    });
}

// Rows of an earlier file (or another program): Currency NULL or '', ExchangeRate NULL.
void copyEarlierRows()
{
    struct Old {
        const char* from;
        const char* to;
        double amount;
        bool emptyText; // '' rather than NULL
    };
    const Old rows[] = {
        {"Sales Income", "Euro Bank", 90, false},  {"Euro Bank", "Picked Expense", 9, false},
        {"Euro Income", "Euro Bank", 15, true},    {"Window Income", "US Bank", 25, false},
        {"Pound Bank", "Window Expense", 12, true}, {"Euro Bank", "Euro Expense", 7, false},
        // Equipment's: against both dollar banks, the euro bank and the pound bank
        {"Equipment", "US Bank", 200, false},      {"Default Bank Account", "Equipment", 80, true},
        {"Default Bank Account", "US Bank", 60, false}, {"Equipment", "Euro Bank", 40, false},
        {"Equipment", "Pound Bank", 30, false},
    };
    Db::runWrite([&] {
        SQLite::Statement ins(Db::conn(), "INSERT INTO Transactions (DateCreated, FiscalYear, Amount, AccountTo, "
                                          "AccountFrom, Currency, ExchangeRate, TransactionAttachedTo) "
                                          "VALUES (?, ?, ?, ?, ?, ?, NULL, 0)");
        for (const Old& r : rows) {
            ins.reset();
            Db::bindDate(ins, 1, kRowMoment);
            ins.bind(2, static_cast<int64_t>(kRowDay.year()));
            ins.bind(3, r.amount);
            ins.bind(4, static_cast<int64_t>(idOf(QString::fromLatin1(r.to))));
            ins.bind(5, static_cast<int64_t>(idOf(QString::fromLatin1(r.from))));
            if (r.emptyText)
                ins.bind(6, "");
            else
                ins.bind(6);
            ins.exec();
        }
        // Another program's rows: every cached balance is computed again.
        Db::conn().exec("UPDATE Accounts SET CurrentBalance = 0");
    });
}

// ---- the readers ---------------------------------------------------------------------------

// What a report draws, by line.
class RecordingGraphics : public Reports::Graphics {
public:
    int width() const override { return 705; }
    int height() const override { return 100000; }
    void setColor(const QColor&) override {}
    void setTextSize(int) override {}
    void setBold(bool) override {}
    void drawString(const QString& t, double x, double y) override { m_texts.append({t, x, y}); }
    void drawLine(int, int, int, int) override {}
    void fillRect(int, int, int, int) override {}
    int stringWidth(const QString& t) override { return int(t.size()) * 7; }

    // The amount drawn furthest right on the line of `label` (the account's name as drawn,
    // its type word after it or not), when there is one.
    std::optional<double> amountBeside(const QString& label) const
    {
        for (const Text& l : m_texts) {
            const QString t = l.text.trimmed();
            if (t != label && !t.startsWith(label + QLatin1Char(' ')))
                continue;
            std::optional<double> found;
            double x = -1;
            for (const Text& a : m_texts)
                if (a.y == l.y && a.x > l.x && a.x > x) {
                    bool whole = false;
                    const double v = ValueText::readNumber(a.text, &whole);
                    if (whole) {
                        found = v;
                        x = a.x;
                    }
                }
            if (found)
                return found;
        }
        return std::nullopt;
    }
    void print(const char* title) const
    {
        std::printf("--- %s\n", title);
        for (const Text& t : m_texts)
            std::printf("  %6.0f %6.0f  %s\n", t.y, t.x, qPrintable(t.text));
    }

private:
    struct Text {
        QString text;
        double x, y;
    };
    QList<Text> m_texts;
};

bool g_printLines = false;

RecordingGraphics drawn(Reports::Kind kind, const QString& currency)
{
    Reports::Options o;
    o.reportType = kind;
    // The balance sheet is as of its start date; the others span every row's year.
    o.startDate = QDateTime(kind == Reports::BalanceSheet ? QDate(2026, 12, 31) : QDate(2019, 1, 1), QTime(0, 0));
    o.stopDate = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
    o.displayedCurrency = currency;
    RecordingGraphics g;
    Reports::Data d = Reports::load(o);
    // A read refused by a lock is read again, as the window reads it again.
    for (int attempt = 0; !d.error.isEmpty() && attempt < 20; ++attempt) {
        TestEnv::figuresSettled();
        Bench::waitFor([] { return false; }, 100);
        d = Reports::load(o);
    }
    if (!d.error.isEmpty())
        std::fprintf(stderr, "report %lld: %s\n", static_cast<long long>(kind), qPrintable(d.error));
    Reports::drawReport(o, d, g, false);
    if (g_printLines)
        g.print(qPrintable(QStringLiteral("report %1 in %2").arg(kind).arg(codeOf(currency))));
    return g;
}

// A figure of one reader, in the currency it names.
struct Reading {
    QString code; // USD, EUR or GBP
    double value = 0;
};
using Readings = std::map<QString, std::vector<Reading>>; // by reader

double number(const QString& text) { return ValueText::readNumber(text); }

bool isBalanceAccount(qint64 type) { return type != 3 && type != 4; }
bool isCash(qint64 type) { return type == 0 || type == 1; } // what the cash flows count as cash

// What the rule and the sum by hand read of the accounts: the Currency each stores, its
// opening balance and start date.
struct StoredAccount {
    qint64 type = 0;
    QString currency;
    QString own; // the currency it keeps: its Currency when that names one, else the default
    double opening = 0;
    QDate start;
};
std::map<qint64, StoredAccount> storedAccounts()
{
    std::map<qint64, StoredAccount> out;
    SQLite::Statement q(Db::conn(), "SELECT ID, Type, Currency, StartingBalance, StartDate FROM Accounts");
    while (q.executeStep()) {
        StoredAccount& a = out[q.getColumn(0).getInt64()];
        a.type = q.getColumn(1).getInt64();
        a.currency = Db::readText(q.getColumn(2));
        a.opening = q.getColumn(3).getDouble();
        a.start = q.getColumn(4).isNull() ? QDate() : Db::readDate(q.getColumn(4)).date();
        a.own = CurrencyRates::currencyOfRow(QString(), a.currency, QString());
    }
    return out;
}

// The rule: the account's opening balance, in the currency it keeps, and every row of the
// account (of a balance account, none dated before its start date), its currency named by
// CurrencyRates::currencyOfRow, converted at the table's rate (its own rate with the per-item
// option) into `target`.
double ruleFigure(const Account& a, const QString& target, const std::map<qint64, StoredAccount>& accounts)
{
    const auto currencyOf = [&accounts](qint64 id) {
        const auto it = accounts.find(id);
        return it == accounts.end() ? QString() : it->second.currency;
    };
    const StoredAccount& self = accounts.at(a.id);
    const bool balance = isBalanceAccount(a.type);
    SQLite::Statement q(Db::conn(), "SELECT AccountFrom, AccountTo, Amount, Currency, ExchangeRate, DateCreated "
                                    "FROM Transactions WHERE AccountFrom = ?1 OR AccountTo = ?1");
    q.bind(1, static_cast<int64_t>(a.id));
    double sum = 0;
    while (q.executeStep()) {
        const qint64 from = q.getColumn(0).getInt64(), to = q.getColumn(1).getInt64();
        if (from == to)
            continue;
        if (balance && self.start.isValid() && Db::readDate(q.getColumn(5)).date() < self.start)
            continue;
        const QString currency =
            CurrencyRates::currencyOfRow(Db::readText(q.getColumn(3)), currencyOf(from), currencyOf(to));
        const double amount = CurrencyRates::convertAmount(q.getColumn(2).getDouble(), currency, target,
                                                           CurrencyRates::readRate(q.getColumn(4)));
        sum += to == a.id ? amount : -amount;
    }
    double opening = 0;
    if (balance && self.opening != 0)
        opening = CurrencyRates::convertAmount(self.opening, self.own, target, 0);
    return sum * AccountInfo::balanceSign(a.type) + opening;
}

double registerFigure(const Account& a)
{
    RegisterLoadJob job(nullptr);
    job.viewedAccountID = a.id;
    job.viewedAccountType = a.type;
    job.fiscalYear = 0;
    job.displayOrder = 0;
    job.referenceMoment = QDateTime(Clock::instance().today(), QTime(1, 0));
    job.rowPreferences = RegisterRows::RowPrefs::current();
    job.prepareStart();
    job.loadRows();
    std::vector<LoadedBalanceRow> rows = job.takeBalanceRows();
    const double opening = AccountInfo(a.id).startingBalance(QString(), 0);
    RegisterBalances::sum(rows, opening, 0);
    double last = opening;
    for (const LoadedBalanceRow& r : rows)
        if (r.isBold)
            last = r.balance;
    return last;
}

// The totals bar's worker, run here on this thread.
class TotalsReader : public TotalsBarJob {
public:
    QString read(qint64 account)
    {
        slotKinds = QVector<qint64>(kSlots, 0);
        slotFigures = QStringList();
        for (int i = 0; i < kSlots; ++i)
            slotFigures << QString();
        totalsAccountID = account;
        visibleSlotCount = 0;
        work();
        return slotFigures.value(0);
    }
};

std::map<qint64, double> overviewFigures()
{
    // As the pane does, a run another program's lock refused is read again once the file is
    // free (here: the program's own figure workers, which the wait before the readers settles).
    for (int attempt = 0;; ++attempt) {
        OverviewJob job;
        job.daysBack = 3650;
        job.prepareStart();
        job.compute();
        std::map<qint64, double> out;
        if (job.errorMessage.isEmpty()) {
            for (auto it = job.accountBalances->constBegin(); it != job.accountBalances->constEnd(); ++it)
                out[it.key()] = it.value().balance;
            return out;
        }
        if (attempt == 20) {
            std::fprintf(stderr, "overview: %s\n", qPrintable(job.errorMessage));
            return out;
        }
        TestEnv::figuresSettled();
        Bench::waitFor([] { return false; }, 100);
    }
}

std::optional<double> chartFigure(const Account& a)
{
    ChartSeries::ChartData d;
    d.chartChoice = QVariant(a.id);
    d.chartAccountType = ChartSeries::accountTypeFor(d.chartChoice);
    d.displayMode = ChartSeries::CalendarYear;
    QString error;
    const CurrencyRates::Snapshot rates;
    ChartSeries::Outcome outcome = ChartSeries::load(d, ChartSeries::readInput(), rates, {}, error);
    for (int attempt = 0; (outcome == ChartSeries::Outcome::Busy || outcome == ChartSeries::Outcome::RolledBack) &&
                          attempt < 20;
         ++attempt) {
        TestEnv::figuresSettled();
        outcome = ChartSeries::load(d, ChartSeries::readInput(), rates, {}, error);
    }
    if (outcome != ChartSeries::Outcome::Done) {
        std::fprintf(stderr, "chart of %s: %s\n", qPrintable(a.name), qPrintable(error));
        return std::nullopt;
    }
    double sum = 0;
    for (double v : d.firstAmounts)
        sum += v;
    return sum;
}

double exportFigure(const Account& a)
{
    AccountExport::Rows rows;
    AccountExport::readRows(a.id, {}, {}, CurrencyRates::Snapshot(), rows);
    double sum = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        sum += rows.row(i).value;
    return sum;
}

double yearStartFigure(const Account& a)
{
    const FiscalYearSplit::YearStartBalanceSet set = FiscalYearSplit::computeYearStartBalances({a.id});
    return set.accounts.empty() ? 0 : FiscalYearSplit::yearStartBalanceFromText(set.accounts.front().yearStartText, kNextYear);
}

// ---- the sum by hand -------------------------------------------------------------------------

const QString kFranc = QStringLiteral("400000");
constexpr double kFrancRate = 1.10;

// One unit of `currency` in dollars as the sum by hand counts it (the default is the dollar
// whenever it sums): the dollar, and an ID the table lacks, at 1 whatever rate a row stores;
// another currency at the row's own rate above 0 with the per-item option, else at the rate
// typed into the table.
double dollarsOf(const QString& currency, double rowRate)
{
    bool listed = false;
    for (const QStringList& row : CurrencyRates::currencies())
        listed = listed || row.value(0) == currency;
    if (currency == kDollar || !listed)
        return 1;
    if (CurrencyRates::usesItemRates() && rowRate > 0)
        return rowRate;
    return currency == kEuro ? kEuroRate : currency == kPound ? kPoundRate : currency == kFranc ? kFrancRate : 1;
}

double byHand(double amount, const QString& currency, double rowRate, const QString& target)
{
    if (currency == target)
        return amount;
    return amount * dollarsOf(currency, rowRate) / dollarsOf(target, 0);
}

// The rows and accounts as stored, each row's currency named by the rule.
struct HandRow {
    qint64 from = 0, to = 0;
    double amount = 0;
    QString currency;
    double rate = 0;
    QDate day;
};
struct Hand {
    std::vector<HandRow> rows;
    std::map<qint64, StoredAccount> accounts;
};

Hand readHand()
{
    Hand h;
    h.accounts = storedAccounts();
    const auto currencyOf = [&h](qint64 id) {
        const auto it = h.accounts.find(id);
        return it == h.accounts.end() ? QString() : it->second.currency;
    };
    SQLite::Statement q(Db::conn(), "SELECT AccountFrom, AccountTo, Amount, Currency, ExchangeRate, DateCreated FROM Transactions");
    while (q.executeStep()) {
        HandRow r;
        r.from = q.getColumn(0).getInt64();
        r.to = q.getColumn(1).getInt64();
        r.amount = q.getColumn(2).getDouble();
        r.currency = CurrencyRates::currencyOfRow(Db::readText(q.getColumn(3)), currencyOf(r.from), currencyOf(r.to));
        r.rate = CurrencyRates::readRate(q.getColumn(4));
        r.day = Db::readDate(q.getColumn(5)).date();
        h.rows.push_back(r);
    }
    return h;
}

// Income earned up and expenses down, as net income counts them (each reader signs them its
// own way; the tables compare figures without their sign).
double netPart(qint64 type, double v) { return type == 3 ? std::abs(v) : type == 4 ? -std::abs(v) : 0.0; }

// By line (an account's name, "banks and cash", "net income"), then by currency code (USD, EUR).
using Worths = std::map<QString, std::map<QString, double>>;

Worths handWorths(const Hand& h)
{
    std::map<qint64, std::vector<const HandRow*>> byAccount;
    for (const HandRow& r : h.rows)
        if (r.from != r.to) {
            byAccount[r.from].push_back(&r);
            byAccount[r.to].push_back(&r);
        }
    Worths w;
    for (const Account& a : g_accounts) {
        const StoredAccount& self = h.accounts.at(a.id);
        const bool balance = isBalanceAccount(a.type);
        for (const QString code : {QStringLiteral("USD"), QStringLiteral("EUR")}) {
            const QString target = code == QLatin1String("EUR") ? kEuro : kDollar;
            double sum = 0;
            for (const HandRow* r : byAccount[a.id]) {
                if (balance && self.start.isValid() && r->day < self.start)
                    continue;
                const double v = byHand(r->amount, r->currency, r->rate, target);
                sum += r->to == a.id ? v : -v;
            }
            double v = sum * AccountInfo::balanceSign(a.type);
            if (balance)
                v += byHand(self.opening, self.own, 0, target);
            w[a.name][code] = v;
            // The whole company's lines add the accounts' figures as shown, to the cent.
            if (isCash(a.type))
                w[QStringLiteral("banks and cash")][code] += cents(v);
            else if (!balance)
                w[QStringLiteral("net income")][code] += cents(netPart(a.type, v));
        }
    }
    return w;
}

// ---- the register's list as its window shows it ----------------------------------------------

struct ShownRegister {
    bool rows = true;             // the account has rows
    std::optional<double> newest; // the balance of its newest row
    QStringList faults;           // rows whose balance step is not their amount as shown
};

ShownRegister shownRegister(const Account& a, const QString& own)
{
    ShownRegister out;
    {
        SQLite::Statement any(Db::conn(), "SELECT EXISTS (SELECT 1 FROM Transactions WHERE AccountFrom = ?1 "
                                          "UNION ALL SELECT 1 FROM Transactions WHERE AccountTo = ?1)");
        any.bind(1, static_cast<int64_t>(a.id));
        out.rows = any.executeStep() && any.getColumn(0).getInt() != 0;
        if (!out.rows)
            return out;
    }
    // All Time, as the main window's year menu chooses it.
    const QScopedValueRollback allTime(FiscalYearSplit::selectedFiscalYear, qint64(-1));
    RegisterView list;
    list.resize(900, 500);
    list.show();
    bool shown = false;
    QObject::connect(&list, &RegisterView::balancesShown, [&shown] { shown = true; });
    list.setUpForAccount(a.id);
    list.loadAccount(a.id, true, false);
    if (!Bench::waitFor([&] { return shown; }, 30000)) {
        out.faults << QStringLiteral("the register did not load");
        return out;
    }
    QHash<QString, QString> currencyShownAs;
    for (const QStringList& row : CurrencyRates::currencies())
        currencyShownAs.insert(CurrencyRates::currencyDescription(row.value(0)), row.value(0));
    struct Shown {
        qint64 id;
        QDateTime date;
        double amount;
        QString amountText, currencyText;
        double balance;
    };
    std::vector<Shown> rows;
    const RegisterModel* m = list.model();
    for (int r = 0; r < m->listCount(); ++r) {
        const qint64 id = m->transactionIDAt(r);
        const QString balance = m->cellText(r, RegisterColumns::Balance);
        if (id <= 0 || balance.isEmpty())
            continue;
        const QString decrease = m->cellText(r, RegisterColumns::Amount5), increase = m->cellText(r, RegisterColumns::Amount7);
        double amount = decrease.isEmpty() ? number(increase) : -number(decrease);
        if (a.type == 2)
            amount = -amount;
        rows.push_back({id, m->rowDate(r), amount, decrease.isEmpty() ? increase : decrease,
                        m->cellText(r, RegisterColumns::Currency), number(balance)});
    }
    // Oldest first, as the balance runs.
    if (rows.size() > 1 && std::pair(rows.front().date, rows.front().id) > std::pair(rows.back().date, rows.back().id))
        std::reverse(rows.begin(), rows.end());
    // Each row's balance is the one before it and the row's amount as shown, converted by hand
    // (unrounded; a row that disagrees is named, and the balances go on from what it shows).
    double before = AccountInfo(a.id).startingBalance(QString(), 0);
    double shownBefore = before;
    SQLite::Statement rate(Db::conn(), "SELECT ExchangeRate FROM Transactions WHERE ID = ?");
    for (const Shown& r : rows) {
        const QString currency = currencyShownAs.value(r.currencyText);
        if (currency.isEmpty()) {
            out.faults << QStringLiteral("row %1 shows the currency \"%2\"").arg(r.id).arg(r.currencyText);
            before = shownBefore = r.balance;
            continue;
        }
        rate.reset();
        rate.bind(1, static_cast<int64_t>(r.id));
        const double stored = rate.executeStep() ? CurrencyRates::readRate(rate.getColumn(0)) : 0;
        const double expected = byHand(r.amount, currency, stored, own);
        before += expected;
        if (cents(before) != cents(r.balance)) {
            out.faults << QStringLiteral("row %1 shows %2 %3 (%4 %5 by hand); its balance steps %6")
                              .arg(r.id)
                              .arg(r.amountText, r.currencyText, money(expected), codeOf(own), money(r.balance - shownBefore));
            before = r.balance;
        }
        shownBefore = r.balance;
    }
    if (!rows.empty())
        out.newest = rows.back().balance;
    return out;
}

// One line of the table: an account, or a figure of the whole company (banks and cash, net
// income).
struct Line {
    QString name;
    QString kind;
    Readings readings;
    std::map<QString, double> rule; // by currency code: USD, EUR, GBP
    QStringList expected;           // the readers that must show a figure for it
    QStringList faults;             // rows of its register's list whose step is not their amount
    std::map<QString, double> opening; // its opening balance, by currency code (readers of changes)
    // A line of the whole company adds figures each rounded to the cent, or rounds their sum:
    // the two may differ by half a cent for every account added.
    double rounding = 0;
};

// Whether two figures are the same to the cent, or within `rounding`.
bool sameMoney(double a, double b, double rounding = 0) { return std::abs(cents(a) - cents(b)) <= rounding + 1e-6; }

// The readers that show what rows add (the overview's change over ten years, the export's
// rows): they are compared with the rule less the opening balance.
bool showsRowsOnly(const QString& reader)
{
    return reader == QLatin1String("overview") || reader == QLatin1String("export");
}
using Table = std::vector<Line>;

const QString kCodes[] = {QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("GBP")};
QString idOfCode(const QString& code) { return code == QLatin1String("EUR") ? kEuro : code == QLatin1String("GBP") ? kPound : kDollar; }

Table readAll()
{
    Globals::waitForBalanceWorkers();
    TestEnv::figuresSettled();
    Table t;
    const RecordingGraphics sheet[2] = {drawn(Reports::BalanceSheet, kDollar), drawn(Reports::BalanceSheet, kEuro)};
    const RecordingGraphics profit[2] = {drawn(Reports::ProfitAndLoss, kDollar), drawn(Reports::ProfitAndLoss, kEuro)};
    const RecordingGraphics flows[2] = {drawn(Reports::CashFlows, kDollar), drawn(Reports::CashFlows, kEuro)};
    const std::map<qint64, double> overview = overviewFigures();
    const std::map<qint64, StoredAccount> accounts = storedAccounts();
    const QString def = codeOf(CurrencyRates::defaultCurrency());
    Line cash{QStringLiteral("banks and cash"), QStringLiteral("sum of the bank and cash accounts"), {}, {},
              {QStringLiteral("balance"), QStringLiteral("cashflow"), QStringLiteral("overview")}};
    Line net{QStringLiteral("net income"), QStringLiteral("income less expenses"), {}, {},
             {QStringLiteral("balance"), QStringLiteral("report"), QStringLiteral("cashflow"), QStringLiteral("overview")}};
    double cashBalance[2] = {0, 0}, netBalance[2] = {0, 0}, overviewNet = 0, overviewCash = 0;
    for (const Account& a : g_accounts) {
        Line line{a.name, a.kind, {}, {}, {}};
        Readings& r = line.readings;
        const QString storedCurrency = AccountInfo(a.id).currencyID();
        const QString ownID =
            CurrencyRates::accountNamesCurrency(storedCurrency) ? storedCurrency : CurrencyRates::defaultCurrency();
        const QString own = codeOf(ownID);
        const bool balanceAccount = isBalanceAccount(a.type);
        line.expected = QStringList{QStringLiteral("balance"), QStringLiteral("register"), QStringLiteral("regview"),
                                    QStringLiteral("totals"), QStringLiteral("report"), QStringLiteral("export"),
                                    QStringLiteral("yearstart")};
        if (a.type <= 4) // the overview lists banks, cash, credit cards, income and expenses
            line.expected << QStringLiteral("overview");
        line.expected << (balanceAccount ? QStringLiteral("sidebar") : QStringLiteral("chart"));
        const auto toNet = [&a](double v) { return netPart(a.type, v); };
        for (int k = 0; k < 2; ++k) {
            const QString cur = k == 0 ? kDollar : kEuro;
            const QString code = codeOf(cur);
            const double balance = number(AccountInfo(a.id).calculateBalance(0, {}, {}, {}, false, cur, -1));
            r["balance"].push_back({code, balance});
            if (balanceAccount) {
                r["sidebar"].push_back({code, number(AccountInfo(a.id).balanceText(QDateTime(), cur))});
                cashBalance[k] += isCash(a.type) ? balance : 0;
            } else {
                netBalance[k] += toNet(balance);
            }
            if (const auto v = (balanceAccount ? sheet[k] : profit[k]).amountBeside(a.name))
                r["report"].push_back({code, *v});
        }
        // The registers of receivable and payable accounts keep their balance column hidden: its
        // figure is listed apart and counted apart.
        const bool hiddenBalance = a.type == 5 || a.type == 6;
        ShownRegister shown = shownRegister(a, ownID);
        if (hiddenBalance) {
            line.expected.removeAll(QStringLiteral("register"));
            line.expected.removeAll(QStringLiteral("regview"));
            if (shown.newest)
                r["reghidden"].push_back({own, *shown.newest});
        } else {
            r["register"].push_back({own, registerFigure(a)});
            if (shown.newest)
                r["regview"].push_back({own, *shown.newest});
            else if (!shown.rows)
                line.expected.removeAll(QStringLiteral("regview")); // a list of no rows shows no balance
        }
        line.faults = shown.faults;
        TotalsReader totals;
        r["totals"].push_back({own, number(totals.read(a.id))});
        if (overview.count(a.id)) {
            r["overview"].push_back({def, overview.at(a.id)});
            if (isCash(a.type))
                overviewCash += overview.at(a.id);
            else if (!balanceAccount)
                overviewNet += overview.at(a.id); // income earned positive, expenses negative
        }
        if (!balanceAccount)
            if (const auto v = chartFigure(a))
                r["chart"].push_back({def, *v});
        r["export"].push_back({own, exportFigure(a)});
        r["yearstart"].push_back({own, yearStartFigure(a)});
        for (const QString& code : kCodes) {
            const double v = ruleFigure(a, idOfCode(code), accounts);
            line.rule[code] = v;
            const StoredAccount& self = accounts.at(a.id);
            line.opening[code] = balanceAccount ? CurrencyRates::convertAmount(self.opening, self.own, idOfCode(code), 0) : 0;
            // The whole company's lines add the accounts' figures as shown, to the cent.
            if (isCash(a.type)) {
                cash.opening[code] += cents(line.opening[code]);
                cash.rule[code] += cents(v);
            } else if (!balanceAccount) {
                net.rule[code] += cents(toNet(v));
            }
        }
        t.push_back(line);
    }
    for (int k = 0; k < 2; ++k) {
        const QString code = k == 0 ? QStringLiteral("USD") : QStringLiteral("EUR");
        cash.readings["balance"].push_back({code, cashBalance[k]});
        net.readings["balance"].push_back({code, netBalance[k]});
        if (const auto v = flows[k].amountBeside(QStringLiteral("Cash at end of period")))
            cash.readings["cashflow"].push_back({code, *v});
        if (const auto v = flows[k].amountBeside(QStringLiteral("Net Income")))
            net.readings["cashflow"].push_back({code, *v});
        if (const auto v = profit[k].amountBeside(QStringLiteral("NET INCOME")))
            net.readings["report"].push_back({code, *v});
    }
    cash.readings["overview"].push_back({def, overviewCash});
    net.readings["overview"].push_back({def, overviewNet});
    for (const Account& a : g_accounts) {
        cash.rounding += isCash(a.type) ? 0.005 : 0;
        net.rounding += isBalanceAccount(a.type) ? 0 : 0.005;
    }
    t.push_back(cash);
    t.push_back(net);
    return t;
}

const char* const kReaders[] = {"balance", "sidebar", "register", "regview", "reghidden", "totals", "report",
                                "cashflow", "overview", "chart", "export", "yearstart"};
int g_hiddenDisagreements = 0; // of "reghidden": figures no window shows

// Prints the table of one pass; returns its disagreements: figures that are not the rule's in
// their currency (to the cent, without regard to sign), lines whose rule is not the same worth
// in both currencies at the table's rate (EUR x 1.25 == USD: rows stored at a rate of their own
// that is not the table's, with the per-item option on), rules that are not the sum by hand
// (`hand`) or, after a change, not what the change may make of the figures before it
// (`predicted`), and rows of a register's list whose balance step is not their amount. `quiet`
// prints only the lines with a disagreement or a hidden balance that differs.
int printTable(const QString& pass, const Table& t, std::map<QString, int>& byReader, const Worths& hand,
               const Worths* predicted, bool quiet)
{
    std::printf("\n== %s (default currency %s, rates of their own %s)\n", qPrintable(pass),
                qPrintable(codeOf(CurrencyRates::defaultCurrency())), CurrencyRates::usesItemRates() ? "on" : "off");
    std::printf("%-22s %-10s %12s %12s  %s\n", "account", "reader", "USD", "EUR", "agrees with the rule");
    int disagreements = 0, quietLines = 0;
    for (const Line& line : t) {
        QStringList out;
        int lineDisagreements = 0, hiddenOnLine = 0;
        const auto fault = [&](const QString& reader) {
            ++lineDisagreements;
            ++byReader[reader];
        };
        const double usd = line.rule.at(QStringLiteral("USD")), eur = line.rule.at(QStringLiteral("EUR"));
        const bool atRate = sameMoney(std::abs(eur) * kEuroRate, std::abs(usd), line.rounding * (1 + kEuroRate));
        out << QString::asprintf("%-22s %-10s %12s %12s  (%s)%s", qPrintable(line.name), "rule", qPrintable(money(usd)),
                                 qPrintable(money(eur)), qPrintable(line.kind),
                                 atRate ? "" : qPrintable(QStringLiteral(" NOT AT THE RATE: %1 EUR x 1.25 = %2")
                                                              .arg(money(eur), money(cents(eur * kEuroRate)))));
        if (!atRate)
            fault(QStringLiteral("rule_at_rate"));
        const auto against = [&](const char* what, const Worths* worths) {
            if (!worths)
                return;
            const auto it = worths->find(line.name);
            if (it == worths->end())
                return;
            const double wantUsd = it->second.at(QStringLiteral("USD")), wantEur = it->second.at(QStringLiteral("EUR"));
            const bool same = sameMoney(wantUsd, usd, line.rounding) && sameMoney(wantEur, eur, line.rounding);
            out << QString::asprintf("%-22s %-10s %12s %12s  %s", "", what, qPrintable(money(wantUsd)),
                                     qPrintable(money(wantEur)), same ? "yes" : "NO: the rule differs");
            if (!same)
                fault(QString::fromLatin1(what));
        };
        against("hand", &hand);
        against("predicted", predicted);
        for (const char* reader : kReaders) {
            const auto it = line.readings.find(QString::fromLatin1(reader));
            if (it == line.readings.end()) {
                if (line.expected.contains(QLatin1String(reader))) {
                    fault(QString::fromLatin1(reader));
                    out << QString::asprintf("%-22s %-10s %12s %12s  NO: shows no figure", "", reader, "-", "-");
                }
                continue;
            }
            QString usdText = QStringLiteral("-"), eurText = QStringLiteral("-"), other;
            QStringList wrong;
            for (const Reading& r : it->second) {
                const QString text = money(r.value);
                if (r.code == QLatin1String("USD"))
                    usdText = text;
                else if (r.code == QLatin1String("EUR"))
                    eurText = text;
                else
                    other = text + QLatin1Char(' ') + r.code;
                const auto opening = line.opening.find(r.code);
                const double expected = line.rule.at(r.code) - (showsRowsOnly(QString::fromLatin1(reader)) &&
                                                                        opening != line.opening.end()
                                                                    ? opening->second
                                                                    : 0);
                if (!sameMoney(std::abs(r.value), std::abs(expected), line.rounding))
                    wrong << QStringLiteral("%1 %2, the rule %3").arg(r.code, money(std::abs(r.value)), money(std::abs(expected)));
            }
            const bool hidden = qstrcmp(reader, "reghidden") == 0;
            if (hidden)
                hiddenOnLine += int(wrong.size());
            else
                for (int i = 0; i < wrong.size(); ++i)
                    fault(QString::fromLatin1(reader));
            out << QString::asprintf("%-22s %-10s %12s %12s  %s%s", "", reader, qPrintable(usdText), qPrintable(eurText),
                                     wrong.isEmpty() ? "yes" : hidden ? "differs (a hidden column, counted apart): " : "NO: ",
                                     qPrintable(wrong.join(QStringLiteral("; "))));
            if (!other.isEmpty())
                out << QString::asprintf("%-22s %-10s %25s", "", "", qPrintable(other));
        }
        for (const QString& f : line.faults) {
            fault(QStringLiteral("regview_rows"));
            out << QString::asprintf("%-22s %-10s NO: %s", "", "regview", qPrintable(f));
        }
        disagreements += lineDisagreements;
        g_hiddenDisagreements += hiddenOnLine;
        if (quiet && lineDisagreements == 0 && hiddenOnLine == 0) {
            ++quietLines;
            continue;
        }
        for (const QString& o : out)
            std::printf("%s\n", qPrintable(o));
    }
    if (quiet)
        std::printf("(%d lines that agree in every reader not listed)\n", quietLines);
    std::printf("disagreements in this pass: %d\n", disagreements);
    return disagreements;
}

// The figures a reader shows differently after a change (the rule in USD and EUR with them).
int printMoved(const QString& title, const Table& before, const Table& after)
{
    int moved = 0;
    std::printf("\n== figures %s changed\n", qPrintable(title));
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
        for (const auto& [reader, readings] : before[i].readings) {
            const auto it = after[i].readings.find(reader);
            if (it == after[i].readings.end())
                continue;
            for (size_t k = 0; k < readings.size() && k < it->second.size(); ++k) {
                if (cents(readings[k].value) == cents(it->second[k].value) && readings[k].code == it->second[k].code)
                    continue;
                ++moved;
                std::printf("%-22s %-10s %s %s -> %s %s\n", qPrintable(before[i].name), qPrintable(reader),
                            qPrintable(money(readings[k].value)), qPrintable(readings[k].code),
                            qPrintable(money(it->second[k].value)), qPrintable(it->second[k].code));
            }
        }
        for (const QString code : {QStringLiteral("USD"), QStringLiteral("EUR")})
            if (cents(before[i].rule.at(code)) != cents(after[i].rule.at(code))) {
                ++moved;
                std::printf("%-22s %-10s %s %s -> %s\n", qPrintable(before[i].name), "rule", qPrintable(code),
                            qPrintable(money(before[i].rule.at(code))), qPrintable(money(after[i].rule.at(code))));
            }
    }
    if (moved == 0)
        std::printf("none\n");
    return moved;
}

void listRows()
{
    std::printf("\n== accounts as stored\n");
    for (const Account& a : g_accounts) {
        SQLite::Statement q(Db::conn(), "SELECT Currency FROM Accounts WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(a.id));
        if (q.executeStep())
            std::printf("%-22s type %lld  Currency %s  (%s)\n", qPrintable(a.name), static_cast<long long>(a.type),
                        q.getColumn(0).isNull() ? "NULL" : qPrintable(QLatin1Char('\'') + Db::readText(q.getColumn(0)) + QLatin1Char('\'')),
                        qPrintable(a.kind));
    }
    std::printf("\n== stored rows\n%4s %-16s %-16s %9s %-8s %s\n", "ID", "from", "to", "amount", "currency", "rate");
    SQLite::Statement q(Db::conn(), "SELECT t.ID, f.Name, o.Name, t.Amount, t.Currency, t.ExchangeRate, "
                                    "t.TransactionAttachedTo FROM Transactions t LEFT JOIN Accounts f ON f.ID = "
                                    "t.AccountFrom LEFT JOIN Accounts o ON o.ID = t.AccountTo ORDER BY t.ID");
    while (q.executeStep()) {
        const QString currency = q.getColumn(4).isNull() ? QStringLiteral("NULL") : Db::readText(q.getColumn(4));
        const QString rate = q.getColumn(5).isNull() ? QStringLiteral("NULL") : Db::readText(q.getColumn(5));
        std::printf("%4lld %-16s %-16s %9.2f %-8s %s\n", static_cast<long long>(q.getColumn(0).getInt64()),
                    qPrintable(Db::readText(q.getColumn(1))), qPrintable(Db::readText(q.getColumn(2))),
                    q.getColumn(3).getDouble(), qPrintable(currency.isEmpty() ? QStringLiteral("''") : currency),
                    qPrintable(rate));
    }
}

// Set as Default: the change prepared, surveyed and written as the currencies page does, on a
// worker, then the balances rebuilt.
bool setDefault(const QString& target)
{
    QString message, explanation;
    const std::optional<DefaultCurrencyChange::Change> change =
        DefaultCurrencyChange::prepare(target, &message, &explanation);
    if (!change) {
        std::fprintf(stderr, "set as default refused: %s %s\n", qPrintable(message), qPrintable(explanation));
        return false;
    }
    // As the currencies page does: apply, and when rows would lose worth, say which and apply
    // again with them accepted.
    DefaultCurrencyChange::Risks risks;
    const quint64 runsBefore = BalanceRebuild::completedRuns();
    DefaultCurrencyChange::Outcome outcome;
    bool ok = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Db::WriteError error;
        std::atomic<bool> done{false};
        outcome = {};
        std::thread worker([&] {
            ok = DefaultCurrencyChange::apply(*change, risks, outcome, &error);
            done = true;
        });
        Bench::waitFor([&] { return done.load(); }, 120000);
        worker.join();
        if (!outcome.risksGrew)
            break;
        risks = outcome.found;
        std::printf("set as default %s: %s\n", qPrintable(codeOf(target)),
                    qPrintable(DefaultCurrencyChange::risksText(*change, risks)));
    }
    if (!ok) {
        std::fprintf(stderr, "set as default failed\n");
        return false;
    }
    BalanceRebuild::request();
    Bench::waitFor([&] { return !BalanceRebuild::isPending() && BalanceRebuild::completedRuns() > runsBefore; }, 60000);
    Globals::waitForBalanceWorkers();
    std::printf("set as default %s: %lld rows, %lld accounts changed\n", qPrintable(codeOf(target)),
                static_cast<long long>(outcome.transactionsChanged), static_cast<long long>(outcome.accountsChanged));
    return CurrencyRates::defaultCurrency() == target;
}

// ---- the changes -------------------------------------------------------------------------------

// What the program asked while a change ran: "message / explanation -> the answer given".
QStringList askedSoFar()
{
    QStringList out;
    for (const Prompter::Request& r : TestEnv::prompter().asked)
        out << r.message + (r.explanation.isEmpty() ? QString() : QStringLiteral(" / ") + r.explanation) +
                   QStringLiteral(" [") + r.buttons.join(QStringLiteral(", ")) + QLatin1Char(']');
    return out;
}

void printAsked()
{
    for (const QString& q : askedSoFar())
        std::printf("  asked: %s\n", qPrintable(q));
}

// The account window opened on the stored account, as the account list's Edit opens it, the
// currency chosen in its Currency menu and OK clicked; its question answered with Save.
bool saveAccountIn(qint64 id, const QString& currency)
{
    TestEnv::prompter().reset();
    const qint64 before = Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions WHERE Currency IS NULL OR Currency = ''").getInt64();
    QPointer<AccountWindow> w = TestEnv::shownAccountWindowIn(id, currency);
    TestEnv::prompter().answers = {QStringLiteral("Save")};
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    Bench::waitFor([&w] { return !w || !w->isVisible(); }, 20000);
    printAsked();
    const bool closed = !w || !w->isVisible();
    if (w)
        w->close();
    Globals::waitForBalanceWorkers();
    const qint64 after = Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions WHERE Currency IS NULL OR Currency = ''").getInt64();
    std::printf("  %s: stored Currency %s; rows given the currency they were read in: %lld\n",
                qPrintable(AccountInfo(id).name()), qPrintable(codeOf(AccountInfo(id).currencyID())),
                static_cast<long long>(before - after));
    return closed && AccountInfo(id).currencyID() == currency;
}

// Ctrl+N's transaction window (no account chosen): the To account typed into its field (a click
// into it, its text selected with the keys and typed over), the date set as the writers set it,
// one line of `amount` from `from`, OK clicked. What the row stored is printed.
bool typeNewTransaction(const QString& to, const QString& from, const QString& amount, const QString& wanted)
{
    TestEnv::prompter().reset();
    const qint64 last = lastRowID();
    TransactionWindow w;
    w.loadBlankTransaction(false);
    w.show();
    if (!QTest::qWaitForWindowActive(&w))
        std::fprintf(stderr, "the transaction window did not become active\n");
    QTest::mouseClick(w.toAccountCombo->lineEdit(), Qt::LeftButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(QApplication::focusWidget(), to);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    w.dateField->setText(ValueText::formatDate(kRowMoment));
    const QString box = w.currencyPopup->currentText() + QLatin1Char(' ') + w.exchangeRateField->text();
    w.lineList->currentEditRow = 0;
    w.lineList->currentEditColumn = SplitLineList::ColAccount;
    w.lineList->takeEditorText(QStringLiteral("x"), idOf(from));
    w.lineList->setCellText(0, SplitLineList::ColAccount, from);
    w.lineList->currentEditColumn = SplitLineList::ColAmount;
    w.lineList->takeEditorText(amount, -1);
    const QString summary = w.summaryLabel->text();
    QTest::mouseClick(w.okButton, Qt::LeftButton);
    Globals::waitForBalanceWorkers();
    printAsked();
    WriterRun run;
    noteStored(run, last);
    std::printf("  To \"%s\" typed: the box shows %s; summary \"%s\"; stored %s\n", qPrintable(to), qPrintable(box),
                qPrintable(summary), qPrintable(run.stored.join(QStringLiteral(", "))));
    return run.stored.size() == 1 && run.stored.front().startsWith(codeOf(wanted) + QLatin1Char(' '));
}

// The Currencies page of the company settings, the currency's row chosen and Remove Currency
// clicked; its question (when it asks) answered with Remove.
bool removeOnCurrenciesPage(const QString& id)
{
    TestEnv::prompter().reset();
    const qsizetype before = CurrencyRates::currencies().size();
    const quint64 runsBefore = BalanceRebuild::completedRuns();
    CompanySettingsWindow::openSettingsEditor(2);
    CompanySettingsWindow* w = CompanySettingsWindow::existing();
    if (!w)
        return false;
    w->activateWindow();
    QApplication::processEvents();
    for (int r = 0; r < w->currencyList->listCount(); ++r)
        if (w->currencyList->cellText(r, 0) == id)
            w->currencyList->setListIndex(r);
    TestEnv::prompter().answers = {QStringLiteral("Remove")};
    QTest::mouseClick(w->removeCurrencyButton, Qt::LeftButton);
    const bool removed = Bench::waitFor([&] { return CurrencyRates::currencies().size() == before - 1; }, 60000);
    w->isFinished = true;
    w->close();
    Bench::waitFor([&] { return !BalanceRebuild::isPending() && BalanceRebuild::completedRuns() > runsBefore; }, 60000);
    Globals::waitForBalanceWorkers();
    printAsked();
    // A row whose currency is the default's converts at 1: what rate it stores says nothing.
    const qint64 atRate = Db::conn()
                              .execAndGet("SELECT COUNT(*) FROM Transactions WHERE Currency = '" + kDollar.toStdString() +
                                          "' AND ExchangeRate IS NOT NULL AND ExchangeRate <> 1")
                              .getInt64();
    const qint64 left = Db::conn()
                            .execAndGet("SELECT (SELECT COUNT(*) FROM Transactions WHERE Currency = '" + id.toStdString() +
                                        "') + (SELECT COUNT(*) FROM Accounts WHERE Currency = '" + id.toStdString() + "')")
                            .getInt64();
    std::printf("  removed: %s; rows and accounts still naming it: %lld; dollar rows storing a rate other than 1: %lld\n",
                removed ? "yes" : "NO", static_cast<long long>(left), static_cast<long long>(atRate));
    return removed && left == 0;
}

// Who plays each part in the changes.
struct Roles {
    QString rowsAccount; // rows without a currency against dollar banks: saved in euros
    QString openingBank; // an opening balance: saved in euros
    QString euroBank, poundBank;
    QString euroFrom, poundFrom; // where the new transactions' money comes from
};

struct Stage {
    QString name;  // short, for the worth table
    Table table;
};

// Runs the six changes, each followed by a full read and its checks. Returns the disagreements.
int runChanges(const Roles& roles, bool quiet, bool listStored, std::vector<Stage>& stages,
               std::map<QString, int>& byReader, int& roundTripMoved)
{
    int total = 0;
    const auto first = [&] {
        const Table t = readAll();
        total += printTable(QStringLiteral("as written"), t, byReader, handWorths(readHand()), nullptr, quiet);
        stages.push_back({QStringLiteral("as written"), t});
    };
    // `change` makes the change and what it may move of the sum by hand before it.
    const auto step = [&](const QString& name, const QString& shortName, const std::function<bool(Hand&)>& change) {
        std::printf("\n==== %s\n", qPrintable(name));
        Hand predicted = readHand();
        int d = 0;
        if (!change(predicted)) {
            std::printf("  NOT DONE as the user does it\n");
            ++d;
            ++byReader[QStringLiteral("change_not_done")];
        }
        if (listStored)
            listRows();
        const Table t = readAll();
        const Worths expected = handWorths(predicted);
        d += printTable(QStringLiteral("after ") + name, t, byReader, handWorths(readHand()), &expected, quiet);
        const int moved = printMoved(name, stages.back().table, t);
        if (shortName.startsWith(QLatin1String("6")))
            roundTripMoved += moved;
        std::printf("disagreements after %s: %d\n", qPrintable(shortName), d);
        stages.push_back({shortName, t});
        total += d;
    };
    const qint64 rowsAccount = idOf(roles.rowsAccount), openingBank = idOf(roles.openingBank);
    const auto keptIn = [](Hand& h, qint64 id, const QString& currency) {
        h.accounts[id].own = currency;
        return true;
    };

    first();
    step(QStringLiteral("1. %1 saved in euros in the account window").arg(roles.rowsAccount),
         QStringLiteral("1 %1 in EUR").arg(roles.rowsAccount), [&](Hand& h) {
             return keptIn(h, rowsAccount, kEuro) && saveAccountIn(rowsAccount, kEuro);
         });
    step(QStringLiteral("2. %1 (opening balance) saved in euros in the account window").arg(roles.openingBank),
         QStringLiteral("2 %1 in EUR").arg(roles.openingBank), [&](Hand& h) {
             return keptIn(h, openingBank, kEuro) && saveAccountIn(openingBank, kEuro);
         });
    step(QStringLiteral("3. new transactions, To account typed: %1 and %2").arg(roles.euroBank, roles.poundBank),
         QStringLiteral("3 new rows"), [&](Hand& h) {
             h.rows.push_back({idOf(roles.euroFrom), idOf(roles.euroBank), 100, kEuro, kEuroRate, kRowDay});
             h.rows.push_back({idOf(roles.poundFrom), idOf(roles.poundBank), 40, kPound, kPoundRate, kRowDay});
             const bool euro = typeNewTransaction(roles.euroBank, roles.euroFrom, QStringLiteral("100.00"), kEuro);
             const bool pound = typeNewTransaction(roles.poundBank, roles.poundFrom, QStringLiteral("40.00"), kPound);
             return euro && pound;
         });
    step(QStringLiteral("4. Remove Currency of the pound (used)"), QStringLiteral("4 remove GBP"), [&](Hand& h) {
        // What was in pounds counts as dollars, the amounts as typed.
        for (HandRow& r : h.rows)
            if (r.currency == kPound)
                r.currency = kDollar;
        for (auto& [id, a] : h.accounts)
            if (a.own == kPound)
                a.own = kDollar;
        return removeOnCurrenciesPage(kPound);
    });
    step(QStringLiteral("5. Remove Currency of the franc (added, never used)"), QStringLiteral("5 remove CHF"), [&](Hand&) {
        CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
        table.append(currencyRow(kFranc, "Fr", "CHF", kFrancRate));
        CurrencyRates::setCurrencies(table);
        return CurrencyRates::saveCurrencies() && removeOnCurrenciesPage(kFranc);
    });
    step(QStringLiteral("6. Set as Default EUR, then USD"), QStringLiteral("6 default EUR, USD"),
         [&](Hand&) { return setDefault(kEuro) && setDefault(kDollar); });
    return total;
}

// The worth table: every line's figures in the sidebar, register, totals bar, balance sheet or
// profit and loss (and the cash flows for the company's lines) at the first stage, then after
// each change only those that moved. `onlyMoved` leaves out the lines nothing moved in.
void printWorthTable(const char* title, const std::vector<Stage>& stages, bool onlyMoved)
{
    const std::pair<const char*, const char*> readers[] = {
        {"sidebar", "sidebar"}, {"regview", "register"}, {"totals", "totals bar"}, {"report", "BS / P&L"}, {"cashflow", "cash flows"}};
    std::printf("\n== %s: worth before and after each change (after the first column only what moved)\n", title);
    QString head = QStringLiteral("| account | reader |");
    for (const Stage& s : stages)
        head += QLatin1Char(' ') + s.name + QStringLiteral(" |");
    std::printf("%s\n|---|---|%s\n", qPrintable(head), qPrintable(QStringLiteral("---|").repeated(int(stages.size()))));
    const auto cell = [](const std::vector<Reading>& rs) {
        QStringList parts;
        for (const Reading& r : rs)
            parts << money(r.value) + QLatin1Char(' ') + r.code;
        return parts.join(QStringLiteral(" / "));
    };
    int unmoved = 0;
    for (size_t i = 0; i < stages.front().table.size(); ++i) {
        QStringList rows;
        bool anyMoved = false;
        for (const auto& [key, label] : readers) {
            QStringList cells;
            QString previous;
            bool present = false;
            for (const Stage& s : stages) {
                const Line& line = s.table[i];
                const auto it = line.readings.find(QString::fromLatin1(key));
                const QString text = it == line.readings.end() ? QStringLiteral("-") : cell(it->second);
                present = present || it != line.readings.end();
                if (cells.isEmpty())
                    cells << text;
                else if (text != previous) {
                    cells << QStringLiteral("**") + text + QStringLiteral("**");
                    anyMoved = true;
                } else
                    cells << QString();
                previous = text;
            }
            if (present)
                rows << QStringLiteral("| %1 | %2 | %3 |").arg(stages.front().table[i].name, QLatin1String(label),
                                                               cells.join(QStringLiteral(" | ")));
        }
        if (onlyMoved && !anyMoved) {
            ++unmoved;
            continue;
        }
        for (const QString& r : rows)
            std::printf("%s\n", qPrintable(r));
    }
    if (onlyMoved)
        std::printf("(%d lines in which no figure moved not listed)\n", unmoved);
}

// The earlier file: a copy of `path` opened, euros and pounds added, a bank saved in each in
// the account window, every account listed; the parts of the changes chosen from its accounts.
std::optional<Roles> openEarlierFile(const QString& path)
{
    if (!App().loadCompanyFile(path, false, false) || !Db::isOpen()) {
        std::fprintf(stderr, "could not open %s\n", qPrintable(path));
        return std::nullopt;
    }
    if (!setUpCurrencies())
        return std::nullopt;
    Bench::waitFor([] { return !BalanceRebuild::isPending(); }, 120000);
    if (!saveInAccountWindow(QStringLiteral("Euro Bank"), 0, kEuro) || !saveInAccountWindow(QStringLiteral("Pound Bank"), 0, kPound))
        return std::nullopt;
    Globals::waitForBalanceWorkers();
    g_accounts.clear();
    {
        QStringList names;
        SQLite::Statement q(Db::conn(), "SELECT Name, Type FROM Accounts ORDER BY ID");
        while (q.executeStep())
            names << Db::readText(q.getColumn(0));
        for (const QString& name : names)
            note(name, QStringLiteral("earlier file"));
    }
    Roles roles;
    roles.euroBank = QStringLiteral("Euro Bank");
    roles.poundBank = QStringLiteral("Pound Bank");
    const auto first = [](const char* sql) {
        SQLite::Statement q(Db::conn(), sql);
        return q.executeStep() ? Db::readText(q.getColumn(0)) : QString();
    };
    roles.rowsAccount = first("SELECT a.Name FROM Accounts a WHERE a.Type = 7 AND EXISTS (SELECT 1 FROM Transactions t "
                              "JOIN Accounts b ON b.ID = CASE WHEN t.AccountFrom = a.ID THEN t.AccountTo ELSE t.AccountFrom END "
                              "WHERE (t.AccountFrom = a.ID OR t.AccountTo = a.ID) AND b.Type = 0) ORDER BY a.ID");
    roles.openingBank = first("SELECT a.Name FROM Accounts a WHERE a.Type = 0 AND a.StartingBalance <> 0 ORDER BY "
                              "(SELECT COUNT(*) FROM Transactions t WHERE t.AccountFrom = a.ID OR t.AccountTo = a.ID) DESC");
    roles.euroFrom = first("SELECT Name FROM Accounts WHERE Type = 3 ORDER BY ID");
    roles.poundFrom = first("SELECT Name FROM Accounts WHERE Type = 3 ORDER BY ID LIMIT 1 OFFSET 1");
    std::printf("\n== earlier file %s: %lld rows, %zu accounts; %s's rows go to euros, %s (opening %s) too\n",
                qPrintable(path), static_cast<long long>(lastRowID()), g_accounts.size(), qPrintable(roles.rowsAccount),
                qPrintable(roles.openingBank),
                qPrintable(money(Db::conn()
                                     .execAndGet("SELECT StartingBalance FROM Accounts WHERE Name = '" +
                                                 roles.openingBank.toStdString() + "'")
                                     .getDouble())));
    return roles;
}

} // namespace

int main(int argc, char** argv)
{
    bool listStored = false;
    QString earlier;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--rows") == 0)
            listStored = true;
        else if (qstrcmp(argv[i], "--lines") == 0)
            g_printLines = true;
        else if (qstrcmp(argv[i], "--earlier") == 0 && i + 1 < argc)
            earlier = QString::fromLocal8Bit(argv[++i]);
    }
    TestEnv::prepareEnvironment();
    QuillmarkApp app(argc, argv);
    TestEnv::installFakes();
    TestEnv::clock().set(kClock);
    registerAccountWindows();
    registerRegisterWindows();
    Bills::registerBillWindows();
    ImportFileWindows::registerImportFileWindows();

    if (!makeCompany(TestEnv::newPath()))
        return 1;
    runWriters();
    copyEarlierRows();
    Globals::waitForBalanceWorkers();

    std::printf("== writers (one row each into the Euro Bank)\n");
    int writersOk = 0, withoutCurrency = 0, withoutRate = 0;
    for (const WriterRun& w : g_writers) {
        std::printf("%-26s %-22s %8.2f  %s\n", qPrintable(w.writer), qPrintable(w.other), w.amount,
                    w.ok ? qPrintable(QStringLiteral("stored ") + w.stored.join(QStringLiteral(", ")))
                         : qPrintable(QStringLiteral("NOT WRITTEN: ") + w.why));
        writersOk += w.ok ? 1 : 0;
        withoutCurrency += w.withoutCurrency;
        withoutRate += w.withoutRate;
    }
    if (listStored)
        listRows();

    std::map<QString, int> byReader;
    std::vector<Stage> stages;
    int roundTripMoved = 0;
    const Roles company{QStringLiteral("Equipment"),  QStringLiteral("US Bank"),       QStringLiteral("Euro Bank"),
                        QStringLiteral("Pound Bank"), QStringLiteral("Sales Income"), QStringLiteral("Window Income")};
    const int companyDisagreements = runChanges(company, false, listStored, stages, byReader, roundTripMoved);
    printWorthTable("the company", stages, false);

    int earlierDisagreements = 0;
    bool earlierDone = false;
    if (!earlier.isEmpty()) {
        QElapsedTimer took;
        took.start();
        const Bench::CompanyCopy copy(earlier);
        std::optional<Roles> roles = copy.ok() ? openEarlierFile(copy.path()) : std::nullopt;
        if (roles) {
            std::vector<Stage> earlierStages;
            std::map<QString, int> earlierByReader;
            int earlierRoundTrip = 0;
            earlierDisagreements = runChanges(*roles, true, false, earlierStages, earlierByReader, earlierRoundTrip);
            printWorthTable("the earlier file", earlierStages, true);
            for (const auto& [reader, n] : earlierByReader)
                figure(qPrintable(QStringLiteral("earlier_disagreements_") + reader), n, "count", 0);
            figure("earlier_figures_changed_by_round_trip", earlierRoundTrip, "count", 0);
            earlierDone = true;
        } else {
            ++earlierDisagreements;
        }
        figure("earlier_file_seconds", double(took.elapsed()) / 1000, "s", 1);
        CompanyFile::closeConnection();
    }

    std::printf("\n");
    figure("writers_written", writersOk, "count", 0);
    figure("writers_tried", double(g_writers.size()), "count", 0);
    figure("writer_rows_without_currency", withoutCurrency, "count", 0);
    figure("writer_rows_without_rate", withoutRate, "count", 0);
    figure("accounts", double(stages.empty() ? 0 : stages.front().table.size() - 2), "count", 0);
    figure("figures_changed_by_round_trip", roundTripMoved, "count", 0);
    for (const auto& [reader, n] : byReader)
        figure(qPrintable(QStringLiteral("disagreements_") + reader), n, "count", 0);
    figure("disagreements_company", companyDisagreements, "count", 0);
    // Not in the count: the hidden balance column of receivable and payable registers.
    figure("hidden_balance_differences", g_hiddenDisagreements, "count", 0);
    if (!earlier.isEmpty()) {
        figure("earlier_file_read", earlierDone ? 1 : 0, "bool", 0);
        figure("disagreements_earlier_file", earlierDisagreements, "count", 0);
    }
    figure("disagreements", companyDisagreements + earlierDisagreements, "count", 0);
    QApplication::closeAllWindows();
    Globals::waitForBalanceWorkers();
    // The company and the private home folder go with the run.
    CompanyFile::closeConnection();
    QDir(TestEnv::tempDir()).removeRecursively();
    return 0;
}
