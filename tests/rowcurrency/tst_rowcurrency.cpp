// The currency and rate every row is stored with: a row written into a bank kept in euros is a
// euro row at the euro's rate whoever writes it (the register, the transaction window, bills
// and Pay Bills, pasted statements, IIF, QIF and delimited imports, recurring items, the sync
// client), whatever the other account keeps, so the bank's own figure, the sidebar, the totals
// bar and every report count it alike, in euros and in the company's dollars; edits keep the
// money a row is in.
#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"
#include "ShownFigures.h"
#include "ImportWizards.h"
#include "WriteHold.h"

#include "accounts/AccountWindow.h"
#include "accounts/AccountWindows.h"
#include "app/AppCommands.h"
#include "bills/BillWindow.h"
#include "bills/BillWindows.h"
#include "bills/OpenItems.h"
#include "charts/ChartSeries.h"
#include "company/CompanySettingsWindow.h"
#include "company/CompanySettingsWindows.h"
#include "controls/AlternatingListBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/MoneyField.h"
#include "controls/LocalizedPushButton.h"
#include "controls/SelectAllEditField.h"
#include "controls/SelectAllTextArea.h"
#include "entry/SplitLineList.h"
#include "entry/TransactionWindow.h"
#include "export/AccountExport.h"
#include "import/BraintreeImportWindow.h"
#include "import/DelimitedImportWindow.h"
#include "import/ImportFileWindows.h"
#include "import/PastedImportWindows.h"
#include "import/PayPalImportWindow.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/OverviewJob.h"
#include "mainwindow/SidebarView.h"
#include "mainwindow/TotalsBarView.h"
#include "model/AccountCurrencies.h"
#include "model/AccountInfo.h"
#include "model/BalanceRebuild.h"
#include "model/CurrencyRates.h"
#include "model/FiscalYearSplit.h"
#include "model/Globals.h"
#include "model/TransactionInfo.h"
#include "model/TransactionWriter.h"
#include "model/ValueText.h"
#include "model/YearStartMarks.h"
#include "model/YearStartRefresh.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"
#include "recurring/RecurringCreate.h"
#include "register/AccountRegisterWindow.h"
#include "register/RegisterRows.h"
#include "register/RegisterView.h"
#include "reports/ReportEngine.h"
#include "sync/SyncImport.h"
#include "sync/SyncProtocol.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <cmath>
#include <limits>
#include <numeric>

using namespace Fixture;

namespace {

const QString kDollar = QStringLiteral("CU-1111");
const QString kEuro = QStringLiteral("200000");
const QString kPound = QStringLiteral("300000");
// A euro is worth 1.25 dollars: every figure below is exact in both currencies.
constexpr double kEuroRate = 1.25;

void setCurrencies(bool itemRates)
{
    const auto currency = [](const QString& id, const char* symbol, const char* tag, double rate) {
        return QStringList{id, QString::fromUtf8(symbol), QString::fromLatin1(tag), ValueText::storedNumberText(rate),
                           "0", "", ""};
    };
    CurrencyRates::setCurrencies({currency(kDollar, "$", "USD", 1.0), currency(kEuro, "\u20ac", "EUR", kEuroRate),
                                  currency(kPound, "\u00a3", "GBP", 1.5)});
    CurrencyRates::setDefaultCurrency(kDollar);
    CurrencyRates::setRateSource(2);
    CurrencyRates::setUsesItemRates(itemRates);
    QVERIFY(CurrencyRates::saveCurrencies());
}

qint64 account(const QString& name, qint64 type, const QString& currency)
{
    return addAccount(name, type,
                      {{"Currency", currency.isEmpty() ? QVariant() : QVariant(currency)},
                       {"StartDate", QDateTime(QDate(2020, 1, 1), QTime(0, 0))}});
}

// An account whose Currency is stored as given: "NULL" stores NULL, any other text that text.
qint64 accountKeeping(const QString& name, qint64 type, const QString& stored)
{
    return addAccount(name, type,
                      {{"Currency", stored == QLatin1String("NULL") ? QVariant() : QVariant(QString(stored))},
                       {"StartDate", QDateTime(QDate(2020, 1, 1), QTime(0, 0))}});
}

// What the rows hold: "Currency Rate" of each, in the order written.
QString storedMoney()
{
    return texts("SELECT COALESCE(Currency, 'NULL') || ' ' || "
                 "CASE WHEN ExchangeRate IS NULL THEN 'NULL' ELSE printf('%g', ExchangeRate) END "
                 "FROM Transactions ORDER BY ID")
        .join(u';');
}

// The books of a dollar company: a bank kept in euros, the income and fee accounts a pasted
// statement is usually booked against, kept in no currency.
struct Books {
    qint64 bank = 0, sales = 0, fees = 0;
};

Books euroBankBooks()
{
    Books b;
    b.bank = account(QStringLiteral("Euro Bank"), 0, kEuro);
    b.sales = account(QStringLiteral("Sales"), 3, QString());
    b.fees = account(QStringLiteral("Fees"), 4, QString());
    return b;
}

double cents(double v) { return std::round(v * 100) / 100; }

// The worth of a unit of each currency of setCurrencies in dollars.
double rateOf(const QString& currency)
{
    return currency == kEuro ? kEuroRate : currency == kPound ? 1.5 : 1.0;
}

// An account whose Currency is stored as given (an invalid QVariant: NULL).
qint64 accountKeeping(const QString& name, qint64 type, const QVariant& currency)
{
    return addAccount(name, type, {{"Currency", currency}, {"StartDate", QDateTime(QDate(2020, 1, 1), QTime(0, 0))}});
}

// A row as an earlier file or another program stores it: no Currency, no ExchangeRate.
qint64 rowWithoutCurrency(qint64 from, qint64 to, double amount, const QDate& day)
{
    return insert("Transactions", {{"AccountFrom", from},
                                   {"AccountTo", to},
                                   {"Amount", amount},
                                   {"DateCreated", QDateTime(day, QTime(0, 0))},
                                   {"TransactionAttachedTo", 0},
                                   {"FiscalYear", day.year()}});
}

// What the register of `account` shows in `column` on the row of `transaction`, once loaded.
QString registerCell(qint64 account, qint64 transaction, int column)
{
    RegisterView list;
    list.resize(900, 500);
    list.show();
    QSignalSpy balances(&list, &RegisterView::balancesShown);
    list.setUpForAccount(account);
    list.loadAccount(account, true, false);
    if (!balances.wait(5000))
        return QStringLiteral("not loaded");
    const int row = list.model()->rowOfTransaction(transaction);
    return row < 0 ? QStringLiteral("no row") : list.cellText(row, column);
}

double balanceIn(qint64 account, const QString& currency)
{
    return cents(ValueText::readNumber(AccountInfo(account).calculateBalance(0, {}, {}, {}, false, currency, -1)));
}

// What a report draws, by line.
class RecordingGraphics : public Reports::Graphics {
public:
    int width() const override { return 705; }
    int height() const override { return 10000; }
    void setColor(const QColor&) override {}
    void setTextSize(int) override {}
    void setBold(bool) override {}
    void drawString(const QString& t, double x, double y) override { m_texts.append({t, x, y}); }
    void drawLine(int, int, int, int) override {}
    void fillRect(int, int, int, int) override {}
    int stringWidth(const QString& t) override { return int(t.size()) * 7; }

