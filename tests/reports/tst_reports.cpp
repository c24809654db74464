#include "TestSupport.h"

#include "PdfWords.h"

#include "Fixtures.h"
#include "TestCompany.h"
#include "app/AppCommands.h"
#include "controls/DateSelectorPopup.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/SelectAllEditField.h"
#include "mainwindow/AccountTreeList.h"
#include "charts/ChartSeries.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SidebarView.h"
#include "mainwindow/TotalsBarView.h"
#include "model/AccountInfo.h"
#include "model/BalanceCacheMarks.h"
#include "model/BalanceRebuild.h"
#include "model/FiscalYearSplit.h"
#include "model/StoredDates.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/CurrencyRemoval.h"
#include "model/DefaultCurrencyChange.h"
#include "model/RecordChanges.h"
#include "platform/WorkerWait.h"
#include "model/ValueText.h"
#include "platform/Db.h"
#include "reports/ReportView.h"
#include "reports/ReportEngine.h"
#include "reports/ReportWindows.h"
#include "reports/ExcludedAccountsWindow.h"
#include "reports/ReportWindow.h"
#include "register/RegisterModel.h"
#include "register/RegisterView.h"

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QtConcurrent>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A drawing surface that records every text with its place, and every line.
class RecordingGraphics : public Reports::Graphics {
public:
    struct Text {
        QString text;
        double x;
        double y;
        int size;
        bool bold;
    };
    RecordingGraphics(int w = 705, int h = 10000) : m_w(w), m_h(h) {}
    int width() const override { return m_w; }
    int height() const override { return m_h; }
    void setColor(const QColor&) override {}
    void setTextSize(int s) override { m_size = s; }
    void setBold(bool b) override { m_bold = b; }
    void drawString(const QString& t, double x, double y) override { texts.append({t, x, y, m_size, m_bold}); }
    void drawLine(int x1, int y1, int x2, int y2) override { lines.append(QLine(x1, y1, x2, y2)); }
    void fillRect(int, int, int, int) override {}
    int stringWidth(const QString& t) override { return int(t.size()) * 7; }

    QList<Text> texts;
    QList<QLine> lines;

    const Text* find(const QString& t) const
    {
        for (const Text& x : texts)
            if (x.text == t)
                return &x;
        return nullptr;
    }
    bool contains(const QString& part) const
    {
        for (const Text& x : texts)
            if (x.text.contains(part))
                return true;
        return false;
    }
    // The text drawn right of the label on its line (the amount).
    QString amountBeside(const QString& label) const
    {
        const Text* l = find(label);
        if (!l)
            return QStringLiteral("<no label %1>").arg(label);
        for (const Text& x : texts)
            if (x.y == l->y && x.x > l->x && &x != l)
                return x.text;
        return QStringLiteral("<no amount>");
    }

private:
    int m_w, m_h;
    int m_size = 12;
    bool m_bold = false;
};

QDateTime at(int y, int m, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, m, d), QTime(h, mi)); }

struct Company {
    qint64 bank, card, sales, consulting, supplies, paper, receivable, payable, loan, equity, equipment;
};

// Equity paid in, a card purchase, an unpaid payable bill, a receivable, a loan, income,
// expenses and an asset bought at 15:30 on the last day of the first quarter of 2025.
// `count` one-line rows into Equipment in February 2025, in one group.
void addManyRows(const Company& c, int count)
{
    Db::WriteGroup group;
    for (int i = 0; i < count; ++i)
        Fixture::addTransaction(c.consulting, c.equipment, 1, at(2025, 2, 1));
    group.commit();
}

// The shared page setup printing to a new PDF file (Letter, quarter-inch margins); the print
// dialog is answered OK. Returns the file's path.
QString pdfPrinter()
{
    const QString pdf = TestEnv::newPath(QStringLiteral(".pdf"));
    App().printerPageSetup = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrinter& printer = *App().printerPageSetup;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Point);
    TestEnv::prompter().printAccepted = true;
    return pdf;
}

// Prints the canvas's report to a new PDF on `paper` with quarter-inch margins; returns its path
// (empty when the print did not finish).
QString printCanvas(ReportView& canvas, QPageSize::PageSizeId paper)
{
    const QString pdf = TestEnv::newPath(QStringLiteral(".pdf"));
    App().printerPageSetup = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrinter& printer = *App().printerPageSetup;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(paper));
    printer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Point);
    TestEnv::prompter().printAccepted = true;
    QSignalSpy done(&canvas, &ReportView::printFinished);
    canvas.printReport();
    return done.wait(20000) ? pdf : QString();
}

// The words of one printed line, left to right: those whose vertical middle lies within `word`'s box.
QStringList lineOf(const QList<PrintedWord>& words, const PrintedWord& word)
{
    QList<PrintedWord> line;
    for (const PrintedWord& w : words)
        if (w.page == word.page && (w.y0 + w.y1) / 2 > word.y0 && (w.y0 + w.y1) / 2 < word.y1)
            line << w;
    std::sort(line.begin(), line.end(), [](const PrintedWord& a, const PrintedWord& b) { return a.x0 < b.x0; });
    QStringList texts;
    for (const PrintedWord& w : std::as_const(line))
        texts << w.text;
    return texts;
}

// Prints each of `reports` through the print worker to a PDF of its own on `paper` (quarter-inch
// margins) and joins them into one PDF, read back at one go; returns its path (empty when a
// print failed).
QString printReports(const QList<Reports::Options>& reports, QPageSize::PageSizeId paper)
{
    QStringList pdfs;
    for (const Reports::Options& o : reports) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(TestEnv::newPath(QStringLiteral(".pdf")));
        printer.setPageSize(QPageSize(paper));
        printer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Point);
        ReportJob job(o, 0);
        job.printer = &printer;
        job.start();
        job.wait();
        if (!job.error().isEmpty() || !QFile::exists(printer.outputFileName()))
            return QString();
        pdfs << printer.outputFileName();
    }
    const QString joined = TestEnv::newPath(QStringLiteral(".pdf"));
    QProcess unite;
    unite.start(QStringLiteral("pdfunite"), pdfs << joined);
    return unite.waitForFinished(20000) && unite.exitCode() == 0 ? joined : QString();
}

// Accounts of 80-character names in every place a report lists them (income and expense lists
// taxable and not, sub-accounts, the balance sheet and cash flows), rows of 999,999,999.99 with
// 90-character memos, eight-digit check numbers and a long payee in the first quarter of 2025.
// Returns the income account with a sub-account.
qint64 makeLongNamesCompany()
{
    Fixture::exec("DELETE FROM Accounts");
    Fixture::exec("DELETE FROM Transactions");
    const QString tail = QStringLiteral(" Services Consulting Revenue from Governmental and Nonprofit Clients");
    auto name = [&](const char* first) { return (QString::fromLatin1(first) + tail).left(80); };
    auto taxable = [](int t) { return Fixture::Columns{{QStringLiteral("Taxable"), t}}; };
    const qint64 bank = Fixture::addAccount(name("Northwestern Bank"), 0);
    const qint64 income = Fixture::addAccount(name("Professional"), 3, taxable(1));
    const qint64 subIncome = Fixture::addAccount(
        name("Regional"), 3, {{QStringLiteral("Taxable"), 1}, {QStringLiteral("AccountAttachedTo"), income}});
    const qint64 untaxed = Fixture::addAccount(name("Charitable"), 3, taxable(0));
    const qint64 expense = Fixture::addAccount(name("Contracted"), 4, taxable(1));
    const qint64 subExpense = Fixture::addAccount(
        name("Subcontracted"), 4, {{QStringLiteral("Taxable"), 1}, {QStringLiteral("AccountAttachedTo"), expense}});
    const qint64 undeducted = Fixture::addAccount(name("Entertainment"), 4, taxable(0));
    const qint64 loan = Fixture::addAccount(name("Long Term Loan"), 8);
    const qint64 equity = Fixture::addAccount(name("Owner Equity"), 9);
    const qint64 payee = Fixture::addPerson(QStringLiteral("Annabelle Montgomery-Smythe"), QStringLiteral("Worthington"));
    const QString memo = QStringLiteral("Quarterly reconciliation of consulting retainers for the northern and western area offices");
    Q_ASSERT(memo.size() == 90);
    const QList<QPair<qint64, qint64>> moves = {{income, bank}, {subIncome, bank}, {untaxed, bank}, {bank, expense},
                                                {bank, subExpense}, {bank, undeducted}, {loan, bank}, {equity, bank}};
    Db::WriteGroup group;
    int day = 0;
    for (int round = 0; round < 4; ++round)
        for (const auto& [from, to] : moves) {
            Fixture::addTransaction(from, to, 999999999.99, at(2025, 1 + day / 28, 1 + day % 28),
                                    {{"CheckNumber", 12345678 + day}, {"Payee", payee}, {"Memo", memo}});
            ++day;
        }
    group.commit();
    return income;
}

Company makeCompany()
{
    Fixture::exec("DELETE FROM Accounts");
    Fixture::exec("DELETE FROM Transactions");
    Company c;
    c.bank = Fixture::addAccount(QStringLiteral("Checking"), 0);
    c.card = Fixture::addAccount(QStringLiteral("Visa Card"), 2);
    c.sales = Fixture::addAccount(QStringLiteral("Sales"), 3, {{QStringLiteral("Taxable"), 1}});
    c.consulting = Fixture::addAccount(QStringLiteral("Consulting"), 3, {{QStringLiteral("Taxable"), 0}});
    c.supplies = Fixture::addAccount(QStringLiteral("Supplies"), 4, {{QStringLiteral("Taxable"), 1}});
    c.paper = Fixture::addAccount(QStringLiteral("Paper"), 4,
                                  {{QStringLiteral("Taxable"), 1}, {QStringLiteral("AccountAttachedTo"), c.supplies}});
    c.receivable = Fixture::addAccount(QStringLiteral("Accounts Receivable"), 5);
    c.payable = Fixture::addAccount(QStringLiteral("Accounts Payable"), 6);
    c.loan = Fixture::addAccount(QStringLiteral("Bank Loan"), 8);
    c.equity = Fixture::addAccount(QStringLiteral("Owner Equity"), 9);
    c.equipment = Fixture::addAccount(QStringLiteral("Equipment"), 7);
    Fixture::addTransaction(c.equity, c.bank, 1000, at(2024, 12, 15));
    Fixture::addTransaction(c.equity, c.bank, 5000, at(2025, 1, 2));
    Fixture::addTransaction(c.card, c.supplies, 200, at(2025, 1, 10));
    Fixture::addTransaction(c.payable, c.supplies, 300, at(2025, 2, 1));
    Fixture::addTransaction(c.sales, c.receivable, 1000, at(2025, 2, 5));
    Fixture::addTransaction(c.loan, c.bank, 2000, at(2025, 2, 10));
    Fixture::addTransaction(c.consulting, c.bank, 700, at(2025, 3, 1));
    Fixture::addTransaction(c.bank, c.paper, 100, at(2025, 3, 5));
    Fixture::addTransaction(c.bank, c.equipment, 400, at(2025, 3, 31, 15, 30));
    Fixture::addTransaction(c.bank, c.supplies, 50, at(2025, 4, 2));
    return c;
}

// Dollars (CU-1111, the default) and euros (CU-2222) at two dollars each.
void useDollarsAndEuros()
{
    auto row = [](const char* id, const char* sym, const char* tag, double rate) {
        return QStringList{QString::fromUtf8(id), QString::fromUtf8(sym), QString::fromUtf8(tag),
                           ValueText::storedNumberText(rate), QString(), QString(), QString()};
    };
    CurrencyRates::setCurrencies({row("CU-1111", "$", "USD", 1), row("CU-2222", "E", "EUR", 2)});
    CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
}

Reports::Options quarter(qint64 kind)
{
    Reports::Options o;
    o.reportType = kind;
    o.startDate = at(2025, 1, 1);
    o.stopDate = at(2025, 3, 31);
    return o;
}

Reports::DrawResult draw(const Reports::Options& o, RecordingGraphics& g, bool toscreen = true)
{
    const Reports::Data d = Reports::load(o);
    return Reports::drawReport(o, d, g, toscreen);
}

double number(const QString& moneyText) { return ValueText::readNumber(moneyText); }

// A row of 10,000 written as another program writes it: plain SQL, no cache marked. Its ID.
qint64 insertAsAnotherProgram(qint64 from, qint64 to, const QString& stored)
{
    return Fixture::exec("INSERT INTO Transactions (AccountFrom, AccountTo, Amount, DateCreated, TransactionAttachedTo, "
                         "Currency, ExchangeRate) VALUES (?, ?, 10000, ?, 0, 'CU-1111', 0)",
                         {from, to, stored});
}

// How each figure changed.
QVector<double> changeBetween(const QVector<double>& before, const QVector<double>& after)
{
    QVector<double> change(after.size());
    for (int k = 0; k < after.size(); ++k)
        change[k] = after[k] - before.value(k);
    return change;
}

ReportWindow* newestReportWindow(const QList<ReportWindow*>& before)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = qobject_cast<ReportWindow*>(w); r && !before.contains(r))
            return r;
    return nullptr;
}

QList<ReportWindow*> reportWindows()
{
    QList<ReportWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = qobject_cast<ReportWindow*>(w))
            out << r;
    return out;
}

// Shows the register of `account` and waits for its balances.
bool showRegister(RegisterView& list, qint64 account)
{
    list.resize(900, 500);
    list.show();
    QSignalSpy shown(&list, &RegisterView::balancesShown);
    list.setUpForAccount(account);
    list.loadAccount(account, true, false);
    return shown.wait(5000);
}

