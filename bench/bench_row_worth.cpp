// What one row is worth in every place that reads the company file, in dollars and in euros.
//
// A dollar company is made as a user makes one: the new company file (File > New Company's
// code), the currency table (euros at 1.25 dollars, pounds at 1.50, typed rates), the setup
// assistant's accounts (its basic set and presets, kept in no currency), accounts saved by the
// account window with "None Specified" ("none") or in a currency (a bank in each currency,
// an income and an expense account in euros), and accounts made by an import picker's New
// Account... (the account window opened for the row, OK pressed).
//
// Then every writer that runs without a window on screen, or with one offscreen, books one row
// into the Euro Bank: the register (its entry row typed and saved), the transaction window, a
// bill paid by Pay Bills (OpenItems::pay), a received payment of the sync exchange
// (SyncImport::writeTransfers), a recurring item's occurrence (RecurringCreate::write), IIF and
// QIF files, delimited text (parsed and posted as the import window posts a file naming its accounts)
// and a pasted statement (PayPalImport parse, PastedImport::writePlan). What each stored is
// listed (currency @ rate). Rows of an earlier file, stored with Currency NULL or '' and no
// rate, are copied in beside them.
//
// Each account's worth is then read by every reader, through the function its window uses:
//   balance    AccountInfo::calculateBalance, in USD and EUR
//   sidebar    AccountInfo::balanceText (the cached figure the sidebar shows), in USD and EUR
//   register   RegisterLoadJob::loadRows + RegisterBalances::sum (the account's own currency)
//   totals     TotalsBarJob's figures (the bar under a register; the account's own currency)
//   report     Reports::load + drawReport: the amount drawn beside the account in the balance
//              sheet (balance accounts) or the profit and loss (income, expenses), USD and EUR
//   cashflow   the cash flows' "Cash at end of period" and "Net Income" (it names no account)
//   overview   OverviewJob::compute (the default currency)
//   chart      ChartSeries::load, the columns summed (income and expenses; default currency)
//   export     AccountExport::readRows, the values summed (the account's own currency)
//   yearstart  FiscalYearSplit::computeYearStartBalances: the opening of the year after the
//              rows' year (the account's own currency)
// beside "rule": the account's rows summed in each currency, each row's currency named by
// CurrencyRates::currencyOfRow (the one rule every reader is to follow) and converted as the
// program converts (the table's rate, or the row's own with the per-item option). A figure
// agrees when it is the rule's in its currency to the cent (signs differ by reader and are not
// compared); a line whose rule is not the same worth in both currencies at the table's rate
// (EUR x 1.25 == USD; a row stored at a rate of its own that is not the table's) counts as one
// disagreement too, as does a reader that shows no figure for an account. Then Set as Default
// makes euros the default and dollars again (DefaultCurrencyChange, as the currencies page runs
// it), everything is read again, and the figures the round trip changed are listed.
//
// Prints the writers, a table per pass, the changed figures, "<figure> <value> <unit>" lines and
// last "disagreements N count" (both passes). Makes its own company in a temporary folder.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_row_worth [--rows] [--lines]
//     --rows   also lists the stored rows (currency, rate) after the writers and the round trip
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
#include <QDir>
#include <QFile>
#include <QPointer>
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
// Specified), an opening date before every row; OK.
bool saveInAccountWindow(const QString& name, qint64 type, const QString& currency)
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