    // The amount drawn right of `label` on its line, read as a number (NaN when there is none).
    double amountBeside(const QString& label) const
    {
        for (const Text& l : m_texts) {
            if (l.text != label)
                continue;
            for (const Text& x : m_texts)
                if (x.y == l.y && x.x > l.x)
                    return ValueText::readNumber(x.text);
        }
        return std::nan("");
    }

private:
    struct Text {
        QString text;
        double x, y;
    };
    QList<Text> m_texts;
};

RecordingGraphics drawn(Reports::Kind kind, const QString& currency)
{
    Reports::Options o;
    o.reportType = kind;
    // The balance sheet is as of its start date.
    o.startDate = QDateTime(kind == Reports::BalanceSheet ? QDate(2026, 12, 31) : QDate(2026, 1, 1), QTime(0, 0));
    o.stopDate = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
    o.displayedCurrency = currency;
    RecordingGraphics g;
    const Reports::Data d = Reports::load(o);
    Reports::drawReport(o, d, g, false);
    return g;
}

// What the chart of `account` adds up to in the default currency (not a number when it does
// not load).
double chartTotal(qint64 account)
{
    ChartSeries::ChartData chart;
    chart.chartChoice = account;
    chart.chartAccountType = ChartSeries::accountTypeFor(chart.chartChoice);
    QString error;
    if (ChartSeries::load(chart, ChartSeries::readInput(), CurrencyRates::Snapshot(), {}, error)
        != ChartSeries::Outcome::Done)
        return std::numeric_limits<double>::quiet_NaN();
    return std::accumulate(chart.firstAmounts.cbegin(), chart.firstAmounts.cend(), 0.0);
}

QString tagged(const char* tag, const QString& value)
{
    const QString t = QStringLiteral("</%1/>").arg(QLatin1String(tag));
    return t + value + t;
}

// A figure the main window shows when opened afresh on `account` (NaN when it shows none).
double shownOn(qint64 account, const std::function<QString(MainWindow*)>& read)
{
    const QString text = TestEnv::textOnNewMainWindow(account, read);
    return text.isEmpty() ? std::nan("") : ValueText::readNumber(text);
}


// ---- Remove Currency ---------------------------------------------------------------------------

const QString kFranc = QStringLiteral("400000");

// A dollar company with per-item rates on, so a stored rate shows wherever it would count:
// euros at 1.25, pounds at 1.50 and francs at 1.10 (used by nothing). A bank in each of the
// three, the dollar bank naming the default's ID; income and rent kept in none.
//   r1 sales to the euro bank 100.00 in euros at 1.25, r2 rent 40.00 from it in euros at 1.25,
//   r3 sales to the dollar bank 200.00 in dollars, r4 sales to the pound bank 30.00 in pounds at
//   a rate of its own, 1.60, r5 20.00 from the euro bank to the pound bank stored as an earlier
//   file stores it (no currency: the euros of its From account, at the table's rate).
// Two recurring items from the euro bank, one in euros, one in no currency.
struct RemovalBooks {
    qint64 euroBank = 0, dollarBank = 0, poundBank = 0, sales = 0, rent = 0;
    QList<qint64> rows; // r1 .. r5
};

RemovalBooks removalBooks()
{
    setCurrencies(true);
    CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    table.append({kFranc, QStringLiteral("Fr"), QStringLiteral("CHF"), ValueText::storedNumberText(1.1), "0", "", ""});
    CurrencyRates::setCurrencies(table);
    CurrencyRates::setCurrenciesEnabled(true);
    [] { QVERIFY(CurrencyRates::saveCurrencies()); }();
    RemovalBooks b;
    b.euroBank = accountKeeping(QStringLiteral("Euro Bank"), 0, QVariant(kEuro));
    b.dollarBank = accountKeeping(QStringLiteral("Dollar Bank"), 0, QVariant(kDollar));
    b.poundBank = accountKeeping(QStringLiteral("Pound Bank"), 0, QVariant(kPound));
    b.sales = accountKeeping(QStringLiteral("Sales"), 3, QVariant());
    b.rent = accountKeeping(QStringLiteral("Rent"), 4, QVariant());
    const auto row = [](qint64 from, qint64 to, double amount, int day, const QVariant& currency, const QVariant& rate) {
        return insert("Transactions", {{"AccountFrom", from},
                                       {"AccountTo", to},
                                       {"Amount", amount},
                                       {"DateCreated", QDateTime(QDate(2026, 6, day), QTime(0, 0))},
                                       {"TransactionAttachedTo", 0},
                                       {"FiscalYear", 2026},
                                       {"Currency", currency},
                                       {"ExchangeRate", rate}});
    };
    b.rows << row(b.sales, b.euroBank, 100, 1, kEuro, kEuroRate) << row(b.euroBank, b.rent, 40, 2, kEuro, kEuroRate)
           << row(b.sales, b.dollarBank, 200, 3, kDollar, 1.0) << row(b.sales, b.poundBank, 30, 4, kPound, 1.6)
           << row(b.euroBank, b.poundBank, 20, 5, QVariant(), QVariant());
    insert("RecurringTransactions", {{"AccountFrom", b.euroBank}, {"AccountTo", b.rent}, {"Currency", kEuro}});
    insert("RecurringTransactions", {{"AccountFrom", b.euroBank}, {"AccountTo", b.poundBank}});
    return b;
}

CompanySettingsWindow* currenciesPage()
{
    CompanySettingsWindow::openSettingsEditor(2);
    CompanySettingsWindow* w = CompanySettingsWindow::existing();
    if (w) {
        w->activateWindow();
        QApplication::processEvents();
    }
    return w;
}

// Selects the currency in the page's list and clicks Remove Currency.
void clickRemove(CompanySettingsWindow* w, const QString& id)
{
    for (int r = 0; r < w->currencyList->listCount(); ++r)
        if (w->currencyList->cellText(r, 0) == id)
            w->currencyList->setListIndex(r);
    QTest::mouseClick(w->removeCurrencyButton, Qt::LeftButton);
}

// The accounts the worth table reads, in its order.
QList<std::pair<QString, qint64>> worthAccounts(const RemovalBooks& b)
{
    return {{QStringLiteral("Euro Bank"), b.euroBank},
            {QStringLiteral("Dollar Bank"), b.dollarBank},
            {QStringLiteral("Pound Bank"), b.poundBank},
            {QStringLiteral("Rent"), b.rent}};
}

// What `reader` shows of each account of worthAccounts, three figures each: in the account's
// own currency, in the default currency and in pounds; NaN where the reader shows none. Figures
// that a reader shows below zero for an expense account (the register, the overview) are
// turned over, so every reader's figure is the worth. The sidebar and the balance it keeps are
// read for the banks.
QList<double> figuresOf(const QString& reader, const RemovalBooks& b)
{
    const double none = std::nan("");
    const QString def = CurrencyRates::defaultCurrency();
    QList<double> out;
    const auto accounts = worthAccounts(b);
    if (reader == QLatin1String("sidebar")) {
        const QList<std::pair<QString, qint64>> banks = accounts.mid(0, 3);
        const QString shown = TestEnv::textOnNewMainWindow(b.euroBank, [&banks](MainWindow* w) {
            QStringList texts;
            for (const auto& [name, id] : banks)
                for (qint64 r = 0; r < w->sidebar->listCount(); ++r)
                    if (w->sidebar->cellText(r, 0) == name && !w->sidebar->balanceTexts.value(int(r)).isEmpty())
                        texts << w->sidebar->balanceTexts.value(int(r));
            return texts.size() == banks.size() ? texts.join(u'|') : QString();
        });
        for (const QString& t : shown.split(u'|'))
            out << ValueText::readNumber(t) << none << none;
        return out << none << none << none;
    }
    for (const auto& [name, id] : accounts) {
        const double sign = id == b.rent ? -1 : 1;
        if (reader == QLatin1String("balance")) {
            out << balanceIn(id, QString()) << balanceIn(id, def) << balanceIn(id, kPound);
        } else if (reader == QLatin1String("cached balance")) {
            out << (id == b.rent ? none : cents(accountColumn(id, "CurrentBalance").toDouble())) << none << none;
        } else if (reader == QLatin1String("register")) {
            const qint64 last = id == b.dollarBank ? b.rows[2] : id == b.rent ? b.rows[1] : b.rows[4];
            out << sign * ValueText::readNumber(registerCell(id, last, RegisterColumns::Balance)) << none << none;
        } else if (reader == QLatin1String("totals bar")) {
            out << shownOn(id,
                           [](MainWindow* w) {
                               TotalsBarView* bar = w->totalsBar();
                               return bar->totalsAccountID > 0 && !bar->isLoading
                                          ? bar->slotFigures.value(bar->slotKinds.indexOf(0))
                                          : QString();
                           })
                << none << none;
        } else if (reader == QLatin1String("balance sheet")) {
            out << none;
            for (const QString& currency : {def, kPound})
                out << (id == b.rent ? none : drawn(Reports::BalanceSheet, currency).amountBeside(name));
        } else if (reader == QLatin1String("profit and loss")) {
            out << none;
            for (const QString& currency : {def, kPound}) {
                Reports::Options o;
                o.reportType = Reports::ProfitAndLoss;
                o.startDate = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
                o.stopDate = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
                o.displayedCurrency = currency;
                out << (id == b.rent ? cents(Reports::load(o).blocks.value(id).counted) : none);
            }
        } else if (reader == QLatin1String("overview")) {
            OverviewJob overview;
            overview.prepareStart();
            overview.compute();
            out << none << cents(sign * overview.accountBalances->value(id).balance) << none;
        }
    }
    return out;
}

// The figures that a reader shows, as a text naming each (for a failure message).
QString figureText(const QList<double>& figures, const RemovalBooks& b)
{
    QStringList parts;
    const auto accounts = worthAccounts(b);
    const char* kinds[] = {"own", "default", "GBP"};
    for (int i = 0; i < figures.size(); ++i)
        if (!std::isnan(figures[i]))
            parts << accounts.value(i / 3).first + u' ' + QLatin1String(kinds[i % 3]) + u' '
                         + QString::number(figures[i], 'f', 2);
    return parts.join(QStringLiteral(", "));
}

// Whether `shown` agrees with `expected` to the cent wherever the reader shows a figure.
bool sameFigures(const QList<double>& shown, const QList<double>& expected)
{
    if (shown.size() != expected.size())
        return false;
    for (int i = 0; i < shown.size(); ++i)
        if (!std::isnan(shown[i]) && std::abs(shown[i] - expected[i]) > 0.005)
            return false;
    return true;
}

// ---- a change of settings and the worth of every account ---------------------------------------

// What is changed in the books of settingsBooks().
enum class SettingsChange {
    AccountCurrencyOfRows,    // Equipment (rows without a currency, no opening balance) to euros
    AccountCurrencyOfOpening, // Bank 1 (an opening balance and rows without a currency) to euros
    SetAsDefault,             // the euro made the default currency
    RemoveUsed,               // Remove Currency of the euro, which one row is in
    RemoveUnused,             // Remove Currency of the pound, which nothing uses
    RemoveDefault,            // Remove Currency of the dollar: the euro becomes the default
};
// Where an account's worth is read.
enum class WorthReader {
    Balance,      // AccountInfo::calculateBalance in the currency asked for
    Sidebar,      // the main window's account list, in the account's own currency
    TotalsBar,    // the totals bar under the account's register, in its own currency
    Register,     // the balance of the last row of its register, in its own currency
    BalanceSheet, // the balance sheet in the currency asked for
};

} // namespace
Q_DECLARE_METATYPE(SettingsChange)
Q_DECLARE_METATYPE(WorthReader)
namespace {

// An earlier file's books (no row and no account names a currency) in a dollar company that
// has added the euro at 1.25:
//   Bank 1     opening balance 1,000.00; 500.00 of sales and 200.00 from Equipment in,
//              and 40.00 euros of sales (the one row stored with a currency): 1,750.00 USD
//   Bank 2     300.00 of sales in, 80.00 out to Equipment:                    220.00 USD
//   Equipment  200.00 out to Bank 1, 80.00 in from Bank 2:                   -120.00 USD
// Every figure is exact in euros too (USD / 1.25).
struct SettingsBooks {
    qint64 bank1 = 0, bank2 = 0, equipment = 0, sales = 0;
    QVector<qint64> shown() const { return {bank1, bank2, equipment}; }
};

SettingsBooks settingsBooks()
{
    SettingsBooks b;
    b.bank1 = addAccount(QStringLiteral("Bank 1"), 0,
                         {{"StartDate", QDateTime(QDate(2020, 1, 1), QTime(0, 0))}, {"StartingBalance", 1000.0}});
    b.bank2 = accountKeeping(QStringLiteral("Bank 2"), 0, QVariant());
    b.equipment = accountKeeping(QStringLiteral("Equipment"), 7, QVariant());
    b.sales = accountKeeping(QStringLiteral("Sales"), 3, QVariant());
    const QDate day(2026, 3, 14);
    rowWithoutCurrency(b.sales, b.bank1, 500, day);
    rowWithoutCurrency(b.equipment, b.bank1, 200, day);
    rowWithoutCurrency(b.sales, b.bank2, 300, day);
    rowWithoutCurrency(b.bank2, b.equipment, 80, day);
    insert("Transactions", {{"AccountFrom", b.sales},
                            {"AccountTo", b.bank1},
                            {"Amount", 40.0},
                            {"Currency", kEuro},
                            {"ExchangeRate", kEuroRate},
                            {"DateCreated", QDateTime(day, QTime(0, 0))},
                            {"TransactionAttachedTo", 0},
                            {"FiscalYear", day.year()}});
    return b;
}

// The balances being worked out and the year-start balances stored: what every reader reads.
void settleBalances()
{
    QTRY_VERIFY_WITH_TIMEOUT(!BalanceRebuild::isPending(), 10000);
    QVERIFY(Globals::waitForBalanceWorkers(10000));
}

// Opens the account in its window, as the account list's Edit does, chooses `currency` in the
// Currency menu and clicks OK; the window's question (if it asks) is answered with `answer`.
// The window is handed back while it is still open (a refused or cancelled save).
QPointer<AccountWindow> saveAccountIn(qint64 accountID, const QString& currency, const QString& answer)
{
    AccountWindow* w = TestEnv::shownAccountWindowIn(accountID, currency);
    TestEnv::prompter().answers = {answer};
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    return w;
}

// Chooses the currency's row on the Currencies page and clicks Set as Default.
void clickSetAsDefault(const QString& id)
{
    CompanySettingsWindow* w = currenciesPage();
    QVERIFY(w);
    for (int r = 0; r < w->currencyList->listCount(); ++r)
        if (w->currencyList->cellText(r, 0) == id)
            w->currencyList->setListIndex(r);
    QTest::mouseClick(w->setDefaultCurrencyButton, Qt::LeftButton);
    QCOMPARE(CurrencyRates::defaultCurrency(), id);
    w->isFinished = true;
    w->close();
}

void applyChange(SettingsChange change, const SettingsBooks& b)
{
    switch (change) {
    case SettingsChange::AccountCurrencyOfRows:
    case SettingsChange::AccountCurrencyOfOpening: {
        const qint64 id = change == SettingsChange::AccountCurrencyOfRows ? b.equipment : b.bank1;
        const QPointer<AccountWindow> w = saveAccountIn(id, kEuro, QStringLiteral("Save"));
        QTRY_VERIFY(!w || !w->isVisible());
        QCOMPARE(accountColumn(id, "Currency").toString(), kEuro);
        break;
    }
    case SettingsChange::SetAsDefault:
        clickSetAsDefault(kEuro);
        break;
    case SettingsChange::RemoveUsed:
    case SettingsChange::RemoveUnused:
    case SettingsChange::RemoveDefault: {
        CompanySettingsWindow* w = currenciesPage();
        QVERIFY(w);
        TestEnv::prompter().answers = {QStringLiteral("Remove")};
        clickRemove(w, change == SettingsChange::RemoveUsed     ? kEuro
                       : change == SettingsChange::RemoveUnused ? kPound
                                                                : kDollar);
        QTRY_COMPARE_WITH_TIMEOUT(CurrencyRates::currencies().size(), 2, 10000);
        w->isFinished = true;
        w->close();
        break;
    }
    }
}

bool removesACurrency(SettingsChange change)
{
    return change == SettingsChange::RemoveUsed || change == SettingsChange::RemoveUnused
           || change == SettingsChange::RemoveDefault;
}

// The two currencies the worth table reads each account in, and one unit of the second in the
// first: dollars and euros, or, where the change removes one of them, the default currency
// and pounds.
struct WorthIn {
    QString first, second;
    double secondRate = kEuroRate;
};
WorthIn worthIn(SettingsChange change, bool after)
{
    if (change == SettingsChange::RemoveUsed || (change == SettingsChange::RemoveDefault && !after))
        return {kDollar, kPound, 1.5};
    if (change == SettingsChange::RemoveDefault)
        return {kEuro, kPound, 1.5 / kEuroRate}; // the pound rebased on the euro
    return {kDollar, kEuro, kEuroRate};
}

// An account's figure as `reader` shows it, in its own currency (the sidebar, the totals bar
// and the register) or in `currency` (the balance and the balance sheet); NaN when none shows.
double shownFigure(WorthReader reader, qint64 account, const QString& currency)
{
    const QString name = accountColumn(account, "Name").toString();
    switch (reader) {
    case WorthReader::Balance:
        return ValueText::readNumber(AccountInfo(account).calculateBalance(0, {}, {}, {}, false, currency, -1));
    case WorthReader::Sidebar:
        return shownOn(account, [&name](MainWindow* w) {
            for (qint64 r = 0; r < w->sidebar->listCount(); ++r)
                if (w->sidebar->cellText(r, 0) == name)
                    return w->sidebar->balanceTexts.value(int(r));
            return QString();
        });
    case WorthReader::TotalsBar:
        return shownOn(account, [](MainWindow* w) {
            TotalsBarView* bar = w->totalsBar();
            return bar->totalsAccountID > 0 && !bar->isLoading ? bar->slotFigures.value(bar->slotKinds.indexOf(0))
                                                               : QString();
        });
    case WorthReader::Register: {
        const qint64 last = count("SELECT MAX(ID) FROM Transactions WHERE AccountFrom = ? OR AccountTo = ?",
                                  {account, account});
        return ValueText::readNumber(registerCell(account, last, RegisterColumns::Balance));
    }
    case WorthReader::BalanceSheet:
        return drawn(Reports::BalanceSheet, currency).amountBeside(name);
    }
    return std::nan("");
}

// Every account's worth as `reader` reads it, in the two currencies of `in` (dollars and euros:
// "Bank 1 1750.00 1400.00"), one line per account joined by "; ". A figure shown in the
// account's own currency is taken at the table's rate of now.
QString worths(WorthReader reader, const SettingsBooks& b, const WorthIn& in)
{
    QStringList lines;
    const CurrencyRates::Snapshot rates;
    for (qint64 account : b.shown()) {
        QString line = accountColumn(account, "Name").toString();
        const QString own = AccountCurrencies::ofAccountCurrency(rates, accountColumn(account, "Currency").toString());
        const bool inOwn = reader == WorthReader::Sidebar || reader == WorthReader::TotalsBar
                           || reader == WorthReader::Register;
        const double figure = inOwn ? shownFigure(reader, account, own) : 0;
        for (const QString& currency : {in.first, in.second}) {
            const double worth =
                inOwn ? rates.convertAmount(figure, own, currency, 0) : shownFigure(reader, account, currency);
            line += QLatin1Char(' ') + QString::number(cents(worth), 'f', 2);
        }
        lines << line;
    }
    return lines.join(QStringLiteral("; "));
}

// What worths() gives for figures of Bank 1, Bank 2 and Equipment in the first currency of `in`.
QString expectedWorths(const QVector<double>& dollars, const WorthIn& in)
{
    QStringList lines;
    const QStringList names{QStringLiteral("Bank 1"), QStringLiteral("Bank 2"), QStringLiteral("Equipment")};
    for (int i = 0; i < names.size(); ++i)
        lines << names.at(i) + QLatin1Char(' ') + QString::number(dollars.value(i), 'f', 2) + QLatin1Char(' ')
                     + QString::number(cents(dollars.value(i) / in.secondRate), 'f', 2);
    return lines.join(QStringLiteral("; "));
}

// A row's worth in dollars, its currency named by the rule every reader follows.
double rowWorth(qint64 row)
{
    SQLite::Statement q(Db::conn(), "SELECT t.Amount, t.ExchangeRate, t.Currency, f.Currency, a.Currency "
                                    "FROM Transactions t LEFT JOIN Accounts f ON f.ID = t.AccountFrom "
                                    "LEFT JOIN Accounts a ON a.ID = t.AccountTo WHERE t.ID = ?");
    q.bind(1, static_cast<int64_t>(row));
    if (!q.executeStep())
        return std::nan("");
    const QString currency = CurrencyRates::currencyOfRow(Db::readText(q.getColumn(2)), Db::readText(q.getColumn(3)),
                                                          Db::readText(q.getColumn(4)));
    return CurrencyRates::recordAmountIn(q.getColumn(0).getDouble(), CurrencyRates::readRate(q.getColumn(1)), currency,
                                         kDollar);
}

} // namespace