void closeReportWindows()
{
    for (ReportWindow* w : reportWindows())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestReports : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { registerReportWindows(); }

    void init()
    {
        TestEnv::openNewCompany();
        TestEnv::clock().set(QDateTime(QDate(2026, 1, 15), QTime(12, 0)));
        CurrencyRates::loadCurrenciesFromCompany();
        if (CurrencyRates::defaultCurrency().isEmpty())
            CurrencyRates::setDefaultCurrency(CurrencyRates::BuiltInID);
        CurrencyRates::currencyIndex(CurrencyRates::BuiltInID);
        TestEnv::prompter().reset();
        App().isLocked = false;
    }

    void cleanup()
    {
        closeReportWindows();
        TestEnv::closeCompany();
    }

    // Liabilities read as the positive amounts owed, retained earnings equal income less
    // expenses, and a row at 15:30 on the as-of day counts.
    void balanceSheetFixture()
    {
        const Company c = makeCompany();
        Reports::Options o;
        o.reportType = Reports::BalanceSheet;
        o.startDate = at(2025, 3, 31);
        RecordingGraphics g;
        draw(o, g);
        QCOMPARE(g.amountBeside(QStringLiteral("Visa Card")), QStringLiteral("200.00"));
        QCOMPARE(g.amountBeside(QStringLiteral("Accounts Payable")), QStringLiteral("300.00"));
        QCOMPARE(g.amountBeside(QStringLiteral("Bank Loan")), QStringLiteral("2,000.00"));
        QCOMPARE(g.amountBeside(QStringLiteral("Equipment")), QStringLiteral("400.00"));
        QCOMPARE(g.amountBeside(QStringLiteral("TOTAL ASSETS")), QStringLiteral("9,600.00"));
        QCOMPARE(g.amountBeside(QStringLiteral("TOTAL LIABILITIES")), QStringLiteral("2,500.00"));
        QCOMPARE(g.amountBeside(QStringLiteral("Retained Earnings")), QStringLiteral("1,100.00")); // 1,700 - 600
        QCOMPARE(g.amountBeside(QStringLiteral("TOTAL EQUITY")), QStringLiteral("7,100.00"));
        QCOMPARE(g.amountBeside(QStringLiteral("TOTAL LIABILITIES AND STOCKHOLDERS EQUITY")),
                 QStringLiteral("9,600.00"));
        // Amounts end at x 500.
        const RecordingGraphics::Text* label = g.find(QStringLiteral("TOTAL ASSETS"));
        for (const auto& t : g.texts)
            if (t.y == label->y && t.x > label->x)
                QCOMPARE(t.x + t.text.size() * 7, 500.0);
        QVERIFY(g.find(QStringLiteral(" Balance Sheet - ") + ValueText::formatDate(QDate(2025, 3, 31))));

        // Each figure is the account's balance as the balance computation gives it.
        const Reports::Data d = Reports::load(o);
        QVERIFY(d.error.isEmpty());
        for (auto it = d.figures.cbegin(); it != d.figures.cend(); ++it) {
            const QString expected = AccountInfo(it.key()).balanceText(at(2025, 3, 31, 23, 59).addSecs(59), QString());
            QCOMPARE(it->shown, number(expected));
        }

        // Read inside a group of writes (through the shared connection), a report counts the
        // group's own rows, also past the rows one step of its read takes.
        {
            Db::WriteGroup group;
            addManyRows(c, 2500); // 2,500 rows of 1.00 into Equipment
            const Reports::Data inGroup = Reports::load(o);
            QVERIFY(inGroup.error.isEmpty());
            QCOMPARE(inGroup.figures.value(c.equipment).shown, 2900.0);
            group.rollback();
        }
        QCOMPARE(Reports::load(o).figures.value(c.equipment).shown, 400.0);
    }

    // The closing cash is the real cash at the end of the stop day; each adjustment shows its
    // effect on cash, so the operating column adds down to its total.
    void cashFlowsFixture()
    {
        const Company c = makeCompany();
        const Reports::Options o = quarter(Reports::CashFlows);
        RecordingGraphics g;
        const Reports::DrawResult r = draw(o, g);
        QVERIFY(!r.stopped);
        QCOMPARE(g.amountBeside(QStringLiteral("Net Income")), QStringLiteral("1,100.00"));
        QCOMPARE(g.amountBeside(QStringLiteral("Visa Card")), QStringLiteral("200.00"));
        QCOMPARE(g.amountBeside(QStringLiteral("Bank Loan")), QStringLiteral("2,000.00"));
        QCOMPARE(g.amountBeside(QStringLiteral("Accounts Payable")), QStringLiteral("300.00"));
        QCOMPARE(g.amountBeside(QStringLiteral("Accounts Receivable")), QStringLiteral("-1,000.00"));
        QCOMPARE(g.amountBeside(QStringLiteral("Equipment")), QStringLiteral("-400.00"));
        QCOMPARE(g.amountBeside(QStringLiteral("Net Cash from Operating Activities")), QStringLiteral("2,200.00"));
        double column = 0;
        for (const char* line : {"Net Income", "Visa Card", "Bank Loan", "Accounts Payable", "Accounts Receivable",
                                 "Equipment"})
            column += number(g.amountBeside(QString::fromLatin1(line)));
        QCOMPARE(column, number(g.amountBeside(QStringLiteral("Net Cash from Operating Activities"))));
        QCOMPARE(g.amountBeside(QStringLiteral("Owner Equity")), QStringLiteral("5,000.00"));
        QCOMPARE(g.amountBeside(QStringLiteral("Cash at beginning of period")), QStringLiteral("1,000.00"));
        const double cashAtEnd = Globals::cashTotalAtDate(QDateTime(QDate(2025, 3, 31), QTime(23, 59, 59)));
        QCOMPARE(cashAtEnd, 8200.0);
        QCOMPARE(number(g.amountBeside(QStringLiteral("Cash at end of period"))), cashAtEnd);

        const Reports::Data d = Reports::load(o);
        for (auto it = d.figures.cbegin(); it != d.figures.cend(); ++it) {
            const Reports::AccountRec* a = d.account(it.key());
            if (a->type <= 1)
                continue;
            QCOMPARE(it->shown, number(AccountInfo(it.key()).calculateBalance(55, QDateTime(), o.startDate, o.stopDate,
                                                                                false, QString(), -1)));
        }
        Q_UNUSED(c);
    }

    // A row dated before its account's start date counts nowhere: the balance sheet and the
    // statement of cash flows show what the sidebar shows.
    void rowsBeforeStartDateCountNowhere()
    {
        const Company c = makeCompany();
        Fixture::exec("UPDATE Accounts SET StartDate = ?, StartingBalance = 500 WHERE ID = ?",
                      {at(2024, 12, 1), c.bank});
        const qint64 savings = Fixture::addAccount(QStringLiteral("Savings"), 0,
                                                   {{QStringLiteral("StartDate"), at(2024, 12, 1)},
                                                    {QStringLiteral("StartingBalance"), 1500}});
        Fixture::addTransaction(c.consulting, savings, 200, at(2024, 11, 20));
        Fixture::addTransaction(c.consulting, c.bank, 300, at(2024, 11, 30));
        Globals::recalculateAccountBalance(savings, -2, false);
        Globals::recalculateAccountBalance(c.bank, -2, false);
        QCOMPARE(AccountInfo(savings).balanceText(QDateTime(), QString()), QStringLiteral("1,500.00"));
        const QDateTime endOfQuarter(QDate(2025, 3, 31), QTime(23, 59, 59));
        QCOMPARE(AccountInfo(savings).balanceText(endOfQuarter, QString()), QStringLiteral("1,500.00"));

        Reports::Options sheet;
        sheet.reportType = Reports::BalanceSheet;
        sheet.startDate = at(2025, 3, 31);
        RecordingGraphics sheetDrawing;
        draw(sheet, sheetDrawing);
        QCOMPARE(sheetDrawing.amountBeside(QStringLiteral("Savings")), QStringLiteral("1,500.00"));
        QCOMPARE(sheetDrawing.amountBeside(QStringLiteral("Checking")), QStringLiteral("8,700.00"));

        RecordingGraphics g;
        QVERIFY(!draw(quarter(Reports::CashFlows), g).stopped);
        QCOMPARE(g.amountBeside(QStringLiteral("Cash at beginning of period")), QStringLiteral("3,000.00"));
        const double cashAtEnd = Globals::cashTotalAtDate(endOfQuarter);
        QCOMPARE(cashAtEnd, 8200.0 + 500 + 1500);
        QCOMPARE(number(g.amountBeside(QStringLiteral("Cash at end of period"))), cashAtEnd);
    }

    // A historical figure of an income account is no cash that moved: the statement's end cash
    // stays what the cash accounts hold, and the net income leaves it out.
    void cashFlowsLeaveOutHistoricalFigures()
    {
        const Company c = makeCompany();
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("HistoricalDataMode"), double(0)));
        Fixture::addHistory(c.sales, 300, QStringLiteral("2025-2"));
        RecordingGraphics g;
        QVERIFY(!draw(quarter(Reports::CashFlows), g).stopped);
        QCOMPARE(g.amountBeside(QStringLiteral("Net Income")), QStringLiteral("1,100.00"));
        const double cashAtEnd = Globals::cashTotalAtDate(QDateTime(QDate(2025, 3, 31), QTime(23, 59, 59)));
        QCOMPARE(number(g.amountBeside(QStringLiteral("Cash at end of period"))), cashAtEnd);
        Fixture::exec("DELETE FROM HistoricalData");
    }

    // A date another program stored is counted the same way by the sidebar's balances, the
    // balance sheet, a period report and the chart: a date that reads where its day falls, one
    // that does not read nowhere, whatever its stored text compares with. A view that leaves
    // such a row out says how many it left.
    void unreadableStoredDates_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<bool>("inYear");  // 2025, by the stored text
        QTest::addColumn<bool>("byYearEnd"); // up to the end of 2025, by the stored text
        QTest::newRow("good date") << "2025-06-01 00:00:00" << true << true << true;
        QTest::newRow("month 13") << "2025-13-40" << false << false << false;
        QTest::newRow("30 February") << "2024-02-30" << false << false << true;
        QTest::newRow("month 13, early year") << "2024-13-40" << false << false << true;
        QTest::newRow("30 February in the year") << "2025-02-30" << false << true << true;
        QTest::newRow("garbage") << "garbage" << false << false << false;
        QTest::newRow("29 February, leap year") << "2024-02-29 10:00:00" << true << false << true;
        QTest::newRow("29 February, other year") << "2025-02-29 10:00:00" << false << true << true;
        QTest::newRow("31 April") << "2025-04-31 08:00:00" << false << true << true;
        QTest::newRow("31 December") << "2025-12-31 23:59:59" << true << true << true;
        // A day that reads with a time that does not reads as that day.
        QTest::newRow("hour 24") << "2025-06-01 24:00:00" << true << true << true;
        QTest::newRow("second 60") << "2025-06-28 10:00:60" << true << true << true;
        QTest::newRow("year 0") << "0000-06-01 00:00:00" << false << false << false;
        // Only a text that begins with its day reads: a blank before it or slashes do not.
        QTest::newRow("blank before") << " 2025-06-01 10:00:00" << false << false << true;
        QTest::newRow("slashes") << "2025/06/01" << false << false << false;
        QTest::newRow("T before the time") << "2025-06-01T10:00:00" << true << true << true;
    }

    void unreadableStoredDates()
    {
        QFETCH(QString, stored);
        QFETCH(bool, reads);
        QFETCH(bool, inYear);
        QFETCH(bool, byYearEnd);
        const Company c = makeCompany();
        const QDateTime yearStart = at(2025, 1, 1), yearEnd(QDate(2025, 12, 31), QTime(23, 59, 59));
        Reports::Options sheet;
        sheet.reportType = Reports::BalanceSheet;
        sheet.startDate = at(2025, 12, 31);
        Reports::Options income;
        income.reportType = Reports::AllIncome;
        income.startDate = yearStart;
        income.stopDate = at(2025, 12, 31);
        income.drawEachItem = true;
        Reports::Options allTime = income;
        allTime.startDate = allTime.stopDate = QDateTime();
        auto figures = [&] {
            const AccountInfo bank(c.bank), consulting(c.consulting);
            ChartSeries::ChartData chart;
            chart.chartChoice = c.consulting;
            chart.chartAccountType = ChartSeries::accountTypeFor(chart.chartChoice);
            QString error;
            ChartSeries::load(chart, ChartSeries::readInput(), CurrencyRates::Snapshot(), {}, error);
            double charted = 0;
            for (double v : chart.firstAmounts)
                charted += v;
            const Reports::Data s = Reports::load(sheet), i = Reports::load(income), a = Reports::load(allTime);
            return QVector<double>{
                number(bank.calculateBalance(0, QDateTime(), QDateTime(), QDateTime(), false, QString(), -1)),
                number(bank.calculateBalance(0, yearEnd, QDateTime(), QDateTime(), false, QString(), -1)),
                number(consulting.calculateBalance(55, QDateTime(), yearStart, yearEnd, false, QString(), -1)),
                s.figures.value(c.bank).shown,
                i.blocks.value(c.consulting).counted,
                a.blocks.value(c.consulting).counted,
                charted,
                double(s.unreadableLeftOut),
                double(i.unreadableLeftOut),
                double(a.unreadableLeftOut),
                double(chart.unreadableLeftOut)};
        };
        const QVector<double> before = figures();
        insertAsAnotherProgram(c.consulting, c.bank, stored);
        const QVector<double> change = changeBetween(before, figures());
        const double all = reads ? 10000 : 0, year = reads && inYear ? 10000 : 0,
                     toEnd = reads && byYearEnd ? 10000 : 0;
        const QVector<double> expected{
            all, toEnd, year, // the sidebar: whole, as of the year end, the year's change
            toEnd, year, all, // balance sheet at the year end, the year's income, all income
            all,              // a chart has no column for a date that does not read
            double(!reads), double(!reads), double(!reads), double(!reads)};
        QCOMPARE(change, expected);

        // The notes; a row left out is no item of the report.
        RecordingGraphics g;
        draw(income, g);
        const QString note = StoredDates::leftOutNote(1);
        QCOMPARE(note, QStringLiteral("1 transaction with a date that does not read was left out."));
        QCOMPARE(g.find(note) != nullptr, !reads);
        if (!reads)
            QVERIFY(!g.find(stored));
        Q_UNUSED(c);
    }

    // A row another program stored on the last day of 2024 at a time past 23:59:59 (or with
    // one that does not read) reads as that day, and counts in 2024 wherever that day does: the
    // year's reports, balances up to the day, the opening balance of 2025, the chart's 2024
    // column and the register's date cell. The reports and balances of 2025 leave it out, and
    // no note calls its date unreadable.
    void timesPastTheYearsLastSecond_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("hour 24") << "2024-12-31 24:00:00";
        QTest::newRow("minute 60") << "2024-12-31 23:60:00";
        QTest::newRow("second 60") << "2024-12-31 23:59:60";
        QTest::newRow("half a second") << "2024-12-31 23:59:59.500";
        QTest::newRow("a millionth short of midnight") << "2024-12-31 23:59:59.999999";
        QTest::newRow("hour 24 without seconds") << "2024-12-31 24:00";
        QTest::newRow("ISO form") << "2024-12-31T23:59:59";
        QTest::newRow("last second") << "2024-12-31 23:59:59";
    }

    void timesPastTheYearsLastSecond()
    {
        QFETCH(QString, stored);
        const Company c = makeCompany();
        Reports::Options income2024;
        income2024.reportType = Reports::AllIncome;
        income2024.startDate = at(2024, 1, 1);
        income2024.stopDate = at(2024, 12, 31);
        income2024.drawEachItem = true;
        Reports::Options income2025 = income2024;
        income2025.startDate = at(2025, 1, 1);
        income2025.stopDate = at(2025, 12, 31);
        Reports::Options sheet;
        sheet.reportType = Reports::BalanceSheet;
        sheet.startDate = at(2024, 12, 31);
        Reports::Options flows2025 = income2025;
        flows2025.reportType = Reports::CashFlows;
        flows2025.drawEachItem = false;
        auto figures = [&] {
            // The fiscal years and their opening balances as the program makes them from the rows.
            const bool renumbered = FiscalYearSplit::assignFiscalYears(false) && FiscalYearSplit::splitFiscalYears(false, false);
            const AccountInfo bank(c.bank), consulting(c.consulting);
            const QString opening = Fixture::accountColumn(c.bank, "YearStartBalances").toString();
            ChartSeries::ChartData chart;
            chart.chartChoice = c.consulting;
            chart.chartAccountType = ChartSeries::accountTypeFor(chart.chartChoice);
            chart.displayMode = ChartSeries::CalendarYear;
            QString error;
            ChartSeries::load(chart, ChartSeries::readInput(), CurrencyRates::Snapshot(), {}, error);
            const auto column = [&](const char* year) {
                const qsizetype k = chart.firstKeys.indexOf(QString::fromLatin1(year));
                return k < 0 ? 0.0 : chart.firstAmounts.at(k);
            };
            const Reports::Data r2024 = Reports::load(income2024), r2025 = Reports::load(income2025);
            return QVector<double>{
                double(renumbered),
                r2024.blocks.value(c.consulting).counted,
                r2025.blocks.value(c.consulting).counted,
                Reports::load(sheet).figures.value(c.bank).shown,
                Reports::load(flows2025).cashAtStart,
                number(bank.calculateBalance(0, at(2024, 12, 31), QDateTime(), QDateTime(), false, QString(), -1)),
                number(consulting.calculateBalance(55, QDateTime(), at(2024, 1, 1), at(2024, 12, 31), false, QString(), -1)),
                number(consulting.calculateBalance(55, QDateTime(), at(2025, 1, 1), at(2025, 12, 31), false, QString(), -1)),
                FiscalYearSplit::yearStartBalanceFromText(opening, 2024),
                FiscalYearSplit::yearStartBalanceFromText(opening, 2025),
                column("2024"),
                column("2025"),
                double(r2024.unreadableLeftOut + r2025.unreadableLeftOut + chart.unreadableLeftOut)};
        };
        const QVector<double> before = figures();
        const qint64 row = insertAsAnotherProgram(c.consulting, c.bank, stored);
        const QVector<double> after = figures();
        const QVector<double> change = changeBetween(before, after);
        QCOMPARE(after.first(), 1.0); // the renumbering went through
        const QVector<double> expected{
            0,
            10000, 0,      // income of 2024, of 2025
            10000, 10000,  // the balance sheet at the end of 2024, the cash at the start of 2025
            10000,         // the bank's balance on 2024-12-31
            10000, 0,      // the income's change in 2024, in 2025
            0, 10000,      // the bank's opening balance of 2024, of 2025
            10000, 0,      // the chart's columns
            0};            // no note
        QCOMPARE(change, expected);
        QCOMPARE(Fixture::transactionColumn(row, "FiscalYear").toLongLong(), qint64(2024));

        // Its day where its date shows: the report's Date column and the register's date cell.
        const QString day = ValueText::formatDate(QDate(2024, 12, 31));
        RecordingGraphics g;
        draw(income2024, g);
        QVERIFY(g.find(day));
        RegisterView list;
        QVERIFY(showRegister(list, c.bank));
        const int shownAt = list.model()->rowOfTransaction(row);
        QVERIFY(shownAt >= 0);
        QCOMPARE(list.cellText(shownAt, RegisterColumns::Date), day);
    }

    // Rows another program wrote with a date that does not read give an account one figure in
    // every view, counted nowhere (no balance up to a day can place them), and each view that
    // shows the account says how many it left out: the sidebar (the balance's tooltip), the
    // register's end balance with the totals bar under it, the balance sheet at any date and
    // the reports. A date that reads counts everywhere.
    void unreadableDatesGiveOneFigure_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("reads");
        QTest::newRow("month 13") << QVariant(QStringLiteral("2025-13-40")) << false;
        QTest::newRow("30 February") << QVariant(QStringLiteral("2024-02-30")) << false;
        QTest::newRow("garbage") << QVariant(QStringLiteral("garbage")) << false;
        QTest::newRow("empty") << QVariant(QString(QLatin1String(""))) << false;
        QTest::newRow("NULL") << QVariant() << false;
        QTest::newRow("a date that reads") << QVariant(QStringLiteral("2025-06-01 00:00:00")) << true;
    }

    void unreadableDatesGiveOneFigure()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, reads);
        const Company c = makeCompany();
        Fixture::exec("UPDATE Accounts SET StartDate = ? WHERE ID = ?", {at(2024, 1, 1), c.bank});
        const double before = number(AccountInfo(c.bank).calculateBalance(0, QDateTime(), QDateTime(), QDateTime(),
                                                                             false, QString(), -1));
        Reports::Options allIncome;
        allIncome.reportType = Reports::AllIncome;
        const double incomeBefore = Reports::load(allIncome).blocks.value(c.consulting).counted;
        const qint64 row =
            Fixture::exec("INSERT INTO Transactions (AccountFrom, AccountTo, Amount, DateCreated, TransactionAttachedTo, "
                          "Currency, ExchangeRate) VALUES (?, ?, 10000, ?, 0, 'CU-1111', 0)",
                          {c.consulting, c.bank, stored});
        // The program learns of the other program's write as it does when it opens the file:
        // every stored balance is computed again.
        const quint64 runs = BalanceRebuild::storedEveryAccountRuns();
        BalanceCache::noteChangedElsewhere();
        QTRY_VERIFY_WITH_TIMEOUT(BalanceRebuild::storedEveryAccountRuns() > runs, 10000);
        const double expected = before + (reads ? 10000 : 0);
        const QString note = reads ? QString() : StoredDates::leftOutNote(1);

        // The main window: the sidebar's balance, the register's end balance, the totals bar.
        const bool wasOpen = App().hasOpenedMainWindow;
        App().hasOpenedMainWindow = true;
        MainWindow* w = MainWindow::instance();
        w->resize(1200, 700);
        w->show();
        w->reloadAccountList();
        w->selectAccountRow(c.bank);
        SidebarView* side = w->sidebar;
        qint64 sideRow = -1;
        for (qint64 r = 0; r < side->listCount(); ++r)
            if (SidebarTag::toNumber(side->cellTag(r, 0)) == c.bank)
                sideRow = r;
        QVERIFY(sideRow >= 0);
        QTRY_VERIFY(!side->isBalanceComputing(c.bank));
        RegisterView* reg = w->registerView;
        TotalsBarView* bar = w->totalsBar();
        QVERIFY(bar);
        const auto endBalance = [reg]() -> QString {
            for (int r = 0; r < reg->listCount(); ++r)
                if (reg->model()->cellBold(r, RegisterColumns::Balance))
                    return reg->cellText(r, RegisterColumns::Balance);
            return {};
        };
        QTRY_VERIFY_WITH_TIMEOUT(!endBalance().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bar->totalsAccountID == c.bank && !bar->isLoading, 10000);
        QCOMPARE(bar->slotKinds.value(0), qint64(0)); // "Balance"
        QCOMPARE(number(side->balanceTexts.value(sideRow)), expected);
        QCOMPARE(number(endBalance()), expected);
        QCOMPARE(number(bar->slotFigures.value(0)), expected);
        QCOMPARE(side->leftOutNote(sideRow), note);
        QCOMPARE(bar->leftOutText(), note);
        // A row left out shows in the register with no balance of its own.
        const int shownAt = reg->model()->rowOfTransaction(row);
        QVERIFY(shownAt >= 0);
        QCOMPARE(reg->cellText(shownAt, RegisterColumns::Balance).isEmpty(), !reads);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        App().hasOpenedMainWindow = wasOpen;

        // The balance sheet at any date gives the balance up to that day, and names the row.
        for (const QDateTime& day : {QDateTime(), at(2026, 1, 15), at(2025, 12, 31), at(2024, 6, 30)}) {
            Reports::Options sheet;
            sheet.reportType = Reports::BalanceSheet;
            sheet.startDate = day;
            const Reports::Data d = Reports::load(sheet);
            const QString asOf = day.isValid() ? AccountInfo(c.bank).balanceText(QDateTime(day.date(), QTime(23, 59, 59)), QString())
                                               : AccountInfo(c.bank).balanceText(QDateTime(), QString());
            QCOMPARE(d.figures.value(c.bank).shown, number(asOf));
            if (!day.isValid() || day.date() >= QDate(2025, 12, 31))
                QCOMPARE(d.figures.value(c.bank).shown, expected);
            QCOMPARE(d.unreadableLeftOut, qint64(!reads));
        }
        // A report of all dates counts it where its date reads, and names it where it does not.
        const Reports::Data income = Reports::load(allIncome);
        QCOMPARE(income.blocks.value(c.consulting).counted - incomeBefore, reads ? 10000.0 : 0.0);
        QCOMPARE(income.unreadableLeftOut, qint64(!reads));
    }

    // A stored date reads when its text begins with its day, "yyyy-MM-dd", whatever follows:
    // the row then counts on that day in every figure (the fiscal year the rebuild gives it,
    // the year-start balances however they are computed, balances as of a day, the current
    // balance, a period report, the register). Any other text (a blank before the day,
    // slashes) reads in none of them and is counted as left out by each.
    void storedDateFormsReadOneWay_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("reads");
        QTest::newRow("blank before") << " 2024-02-05 10:00:00" << false;
        QTest::newRow("slashes") << "2024/02/05" << false;
        QTest::newRow("slashes and a time") << "2024/02/05 10:00:00" << false;
        QTest::newRow("the program's own") << "2024-02-05 10:00:00" << true;
        QTest::newRow("day alone") << "2024-02-05" << true;
        QTest::newRow("blank after") << "2024-02-05 " << true;
        QTest::newRow("time and blanks after") << "2024-02-05 10:00:00  " << true;
        QTest::newRow("T before the time") << "2024-02-05T10:00:00" << true;
        QTest::newRow("milliseconds") << "2024-02-05 10:00:00.123" << true;
        QTest::newRow("no seconds") << "2024-02-05 10:00" << true;
        QTest::newRow("T, no seconds") << "2024-02-05T10:00" << true;
        QTest::newRow("last second, fraction") << "2024-02-05 23:59:59.999" << true;
    }

    void storedDateFormsReadOneWay()
    {
        QFETCH(QString, stored);
        QFETCH(bool, reads);
        const Company c = makeCompany();
        // The bank has rows in 2021 to 2025 (makeCompany gives 2024 and 2025).
        for (int year : {2021, 2022, 2023})
            Fixture::addTransaction(c.equity, c.bank, 100.0 * (year - 2020), at(year, 6, 1));
        // The renumbering, leaving every year shown (the register below shows them all).
        const auto renumber = [] {
            const qint64 selected = FiscalYearSplit::selectedFiscalYear;
            const bool ok = FiscalYearSplit::renumberFiscalYears(false);
            FiscalYearSplit::selectedFiscalYear = selected;
            return ok;
        };
        QVERIFY(renumber());
        const QList<qint64> years{2021, 2022, 2023, 2024, 2025};
        Reports::Options income2024;
        income2024.reportType = Reports::AllIncome;
        income2024.startDate = at(2024, 1, 1);
        income2024.stopDate = at(2024, 12, 31);
        const auto openings = [&] {
            const QString stored = Fixture::accountColumn(c.bank, "YearStartBalances").toString();
            QVector<double> f;
            for (qint64 y : years)
                f << FiscalYearSplit::yearStartBalanceFromText(stored, y);
            return f;
        };
        const auto figures = [&] {
            QVector<double> f = openings();
            const AccountInfo bank(c.bank);
            const auto asOf = [&](int y, int m, int d) {
                return number(bank.calculateBalance(0, at(y, m, d), QDateTime(), QDateTime(), false, QString(), -1));
            };
            const Reports::Data report = Reports::load(income2024);
            f << Fixture::accountColumn(c.bank, "CurrentBalance").toDouble()
              << number(bank.calculateBalance(0, QDateTime(), QDateTime(), QDateTime(), false, QString(), -1))
              << asOf(2024, 2, 4) << asOf(2024, 2, 5) << asOf(2024, 12, 31)
              << report.blocks.value(c.consulting).counted << double(report.unreadableLeftOut)
              << double(StoredDates::knownLeftOut(c.bank));
            return f;
        };
        const QVector<double> before = figures();
        const qint64 row = insertAsAnotherProgram(c.consulting, c.bank, stored);
        const QVariant yearWritten = Fixture::transactionColumn(row, "FiscalYear");
        // The program learns of the other program's row as it does when it opens the file.
        const quint64 runs = BalanceRebuild::storedEveryAccountRuns();
        BalanceCache::noteChangedElsewhere();
        QTRY_VERIFY_WITH_TIMEOUT(BalanceRebuild::storedEveryAccountRuns() > runs, 10000);
        const double r = reads ? 10000 : 0, left = reads ? 0 : 1;
        const QVector<double> expected{
            0, 0, 0, 0, r,   // the openings of 2021 to 2025
            r, r,            // the stored current balance, the computed one
            0, r, r,         // as of February 4 and 5 and December 31, 2024
            r, left, left};  // the income of 2024, its note, the sidebar's note
        QCOMPARE(changeBetween(before, figures()), expected);
        if (reads)
            QCOMPARE(Fixture::transactionColumn(row, "FiscalYear").toLongLong(), qint64(2024));
        else
            QCOMPARE(Fixture::transactionColumn(row, "FiscalYear"), yearWritten);

        // The renumbering and the account's own computation give the same openings.
        const QVector<double> rebuilt = openings();
        QVERIFY(renumber());
        QCOMPARE(openings(), rebuilt);
        Fixture::exec("UPDATE Accounts SET YearStartBalances = NULL WHERE ID = ?", {c.bank});
        AccountInfo(c.bank).calculateBalance(0, QDateTime(), QDateTime(), QDateTime(), false, QString(), -2);
        QCOMPARE(openings(), rebuilt);

        // The register shows the row on its day with a balance, or as stored with none.
        RegisterView list;
        QVERIFY(showRegister(list, c.bank));
        const int shownAt = list.model()->rowOfTransaction(row);
        QVERIFY(shownAt >= 0);
        QCOMPARE(list.cellText(shownAt, RegisterColumns::Date) == ValueText::formatDate(QDate(2024, 2, 5)), reads);
        QCOMPARE(list.cellText(shownAt, RegisterColumns::Balance).isEmpty(), !reads);
    }

    // The count in a note is grouped as numbers are.
    void unreadableDatesNoteGroupsItsCount()
    {
        QCOMPARE(StoredDates::leftOutNote(0), QString());
        QCOMPARE(StoredDates::leftOutNote(12345),
                 ValueText::formatNumber(12345, QStringLiteral("#,##0")) +
                     QStringLiteral(" transactions with a date that does not read were left out."));
    }

    void kindTotals_data()
    {
        QTest::addColumn<qint64>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("title");
        QTest::newRow("profit and loss") << qint64(15) << "NET INCOME" << "1,100.00" << "Profit and Loss Standard";
        QTest::newRow("all income") << qint64(8) << "TOTAL" << "1,700.00" << "All Income";
        QTest::newRow("taxable income") << qint64(0) << "TOTAL" << "1,000.00" << "Taxable Income";
        QTest::newRow("non-taxable income") << qint64(4) << "TOTAL" << "700.00" << "Non-Taxable Income";
        QTest::newRow("all expenses, sub-account in") << qint64(9) << "TOTAL" << "600.00" << "All Expenses";
        QTest::newRow("taxable both") << qint64(2) << "TOTAL (Income - Expenses)" << "400.00"
                                      << "Taxable Income and Deductible Expenses";
        QTest::newRow("all both") << qint64(10) << "EXPENSE TOTAL" << "600.00" << "All Income and Expenses";
    }

    void kindTotals()
    {
        QFETCH(qint64, kind);
        QFETCH(QString, label);
        QFETCH(QString, amount);
        QFETCH(QString, title);
        makeCompany();
        RecordingGraphics g;
        const Reports::DrawResult r = draw(quarter(kind), g);
        QCOMPARE(g.amountBeside(label), amount);
        const QString fullTitle = title + QStringLiteral(" - From ") + ValueText::formatDate(QDate(2025, 1, 1)) +
                                  QStringLiteral(" To ") + ValueText::formatDate(QDate(2025, 3, 31));
        QVERIFY2(g.find(fullTitle), qPrintable(g.texts.value(0).text));
        QCOMPARE(r.reportWidth, qint64(705));
    }

    // The one-account report counts a row at 15:30 on the stop day and shows the rows with
    // individual items; the ledger resets the running total after balance accounts.
    void accountBlock()
    {
        const Company c = makeCompany();
        Reports::Options o = quarter(Reports::SpecificAccount);
        o.accountID = c.equipment;
        o.drawEachItem = true;
        RecordingGraphics g;
        draw(o, g);
        QCOMPARE(g.amountBeside(QStringLiteral("TOTAL")), QStringLiteral("400.00"));
        QCOMPARE(g.amountBeside(QStringLiteral("Equipment Total")), QStringLiteral("+400.00"));
        QVERIFY(g.find(QStringLiteral("Checking"))); // the other account of the row
        QVERIFY(g.find(QStringLiteral("Equipment Asset")));
        {
            // The general ledger with every row, as the picture shows it.
            Reports::Options ledger = quarter(Reports::GeneralLedger);
            ledger.drawEachItem = true;
            QImage picture(705, 1400, QImage::Format_RGB16);
            QPainter painter(&picture);
            Reports::PainterGraphics pg(painter, picture.width(), picture.height());
            const Reports::Data d = Reports::load(ledger);
            Reports::drawReport(ledger, d, pg, true);
            painter.end();
            const QString renders = QCoreApplication::applicationDirPath() + QStringLiteral("/reports-renders");
            QDir().mkpath(renders);
            picture.save(renders + QStringLiteral("/ledger.png"));
        }

        // Income rows drawn from the income side are negative, the account's amount positive.
        o.accountID = c.sales;
        RecordingGraphics g2;
        draw(o, g2);
        QVERIFY(g2.find(QStringLiteral("-1,000.00")));
        QCOMPARE(g2.amountBeside(QStringLiteral("Sales Total")), QStringLiteral("1,000.00"));
    }

    // An account heading or closing label too long for its line ends a gap before its amount:
    // the account's name is cut with dots and the last word (the account's type, "Total",
    // "Subtotal") stays; nothing runs into its neighbour or past the right margin.
    void longLabelsKeepTheirLastWord_data()
    {
        QTest::addColumn<bool>("items");
        QTest::newRow("without rows") << false;
        QTest::newRow("with rows") << true;
    }

    // The row columns stand at one x in every account block, whatever each block's widest
    // date, check number and amount, and a cut payee or account name ends before the next
    // column begins: at every type size.
    void rowColumnsStandAlikeInEveryBlock_data()
    {
        QTest::addColumn<qint64>("fontAdjustment");
        QTest::newRow("+0") << 0LL;
        QTest::newRow("+3") << 3LL;
    }
    void rowColumnsStandAlikeInEveryBlock()
    {
        QFETCH(qint64, fontAdjustment);
        const Company c = makeCompany();
        const qint64 rent = Fixture::addAccount(QStringLiteral("Rent"), 4);
        const qint64 operating = Fixture::addAccount(QStringLiteral("Operating Account for Everyday Costs"), 0);
        Fixture::addTransaction(c.bank, rent, 1, at(2025, 2, 3),
                                {{QStringLiteral("Payee"), QStringLiteral("Ann")}, {QStringLiteral("CheckNumber"), 7},
                                 {QStringLiteral("Memo"), QStringLiteral("key")}});
        Fixture::addTransaction(operating, c.supplies, 987654.32, at(2025, 2, 4),
                                {{QStringLiteral("CheckNumber"), 123456789},
                                 {QStringLiteral("Memo"), QStringLiteral("subscription")}});
        Reports::Options o = quarter(Reports::AllExpenses);
        o.drawEachItem = true;
        o.fontAdjustment = fontAdjustment;
        RecordingGraphics g;
        draw(o, g);
        const RecordingGraphics::Text* key = g.find(QStringLiteral("key"));
        const RecordingGraphics::Text* subscription = g.find(QStringLiteral("subscription"));
        const RecordingGraphics::Text* seven = g.find(QStringLiteral("7"));
        const RecordingGraphics::Text* big = g.find(QStringLiteral("123456789"));
        QVERIFY(key && subscription && seven && big);
        QCOMPARE(key->x, subscription->x);
        QCOMPARE(seven->x, big->x);
        // On each row's line the texts stand apart, each ending before the next begins.
        for (const RecordingGraphics::Text* row : {key, subscription}) {
            QList<RecordingGraphics::Text> line;
            for (const RecordingGraphics::Text& t : std::as_const(g.texts))
                if (t.y == row->y)
                    line << t;
            std::sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
            QVERIFY(line.size() >= 5);
            for (int i = 0; i + 1 < line.size(); ++i)
                QVERIFY2(line[i].x + 7 * line[i].text.size() < line[i + 1].x,
                         qPrintable(line[i].text + QStringLiteral(" | ") + line[i + 1].text));
        }
        // the date, payee and account of both rows in their columns too
        QList<double> accountColumn;
        for (const RecordingGraphics::Text& t : std::as_const(g.texts))
            if ((t.y == key->y || t.y == subscription->y) && (t.text == QStringLiteral("Checking") || t.text.startsWith(QStringLiteral("Operating"))))
                accountColumn << t.x;
        QCOMPARE(accountColumn.size(), 2);
        QCOMPARE(accountColumn[0], accountColumn[1]);
    }

    void longLabelsKeepTheirLastWord()
    {
        QFETCH(bool, items);
        const Company c = makeCompany();
        const QString name = QStringLiteral("Professional Services Consulting Revenue from Governmental and Nonprofit Clients");
        const qint64 parent = Fixture::addAccount(name, 3);
        const qint64 sub = Fixture::addAccount(QStringLiteral("Regional ") + name, 3, {{"AccountAttachedTo", parent}});
        Fixture::addTransaction(parent, c.bank, 999999999.99, at(2025, 2, 1));
        Fixture::addTransaction(sub, c.bank, 999999999.99, at(2025, 2, 2));
        Reports::Options o = quarter(Reports::AllIncome);
        o.drawEachItem = items;
        RecordingGraphics g(560); // as wide as A4 paper's printable area
        draw(o, g, false);
        QStringList cut;
        for (const RecordingGraphics::Text& t : std::as_const(g.texts)) {
            const double right = t.x + 7 * t.text.size();
            QVERIFY2(t.x >= 0 && right <= 560 - 20 + 0.5, qPrintable(t.text));
            for (const RecordingGraphics::Text& u : std::as_const(g.texts))
                QVERIFY2(&t == &u || t.y != u.y || u.x >= right || u.x + 7 * u.text.size() <= t.x,
                         qPrintable(t.text + QStringLiteral(" | ") + u.text));
            if (t.text.contains(QStringLiteral("...")))
                cut << t.text;
        }
        // the heading of each account, its subtotal and the parent's total, each cut
        QStringList wanted = {QStringLiteral("Professional Services ... Income"),
                              QStringLiteral("Regional Professional ... Income"),
                              QStringLiteral("Professional Services ... Total")};
        if (items)
            wanted << QStringLiteral("Professional Services ... Subtotal") << QStringLiteral("Regional Professional ... Subtotal");
        for (const QString& w : std::as_const(wanted)) {
            const QStringList parts = w.split(QStringLiteral(" ... "));
            const bool found = std::any_of(cut.cbegin(), cut.cend(), [&](const QString& t) {
                return t.startsWith(parts.at(0)) && t.endsWith(QStringLiteral("... ") + parts.at(1));
            });
            QVERIFY2(found, qPrintable(w + QStringLiteral(" among: ") + cut.join(QStringLiteral(" | "))));
        }
        QVERIFY(g.find(QStringLiteral("1,999,999,999.98")));
    }

    // The rows are read over a connection of the report's own: while a group of writes is
    // open the read steps aside (the group's commit never waits for it), and afterwards it
    // shows what was committed. Closing the file stops a drawing and waits for it.
    void readingStepsAsideForWritesAndStopsForClose()
    {
        const Company c = makeCompany();
        addManyRows(c, 3000);
        const Reports::Options o = quarter(Reports::GeneralLedger);
        const double before = Reports::load(o).blocks.value(c.equipment).counted;
        QFuture<Reports::Data> read;
        {
            Db::WriteGroup group;
            Fixture::addTransaction(c.consulting, c.equipment, 5000, at(2025, 2, 2));
            read = QtConcurrent::run([o] { return Reports::load(o); });
            QTest::qWait(300);
            QVERIFY(!read.isFinished());
            group.commit();
        }
        QTRY_VERIFY_WITH_TIMEOUT(read.isFinished(), 20000);
        QCOMPARE(read.result().error, QString());
        QCOMPARE(read.result().blocks.value(c.equipment).counted, before + 5000);

        auto* worker = new ReportJob(o, 1, this);
        worker->pictureWidth = 705;
        worker->start();
        TestEnv::closeCompany();
        QVERIFY(worker->isFinished());
        QVERIFY(!Db::isOpen());
        delete worker;
    }

    // A write of this program in the middle of the pass over the rows: the report shows the file
    // as the write left it, never rows read before the write beside rows read after it. A write
    // that changes no row passed lets the pass go on; one that does, or changes the accounts,
    // has it read again.
    void writeDuringThePassShowsOneState_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("a row already counted changed")
            << "UPDATE Transactions SET Amount = 1001 WHERE ID = (SELECT MIN(ID) FROM Transactions WHERE Amount = 1)";
        QTest::newRow("a row not reached yet changed")
            << "UPDATE Transactions SET Amount = 1002 WHERE ID = (SELECT MAX(ID) FROM Transactions WHERE Amount = 1)";
        QTest::newRow("a new row") << "INSERT INTO Transactions (AccountFrom, AccountTo, Amount, DateCreated, "
                                      "TransactionAttachedTo, ExchangeRate) SELECT AccountFrom, AccountTo, 1003, "
                                      "DateCreated, 0, 1 FROM Transactions WHERE Amount = 1 LIMIT 1";
        QTest::newRow("a row counted deleted")
            << "DELETE FROM Transactions WHERE ID = (SELECT MIN(ID) FROM Transactions WHERE Amount = 1)";
        QTest::newRow("an account moved under another")
            << "UPDATE Accounts SET AccountAttachedTo = (SELECT ID FROM Accounts WHERE Name = 'Consulting') "
               "WHERE Name = 'Paper'";
        QTest::newRow("a company setting") << "UPDATE CompanySettings SET SettingStringValue = 'x' WHERE ID = "
                                              "(SELECT MIN(ID) FROM CompanySettings)";
    }
    void writeDuringThePassShowsOneState()
    {
        QFETCH(QString, sql);
        const Company c = makeCompany();
        addManyRows(c, 20000);
        Reports::Options o = quarter(Reports::GeneralLedger);
        // The pass asks whether to stop every few thousand rows: at the second ask the write
        // opens its group, and the pass goes on once the group is open.
        std::atomic<int> asks{0};
        std::atomic<bool> writeNow{false};
        const Reports::StopTest stop = [&] {
            if (asks++ == 1) {
                writeNow = true;
                QElapsedTimer waited;
                waited.start();
                while (Db::WriteGroup::openDepth() == 0 && waited.elapsed() < 5000)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return false;
        };
        QFuture<Reports::Data> read = QtConcurrent::run([o, &stop] { return Reports::load(o, stop); });
        QTRY_VERIFY_WITH_TIMEOUT(writeNow.load(), 10000);
        QVERIFY(Db::runWrite([&] { SQLite::Statement(Db::conn(), sql.toStdString()).exec(); }));
        QTRY_VERIFY_WITH_TIMEOUT(read.isFinished(), 20000);
        const Reports::Data during = read.result();
        QCOMPARE(during.error, QString());
        const Reports::Data after = Reports::load(o);
        QVERIFY(after.blocks.size() > 3);
        QCOMPARE(during.blocks.keys(), after.blocks.keys());
        for (auto it = after.blocks.cbegin(); it != after.blocks.cend(); ++it)
            QCOMPARE(during.blocks.value(it.key()).counted, it->counted);
        QCOMPARE(during.children, after.children);
    }

    // A drawing may go into the picture of an earlier one (kept so that its memory is used
    // again): it then shows exactly what it shows in a picture of its own, nothing of the other.
    void drawingOverAKeptPictureLeavesNothingOfIt()
    {
        makeCompany();
        auto picture = [](const Reports::Options& o) {
            ReportJob job(o, 1);
            job.pictureWidth = 640;
            job.start();
            job.wait();
            return job.takePicture();
        };
        Reports::Options ledger = quarter(Reports::GeneralLedger);
        ledger.drawEachItem = true;
        const Reports::Options expenses = quarter(Reports::AllExpenses);
        const QImage alone = picture(expenses).copy(); // a copy: the job's picture may be drawn on again
        QImage full = picture(ledger);
        QVERIFY(full != alone);
        const uchar* fullBits = full.constBits();
        ReportJob::recyclePicture(std::move(full));
        const QImage over = picture(expenses);
        QCOMPARE(over.constBits(), fullBits);
        QVERIFY(over == alone);
    }

    void excludedParentHidesSubAccounts()
    {
        const Company c = makeCompany();
        Reports::Options o = quarter(Reports::AllExpenses);
        o.excludedAccounts = {c.supplies};
        RecordingGraphics g;
        draw(o, g);
        QVERIFY(!g.contains(QStringLiteral("Paper")));
        QVERIFY(!g.contains(QStringLiteral("Supplies")));
        QCOMPARE(g.amountBeside(QStringLiteral("TOTAL")), QStringLiteral(".00")); // no digit before the point below 1
        // Excluding only the sub-account keeps its parent.
        o.excludedAccounts = {c.paper};
        RecordingGraphics g2;
        draw(o, g2);
        QVERIFY(!g2.contains(QStringLiteral("Paper")));
        QCOMPARE(g2.amountBeside(QStringLiteral("TOTAL")), QStringLiteral("500.00"));
    }

    void heights_data()
    {
        QTest::addColumn<qint64>("kind");
        QTest::addColumn<bool>("dates");
        QTest::addColumn<int>("adjustments");
        QTest::addColumn<int>("equities");
        QTest::addColumn<qint64>("height");
        QTest::newRow("separator") << qint64(3) << false << 0 << 0 << qint64(90);
        QTest::newRow("list without accounts") << qint64(8) << false << 0 << 0 << qint64(100);
        QTest::newRow("income then expenses") << qint64(10) << false << 0 << 0 << qint64(220);
        QTest::newRow("cash flows without dates") << qint64(16) << false << 0 << 0 << qint64(90);
        QTest::newRow("cash flows, cash only") << qint64(16) << true << 0 << 0 << qint64(316);
        QTest::newRow("cash flows, 3 and 2 rows") << qint64(16) << true << 3 << 2 << qint64(406);
    }

    void heights()
    {
        QFETCH(qint64, kind);
        QFETCH(bool, dates);
        QFETCH(int, adjustments);
        QFETCH(int, equities);
        QFETCH(qint64, height);
        Fixture::exec("DELETE FROM Accounts");
        Fixture::addAccount(QStringLiteral("Till"), 1);
        for (int i = 0; i < adjustments; ++i)
            Fixture::addAccount(QStringLiteral("Asset %1").arg(i), 7);
        for (int i = 0; i < equities; ++i)
            Fixture::addAccount(QStringLiteral("Equity %1").arg(i), 9);
        Reports::Options o = dates ? quarter(kind) : Reports::Options{};
        o.reportType = kind;
        RecordingGraphics g;
        const Reports::DrawResult r = draw(o, g);
        QCOMPARE(r.reportHeight, height);
        if (kind == 16 && dates) {
            QCOMPARE(g.find(QStringLiteral("OPERATING ACTIVITIES"))->y, 50.0);
            QCOMPARE(g.find(QStringLiteral("Cash at end of period"))->y, double(height - 58));
        }
    }

    // A report that cannot be read ends with a notice naming the error and shows no totals.
    void failedReadShowsNotice()
    {
        makeCompany();
        Fixture::exec("ALTER TABLE Transactions DROP COLUMN Currency");
        for (qint64 kind : {qint64(8), qint64(14), qint64(16)}) {
            const Reports::Options o = quarter(kind);
            const Reports::Data d = Reports::load(o);
            QVERIFY2(d.error.contains(QStringLiteral("Currency")), qPrintable(d.error));
            RecordingGraphics g;
            Reports::drawReport(o, d, g, true);
            QVERIFY(g.contains(QStringLiteral("could not be read")));
            QVERIFY(!g.contains(QStringLiteral("TOTAL")));
        }
    }

    // On screen the picture ends with the too-long notice.
    void screenStopsWithNotice()
    {
        const Company c = makeCompany();
        for (int i = 0; i < 800; ++i)
            Fixture::addTransaction(c.consulting, c.bank, 1, at(2025, 2, 1));
        Reports::Options o = quarter(Reports::SpecificAccount);
        o.accountID = c.bank;
        o.drawEachItem = true;
        RecordingGraphics g;
        const Reports::DrawResult r = draw(o, g);
        QVERIFY(r.stopped);
        QVERIFY(g.texts.last().text.startsWith(QStringLiteral("Report too long to load.")));
        QVERIFY(g.texts.last().y >= 9800 && g.texts.last().y < 10000);
        QCOMPARE(r.reportHeight, qint64(g.texts.last().y) + 40);
        QVERIFY(!g.contains(QStringLiteral("TOTAL")));
    }

    // On paper the cash flows start a new page between account rows, so nothing falls off.
    void cashFlowsPageBreaks()
    {
        class Paper : public RecordingGraphics {
        public:
            Paper() : RecordingGraphics(576, 756) {}
            bool nextPage() override
            {
                ++pages;
                return true;
            }
            bool hasPageSetup() const override { return true; }
            double pageHeight() const override { return 792; }
            double pageTop() const override { return -18; }
            int pages = 1;
        };
        makeCompany();
        for (int i = 0; i < 60; ++i)
            Fixture::addAccount(QStringLiteral("Asset %1").arg(i, 2, 10, QLatin1Char('0')), 7);
        Paper g;
        const Reports::DrawResult r = draw(quarter(Reports::CashFlows), g, false);
        QVERIFY(!r.stopped);
        QVERIFY(g.pages >= 2);
        for (const auto& t : g.texts)
            QVERIFY2(t.y < 756, qPrintable(t.text));
        QVERIFY(g.find(QStringLiteral("Cash at end of period")));
    }

    // A new drawing replaces one under way: only the newest picture is delivered.
    void redrawDuringDraw()
    {
        const Company c = makeCompany();
        ReportView canvas;
        canvas.resize(705, 380);
        canvas.reportType = Reports::GeneralLedger;
        canvas.drawEachItem = true;
        canvas.redraw();
        canvas.reportType = 3; // the title alone
        canvas.drawEachItem = false;
        canvas.redraw();
        QTRY_COMPARE_WITH_TIMEOUT(canvas.deliveries(), 1, 5000);
        QTest::qWait(700);
        QCOMPARE(canvas.deliveries(), 1);
        QCOMPARE(canvas.reportHeight, qint64(90));
        QVERIFY(!canvas.isDrawing());
        Q_UNUSED(c);
    }

    // 1,500 rows printed: the pages the page check gives, the title and the total in the PDF.
    void printToPdf()
    {
        const Company c = makeCompany();
        addManyRows(c, 1500);
        ReportView canvas;
        canvas.reportType = Reports::SpecificAccount;
        canvas.accountID = c.equipment;
        canvas.drawEachItem = true;
        const QString pdf = pdfPrinter();
        canvas.startDate = at(2025, 1, 1);
        canvas.stopDate = at(2025, 3, 31);
        QSignalSpy done(&canvas, &ReportView::printFinished);
        canvas.printReport();
        QVERIFY(done.wait(20000));
        QCOMPARE(done.at(0).at(0).toBool(), true);
        // 42 rows on the first page (y from 80, limit 792 - 36 = 756), 45 on every other.
        QCOMPARE(canvas.lastPrintPages(), 34);
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished(20000));
        QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+34"))));
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(20000));
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral("Equipment - From")), qPrintable(out.left(300)));
        QVERIFY(out.contains(QStringLiteral("TOTAL")));
        QVERIFY(out.contains(QStringLiteral("1,900.00"))); // 1,500 + the 400 on the stop day
        // The mode of any other file written here, not the private one of a temporary file.
        QFile plain(TestEnv::newPath(QStringLiteral(".txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QCOMPARE(QFile::permissions(pdf), QFile::permissions(plain.fileName()));
    }

    // A long print shows its page in a small window; Cancel there stops it and leaves no file
    // (a file that was there before stays as it was), and no message follows.
    void printCancelledFromItsProgressWindow_data()
    {
        QTest::addColumn<bool>("fileBefore");
        QTest::newRow("new file") << false;
        QTest::newRow("file there before") << true;
    }
    void printCancelledFromItsProgressWindow()
    {
        QFETCH(bool, fileBefore);
        const Company c = makeCompany();
        addManyRows(c, 30000);
        ReportView canvas;
        canvas.reportType = Reports::SpecificAccount;
        canvas.accountID = c.equipment;
        canvas.drawEachItem = true;
        canvas.startDate = at(2025, 1, 1);
        canvas.stopDate = at(2025, 3, 31);
        const QString pdf = pdfPrinter();
        if (fileBefore) {
            QFile old(pdf);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the earlier print");
        }
        QSignalSpy done(&canvas, &ReportView::printFinished);
        canvas.printReport();
        QVERIFY(canvas.printProgress());
        QVERIFY(canvas.printProgress()->isVisible());
        auto* text = canvas.printProgress()->findChild<QLabel*>(QStringLiteral("printProgressLabel"));
        QVERIFY(text);
        QTRY_VERIFY_WITH_TIMEOUT(text->text() != QStringLiteral("Printing page 1"), 20000);
        QVERIFY(text->text().startsWith(QStringLiteral("Printing page ")));
        auto* cancel = canvas.printProgress()->findChild<QPushButton*>(QStringLiteral("cancelPrintButton"));
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.at(0).at(0).toBool(), false);
        QVERIFY(!canvas.isPrinting());
        QVERIFY(!canvas.printProgress());
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        if (fileBefore) {
            QFile old(pdf);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("the earlier print"));
        } else {
            QVERIFY(!QFile::exists(pdf));
        }
        QCOMPARE(QDir(QFileInfo(pdf).absolutePath()).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList{});
    }

    // Closing the report window while it prints asks: Finish keeps the window until the whole
    // report is printed, Cancel stops the print (no file) and closes.
    void closingWhilePrintingAsks_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("finish") << "Finish Printing";
        QTest::newRow("cancel") << "Cancel Printing";
    }
    void closingWhilePrintingAsks()
    {
        QFETCH(QString, answer);
        const Company c = makeCompany();
        addManyRows(c, 20000);
        ReportWindow* w = ReportWindow::open(Reports::SpecificAccount, c.equipment);
        QVERIFY(w);
        QPointer<ReportWindow> window(w);
        ReportView* canvas = w->reportView();
        canvas->drawEachItem = true;
        canvas->startDate = at(2025, 1, 1);
        canvas->stopDate = at(2025, 3, 31);
        const QString pdf = pdfPrinter();
        QSignalSpy done(canvas, &ReportView::printFinished);
        canvas->printReport();
        QVERIFY(canvas->isPrinting());
        TestEnv::prompter().answers = {answer};
        w->close();
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("This report is still printing."));
        QCOMPARE(TestEnv::prompter().asked.at(0).buttons.value(TestEnv::prompter().asked.at(0).defaultIndex),
                 QStringLiteral("Finish Printing"));
        if (answer == QLatin1String("Cancel Printing")) {
            QTRY_VERIFY(window.isNull() || !window->isVisible());
            QVERIFY(!QFile::exists(pdf));
            return;
        }
        QVERIFY(window && window->isVisible()); // still open while the print runs
        QVERIFY(done.wait(600000));
        QCOMPARE(done.at(0).at(0).toBool(), true);
        QTRY_VERIFY(window.isNull() || !window->isVisible());
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished(20000));
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
        QVERIFY2(pages.hasMatch(), qPrintable(out));
        QVERIFY(pages.captured(1).toInt() > 100); // the whole report, not a part of it
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
    }

    // Printed at every font adjustment and on A4 and Letter, the words of a row never run into
    // each other: long dates and check numbers push the later columns right, and the memo ends
    // before the widest amount.
    void printedColumnsDoNotOverlap_data()
    {
        QTest::addColumn<int>("fontAdjustment");
        QTest::addColumn<int>("paper");
        QTest::newRow("+1 Letter") << 1 << int(QPageSize::Letter);
        QTest::newRow("+3 Letter") << 3 << int(QPageSize::Letter);
        QTest::newRow("+3 A4") << 3 << int(QPageSize::A4);
        QTest::newRow("0 A4") << 0 << int(QPageSize::A4);
        QTest::newRow("-3 A4") << -3 << int(QPageSize::A4);
    }

    void printedColumnsDoNotOverlap()
    {
        QFETCH(int, fontAdjustment);
        QFETCH(int, paper);
        const Company c = makeCompany();
        const qint64 ann = Fixture::addPerson(QStringLiteral("Annabelle"), QStringLiteral("Montgomery-Smythe"));
        const QString memo = QStringLiteral("Quarterly office supplies restock for every branch office");
        Fixture::addTransaction(c.bank, c.supplies, 123456789.12, at(2025, 12, 28),
                                {{"CheckNumber", 12345678}, {"Payee", ann}, {"Memo", memo}});
        ReportView canvas;
        canvas.reportType = Reports::SpecificAccount;
        canvas.accountID = c.bank;
        canvas.drawEachItem = true;
        canvas.fontAdjustment = fontAdjustment;
        const QString pdf = printCanvas(canvas, QPageSize::PageSizeId(paper));
        QVERIFY(!pdf.isEmpty());
        const QList<PrintedWord> words = printedWords(pdf);
        QVERIFY(words.size() > 40);
        QStringList texts;
        for (const PrintedWord& w : words)
            texts << w.text;
        QVERIFY(texts.contains(QStringLiteral("12345678")));
        QVERIFY(texts.contains(QStringLiteral("123,456,789.12")) || texts.contains(QStringLiteral("-123,456,789.12")));
        // The memo prints whole (beside the row, or under it where the page is narrow), and so
        // does the account.
        const QString all = texts.join(QLatin1Char(' '));
        QVERIFY2(all.contains(memo), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("Supplies")), qPrintable(all));
        const QStringList misplaced =
            misplacedWords(words, QPageSize(QPageSize::PageSizeId(paper)).size(QPageSize::Point));
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.join(QLatin1Char('\n'))));
    }

    // The statements and a long title at every font adjustment: the last line of the balance
    // sheet keeps a gap before its amount, and a title wider than the page takes smaller type
    // or a second line, whole on the page.
    void printedStatementsStayWhole_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("fontAdjustment");
        QTest::addColumn<int>("paper");
        for (int fa = -3; fa <= 3; ++fa) {
            QTest::addRow("balance sheet %+d A4", fa) << int(Reports::BalanceSheet) << fa << int(QPageSize::A4);
            QTest::addRow("balance sheet %+d Letter", fa) << int(Reports::BalanceSheet) << fa << int(QPageSize::Letter);
        }
        QTest::newRow("cash flows +3 A4") << int(Reports::CashFlows) << 3 << int(QPageSize::A4);
        QTest::newRow("long title +3 A4") << int(Reports::NonTaxableIncomeAndNonDeductibleExpenses) << 3
                                          << int(QPageSize::A4);
        QTest::newRow("long title 0 A4") << int(Reports::NonTaxableIncomeAndNonDeductibleExpenses) << 0
                                         << int(QPageSize::A4);
    }

    void printedStatementsStayWhole()
    {
        QFETCH(int, kind);
        QFETCH(int, fontAdjustment);
        QFETCH(int, paper);
        const Company c = makeCompany();
        // Large figures and a long account name beside them.
        const qint64 savings = Fixture::addAccount(
            QStringLiteral("Massachusetts Institute of Technology Federal Credit Union Savings"), 0);
        Fixture::addTransaction(savings, c.sales, 987654321.09, at(2024, 12, 20));
        ReportView canvas;
        canvas.reportType = kind;
        canvas.fontAdjustment = fontAdjustment;
        canvas.startDate = at(2024, 12, 1);
        canvas.stopDate = at(2024, 12, 31);
        const QString pdf = printCanvas(canvas, QPageSize::PageSizeId(paper));
        QVERIFY(!pdf.isEmpty());
        const QList<PrintedWord> words = printedWords(pdf);
        QVERIFY(!words.isEmpty());
        const QStringList misplaced =
            misplacedWords(words, QPageSize(QPageSize::PageSizeId(paper)).size(QPageSize::Point));
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.join(QLatin1Char('\n'))));
        QStringList texts;
        for (const PrintedWord& w : words)
            texts << w.text;
        const QString all = texts.join(QLatin1Char(' '));
        if (kind == Reports::BalanceSheet) {
            const auto last = std::find_if(words.cbegin(), words.cend(),
                                           [](const PrintedWord& w) { return w.text == QLatin1String("STOCKHOLDERS"); });
            QVERIFY(last != words.cend());
            // the last one, that of the closing line
            const PrintedWord* closing = nullptr;
            for (const PrintedWord& w : words)
                if (w.text == QLatin1String("STOCKHOLDERS"))
                    closing = &w;
            const QStringList line = lineOf(words, *closing);
            QVERIFY2(line.join(QLatin1Char(' ')).startsWith(QStringLiteral("TOTAL LIABILITIES AND STOCKHOLDERS EQUITY ")),
                     qPrintable(line.join(QLatin1Char(' '))));
            QVERIFY2(QRegularExpression(QStringLiteral("^[\\d,.-]+$")).match(line.last()).hasMatch(),
                     qPrintable(line.join(QLatin1Char(' '))));
        } else if (kind == Reports::NonTaxableIncomeAndNonDeductibleExpenses) {
            QVERIFY2(all.contains(QStringLiteral("Non-Taxable Income and Non-Deductible Expenses - From ") +
                                  ValueText::formatDate(QDate(2024, 12, 1)) + QStringLiteral(" To ") +
                                  ValueText::formatDate(QDate(2024, 12, 31))),
                     qPrintable(all.left(300)));
        }
    }

    // Every report kind at every font size the window offers, on A4 and on Letter, with rows and
    // without: with 80-character account names, amounts of 999,999,999.99 and 90-character
    // memos no word leaves the sheet and none runs into another. Headings and closing labels
    // shrink with their amounts and are then cut before them; a row and its memo line stay on
    // one page.
    void printedReportsStayWhole_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("paper");
        for (const Reports::Kind kind :
             {Reports::TaxableIncome, Reports::DeductibleExpenses, Reports::TaxableIncomeAndDeductibleExpenses,
              Reports::NonTaxableIncome, Reports::NonDeductibleExpenses,
              Reports::NonTaxableIncomeAndNonDeductibleExpenses, Reports::AllIncome, Reports::AllExpenses,
              Reports::AllIncomeAndExpenses, Reports::SpecificAccount, Reports::BalanceSheet, Reports::ProfitAndLoss,
              Reports::CashFlows, Reports::GeneralLedger}) {
            QTest::addRow("kind %d A4", int(kind)) << int(kind) << int(QPageSize::A4);
            QTest::addRow("kind %d Letter", int(kind)) << int(kind) << int(QPageSize::Letter);
        }
    }

    void printedReportsStayWhole()
    {
        QFETCH(int, kind);
        QFETCH(int, paper);
        const qint64 account = makeLongNamesCompany();
        QList<Reports::Options> reports;
        for (int fa = -3; fa <= 3; ++fa)
            for (const bool items : {false, true}) {
                if (items && (kind == Reports::BalanceSheet || kind == Reports::CashFlows))
                    continue; // no rows to draw
                Reports::Options o = quarter(kind);
                o.accountID = account;
                o.fontAdjustment = fa;
                o.drawEachItem = items;
                reports << o;
            }
        const QString pdf = printReports(reports, QPageSize::PageSizeId(paper));
        QVERIFY(!pdf.isEmpty());
        const QList<PrintedWord> words = printedWords(pdf);
        QVERIFY(words.size() > 20 * reports.size());
        const QStringList misplaced =
            misplacedWords(words, QPageSize(QPageSize::PageSizeId(paper)).size(QPageSize::Point));
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.mid(0, 20).join(QLatin1Char('\n'))));
    }

    // A balance account whose amounts cancel out prints ".00", without a sign.
    void zeroAmountHasNoSign()
    {
        const Company c = makeCompany();
        Reports::Options o = quarter(Reports::SpecificAccount);
        o.accountID = c.card;
        Fixture::addTransaction(c.bank, c.card, 200, at(2025, 2, 20));
        RecordingGraphics g;
        draw(o, g);
        QCOMPARE(g.amountBeside(QStringLiteral("TOTAL")), QStringLiteral(".00"));
        QVERIFY(!g.contains(QStringLiteral("+.00")));
        QVERIFY(!g.contains(QStringLiteral("-.00")));
        QCOMPARE(Reports::amountText(0.004, true), QStringLiteral(".00"));
        QCOMPARE(Reports::amountText(-0.004, true), QStringLiteral(".00"));
        QCOMPARE(Reports::amountText(0.01, true), QStringLiteral("+.01"));
    }

    // On a narrow picture the too-long notice takes smaller type and then two lines, and shows
    // whole.
    void tooLongNoticeShowsWhole()
    {
        class Narrow : public RecordingGraphics {
        public:
            Narrow() : RecordingGraphics(300, 300) {}
            int stringWidth(const QString& t) override { return int(t.size()) * m_px / 2; }
            void setTextSize(int s) override
            {
                m_px = s;
                RecordingGraphics::setTextSize(s);
            }
            int m_px = 12;
        };
        const Company c = makeCompany();
        Reports::Options o = quarter(Reports::SpecificAccount);
        o.accountID = c.bank;
        o.drawEachItem = true;
        Narrow g;
        const Reports::DrawResult r = draw(o, g);
        QVERIFY(r.stopped);
        QString notice;
        for (const RecordingGraphics::Text& t : g.texts) {
            if (t.y < 100 || !(t.bold))
                continue;
            if (t.text.startsWith(QStringLiteral("Report too long")) || t.text.startsWith(QStringLiteral("Please print")))
                notice += (notice.isEmpty() ? QString() : QStringLiteral(" ")) + t.text;
            if (t.text.startsWith(QStringLiteral("Report too long")) || t.text.startsWith(QStringLiteral("Please print")))
                QVERIFY2(t.x + t.text.size() * t.size / 2 <= 300, qPrintable(t.text));
        }
        QCOMPARE(notice, QStringLiteral("Report too long to load. Please print or Generate to PDF to continue viewing."));
    }

    // A print whose read fails is abandoned with a message.
    void printFailureIsReported()
    {
        makeCompany();
        Fixture::exec("ALTER TABLE Transactions DROP COLUMN Currency");
        ReportView canvas;
        canvas.reportType = Reports::AllIncome;
        const QString pdf = TestEnv::newPath(QStringLiteral(".pdf"));
        App().printerPageSetup = std::make_unique<QPrinter>();
        App().printerPageSetup->setOutputFormat(QPrinter::PdfFormat);
        App().printerPageSetup->setOutputFileName(pdf);
        QSignalSpy done(&canvas, &ReportView::printFinished);
        canvas.printReport();
        QVERIFY(done.wait(10000));
        QCOMPARE(done.at(0).at(0).toBool(), false);
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("The report could not be printed."));
        QVERIFY(!QFile::exists(pdf));
    }

    // The Reports menu and the per-account items open windows in their per-kind states.
    void windowKinds()
    {
        const Company c = makeCompany();
        TestEnv::clock().set(QDateTime(QDate(2025, 5, 20), QTime(10, 0)));

        QList<ReportWindow*> before = reportWindows();
        QVERIFY(AppCommands::run(QStringLiteral("ReportsBalanceSheet")));
        ReportWindow* bs = newestReportWindow(before);
        QVERIFY(bs);
        QCOMPARE(bs->kindPopup()->currentIndex(), 14);
        QCOMPARE(bs->datePresetPopup()->currentIndex(), 2);
        QVERIFY(!bs->datePresetPopup()->isEnabled());
        QCOMPARE(bs->fromDateField()->text(), ValueText::formatDate(QDate(2025, 5, 20)));
        QVERIFY(bs->toDateField()->isHidden());
        QVERIFY(bs->toLabel()->isHidden());
        QVERIFY(!bs->showItemsCheckBox()->isChecked());
        QVERIFY(!bs->showItemsCheckBox()->isEnabled());
        QVERIFY(!bs->accountPopup()->isEnabled());
        QCOMPARE(bs->accountPopup()->count(), 0);
        QCOMPARE(bs->currencyPopup()->itemData(0).toString(), QStringLiteral("trans"));
        QCOMPARE(bs->currencyPopup()->currentText(), QStringLiteral("$ (USD) DEFAULT"));
        QCOMPARE(bs->reportView()->displayedCurrency, QStringLiteral("CU-1111"));
        QTRY_VERIFY_WITH_TIMEOUT(bs->reportView()->deliveries() > 0 && !bs->reportView()->isDrawing(), 5000);
        QVERIFY(bs->progressWheel()->isHidden());
        const QString renders = QCoreApplication::applicationDirPath() + QStringLiteral("/reports-renders");
        QDir().mkpath(renders);
        bs->grab().save(renders + QStringLiteral("/balance-sheet.png"));

        before = reportWindows();
        QVERIFY(AppCommands::run(QStringLiteral("ReportsCashFlows")));
        ReportWindow* cf = newestReportWindow(before);
        QVERIFY(cf);
        QCOMPARE(cf->kindPopup()->currentIndex(), 16);
        QCOMPARE(cf->datePresetPopup()->currentIndex(), 4);
        QCOMPARE(cf->fromDateField()->text(), ValueText::formatDate(QDate(2025, 5, 1)));
        QCOMPARE(cf->toDateField()->text(), ValueText::formatDate(QDate(2025, 5, 31)));
        QVERIFY(!cf->showItemsCheckBox()->isEnabled());
        QVERIFY(cf->toDateField()->isVisibleTo(cf));
        QTRY_COMPARE_WITH_TIMEOUT(cf->reportView()->stopDate, at(2025, 5, 31), 3000);
        cf->datePresetPopup()->setCurrentIndex(15); // last calendar year... then the fixture's quarter
        cf->fromDateField()->setText(ValueText::formatDate(QDate(2025, 1, 1)));
        cf->toDateField()->setText(ValueText::formatDate(QDate(2025, 3, 31)));
        // The typed dates draw 1000 ms after the last change.
        QTRY_VERIFY_WITH_TIMEOUT(!cf->firstDrawTimer()->isActive() && !cf->reportView()->isDrawing(), 5000);
        QCOMPARE(cf->reportView()->startDate, at(2025, 1, 1));
        cf->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/reports-renders/cash-flows.png"));

        before = reportWindows();
        Globals::openAccountReport(c.loan);
        ReportWindow* one = newestReportWindow(before);
        QVERIFY(one);
        QCOMPARE(one->kindPopup()->currentIndex(), 12);
        QVERIFY(one->accountPopup()->isEnabled());
        QCOMPARE(one->accountPopup()->currentText(), QStringLiteral("Bank Loan"));
        QCOMPARE(one->reportView()->accountID, c.loan);
        QCOMPARE(one->reportView()->reportType, qint64(12));
        // Another kind empties the account pop-up and draws without an account.
        one->kindPopup()->setCurrentIndex(8);
        QCOMPARE(one->accountPopup()->count(), 0);
        QCOMPARE(one->reportView()->accountID, qint64(-1));
        // Font size: "+3" gives 3.
        one->fontSizePopup()->setCurrentIndex(0);
        QCOMPARE(one->reportView()->fontAdjustment, qint64(3));

        // Locked: the item beeps and opens nothing.
        App().isLocked = true;
        const int beeps = TestEnv::beeper().count;
        const int windows = int(reportWindows().size());
        Globals::openAccountReport(c.loan);
        QVERIFY(AppCommands::run(QStringLiteral("ReportsGeneralLedger")));
        QCOMPARE(TestEnv::beeper().count, beeps + 2);
        QCOMPARE(int(reportWindows().size()), windows);
        App().isLocked = false;
    }

    // Tab goes from the vertical bar through every setting, row by row, to the horizontal bar,
    // and every stop shows the focus (the scroll bars a ring); the keys then change the pop-ups
    // and the check box.
    void keyboardReachesEverySetting()
    {
        makeCompany();
        ReportWindow* w = ReportWindow::open(9, -1);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTRY_VERIFY_WITH_TIMEOUT(!w->firstDrawTimer()->isActive() && !w->reportView()->isDrawing(), 5000);
        w->verticalBar()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->verticalBar()));
        const QStringList unseen = TestEnv::unseenFocusStops(20);
        QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(QStringLiteral("; "))));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->verticalBar()));
        QList<QWidget*> expected{w->kindPopup(),         w->accountPopup(),  w->datePresetPopup(),
                                 w->fromDateField(),     w->toDateField(),   w->showItemsCheckBox(),
                                 w->fontSizePopup(),     w->currencyPopup(), w->excludeButton(),
                                 w->horizontalBar()};
        expected.removeIf([](QWidget* c) { return !c->isEnabled() || !c->isVisible(); });
        QList<QWidget*> reached;
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
            reached << QApplication::focusWidget();
        }
        QCOMPARE(reached, expected);

        w->showItemsCheckBox()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->showItemsCheckBox()));
        const bool items = w->showItemsCheckBox()->isChecked();
        QTest::keyClick(TestEnv::focused(), Qt::Key_Space);
        QCOMPARE(w->showItemsCheckBox()->isChecked(), !items);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->fontSizePopup()));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Up);
        QCOMPARE(w->fontSizePopup()->currentText(), QStringLiteral("+1"));
        QTRY_VERIFY_WITH_TIMEOUT(!w->firstDrawTimer()->isActive() && !w->reportView()->isDrawing(), 5000);
    }

    // A key typed in a date field turns the preset to "Custom", also while the balance sheet
    // has the preset pop-up disabled; the typed date then draws the report.
    void typedKeyMakesPresetCustom()
    {
        makeCompany();
        ReportWindow* w = ReportWindow::open(14, -1);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(w->datePresetPopup()->currentIndex(), 2);
        SelectAllEditField* from = w->fromDateField();
        from->setFocus();
        from->selectAll();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(from));
        QTest::keyClicks(TestEnv::focused(), ValueText::formatDate(QDate(2025, 3, 31)));
        QCOMPARE(w->datePresetPopup()->currentIndex(), 1);
        QCOMPARE(from->text(), ValueText::formatDate(QDate(2025, 3, 31)));
        QCOMPARE(w->reportView()->startDate, at(2025, 3, 31));
        QTRY_VERIFY_WITH_TIMEOUT(!w->firstDrawTimer()->isActive() && !w->reportView()->isDrawing(), 5000);
    }

    // Escape closes the window wherever the focus is, as every other window does.
    void escapeClosesTheWindow_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("kind pop-up") << "kind";
        QTest::newRow("date field") << "date";
        QTest::newRow("scroll bar") << "scroll";
    }
    void escapeClosesTheWindow()
    {
        QFETCH(QString, focus);
        makeCompany();
        QPointer<ReportWindow> w = ReportWindow::open(8, -1);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QWidget* target = focus == QLatin1String("kind")   ? static_cast<QWidget*>(w->kindPopup())
                          : focus == QLatin1String("date") ? static_cast<QWidget*>(w->fromDateField())
                                                           : static_cast<QWidget*>(w->verticalBar());
        target->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
        QTRY_VERIFY(!w || !w->isVisible());
        QVERIFY(TestEnv::prompter().asked.isEmpty());
    }

    // A typed date that does not read is shown in red and keeps the last readable date.
    void unreadableTypedDate()
    {
        makeCompany();
        ReportWindow* w = ReportWindow::open(8, -1);
        SelectAllEditField* from = w->fromDateField();
        from->setText(ValueText::formatDate(QDate(2025, 2, 3)));
        QCOMPARE(w->reportView()->startDate, at(2025, 2, 3));
        from->setText(QStringLiteral("13/45/2024"));
        QCOMPARE(w->reportView()->startDate, at(2025, 2, 3));
        QCOMPARE(from->palette().color(QPalette::Text), QColor(Qt::red));
        from->setText(QString());
        QVERIFY(!w->reportView()->startDate.isValid());
        QCOMPARE(from->palette().color(QPalette::Text), QColor(Qt::black));
    }

    // Keys typed into From: a half-typed date ("1/5/12" on the way to "1/5/1234") never becomes
    // the report's date; a date that does not read shows red and the last whole date stays;
    // Return takes a readable date with a short year.
    void typedDatesCountOnlyWhole()
    {
        makeCompany();
        ReportWindow* w = ReportWindow::open(8, -1);
        QVERIFY(QTest::qWaitForWindowActive(w));
        SelectAllEditField* from = w->fromDateField();
        from->setText(ValueText::formatDate(QDate(2025, 2, 3)));
        from->setFocus();
        from->selectAll();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(from));
        const QString typed = QStringLiteral("1/5/1234");
        for (int i = 0; i < typed.size(); ++i) {
            QTest::keyClicks(TestEnv::focused(), typed.mid(i, 1));
            QCOMPARE(w->reportView()->startDate, at(2025, 2, 3));
        }
        QCOMPARE(from->palette().color(QPalette::Text), QColor(Qt::red));
        QTRY_VERIFY_WITH_TIMEOUT(!w->firstDrawTimer()->isActive() && !w->reportView()->isDrawing(), 5000);
        QCOMPARE(w->reportView()->startDate, at(2025, 2, 3));

        from->selectAll();
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("1/5/12"));
        QCOMPARE(w->reportView()->startDate, at(2025, 2, 3));
        QCOMPARE(from->palette().color(QPalette::Text), QColor(Qt::black));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        QCOMPARE(w->reportView()->startDate, at(2012, 1, 5));

        from->selectAll();
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("3/31/2025"));
        QCOMPARE(w->reportView()->startDate, at(2025, 3, 31));
        QTRY_VERIFY_WITH_TIMEOUT(!w->firstDrawTimer()->isActive() && !w->reportView()->isDrawing(), 5000);
    }

    // With "trans" rows keep their currency and its text; totals are in the default currency.
    void transactionCurrency()
    {
        const Company c = makeCompany();
        useDollarsAndEuros();
        const qint64 euro = Fixture::addAccount(QStringLiteral("Euro Bank"), 0, {{QStringLiteral("Currency"), QStringLiteral("CU-2222")}});
        Fixture::addTransaction(c.equity, euro, 100, at(2025, 3, 1), {{QStringLiteral("Currency"), QStringLiteral("CU-2222")}});

        Reports::Options o;
        o.reportType = Reports::BalanceSheet;
        o.startDate = at(2025, 3, 31);
        o.displayedCurrency = QStringLiteral("trans");
        RecordingGraphics g;
        draw(o, g);
        QCOMPARE(g.amountBeside(QStringLiteral("Euro Bank")), QStringLiteral("100.00 EUR"));
        QCOMPARE(g.amountBeside(QStringLiteral("Checking")), QStringLiteral("8,200.00 USD"));
        QCOMPARE(g.amountBeside(QStringLiteral("TOTAL ASSETS")), QStringLiteral("9,800.00")); // 9,600 + 100 EUR as 200

        Reports::Options one = quarter(Reports::SpecificAccount);
        one.accountID = euro;
        one.drawEachItem = true;
        one.displayedCurrency = QStringLiteral("trans");
        RecordingGraphics g2;
        draw(one, g2);
        QVERIFY(g2.find(QStringLiteral("100.00 EUR")));
        QCOMPARE(g2.amountBeside(QStringLiteral("Euro Bank Total")), QStringLiteral("+200.00"));

        // Cash flows in a chosen currency take the opening cash in it too.
        Reports::Options cf = quarter(Reports::CashFlows);
        cf.displayedCurrency = QStringLiteral("CU-2222");
        RecordingGraphics g3;
        draw(cf, g3);
        QCOMPARE(g3.amountBeside(QStringLiteral("Cash at beginning of period")), QStringLiteral("500.00"));
        CurrencyRates::reset();
    }

    // One account's rows in turn in two currencies and none: each row is counted in its own
    // currency's way (one without a currency in the default one, as its accounts keep none), in
    // the balance sheet and in the cash flows.
    void figuresFollowEachRowsCurrency_data()
    {
        QTest::addColumn<QString>("shownIn");
        QTest::addColumn<QString>("checking"); // 8,200.00 USD before the rows below
        QTest::addColumn<QString>("equity");   // 5,000.00 USD put in during the quarter before them
        QTest::newRow("default currency") << QString() << "8,226.00" << "5,026.00";
        QTest::newRow("second currency") << QStringLiteral("CU-2222") << "4,113.00" << "2,513.00";
    }

    void figuresFollowEachRowsCurrency()
    {
        QFETCH(QString, shownIn);
        QFETCH(QString, checking);
        QFETCH(QString, equity);
        const Company c = makeCompany();
        useDollarsAndEuros();
        const auto in = [](const QVariant& currency) { return Fixture::Columns{{QStringLiteral("Currency"), currency}}; };
        Fixture::addTransaction(c.equity, c.bank, 10, at(2025, 3, 10), in(QStringLiteral("CU-2222")));
        Fixture::addTransaction(c.equity, c.bank, 1, at(2025, 3, 10), in(QStringLiteral("CU-1111")));
        Fixture::addTransaction(c.equity, c.bank, 1, at(2025, 3, 10), in(QStringLiteral("CU-2222")));
        // Stored without a currency between accounts that keep none: in the default one.
        Fixture::addTransaction(c.equity, c.bank, 3, at(2025, 3, 10), in(QVariant()));

        Reports::Options sheet;
        sheet.reportType = Reports::BalanceSheet;
        sheet.startDate = at(2025, 3, 31);
        sheet.displayedCurrency = shownIn;
        RecordingGraphics g;
        draw(sheet, g);
        QCOMPARE(g.amountBeside(QStringLiteral("Checking")), checking);

        Reports::Options flows = quarter(Reports::CashFlows);
        flows.displayedCurrency = shownIn;
        RecordingGraphics g2;
        draw(flows, g2);
        QCOMPARE(g2.amountBeside(QStringLiteral("Owner Equity")), equity);
        CurrencyRates::reset();
    }

    // An open report's currency list follows the company's currencies (a currency removed on
    // a worker as Remove Currency does it, added, renamed, made the default): the chosen
    // currency stays while the table has it, else the default is chosen, and the report is
    // drawn again. The figures drawn are always in the currency the list shows chosen.
    void currencyListFollowsTheCurrencies_data()
    {
        QTest::addColumn<QString>("chosen");   // before the change: a currency ID, or "trans"
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("stays");    // chosen after it
        QTest::addColumn<QStringList>("listed"); // the list after it, below its first two rows
        QTest::addColumn<QString>("checking"); // the Checking figure drawn after it
        const QString usd = QStringLiteral("CU-1111"), eur = QStringLiteral("CU-2222"), gbp = QStringLiteral("CU-3333");
        const QStringList withoutPounds{"$ (USD) DEFAULT", "E (EUR)"};
        QTest::newRow("chosen currency removed") << gbp << "remove pounds" << usd << withoutPounds << "8,200.00";
        QTest::newRow("another currency removed") << eur << "remove pounds" << eur << withoutPounds << "4,100.00";
        QTest::newRow("rows' own currencies, one removed") << "trans" << "remove pounds" << "trans" << withoutPounds
                                                           << "8,200.00 USD";
        QTest::newRow("currency added") << gbp << "add francs" << gbp
                                        << QStringList{"$ (USD) DEFAULT", "E (EUR)", "L (GBP)", "F (CHF)"} << "2,050.00";
        QTest::newRow("chosen currency renamed") << gbp << "rename pounds" << gbp
                                                 << QStringList{"$ (USD) DEFAULT", "E (EUR)", "P (GBP)"} << "2,050.00";
        QTest::newRow("another default") << eur << "euros the default" << eur
                                         << QStringList{"$ (USD)", "E (EUR) DEFAULT", "L (GBP)"} << "4,100.00";
    }
    void currencyListFollowsTheCurrencies()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, change);
        QFETCH(QString, stays);
        QFETCH(QStringList, listed);
        QFETCH(QString, checking);
        makeCompany();
        // Dollars the default; a euro worth two dollars, a pound four.
        auto row = [](const char* id, const char* sym, const char* tag, double rate) {
            return QStringList{QString::fromUtf8(id), QString::fromUtf8(sym), QString::fromUtf8(tag),
                               ValueText::storedNumberText(rate), QString(), QString(), QString()};
        };
        CurrencyRates::CurrencyTable table{row("CU-1111", "$", "USD", 1), row("CU-2222", "E", "EUR", 2),
                                           row("CU-3333", "L", "GBP", 4)};
        CurrencyRates::setCurrenciesAndDefault(table, QStringLiteral("CU-1111"));
        QVERIFY(CurrencyRates::saveCurrencies());
        TestEnv::clock().set(QDateTime(QDate(2025, 3, 31), QTime(18, 0)));

        ReportWindow* w = ReportWindow::open(Reports::BalanceSheet, -1);
        LocalizedPopupMenu* pop = w->currencyPopup();
        pop->setCurrentIndex(pop->findData(chosen));
        QCOMPARE(w->reportView()->displayedCurrency, chosen);
        QTRY_VERIFY_WITH_TIMEOUT(w->reportView()->deliveries() > 0 && !w->reportView()->isDrawing(), 5000);
        const int drawn = w->reportView()->deliveries();

        if (change == QLatin1String("remove pounds")) {
            QString message, explanation;
            const std::optional<CurrencyRemoval::Removal> removal =
                CurrencyRemoval::prepare(QStringLiteral("CU-3333"), &message, &explanation);
            QVERIFY2(removal, qPrintable(message));
            CurrencyRemoval::Outcome outcome;
            bool ok = false;
            WorkerWait::run([&] { ok = CurrencyRemoval::apply(*removal, outcome, nullptr); }, QStringLiteral("Removing"));
            QVERIFY(ok);
        } else if (change == QLatin1String("add francs")) {
            table.append(row("CU-4444", "F", "CHF", 3));
            CurrencyRates::setCurrencies(table);
        } else if (change == QLatin1String("rename pounds")) {
            table[2][1] = QStringLiteral("P");
            CurrencyRates::setCurrencies(table);
        } else {
            QString message, explanation;
            const auto euros = DefaultCurrencyChange::prepare(QStringLiteral("CU-2222"), &message, &explanation);
            QVERIFY2(euros, qPrintable(message));
            DefaultCurrencyChange::Outcome outcome;
            bool ok = false;
            WorkerWait::run([&] { ok = DefaultCurrencyChange::apply(*euros, {}, outcome, nullptr); }, QStringLiteral("Changing"));
            QVERIFY(ok);
        }

        const auto shownList = [pop] {
            QStringList out;
            for (int i = 2; i < pop->count(); ++i)
                out << pop->itemText(i);
            return out;
        };
        QTRY_COMPARE_WITH_TIMEOUT(shownList(), listed, 5000);
        QCOMPARE(pop->itemData(0).toString(), QStringLiteral("trans"));
        QCOMPARE(pop->currentData().toString(), stays);
        QCOMPARE(w->reportView()->displayedCurrency, stays);
        // Drawn again, in the currency the list shows chosen.
        QTRY_VERIFY_WITH_TIMEOUT(w->reportView()->deliveries() > drawn && !w->reportView()->isDrawing(), 5000);
        RecordingGraphics g;
        draw(w->reportView()->options(), g);
        QCOMPARE(g.amountBeside(QStringLiteral("Checking")), checking);
        CurrencyRates::reset();
    }

    // A change announced inside a worker's group of writes reaches the open lists once the
    // group has ended, never while it is open (a list would read rows that may be rolled back).
    void currencyChangeHeardAfterTheGroup()
    {
        QObject owner;
        int heard = 0, heardInsideGroup = 0;
        Globals::listenForRecordChanges(&owner, [&](Globals::RecordKinds kinds) {
            if (!(kinds & Globals::RecordKind::Currencies))
                return;
            ++heard;
            if (Db::WriteGroup::openDepth() > 0)
                ++heardInsideGroup;
        });
        CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
        table.append({QStringLiteral("CU-2222"), QStringLiteral("E"), QStringLiteral("EUR"), QStringLiteral("2"),
                      QString(), QString(), QString()});
        std::atomic<int> turns{0}; // of the user-interface thread's loop while the group is open
        bool written = false;
        WorkerWait::runAndWait(
            [&] {
                written = Db::runWrite([&] {
                    CurrencyRates::setCurrencies(table);
                    while (turns.load() < 4)
                        QThread::msleep(5);
                });
            },
            [&] { ++turns; });
        QVERIFY(written);
        QCOMPARE(heardInsideGroup, 0);
        QTRY_COMPARE_WITH_TIMEOUT(heard, 1, 5000);
        QCOMPARE(heardInsideGroup, 0);
        CurrencyRates::reset();
    }

    // What a report must survive: an account deleted meanwhile, unreadable dates, a start after
    // the stop date.
    void survives()
    {
        const Company c = makeCompany();
        Fixture::addTransaction(c.consulting, c.bank, 77, QStringLiteral("not a date"));
        Fixture::addTransaction(c.consulting, c.bank, 66, QVariant());
        Reports::Options o;
        o.reportType = Reports::AllIncome;
        RecordingGraphics g;
        draw(o, g);
        // Without a window too a date that does not read counts nowhere, as in the account's own
        // balance, and the report says how many it left out.
        QCOMPARE(g.amountBeside(QStringLiteral("TOTAL")), QStringLiteral("1,700.00"));
        QVERIFY(g.find(StoredDates::leftOutNote(2)));

        Reports::Options gone;
        gone.reportType = Reports::SpecificAccount;
        gone.accountID = 987654;
        RecordingGraphics g2;
        const Reports::DrawResult r2 = draw(gone, g2);
        QCOMPARE(g2.amountBeside(QStringLiteral("TOTAL")), QStringLiteral(".00"));
        QVERIFY(g2.texts.first().text.startsWith(QStringLiteral(" - ")));
        QVERIFY(r2.reportHeight > 0);

        Reports::Options backwards = quarter(Reports::CashFlows);
        backwards.startDate = at(2025, 4, 1);
        backwards.stopDate = at(2025, 1, 1);
        RecordingGraphics g3;
        draw(backwards, g3);
        QCOMPARE(g3.amountBeside(QStringLiteral("Net Cash increase for period")), QStringLiteral(".00"));
        QCOMPARE(g3.amountBeside(QStringLiteral("Cash at end of period")),
                 g3.amountBeside(QStringLiteral("Cash at beginning of period")));
    }

    // Scroll ranges: the minimum is the canvas's extent in steps; the value is kept.
    void scrollRanges()
    {
        ReportView canvas;
        QScrollBar v(Qt::Vertical), h(Qt::Horizontal);
        canvas.verticalBar = &v;
        canvas.horizontalBar = &h;
        canvas.resize(705, 380);
        canvas.reportHeight = 1000;
        canvas.reportWidth = 705;
        v.setRange(0, 100);
        v.setValue(50);
        canvas.updateScrollBars();
        QCOMPARE(v.minimum(), 38);
        QCOMPARE(v.maximum(), 100);
        QCOMPARE(v.value(), 50);
        QCOMPARE(canvas.scrollY, qint64(12));
        QCOMPARE(h.minimum(), 1);
        QCOMPARE(h.maximum(), 1);
        canvas.resize(705, 385);
        canvas.updateScrollBars();
        QCOMPARE(v.minimum(), 38);
        canvas.reportHeight = 200; // shorter than the canvas: back to the top
        canvas.updateScrollBars();
        QCOMPARE(v.value(), 1);
        QCOMPARE(canvas.scrollY, qint64(0));
    }

    // "Done" stores the checked accounts and redraws; the close box keeps the list.
    void excludedAccountsWindow()
    {
        const Company c = makeCompany();
        ReportWindow* w = ReportWindow::open(9, -1);
        ReportView* canvas = w->reportView();
        QTRY_VERIFY_WITH_TIMEOUT(canvas->deliveries() > 0, 5000);

        auto rowOf = [](ExcludedAccountsWindow* x, qint64 id) {
            for (int r = 0; r < x->accountList()->listCount(); ++r)
                if (x->accountList()->accountIDAt(r) == id)
                    return r;
            return -1;
        };
        auto openWindow = [&] {
            w->excludeButton()->click();
            ExcludedAccountsWindow* x = w->findChild<ExcludedAccountsWindow*>();
            return x;
        };
        QPointer<ExcludedAccountsWindow> x = openWindow();
        QVERIFY(x);
        QCOMPARE(x->windowModality(), Qt::WindowModal);
        const int supplies = rowOf(x, c.supplies);
        QVERIFY(supplies >= 0);
        QVERIFY(rowOf(x, c.paper) > supplies); // listed under its parent
        x->accountList()->Row(supplies)->setCheckState(0, Qt::Checked);
        const int before = canvas->deliveries();
        QTest::mouseClick(x->doneButton(), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!x);
        QCOMPARE(canvas->excludedAccounts, QVector<qint64>{c.supplies});
        QTRY_VERIFY_WITH_TIMEOUT(canvas->deliveries() > before, 5000);

        // Reopened: the account is checked; "Check/Uncheck All" then the close box keeps the list.
        x = openWindow();
        QCOMPARE(x->accountList()->Row(rowOf(x, c.supplies))->checkState(0), Qt::Checked);
        x->selectAllCheckBox()->setChecked(true);
        QCOMPARE(x->accountList()->Row(rowOf(x, c.bank))->checkState(0), Qt::Checked);
        x->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(canvas->excludedAccounts, QVector<qint64>{c.supplies});
    }
};

QM_TEST_MAIN(TestReports)
#include "tst_reports.moc"