bool makeCompany(const QString& path)
{
    // The new company file, made and opened as File > New Company makes it.
    if (!App().loadCompanyFile(path, false, false) || !Db::isOpen()) {
        std::fprintf(stderr, "could not make the company file %s\n", qPrintable(path));
        return false;
    }
    // The currency table: dollars (default), euros at 1.25, pounds at 1.50, typed rates.
    const auto currency = [](const QString& id, const char* symbol, const char* tag, double rate) {
        return QStringList{id, QString::fromUtf8(symbol), QString::fromLatin1(tag), ValueText::storedNumberText(rate),
                           QStringLiteral("0"), QString(), QString()};
    };
    CurrencyRates::setCurrenciesAndDefault({currency(kDollar, "$", "USD", 1.0), currency(kEuro, "\u20ac", "EUR", kEuroRate),
                                            currency(kPound, "\u00a3", "GBP", kPoundRate)},
                                           kDollar);
    CurrencyRates::setCurrenciesEnabled(true);
    CurrencyRates::setRateSource(2);
    if (!CurrencyRates::saveCurrencies())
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

    // The banks, saved by the account window in their currencies.
    bool ok = saveInAccountWindow(QStringLiteral("US Bank"), 0, kDollar) &&
              saveInAccountWindow(QStringLiteral("Euro Bank"), 0, kEuro) &&
              saveInAccountWindow(QStringLiteral("Pound Bank"), 0, kPound);
    // Income and expenses saved with "None Specified", kept in euros, and made by a picker.
    ok = ok && saveInAccountWindow(QStringLiteral("Window Income"), 3, QStringLiteral("none")) &&
         saveInAccountWindow(QStringLiteral("Window Expense"), 4, QStringLiteral("none")) &&
         saveInAccountWindow(QStringLiteral("Euro Income"), 3, kEuro) &&
         saveInAccountWindow(QStringLiteral("Euro Expense"), 4, kEuro) &&
         saveFromImportPicker(QStringLiteral("Picked Income"), 3) &&
         saveFromImportPicker(QStringLiteral("Picked Expense"), 4);
    if (!ok) {
        std::fprintf(stderr, "an account window did not store its account: %s\n",
                     qPrintable(TestEnv::prompter().messages().join(QStringLiteral(" | "))));
        return false;
    }
    note(QStringLiteral("US Bank"), QStringLiteral("window, USD"));
    note(QStringLiteral("Euro Bank"), QStringLiteral("window, EUR"));
    note(QStringLiteral("Pound Bank"), QStringLiteral("window, GBP"));
    note(QStringLiteral("Window Income"), QStringLiteral("window, none"));
    note(QStringLiteral("Window Expense"), QStringLiteral("window, none"));
    note(QStringLiteral("Euro Income"), QStringLiteral("window, EUR"));
    note(QStringLiteral("Euro Expense"), QStringLiteral("window, EUR"));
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
    // The balance sheet is as of its start date; the others span both years.
    o.startDate = QDateTime(kind == Reports::BalanceSheet ? QDate(2026, 12, 31) : QDate(2025, 1, 1), QTime(0, 0));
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

// The rule: every row of the account, its currency named by CurrencyRates::currencyOfRow,
// converted at the table's rate (its own rate with the per-item option) into `target`.
double ruleFigure(const Account& a, const QString& target)
{
    QHash<qint64, QString> currencyOf;
    {
        SQLite::Statement q(Db::conn(), "SELECT ID, Currency FROM Accounts");
        while (q.executeStep())
            currencyOf.insert(q.getColumn(0).getInt64(), Db::readText(q.getColumn(1)));
    }
    SQLite::Statement q(Db::conn(), "SELECT AccountFrom, AccountTo, Amount, Currency, ExchangeRate FROM Transactions "
                                    "WHERE AccountFrom = ?1 OR AccountTo = ?1");
    q.bind(1, static_cast<int64_t>(a.id));
    double sum = 0;
    while (q.executeStep()) {
        const qint64 from = q.getColumn(0).getInt64(), to = q.getColumn(1).getInt64();
        if (from == to)
            continue;
        const QString currency = CurrencyRates::currencyOfRow(Db::readText(q.getColumn(3)), currencyOf.value(from),
                                                              currencyOf.value(to));
        const double amount = CurrencyRates::convertAmount(q.getColumn(2).getDouble(), currency, target,
                                                           CurrencyRates::readRate(q.getColumn(4)));
        sum += to == a.id ? amount : -amount;
    }
    return sum * AccountInfo::balanceSign(a.type);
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

// One line of the table: an account, or a figure of the whole company (all banks, net income).
struct Line {
    QString name;
    QString kind;
    Readings readings;
    std::map<QString, double> rule; // by currency code: USD, EUR, GBP
    QStringList expected;           // the readers that must show a figure for it
};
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
    const QString def = codeOf(CurrencyRates::defaultCurrency());
    Line cash{QStringLiteral("all banks"), QStringLiteral("sum of the banks"), {}, {},
              {QStringLiteral("balance"), QStringLiteral("cashflow"), QStringLiteral("overview")}};
    Line net{QStringLiteral("net income"), QStringLiteral("income less expenses"), {}, {},
             {QStringLiteral("balance"), QStringLiteral("report"), QStringLiteral("cashflow"), QStringLiteral("overview")}};
    double cashBalance[2] = {0, 0}, netBalance[2] = {0, 0}, overviewNet = 0, overviewCash = 0;
    for (const Account& a : g_accounts) {
        Line line{a.name, a.kind, {}, {}, {}};
        Readings& r = line.readings;
        const QString stored = AccountInfo(a.id).currencyID();
        const QString own = codeOf(CurrencyRates::accountNamesCurrency(stored) ? stored : CurrencyRates::defaultCurrency());
        const bool balanceAccount = a.type != 3 && a.type != 4;
        line.expected = QStringList{QStringLiteral("balance"), QStringLiteral("register"), QStringLiteral("totals"),
                                    QStringLiteral("report"), QStringLiteral("overview"), QStringLiteral("export"),
                                    QStringLiteral("yearstart")};
        line.expected << (balanceAccount ? QStringLiteral("sidebar") : QStringLiteral("chart"));
        // Income and expenses as net income counts them: income earned up, expenses down (each
        // reader signs them its own way; the table compares figures without their sign).
        const auto toNet = [&a](double v) { return a.type == 3 ? std::abs(v) : a.type == 4 ? -std::abs(v) : 0.0; };
        for (int k = 0; k < 2; ++k) {
            const QString cur = k == 0 ? kDollar : kEuro;
            const QString code = codeOf(cur);
            const double balance = number(AccountInfo(a.id).calculateBalance(0, {}, {}, {}, false, cur, -1));
            r["balance"].push_back({code, balance});
            if (balanceAccount) {
                r["sidebar"].push_back({code, number(AccountInfo(a.id).balanceText(QDateTime(), cur))});
                cashBalance[k] += a.type == 0 ? balance : 0;
            } else {
                netBalance[k] += toNet(balance);
            }
            if (const auto v = (balanceAccount ? sheet[k] : profit[k]).amountBeside(a.name))
                r["report"].push_back({code, *v});
        }
        r["register"].push_back({own, registerFigure(a)});
        TotalsReader totals;
        r["totals"].push_back({own, number(totals.read(a.id))});
        if (overview.count(a.id)) {
            r["overview"].push_back({def, overview.at(a.id)});
            if (a.type == 0)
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
            const double v = ruleFigure(a, idOfCode(code));
            line.rule[code] = v;
            if (a.type == 0)
                cash.rule[code] += v;
            else if (!balanceAccount)
                net.rule[code] += toNet(v);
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
    t.push_back(cash);
    t.push_back(net);
    return t;
}

const char* const kReaders[] = {"balance", "sidebar", "register", "totals", "report", "cashflow",
                                "overview", "chart", "export", "yearstart"};

QString money(double v) { return QString::number(v, 'f', 2); }

// Prints the table of one pass; returns its disagreements: figures that are not the rule's in
// their currency (to the cent, without regard to sign), and lines whose rule is not the same
// worth in both currencies at the table's rate (EUR x 1.25 == USD: rows stored at a rate of
// their own that is not the table's, with the per-item option on).
int printTable(const char* pass, const Table& t, std::map<QString, int>& byReader)
{
    std::printf("\n== %s (default currency %s, rates of their own %s)\n", pass,
                qPrintable(codeOf(CurrencyRates::defaultCurrency())), CurrencyRates::usesItemRates() ? "on" : "off");
    std::printf("%-22s %-10s %12s %12s  %s\n", "account", "reader", "USD", "EUR", "agrees with the rule");
    int disagreements = 0;
    for (const Line& line : t) {
        const double usd = line.rule.at(QStringLiteral("USD")), eur = line.rule.at(QStringLiteral("EUR"));
        const bool atRate = cents(std::abs(eur) * kEuroRate) == cents(std::abs(usd));
        std::printf("%-22s %-10s %12s %12s  (%s)%s\n", qPrintable(line.name), "rule", qPrintable(money(usd)),
                    qPrintable(money(eur)), qPrintable(line.kind),
                    atRate ? "" : qPrintable(QStringLiteral(" NOT AT THE RATE: %1 EUR x 1.25 = %2")
                                                 .arg(money(eur), money(cents(eur * kEuroRate)))));
        if (!atRate) {
            ++disagreements;
            ++byReader[QStringLiteral("rule_at_rate")];
        }
        for (const char* reader : kReaders) {
            const auto it = line.readings.find(QString::fromLatin1(reader));
            if (it == line.readings.end()) {
                if (line.expected.contains(QLatin1String(reader))) {
                    ++disagreements;
                    ++byReader[QString::fromLatin1(reader)];
                    std::printf("%-22s %-10s %12s %12s  NO: shows no figure\n", "", reader, "-", "-");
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
                const double expected = line.rule.at(r.code);
                if (cents(std::abs(r.value)) != cents(std::abs(expected)))
                    wrong << QStringLiteral("%1 %2, the rule %3").arg(r.code, money(std::abs(r.value)), money(std::abs(expected)));
            }
            disagreements += int(wrong.size());
            byReader[QString::fromLatin1(reader)] += int(wrong.size());
            std::printf("%-22s %-10s %12s %12s  %s%s\n", "", reader, qPrintable(usdText), qPrintable(eurText),
                        wrong.isEmpty() ? "yes" : "NO: ", qPrintable(wrong.join(QStringLiteral("; "))));
            if (!other.isEmpty())
                std::printf("%-22s %-10s %25s\n", "", "", qPrintable(other));
        }
    }
    return disagreements;
}

// The figures a reader shows differently after the round trip.
int printMoved(const Table& before, const Table& after)
{
    int moved = 0;
    std::printf("\n== figures the round trip changed\n");
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
        for (const auto& [reader, readings] : before[i].readings) {
            const auto it = after[i].readings.find(reader);
            if (it == after[i].readings.end())
                continue;
            for (size_t k = 0; k < readings.size() && k < it->second.size(); ++k) {
                if (cents(readings[k].value) == cents(it->second[k].value))
                    continue;
                ++moved;
                std::printf("%-22s %-10s %s %s -> %s\n", qPrintable(before[i].name), qPrintable(reader),
                            qPrintable(readings[k].code), qPrintable(money(readings[k].value)),
                            qPrintable(money(it->second[k].value)));
            }
        }
        for (const QString& code : kCodes)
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

} // namespace

int main(int argc, char** argv)
{
    bool listStored = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--rows") == 0)
            listStored = true;
        else if (qstrcmp(argv[i], "--lines") == 0)
            g_printLines = true;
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
    const Table before = readAll();
    const int first = printTable("as written", before, byReader);
    const bool changed = setDefault(kEuro) && setDefault(kDollar);
    if (listStored)
        listRows();
    const Table after = readAll();
    const int second = printTable("after Set as Default EUR, then USD", after, byReader);
    const int moved = printMoved(before, after);
    std::printf("\n");
    figure("writers_written", writersOk, "count", 0);
    figure("writers_tried", double(g_writers.size()), "count", 0);
    figure("writer_rows_without_currency", withoutCurrency, "count", 0);
    figure("writer_rows_without_rate", withoutRate, "count", 0);
    figure("accounts", double(g_accounts.size()), "count", 0);
    figure("default_round_trip_done", changed ? 1 : 0, "bool", 0);
    figure("figures_changed_by_round_trip", moved, "count", 0);
    for (const auto& [reader, n] : byReader)
        figure(qPrintable(QStringLiteral("disagreements_") + reader), n, "count", 0);
    figure("disagreements_as_written", first, "count", 0);
    figure("disagreements_after_round_trip", second, "count", 0);
    figure("disagreements", first + second, "count", 0);
    QApplication::closeAllWindows();
    Globals::waitForBalanceWorkers();
    // The company and the private home folder go with the run.
    CompanyFile::closeConnection();
    QDir(TestEnv::tempDir()).removeRecursively();
    return 0;
}