class TestRowCurrency : public QObject {
    Q_OBJECT

    static void choose(QComboBox* bank, QComboBox* income, QComboBox* fees, const Books& b)
    {
        for (const auto& [box, id] : {std::pair{bank, b.bank}, std::pair{income, b.sales}, std::pair{fees, b.fees}}) {
            box->setCurrentIndex(box->findData(QVariant(id)));
            QVERIFY(box->currentIndex() >= 0);
        }
    }

    // The bank's register, shown and loaded.
    static void showRegister(RegisterView& list, qint64 bank)
    {
        list.resize(900, 500);
        list.show();
        QSignalSpy balances(&list, &RegisterView::balancesShown);
        list.setUpForAccount(bank);
        list.loadAccount(bank, true, false);
        QVERIFY(balances.wait(5000));
    }

    // Each writer books the same transaction as its format has it: 100.00 of sales into the
    // euro bank on March 14, 2026, and a fee of 4.00 out of it.
    void writeWith(const QString& writer, const Books& b)
    {
        const QDateTime day(QDate(2026, 3, 14), QTime(0, 0));
        if (writer == QLatin1String("register")) {
            RegisterView list;
            showRegister(list, b.bank);
            if (QTest::currentTestFailed())
                return;
            const auto enter = [&](const QString& other, qint64 otherID, int column, const QString& amount) {
                // The entry row is back once the register has loaded again after a save.
                QTRY_VERIFY_WITH_TIMEOUT(list.model()->rowOfTransaction(-1) >= 0, 5000);
                const int blank = list.model()->rowOfTransaction(-1);
                list.setListIndex(blank);
                list.openCellEditor(-1, blank, RegisterColumns::Date, false);
                list.takeEditorText(QStringLiteral("3/14/2026"), -1);
                list.openCellEditor(-1, blank, RegisterColumns::Account, false);
                list.takeEditorText(other, otherID);
                list.openCellEditor(-1, blank, column, false);
                list.takeEditorText(amount, -1);
                const bool saved = list.saveRow(false, true);
                QVERIFY2(saved, qPrintable(TestEnv::prompter().messages().join(u'|')));
            };
            enter(QStringLiteral("Sales"), b.sales, RegisterColumns::Amount7, QStringLiteral("100.00"));
            enter(QStringLiteral("Fees"), b.fees, RegisterColumns::Amount5, QStringLiteral("4.00"));
        } else if (writer == QLatin1String("pasted PayPal")) {
            AppCommands::hooks().showPayPalImport();
            PayPalImportWindow* w = PayPalImportWindow::existing();
            QVERIFY(w);
            QPointer<PayPalImportWindow> guard(w);
            w->pasteField()->setPlainText(QStringLiteral("Date\tName\tGross\tFee\tNet\n"
                                                         "Mar 14, 2026\tAnn Lee\t$100.00\t-$4.00\t$96.00\n"));
            QTest::mouseClick(w->nextButton(), Qt::LeftButton);
            QTest::mouseClick(w->nextButton(), Qt::LeftButton);
            QCOMPARE(w->pages()->currentIndex(), 2);
            const QStringList types{"Date", "Payee", "Gross", "Fee"};
            for (int row = 0; row < types.size(); ++row) {
                w->columnList()->setListIndex(row);
                w->columnTypePopup()->setCurrentIndex(w->columnTypePopup()->findData(types[row]));
            }
            choose(w->bankCombo(), w->incomeCombo(), w->feesCombo(), b);
            QTest::mouseClick(w->nextButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!guard, 10000);
            QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("Imported 1 Item.")});
        } else if (writer == QLatin1String("pasted Braintree")) {
            AppCommands::hooks().showBraintreeImport();
            BraintreeImportWindow* w = BraintreeImportWindow::existing();
            QVERIFY(w);
            QPointer<BraintreeImportWindow> guard(w);
            // A payout of count 9: date, gross part, three fees, gross part, three fees, net.
            w->pasteField()->setPlainText(
                QStringList{"Mar 14", "$100.00", "4.00", "$0.00", "$0.00", "$0.00", "$0.00", "$0.00", "$0.00", "$96.00"}
                    .join(u'\n')
                + u'\n');
            QTRY_COMPARE(w->payoutList()->listCount(), 1);
            QTest::mouseClick(w->continueButton(), Qt::LeftButton);
            QCOMPARE(w->pages()->currentIndex(), 2);
            choose(w->bankCombo(), w->incomeCombo(), w->feesCombo(), b);
            w->yearField()->setText(QStringLiteral("2026"));
            QTest::mouseClick(w->continueButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!guard, 10000);
            QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("Imported 1 Item.")});
        } else if (writer == QLatin1String("IIF import")) {
            const QString path = TestEnv::newFile(
                QStringLiteral(".iif"), "!TRNS\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n!SPL\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n"
                                        "!ENDTRNS\nTRNS\tDEPOSIT\t3/14/2026\tEuro Bank\t96.00\n"
                                        "SPL\tDEPOSIT\t3/14/2026\tSales\t-100.00\nSPL\tDEPOSIT\t3/14/2026\tFees\t4.00\n"
                                        "ENDTRNS\n");
            TestEnv::prompter().answers = {"OK"}; // the summary
            ValueText::importQuickBooksFile(path, QString());
            QVERIFY2(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Imported 1 transaction (2 rows)")),
                     qPrintable(TestEnv::prompter().lastMessage()));
        } else if (writer == QLatin1String("QIF import")) {
            Globals::openers().pickImportAccount = [&b](qint64) { return b.bank; };
            const QString path = TestEnv::newFile(
                QStringLiteral(".qif"), "!Type:Bank\nD3/14/2026\nT96.00\nPAnn Lee\nSSales\n$100.00\nSFees\n$-4.00\n^\n");
            TestEnv::prompter().answers = {"OK"};
            ValueText::importQIFFile(path);
            QVERIFY2(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Imported 1 transaction (2 rows)")),
                     qPrintable(TestEnv::prompter().lastMessage()));
        } else if (writer == QLatin1String("recurring items")) {
            const qint64 sale = insert("RecurringTransactions", {{"AccountFrom", b.sales}, {"AccountTo", b.bank}});
            const qint64 fee = insert("RecurringTransactions", {{"AccountFrom", b.bank}, {"AccountTo", b.fees}});
            RecurringCreate::Result result;
            QVERIFY(RecurringCreate::write({{sale, day, 100}, {fee, day, 4}}, result));
        } else if (writer == QLatin1String("received payments")) {
            // Received without a currency of their own; the fee as a payment of -4.00 from
            // the fee account.
            const SyncImport::TransferOutcome out =
                SyncImport::writeTransfers({{item("P1", "100.00"), b.sales, 1}, {item("P2", "-4.00"), b.fees, 1}},
                                           b.bank, TestEnv::clock().now(), TestEnv::clock().now());
            QVERIFY(out.ok);
            QCOMPARE(out.written, 2);
        } else if (writer == QLatin1String("transaction window")) {
            // A new transaction in the window opened on the bank: 100.00 from sales.
            TransactionWindow w;
            w.loadBlankTransaction(false);
            w.loadToAccountMenu(b.bank);
            w.dateField->setText(QStringLiteral("3/14/2026"));
            w.lineList->currentEditRow = 0;
            w.lineList->currentEditColumn = SplitLineList::ColAccount;
            w.lineList->takeEditorText(QStringLiteral("x"), b.sales);
            w.lineList->setCellText(0, SplitLineList::ColAccount, QStringLiteral("Sales"));
            w.lineList->currentEditColumn = SplitLineList::ColAmount;
            w.lineList->takeEditorText(QStringLiteral("100.00"), -1);
            QVERIFY2(w.saveTransaction(false), qPrintable(TestEnv::prompter().messages().join(u'|')));
        } else if (writer == QLatin1String("bill and Pay Bills")) {
            // A bill of 100.00 booked against sales in the bill window (its currency left on
            // the default, whose rate field it leaves empty), paid from the bank.
            Globals::writeCompanySetting(QStringLiteral("UseAccountsPayable"), true);
            account(QStringLiteral("Accounts Payable"), 6, QString());
            Globals::openBillWindow(6);
            QPointer<BillWindow> w = BillWindow::current();
            QVERIFY(w);
            w->dateField->setText(QStringLiteral("3/14/2026"));
            w->accountCombo->setEditText(QStringLiteral("Sales"));
            w->amountField->setText(QStringLiteral("100"));
            QTest::mouseClick(w->okButton, Qt::LeftButton);
            QTRY_VERIFY(!w);
            OpenItems::PayItem item;
            item.id = count("SELECT MAX(ID) FROM Transactions");
            item.listedOther = b.sales;
            OpenItems::PayOutcome out;
            QVERIFY(Db::runWrite([&] { out = OpenItems::pay(6, b.bank, QString(), {item}); }));
            QCOMPARE(out.written, QVector<qint64>{item.id});
        } else if (writer == QLatin1String("delimited")) {
            // A bank's file imported into the bank, every row's other account the one picked.
            QPointer<DelimitedImportWindow> w = ImportWizards::delimitedOnLabels(
                "Date,Payee,Amount\n03/14/2026,Ann Lee,100.00\n03/14/2026,Bankco,-4.00\n", 1,
                {QStringLiteral("Date"), QStringLiteral("Payee"), QStringLiteral("Amount")});
            QVERIFY(w);
            w->pickSideAccount = [&b](qint64 mode, const AccountForRow&) {
                return mode == DelimitedImportWindow::PickFileAccount    ? b.bank
                       : mode == DelimitedImportWindow::PickOtherAccount ? b.sales
                                                                         : qint64(-1);
            };
            TestEnv::prompter().answers = {"One Account for Every Row", "OK", "OK"};
            QTest::mouseClick(w->nextButton, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!w, 10000);
            QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Imported 2 Transactions."));
        } else if (writer == QLatin1String("Update to Paid")) {
            // A receivable booked by an earlier program without a currency, paid into the bank.
            const qint64 receivable = account(QStringLiteral("Accounts Receivable"), 5, QString());
            insert("Transactions", {{"AccountFrom", b.sales}, {"AccountTo", receivable}, {"Amount", 100.0},
                                    {"DateCreated", day}, {"TransactionAttachedTo", 0}, {"BrackenwellID", "P1"}});
            const SyncImport::TransferOutcome out = SyncImport::writeTransfers(
                {{item("P1", "100.00"), b.sales, 2}}, b.bank, TestEnv::clock().now(), TestEnv::clock().now());
            QVERIFY(out.ok);
            QCOMPARE(out.settled, 1);
        } else {
            QFAIL("no such writer");
        }
    }

    static SyncProtocol::TransferItem item(const char* id, const char* amount)
    {
        return SyncProtocol::readTransferItem(tagged("ID", QString::fromLatin1(id)) +
                                              tagged("AMOUNT", QString::fromLatin1(amount)) +
                                              tagged("SQLDATE", QStringLiteral("2026-03-14")));
    }

private slots:
    void initTestCase()
    {
        registerAccountWindows();
        registerRegisterWindows();
        PastedImportWindows::registerPastedImportWindows();
        ImportFileWindows::registerImportFileWindows();
        BraintreeImportWindow::RebuildDelayMs = 0;
        Bills::registerBillWindows();
        DelimitedImportWindows::registerDelimitedImport();
        CompanySettingsWindows::registerCompanySettingsWindows();
        CompanySettingsWindow::currencyServiceUrl.clear(); // no rate requests
    }

    void init()
    {
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        TestEnv::clock().set(QDateTime(QDate(2026, 6, 15), QTime(10, 30)));
        CurrencyRates::reset();
        Preferences::resetToDefaults();
        Preferences::confirmSavingChanges = false;
        App().hasOpenedMainWindow = false;
    }

    void cleanup()
    {
        if (CompanySettingsWindow* w = CompanySettingsWindow::existing()) {
            w->isFinished = true;
            w->close();
        }
        if (DelimitedImportWindow* w = DelimitedImportWindow::existing()) {
            (void)QTest::qWaitFor([w] { return !w->isBusy(); }, 5000);
            delete w;
        }
        delete BillWindow::current();
        if (CompanySettingsWindow* w = CompanySettingsWindow::existing()) {
            w->isFinished = true;
            w->close();
        }
        if (MainWindow* m = MainWindow::existing()) {
            m->close();
            m->deleteLater();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Globals::waitForBalanceWorkers();
        TestEnv::closeCompany();
        CurrencyRates::reset();
    }

    // The currency and rate a line is stored with, by its own and the currencies of its two
    // accounts (empty: kept in none; "missing": no account of that ID on file).
    void rowTakesTheCurrencyItsAccountsKeep_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("given");   // the line's own currency
        QTest::addColumn<double>("givenRate"); // 0: none given
        QTest::addColumn<QString>("stored");  // the row's Currency
        QTest::addColumn<double>("rate");      // and its ExchangeRate (0: none)

        QTest::newRow("euro bank, income kept in none") << kEuro << "" << "" << 0.0 << kEuro << kEuroRate;
        QTest::newRow("the other way round") << "" << kEuro << "" << 0.0 << kEuro << kEuroRate;
        QTest::newRow("two euro accounts") << kEuro << kEuro << "" << 0.0 << kEuro << kEuroRate;
        QTest::newRow("a rate given without a currency is the euro's")
            << kEuro << "" << "" << 1.0 << kEuro << kEuroRate;
        QTest::newRow("the other account not on file") << kEuro << "missing" << "" << 0.0 << kEuro << kEuroRate;
        QTest::newRow("the other kept in the text none") << "none" << kEuro << "" << 0.0 << kEuro << kEuroRate;
        QTest::newRow("both kept in none") << "" << "" << "" << 0.0 << kDollar << 1.0;
        QTest::newRow("the default named, the other none") << kDollar << "" << "" << 0.0 << kDollar << 1.0;
        QTest::newRow("a currency the table lacks") << "999999" << "" << "" << 0.0 << kDollar << 1.0;
        QTest::newRow("euros and pounds: the From account's") << kEuro << kPound << "" << 0.0 << kEuro << kEuroRate;
        QTest::newRow("pounds and euros: the From account's") << kPound << kEuro << "" << 0.0 << kPound << 1.5;
        QTest::newRow("the default named, the other euros") << kDollar << kEuro << "" << 0.0 << kEuro << kEuroRate;
        QTest::newRow("its own currency") << kEuro << "" << kDollar << 1.0 << kDollar << 1.0;
        QTest::newRow("its own currency and rate") << kEuro << "" << kPound << 1.4 << kPound << 1.4;
        QTest::newRow("its own currency at rate 0: the currency's rate") << "" << "" << kPound << -1.0 << kPound << 1.5;
        QTest::newRow("its own currency without a rate") << "" << "" << kPound << 0.0 << kPound << 1.5;
        QTest::newRow("its own currency the text none: the default") << kEuro << "" << "none" << 0.0 << kDollar << 1.0;
    }
    void rowTakesTheCurrencyItsAccountsKeep()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, given);
        QFETCH(double, givenRate);
        QFETCH(QString, stored);
        QFETCH(double, rate);
        setCurrencies(false);
        const auto side = [](const QString& currency, const char* name) -> qint64 {
            return currency == QLatin1String("missing") ? 9999 : account(QString::fromLatin1(name), 0, currency);
        };
        TransactionLine line;
        line.AccountFrom = side(from, "From");
        line.AccountTo = side(to, "To");
        line.Amount = 10;
        line.DateCreated = QDateTime(QDate(2026, 3, 14), QTime(0, 0));
        if (!given.isEmpty())
            line.Currency = given;
        if (givenRate != 0)
            line.ExchangeRate = std::max(givenRate, 0.0); // -1: a rate of 0 given
        qint64 id = 0;
        QVERIFY(Db::runWrite([&] { id = TransactionWriter().writeLine(line); }));
        QCOMPARE(transactionColumn(id, "Currency").toString(), stored);
        QCOMPARE(transactionColumn(id, "ExchangeRate").toDouble(), rate);
    }

    // Every writer stores the bank's rows in euros at the euro's rate, as the register does;
    // then every place that shows the bank or the books counts them alike.
    //   In euros: +100.00 - 4.00 = 96.00 in the bank; sales 100.00, fees 4.00.
    //   In dollars (x 1.25): 120.00 in the bank; sales 125.00, fees 5.00, net income 120.00.
    // Stored without a currency the rows counted 96.00 euros in the bank but 96.00 dollars in
    // the balance sheet and the profit and loss (76.80 euros), and the balance sheet did not
    // add up in either currency.
    void everyWriterCountsTheForeignBankAlike_data()
    {
        QTest::addColumn<QString>("writer");
        for (const char* writer : {"register", "pasted PayPal", "pasted Braintree", "IIF import", "QIF import",
                                   "recurring items", "received payments"})
            QTest::newRow(writer) << QString::fromLatin1(writer);
    }
    void everyWriterCountsTheForeignBankAlike()
    {
        QFETCH(QString, writer);
        setCurrencies(true); // rows count at their own rates: a wrong stored rate shows
        const Books b = euroBankBooks();
        writeWith(writer, b);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(Globals::waitForBalanceWorkers(10000));

        QCOMPARE(count("SELECT COUNT(*) FROM Transactions"), 2);

        // The bank's own figure in euros and in dollars, and the cached balance the sidebar shows.
        const AccountInfo bank(b.bank);
        QCOMPARE(cents(ValueText::readNumber(bank.calculateBalance(0, {}, {}, {}, false, {}, -1))), 96.0);
        QCOMPARE(cents(ValueText::readNumber(bank.calculateBalance(0, {}, {}, {}, false, kDollar, -1))), 120.0);
        QCOMPARE(accountColumn(b.bank, "CurrentBalance").toDouble(), 96.0);
        QCOMPARE(cents(std::abs(ValueText::readNumber(
                     AccountInfo(b.sales).calculateBalance(0, {}, {}, {}, false, {}, -1)))),
                 125.0);

        // The sidebar and the totals bar under the bank's register.
        QCOMPARE(shownOn(b.bank,
                         [](MainWindow* w) {
                             for (qint64 r = 0; r < w->sidebar->listCount(); ++r)
                                 if (w->sidebar->cellText(r, 0) == QLatin1String("Euro Bank"))
                                     return w->sidebar->balanceTexts.value(int(r));
                             return QString();
                         }),
                 96.0);
        QCOMPARE(shownOn(b.bank,
                         [](MainWindow* w) {
                             TotalsBarView* bar = w->totalsBar();
                             return bar->totalsAccountID > 0 && !bar->isLoading
                                        ? bar->slotFigures.value(bar->slotKinds.indexOf(0))
                                        : QString();
                         }),
                 96.0);

        // The reports in the company's dollars and in the bank's euros.
        for (const auto& [currency, worth] : {std::pair{kDollar, kEuroRate}, std::pair{kEuro, 1.0}}) {
            const QByteArray in = "in " + currency.toLatin1();
            const RecordingGraphics sheet = drawn(Reports::BalanceSheet, currency);
            QVERIFY2(sheet.amountBeside(QStringLiteral("Euro Bank")) == 96.0 * worth, in);
            QVERIFY2(sheet.amountBeside(QStringLiteral("TOTAL ASSETS")) == 96.0 * worth, in);
            QVERIFY2(sheet.amountBeside(QStringLiteral("Retained Earnings")) == 96.0 * worth, in);
            const RecordingGraphics profit = drawn(Reports::ProfitAndLoss, currency);
            QVERIFY2(profit.amountBeside(QStringLiteral("Sales Income")) == 100.0 * worth, in);
            QVERIFY2(profit.amountBeside(QStringLiteral("Fees Expense")) == 4.0 * worth, in);
            QVERIFY2(profit.amountBeside(QStringLiteral("NET INCOME")) == 96.0 * worth, in);
            const RecordingGraphics flows = drawn(Reports::CashFlows, currency);
            QVERIFY2(flows.amountBeside(QStringLiteral("Net Income")) == 96.0 * worth, in);
            QVERIFY2(flows.amountBeside(QStringLiteral("Cash at end of period")) == 96.0 * worth, in);
        }
        // What is stored: both rows in euros at the euro's rate, as the register stores them.
        QCOMPARE(texts("SELECT Currency || ' ' || ExchangeRate FROM Transactions"),
                 (QStringList{kEuro + " 1.25", kEuro + " 1.25"}));
    }

    // A row stored without a currency (an earlier file, another program) paid out of a bank is
    // in the currency its accounts keep: the bank's when it keeps one other than the default,
    // else the other account's, else the default. The bank's figure in dollars and in euros is
    // that worth, read alike by the balance computation (sidebar, totals bar), the register and
    // the reports; the register's Cur column names that currency.
    void rowWithoutCurrencyIsWorthAlikeEverywhere_data()
    {
        QTest::addColumn<QVariant>("bank");  // the bank's stored Currency
        QTest::addColumn<QVariant>("other"); // the other account's
        QTest::addColumn<QString>("shownIn");
        QTest::addColumn<QString>("rowIn");  // the currency the row is in

        const QVariant null;
        const QList<std::pair<const char*, QVariant>> others{
            {"NULL", null},          {"empty", QStringLiteral("")},          {"none", QStringLiteral("none")},
            {"the default", kDollar}, {"pounds", kPound}, {"an ID the table lacks", QStringLiteral("999999")}};
        for (const auto& [bankName, bank] : {std::pair{"euro bank", QVariant(kEuro)}, std::pair{"dollar bank", null}})
            for (const auto& [otherName, other] : others)
                for (const QString& shown : {kDollar, kEuro}) {
                    // The euro bank names its currency (the From side decides between two);
                    // the dollar bank says nothing, so the other account's pounds count.
                    const QString rowIn = bank.isValid() ? kEuro : other == QVariant(kPound) ? kPound : kDollar;
                    QTest::addRow("%s, other %s, in %s", bankName, otherName, shown == kDollar ? "USD" : "EUR")
                        << bank << other << shown << rowIn;
                }
    }
    void rowWithoutCurrencyIsWorthAlikeEverywhere()
    {
        QFETCH(QVariant, bank);
        QFETCH(QVariant, other);
        QFETCH(QString, shownIn);
        QFETCH(QString, rowIn);
        setCurrencies(false);
        CurrencyRates::setCurrenciesEnabled(true);
        const qint64 bankID = accountKeeping(QStringLiteral("Bank"), 0, bank);
        const qint64 otherID = accountKeeping(QStringLiteral("Supplies"), 4, other);
        const qint64 row = rowWithoutCurrency(bankID, otherID, 10, QDate(2026, 3, 14));

        const QString bankIn = bank.isValid() ? kEuro : kDollar;
        const double own = cents(-10 * rateOf(rowIn) / rateOf(bankIn));
        const double shown = cents(-10 * rateOf(rowIn) / rateOf(shownIn));
        QCOMPARE(balanceIn(bankID, shownIn), shown);
        QCOMPARE(balanceIn(bankID, QString()), own);
        QCOMPARE(cents(accountColumn(bankID, "CurrentBalance").toDouble()), own);
        QCOMPARE(ValueText::readNumber(registerCell(bankID, row, RegisterColumns::Balance)), own);
        QCOMPARE(registerCell(bankID, row, RegisterColumns::Currency), CurrencyRates::currencyDescription(rowIn));
        QCOMPARE(drawn(Reports::BalanceSheet, shownIn).amountBeside(QStringLiteral("Bank")), shown);
    }

    // The rows of an earlier file, stored without a currency between a bank kept in euros and
    // accounts kept in none: 100.00 of sales into the bank and 40.00 of rent out of it, all in
    // euros. Every reader counts the rent as 40.00 euros, that is 50.00 dollars.
    void anEarlierFilesRowsAreReadAlikeByEveryReader()
    {
        setCurrencies(false);
        CurrencyRates::setCurrenciesEnabled(true);
        const qint64 bank = accountKeeping(QStringLiteral("Euro Bank"), 0, kEuro);
        const qint64 sales = accountKeeping(QStringLiteral("Sales"), 3, QVariant());
        const qint64 rent = accountKeeping(QStringLiteral("Rent"), 4, QStringLiteral("none"));
        const QDate day(2026, 6, 1);
        rowWithoutCurrency(sales, bank, 100, day);
        const qint64 paid = rowWithoutCurrency(bank, rent, 40, day);

        // Balances (the sidebar's and the totals bar's reader), in each account's currency.
        QCOMPARE(balanceIn(bank, QString()), 60.0);
        QCOMPARE(balanceIn(bank, kDollar), 75.0);
        QCOMPARE(balanceIn(rent, QString()), 50.0);
        QCOMPARE(balanceIn(sales, kEuro), 100.0);
        bool counted = false;
        QString otherSide;
        QCOMPARE(TransactionInfo(paid).valueForAccount(rent, counted, otherSide), -50.0);
        // Year-start balances and the balance stored beside them.
        const FiscalYearSplit::YearStartBalanceSet years = FiscalYearSplit::computeYearStartBalances({bank, rent});
        QCOMPARE(int(years.accounts.size()), 2);
        for (const auto& a : years.accounts)
            QCOMPARE(cents(a.total), a.id == bank ? 60.0 : 50.0);
        // The register of the rent, in dollars (an expense register runs below zero), naming
        // the row's euros.
        QCOMPARE(ValueText::readNumber(registerCell(rent, paid, RegisterColumns::Balance)), -50.0);
        QCOMPARE(registerCell(rent, paid, RegisterColumns::Currency), QStringLiteral("EUR"));
        // The reports in dollars and in euros.
        for (const auto& [currency, worth] : {std::pair{kDollar, kEuroRate}, std::pair{kEuro, 1.0}}) {
            Reports::Options o;
            o.reportType = Reports::ProfitAndLoss;
            o.startDate = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
            o.stopDate = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
            o.displayedCurrency = currency;
            const Reports::Data d = Reports::load(o);
            QCOMPARE(d.blocks.value(rent).counted, 40.0 * worth);
            QCOMPARE(drawn(Reports::BalanceSheet, currency).amountBeside(QStringLiteral("Euro Bank")), 60.0 * worth);
        }
        // The chart of the rent, in the default currency.
        QCOMPARE(chartTotal(rent), 50.0);
        // The account export of the rent, in its dollars.
        AccountExport::Rows rows;
        QVERIFY(AccountExport::readRows(rent, {}, {}, CurrencyRates::Snapshot(), rows));
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows.row(0).value, -50.0);
        // The overview of the last 30 days, in the default currency.
        OverviewJob overview;
        overview.prepareStart();
        overview.compute();
        QVERIFY(overview.errorMessage.isEmpty());
        QCOMPARE(overview.accountBalances->value(rent).balance, -50.0);
        QCOMPARE(overview.accountBalances->value(bank).balance, 75.0);
    }

    // A bill booked without a currency between accounts kept in none is worth its amount in
    // dollars everywhere. Paid from the euro bank it keeps that worth: stored in dollars, it
    // takes 10.00 / 1.25 = 8.00 euros out of the bank, and every figure reads so. Paid from a
    // bank kept in no currency it stays as it was.
    void aBillPaidFromTheEuroBankKeepsItsWorth()
    {
        setCurrencies(true);
        const Books b = euroBankBooks();
        const qint64 payable = account(QStringLiteral("Accounts Payable"), 6, QString());
        const auto bill = [&](double amount) {
            TransactionLine line;
            line.AccountFrom = payable;
            line.AccountTo = b.fees;
            line.Amount = amount;
            line.DateCreated = QDateTime(QDate(2026, 3, 14), QTime(0, 0));
            qint64 id = 0;
            [&] { QVERIFY(Db::runWrite([&] { id = TransactionWriter().writeLine(line); })); }();
            return id;
        };
        const auto pay = [&](qint64 id, qint64 bank) {
            OpenItems::PayItem item;
            item.id = id;
            item.listedOther = b.fees;
            OpenItems::PayOutcome out;
            QVERIFY(Db::runWrite([&] { out = OpenItems::pay(6, bank, QString(), {item}); }));
            QCOMPARE(out.written, QVector<qint64>{id});
        };
        const qint64 paid = bill(10);
        QCOMPARE(transactionColumn(paid, "Currency").toString(), kDollar);
        pay(paid, b.bank);
        QVERIFY(Globals::waitForBalanceWorkers(10000));

        QCOMPARE(transactionColumn(paid, "Currency").toString(), kDollar);
        QCOMPARE(transactionColumn(paid, "ExchangeRate").toDouble(), 1.0);
        const AccountInfo bank(b.bank);
        QCOMPARE(cents(ValueText::readNumber(bank.calculateBalance(0, {}, {}, {}, false, {}, -1))), -8.0);
        QCOMPARE(cents(ValueText::readNumber(bank.calculateBalance(0, {}, {}, {}, false, kDollar, -1))), -10.0);
        for (const auto& [currency, worth] : {std::pair{kDollar, 1.0}, std::pair{kEuro, 1 / kEuroRate}}) {
            const QByteArray in = "in " + currency.toLatin1();
            const RecordingGraphics sheet = drawn(Reports::BalanceSheet, currency);
            QVERIFY2(sheet.amountBeside(QStringLiteral("Euro Bank")) == -10.0 * worth, in);
            QVERIFY2(sheet.amountBeside(QStringLiteral("Retained Earnings")) == -10.0 * worth, in);
            const RecordingGraphics profit = drawn(Reports::ProfitAndLoss, currency);
            QVERIFY2(profit.amountBeside(QStringLiteral("Fees Expense")) == 10.0 * worth, in);
        }

        const qint64 dollarBank = account(QStringLiteral("Checking"), 0, QString());
        const qint64 kept = bill(3);
        pay(kept, dollarBank);
        QCOMPARE(transactionColumn(kept, "Currency").toString(), kDollar);
        QCOMPARE(transactionColumn(kept, "ExchangeRate").toDouble(), 1.0);

        // Bills stored by earlier programs without a currency, or at rate 0, are paid at a
        // rate: the one of the money they were booked in.
        const auto legacy = [&](const QVariant& currency, const QVariant& rate) {
            return insert("Transactions", {{"AccountFrom", payable}, {"AccountTo", b.fees}, {"Amount", 5.0},
                                           {"DateCreated", QDateTime(QDate(2026, 3, 14), QTime(0, 0))},
                                           {"TransactionAttachedTo", 0}, {"Currency", currency},
                                           {"ExchangeRate", rate}});
        };
        const qint64 euroAtZero = legacy(kEuro, 0.0);
        const qint64 noCurrency = legacy(QVariant(), QVariant());
        pay(euroAtZero, b.bank);
        pay(noCurrency, b.bank);
        QCOMPARE(transactionColumn(euroAtZero, "Currency").toString(), kEuro);
        QCOMPARE(transactionColumn(euroAtZero, "ExchangeRate").toDouble(), kEuroRate);
        QCOMPARE(transactionColumn(noCurrency, "Currency").toString(), kDollar);
        QCOMPARE(transactionColumn(noCurrency, "ExchangeRate").toDouble(), 1.0);
    }

    // Every writer stores each row it writes into the euro bank with a currency and a rate above
    // 0, whatever the other account keeps: the money the amount was given in (typed in the
    // bank's register or in a window on it, a bill's), else the bank's (a file or a payment
    // imported into it), else the one rule (a recurring item: its From account's). NULL, empty,
    // "none" and the default's ID name no currency.
    void everyRowIsStoredWithItsCurrency_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("other"); // the Currency stored for the sales account
        QTest::addColumn<QString>("stored");
        const QString euro = kEuro + QStringLiteral(" 1.25");
        const QString dollar = kDollar + QStringLiteral(" 1");
        const QString pound = kPound + QStringLiteral(" 1.5");
        const QList<std::pair<const char*, QString>> others{
            {"NULL", QStringLiteral("NULL")}, {"empty", QStringLiteral("")}, {"none", QStringLiteral("none")},
            {"the default", kDollar},          {"pounds", kPound}};
        for (const char* writer : {"register", "transaction window", "bill and Pay Bills", "received payments",
                                   "Update to Paid", "recurring items", "IIF import", "QIF import", "delimited",
                                   "pasted PayPal"}) {
            for (const auto& [name, other] : others) {
                const bool pounds = other == kPound;
                const QString w = QString::fromLatin1(writer);
                QString stored = euro + u';' + euro;
                if (w == QLatin1String("transaction window"))
                    stored = euro;
                else if (w == QLatin1String("bill and Pay Bills"))
                    stored = dollar; // the bill's currency, kept when it is paid
                else if (w == QLatin1String("Update to Paid"))
                    stored = pounds ? pound : dollar; // the money it was booked in, kept
                else if (w == QLatin1String("recurring items") && pounds)
                    stored = pound + u';' + euro; // sales to the bank: the From account's
                QTest::addRow("%s, other %s", writer, name) << w << other << stored;
            }
        }
    }
    void everyRowIsStoredWithItsCurrency()
    {
        QFETCH(QString, writer);
        QFETCH(QString, other);
        QFETCH(QString, stored);
        setCurrencies(true);
        Books b;
        b.bank = account(QStringLiteral("Euro Bank"), 0, kEuro);
        b.sales = accountKeeping(QStringLiteral("Sales"), 3, other);
        b.fees = account(QStringLiteral("Fees"), 4, QString());
        writeWith(writer, b);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(storedMoney(), stored);
    }

    // A row an earlier program stored without a currency or rate counts in the euros its bank
    // keeps: edited in the bank's register or in the transaction window, it is stored in euros
    // at the euro's rate, never in dollars nor at rate 0; a copy of it is stored so.
    void editsKeepTheMoneyOfTheRow_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::newRow("register") << QStringLiteral("register");
        QTest::newRow("transaction window") << QStringLiteral("transaction window");
        QTest::newRow("duplicated") << QStringLiteral("duplicated");
    }
    void editsKeepTheMoneyOfTheRow()
    {
        QFETCH(QString, writer);
        setCurrencies(true);
        const Books b = euroBankBooks();
        const qint64 id = insert("Transactions", {{"AccountFrom", b.bank}, {"AccountTo", b.fees}, {"Amount", 4.0},
                                                  {"DateCreated", QDateTime(QDate(2026, 3, 14), QTime(0, 0))},
                                                  {"TransactionAttachedTo", 0}});
        if (writer == QLatin1String("register")) {
            RegisterView list;
            showRegister(list, b.bank);
            if (QTest::currentTestFailed())
                return;
            const int row = list.model()->rowOfTransaction(id);
            QVERIFY(row >= 0);
            list.setListIndex(row);
            list.openCellEditor(id, row, RegisterColumns::Amount5, false);
            list.takeEditorText(QStringLiteral("5.00"), -1);
            QVERIFY2(list.saveRow(false, true), qPrintable(TestEnv::prompter().messages().join(u'|')));
        } else if (writer == QLatin1String("duplicated")) {
            // The copy is worth what the row is; the row itself stays as it was stored.
            QVERIFY(Globals::duplicateTransaction(id, false, true));
            QCOMPARE(storedMoney(), QStringLiteral("NULL NULL;") + kEuro + QStringLiteral(" 1.25"));
            return;
        } else {
            TransactionWindow w;
            w.transactionID = w.openedTransactionID = id;
            w.toAccountID = w.openedAccountID = b.bank;
            w.loadTransaction();
            QCOMPARE(w.currencyPopup->currentText(), QStringLiteral("\u20ac (EUR)"));
            w.lineList->currentEditRow = 0;
            w.lineList->currentEditColumn = SplitLineList::ColAmount;
            w.lineList->takeEditorText(QStringLiteral("5.00"), -1);
            QVERIFY2(w.saveTransaction(false), qPrintable(TestEnv::prompter().messages().join(u'|')));
        }
        QCOMPARE(std::abs(transactionColumn(id, "Amount").toDouble()), 5.0);
        QCOMPARE(storedMoney(), kEuro + QStringLiteral(" 1.25"));
    }

    // A new transaction's currency box follows the To account picked from its list or typed
    // (completed as it is typed, or left in part with Tab), with the currency's rate; an account
    // of no currency ("none") gives the default. Once the user chooses a currency in the box,
    // the To account no longer moves it. The summary names the currency, and OK stores the row
    // in it at its rate: the To account's own figure rises by what the row is worth there.
    void newTransactionCurrencyFollowsItsToAccount_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("toAccount");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("stored");  // the row's Currency and ExchangeRate
        QTest::addColumn<double>("balance");  // the To account's balance in its own currency
        const QString euro = kEuro + QStringLiteral(" 1.25"), pound = kPound + QStringLiteral(" 1.5");
        QTest::newRow("typed") << QStringList{"type Euro Bank"} << "Euro Bank" << "EUR" << euro << 100.0;
        QTest::newRow("completed as typed, Tab") << QStringList{"type Eur", "Tab"} << "Euro Bank" << "EUR" << euro << 100.0;
        QTest::newRow("picked from the list") << QStringList{"pick Euro Bank"} << "Euro Bank" << "EUR" << euro << 100.0;
        QTest::newRow("euro bank, then one of no currency")
            << QStringList{"type Euro Bank", "type Cash"} << "Cash" << "USD" << kDollar + QStringLiteral(" 1") << 100.0;
        QTest::newRow("picked, then typed") << QStringList{"pick Cash", "type Euro Bank"} << "Euro Bank" << "EUR" << euro
                                            << 100.0;
        // 100 pounds are 150 dollars, 120 euros
        QTest::newRow("pounds chosen first")
            << QStringList{"choose \u00a3 (GBP)", "type Euro Bank"} << "Euro Bank" << "GBP" << pound << 120.0;
        QTest::newRow("pounds chosen, then other accounts")
            << QStringList{"type Euro Bank", "choose \u00a3 (GBP)", "pick Cash", "type Euro Bank", "type Cash"} << "Cash"
            << "GBP" << pound << 150.0;
        QTest::newRow("the default chosen") << QStringList{"choose $ (USD) DEFAULT", "pick Euro Bank"} << "Euro Bank"
                                            << "USD" << kDollar + QStringLiteral(" 1") << 80.0;
    }
    void newTransactionCurrencyFollowsItsToAccount()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, toAccount);
        QFETCH(QString, code);
        QFETCH(QString, stored);
        QFETCH(double, balance);
        setCurrencies(false);
        const QHash<QString, qint64> accounts{{QStringLiteral("Euro Bank"), account(QStringLiteral("Euro Bank"), 0, kEuro)},
                                              {QStringLiteral("Cash"), accountKeeping(QStringLiteral("Cash"), 0, QStringLiteral("none"))}};
        const qint64 sales = account(QStringLiteral("Sales"), 3, QString());
        // As Ctrl+N opens it with no account chosen in the sidebar.
        TransactionWindow w;
        w.loadBlankTransaction(false);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(w.currencyPopup->currentText(), QStringLiteral("$ (USD) DEFAULT"));
        const auto clickRow = [](QComboBox* box, const QString& text) {
            QAbstractItemView* list = box->view();
            QTRY_VERIFY(list->isVisible());
            const int row = box->findText(text);
            QVERIFY(row >= 0);
            // The pointer goes over the list onto the row, then clicks: a list opened under the
            // pointer takes a click only once the pointer has moved.
            const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
            QTest::mouseMove(list->viewport(), QPoint(list->viewport()->width() - 2, list->viewport()->height() - 2));
            QTest::mouseMove(list->viewport(), at);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTRY_VERIFY(!list->isVisible());
        };
        for (const QString& step : std::as_const(steps)) {
            const QString what = step.section(u' ', 1);
            if (step.startsWith(QLatin1String("type "))) {
                // a click into the To field, its text selected with the keys and typed over
                QTest::mouseClick(w.toAccountCombo->lineEdit(), Qt::LeftButton);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ShiftModifier);
                QTest::keyClicks(QApplication::focusWidget(), what);
            } else if (step == QLatin1String("Tab")) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.dateField));
            } else if (step.startsWith(QLatin1String("pick "))) {
                const QRect box = w.toAccountCombo->rect();
                QTest::mouseClick(w.toAccountCombo, Qt::LeftButton, {}, QPoint(box.right() - 4, box.center().y()));
                clickRow(w.toAccountCombo, what);
            } else {
                QTest::mouseClick(w.currencyPopup, Qt::LeftButton);
                clickRow(w.currencyPopup, what);
            }
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(w.toAccountCombo->currentText(), toAccount);
        QVERIFY2(w.currencyPopup->currentText().contains(code), qPrintable(w.currencyPopup->currentText()));
        const double rate = code == QLatin1String("EUR") ? kEuroRate : code == QLatin1String("GBP") ? 1.5 : 1.0;
        QCOMPARE(w.exchangeRateField->text(), ValueText::formatMoneyValue(rate, true));
        // 100.00 from sales
        w.lineList->currentEditRow = 0;
        w.lineList->currentEditColumn = SplitLineList::ColAccount;
        w.lineList->takeEditorText(QStringLiteral("x"), sales);
        w.lineList->setCellText(0, SplitLineList::ColAccount, QStringLiteral("Sales"));
        w.lineList->currentEditColumn = SplitLineList::ColAmount;
        w.lineList->takeEditorText(QStringLiteral("100.00"), -1);
        QCOMPARE(w.summaryLabel->text(), QStringLiteral("A total of 100.00 %1 will be paid to \"%2\" from \"Sales\".").arg(code, toAccount));
        QTest::mouseClick(w.okButton, Qt::LeftButton);
        QVERIFY2(TestEnv::prompter().asked.isEmpty(), qPrintable(TestEnv::prompter().messages().join(u'|')));
        QVERIFY(!w.isVisible());
        QCOMPARE(storedMoney(), stored);
        QCOMPARE(count("SELECT COUNT(*) FROM Transactions WHERE AccountTo = ? AND AccountFrom = ? AND Amount = 100",
                       {accounts.value(toAccount), sales}),
                 1);
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        const QString own = toAccount == QLatin1String("Euro Bank") ? kEuro : kDollar;
        QCOMPARE(balanceIn(accounts.value(toAccount), own), balance);
    }

    // A stored transaction keeps the currency and rate it was stored with while its To account
    // stays; another To account brings that account's currency at its rate, and going back to
    // the first brings back the stored money.
    void storedTransactionKeepsItsCurrency()
    {
        setCurrencies(true);
        const qint64 bank = account(QStringLiteral("Euro Bank"), 0, kEuro);
        const qint64 pounds = account(QStringLiteral("Pound Bank"), 0, kPound);
        const qint64 sales = account(QStringLiteral("Sales"), 3, QString());
        const qint64 id = addTransaction(sales, bank, 100, QStringLiteral("2026-03-01 00:00:00"),
                                         {{"Currency", kEuro}, {"ExchangeRate", 1.2}, {"TransactionAttachedTo", 0}});
        TransactionWindow w;
        w.transactionID = w.openedTransactionID = id;
        w.toAccountID = w.openedAccountID = bank;
        w.loadTransaction();
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const auto typeToAccount = [&w](const QString& name) {
            QTest::mouseClick(w.toAccountCombo->lineEdit(), Qt::LeftButton);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ShiftModifier);
            QTest::keyClicks(QApplication::focusWidget(), name);
        };
        const auto shows = [&w] { return w.currencyPopup->currentText() + u' ' + w.exchangeRateField->text(); };
        QCOMPARE(shows(), QStringLiteral("\u20ac (EUR) 1.20"));
        typeToAccount(QStringLiteral("Euro Bank")); // the same account typed again
        QCOMPARE(shows(), QStringLiteral("\u20ac (EUR) 1.20"));
        typeToAccount(QStringLiteral("Pound Bank"));
        QCOMPARE(shows(), QStringLiteral("\u00a3 (GBP) 1.50"));
        typeToAccount(QStringLiteral("Euro Bank"));
        QCOMPARE(shows(), QStringLiteral("\u20ac (EUR) 1.20"));
        typeToAccount(QStringLiteral("Pound Bank"));
        QTest::mouseClick(w.okButton, Qt::LeftButton);
        QVERIFY2(TestEnv::prompter().asked.isEmpty(), qPrintable(TestEnv::prompter().messages().join(u'|')));
        QCOMPARE(storedMoney(), kPound + QStringLiteral(" 1.5"));
        QCOMPARE(count("SELECT COUNT(*) FROM Transactions WHERE AccountTo = ? AND AccountFrom = ?", {pounds, sales}), 1);
    }

    // The delimited import's Currency box starts on the default, follows the account the rows
    // go into until the user picks one, and the direction question names it. A file of -15.00
    // and +30.00 for the euro bank moves it by -15.00 and +30.00 euros.
    void delimitedCurrencyFollowsTheAccount_data()
    {
        QTest::addColumn<bool>("picked");
        QTest::newRow("left alone") << false;
        QTest::newRow("pounds picked") << true;
    }
    void delimitedCurrencyFollowsTheAccount()
    {
        QFETCH(bool, picked);
        setCurrencies(false);
        const qint64 bank = account(QStringLiteral("Euro Bank"), 0, kEuro);
        const qint64 fees = accountKeeping(QStringLiteral("Fees"), 4, QStringLiteral("none"));
        QPointer<DelimitedImportWindow> w = ImportWizards::delimitedOnLabels(
            "Date,Payee,Amount\n12/16/2026,Bankco,-15.00\n12/17/2026,Bankco,30.00\n", 1,
            {QStringLiteral("Date"), QStringLiteral("Payee"), QStringLiteral("Amount")});
        QVERIFY(w);
        QCOMPARE(w->currencyPopup->currentText(), QStringLiteral("$ (USD) DEFAULT"));
        if (picked)
            w->currencyPopup->setCurrentIndex(w->currencyPopup->findText(QStringLiteral("\u00a3 (GBP)")));
        w->pickSideAccount = [=](qint64 mode, const AccountForRow&) {
            return mode == DelimitedImportWindow::PickFileAccount ? bank
                   : mode == DelimitedImportWindow::PickOtherAccount ? fees
                                                                     : qint64(-1);
        };
        const QString code = picked ? QStringLiteral("GBP") : QStringLiteral("EUR");
        const QString example = QStringLiteral("15.00 ") + code + QStringLiteral(" will be paid from Euro Bank to Fees.");
        // Declined first: the box shows the money the rows would be written in.
        TestEnv::prompter().answers = {"One Account for Every Row", "Cancel"};
        QTest::mouseClick(w->nextButton, Qt::LeftButton);
        QVERIFY(w);
        QVERIFY2(TestEnv::prompter().asked.last().explanation.endsWith(example),
                 qPrintable(TestEnv::prompter().asked.last().explanation));
        QCOMPARE(w->currencyPopup->currentText(), picked ? QStringLiteral("\u00a3 (GBP)") : QStringLiteral("\u20ac (EUR)"));
        QCOMPARE(ValueText::readNumber(w->exchangeRateField->text()), picked ? 1.5 : kEuroRate);
        TestEnv::prompter().reset();
        TestEnv::prompter().answers = {"One Account for Every Row", "OK", "OK"};
        QTest::mouseClick(w->nextButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w, 10000);
        const QString money = picked ? kPound + QStringLiteral(" 1.5") : kEuro + QStringLiteral(" 1.25");
        QCOMPARE(storedMoney(), money + u';' + money);
        if (!picked) {
            QVERIFY(Globals::waitForBalanceWorkers(10000));
            QCOMPARE(cents(ValueText::readNumber(AccountInfo(bank).calculateBalance(0, {}, {}, {}, false, kEuro, -1))),
                     15.0);
        }
    }

    // Remove Currency, after its question, makes what used the currency count as the default
    // currency's in every reader, the amounts as typed; what it did not use keeps its worth.
    // Each account of the books (removalBooks) in its own currency, in the default currency and
    // in pounds:
    //                 before            EUR removed       CHF removed   USD removed (EUR default)
    //   Euro Bank     40 / 50 / 33.33   40 / 40 / 26.67   as before     40 / 40 / 33.33
    //   Dollar Bank   200 / 200 / 133.33  (unchanged)     as before     200 / 200 / 166.67
    //   Pound Bank    46.67 / 73 / 46.67  43.33 / 68 / 43.33  as before  46.67 / 58.40 / 46.67
    //   Rent          50 / 50 / 33.33   40 / 40 / 26.67   as before     40 / 40 / 33.33
    // Removing the euro, its rows' 100, 40 and 20 (the row without a currency counted in the
    // euro bank's euros) are dollars; left carrying the removed ID at 1.25 they counted 50.00
    // where the register showed "40.00 USD", and the row without a currency turned into pounds
    // once the bank named no currency. Removing the default, the euro becomes the default: the
    // dollar rows count as euros as typed, everything else keeps its worth (pounds at 1.50 / 1.25).
    void worthAfterRemovingACurrency_data()
    {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QList<double>>("before");
        QTest::addColumn<QList<double>>("after");
        const QList<double> before{40, 50, 33.33, 200, 200, 133.33, 46.67, 73, 46.67, 50, 50, 33.33};
        const QList<std::tuple<const char*, QString, QList<double>>> changes{
            {"Remove Currency used (EUR)", kEuro, {40, 40, 26.67, 200, 200, 133.33, 43.33, 68, 43.33, 40, 40, 26.67}},
            {"Remove Currency unused (CHF)", kFranc, before},
            {"Remove Currency of the default (USD)", kDollar,
             {40, 40, 33.33, 200, 200, 166.67, 46.67, 58.4, 46.67, 40, 40, 33.33}}};
        for (const auto& [change, removed, after] : changes)
            for (const char* reader :
                 {"balance", "cached balance", "sidebar", "register", "balance sheet", "profit and loss", "overview"})
                QTest::addRow("%s, %s", change, reader) << removed << QString::fromLatin1(reader) << before << after;
    }
    void worthAfterRemovingACurrency()
    {
        QFETCH(QString, removed);
        QFETCH(QString, reader);
        QFETCH(QList<double>, before);
        QFETCH(QList<double>, after);
        const RemovalBooks b = removalBooks();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(FiscalYearSplit::updateAllYearStartBalances(false));
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        const QList<double> shownBefore = figuresOf(reader, b);
        QVERIFY2(sameFigures(shownBefore, before), qPrintable(figureText(shownBefore, b)));

        CompanySettingsWindow* w = currenciesPage();
        QVERIFY(w);
        TestEnv::prompter().answers = {QStringLiteral("Remove")};
        clickRemove(w, removed);
        QTRY_COMPARE_WITH_TIMEOUT(CurrencyRates::currencies().size(), 3, 10000);
        w->isFinished = true;
        w->close();
        QTRY_VERIFY_WITH_TIMEOUT(!BalanceRebuild::isPending(), 10000);
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        const QList<double> shownAfter = figuresOf(reader, b);
        QVERIFY2(sameFigures(shownAfter, after), qPrintable(figureText(shownAfter, b)));
    }

    // What the removal stores: the rows and recurring items counted in the removed currency in
    // the default's ID (the transactions at rate 1), the accounts that kept it in the default's
    // ID, a row without a currency given the one it counted in where its accounts would name
    // another; the question counts what counts in the currency by the same rule. The register
    // names the dollars of the euro bank's rent.
    void removalStoresWhatUsedTheCurrencyAsTheDefaults_data()
    {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("asked");  // the question's explanation, empty for none
        QTest::addColumn<QString>("rows");   // storedMoney() after
        QTest::addColumn<QStringList>("accounts"); // the banks' Currency after
        QTest::addColumn<QStringList>("recurring");
        const QString usesIt = QStringLiteral(" use it; their amounts will count as the default currency's.");
        const QString untouched = kEuro + " 1.25;" + kEuro + " 1.25;" + kDollar + " 1;" + kPound + " 1.6;NULL NULL";
        QTest::newRow("used")
            << kEuro << QStringLiteral("1 account, 3 transactions and 2 recurring transactions") + usesIt
            << kDollar + " 1;" + kDollar + " 1;" + kDollar + " 1;" + kPound + " 1.6;" + kDollar + " 1"
            << QStringList{kDollar, kDollar, kPound} << QStringList{kDollar, kDollar};
        QTest::newRow("unused") << kFranc << QString() << untouched << QStringList{kEuro, kDollar, kPound}
                                << QStringList{kEuro, QStringLiteral("NULL")};
        // The dollars are the euros' now; the pounds' own rate is brought over as the table's
        // (1.60 / 1.25); the row without a currency keeps its euros, which its pound account
        // would otherwise decide once the euro bank names the default.
        QTest::newRow("the default")
            << kDollar
            << QStringLiteral("3 accounts, 1 transaction and 0 recurring transactions") + usesIt
                   + QStringLiteral(" The first remaining currency becomes the default currency.")
            << kEuro + " 1;" + kEuro + " 1;" + kEuro + " 1;" + kPound + " 1.28;" + kEuro + " NULL"
            << QStringList{kEuro, kEuro, kPound} << QStringList{kEuro, kEuro};
    }
    void removalStoresWhatUsedTheCurrencyAsTheDefaults()
    {
        QFETCH(QString, removed);
        QFETCH(QString, asked);
        QFETCH(QString, rows);
        QFETCH(QStringList, accounts);
        QFETCH(QStringList, recurring);
        const RemovalBooks b = removalBooks();
        if (QTest::currentTestFailed())
            return;
        CompanySettingsWindow* w = currenciesPage();
        QVERIFY(w);
        TestEnv::prompter().answers = {QStringLiteral("Remove")};
        clickRemove(w, removed);
        QTRY_COMPARE_WITH_TIMEOUT(CurrencyRates::currencies().size(), 3, 10000);
        QCOMPARE(TestEnv::prompter().asked.isEmpty() ? QString() : TestEnv::prompter().asked.at(0).explanation, asked);
        QCOMPARE(TestEnv::prompter().asked.size(), asked.isEmpty() ? 0 : 1);
        QCOMPARE(w->currencyList->listCount(), 3);
        QCOMPARE(storedMoney(), rows);
        QCOMPARE(texts("SELECT COALESCE(Currency, 'NULL') FROM Accounts WHERE Name LIKE '% Bank' ORDER BY ID"), accounts);
        QCOMPARE(texts("SELECT COALESCE(Currency, 'NULL') FROM RecurringTransactions ORDER BY ID"), recurring);
        const QString stored = Globals::readCompanySetting(QStringLiteral("CURRENCIESSTRING"), QStringLiteral("string"), 13).toString();
        QVERIFY(!stored.contains(QStringLiteral("<INFOITEM0>") + removed + QStringLiteral("<INFOITEM0>")));
        QCOMPARE(CurrencyRates::defaultCurrency(), removed == kDollar ? kEuro : kDollar);
        QVERIFY(Globals::readCompanySetting(QStringLiteral("CURRENCYSETTINGS"), QStringLiteral("string"), 14)
                    .toString()
                    .startsWith(CurrencyRates::defaultCurrency() + QStringLiteral("////")));
        w->isFinished = true;
        w->close();
        if (removed == kEuro) {
            QCOMPARE(registerCell(b.euroBank, b.rows[1], RegisterColumns::Currency), QStringLiteral("USD"));
            QCOMPARE(ValueText::readNumber(registerCell(b.euroBank, b.rows[1], RegisterColumns::Amount5)), 40.0);
        }
    }

    // The removal is one group of writes: any of its steps failing (the rows, the recurring
    // items, the accounts, the stored table) leaves every table, the currency table and the
    // default as they were, the currency listed, and the failure shown once. Once the file
    // takes writes again, the same click removes it.
    void removalIsWholeOrNone_data()
    {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("failing"); // the table whose writes fail
        for (const auto& [name, removed] : {std::pair{"used", kEuro}, std::pair{"the default", kDollar}})
            for (const char* table : {"Transactions", "RecurringTransactions", "Accounts", "CompanySettings"})
                QTest::addRow("%s, %s refused", name, table) << removed << QString::fromLatin1(table);
    }
    void removalIsWholeOrNone()
    {
        QFETCH(QString, removed);
        QFETCH(QString, failing);
        removalBooks();
        if (QTest::currentTestFailed())
            return;
        // The new accounts' balances and year starts stored first (the marked ones rebuilt in
        // the background), so that only the removal could change the file.
        QVERIFY(FiscalYearSplit::updateAllYearStartBalances(false));
        YearStartRefresh::request();
        QTRY_VERIFY_WITH_TIMEOUT(!YearStartRefresh::isPending() && !BalanceRebuild::isPending(), 10000);
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        QCOMPARE(YearStartMarks::read(), QSet<qint64>());
        const QList<const char*> tables{"Transactions", "RecurringTransactions", "Accounts", "CompanySettings"};
        QStringList before;
        for (const char* t : tables)
            before << snapshot({t});
        const auto unchanged = [&] {
            for (int i = 0; i < tables.size(); ++i)
                if (snapshot({tables[i]}) != before[i])
                    return QString::fromLatin1(tables[i]) + QStringLiteral(" changed: ") + snapshot({tables[i]});
            return QString();
        };
        const CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
        for (const char* when : {"INSERT", "UPDATE"})
            exec(QStringLiteral("CREATE TEMP TRIGGER fail%1 BEFORE %1 ON main.%2 BEGIN SELECT RAISE(ABORT, 'injected'); END")
                     .arg(QLatin1String(when), failing)
                     .toStdString());

        CompanySettingsWindow* w = currenciesPage();
        QVERIFY(w);
        TestEnv::prompter().answers = {QStringLiteral("Remove")};
        clickRemove(w, removed);
        // The question, then the failure, once.
        QTRY_VERIFY_WITH_TIMEOUT(TestEnv::prompter().messages().size() >= 2, 10000);
        QTest::qWait(100); // nothing more is shown
        const QStringList shown = TestEnv::prompter().messages();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0), QStringLiteral("This currency is still in use. Remove it anyway?"));
        QVERIFY2(shown.at(1).startsWith(QStringLiteral("Database Error: ")) && shown.at(1).contains(QStringLiteral("injected")),
                 qPrintable(shown.at(1)));
        QCOMPARE(unchanged(), QString());
        QCOMPARE(CurrencyRates::currencies(), table);
        QCOMPARE(CurrencyRates::defaultCurrency(), kDollar);
        QCOMPARE(w->currencyList->listCount(), 4);
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);

        for (const char* when : {"INSERT", "UPDATE"})
            exec(QStringLiteral("DROP TRIGGER fail%1").arg(QLatin1String(when)).toStdString());
        TestEnv::prompter().reset();
        TestEnv::prompter().answers = {QStringLiteral("Remove")};
        clickRemove(w, removed);
        QTRY_COMPARE_WITH_TIMEOUT(CurrencyRates::currencies().size(), 3, 10000);
        QCOMPARE(TestEnv::prompter().messages().size(), 1); // the question only
        QVERIFY(!unchanged().isEmpty());
        w->isFinished = true;
        w->close();
    }

    // Rows that an earlier Remove Currency left carrying the removed ID at its rate (per-item
    // rates on), in a bank that names the removed ID too: every reader counts them as dollars,
    // the amounts as typed (100.00 in, 40.00 of rent out: 60.00 in the bank), never at the 1.25
    // they carry; the register names them "USD". Made the default, the euro takes them as the
    // dollars they count as: 60.00 dollars are 48.00 euros.
    void aRowOfARemovedCurrencyCountsAsTheDefaults()
    {
        setCurrencies(true);
        CurrencyRates::setCurrenciesEnabled(true);
        const QString gone = QStringLiteral("778618");
        const qint64 bank = accountKeeping(QStringLiteral("Old Bank"), 0, QVariant(gone));
        const qint64 sales = accountKeeping(QStringLiteral("Sales"), 3, QVariant());
        const qint64 rent = accountKeeping(QStringLiteral("Rent"), 4, QVariant());
        const auto row = [&](qint64 from, qint64 to, double amount, int day) {
            return insert("Transactions", {{"AccountFrom", from}, {"AccountTo", to}, {"Amount", amount},
                                           {"DateCreated", QDateTime(QDate(2026, 6, day), QTime(0, 0))},
                                           {"TransactionAttachedTo", 0}, {"FiscalYear", 2026},
                                           {"Currency", gone}, {"ExchangeRate", kEuroRate}});
        };
        row(sales, bank, 100, 1);
        const qint64 paid = row(bank, rent, 40, 2);

        QCOMPARE(balanceIn(bank, QString()), 60.0);
        QCOMPARE(balanceIn(bank, kDollar), 60.0);
        QCOMPARE(balanceIn(bank, kPound), 40.0);
        QCOMPARE(balanceIn(rent, QString()), 40.0);
        bool counted = false;
        QString otherSide;
        QCOMPARE(TransactionInfo(paid).valueForAccount(rent, counted, otherSide), -40.0);
        QCOMPARE(registerCell(bank, paid, RegisterColumns::Currency), QStringLiteral("USD"));
        QCOMPARE(ValueText::readNumber(registerCell(bank, paid, RegisterColumns::Amount5)), 40.0);
        QCOMPARE(ValueText::readNumber(registerCell(bank, paid, RegisterColumns::Balance)), 60.0);
        QCOMPARE(drawn(Reports::BalanceSheet, kDollar).amountBeside(QStringLiteral("Old Bank")), 60.0);
        QCOMPARE(drawn(Reports::BalanceSheet, kPound).amountBeside(QStringLiteral("Old Bank")), 40.0);
        Reports::Options o;
        o.reportType = Reports::ProfitAndLoss;
        o.startDate = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
        o.stopDate = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
        QCOMPARE(Reports::load(o).blocks.value(rent).counted, 40.0);
        QCOMPARE(chartTotal(rent), 40.0);
        AccountExport::Rows rows;
        QVERIFY(AccountExport::readRows(rent, {}, {}, CurrencyRates::Snapshot(), rows));
        QCOMPARE(rows.row(0).value, -40.0);
        OverviewJob overview;
        overview.prepareStart();
        overview.compute();
        QCOMPARE(overview.accountBalances->value(bank).balance, 60.0);

        clickSetAsDefault(kEuro);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(texts("SELECT Currency || ' ' || ExchangeRate FROM Transactions ORDER BY ID"),
                 (QStringList{kDollar + " 0.8", kDollar + " 0.8"}));
        QCOMPARE(balanceIn(bank, QString()), 60.0);
        QCOMPARE(balanceIn(bank, kEuro), 48.0);
        QCOMPARE(balanceIn(rent, kDollar), 40.0);
    }

    // A change of settings changes no account's worth but the one the user changed: what every
    // reader shows for each account before and after, in dollars and in euros (the second
    // figure of each is the first / 1.25). Saving Equipment in euros leaves its rows in the
    // dollars they were read in: without that, Bank 1 rose to 1,800.00 and Bank 2 fell to
    // 200.00. Saving Bank 1 in euros reads its opening balance of 1,000.00 in euros (1,250.00
    // dollars, as the window's question said); its rows keep their worth. Remove Currency makes
    // what used the currency the default's, as its question says: Bank 1's 40.00 euros count as
    // 40.00 dollars (1,740.00; left at the removed ID and its 1.25 they counted 50.00 where
    // its register said 40.00 USD). Removing the dollar makes the euro the default and the
    // dollar amounts count as euros as typed (1,740.00 euros). A removal's figures are read in
    // the default currency and in pounds.
    void worthAfterSettingsChange_data()
    {
        QTest::addColumn<SettingsChange>("change");
        QTest::addColumn<WorthReader>("reader");
        QTest::addColumn<QVector<double>>("before"); // dollars of Bank 1, Bank 2, Equipment
        QTest::addColumn<QVector<double>>("after");

        const QVector<double> books{1750, 220, -120};
        const QList<std::pair<const char*, WorthReader>> readers{{"balance", WorthReader::Balance},
                                                                 {"sidebar", WorthReader::Sidebar},
                                                                 {"totals bar", WorthReader::TotalsBar},
                                                                 {"register", WorthReader::Register},
                                                                 {"balance sheet", WorthReader::BalanceSheet}};
        for (const auto& [readerName, reader] : readers) {
            QTest::addRow("account currency, rows without one: %s", readerName)
                << SettingsChange::AccountCurrencyOfRows << reader << books << books;
            QTest::addRow("account currency, an opening balance: %s", readerName)
                << SettingsChange::AccountCurrencyOfOpening << reader << books << QVector<double>{2000, 220, -120};
            QTest::addRow("Set as Default: %s", readerName) << SettingsChange::SetAsDefault << reader << books << books;
            QTest::addRow("Remove Currency used: %s", readerName)
                << SettingsChange::RemoveUsed << reader << books << QVector<double>{1740, 220, -120};
            QTest::addRow("Remove Currency unused: %s", readerName)
                << SettingsChange::RemoveUnused << reader << books << books;
            QTest::addRow("Remove Currency of the default: %s", readerName)
                << SettingsChange::RemoveDefault << reader << books << QVector<double>{1740, 220, -120};
        }
    }
    void worthAfterSettingsChange()
    {
        QFETCH(SettingsChange, change);
        QFETCH(WorthReader, reader);
        QFETCH(QVector<double>, before);
        QFETCH(QVector<double>, after);
        BalanceRebuild::QuietMs = 50;
        // A removal with per-item rates on: a row left at the removed currency's rate would show.
        setCurrencies(removesACurrency(change));
        CurrencyRates::setCurrenciesEnabled(true);
        const SettingsBooks b = settingsBooks();
        settleBalances();
        QCOMPARE(worths(reader, b, worthIn(change, false)), expectedWorths(before, worthIn(change, false)));

        if (MainWindow* m = MainWindow::existing())
            m->hide();
        applyChange(change, b);
        if (QTest::currentTestFailed())
            return;
        settleBalances();
        QCOMPARE(worths(reader, b, worthIn(change, true)), expectedWorths(after, worthIn(change, true)));
    }

    // Each row without a currency of its own that touches the account saved in another currency
    // keeps the currency it was read in, and with it its worth: it is given that currency when
    // the change would move it, and left as it is when the other account's currency decides
    // either way. It takes the rate it converts at now: its own with per-item rates on, else
    // the table's (1 for the default).
    void accountCurrencyChangeKeepsEachRowsWorth_data()
    {
        QTest::addColumn<QString>("before");     // the account's stored Currency ("NULL": none)
        QTest::addColumn<QString>("after");      // the currency chosen in its window
        QTest::addColumn<QString>("other");      // the other account's stored Currency
        QTest::addColumn<QString>("side");       // the account's side: "From", "To" or "both"
        QTest::addColumn<QString>("rowCurrency"); // the row's stored Currency ("NULL": none)
        QTest::addColumn<double>("rowRate");     // its ExchangeRate (0: NULL)
        QTest::addColumn<bool>("itemRates");
        QTest::addColumn<QString>("stored");     // "Currency rate" afterwards

        const QString null = QStringLiteral("NULL");
        QTest::newRow("no currency to euros, paid out") << null << kEuro << null << "From" << null << 0.0 << false
                                                        << "CU-1111 1";
        QTest::newRow("no currency to euros, paid in") << null << kEuro << null << "To" << null << 0.0 << false
                                                       << "CU-1111 1";
        QTest::newRow("to euros, paid in from a pound account") << null << kEuro << kPound << "To" << null << 0.0
                                                                << false << "NULL NULL";
        QTest::newRow("to euros, paid out to a pound account") << null << kEuro << kPound << "From" << null << 0.0
                                                               << false << kPound + " 1.5";
        QTest::newRow("the same, its own rate kept") << null << kEuro << kPound << "From" << null << 1.4 << true
                                                     << kPound + " 1.4";
        QTest::newRow("the same, per-item rates off: the table's") << null << kEuro << kPound << "From" << null << 1.4
                                                                   << false << kPound + " 1.5";
        QTest::newRow("to euros, paid out to a euro account") << null << kEuro << kEuro << "From" << null << 0.0
                                                              << false << "NULL NULL";
        QTest::newRow("euros to none, paid out") << kEuro << "none" << null << "From" << null << 0.0 << false
                                                 << kEuro + " 1.25";
        QTest::newRow("euros to none, paid out to a euro account") << kEuro << "none" << kEuro << "From" << null << 0.0
                                                                   << false << "NULL NULL";
        QTest::newRow("euros to pounds, paid in") << kEuro << kPound << null << "To" << null << 0.0 << false
                                                  << kEuro + " 1.25";
        QTest::newRow("euros to pounds, paid in from a euro account") << kEuro << kPound << kEuro << "To" << null
                                                                      << 0.0 << false << "NULL NULL";
        QTest::newRow("euros to pounds, paid out to a euro account") << kEuro << kPound << kEuro << "From" << null
                                                                     << 0.0 << false << kEuro + " 1.25";
        QTest::newRow("a transfer within the account") << null << kEuro << null << "both" << null << 0.0 << false
                                                       << "CU-1111 1";
        QTest::newRow("a dollar row at a euro rate: 1") << null << kEuro << null << "From" << null << 1.25 << true
                                                        << "CU-1111 1";
        QTest::newRow("an empty Currency") << null << kEuro << null << "From" << "" << 0.0 << false << "CU-1111 1";
        QTest::newRow("the other account names no currency it keeps") << null << kEuro << "999999" << "To" << null
                                                                       << 0.0 << false << "CU-1111 1";
        QTest::newRow("a row of its own currency stays") << null << kEuro << null << "From" << kPound << 1.5 << false
                                                         << kPound + " 1.5";
        QTest::newRow("the text none stays") << null << kEuro << null << "To" << "none" << 0.0 << false << "none NULL";
    }
    void accountCurrencyChangeKeepsEachRowsWorth()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, other);
        QFETCH(QString, side);
        QFETCH(QString, rowCurrency);
        QFETCH(double, rowRate);
        QFETCH(bool, itemRates);
        QFETCH(QString, stored);
        setCurrencies(itemRates);
        const qint64 bank = accountKeeping(QStringLiteral("Bank"), 0, before);
        const qint64 supplies = accountKeeping(QStringLiteral("Supplies"), 4, other);
        const qint64 from = side == QLatin1String("To") ? supplies : bank;
        const qint64 to = side == QLatin1String("From") ? supplies : bank;
        const QDate day(2026, 3, 14);
        const qint64 row = insert(
            "Transactions",
            {{"AccountFrom", from},
             {"AccountTo", to},
             {"Amount", 40.0},
             {"Currency", rowCurrency == QLatin1String("NULL") ? QVariant() : QVariant(rowCurrency)},
             {"ExchangeRate", rowRate == 0 ? QVariant() : QVariant(rowRate)},
             {"DateCreated", QDateTime(day, QTime(0, 0))},
             {"TransactionAttachedTo", 0},
             {"FiscalYear", day.year()}});
        const double worth = rowWorth(row);

        const QPointer<AccountWindow> w = saveAccountIn(bank, after, QStringLiteral("Save"));
        QTRY_VERIFY(!w || !w->isVisible());
        QCOMPARE(accountColumn(bank, "Currency").toString(), after);
        QCOMPARE(storedMoney(), stored);
        QCOMPARE(rowWorth(row), worth);
    }

    // A save that gives rows a currency runs on a worker, as one long group of writes, behind
    // the wait window: while a row is being given its currency the window says so and holds the
    // user's input, and the account window stays open beneath it. It is whole or none: a save
    // whose account row, sub-account's association or one of whose rows cannot be written stores
    // nothing (no row keeps a currency given on the way), says so and stays open; OK again once
    // the file takes it stores all.
    void accountCurrencyChangeIsWholeOrNone_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("the account") << "CREATE TEMP TRIGGER f BEFORE UPDATE OF Currency ON main.Accounts "
                                        "BEGIN SELECT RAISE(ABORT, 'injected'); END";
        QTest::newRow("its last row") << "CREATE TEMP TRIGGER f BEFORE UPDATE ON main.Transactions WHEN OLD.ID = "
                                         "(SELECT MAX(t.ID) FROM main.Transactions t JOIN main.Accounts a "
                                         "ON a.ID = t.AccountTo WHERE a.Name = 'Bank 1' AND t.Currency IS NULL) "
                                         "BEGIN SELECT RAISE(ABORT, 'injected'); END";
        QTest::newRow("its sub-account's association")
            << "CREATE TEMP TRIGGER f BEFORE UPDATE OF Association ON main.Accounts WHEN OLD.Name = 'Bank 1 Sub' "
               "BEGIN SELECT RAISE(ABORT, 'injected'); END";
    }
    void accountCurrencyChangeIsWholeOrNone()
    {
        QFETCH(QString, trigger);
        setCurrencies(false);
        const SettingsBooks b = settingsBooks();
        addAccount(QStringLiteral("Bank 1 Sub"), 0, {{"AccountAttachedTo", b.bank1}, {"Association", QStringLiteral("Old")}});
        settleBalances();
        const auto stored = [] { return snapshot({"Accounts", "Transactions"}); };
        const QString before = stored();
        exec(trigger.toStdString());
        const auto saveHeld = [&](const std::function<void()>& click) {
            QString shown;
            bool accountWindowOpen = false;
            // Held as the first row is given its currency (before the account row is written).
            const WriteHold hold(QStringLiteral("UPDATE ON main.Transactions"),
                                 QStringLiteral("OLD.Currency IS NULL AND NEW.Currency IS NOT NULL"), [&] {
                                     const auto waitWindow = [] {
                                         for (QWidget* top : QApplication::topLevelWidgets())
                                             if (top->objectName() == QLatin1String("WinWorkProgress") && top->isVisible())
                                                 return top;
                                         return static_cast<QWidget*>(nullptr);
                                     };
                                     // It shows once the save has lasted a moment; the user's
                                     // input goes nowhere else meanwhile.
                                     if (QTest::qWaitFor([&] { return waitWindow() != nullptr; }, 10000)
                                         && QApplication::activeModalWidget() == waitWindow())
                                         shown = waitWindow()->windowTitle();
                                     for (QWidget* top : QApplication::topLevelWidgets())
                                         accountWindowOpen |= qobject_cast<AccountWindow*>(top) && top->isVisible();
                                 });
            click();
            QVERIFY(hold.happened());
            QVERIFY(hold.heldOnWorker());
            QCOMPARE(shown, QStringLiteral("Changing the account's currency..."));
            QVERIFY(accountWindowOpen);
        };

        QPointer<AccountWindow> w;
        saveHeld([&] { w = saveAccountIn(b.bank1, kEuro, QStringLiteral("Save")); });
        if (QTest::currentTestFailed())
            return;
        ScriptedPrompter& p = TestEnv::prompter();
        QCOMPARE(p.messages().size(), 2); // the question, then the failure, once
        QVERIFY2(p.lastMessage().startsWith(QStringLiteral("Database Error: ")), qPrintable(p.lastMessage()));
        QVERIFY(p.lastMessage().contains(QStringLiteral("injected")));
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->currencyPopup()->rowTag(w->currencyPopup()->listIndex()).toString(), kEuro);
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
        QVERIFY(!Db::bulkWriteOpen());
        QCOMPARE(stored(), before);

        exec("DROP TRIGGER f");
        p.reset();
        p.answers = {QStringLiteral("Save")};
        saveHeld([&] { QTest::mouseClick(w->okButton(), Qt::LeftButton); });
        QTRY_VERIFY(!w || !w->isVisible());
        QCOMPARE(p.messages().size(), 1); // the question only
        QCOMPARE(accountColumn(b.bank1, "Currency").toString(), kEuro);
        QCOMPARE(value("SELECT Association FROM Accounts WHERE Name = 'Bank 1 Sub'").toString(),
                 accountColumn(b.bank1, "Association").toString());
        // The three rows into Bank 1: two were read in dollars by it, one carries its euros.
        QCOMPARE(texts("SELECT Currency FROM Transactions WHERE AccountTo = ? ORDER BY ID", {b.bank1}),
                 (QStringList{kDollar, kDollar, kEuro}));
    }

    // Saving a stored account in another currency first says what changes, when the account
    // has an opening balance or rows; Cancel keeps the window open as it was and stores
    // nothing, Save stores the currency. A change that keeps the currency the account is read
    // in (None Specified over no currency, the default named) asks nothing.
    void accountCurrencyChangeSaysWhatChanges_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("explanation"); // empty: no question

        QTest::newRow("opening balance and rows") << "Bank 1" << kEuro
                                                  << "Its opening balance of 1,000.00 will be read in EUR, worth "
                                                     "1,250.00 USD instead of 1,000.00 USD; its transactions keep "
                                                     "their worth.";
        QTest::newRow("rows only") << "Equipment" << kPound << "Its transactions keep their worth.";
        QTest::newRow("opening balance only") << "Savings" << kPound
                                              << "Its opening balance of 500.00 will be read in GBP, worth 750.00 "
                                                 "USD instead of 500.00 USD.";
        QTest::newRow("neither") << "Unused" << kEuro << "";
        QTest::newRow("None Specified over no currency") << "Bank 1" << "none" << "";
        QTest::newRow("the default named") << "Bank 1" << kDollar << "";
    }
    void accountCurrencyChangeSaysWhatChanges()
    {
        QFETCH(QString, account);
        QFETCH(QString, currency);
        QFETCH(QString, explanation);
        setCurrencies(false);
        settingsBooks();
        addAccount(QStringLiteral("Savings"), 0,
                   {{"StartDate", QDateTime(QDate(2020, 1, 1), QTime(0, 0))}, {"StartingBalance", 500.0}});
        accountKeeping(QStringLiteral("Unused"), 0, QVariant());
        const qint64 id = count("SELECT ID FROM Accounts WHERE Name = ?", {account});
        settleBalances();
        const auto stored = [] { return snapshot({"Accounts", "Transactions"}); };
        const QString before = stored();
        ScriptedPrompter& p = TestEnv::prompter();

        QPointer<AccountWindow> w = saveAccountIn(id, currency, QStringLiteral("Cancel"));
        if (explanation.isEmpty()) {
            QCOMPARE(p.messages(), QStringList{});
            QTRY_VERIFY(!w || !w->isVisible());
            QCOMPARE(accountColumn(id, "Currency").toString(), currency);
            return;
        }
        QCOMPARE(p.asked.size(), 1);
        const Prompter::Request asked = p.asked.first();
        QCOMPARE(asked.message, QStringLiteral("The currency of \"") + account + QStringLiteral("\" changes from USD to ")
                                    + CurrencyRates::currencyDescription(currency) + QLatin1Char('.'));
        QCOMPARE(asked.explanation, explanation);
        QCOMPARE(asked.buttons, (QStringList{QStringLiteral("Save"), QStringLiteral("Cancel")}));
        QCOMPARE(asked.buttons.value(asked.defaultIndex), QStringLiteral("Save"));
        QCOMPARE(asked.buttons.value(asked.cancelIndex), QStringLiteral("Cancel"));
        // Cancel: the window stays open with the new currency chosen, and nothing is stored.
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->currencyPopup()->rowTag(w->currencyPopup()->listIndex()).toString(), currency);
        QVERIFY(w->hasUnsavedWork());
        QCOMPARE(stored(), before);
        // Save: the currency is stored and the window closes.
        p.reset();
        p.answers = {QStringLiteral("Save")};
        QTest::mouseClick(w->okButton(), Qt::LeftButton);
        QCOMPARE(p.asked.size(), 1);
        QTRY_VERIFY(!w || !w->isVisible());
        QCOMPARE(accountColumn(id, "Currency").toString(), currency);
    }
};

QM_TEST_MAIN(TestRowCurrency)
#include "tst_rowcurrency.moc"
