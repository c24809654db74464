/*
 * Feeds small IIF, QIF, vCard and delimited files to the importers and checks the parsed records,
 * the rows left in the company database and the words shown to the user. Qt Test runs init()
 * before and cleanup() after each test row, so a test starts on a new company file with a reset
 * scripted prompter and an account picker that answers -1. Tests of the real picker call
 * registerAccountWindows() again, which replaces that answer, and script its windows with
 * ImportWizards::PickerAnswers. The usual path is accounts on file, a file written, one import
 * call, settle() for the background balance work, then SQL queries and prompter messages. Openers,
 * prompter, row hook and registered view are process-wide state, so a test must set what it relies
 * on before it imports.
 */
#include "Fixtures.h"
#include "ImportWizards.h"
#include "ModalAnswerer.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "accounts/AccountWindows.h"
#include "accounts/AccountWindow.h"
#include "app/AppCommands.h"
#include "controls/LocalizedRadioButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "controls/RoundedFieldEdit.h"
#include "controls/AlternatingListBox.h"
#include "import/DelimitedImportWindow.h"
#include "import/ImportDates.h"
#include "import/ImportFilePost.h"
#include "import/ImportFileWindows.h"
#include "import/ImportIIF.h"
#include "import/DelimitedText.h"
#include "import/ImportFileText.h"
#include "import/TextEncoding.h"
#include "import/ImportQIF.h"
#include "import/ImportVCard.h"
#include "import/AddressBookImportWindow.h"
#include "model/AccountInfo.h"
#include "model/FiscalYearSplit.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "platform/Db.h"
#include "register/RegisterView.h"
#include "register/AccountRegisterWindow.h"
#include "reports/ReportEngine.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QFile>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <cmath>
#include <malloc.h>

namespace {

// The check mark of a row of the address-book contacts list, as its view shows it.
Qt::CheckState contactCheck(QTreeView* list, int row)
{
    // The check mark sits in column 0. A row the model does not have gives an invalid index, whose
    // data reads as Unchecked, so a test expecting Unchecked should first compare the row count.
    return list->model()->index(row, 0).data(Qt::CheckStateRole).value<Qt::CheckState>();
}

// Checks a row of the contacts list as the view's check box does.
bool checkContact(QTreeView* list, int row)
{
    // The row counts among the rows shown now, after group and search filters, not among the
    // contacts of the file. The result is false when the model refuses the change, which is why
    // callers wrap this in QVERIFY.
    return list->model()->setData(list->model()->index(row, 0), Qt::Checked, Qt::CheckStateRole);
}

// A register view that counts the reloads a recalculation asks for.
class CountingView : public Globals::RegisterObserver {
public:
    // Set back to 0 in init(), since one view serves the whole run. A test of a refused or
    // rolled-back import compares it with 0 to show that no recalculation was asked for.
    int reloads = 0;
    qint64 registerAccount() const override { return 0; }
    void reloadTransaction(qint64) override {}
    // Only reloads of the totals are counted; a reload of a single transaction is ignored above,
    // so it can't make a failed import look as if it had recalculated.
    void reloadTotals() override { ++reloads; }
};

// A device that gives some bytes and then fails.
class FailingDevice : public QIODevice {
public:
    // Opens itself, because a QIODevice that is not open refuses to read and the test would then
    // see that error in place of the one from readData().
    FailingDevice() { open(QIODevice::ReadOnly); }
    // A sequential device has no size to ask for, so the reader has to keep reading until the end
    // or an error and can't learn in advance how much will come.
    bool isSequential() const override { return true; }

protected:
    // With a large buffer the first two calls give 50 bytes each, m_given going 0, 50, 100, and
    // the third returns -1. The error therefore comes after good bytes, the case in which a reader
    // might hand back a partial file.
    qint64 readData(char* data, qint64 max) override
    {
        // -1 is an error to QIODevice, unlike 0, which would look like no more data for now. The
        // check stands before the copy, so a failing call writes nothing to the buffer.
        if (m_given >= 100)
            return -1;
        // The smaller of the two keeps memset inside the caller's buffer when fewer than 50 bytes
        // are asked for; the device then needs more calls to reach its 100 bytes.
        const qint64 n = std::min<qint64>(max, 50);
        memset(data, 'a', size_t(n));
        m_given += n;
        return n;
    }
    // Pure virtual in QIODevice, so it has to be defined for the class to be created at all. The
    // device is opened for reading only and the body just reports an error.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 m_given = 0;
};

// A window that a refusal keeps open would hold an import for ever: after a while each modal
// window still open is closed, and the test fails on what was stored.
class StuckWindowCloser {
public:
    StuckWindowCloser()
    {
        // Single shot, so that the handler decides when the next round starts: the long first wait
        // is followed by short ones, not repeated.
        m_timer.setSingleShot(true);
        // The lambda keeps `this`, which can't outlive its object: the timer is a member, and its
        // connection goes when the timer is destroyed. Only a QDialog can be closed with a result,
        // so another kind of modal window is left alone and looked at again on the next round.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                modal->done(QDialog::Rejected);
            // Started again whether or not a window was closed, since rejecting one dialog may
            // uncover or lead to another. After the first 30 seconds a chain of stuck windows goes
            // away at about one a second.
            m_timer.start(1000);
        });
        // Thirty seconds is far more than a scripted import should take, so a window the script is
        // still answering is not closed under it.
        m_timer.start(30000);
    }
    // Called as soon as the import returns, so that windows opened later in the test are not
    // rejected. Leaving the scope ends the timer as well.
    void stop() { m_timer.stop(); }

private:
    QTimer m_timer;
};

// The accounts a picker may open on, listed there by type: the bank (its ID returned) and a
// second bank after it, then income, expense, receivable, payable, asset, liability, equity.
qint64 addAccountsToPickFrom(const QString& bankName)
{
    // The accounts go in out of their listed order: expense (4) before income (3), and the second
    // bank before the bank whose ID is returned. An opening account that a test expects can
    // therefore not come about by taking the lowest ID.
    Fixture::addAccount(QStringLiteral("Default Expense Account"), 4);
    Fixture::addAccount(QStringLiteral("Default Income Account"), 3);
    Fixture::addAccount(QStringLiteral("Rainy Day Fund"), 0);
    const char* const others[] = {"Default Receivable Account", "Default Payable Account", "Default Asset Account",
                                  "Default Liability Account", "Default Equity Account"};
    // Type 5 takes others[0], the receivable, and type 9 takes others[4], the equity account. The
    // array's length and the loop's bounds have to change together.
    for (int type = 5; type <= 9; ++type)
        Fixture::addAccount(QString::fromLatin1(others[type - 5]), type);
    // Added last, so its ID is the highest of the set; callers use it to set the start date or to
    // attach earlier rows.
    return Fixture::addAccount(bankName, 0);
}

// Every stored row (of an ID above `afterID`) as the way its money goes, "From>To 12.50" (a
// negative amount moves it from the To account), sorted.
QStringList moneyMoves(qint64 afterID = 0)
{
    QStringList moves;
    // Both joins are inner joins, so a row whose account is not in Accounts, such as -1, is
    // missing from the list and does not show up as a broken entry. Tests that care about such
    // rows count them with a query of their own.
    SQLite::Statement t(Db::conn(), "SELECT f.Name, a.Name, x.Amount FROM Transactions x JOIN Accounts f ON f.ID = "
                                    "x.AccountFrom JOIN Accounts a ON a.ID = x.AccountTo WHERE x.ID > ?");
    t.bind(1, static_cast<int64_t>(afterID));
    while (t.executeStep()) {
        // A row stored from Office Supplies to Checking with -150 reads "Checking>Office Supplies
        // 150.00": the sign swaps the two names and then disappears. Payments are mostly stored
        // that way round by the IIF and QIF imports, so expected lists can name the real direction
        // of the money. An amount of zero keeps the stored direction.
        const double amount = t.getColumn(2).getDouble();
        moves << Db::readText(t.getColumn(amount < 0 ? 1 : 0)) + QLatin1Char('>') +
                     Db::readText(t.getColumn(amount < 0 ? 0 : 1)) + QLatin1Char(' ') +
                     QString::number(std::fabs(amount), 'f', 2);
    }
    // Sorting makes the comparison independent of the order in which an import writes. Repeated
    // moves stay in the list as separate entries, so a row stored twice is noticed. Expected lists
    // have to be written in the same case-sensitive order.
    moves.sort();
    return moves;
}

// The suffix includes its dot and is part of what is tested, as the ending decides whether an
// importer takes the file: ".IIF" and ".QIF" are accepted, while ".iif.txt" is refused in
// badFilesWriteNothing.
QString writeFile(const QString& suffix, const QByteArray& bytes) { return TestEnv::newFile(suffix, bytes); }

// A small file beside these tests.
QString fixture(const char* name) { return QStringLiteral(QM_TEST_DATA_DIR "/") + QString::fromLatin1(name); }

// Three lines, so the first TRNS line after it is the fourth line of the file and its SPL line the
// fifth; expected problem texts depend on that. The columns are date, account, name, amount and
// memo, without TRNSTYPE, so entries under this header carry no transaction kind. Bodies may leave
// out trailing fields and may end their lines with a lone line feed.
const QByteArray kHeader = "!TRNS\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\r\n!SPL\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\r\n!ENDTRNS\r\n";

// The balance the program shows for the account of that name (its running total, every row
// from its start date on, its starting balance included).
double shownBalance(const QString& name)
{
    // An SQL count helper is used to fetch an ID here; a name not on file gives no positive ID,
    // which the next line relies on.
    const qint64 id = Fixture::count("SELECT ID FROM Accounts WHERE Name = ?", {name});
    // NaN for a missing account differs from any expected number in a comparison, so an account
    // that was never made can't pass as one with a balance of zero.
    return id > 0 ? ValueText::readNumber(AccountInfo(id).calculateBalance(0, {}, {}, {}, false, QString(), -2)) : std::nan("");
}

// The balance sheet as of a day, drawn: each label with the amount drawn on its line.
QHash<QString, QString> balanceSheet(const QDate& asOf)
{
    // A drawing surface that records in place of painting. Colours, lines and fonts are dropped
    // because only the words and their positions are needed to put amounts beside their labels.
    class Recorder : public Reports::Graphics {
    public:
        // Kept in drawing order, which matters below: where two texts stand to the right of one
        // label, the later one ends up in the result.
        QVector<std::pair<QString, QPointF>> texts;
        int width() const override { return 705; }
        int height() const override { return 10000; }
        void setColor(const QColor&) override {}
        void setTextSize(int) override {}
        void setBold(bool) override {}
        void drawString(const QString& t, double x, double y) override { texts.append({t, QPointF(x, y)}); }
        void drawLine(int, int, int, int) override {}
        void fillRect(int, int, int, int) override {}
        // Seven units for each character is a made-up width, but a steady one. The pairing below
        // looks only at which text lies further right, so real font metrics are not needed and the
        // result doesn't depend on the machine's fonts.
        int stringWidth(const QString& t) override { return int(t.size()) * 7; }
    } g;
    Reports::Options o;
    o.reportType = Reports::BalanceSheet;
    // The as-of day is handed over in startDate. Rows are stored at midnight, so 23:59 puts the
    // rows of the day itself before the limit.
    o.startDate = QDateTime(asOf, QTime(23, 59));
    Reports::drawReport(o, Reports::load(o), g, true);
    // Each drawn text is taken as a possible label and paired with the texts on its line further
    // right. insert() replaces, so the last one drawn wins, and of two labels with the same words
    // the later pairing wins. The y values are compared exactly, which works only if a label and
    // its amount are drawn at the same y. For the chart test this yields, for example, "Checking"
    // with "17,900.00".
    QHash<QString, QString> amounts;
    for (const auto& [label, at] : g.texts)
        for (const auto& [text, x] : g.texts)
            if (x.y() == at.y() && x.x() > at.x())
                amounts.insert(label, text);
    return amounts;
}

} // namespace

// The IIF, QIF and address-book imports, on a fresh company file each.
class TestImportFiles : public QObject {
    Q_OBJECT

    CountingView m_view;
    // Counts the calls of the picker that init() installs. A test that installs its own lambda has
    // to raise it there, or the count stays at 0 whatever is asked.
    int m_picked = 0;
    // The names in the order of asking, so a test can check that a name is asked for once although
    // many lines use it.
    QStringList m_pickedNames;

    // A text of the three tables an import writes to. Taking it before and after an import and
    // comparing the two proves that nothing was added, changed or removed in them; changes to
    // other tables would not be seen.
    static QString snapshot() { return Fixture::snapshot({"Transactions", "People", "Accounts"}); }
    // The workers come first and the events second: what a finished worker posts to the main
    // thread is only delivered by processEvents(). Reading balances or the reload counter before
    // this could see figures from before the import.
    void settle() { Globals::waitForBalanceWorkers(); QCoreApplication::processEvents(); }

private slots:
    // Runs once, before the first init(). The registrations install the real openers, and init()
    // then replaces the account picker before each test, so the order of the two matters.
    void initTestCase()
    {
        ImportFileWindows::registerImportFileWindows();
        DelimitedImportWindows::registerDelimitedImport();
        registerAccountWindows();
        registerRegisterWindows();
        // The global list keeps a pointer to a member of this test object, so the view has to be
        // taken off again in cleanupTestCase() while the object still exists.
        Globals::registerView(&m_view);
    }
    void cleanupTestCase() { Globals::unregisterView(&m_view); }

    void init()
    {
        // The company is opened before the prompter is reset, so anything said while opening it is
        // not counted among a test's messages.
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        m_view.reloads = 0;
        m_picked = 0;
        m_pickedNames.clear();
        // -1 stands for a cancelled picker: the lines on that name are left out. With this
        // default, a test that forgets to put an account on file fails on its messages or rows and
        // doesn't wait for a window. pickImportAccount is not set here, so QIF tests set it
        // themselves.
        Globals::openers().pickAccountForName = [this](const QString& name, const AccountForRow&) {
            ++m_picked;
            m_pickedNames.append(name);
            return qint64(-1);
        };
        // Hooks set by the writing tests hold references to semaphores on their stack. Clearing
        // the hook before the next test keeps a later import from calling into locals that no
        // longer exist.
        ImportFileWindows::beforeRowHook = nullptr;
    }

    // The order runs from users of the database to the database: background balances finish first,
    // then the import windows go, and the company file is closed last.
    void cleanup()
    {
        settle();
        // A delimited import may still be working after a test that failed half-way, so it gets up
        // to five seconds to finish. The result is discarded on purpose: the window is deleted
        // either way, so that it can't leak into the next test.
        if (DelimitedImportWindow* w = DelimitedImportWindow::existing()) {
            (void)QTest::qWaitFor([w] { return !w->isBusy(); }, 5000);
            delete w;
        }
        // Usually gone by now, as a successful import closes this window itself; tests that stop
        // at a refusal leave it open for this line.
        if (auto* w = AddressBookImportWindow::existing())
            delete w;
        TestEnv::closeCompany();
    }

    // ---- readers ----

    void hooksAreSet()
    {
        // The hooks are callable objects filled in by the registrations of initTestCase(). Later
        // tests call them without a check, so an empty one is reported here, where the cause is
        // plain.
        const AppCommandHooks& h = AppCommands::hooks();
        QVERIFY(h.importIIF && h.importQIF && h.showAddressBookImport);
    }

    // Where `reads` is false, `value` is not looked at; its 0.0 just fills the column.
    void fileAmounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "45.00" << true << 45.0;
        QTest::newRow("negative") << "-150.00" << true << -150.0;
        QTest::newRow("grouped") << "1,234.50" << true << 1234.5;
        // One currency sign may stand before or after the minus sign. Both spellings occur in
        // exported files and have to give the same -45.
        QTest::newRow("sign then currency") << "-$45.00" << true << -45.0;
        QTest::newRow("currency then sign") << "$-45.00" << true << -45.0;
        QTest::newRow("euro") << QString::fromUtf8("€12") << true << 12.0;
        QTest::newRow("blanks") << " 7 " << true << 7.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
        // A second currency sign makes the text unreadable. Stripping signs in a loop would turn
        // it into 4 and hide a damaged field.
        QTest::newRow("two currencies") << "$$4" << false << 0.0;
        QTest::newRow("too large") << "99999999999999" << false << 0.0;
        // The bound is the same in both directions: 999,999,999.99 is the largest size that reads,
        // and one cent more is refused, grouped or not. The value is refused outright, never cut
        // down to the limit.
        QTest::newRow("largest") << "999,999,999.99" << true << 999999999.99;
        QTest::newRow("largest negative") << "-$999,999,999.99" << true << -999999999.99;
        QTest::newRow("one cent too large") << "1,000,000,000.00" << false << 0.0;
        // A comma counts only as a thousands separator, with one to three digits before the first
        // and exactly three after each. "12,345,678" fits; "12,50" does not and is refused, as
        // dropping its comma would make 1250 of what may be twelve and a half.
        QTest::newRow("commas between single digits") << "1,2,3" << false << 0.0;
        QTest::newRow("comma as decimals") << "12,50" << false << 0.0;
        QTest::newRow("groups of two") << "1,23,4.5" << false << 0.0;
        QTest::newRow("leading comma") << ",5" << false << 0.0;
        QTest::newRow("grouped twice") << "12,345,678" << true << 12345678.0;
    }
    void fileAmounts()
    {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(double, value);
        double v = 0;
        // The return value is compared before the number, since the number means something only
        // for a text that reads. QCOMPARE allows doubles a relative difference of about 1e-12,
        // which at 999,999,999.99 is about 0.001, so an amount that is one cent off still fails.
        QCOMPARE(ImportFileText::readFileAmount(text, v), reads);
        if (reads)
            QCOMPARE(v, value);
    }

    void trimQuotesAndTypes()
    {
        // The second argument chooses the quote: 0 takes off double quotes, 1 single ones, and 2
        // gives an empty text. One pair is removed per call, so a doubly quoted x keeps its inner
        // pair, and a quote without a partner stays where it is.
        QCOMPARE(ValueText::stripQuotes("\"a b\"", 0), QStringLiteral("a b"));
        QCOMPARE(ValueText::stripQuotes("'a'", 0), QStringLiteral("'a'"));
        QCOMPARE(ValueText::stripQuotes("'a'", 1), QStringLiteral("a"));
        QCOMPARE(ValueText::stripQuotes("\"\"x\"\"", 0), QStringLiteral("\"x\""));
        QCOMPARE(ValueText::stripQuotes("\"x", 0), QStringLiteral("\"x"));
        QCOMPARE(ValueText::stripQuotes("\"x\"", 2), QString());
        // The type word is matched without regard to letter case, but not trimmed: "BANK " with
        // its trailing blank is unknown and gives -1. A caller has to trim the field first, or a
        // padded file would lose its account types.
        QCOMPARE(ValueText::accountTypeFromIIFType("exinc"), QStringLiteral("3"));
        QCOMPARE(ValueText::accountTypeFromIIFType("BANK "), QStringLiteral("-1"));
        // The code letter and the blanks after it go, and for an amount a leading dollar sign too.
        // With a minus sign in front the dollar sign stays, which readFileAmount() can cope with.
        // On a payee line it is part of the name and is kept.
        QCOMPARE(ValueText::qifLineValue("T\t$45.00"), QStringLiteral("45.00"));
        QCOMPARE(ValueText::qifLineValue("T-$45.00"), QStringLiteral("-$45.00"));
        QCOMPARE(ValueText::qifLineValue("P$ store"), QStringLiteral("$ store"));
    }

    // The date column also carries the verdict: an invalid QDate means that the text has to be
    // refused.
    void qifDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("slashes") << "1/25/2005" << QDate(2005, 1, 25);
        // In QIF an apostrophe before the year means the 2000s, while a slash before two digits
        // means the 1900s, so '05 is 2005 and /05 is 1905. Treating both alike would move a file's
        // history by a century.
        QTest::newRow("apostrophe") << "1/25'05" << QDate(2005, 1, 25);
        QTest::newRow("blanks") << " 1/25'05" << QDate(2005, 1, 25);
        QTest::newRow("slashes, two-digit year") << "1/25/05" << QDate(1905, 1, 25);
        // Some programs pad a one-digit day with a blank in place of a zero. The blank sits inside
        // the field, so trimming the ends of the text is not enough.
        QTest::newRow("blank in day") << "1/ 5'12" << QDate(2012, 1, 5);
        QTest::newRow("no month 31") << "31/31/2020" << QDate();
    }
    void qifDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QDateTime d;
        // The reader's answer is compared with the validity of the expected date, so a single line
        // covers the accepted and the refused texts.
        QCOMPARE(ImportQIF::readQIFDate(text, d), date.isValid());
        if (date.isValid())
            QCOMPARE(d.date(), date);
    }

    // Dates of other programs' files: either field order, month names, QIF centuries.
    void importDates_data()
    {
        using ImportDates::Order;
        using ImportDates::Years;
        // The order travels as an int and is turned back into the enum in the test, which spares
        // the enum a meta-type registration for QFETCH.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("order");
        QTest::addColumn<bool>("qif");
        QTest::addColumn<QDate>("date");
        const int mdy = int(Order::MonthDayYear), dmy = int(Order::DayMonthYear), ymd = int(Order::YearMonthDay);
        QTest::newRow("month first") << "03/04/2025" << mdy << false << QDate(2025, 3, 4);
        QTest::newRow("day first") << "03/04/2025" << dmy << false << QDate(2025, 4, 3);
        QTest::newRow("dots, day first") << "31.12.2024" << dmy << false << QDate(2024, 12, 31);
        // A first field of four digits can only be a year, so it overrides the order passed in.
        // The next row has two digits there, and then the year is taken from the first field only
        // because year-month-day was chosen.
        QTest::newRow("year first, short fields") << "2012/3/22" << mdy << false << QDate(2012, 3, 22);
        QTest::newRow("year first chosen, two digits") << "12-03-22" << ymd << false << QDate(2012, 3, 22);
        // A month name settles which field is the month, so the order given no longer matters:
        // "Nov 4, 2009" reads the same with the day-first order. Of the two numbers left, the
        // four-digit or the later one is the year.
        QTest::newRow("month name, day first") << "04 Nov 2009" << mdy << false << QDate(2009, 11, 4);
        QTest::newRow("month name first") << "Nov 4, 2009" << dmy << false << QDate(2009, 11, 4);
        QTest::newRow("long month name") << "4 September 09" << mdy << false << QDate(2009, 9, 4);
        QTest::newRow("month name, year first") << "2009-Nov-04" << dmy << false << QDate(2009, 11, 4);
        // The same text in two readings: typed into a delimited file, 97 becomes 2097, while under
        // the QIF rule the slash makes it 1997. The caller has to pass the right kind, since the
        // text itself can't tell.
        QTest::newRow("typed two-digit year") << "12/31/97" << mdy << false << QDate(2097, 12, 31);
        QTest::newRow("qif slash: 19yy") << "12/31/97" << mdy << true << QDate(1997, 12, 31);
        // A dash counts like a slash for the QIF century: without an apostrophe two digits are
        // 19yy.
        QTest::newRow("qif dash: 19yy") << "31-12-95" << dmy << true << QDate(1995, 12, 31);
        QTest::newRow("qif apostrophe: 20yy") << "1/2'04" << mdy << true << QDate(2004, 1, 2);
        // The year is a single digit after a blank, as some programs write 2004. Both blanks are
        // skipped and the apostrophe still selects the 2000s.
        QTest::newRow("qif apostrophe, blanks") << "1/ 5' 4" << mdy << true << QDate(2004, 1, 5);
        QTest::newRow("qif four digits") << "1/2/1999" << mdy << true << QDate(1999, 1, 2);
        // From here on the texts are refused. A year of three digits is not padded or guessed, a
        // year outside the supported range is no date although the calendar has it, and a missing
        // year is not filled in with the current one.
        QTest::newRow("no day 31/31") << "31/31/2020" << dmy << false << QDate();
        QTest::newRow("three-digit year") << "1/2/199" << mdy << false << QDate();
        QTest::newRow("year out of range") << "1/2/1850" << mdy << false << QDate();
        QTest::newRow("no year") << "1/2" << mdy << false << QDate();
        QTest::newRow("not a month") << "4 Nox 2009" << mdy << false << QDate();
        QTest::newRow("four fields") << "1/2/3/4" << mdy << false << QDate();
    }
    void importDates()
    {
        QFETCH(QString, text);
        QFETCH(int, order);
        QFETCH(bool, qif);
        QFETCH(QDate, date);
        QDate d;
        // The years rule is built from the bool column, so each row runs through the same reader
        // in one of its two modes.
        QCOMPARE(ImportDates::read(text, ImportDates::Order(order),
                                   qif ? ImportDates::Years::Qif : ImportDates::Years::Typed, d),
                 date.isValid());
        if (date.isValid())
            QCOMPARE(d, date);
    }

    void dateOrderGuess_data()
    {
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<int>("order");
        QTest::addColumn<bool>("certain");
        QTest::addColumn<QString>("readable"); // the orders that read every date (0 1 2)
        // These numbers have to equal the values of ImportDates::Order, because the test casts
        // them in both directions. They are also the digits used in the `readable` column.
        const int mdy = 0, dmy = 1, ymd = 2;
        // 25 can't be a month, so one such date decides for the whole file, including
        // "03/04/2025", which alone would fit two orders.
        QTest::newRow("a day above 12 second") << QStringList{"03/04/2025", "01/25/2025"} << mdy << true << "0";
        QTest::newRow("a day above 12 first") << QStringList{"03/04/2025", "25/01/2025"} << dmy << true << "1";
        // All three orders read these dates, since a four-digit first field is taken as the year
        // under any of them. They agree on each day, so the guess is certain although more than
        // one order is possible.
        QTest::newRow("four-digit first field") << QStringList{"2025/03/04", "2025/11/12"} << ymd << true << "012";
        QTest::newRow("only ambiguous: the preferred") << QStringList{"03/04/2025", "05/06/2025"} << mdy << false << "01";
        // With two digits everywhere the year may stand first or last, so three orders read the
        // text and give three different days. The guess falls back on the preferred order and is
        // marked as uncertain.
        QTest::newRow("two-digit fields: year first reads too") << QStringList{"03/04/05"} << mdy << false << "012";
        // Certainty is about the resulting days, not about the number of orders: 1 January and 7
        // July come out the same with month or day first, so there is nothing to ask.
        QTest::newRow("same day either way") << QStringList{"01/01/2025", "7/7/2025"} << mdy << true << "01";
        QTest::newRow("month names") << QStringList{"04 Nov 2009"} << mdy << true << "01";
        // No order reads all three dates. Day first reads two of them and month first one, so day
        // first is proposed, `readable` stays empty and the remaining date will be reported as a
        // problem when the file is read with that order.
        QTest::newRow("none reads all: the most") << QStringList{"25/01/2025", "26/01/2025", "01/30/2025"} << dmy << true << "";
    }
    void dateOrderGuess()
    {
        QFETCH(QStringList, dates);
        QFETCH(int, order);
        QFETCH(bool, certain);
        QFETCH(QString, readable);
        // Month first is passed as the preferred order, the one to fall back on when several
        // orders read the dates and disagree.
        const ImportDates::Guess g = ImportDates::guess(dates, ImportDates::Order::MonthDayYear);
        QCOMPARE(int(g.order), order);
        QCOMPARE(g.certain, certain);
        // A guess lists ambiguous dates exactly when it is not certain; they are what the question
        // to the user shows.
        QCOMPARE(g.ambiguous.isEmpty(), certain);
        QString orders;
        for (const ImportDates::Order o : g.readable)
            orders += QString::number(int(o));
        QCOMPARE(orders, readable);
        // The question is put only for the uncertain rows. Its buttons must be the readable orders
        // in their own sequence, so "01" means month first, day first and then Cancel, three
        // buttons in all.
        if (!certain) {
            // The question offers those orders and Cancel, nothing else.
            TestEnv::prompter().reset();
            // Holds a value going in, but it counts as an answer only if askOrder() returns true.
            ImportDates::Order chosen = ImportDates::Order::MonthDayYear;
            QVERIFY(!ImportDates::askOrder(g, chosen)); // no answer scripted: cancelled
            const Prompter::Request q = TestEnv::prompter().asked.value(0);
            QCOMPARE(q.buttons.size(), readable.size() + 1);
            // digitValue() turns the character "1" back into the number 1, which is then cast to
            // the order whose button is expected in that place.
            for (int i = 0; i < readable.size(); ++i)
                QCOMPARE(q.buttons.at(i), ImportDates::orderName(ImportDates::Order(readable.at(i).digitValue())));
        }
    }

    void encodingsAndLines()
    {
        // The byte E9 followed by a blank is not valid UTF-8, so the text is read as Windows-1252,
        // where 80 is the euro sign. In Latin-1 that byte would be a control character.
        QCOMPARE(ImportFileText::decode(QByteArray("Caf\xe9 \x80")), QString::fromUtf8("Café €"));
        // The byte-order mark is dropped and selects UTF-8. The literal is split after it because
        // a hex escape takes as many hex digits as follow, and the C, a and f of the word would be
        // swallowed by it.
        QCOMPARE(ImportFileText::decode(QByteArray("\xEF\xBB\xBF" "Caf\xC3\xA9")), QString::fromUtf8("Café"));
        QVector<ImportProblem> problems;
        QStringList lines;
        // A lone carriage return, a lone line feed and the pair of both each end one line, so the
        // numbers match what an editor shows. The empty fourth line is delivered with its number,
        // and so is the last line, which has no end. The callback returns true to go on.
        ImportFileText::forEachLine("a\rb\nc\r\n\r\nd", problems, [&](int n, const QString& t) {
            lines.append(QString::number(n) + QLatin1Char(':') + t);
            return true;
        });
        QCOMPARE(lines, (QStringList{"1:a", "2:b", "3:c", "4:", "5:d"}));
        QByteArray out;
        QString error;
        // After two good blocks the device fails. The reader has to report that and give no bytes,
        // since an import of the first hundred bytes would look complete.
        FailingDevice failing;
        QVERIFY(!ImportFileText::readAll(failing, out, error));
        QVERIFY(!error.isEmpty());
        QVERIFY(out.isEmpty());
    }

    // A header line redefines the columns of its kind, so a million of them means a million
    // changes of the index. The time limit below catches work that grows with the headers already
    // seen or that is done at once for headers no data line uses.
    void manyHeaderLinesAreIndexedOnce()
    {
        QByteArray bytes;
        bytes.reserve(20 << 20);
        for (int i = 0; i < 1000000; ++i)
            bytes += "!ACCNT\tNAME\tACCNTTYPE\n";
        // The one data line comes last, so its name is found only if the columns of the latest
        // header are in force by then.
        bytes += "ACCNT\tCash Box\tBANK\n";
        QElapsedTimer t;
        t.start();
        const ImportIIF::Result r = ImportIIF::parse(bytes, ImportIIF::Mode::Accounts);
        // Checked before the time, so that a parser that gave up early does not pass for a fast
        // one.
        QCOMPARE(r.accounts.size(), 1);
        QCOMPARE(r.text(r.accounts.first().name), QStringLiteral("Cash Box"));
        // Five seconds is generous for some 22 MB of text on a slow machine, but far below what
        // repeated scans of all earlier headers would take.
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    }

    // ---- IIF transactions ----

    void iifWorkedExample()
    {
        // The accounts and the person are put on file under the names the file uses, so that
        // nothing has to be asked for and no person is added; the IDs are compared with the stored
        // columns further down.
        const qint64 checking = Fixture::addAccount("Checking", 0);
        const qint64 supplies = Fixture::addAccount("Office Supplies", 4);
        const qint64 postage = Fixture::addAccount("Postage", 4);
        const qint64 lake = Fixture::addPerson("Lakeside", "Stationery");
        // The head line takes 150.00 out of Checking, and the two split lines put 100.00 and 50.00
        // into expense accounts. The three amounts add up to zero, as those of an IIF entry do.
        const QString path = writeFile(".IIF", kHeader +
                                                   "TRNS\t7/1/2020\tChecking\tLakeside Stationery\t-150.00\t\r\n"
                                                   "SPL\t7/1/2020\tOffice Supplies\tLakeside Stationery\t100.00\tPaper\r\n"
                                                   "SPL\t7/1/2020\tPostage\tLakeside Stationery\t50.00\t\r\n"
                                                   "ENDTRNS\r\n");
        // An empty mode means the transactions import; "accounts" and "people" select the other
        // two.
        ValueText::importQuickBooksFile(path, QString());
        settle();
        QCOMPARE(TestEnv::prompter().messages(), QStringList{"Imported 1 transaction (2 rows)."});
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 2);
        const qint64 first = Fixture::count("SELECT MIN(ID) FROM Transactions");
        const qint64 second = Fixture::count("SELECT MAX(ID) FROM Transactions");
        // One stored row per split line. AccountTo is the head's account, AccountFrom the split's
        // own, and the amount is the split's with its sign turned: 100.00 into supplies is stored
        // as -100 to Checking from supplies.
        struct Row {
            qint64 id, from;
            double amount;
            QString memo;
            qint64 attached;
        };
        // The first row of a split entry carries -2 in TransactionAttachedTo and each further row
        // the ID of that first row. Registers use this to show the rows as one transaction, so the
        // first row has to be written before the others can point at it.
        for (const Row& r : {Row{first, supplies, -100.0, "Paper", -2}, Row{second, postage, -50.0, "", first}}) {
            QCOMPARE(Fixture::transactionColumn(r.id, "DateCreated").toString(), QStringLiteral("2020-07-01 00:00:00"));
            QCOMPARE(Fixture::transactionColumn(r.id, "AccountTo").toLongLong(), checking);
            QCOMPARE(Fixture::transactionColumn(r.id, "AccountFrom").toLongLong(), r.from);
            QCOMPARE(Fixture::transactionColumn(r.id, "Amount").toDouble(), r.amount);
            QCOMPARE(Fixture::transactionColumn(r.id, "Payee").toLongLong(), lake);
            QCOMPARE(Fixture::transactionColumn(r.id, "Memo").toString(), r.memo);
            QCOMPARE(Fixture::transactionColumn(r.id, "TransactionAttachedTo").toLongLong(), r.attached);
            QCOMPARE(Fixture::transactionColumn(r.id, "FiscalYear").toLongLong(), 2020);
        }
        // The payee was on file as first and last name, and the file's one text "Lakeside
        // Stationery" finds it, so the count stays at one.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), 1);
        // At least one, not exactly one, since the recalculation may reload the view more than
        // once.
        QVERIFY(m_view.reloads >= 1); // recalculated after the commit
        // Waits for the write group to close, because one left open would make later writes part
        // of the same transaction.
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
    }

    void missingNameAskedOnceForTwentyLines()
    {
        Fixture::addAccount("Checking", 0);
        const qint64 fuel = Fixture::addAccount("Fuel", 4);
        // This lambda replaces the one from init(), so it has to keep the counters itself.
        // Returning the ID of an account on file means that the user chose it.
        Globals::openers().pickAccountForName = [&](const QString& name, const AccountForRow&) {
            ++m_picked;
            m_pickedNames.append(name);
            return fuel;
        };
        // Twenty entries with amounts from 1 to 20, all on the same unknown account and the same
        // unknown payee. The split lines leave the date empty, and their rows are still stored
        // with the entry.
        QByteArray body = kHeader;
        for (int i = 0; i < 20; ++i)
            body += "TRNS\t3/2/2021\tChecking\t\t\t\nSPL\t\tGas Station\tShell\t" + QByteArray::number(i + 1) +
                    "\t\nENDTRNS\n";
        ValueText::importQuickBooksFile(writeFile(".iif", body), QString());
        // One question has to serve the whole file: the answer is kept by name and used for the
        // other nineteen lines.
        QCOMPARE(m_picked, 1);
        QCOMPARE(m_pickedNames, QStringList{"Gas Station"});
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE AccountFrom = ?", {fuel}), 20);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), 1); // "Shell" added once
    }

    void cancelledNamesLeaveOutTheirLines()
    {
        Fixture::addAccount("Checking", 0);
        const qint64 a = Fixture::addAccount("A", 4);
        const qint64 b = Fixture::addAccount("B", 4);
        // Four entries, each losing something different; the memos x, y, z, w, v and self mark the
        // lines, so that the stored rows can be found again. Only y, z, w and v survive.
        const QString path = writeFile(".iif", kHeader +
                                                   // the head account cancelled: nothing of it
                                                   "TRNS\t1/2/2021\tNowhere\nSPL\t\tA\t\t5\nENDTRNS\n"
                                                   // line 0 cancelled: the next line becomes the first
                                                   "TRNS\t1/3/2021\tChecking\nSPL\t\tGone\t\t1\tx\nSPL\t\tA\t\t2\ty\n"
                                                   "SPL\t\tB\t\t3\tz\nENDTRNS\n"
                                                   // line 0 cancelled, one left: a plain row
                                                   "TRNS\t1/4/2021\tChecking\nSPL\t\tGone\t\t1\nSPL\t\tB\t\t4\tw\nENDTRNS\n"
                                                   // a line from the head's own account to itself
                                                   "TRNS\t1/5/2021\tChecking\nSPL\t\tchecking\t\t9\tself\nSPL\t\tA\t\t6\tv\nENDTRNS\n");
        // The picker from init() is in force and cancels each name it is asked for.
        ValueText::importQuickBooksFile(path, QString());
        // "Gone" stands in two entries but is asked for once: a cancelled name is remembered just
        // as a chosen one is.
        QCOMPARE(m_pickedNames, (QStringList{"Nowhere", "Gone"}));
        // The sum behind the message: one row goes with the head "Nowhere" and two with "Gone",
        // which makes three without an account, and one names Checking on both sides. The four
        // left are y and z in one entry, w and v alone.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 4);
        QCOMPARE(TestEnv::prompter().lastMessage(),
                 QStringLiteral("Imported 3 transactions (4 rows).\n3 rows were left out: their account was not chosen.\n"
                                "1 row was left out: it names one account on both sides."));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE AccountTo = AccountFrom"), 0);
        // v was the second split line of its entry, but the first went away as a payment to
        // itself, so it is stored as a plain row with 0. A -2 here would mark the first row of a
        // split that has no other rows.
        QCOMPARE(Fixture::count("SELECT TransactionAttachedTo FROM Transactions WHERE Memo = 'v'"), 0);
        const qint64 y = Fixture::count("SELECT ID FROM Transactions WHERE Memo = 'y'");
        // The first line of the entry was left out, so y takes over the role of first row, and z
        // must point at y. Fixing the roles before the lines are dropped would leave z pointing at
        // a row that is never written.
        QCOMPARE(Fixture::transactionColumn(y, "TransactionAttachedTo").toLongLong(), -2);
        QCOMPARE(Fixture::transactionColumn(y, "AccountFrom").toLongLong(), a);
        QCOMPARE(Fixture::count("SELECT TransactionAttachedTo FROM Transactions WHERE Memo = 'z'"), y);
        QCOMPARE(Fixture::count("SELECT TransactionAttachedTo FROM Transactions WHERE Memo = 'w'"), 0);
        QCOMPARE(Fixture::count("SELECT AccountFrom FROM Transactions WHERE Memo = 'w'"), b);
        // No row points at a row that is not the first line of its own transaction.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions t WHERE t.TransactionAttachedTo > 0 AND NOT EXISTS "
                                "(SELECT 1 FROM Transactions p WHERE p.ID = t.TransactionAttachedTo AND "
                                "p.TransactionAttachedTo = -2 AND p.DateCreated = t.DateCreated)"),
                 0);
    }

    // Where neither account of a line is on file, the pickers ask first for the one the file
    // calls the bank account (an IIF check's or deposit's head), else the one the money
    // leaves, and the other, asked next, faces it (an expense account for money paid to it, an
    // income account for money it gives). A journal without a bank account's line makes its
    // debits expenses and its credits liabilities. Every account made opens on the day of its
    // first row, never today: no start date is offered to move.
    void accountsMadeForImportLinesFitThem_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("editors"); // as each opens, in the order of asking
        QTest::addColumn<QStringList>("stored");  // name, type, start day

        // Builds the text by which PickerAnswers describes an account window: the type and, for
        // types with a start date, the proposed opening day as the program formats it.
        auto opening = [](int y, int m, int d, const char* type = "Bank") {
            return QString::fromLatin1(type) + QStringLiteral(", opening date ") + ValueText::formatDate(QDate(y, m, d));
        };
        // Unlike kHeader this header has the TRNSTYPE column, the file's own word for what kind of
        // entry it is. The rows below depend on it.
        const QByteArray head = "!TRNS\tTRNSTYPE\tDATE\tACCNT\tNAME\tAMOUNT\n!SPL\tTRNSTYPE\tDATE\tACCNT\tNAME\tAMOUNT\n"
                                "!ENDTRNS\n";
        // Cash Box first appears on 3/14, but the last entry uses it on 3/1, so its window has to
        // propose 3/1: the earliest day is sought across the whole file before the first question.
        // In each pair the account the money leaves is asked for first, so the liability window
        // comes before the expense window. Expense accounts have no start date, hence "none".
        QTest::newRow("IIF general journal, no account list")
            << "iif"
            << head + "TRNS\tGENERAL JOURNAL\t3/14/2024\tFees\t\t0.85\nSPL\tGENERAL JOURNAL\t3/14/2024\tCash Box\t\t-0.85\n"
                      "ENDTRNS\n"
                      "TRNS\tGENERAL JOURNAL\t3/15/2024\tUtilities\t\t40.68\nSPL\tGENERAL JOURNAL\t3/15/2024\tMain Fund\t\t"
                      "-40.68\nENDTRNS\n"
                      "TRNS\tGENERAL JOURNAL\t3/1/2024\tJordan Pike\t\t664.91\nSPL\t\t3/1/2024\tMain Fund\t\t-300\n"
                      "SPL\t\t3/1/2024\tCash Box\t\t-200\nSPL\t\t3/1/2024\tReserve Fund\t\t-164.91\nENDTRNS\n"
            << QStringList{} << QStringList{"OK"}
            << QStringList{opening(2024, 3, 1, "Liability"), "Expense", opening(2024, 3, 1, "Liability"), "Expense",
                           "Expense", opening(2024, 3, 1, "Liability")}
            << QStringList{"Cash Box 8 2024-03-01", "Fees 4 none", "Jordan Pike 4 none", "Main Fund 8 2024-03-01",
                           "Reserve Fund 8 2024-03-01", "Utilities 4 none"};
        QTest::newRow("IIF check from a new bank account to a new account")
            << "iif"
            << head + "TRNS\tCHECK\t5/2/2024\tMain Checking\tLakeside\t-120.00\nSPL\tCHECK\t5/2/2024\tOffice Supplies\t"
                      "Lakeside\t120.00\nENDTRNS\n"
            << QStringList{} << QStringList{"OK"} << QStringList{opening(2024, 5, 2), "Expense"}
            << QStringList{"Main Checking 0 2024-05-02", "Office Supplies 4 none"};
        // The money leaves the split's account here: only the file's word makes the head the bank.
        QTest::newRow("IIF deposit into a new bank account from a new account")
            << "iif"
            << head + "TRNS\tDEPOSIT\t6/9/2024\tMain Checking\tAcme\t500.00\nSPL\tDEPOSIT\t6/9/2024\tSales\tAcme\t"
                      "-500.00\nENDTRNS\n"
            << QStringList{} << QStringList{"OK"} << QStringList{opening(2024, 6, 9), "Income"}
            << QStringList{"Main Checking 0 2024-06-09", "Sales 3 none"};
        // Wallet pays on two days and opens on the earlier one, 6/13. Money leaves it, so it is
        // asked for first and becomes a bank, and Groceries, facing it, an expense account.
        QTest::newRow("delimited, both account columns, both names new")
            << "delimited" << QByteArray("Date,To,From,Amount\n06/13/2024,Groceries,Wallet,25.00\n07/20/2024,Groceries,Wallet,5\n")
            << QStringList{"Date", "Account To", "Account From", "Amount"}
            << QStringList{"OK", "OK"} // the direction, the summary
            << QStringList{opening(2024, 6, 13), "Expense"}
            << QStringList{"Groceries 4 none", "Wallet 0 2024-06-13"};
    }
    void accountsMadeForImportLinesFitThem()
    {
        QFETCH(QString, source);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, editors);
        QFETCH(QStringList, stored);
        registerAccountWindows(); // the real picker
        // A count, not an ID, because it serves as the OFFSET of the query further down.
        const qint64 accountsBefore = Fixture::count("SELECT COUNT(*) FROM Accounts");

        // Has to exist before the import starts, since runImport() returns only after the pickers
        // have been answered from its timer.
        ImportWizards::PickerAnswers user;
        // One "new" for each account window expected. If the import asked for more names than
        // that, the script would run out.
        user.pickerSteps = QStringList(editors.size(), QStringLiteral("new"));
        QVERIFY(ImportWizards::runImport(source, bytes, headings, answers));
        user.timer.stop();
        settle();

        // Compared in the order of asking. The stored accounts below are sorted, so they can't
        // show a wrong order.
        QCOMPARE(user.editorsSeen, editors);
        QStringList made;
        // Skips the accounts that were there before by their number. This works because new
        // accounts get higher IDs and the query sorts by ID; LIMIT -1 means no limit in SQLite,
        // where an OFFSET can't stand without a LIMIT.
        SQLite::Statement q(Db::conn(), "SELECT Name, Type, COALESCE(substr(StartDate, 1, 10), 'none') FROM Accounts "
                                        "ORDER BY ID LIMIT -1 OFFSET ?");
        q.bind(1, static_cast<int64_t>(accountsBefore));
        while (q.executeStep())
            made << Db::readText(q.getColumn(0)) + QLatin1Char(' ') + QString::number(q.getColumn(1).getInt64()) +
                        QLatin1Char(' ') + Db::readText(q.getColumn(2));
        made.sort();
        QCOMPARE(made, stored);
        // Had an account opened today, the import would have offered to move its start date. That
        // message not appearing shows that each opening day was taken from the rows.
        QVERIFY2(!TestEnv::prompter().messages().contains(
                     QStringLiteral("Some imported rows are dated before the start date of their account.")),
                 qPrintable(TestEnv::prompter().messages().join(QLatin1Char('\n'))));
        // every line stored, between two accounts
        QVERIFY(Fixture::count("SELECT COUNT(*) FROM Transactions") > 0);
        // Looks for rows without a proper account on either side and for rows from an account to
        // itself; an inner join, as in moneyMoves(), would not show the first kind.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE AccountTo <= 0 OR AccountFrom <= 0 OR "
                                "AccountTo = AccountFrom"),
                 0);
    }

    // An IIF line is stored between the two accounts it names, whatever their types: the
    // account made for the second name takes the type the user gives it, though a register
    // would not pair it with the first (a payable facing a bank), and nothing is refused.
    void accountMadeForAnIIFLineTakesTheTypeGiven()
    {
        registerAccountWindows();
        ImportWizards::PickerAnswers user;
        // Two pickers are expected: first the check's head account, then the account of its split
        // line. Both are answered by making a new account.
        user.pickerSteps = {QStringLiteral("new"), QStringLiteral("new")};
        // The keys for the two account windows in turn: Return accepts the proposed bank, and the
        // second set moves the type to payable before it accepts. The proposal of the second
        // window is still recorded as it opened, which is what the Expense check below looks at.
        user.editorKeys = {{QKeyCombination(Qt::Key_Return)}, accountWindowPayableKeys};
        StuckWindowCloser stuck;
        QVERIFY(ImportWizards::runImport(QStringLiteral("iif"),
                                         "!TRNS\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n!SPL\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n"
                                         "!ENDTRNS\nTRNS\tCHECK\t3/14/2024\tCash Box\t-0.85\n"
                                         "SPL\tCHECK\t3/14/2024\tFees\t0.85\nENDTRNS\n",
                                         {}, {"OK"})); // the summary
        stuck.stop();
        // Steps are taken off the list as they are used, so an empty list shows that both pickers
        // really came up.
        QTRY_VERIFY(user.pickerSteps.isEmpty());
        user.timer.stop();
        QCOMPARE(user.editorsSeen.value(1), QStringLiteral("Expense")); // proposed: it faces the bank
        QVERIFY(!TestEnv::prompter().messages().contains(QStringLiteral("These account types are not compatible!")));
        // Type 6 is the payable the user chose, not the proposed 4. Being the complete list, it
        // also shows that no further account was made.
        QCOMPARE(Fixture::texts("SELECT Name || ' ' || Type FROM Accounts ORDER BY ID"),
                 (QStringList{"Cash Box 0", "Fees 6"}));
        QCOMPARE(moneyMoves(), QStringList{"Cash Box>Fees 0.85"});
    }

    // A type from the file's account list that a register would not pair with the line's
    // other account (a customer's payment into a bank): the picker opens on an account of
    // that type, and the account window makes it as listed.
    void iifListedTypeTheRegisterWouldNotPair()
    {
        registerAccountWindows();
        // listed first, under its association's heading
        Fixture::addAccount(QStringLiteral("Receivables"), 5, {{"Association", QStringLiteral("Clients")}});
        // An ordinary income account is on file as well, the account that would suit money coming
        // into a bank. The second picker must still open on the receivable, because the file's
        // list says AR.
        Fixture::addAccount(QStringLiteral("Default Income Account"), 3);
        ImportWizards::PickerAnswers user;
        user.pickerSteps = {QStringLiteral("new"), QStringLiteral("new")};
        StuckWindowCloser stuck;
        QVERIFY(ImportWizards::runImport(QStringLiteral("iif"),
                                         "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tMain Checking\tBANK\nACCNT\tCustomers\tAR\n"
                                         "!TRNS\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n!SPL\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n"
                                         "!ENDTRNS\nTRNS\tPAYMENT\t6/1/2024\tMain Checking\t100.00\n"
                                         "SPL\tPAYMENT\t6/1/2024\tCustomers\t-100.00\nENDTRNS\n",
                                         {}, {"OK"})); // the summary
        stuck.stop();
        QTRY_VERIFY(user.pickerSteps.isEmpty());
        user.timer.stop();
        settle();
        // No bank is on file, so the picker for Main Checking has none to open on and takes the
        // first account of the list. For Customers the same account is the right one, being of the
        // listed type.
        QCOMPARE(user.pickersOpenedOn, (QStringList{"Receivables", "Receivables"}));
        // The text up to the first comma is the type; the opening day after it is of no interest
        // here.
        QCOMPARE(user.editorsSeen.value(0).section(QLatin1Char(','), 0, 0), QStringLiteral("Bank"));
        QCOMPARE(user.editorsSeen.value(1), QStringLiteral("Accounts Receivable"));
        QVERIFY(!TestEnv::prompter().messages().contains(QStringLiteral("These account types are not compatible!")));
        QCOMPARE(Fixture::count("SELECT Type FROM Accounts WHERE Name = 'Customers'"), 5);
        // The positive 100 goes to the bank from the receivable, both found by name, so a row
        // stored the other way round or against another account is not counted.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions t JOIN Accounts a ON a.ID = t.AccountTo JOIN "
                                "Accounts f ON f.ID = t.AccountFrom WHERE a.Name = 'Main Checking' AND "
                                "f.Name = 'Customers' AND t.Amount = 100"),
                 1);
    }

    // The pickers of the other account of a file's rows (by payee, by an account column, by
    // a QIF category) never open on the file's own account, and refuse it in words when it is
    // chosen anyway, staying open: no row goes from the file's account to itself.
    void pickersPassOverTheFileAccount_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("answers");
        // The answers are given in the order in which the windows ask, and one of the OKs belongs
        // to the refusal. Were the refusal not shown, the answers would be out of step with the
        // questions.
        QTest::newRow("delimited By Payee")
            << "delimited" << QByteArray("Date,Description,Debit,Credit\n01/15/2025,Coffee Shop,3.50,\n")
            << QStringList{"Date", "Payee", "Debit Amount", "Credit Amount"}
            << QStringList{"By Payee", "OK", "OK", "OK"}; // the choice, the direction, the refusal, the summary
        QTest::newRow("delimited Account To column, the From account picked")
            << "delimited" << QByteArray("Date,Category,Amount\n01/15/2025,Coffee Shop,3.50\n")
            << QStringList{"Date", "Account To", "Amount"}
            << QStringList{"OK", "OK", "OK", "OK"}; // no From column, the direction, the refusal, the summary
        QTest::newRow("QIF category")
            << "qif" << QByteArray("!Type:Bank\nD01/15/2025\nT-3.50\nPCoffee Shop\nLCoffee\n^\n") << QStringList{}
            << QStringList{"OK", "OK"}; // the refusal, the summary
    }
    void pickersPassOverTheFileAccount()
    {
        QFETCH(QString, source);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, answers);
        registerAccountWindows();
        // The file's own account is a bank and the only other account an expense one, so a picker
        // that may not open on the first has to open on Food.
        const qint64 bank = Fixture::addAccount(QStringLiteral("Business Checking"), 0);
        const qint64 food = Fixture::addAccount(QStringLiteral("Food"), 4);
        // An account added now may start today, and the January rows would then bring up the offer
        // to move its start date, a question the scripted answers don't contain.
        Fixture::exec("UPDATE Accounts SET StartDate = '2020-01-01 00:00:00' WHERE ID = ?", {bank});

        ImportWizards::PickerAnswers user;
        // the file's account by Return; then the name's picker: the file's account refused, Food
        user.pickerSteps = {QStringLiteral("choose"), QStringLiteral("pick Business Checking"), QStringLiteral("pick Food")};
        QVERIFY(ImportWizards::runImport(source, bytes, headings, answers));
        QTRY_VERIFY(user.pickerSteps.isEmpty());
        user.timer.stop();
        settle();

        // Only the first two openings are compared: the file's own account, then the picker for
        // the name, which already passes over it.
        QCOMPARE(user.pickersOpenedOn.mid(0, 2), (QStringList{"Business Checking", "Food"}));
        // One entry for each pick: the first leaves the window open with its message, the second
        // closes it. This shows that the refusal did not end the import or count as a cancelled
        // name.
        QCOMPARE(user.picks, (QStringList{"open: Please choose another Account.", "closed"}));
        // messages() and asked run in parallel, so an index in one fits the other. If the message
        // is missing, the index is -1, value() gives an empty request and the comparison below
        // fails without reading outside the list.
        const Prompter::Request refusal = TestEnv::prompter().asked.value(
            int(TestEnv::prompter().messages().indexOf(QStringLiteral("Please choose another Account."))));
        QCOMPARE(refusal.explanation,
                 QStringLiteral("\"Business Checking\" is already the other Account of these rows, and an Account "
                                "cannot pay itself."));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 1);
        // Delimited and QIF imports may store the pair either way round with the sign to match, so
        // both directions are accepted; what counts is that the two accounts differ.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE (AccountTo = ? AND AccountFrom = ?) OR "
                                "(AccountTo = ? AND AccountFrom = ?)",
                                {bank, food, food, bank}),
                 1);
    }

    // A payee read from a file is found again by the same text: by a later row of the file
    // and by a later import. A name with one ", " is split into first and last name as a
    // person made for it, and that person answers to the text it was made from.
    void payeesFoundAgainByTheirText_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("answers");
        // In a delimited file the payee has to be quoted, or its comma would begin a new column.
        // The other two formats carry the comma as it is.
        QTest::newRow("delimited")
            << "delimited"
            << QByteArray("Date,Payee,From,To,Amount\n01/15/2025,\"Card sale, batch 118\",Checking,Food,5.00\n"
                          "01/16/2025,\"Card sale, batch 118\",Checking,Food,6.00\n"
                          "01/17/2025,\"Lee, Anna\",Checking,Food,7.00\n")
            << QStringList{"Date", "Payee", "Account From", "Account To", "Amount"}
            << QStringList{"OK", "OK"}; // the direction, the summary
        // The second payee is written in other letter case and must still find the person made for
        // the first.
        QTest::newRow("QIF") << "qif"
                             << QByteArray("!Type:Bank\nD01/15/2025\nT-5.00\nPCard sale, batch 118\nLFood\n^\n"
                                           "D01/16/2025\nT-6.00\nPcard sale, BATCH 118\nLFood\n^\n"
                                           "D01/17/2025\nT-7.00\nPLee, Anna\nLFood\n^\n")
                             << QStringList{} << QStringList{"OK"};
        QTest::newRow("IIF") << "iif"
                             << kHeader + "TRNS\t1/15/2025\tChecking\tCard sale, batch 118\t-5.00\t\n"
                                          "SPL\t1/15/2025\tFood\tCard sale, batch 118\t5.00\t\nENDTRNS\n"
                                          "TRNS\t1/16/2025\tChecking\tCard sale, batch 118\t-6.00\t\n"
                                          "SPL\t1/16/2025\tFood\tCard sale, batch 118\t6.00\t\nENDTRNS\n"
                                          "TRNS\t1/17/2025\tChecking\tLee, Anna\t-7.00\t\n"
                                          "SPL\t1/17/2025\tFood\tLee, Anna\t7.00\t\nENDTRNS\n"
                             << QStringList{} << QStringList{"OK"};
    }
    void payeesFoundAgainByTheirText()
    {
        QFETCH(QString, source);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, answers);
        registerAccountWindows();
        const qint64 checking = Fixture::addAccount(QStringLiteral("Checking"), 0);
        Fixture::addAccount(QStringLiteral("Food"), 4);
        // All accounts start early, so neither of the two imports asks about start dates.
        Fixture::exec("UPDATE Accounts SET StartDate = '2020-01-01 00:00:00'");
        // Needed by the QIF row, whose file doesn't say which account it belongs to.
        Globals::openers().pickImportAccount = [&](qint64) { return checking; };
        // Two people for three rows, each split at the comma into its two name fields. Type 3 is
        // what the imports give a payee they add.
        const QStringList people{"Card sale|batch 118|3", "Lee|Anna|3"};
        // The same file is imported twice. The second run meets people stored in split form and
        // has to find them by the unsplit text; otherwise the list would grow to four. The rows
        // themselves are stored again, hence 3 times the run.
        for (int run = 1; run <= 2; ++run) {
            QVERIFY(ImportWizards::runImport(source, bytes, headings, answers));
            settle();
            QCOMPARE(m_picked, 0);
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 3 * run);
            QCOMPARE(Fixture::texts("SELECT FirstName || '|' || LastName || '|' || Type FROM People ORDER BY ID"),
                     people);
            // The payee of each row in the order of writing, which also catches a row that was
            // tied to the wrong one of the two people.
            QCOMPARE(Fixture::texts("SELECT p.FirstName FROM Transactions t JOIN People p ON p.ID = t.Payee "
                                      "ORDER BY t.ID"),
                     QStringList(run == 1 ? QStringList{"Card sale", "Card sale", "Lee"}
                                          : QStringList{"Card sale", "Card sale", "Lee", "Card sale", "Card sale", "Lee"}));
        }
    }

    // Each picker for a name not on file opens where the row's money may go, never on the
    // row's own account: on the type the file's own account list gives the name, else the
    // type the file's rows imply (an IIF invoice's head a receivable and its lines income, a
    // bill's head a payable and its lines expenses, a payment's credited line the receivable,
    // a bill payment's debited line the payable, a payroll journal's debits expenses and its
    // credits liabilities, a QIF transfer a bank), else on the account a payee on file last
    // had on that side, else on an expense account for a payment, an income account for a
    // deposit. Return alone takes the account it opens on, and New Account... and Return alone
    // make the account with that type.
    void pickersOpenWhereTheRowBelongs_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("steps");    // at each picker, in the order of asking
        QTest::addColumn<QStringList>("openedOn"); // the account each picker opens on
        QTest::addColumn<QStringList>("made");     // new accounts: name and type
        QTest::addColumn<QStringList>("rows");     // from > to amount

        const QByteArray head = "!TRNS\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n!SPL\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n!ENDTRNS\n";
        // A payment processor's payout: sales come in, the processor keeps its fee.
        const QByteArray payout = "TRNS\tGENERAL JOURNAL\t3/14/2024\tStripe Balance\t43.00\n"
                                  "SPL\tGENERAL JOURNAL\t3/14/2024\tSales\t-45.00\n"
                                  "SPL\tGENERAL JOURNAL\t3/14/2024\tProcessing Fees\t2.00\nENDTRNS\n";
        const QStringList payoutRows{"Sales>Stripe Balance 45.00", "Stripe Balance>Processing Fees 2.00"};
        const QStringList three(3, QStringLiteral("new"));
        // The list writes "sales" in small letters while the entry writes "Sales": the type is
        // found without regard to case, and the account made takes the spelling of the entry.
        QTest::newRow("IIF, its account list gives every type")
            << "iif"
            << "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tStripe Balance\tBANK\nACCNT\tsales\tINC\n"
               "ACCNT\tProcessing Fees\tEXP\n" + head + payout
            << QStringList{} << QStringList{"OK"} << three
            << QStringList{"Business Checking", "Default Income Account", "Default Expense Account"}
            << QStringList{"Processing Fees 4", "Sales 3", "Stripe Balance 0"} << payoutRows;
        // The listed account is made first; the others face it.
        QTest::newRow("IIF, its account list gives one type")
            << "iif" << "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tStripe Balance\tBANK\n" + head + payout << QStringList{}
            << QStringList{"OK"} << three
            << QStringList{"Business Checking", "Default Income Account", "Default Expense Account"}
            << QStringList{"Processing Fees 4", "Sales 3", "Stripe Balance 0"} << payoutRows;
        // Without a list the kind of the entry decides. In both entries the head is the bank; the
        // split line gets an expense account for the check and an income account for the deposit.
        // The bank is on file after the first entry, so three pickers are enough for four lines.
        QTest::newRow("IIF without an account list: a check and a deposit")
            << "iif"
            << head + "TRNS\tCHECK\t5/2/2024\tMain Checking\t-120.00\nSPL\tCHECK\t5/2/2024\tOffice Supplies\t120.00\n"
                      "ENDTRNS\nTRNS\tDEPOSIT\t5/3/2024\tMain Checking\t500.00\nSPL\tDEPOSIT\t5/3/2024\tConsulting\t"
                      "-500.00\nENDTRNS\n"
            << QStringList{} << QStringList{"OK"} << three
            << QStringList{"Business Checking", "Default Expense Account", "Default Income Account"}
            << QStringList{"Consulting 3", "Main Checking 0", "Office Supplies 4"}
            << QStringList{"Consulting>Main Checking 500.00", "Main Checking>Office Supplies 120.00"};

        const QByteArray bank = "Date,Description,Debit,Credit\n01/15/2025,Coffee Shop,3.50,\n01/16/2025,Acme Client,,500.00\n";
        // Headings put on the file's columns one by one. With separate debit and credit columns a
        // filled debit cell is money out and a filled credit cell money in, so both directions
        // come from one file.
        const QStringList byPayee{"Date", "Payee", "Debit Amount", "Credit Amount"};
        QTest::newRow("bank CSV by payee, Return")
            << "delimited" << bank << byPayee
            << QStringList{"By Payee", "OK", "OK"} // the choice, the direction, the summary
            << QStringList{"choose", "choose", "choose"}
            << QStringList{"Business Checking", "Default Expense Account", "Default Income Account"} << QStringList{}
            << QStringList{"Business Checking>Default Expense Account 3.50",
                           "Default Income Account>Business Checking 500.00"};
        // The same file as above with another answer. The pickers open in the same places, so only
        // the accounts that are made and the names in the rows differ.
        QTest::newRow("bank CSV by payee, New Account...")
            << "delimited" << bank << byPayee << QStringList{"By Payee", "OK", "OK"}
            << QStringList{"choose", "new", "new"}
            << QStringList{"Business Checking", "Default Expense Account", "Default Income Account"}
            << QStringList{"Acme Client 3", "Coffee Shop 4"}
            << QStringList{"Acme Client>Business Checking 500.00", "Business Checking>Coffee Shop 3.50"};
        // The empty heading leaves the description column unused. With no payee to go by, one
        // account is asked for and used for the whole file, and its proposed type follows the
        // direction of the rows.
        const QStringList unlabelled{"Date", "", "Debit Amount", "Credit Amount"};
        QTest::newRow("bank CSV debits, one account for every row")
            << "delimited" << QByteArray("Date,Description,Debit,Credit\n01/15/2025,Coffee Shop,3.50,\n")
            << unlabelled << QStringList{"One Account for Every Row", "OK", "OK"} << QStringList{"choose", "choose"}
            << QStringList{"Business Checking", "Default Expense Account"} << QStringList{}
            << QStringList{"Business Checking>Default Expense Account 3.50"};
        QTest::newRow("bank CSV credits, one account for every row")
            << "delimited" << QByteArray("Date,Description,Debit,Credit\n01/16/2025,Acme Client,,500.00\n")
            << unlabelled << QStringList{"One Account for Every Row", "OK", "OK"} << QStringList{"choose", "choose"}
            << QStringList{"Business Checking", "Default Income Account"} << QStringList{}
            << QStringList{"Default Income Account>Business Checking 500.00"};
        QTest::newRow("delimited Account To column, the From account picked")
            << "delimited" << QByteArray("Date,Category,Amount\n01/15/2025,Coffee,3.50\n")
            << QStringList{"Date", "Account To", "Amount"}
            << QStringList{"OK", "OK", "OK"} // no From column, the direction, the summary
            << QStringList{"choose", "new"} << QStringList{"Business Checking", "Default Expense Account"}
            << QStringList{"Coffee 4"} << QStringList{"Business Checking>Coffee 3.50"};

        // The invoice has the receivable at its head and money leaving the income account, so
        // Consulting is asked for first. When the payment comes the receivable has been made, and
        // only Undeposited Funds is new; as the head of a payment it opens on a bank.
        QTest::newRow("IIF invoice and its payment, no account list")
            << "iif"
            << head + "TRNS\tINVOICE\t4/1/2024\tAccounts Receivable\t100.00\nSPL\tINVOICE\t4/1/2024\tConsulting\t"
                      "-100.00\nENDTRNS\nTRNS\tPAYMENT\t4/9/2024\tUndeposited Funds\t100.00\n"
                      "SPL\tPAYMENT\t4/9/2024\tAccounts Receivable\t-100.00\nENDTRNS\n"
            << QStringList{} << QStringList{"OK"} << three
            << QStringList{"Default Income Account", "Default Receivable Account", "Business Checking"}
            << QStringList{"Accounts Receivable 5", "Consulting 3", "Undeposited Funds 0"}
            << QStringList{"Accounts Receivable>Undeposited Funds 100.00", "Consulting>Accounts Receivable 100.00"};
        // Business Checking is on file, so two names are left. The payable leads the bill and is
        // asked for first; the payment's split line then finds it by name.
        QTest::newRow("IIF bill and its payment, no account list")
            << "iif"
            << head + "TRNS\tBILL\t4/2/2024\tAccounts Payable\t-80.00\nSPL\tBILL\t4/2/2024\tOffice Rent\t80.00\n"
                      "ENDTRNS\nTRNS\tBILLPMT\t4/20/2024\tBusiness Checking\t-80.00\n"
                      "SPL\tBILLPMT\t4/20/2024\tAccounts Payable\t80.00\nENDTRNS\n"
            << QStringList{} << QStringList{"OK"} << QStringList{"new", "new"}
            << QStringList{"Default Payable Account", "Default Expense Account"}
            << QStringList{"Accounts Payable 6", "Office Rent 4"}
            << QStringList{"Accounts Payable>Office Rent 80.00", "Business Checking>Accounts Payable 80.00"};
        // The split lines add up to -3000 against the wages of 3000. Each row pairs a split line
        // with the head, so the employer's taxes of 230 pass through Wages twice, in from Taxes
        // Payable and out to Payroll Taxes, and leave its balance unchanged.
        QTest::newRow("IIF payroll journal paid from a bank on file")
            << "iif"
            << head + "TRNS\tGENERAL JOURNAL\t4/30/2024\tWages\t3000.00\n"
                      "SPL\tGENERAL JOURNAL\t4/30/2024\tFederal Withholding\t-400.00\n"
                      "SPL\tGENERAL JOURNAL\t4/30/2024\tPayroll Taxes\t230.00\n"
                      "SPL\tGENERAL JOURNAL\t4/30/2024\tTaxes Payable\t-230.00\n"
                      "SPL\tGENERAL JOURNAL\t4/30/2024\tBusiness Checking\t-2600.00\nENDTRNS\n"
            << QStringList{} << QStringList{"OK"} << QStringList(4, QStringLiteral("new"))
            << QStringList{"Default Liability Account", "Default Expense Account", "Default Expense Account",
                           "Default Liability Account"}
            << QStringList{"Federal Withholding 8", "Payroll Taxes 4", "Taxes Payable 8", "Wages 4"}
            << QStringList{"Business Checking>Wages 2600.00", "Federal Withholding>Wages 400.00",
                           "Taxes Payable>Wages 230.00", "Wages>Payroll Taxes 230.00"};
        // A payee on file: the account of their latest row on the row's side (Riverside's
        // latest row of all is a refund from Rent, on the other side).
        QTest::newRow("bank CSV by payee, payees on file")
            << "delimited"
            << QByteArray("Date,Description,Debit,Credit\n02/14/2025,Riverside Properties,1200.00,\n"
                          "02/16/2025,Harbor Books,,95.00\n")
            << byPayee << QStringList{"By Payee", "OK", "OK"} << QStringList{"choose", "choose", "choose"}
            << QStringList{"Business Checking", "Rent", "Store Sales"} << QStringList{}
            << QStringList{"Business Checking>Rent 1200.00", "Store Sales>Business Checking 95.00"};

        const QByteArray qif = "!Type:Bank\nD01/15/2025\nT-3.50\nPCoffee Shop\nLCoffee\n^\n"
                               "D01/16/2025\nT500.00\nPAcme Client\nLConsulting\n^\n";
        // The sign of the amount decides the opening account: -3.50 proposes an expense account
        // and 500.00 an income account, although a QIF category line doesn't say what type it is.
        QTest::newRow("QIF payment and deposit categories, Return")
            << "qif" << qif << QStringList{} << QStringList{"OK"} << QStringList{"choose", "choose", "choose"}
            << QStringList{"Business Checking", "Default Expense Account", "Default Income Account"} << QStringList{}
            << QStringList{"Business Checking>Default Expense Account 3.50",
                           "Default Income Account>Business Checking 500.00"};
        QTest::newRow("QIF payment and deposit categories, New Account...")
            << "qif" << qif << QStringList{} << QStringList{"OK"} << QStringList{"choose", "new", "new"}
            << QStringList{"Business Checking", "Default Expense Account", "Default Income Account"}
            << QStringList{"Coffee 4", "Consulting 3"}
            << QStringList{"Business Checking>Coffee 3.50", "Consulting>Business Checking 500.00"};
        // Square brackets name a transfer account: the account of that name, else a new bank.
        QTest::newRow("QIF transfer to an account not on file")
            << "qif" << QByteArray("!Type:Bank\nD01/15/2025\nT-200.00\nPTransfer\nL[Savings]\n^\n") << QStringList{}
            << QStringList{"OK"} << QStringList{"choose", "new"} << QStringList{"Business Checking", "Rainy Day Fund"}
            << QStringList{"Savings 0"} << QStringList{"Business Checking>Savings 200.00"};
        // The bracketed name is on file, so the only picker is the one for the file's own account.
        QTest::newRow("QIF transfer to an account on file")
            << "qif" << QByteArray("!Type:Bank\nD01/15/2025\nT-200.00\nPTransfer\nL[Rainy Day Fund]\n^\n")
            << QStringList{} << QStringList{"OK"} << QStringList{"choose"} << QStringList{"Business Checking"}
            << QStringList{} << QStringList{"Business Checking>Rainy Day Fund 200.00"};
    }
    void pickersOpenWhereTheRowBelongs()
    {
        QFETCH(QString, source);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, openedOn);
        QFETCH(QStringList, made);
        QFETCH(QStringList, rows);
        // Replaces the cancelling picker from init(), so that the opening account is chosen by the
        // program's real code.
        registerAccountWindows(); // the real picker
        const qint64 checking = addAccountsToPickFrom(QStringLiteral("Business Checking"));
        // Only the bank used for the import needs an early start. The files hold rows of 2024 and
        // 2025, and a later start date would bring up a question that has no scripted answer.
        Fixture::exec("UPDATE Accounts SET StartDate = '2020-01-01 00:00:00' WHERE ID = ?", {checking});
        // Payees on file with rows: Riverside Properties pays for repairs, then rent, then
        // refunds some rent; Harbor Books buys from the store.
        const qint64 rent = Fixture::addAccount(QStringLiteral("Rent"), 4);
        // Exists only to be the older choice: the landlord's first payment goes here and a later
        // one to Rent, so a picker that took the first row on file would open on the wrong
        // account.
        const qint64 repairs = Fixture::addAccount(QStringLiteral("Repairs"), 4);
        const qint64 store = Fixture::addAccount(QStringLiteral("Store Sales"), 3);
        const qint64 riverside = Fixture::addPerson(QStringLiteral("Riverside"), QStringLiteral("Properties"));
        const qint64 harbor = Fixture::addPerson(QStringLiteral("Harbor"), QStringLiteral("Books"));
        // Midnight of a day in 2024, before the 2025 rows of the payee test.
        auto day = [](int m, int d) { return QDateTime(QDate(2024, m, d), QTime(0, 0)); };
        Fixture::addTransaction(checking, repairs, 300, day(6, 1), {{"Payee", riverside}});
        Fixture::addTransaction(checking, rent, 1200, day(11, 1), {{"Payee", riverside}});
        // The payee's newest row runs the other way, from Rent into the bank. The search has to
        // look at the row's own side: the last account that took money from the bank for this
        // payee is still Rent.
        Fixture::addTransaction(rent, checking, 50, day(12, 1), {{"Payee", riverside}});
        Fixture::addTransaction(store, checking, 80, day(10, 1), {{"Payee", harbor}});
        // The highest ID before the import; moneyMoves() lists only rows above it, which keeps
        // these prepared rows out of the comparison.
        const qint64 rowsBefore = Fixture::count("SELECT MAX(ID) FROM Transactions");
        const qint64 accountsBefore = Fixture::count("SELECT COUNT(*) FROM Accounts");

        ImportWizards::PickerAnswers user;
        user.pickerSteps = steps;
        QVERIFY(ImportWizards::runImport(source, bytes, headings, answers));
        // Waits for the script's timer to take off its last step. Steps left over would mean that
        // a name was never asked for.
        QTRY_VERIFY(user.pickerSteps.isEmpty());
        user.timer.stop();
        settle();

        // The main check of the test, compared before the stored data: a wrong opening account
        // would often lead to wrong types and rows as well, and this failure names the cause.
        QCOMPARE(user.pickersOpenedOn, openedOn);
        QStringList stored;
        // The prepared accounts are skipped by their count and only those made during the import
        // are listed, each with its type.
        SQLite::Statement q(Db::conn(), "SELECT Name, Type FROM Accounts ORDER BY ID LIMIT -1 OFFSET ?");
        q.bind(1, static_cast<int64_t>(accountsBefore));
        while (q.executeStep())
            stored << Db::readText(q.getColumn(0)) + QLatin1Char(' ') + QString::number(q.getColumn(1).getInt64());
        stored.sort();
        QCOMPARE(stored, made);
        QCOMPARE(moneyMoves(rowsBefore), rows);
    }

    // A line that names no account is asked for by its line number, never as an account named
    // "": an account made for it takes the name typed, Escape leaves the line out.
    void linesWithoutAnAccountAskedByLine_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QStringList>("made"); // name and type
        QTest::addColumn<QStringList>("rows");
        const QByteArray head = "!TRNS\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n!SPL\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n!ENDTRNS\n";
        // After the three header lines the entry's head is the fourth line and its split line,
        // with the empty account field, the fifth; the prompts quote that number.
        const QByteArray check = "TRNS\tCHECK\t4/3/2024\tBusiness Checking\t-40.00\nSPL\tCHECK\t4/3/2024\t\t40.00\nENDTRNS\n";
        QTest::newRow("IIF split line, New Account...")
            << "iif" << head + check << QStringList{} << QStringList{"OK"} << "new"
            << "Line 5 has no account. Which Account would you like to use for it?" << QStringList{"Suspense 4"}
            << QStringList{"Business Checking>Suspense 40.00"};
        QTest::newRow("IIF head and split lines, Escape")
            << "iif" << head + check + check + "TRNS\tCHECK\t4/5/2024\t\t-10.00\nSPL\tCHECK\t4/5/2024\tFood\t10.00\n"
                                           "ENDTRNS\n" + check
            << QStringList{} << QStringList{"OK"} << "cancel"
            << "Lines 5, 8, 10 and 1 more have no account. Which Account would you like to use for them?"
            << QStringList{} << QStringList{};
        QTest::newRow("delimited empty Account From cell")
            << "delimited" << QByteArray("Date,To,From,Amount\n06/13/2024,Food,Business Checking,25.00\n"
                                         "06/14/2024,Food,,5.00\n")
            << QStringList{"Date", "Account To", "Account From", "Amount"} << QStringList{"OK", "OK"} << "new"
            << "Line 3 has no account. Which Account would you like to use for it?" << QStringList{"Suspense 0"}
            << QStringList{"Business Checking>Food 25.00", "Suspense>Food 5.00"};
    }
    void linesWithoutAnAccountAskedByLine()
    {
        QFETCH(QString, source);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, answers);
        QFETCH(QString, step);
        QFETCH(QString, prompt);
        QFETCH(QStringList, made);
        QFETCH(QStringList, rows);
        registerAccountWindows(); // the real picker
        const qint64 checking = Fixture::addAccount(QStringLiteral("Business Checking"), 0);
        Fixture::addAccount(QStringLiteral("Food"), 4);
        Fixture::exec("UPDATE Accounts SET StartDate = '2020-01-01 00:00:00' WHERE ID = ?", {checking});
        const qint64 lastAccount = Fixture::count("SELECT MAX(ID) FROM Accounts");

        ImportWizards::PickerAnswers user;
        user.pickerSteps = {step};
        // The text typed into the name field, since the file has no name to fill in. Accepted with
        // the field empty, the window would ask for a name, which is the message ruled out below.
        user.name = QStringLiteral("Suspense");
        StuckWindowCloser stuck;
        QVERIFY(ImportWizards::runImport(source, bytes, headings, answers));
        stuck.stop();
        QTRY_VERIFY(user.pickerSteps.isEmpty());
        user.timer.stop();
        settle();

        // Exactly one prompt, however many lines lack an account.
        QCOMPARE(user.prompts, QStringList{prompt});
        QVERIFY(!TestEnv::prompter().messages().contains(QStringLiteral("Please enter a name for this Account.")));
        // Only accounts above the last ID from before are listed, so after Escape the list has to
        // be empty.
        QCOMPARE(Fixture::texts("SELECT Name || ' ' || Type FROM Accounts WHERE ID > ?", {lastAccount}), made);
        QCOMPARE(moneyMoves(), rows);
    }

    // A payment processor's export that lists its own accounts, an owner's equity and an asset
    // among them: Transactions From IIF File alone, answered with New Account... and Return at
    // each picker, makes each listed account as the list gives it (type, description, opening
    // balance) and stores the same accounts and rows as Accounts From IIF File first. Each line is stored between the two accounts
    // the file names, whatever their types (a sale's fee moves from the income account to the
    // expense account), an account chosen in a picker as one made there; each picker opens on
    // the listed type; the summary names the list as read.
    void iifAccountListImportsByReturn_data()
    {
        QTest::addColumn<bool>("accountsFirst");
        QTest::addColumn<QStringList>("steps");    // at each picker, in the order of asking
        QTest::addColumn<QStringList>("openedOn"); // the account each picker opens on
        QTest::addColumn<QStringList>("accounts"); // name|type|starting balance|description|balance
        QTest::addColumn<QStringList>("rows");     // from>to amount

        // A receivable and a payable account keep their listed openings too, though the account
        // window has no opening fields for them.
        const QStringList listed{"Checking|0|100.00|Main account|728.82",
                                 "Customer Balances|5|300.00|Owed by customers|350.00",
                                 "Owner Capital|9|0.00|Owner's investment|-710.00",
                                 "Payments Processor|0|0.00|Processor balance|0.00",
                                 "Prepaid Deposits|7|250.00|Deposits paid|350.00", "Processing Fees|4|0.00||41.18",
                                 "Sales|3|0.00||-70.00", "Supplier Balances|6|-125.00|Owed to suppliers|-165.00"};
        const QStringList rows{"Checking>Prepaid Deposits 100.00",     "Owner Capital>Checking 710.00",
                               "Payments Processor>Checking 18.82",    "Sales>Customer Balances 50.00",
                               "Sales>Payments Processor 11.35",       "Sales>Payments Processor 7.47",
                               "Sales>Processing Fees 0.53",           "Sales>Processing Fees 0.65",
                               "Supplier Balances>Processing Fees 40.00"};
        // One for each listed account, in the order in which the entries need them. The first two
        // are both banks and so open on the same account.
        const QStringList pickers{"Default Bank Account",       "Default Bank Account",   "Default Expense Account",
                                  "Default Income Account",     "Default Equity Account", "Default Asset Account",
                                  "Default Receivable Account", "Default Payable Account"};
        QTest::newRow("transactions alone, New Account... and Return at each picker")
            << false << QStringList(8, QStringLiteral("new")) << pickers << listed << rows;
        QTest::newRow("the account list first") << true << QStringList{} << QStringList{} << listed << rows;
        // Starts from the ordinary result and changes only the account that the user picks in
        // place of the listed one.
        QStringList chosen = rows;
        chosen.replaceInStrings(QStringLiteral("Sales>"), QStringLiteral("Default Income Account>"));
        // The new prefix begins with another letter, so its rows have to move within the sorted
        // list that moneyMoves() returns.
        chosen.sort();
        // The fourth picker is the one for Sales. Its rows go to the account chosen, and the
        // listed Sales is not made, so it is missing from the expected accounts while the others
        // keep their figures.
        QTest::newRow("a picker answered with an account on file")
            << false << QStringList{"new", "new", "new", "pick Default Income Account", "new", "new", "new", "new"}
            << pickers
            << QStringList{listed[0], listed[1], "Default Income Account|3|0.00||-70.00", listed[2], listed[3], listed[4],
                           listed[5], listed[7]}
            << chosen;
    }
    void iifAccountListImportsByReturn()
    {
        QFETCH(bool, accountsFirst);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, openedOn);
        QFETCH(QStringList, accounts);
        QFETCH(QStringList, rows);
        registerAccountWindows(); // the real picker
        addAccountsToPickFrom(QStringLiteral("Default Bank Account"));
        // The entries are not in date order and use the accounts in another order than the list
        // does, so neither order can be taken for the other. Two charges have two split lines each
        // and the other entries one, which gives seven entries and nine rows.
        const QString path = writeFile(
            ".iif", "!ACCNT\tNAME\tACCNTTYPE\tDESC\tOBAMOUNT\n"
                    "ACCNT\tPayments Processor\tBANK\tProcessor balance\t\n"
                    "ACCNT\tChecking\tBANK\tMain account\t100.00\n"
                    "ACCNT\tProcessing Fees\tEXP\t\t\n"
                    "ACCNT\tSales\tINC\t\t\n"
                    "ACCNT\tOwner Capital\tEQUITY\tOwner's investment\t\n"
                    "ACCNT\tPrepaid Deposits\tOCASSET\tDeposits paid\t250.00\n"
                    "ACCNT\tCustomer Balances\tAR\tOwed by customers\t300.00\n"
                    "ACCNT\tSupplier Balances\tAP\tOwed to suppliers\t-125.00\n"
                    "!TRNS\tTRNSTYPE\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\n"
                    "!SPL\tTRNSTYPE\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\n!ENDTRNS\n"
                    "TRNS\tDEPOSIT\t3/15/2024\tChecking\t\t18.82\tPayout\n"
                    "SPL\tDEPOSIT\t3/15/2024\tPayments Processor\t\t-18.82\tPayout\nENDTRNS\n"
                    "TRNS\tGENERAL JOURNAL\t3/14/2024\tSales\tJane Doe\t-8.00\tCharge\n"
                    "SPL\tGENERAL JOURNAL\t3/14/2024\tProcessing Fees\tJane Doe\t0.53\tFee\n"
                    "SPL\tGENERAL JOURNAL\t3/14/2024\tPayments Processor\tJane Doe\t7.47\tNet\nENDTRNS\n"
                    "TRNS\tGENERAL JOURNAL\t3/14/2024\tSales\tLee Park\t-12.00\tCharge\n"
                    "SPL\tGENERAL JOURNAL\t3/14/2024\tProcessing Fees\tLee Park\t0.65\tFee\n"
                    "SPL\tGENERAL JOURNAL\t3/14/2024\tPayments Processor\tLee Park\t11.35\tNet\nENDTRNS\n"
                    "TRNS\tDEPOSIT\t3/1/2024\tChecking\t\t710.00\tOwner investment\n"
                    "SPL\tDEPOSIT\t3/1/2024\tOwner Capital\t\t-710.00\tOwner investment\nENDTRNS\n"
                    "TRNS\tCHECK\t3/20/2024\tChecking\t\t-100.00\tLease deposit\n"
                    "SPL\tCHECK\t3/20/2024\tPrepaid Deposits\t\t100.00\tLease deposit\nENDTRNS\n"
                    "TRNS\tINVOICE\t3/22/2024\tCustomer Balances\tJane Doe\t50.00\tInvoice 7\n"
                    "SPL\tINVOICE\t3/22/2024\tSales\tJane Doe\t-50.00\tInvoice 7\nENDTRNS\n"
                    "TRNS\tBILL\t3/25/2024\tSupplier Balances\tAcme\t-40.00\tBill 3\n"
                    "SPL\tBILL\t3/25/2024\tProcessing Fees\tAcme\t40.00\tBill 3\nENDTRNS\n");

        ImportWizards::PickerAnswers user;
        user.pickerSteps = steps;
        // With the accounts imported first there are two summaries to confirm; with the entries
        // alone the second answer is left over.
        TestEnv::prompter().answers = {"OK", "OK"}; // the summaries
        StuckWindowCloser stuck;
        // Run before the entries, so that all eight names are on file and no picker opens: the
        // expected openings of that row are empty.
        if (accountsFirst)
            AppCommands::hooks().importIIF(path, QStringLiteral("accounts"));
        AppCommands::hooks().importIIF(path, QString());
        stuck.stop();
        QTRY_VERIFY(user.pickerSteps.isEmpty());
        user.timer.stop();
        settle();

        // Checked before the balances, since a picker opened on the wrong type explains a wrong
        // account further down.
        QCOMPARE(user.pickersOpenedOn, openedOn);
        // A plain "closed" is the one result allowed for a pick by name; any other text would be a
        // refusal shown by the picker.
        QVERIFY(user.picks.isEmpty() || user.picks == QStringList{QStringLiteral("closed")});
        const QStringList messages = TestEnv::prompter().messages();
        QVERIFY2(!messages.contains(QStringLiteral("These account types are not compatible!")),
                 qPrintable(messages.join(QLatin1Char('\n'))));
        const QString summary = TestEnv::prompter().lastMessage();
        QVERIFY2(summary.startsWith(QStringLiteral("Imported 7 transactions (9 rows).")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("Read the file's account list (8 accounts): an account made for one "
                                                 "of its names starts as the type it lists.")),
                 qPrintable(summary));
        // The summary has to use words a user knows; the file's keyword for an account line must
        // not appear in it.
        QVERIFY2(!summary.contains(QStringLiteral("ACCNT")), qPrintable(summary));

        // Each account as stored, its balance summed from its rows (those from its start date).
        QStringList stored;
        // The balance is worked out here from the raw rows, not by the program's own code, so it
        // checks the stored data independently: plus where the account receives, minus where it
        // gives, and only from the start date on. Accounts without rows stay out unless they are
        // one of the four named.
        SQLite::Statement q(
            Db::conn(),
            "SELECT a.Name, a.Type, a.StartingBalance, COALESCE(a.Description, ''), a.StartingBalance + COALESCE(("
            "SELECT SUM(CASE WHEN t.AccountTo = a.ID THEN t.Amount ELSE -t.Amount END) FROM Transactions t "
            "WHERE (t.AccountTo = a.ID OR t.AccountFrom = a.ID) AND (a.StartDate IS NULL OR t.DateCreated >= a.StartDate)"
            "), 0) FROM Accounts a WHERE a.ID IN (SELECT AccountTo FROM Transactions UNION SELECT AccountFrom FROM "
            "Transactions) OR a.Name IN ('Checking', 'Payments Processor', 'Processing Fees', 'Sales') ORDER BY a.Name");
        // The balance is rounded to cents because sums such as 7.47 + 11.35 - 18.82 needn't be
        // exactly zero in binary. Adding 0.0 turns a negative zero into a plain one, which would
        // otherwise show a minus sign in the text.
        while (q.executeStep())
            stored << QStringList{Db::readText(q.getColumn(0)), QString::number(q.getColumn(1).getInt64()),
                                  QString::number(q.getColumn(2).getDouble(), 'f', 2), Db::readText(q.getColumn(3)),
                                  QString::number(std::round(q.getColumn(4).getDouble() * 100) / 100 + 0.0, 'f', 2)}
                          .join(QLatin1Char('|'));
        QCOMPARE(stored, accounts);
        QCOMPARE(moneyMoves(), rows);
    }

    // ---- IIF accounts and people ----

    void iifAccounts()
    {
        // An expense account whose name the file lists as a bank; its type is checked at the end
        // to show that an account on file is left as it is.
        Fixture::addAccount("Taken", 4);
        // Nineteen lines: fourteen are written, "Taken" and the second "Sales" are refused for
        // their names, and three have type words without a match. DESC stands twice in the header,
        // and the opening amount is quoted nowhere although it holds a comma, as fields are
        // divided by tabs.
        const QString path = writeFile(".iif", "!ACCNT\tNAME\tACCNTTYPE\tDESC\tOBAMOUNT\tDESC\n"
                                               "ACCNT\t\"Bank One\"\tbank\tfirst\t-1,250.50\tmain\n"
                                               "ACCNT\tSales\tEXINC\t\t\t\n"
                                               "ACCNT\tRent\tEXP\t\t100\t\n"
                                               "ACCNT\tOwed\tAR\t\t\t\n"
                                               "ACCNT\tDue\tAP\t\t\t\n"
                                               "ACCNT\tOwner Capital\tEQUITY\t\t-710.00\tpaid in\n"
                                               "ACCNT\tPrepaid Deposits\tOCASSET\t\t250.00\t\n"
                                               "ACCNT\tOpening\tequity\t\t\t\n"
                                               "ACCNT\tVan\tFIXASSET\t\t\t\n"
                                               "ACCNT\tLoan to Lee\tOASSET\t\t\t\n"
                                               "ACCNT\tSales Tax Payable\tOCLIAB\t\t\t\n"
                                               "ACCNT\tMortgage\tLTLIAB\t\t-2000\t\n"
                                               "ACCNT\tMaterials\tCOGS\t\t\t\n"
                                               "ACCNT\tEstimates\tNONPOSTING\t\tnot a number\t\n"
                                               "ACCNT\tOrders\tNONPOSTING\t\t\t\n"
                                               "ACCNT\tOdd\tHOLDING\t\t\t\n"
                                               "ACCNT\tVisa\tCCARD\t\t\t\n"
                                               "ACCNT\tTaken\tBANK\t\t\t\n"
                                               "ACCNT\tSales\tBANK\t\t\t\n");
        // The mode is written with a capital here and in small letters elsewhere; both have to
        // select the accounts import.
        ValueText::importQuickBooksFile(path, QStringLiteral("Accounts"));
        // Every account is accounted for: written, on file already, or of a type word no account
        // type here matches (its opening balance unread).
        QCOMPARE(TestEnv::prompter().messages(),
                 QStringList{"Imported 14 accounts.\n2 accounts were left out: an account of each name is on file.\n"
                             "2 accounts of type \"NONPOSTING\" left out: no account type here matches it (Estimates, "
                             "Orders).\n1 account of type \"HOLDING\" left out: no account type here matches it (Odd)."});
        // The fourteen from the file and the one from before.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), 15);
        QCOMPARE(Fixture::count("SELECT Type FROM Accounts WHERE Name = 'Visa'"), 2);
        // The balance-sheet types, and cost of goods sold an expense, each with its opening balance
        // as the account counts it (the file's -2000 on a loan: 2,000.00 owed).
        QCOMPARE(Fixture::texts("SELECT Name || '|' || Type || '|' || StartingBalance || '|' || COALESCE(Description, '') "
                                "|| '|' || TotalsFields FROM Accounts WHERE Type IN (7, 8, 9) OR Name = 'Materials' "
                                "ORDER BY Name"),
                 (QStringList{"Loan to Lee|7|0.0||0,2,3,5,7,4,", "Materials|4|0.0||7,17,13,20,9,18,",
                              "Mortgage|8|2000.0||0,2,3,5,7,4,", "Opening|9|0.0||0,2,3,5,7,4,",
                              "Owner Capital|9|710.0|paid in|0,2,3,5,7,4,", "Prepaid Deposits|7|250.0||0,2,3,5,7,4,",
                              "Sales Tax Payable|8|0.0||0,2,3,5,7,4,", "Van|7|0.0||0,2,3,5,7,4,"}));
        // What an account made without a window has to hold. Bank, receivable and payable share
        // one list of totals fields, income and expense another, so the list has to follow the
        // type.
        struct Row {
            const char* name;
            qint64 type;
            const char* totals;
            double opening;
        };
        // The bank keeps its listed sign, -1250.5, whereas the loan above turned from -2000 to
        // 2000: a bank counts debits as positive, a loan what is owed. The grouped "-1,250.50" is
        // read by the same rules as the amounts in entries.
        for (const Row& r : {Row{"Bank One", 0, "0,2,3,5,7,4,", -1250.5}, Row{"Sales", 3, "7,17,13,20,9,18,", 0},
                             Row{"Rent", 4, "7,17,13,20,9,18,", 100}, Row{"Owed", 5, "0,2,3,5,7,4,", 0},
                             Row{"Due", 6, "0,2,3,5,7,4,", 0}}) {
            const qint64 id = Fixture::count("SELECT ID FROM Accounts WHERE Name = ?", {QString::fromUtf8(r.name)});
            // Stops with the name in the message if the account is missing; the column checks
            // below would only report empty values.
            QVERIFY2(id > 0, r.name);
            QCOMPARE(Fixture::accountColumn(id, "Type").toLongLong(), r.type);
            QCOMPARE(Fixture::accountColumn(id, "TotalsFields").toString(), QString::fromLatin1(r.totals));
            QCOMPARE(Fixture::accountColumn(id, "StartingBalance").toDouble(), r.opening);
            QCOMPARE(Fixture::accountColumn(id, "AccountAttachedTo").toLongLong(), -1);
            QCOMPARE(Fixture::accountColumn(id, "Association").toString(), QStringLiteral("None"));
            QCOMPARE(Fixture::accountColumn(id, "Taxable").toLongLong(), 1);
            QCOMPARE(Fixture::accountColumn(id, "Inactive").toLongLong(), 0);
        }
        const qint64 bank = Fixture::count("SELECT ID FROM Accounts WHERE Name = 'Bank One'");
        QCOMPARE(Fixture::accountColumn(bank, "Description").toString(), QStringLiteral("main")); // later column wins
        QCOMPARE(Fixture::count("SELECT Type FROM Accounts WHERE Name = 'Taken'"), 4);
    }

    void iifPeople()
    {
        // Each kind of person has its own header with its own columns, so a line has to be read by
        // the header of its kind, not by the last one seen. The fourth kind has no header at all.
        const QString path = writeFile(
            ".iif",
            "!VEND\tNAME\tFIRSTNAME\tLASTNAME\tBADDR2\tSADDR2\tBADDR3\tPHONE1\tCOMPANYNAME\tCUSTFIELD1\n"
            "!EMP\tFIRSTNAME\tLASTNAME\tADDR2\tADDR3\n"
            "!CUST\tNAME\tSADDR2\tBADDR2\tFAXNUM\tNOTE\n"
            "VEND\tAcme, Inc\tX\tY\tbill street\tship street\tbill town\t555\tAcme Ltd\tc1\n"
            "emp\tJo\tDoe\tmain 1\tflat 2\n"
            "CUST\tOne Two Three\tship first\tbill later\t999\tnote\n"
            "OTHERNAME\tnobody\n");
        ValueText::importQuickBooksFile(path, QStringLiteral("people"));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), 4);
        // The file holds one person of each type, so the type number is enough to find a row: 0
        // for VEND, 1 for EMP, 2 for CUST and 3 for OTHERNAME.
        auto col = [](const char* type, const char* column) {
            return Fixture::value("SELECT " + std::string(column) + " FROM People WHERE Type = " + type).toString();
        };
        // a company's name keeps its comma
        QCOMPARE(col("0", "FirstName"), QStringLiteral("Acme, Inc"));
        QCOMPARE(col("0", "LastName"), QString());
        // Billing and shipping street are both given. The column that comes first wins: the
        // billing one for the vendor, the shipping one for the customer, whose header has them the
        // other way round. This differs from the account description, where the later column wins.
        QCOMPARE(col("0", "Address1"), QStringLiteral("bill street"));
        QCOMPARE(col("0", "Address2"), QStringLiteral("bill town"));
        QCOMPARE(col("0", "Phone1"), QStringLiteral("555"));
        QCOMPARE(col("0", "Company"), QStringLiteral("Acme Ltd"));
        QCOMPARE(col("0", "Other1"), QStringLiteral("c1"));
        QCOMPARE(col("1", "FirstName"), QStringLiteral("Jo"));
        QCOMPARE(col("1", "Address2"), QStringLiteral("flat 2"));
        // Three words are not divided, since it isn't clear where the last name starts; the whole
        // text is stored as first name. Names of two words are split, as the next test shows.
        QCOMPARE(col("2", "FirstName"), QStringLiteral("One Two Three"));
        QCOMPARE(col("2", "LastName"), QString());
        QCOMPARE(col("2", "Address1"), QStringLiteral("ship first"));
        QCOMPARE(col("2", "Fax"), QStringLiteral("999"));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People WHERE Type = 3"), 1); // no header: only its type
    }

    // Lines indented by blanks or tabs, header lines too, are read as their kind: their
    // columns count from the kind, as the header's do.
    void iifIndentedLines_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("rows"); // a query of what was stored
        QTest::addColumn<QStringList>("stored");
        // Blanks, tabs and a mix of both stand before the kind. A leading tab would otherwise
        // count as an empty first field and shift the columns by one, putting the name where the
        // telephone belongs.
        QTest::newRow("people")
            << "people"
            << QByteArray(" !VEND\tNAME\tPHONE1\n\t!CUST\tNAME\n  VEND\tAcme Supply\t555\n\tCUST\tJo Doe\n"
                          " \t OTHERNAME\tNobody\n")
            << "SELECT Type || '|' || COALESCE(FirstName, '') || '|' || COALESCE(LastName, '') || '|' || "
               "COALESCE(Phone1, '') FROM People ORDER BY ID"
            << QStringList{"0|Acme|Supply|555", "2|Jo|Doe|", "3|||"};
        // The same for entries, with the closing ENDTRNS indented too: missing it would leave the
        // entry open and the file would be refused.
        QTest::newRow("transactions")
            << ""
            << QByteArray(" !TRNS\tDATE\tACCNT\tNAME\tAMOUNT\n\t!SPL\tDATE\tACCNT\tNAME\tAMOUNT\n !ENDTRNS\n"
                          "  TRNS\t7/1/2020\tChecking\tLakeside\t-150.00\n\tSPL\t7/1/2020\tOffice Supplies\tLakeside\t150.00\n"
                          " ENDTRNS\n")
            << "SELECT a.Name || '>' || b.Name || '|' || t.Amount || '|' || p.FirstName FROM Transactions t "
               "JOIN Accounts a ON a.ID = t.AccountFrom JOIN Accounts b ON b.ID = t.AccountTo JOIN People p ON p.ID = t.Payee"
            << QStringList{"Office Supplies>Checking|-150.0|Lakeside"};
    }
    void iifIndentedLines()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, rows);
        QFETCH(QStringList, stored);
        Fixture::addAccount("Checking", 0);
        Fixture::addAccount("Office Supplies", 4);
        ValueText::importQuickBooksFile(writeFile(".iif", bytes), mode);
        settle();
        // A shifted column would put another text in place of the account and bring up a picker.
        QCOMPARE(m_picked, 0);
        QCOMPARE(Fixture::texts(rows.toStdString()), stored);
        // The stored rows could be right while some lines were still counted as unknown; no
        // message may speak of lines left out.
        for (const QString& m : TestEnv::prompter().messages())
            QVERIFY2(!m.contains(QLatin1String("left out")), qPrintable(m));
    }

    // Names and memos as a user would type them: the blanks a file pads its fields with are
    // not stored. The lines the import does not read are counted in its result, as is the
    // transaction without split lines.
    void iifPaddingAndLinesPassedOver()
    {
        const qint64 checking = Fixture::addAccount("Checking", 0);
        const qint64 supplies = Fixture::addAccount("Office Supplies", 4);
        ValueText::importQuickBooksFile(fixture("padded.iif"), QString());
        settle();
        QCOMPARE(m_picked, 0); // the padded names are the accounts on file
        // The lines not used are named by kind with their number and the kinds this import reads,
        // so the user can see that customers were passed over and an entry without split lines was
        // not lost in silence.
        QCOMPARE(TestEnv::prompter().lastMessage(),
                 QStringLiteral("Imported 1 transaction (1 row).\n1 person was added for a payee not on file.\n"
                                "1 transaction without split lines (SPL) left out.\n"
                                "2 lines of other kinds left out (2 CUST): this import reads only transactions "
                                "(TRNS, SPL, ENDTRNS)."));
        QCOMPARE(Fixture::value("SELECT Memo FROM Transactions").toString(), QStringLiteral("Paper and toner"));
        QCOMPARE(Fixture::count("SELECT AccountTo FROM Transactions"), checking);
        QCOMPARE(Fixture::count("SELECT AccountFrom FROM Transactions"), supplies);
        QCOMPARE(Fixture::value("SELECT FirstName || '|' || LastName FROM People").toString(),
                 QStringLiteral("Lakeside|Stationery"));
        // Quotes keep what they enclose; the blanks outside them are padding.
        const ImportIIF::Result r = ImportIIF::parse("!ACCNT\tNAME\tDESC\tACCNTTYPE\nACCNT\t  \" Cash \"  \t Petty  \tBANK\n",
                                                     ImportIIF::Mode::Accounts);
        // The quotes go and the blanks inside them stay, while the unquoted description next to it
        // is trimmed on both sides. Trimming once more after the quotes are off would change the
        // name.
        QCOMPARE(r.text(r.accounts.value(0).name), QStringLiteral(" Cash "));
        QCOMPARE(r.text(r.accounts.value(0).description), QStringLiteral("Petty"));
    }

    // What an IIF import says of the lines it did not import: kinds of another mode are left
    // out; a transactions import reads the file's account list and names the listed accounts
    // that no transaction uses and that are not on file.
    void iifLinesNotImportedNamed_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("explanation");
        // Nothing is imported, so the message says so and the reason goes to the explanation;
        // where something was imported, the remarks are lines of the message and the explanation
        // is empty.
        QTest::newRow("people in an accounts import")
            << "accounts" << QByteArray("!CUST\tNAME\nCUST\tAcme\n") << "There is nothing to import in this file."
            << "1 line of another kind left out (1 CUST): this import reads only accounts (ACCNT).";
        QTest::newRow("nothing but an account list in a transactions import")
            << "" << QByteArray("!ACCNT\tNAME\tACCNTTYPE\nACCNT\tSavings\tBANK\n")
            << "There is nothing to import in this file."
            << "The file holds an account list (1 account): Accounts From IIF File imports it.";
        // Five lines but three different names: the count in the text is that of the lines, while
        // the unused account is named once although it is listed in two spellings. Checking and
        // Food are on file and used, so they are not mentioned.
        QTest::newRow("an account list with an account no transaction uses")
            << "" << QByteArray("!ACCNT\tNAME\tACCNTTYPE\nACCNT\tChecking\tBANK\nACCNT\tSavings\tBANK\n"
                                 "ACCNT\tFood\tEXP\nACCNT\tcheCKING\tBANK\nACCNT\tSAVINGS\tBANK\n"
                                 "!TRNS\tDATE\tACCNT\tAMOUNT\n!SPL\tDATE\tACCNT\tAMOUNT\n!ENDTRNS\n"
                                 "TRNS\t1/15/2025\tChecking\t-5.00\nSPL\t1/15/2025\tFood\t5.00\nENDTRNS\n")
            << "Imported 1 transaction (1 row).\nRead the file's account list (5 accounts): an account made for one "
               "of its names starts as the type it lists.\n1 account of the list is used by no transaction and was "
               "not made (Savings): Accounts From IIF File makes it."
            << "";
        // Both spellings of the type word are put together under one heading. The entry doesn't
        // touch those accounts, so no rows are left out and the text only explains what would
        // happen to them.
        QTest::newRow("an account list with a type no account type here matches")
            << "" << QByteArray("!ACCNT\tNAME\tACCNTTYPE\nACCNT\tChecking\tBANK\nACCNT\tEstimates\tNONPOSTING\n"
                                 "ACCNT\tQuotes\tnonposting\n"
                                 "!TRNS\tDATE\tACCNT\tAMOUNT\n!SPL\tDATE\tACCNT\tAMOUNT\n!ENDTRNS\n"
                                 "TRNS\t1/15/2025\tChecking\t-5.00\nSPL\t1/15/2025\tFood\t5.00\nENDTRNS\n")
            << "Imported 1 transaction (1 row).\nRead the file's account list (3 accounts): an account made for one "
               "of its names starts as the type it lists.\n2 accounts of type \"NONPOSTING\" (Estimates, Quotes): such "
               "an account does not post to the books, so no account is made for it and the rows on it are left out."
            << "";
    }
    void iifLinesNotImportedNamed()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QFETCH(QString, explanation);
        Fixture::addAccount(QStringLiteral("Checking"), 0);
        Fixture::addAccount(QStringLiteral("Food"), 4);
        ValueText::importQuickBooksFile(writeFile(".iif", bytes), mode);
        settle();
        // One message in all; the remarks may not come up as separate windows.
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        QCOMPARE(TestEnv::prompter().asked.value(0).message, message);
        QCOMPARE(TestEnv::prompter().asked.value(0).explanation, explanation);
    }

    // An account list's opening balance is written as the file's lines are (a debit positive,
    // a credit negative): it counts in the balance as a first line of that amount into the
    // account would, whichever import makes the account (the accounts import, or a picker's
    // New Account... in a transactions import). A loan listed at -8,000.00 owes 8,000.00, and
    // the line of -5,000.00 on it raises that to 13,000.00.
    void iifOpeningCountsAsAFirstLine_data()
    {
        QTest::addColumn<bool>("viaTransactions");
        QTest::addColumn<QString>("typeWord");
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("balance");
        struct Row {
            const char* type;
            const char* opening;
            const char* line;
            double balance;
        };
        // Sixteen pairs, each type with both signs. Bank, receivable, payable and asset add the
        // opening and the line as written: -125 and -40 give -165. Card, loan, liability and
        // equity turn both signs: -500 and -100 give 600, and 500 with -100 gives -400, a card
        // with credit left on it.
        const Row rows[] = {
            {"BANK", "1000.00", "250.00", 1250},    {"BANK", "-1000.00", "250.00", -750},
            {"CCARD", "-500.00", "-100.00", 600},   {"CCARD", "500.00", "-100.00", -400},
            {"LTLIAB", "-8000.00", "-5000.00", 13000}, {"LTLIAB", "8000.00", "-5000.00", -3000},
            {"OCLIAB", "-300.00", "-50.00", 350},   {"OCLIAB", "300.00", "-50.00", -250},
            {"EQUITY", "-5000.00", "-2100.00", 7100}, {"EQUITY", "5000.00", "-2100.00", -2900},
            {"AR", "300.00", "50.00", 350},         {"AR", "-300.00", "50.00", -250},
            {"AP", "-125.00", "-40.00", -165},      {"AP", "125.00", "-40.00", 85},
            {"OCASSET", "250.00", "100.00", 350},   {"OCASSET", "-250.00", "100.00", -150},
        };
        // Each pair runs through both imports, 32 rows in all, and the expected balance is the
        // same for both: the way an account is made must not change its figures.
        for (const bool viaTransactions : {false, true})
            for (const Row& r : rows)
                QTest::addRow("%s %s, %s", r.type, r.opening, viaTransactions ? "New Account..." : "accounts import")
                    << viaTransactions << r.type << r.opening << r.line << r.balance;
    }
    void iifOpeningCountsAsAFirstLine()
    {
        QFETCH(bool, viaTransactions);
        QFETCH(QString, typeWord);
        QFETCH(QString, opening);
        QFETCH(QString, line);
        QFETCH(double, balance);
        // The opposite of the line's amount, made on the text: "-100.00" loses its sign and
        // "50.00" gains one. It goes on the head line, so that the entry adds up to zero.
        const QString amount = line.startsWith(QLatin1Char('-')) ? line.mid(1) : QLatin1Char('-') + line;
        // Clearing is the other side of the entry and has no opening, so the balance of Listed
        // depends only on the opening and the one line.
        const QString path = writeFile(
            ".iif", QStringLiteral("!ACCNT\tNAME\tACCNTTYPE\tOBAMOUNT\nACCNT\tListed\t%1\t%2\nACCNT\tClearing\tBANK\t\n"
                                   "!TRNS\tDATE\tACCNT\tAMOUNT\n!SPL\tDATE\tACCNT\tAMOUNT\n!ENDTRNS\n"
                                   "TRNS\t3/1/2024\tClearing\t%3\nSPL\t3/1/2024\tListed\t%4\nENDTRNS\n")
                        .arg(typeWord, opening, amount, line)
                        .toUtf8());
        registerAccountWindows(); // the real picker
        ImportWizards::PickerAnswers user;
        // On the second path the two accounts are made by the pickers of the entries import below.
        // On the first they are already on file by then, and no step is needed.
        if (viaTransactions)
            user.pickerSteps = {QStringLiteral("new"), QStringLiteral("new")}; // Return in each account window
        else
            ValueText::importQuickBooksFile(path, QStringLiteral("accounts"));
        StuckWindowCloser stuck;
        ValueText::importQuickBooksFile(path, QString());
        stuck.stop();
        QTRY_VERIFY(user.pickerSteps.isEmpty());
        user.timer.stop();
        settle();
        // Guards the balance check: without the row the opening alone could not give the expected
        // number, but this shows at once that the entry was not stored.
        QCOMPARE(moneyMoves().size(), 1);
        // Goes through the program's own calculation, so a wrong sign in the opening or in the
        // counting of the row shows up here.
        QCOMPARE(shownBalance(QStringLiteral("Listed")), balance);
    }

    // A whole chart of accounts whose openings sum to nothing: the balance sheet balances, and
    // its Retained Earnings are the net income of the rows (800.00 of sales less 100.00 of
    // office costs), as a ledger of the same books gives them.
    void iifChartOpeningsBalanceTheBalanceSheet()
    {
        // The openings are 10,000 + 3,500 - 500 - 8,000 - 5,000 = 0. An opening stored with the
        // wrong sign would leave a difference that the statement could only hide in Retained
        // Earnings.
        const QString path = writeFile(
            ".iif", "!ACCNT\tNAME\tACCNTTYPE\tOBAMOUNT\n"
                    "ACCNT\tChecking\tBANK\t10000.00\nACCNT\tDeposits\tOCASSET\t3500.00\n"
                    "ACCNT\tVisa\tCCARD\t-500.00\nACCNT\tLoan\tLTLIAB\t-8000.00\n"
                    "ACCNT\tCapital\tEQUITY\t-5000.00\nACCNT\tSales\tINC\t\nACCNT\tOffice\tEXP\t\n"
                    "!TRNS\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n!SPL\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n!ENDTRNS\n"
                    "TRNS\tDEPOSIT\t3/1/2024\tChecking\t5000.00\nSPL\tDEPOSIT\t3/1/2024\tLoan\t-5000.00\nENDTRNS\n"
                    "TRNS\tCREDIT CARD\t3/5/2024\tVisa\t-100.00\nSPL\tCREDIT CARD\t3/5/2024\tOffice\t100.00\nENDTRNS\n"
                    "TRNS\tDEPOSIT\t3/9/2024\tChecking\t2100.00\nSPL\tDEPOSIT\t3/9/2024\tCapital\t-2100.00\nENDTRNS\n"
                    "TRNS\tDEPOSIT\t3/12/2024\tChecking\t800.00\nSPL\tDEPOSIT\t3/12/2024\tSales\t-800.00\nENDTRNS\n");
        // The accounts come first, so that the openings are set by the list and no picker is
        // needed for the entries.
        ValueText::importQuickBooksFile(path, QStringLiteral("accounts"));
        ValueText::importQuickBooksFile(path, QString());
        settle();
        QCOMPARE(m_picked, 0);
        const QHash<QString, QString> sheet = balanceSheet(QDate(2024, 12, 31));
        // Assets are 17,900 + 3,500 = 21,400. Liabilities are 600 + 13,000 = 13,600, and equity is
        // 7,100 + 700 = 7,800, together 21,400 again. Checking itself is 10,000 + 5,000 + 2,100 +
        // 800.
        const QHash<QString, QString> expected{{"Checking", "17,900.00"},     {"Deposits", "3,500.00"},
                                               {"Visa", "600.00"},            {"Loan", "13,000.00"},
                                               {"Capital", "7,100.00"},       {"TOTAL ASSETS", "21,400.00"},
                                               {"TOTAL LIABILITIES", "13,600.00"}, {"Retained Earnings", "700.00"},
                                               {"TOTAL EQUITY", "7,800.00"}};
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QCOMPARE(sheet.value(it.key(), QStringLiteral("<none>")), it.value());
    }

    // What the file marks as posting nothing stays out of the books, and the summary says how
    // much and why: an estimate or a purchase order (by its TRNSTYPE, the account list naming its
    // account or not), a row on an account listed as NONPOSTING; and a split line naming no
    // account and no amount stores no row. No account is asked for or made for any of them;
    // the deposit beside them is imported.
    void iifEntriesThatPostNothing_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("transactions");
        QTest::addColumn<QStringList>("moves");
        QTest::addColumn<QString>("summary");
        // Only the list's data lines; the test puts the ACCNT header in front, also where no list
        // follows.
        const QByteArray list = "ACCNT\tEstimates\tNONPOSTING\nACCNT\tPurchase Orders\tNONPOSTING\n";
        const QStringList deposit{"Sales>Checking 100.00"};
        QTest::newRow("an estimate on a NONPOSTING account")
            << list << QByteArray("TRNS\tESTIMATE\t3/2/2024\tEstimates\t50.00\nSPL\tESTIMATE\t3/2/2024\tSales\t-50.00\nENDTRNS\n")
            << deposit
            << "1 transaction left out (1 ESTIMATE): estimates and purchase orders do not post to the books.";
        // The kind is matched with blanks around it and in small letters. Without a list these
        // account names are unknown, and a picker would open for them if the entries were not set
        // aside before names are looked up.
        QTest::newRow("purchase orders, no account list")
            << QByteArray()
            << QByteArray("TRNS\tPURCHORD\t3/2/2024\tPurchase Orders\t-75.00\nSPL\tPURCHORD\t3/2/2024\tSupplies\t75.00\n"
                          "ENDTRNS\nTRNS\t purchord \t3/3/2024\tOrders\t-5.00\nSPL\tPURCHORD\t3/3/2024\tSupplies\t5.00\n"
                          "ENDTRNS\n")
            << deposit
            << "2 transactions left out (2 PURCHORD): estimates and purchase orders do not post to the books.";
        // The entry's kind does post, but its head account doesn't. Each split line would have
        // been a row against that head, so both are counted as left out.
        QTest::newRow("a journal on a NONPOSTING account")
            << list
            << QByteArray("TRNS\tGENERAL JOURNAL\t3/2/2024\testimates\t50.00\nSPL\tGENERAL JOURNAL\t3/2/2024\tSales\t-30.00\n"
                          "SPL\tGENERAL JOURNAL\t3/2/2024\tSales\t-20.00\nENDTRNS\n")
            << deposit
            << "2 rows left out: they are on accounts of type \"NONPOSTING\", which do not post to the books.";
        // Here only one split line is on such an account. The other is still imported and, being
        // alone, becomes a plain row.
        QTest::newRow("a split line on a NONPOSTING account")
            << list
            << QByteArray("TRNS\tGENERAL JOURNAL\t3/2/2024\tChecking\t80.00\nSPL\tGENERAL JOURNAL\t3/2/2024\tSales\t-60.00\n"
                          "SPL\tGENERAL JOURNAL\t3/2/2024\tPurchase Orders\t-20.00\nENDTRNS\n")
            << QStringList{"Sales>Checking 100.00", "Sales>Checking 60.00"}
            << "1 row left out: it is on an account of type \"NONPOSTING\", which does not post to the books.";
        // The empty split line is the tenth of the file: four header lines, three of the deposit,
        // then the third line of the second entry. It is named by its number, as it has no text to
        // go by.
        QTest::newRow("an empty split line")
            << QByteArray()
            << QByteArray("TRNS\tDEPOSIT\t3/2/2024\tChecking\t40.00\nSPL\tDEPOSIT\t3/2/2024\tSales\t-40.00\n"
                          "SPL\tDEPOSIT\t3/2/2024\t\t\nENDTRNS\n")
            << QStringList{"Sales>Checking 100.00", "Sales>Checking 40.00"}
            << "1 empty split line (SPL) left out (line 10): it names no account and no amount.";
    }
    void iifEntriesThatPostNothing()
    {
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, transactions);
        QFETCH(QStringList, moves);
        QFETCH(QString, summary);
        Fixture::addAccount(QStringLiteral("Checking"), 0);
        Fixture::addAccount(QStringLiteral("Sales"), 3);
        Fixture::addAccount(QStringLiteral("Supplies"), 4);
        // Counted after the three accounts are added, so any account made on the way shows as a
        // difference.
        const qint64 accounts = Fixture::count("SELECT COUNT(*) FROM Accounts");
        const QByteArray bytes = "!ACCNT\tNAME\tACCNTTYPE\n" + list +
                                 "!TRNS\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n!SPL\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n!ENDTRNS\n"
                                 "TRNS\tDEPOSIT\t3/1/2024\tChecking\t100.00\nSPL\tDEPOSIT\t3/1/2024\tSales\t-100.00\nENDTRNS\n" +
                                 transactions;
        ValueText::importQuickBooksFile(writeFile(".iif", bytes), QString());
        settle();
        QCOMPARE(m_pickedNames, QStringList());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), accounts);
        QCOMPARE(moneyMoves(), moves);
        // No stored row belongs to a split. An entry that lost one of its two split lines must not
        // keep the marks of one.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE TransactionAttachedTo <> 0"), 0);
        const QString said = TestEnv::prompter().lastMessage();
        // One stored move means that only the deposit came through, two that the entry beside it
        // did so in part. The deposit is in the file to show that setting one entry aside doesn't
        // stop the others.
        QVERIFY2(said.startsWith(moves.size() == 1 ? QStringLiteral("Imported 1 transaction (1 row).")
                                                    : QStringLiteral("Imported 2 transactions (2 rows).")),
                 qPrintable(said));
        // The remark has to be a whole line of the message, so a longer or joined text doesn't
        // pass.
        QVERIFY2(said.split(QLatin1Char('\n')).contains(summary), qPrintable(said));
    }

    // ---- QIF ----

    void qifPlainAndSplit()
    {
        const qint64 target = Fixture::addAccount("Checking", 0);
        const qint64 util = Fixture::addAccount("Utilities", 4);
        const qint64 food = Fixture::addAccount("Food", 4);
        const qint64 fun = Fixture::addAccount("Fun", 4);
        // Starts at 0 so that a picker that was never called can't pass for one called with the
        // expected 3.
        qint64 askedMode = 0;
        Globals::openers().pickImportAccount = [&](qint64 mode) {
            askedMode = mode;
            return target;
        };
        // Two categories are to be passed over, then three records follow: a payment, a deposit
        // and a split. The split's parts of 10, 20 and 30 add up to its 60. The amounts come with
        // and without a dollar sign, and one date has a blank after its code letter.
        const QString path = writeFile(".QIF", "!Type:Cat\nNFood\nDExpense\n^\nNUtilities\n^\n"
                                               "!Type:Bank\n"
                                               "D1/25'05\nT-$45.00\nPPower Co\nLUtilities\n^\n"
                                               "D 1/26/05\nT$45.00\nLFood\n^\n"
                                               "D1/27/05\nT-60\nPMarket\nSFood\n$-10\nEbread\nSFun\n$-20\nSFood\n$-30\nEcake\n^\n");
        ValueText::importQIFFile(path);
        settle();
        QCOMPARE(askedMode, 3);
        // One row each for the two plain records and three for the split.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 5);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE AccountTo = ?", {target}), 5);
        // The file's own account is the To side of each row, so the amount keeps the sign the file
        // gives: a payment of 45.00 is stored as -45.
        QCOMPARE(Fixture::value("SELECT Amount FROM Transactions WHERE AccountFrom = ?", {util}).toDouble(), -45.0);
        QCOMPARE(Fixture::value("SELECT DateCreated FROM Transactions WHERE AccountFrom = ?", {util}).toString(),
                 QStringLiteral("2005-01-25 00:00:00"));
        // Food has a plain row and two split rows; the condition on TransactionAttachedTo picks
        // the plain one.
        QCOMPARE(Fixture::value("SELECT Amount FROM Transactions WHERE AccountFrom = ? AND TransactionAttachedTo = 0",
                                {food})
                     .toDouble(),
                 45.0);
        // The first split line becomes the row with -2, and the two others carry its ID, the same
        // scheme as for IIF.
        const qint64 bread = Fixture::count("SELECT ID FROM Transactions WHERE Memo = 'bread'");
        QCOMPARE(Fixture::transactionColumn(bread, "TransactionAttachedTo").toLongLong(), -2);
        // An E line belongs to the S line before it: the second S has no E, so its row has no memo.
        QCOMPARE(Fixture::count("SELECT AccountFrom FROM Transactions WHERE Memo = 'cake'"), food);
        QCOMPARE(Fixture::value("SELECT Amount FROM Transactions WHERE Memo = 'cake'").toDouble(), -30.0);
        QCOMPARE(Fixture::value("SELECT Memo FROM Transactions WHERE AccountFrom = ?", {fun}).toString(), QString());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE TransactionAttachedTo = ?", {bread}), 2);
        // One of the three records has no payee, and no person is made for it.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), 2); // Power Co and Market
        // What was written, and the category list left out, said in one message.
        QCOMPARE(TestEnv::prompter().messages().size(), 1);
        QVERIFY2(TestEnv::prompter().lastMessage().startsWith(
                     QStringLiteral("Imported 3 transactions (5 rows).\n2 people were added for payees not on file.\n"
                                    "2 records left out (2 categories): only the transactions")),
                 qPrintable(TestEnv::prompter().lastMessage()));
    }

    // A French bank's file: each split's memo stays on its own row ("Disquettes" on the -75.00
    // row), and N lines that are numbers are the check numbers.
    void qifSplitMemosAndCheckNumbers()
    {
        const qint64 target = Fixture::addAccount("Compte courant", 0);
        const qint64 supplies = Fixture::addAccount("Fournitures", 4);
        const qint64 computing = Fixture::addAccount("Informatique", 4);
        Globals::openers().pickImportAccount = [&](qint64) { return target; };
        // A file from disk with accented letters, so that reading bytes, finding accounts by name
        // and storing memos are tested together.
        ValueText::importQIFFile(fixture("split-memos.qif"));
        settle();
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Imported 3 transactions (5 rows).\n"
                                                                   "3 people were added for payees not on file."));
        // A split record's own memo (M) stays with it: the first row's memo where its split
        // line has none (E), and the transaction's notes.
        struct Row {
            const char* date;
            qint64 from;
            double amount;
            const char* memo;
            qint64 check;
            const char* notes;
        };
        // The first record's split line has no memo of its own and takes that of the record, while
        // the third row keeps "Classeurs" although its record has a memo too. The check number
        // goes on the second row of a split as well.
        const Row rows[] = {{"2024-02-25", supplies, -68.0, "Rentr\u00e9e des classes", 1042, "Rentr\u00e9e des classes"},
                            {"2024-02-25", computing, -75.0, "Disquettes", 1042, ""},
                            {"2024-02-26", supplies, -12.0, "Classeurs", 1043, "Facture 88"},
                            {"2024-02-26", computing, -18.0, "Cartouches", 1043, ""},
                            {"2024-02-27", supplies, -40.0, "", 0, ""}};
        SQLite::Statement q(Db::conn(), "SELECT DateCreated, AccountFrom, Amount, Memo, CheckNumber, AccountTo, "
                                        "ExtraNotes FROM Transactions ORDER BY ID");
        for (const Row& r : rows) {
            QVERIFY(q.executeStep());
            QCOMPARE(Db::readText(q.getColumn(0)).left(10), QString::fromLatin1(r.date));
            QCOMPARE(q.getColumn(1).getInt64(), r.from);
            QCOMPARE(q.getColumn(2).getDouble(), r.amount);
            QCOMPARE(Db::readText(q.getColumn(3)), QString::fromUtf8(r.memo));
            QCOMPARE(q.getColumn(4).getInt64(), r.check); // "ATM" is no check number: none stored
            QCOMPARE(q.getColumn(5).getInt64(), target);
            QCOMPARE(Db::readText(q.getColumn(6)), QString::fromUtf8(r.notes));
        }
        // A further row would mean that a split line was stored twice or the whole amount was
        // stored besides its parts.
        QVERIFY(!q.executeStep());
    }

    // A split amount or memo before any S line of its record belongs to no split line: the
    // file is refused with the line named, never written with the value dropped.
    void qifSplitValuesBeforeAnySplit_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("problem");
        // Behind the section line the record starts on the second line of the file, so the stray
        // value is on the fourth. A split line follows later in this record, and the memo must not
        // be handed on to it.
        QTest::newRow("memo") << QByteArray("D1/13'20\nT-5\nEearly\nSFood\n$-5\n^\n")
                              << "line 4: the split memo (E) comes before any split category (S) line of its record";
        QTest::newRow("amount, no S at all") << QByteArray("D1/13'20\nT-5\n$-5\n^\n")
                                             << "line 4: the split amount ($) comes before any split category (S) line of its record";
    }
    void qifSplitValuesBeforeAnySplit()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, problem);
        const ImportQIF::Result r = ImportQIF::parse("!Type:Bank\n" + record);
        QCOMPARE(ImportFileText::problemsText(r.problems), problem);
    }

    // Every kind of section the import passes over is counted in its result, by kind.
    void qifSkippedSectionsCounted()
    {
        const qint64 target = Fixture::addAccount("Checking", 0);
        Fixture::addAccount("Food", 4);
        Globals::openers().pickImportAccount = [&](qint64) { return target; };
        // Six records are passed over: one account, two prices, one tag and two categories. The
        // last category has no closing mark and is still counted; in a section that is imported,
        // the same gap makes the file be refused. The option and clear lines are switches, not
        // records, and are not counted.
        ValueText::importQIFFile(writeFile(".qif", "!Option:AutoSwitch\n!Account\nNChecking\nTBank\n^\n!Clear:AutoSwitch\n"
                                                   "!Type:Bank\nD1/13'20\nT-1\nLFood\n^\n"
                                                   "!Type:Prices\n\"ACME\",12.50,\" 1/13'20\"\n^\n\"ACME\",12.75,\" 1/14'20\"\n^\n"
                                                   "!Type:Tag\nNurgent\n^\n"
                                                   "!Type:Invst\nD1/13/20\nNBuy\nYACME\nT100\n^\n"
                                                   "!Type:Cat\nNFood\nE\n^\nNRent\n")); // the last record without ^
        QCOMPARE(TestEnv::prompter().lastMessage(),
                 QStringLiteral("Imported 1 transaction (1 row).\n"
                                "6 records left out (1 account, 2 prices, 1 record of \"!Type:Tag\", 2 categories): only "
                                "the transactions of bank, cash, credit card and other asset or liability sections are "
                                "imported.\n1 investment record left out: this program keeps no investment accounts."));
    }

    // A file of 1997 written "12/31/97" stays in 1997; "1/2'04" is 2004; a day-first file is
    // read day first without a question.
    void qifCenturiesAndDayFirst()
    {
        const qint64 target = Fixture::addAccount("Checking", 0);
        Fixture::addAccount("Food", 4);
        Globals::openers().pickImportAccount = [&](qint64) { return target; };
        // Each date in the file takes its century from its own separator. Both are read month
        // first, since 31 can't be a month.
        ValueText::importQIFFile(writeFile(".qif", "!Type:Bank\nD12/31/97\nT-1\nLFood\n^\nD1/2'04\nT-2\nLFood\n^\n"));
        QCOMPARE(Fixture::value("SELECT DateCreated FROM Transactions WHERE Amount = -1").toString(),
                 QStringLiteral("1997-12-31 00:00:00"));
        QCOMPARE(Fixture::value("SELECT DateCreated FROM Transactions WHERE Amount = -2").toString(),
                 QStringLiteral("2004-01-02 00:00:00"));
        // Clears the first summary, so that the count of messages at the end speaks only of the
        // second file.
        TestEnv::prompter().reset();
        // The first record, with 25 in front, fixes the order for the file, so 03/04/2021 in the
        // second is the third of April. Judged alone, that date would have called for a question.
        ValueText::importQIFFile(writeFile(".qif", "!Type:Bank\nD25/12/2020\nT-3\nLFood\n^\nD03/04/2021\nT-4\nLFood\n^\n"));
        QCOMPARE(Fixture::value("SELECT DateCreated FROM Transactions WHERE Amount = -4").toString(),
                 QStringLiteral("2021-04-03 00:00:00"));
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Imported 2 transactions")));
        QCOMPARE(TestEnv::prompter().messages().size(), 1); // no question: only day-first reads every date
    }

    // "03/04/2025" alone never takes an order silently: the question shows both days, and the
    // answer decides; Cancel writes nothing.
    void qifAmbiguousDatesAsk()
    {
        const qint64 target = Fixture::addAccount("Checking", 0);
        Fixture::addAccount("Food", 4);
        Globals::openers().pickImportAccount = [&](qint64) { return target; };
        const QString path = writeFile(".qif", "!Type:Bank\nD03/04/2025\nT-5\nLFood\n^\n");
        // Taken after the accounts are added, so that the comparison covers the import alone.
        const QString before = snapshot();
        // No answer is scripted, and the prompter then takes the question as cancelled.
        ValueText::importQIFFile(path);
        QCOMPARE(snapshot(), before);
        // One request in all: cancelling ends the import without a second window that says so.
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        const Prompter::Request q = TestEnv::prompter().asked.first();
        QCOMPARE(q.message, QStringLiteral("In which order does this file write its dates?"));
        QVERIFY2(q.explanation.contains(QStringLiteral("March 4, 2025")) && q.explanation.contains(QStringLiteral("April 3, 2025")),
                 qPrintable(q.explanation));
        QCOMPARE(q.buttons.value(q.defaultIndex), QStringLiteral("Cancel")); // Return imports nothing
        // Only the orders in which every date reads: "03/04/2025" has no year-month-day reading.
        QCOMPARE(q.buttons, (QStringList{"Month/Day/Year", "Day/Month/Year", "Cancel"}));
        QCOMPARE(q.buttons.value(q.cancelIndex), QStringLiteral("Cancel"));
        TestEnv::prompter().reset();
        // The same file once more, now with an answer: 03/04/2025 is stored as the third of April,
        // where the preferred order would have given the fourth of March.
        TestEnv::prompter().answers = QStringList{"Day/Month/Year"};
        ValueText::importQIFFile(path);
        QCOMPARE(Fixture::value("SELECT DateCreated FROM Transactions").toString(), QStringLiteral("2025-04-03 00:00:00"));
    }

    // A new company's bank account starts today: imported history before that day would not
    // count in its balance, so the import offers to move the start date to the first row.
    void startDateOfferedBeforeWriting_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("startAfter");
        QTest::addColumn<int>("rows");
        // Both answers that go on store the two rows; only the start date differs between them.
        // Cancel has to leave the rows and the start date alone.
        QTest::newRow("move") << "Move Start Dates" << "2020-01-13 00:00:00" << 2;
        QTest::newRow("keep") << "Keep Start Dates" << "2026-01-15 00:00:00" << 2;
        QTest::newRow("cancel") << "Cancel" << "2026-01-15 00:00:00" << 0;
    }
    void startDateOfferedBeforeWriting()
    {
        QFETCH(QString, answer);
        QFETCH(QString, startAfter);
        QFETCH(int, rows);
        const qint64 target = Fixture::addAccount("Checking", 0, {{"StartDate", "2026-01-15 00:00:00"}});
        Fixture::addAccount("Food", 4);
        Globals::openers().pickImportAccount = [&](qint64) { return target; };
        TestEnv::prompter().answers = QStringList{answer};
        // The earlier date stands in the second record. The offer has to name the earliest day of
        // the file, 1/13, not that of the first record.
        ValueText::importQIFFile(writeFile(".qif", "!Type:Bank\nD2/20'20\nT-1\nLFood\n^\nD1/13'20\nT-2\nLFood\n^\n"));
        settle();
        // The first request is the question; the summary that may follow it is not looked at here.
        const Prompter::Request q = TestEnv::prompter().asked.value(0);
        QCOMPARE(q.message, QStringLiteral("Some imported rows are dated before the start date of their account."));
        // The explanation shows both days, the account's present start and the first row's date,
        // so that the user can judge the change.
        QVERIFY2(q.explanation.contains(QStringLiteral("Checking: 1/15/2026")) &&
                     q.explanation.contains(QStringLiteral("1/13/2020")),
                 qPrintable(q.explanation));
        QCOMPARE(Fixture::accountColumn(target, "StartDate").toString(), startAfter);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), rows);
    }

    // A moved start date makes rows count that counted nowhere, also rows already on file and
    // in other fiscal years than the imported ones: every year's figures follow.
    void movedStartDateRecalculatesEveryYear_data()
    {
        QTest::addColumn<QString>("qif");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<double>("opening2026");
        // the rows of 2025 and 2026 on file count now, in the opening of 2026 too
        QTest::newRow("imported rows in an earlier year") << "D1/13'20\nT-2\nLFood\n^\nD2/20'20\nT-1\nLFood\n^\n"
                                                          << "147.00" << 127.0;
        // the row of 2026 before the old start date counts now; that of 2025 still does not
        QTest::newRow("imported rows in the last year") << "D1/13'26\nT-1\nLFood\n^\n" << "119.00" << 100.0;
    }
    void movedStartDateRecalculatesEveryYear()
    {
        QFETCH(QString, qif);
        QFETCH(QString, balance);
        QFETCH(double, opening2026);
        // The years between are needed for opening figures to exist that could be out of date;
        // with one fiscal year the test would prove nothing about the others.
        Fixture::setFiscalYears({2020, 2026});
        const qint64 target =
            Fixture::addAccount("Checking", 0, {{"StartDate", "2026-03-01 00:00:00"}, {"StartingBalance", 100}});
        const qint64 income = Fixture::addAccount("Sales", 3);
        Fixture::addAccount("Food", 4);
        // Both rows on file lie before the start date of March 2026, so they are in the register
        // without being in the balance.
        Fixture::addTransaction(income, target, 30, "2025-06-01 00:00:00", {{"FiscalYear", 2025}});
        Fixture::addTransaction(income, target, 20, "2026-02-01 00:00:00", {{"FiscalYear", 2026}});
        // figures as they stand before the import: only the starting balance counts
        Globals::recalculateAccountBalance(target, -2, false);
        settle();
        QCOMPARE(AccountInfo(target).balanceText({}, QString()), QStringLiteral("100.00"));
        Globals::openers().pickImportAccount = [&](qint64) { return target; };
        TestEnv::prompter().answers = QStringList{QStringLiteral("Move Start Dates")};
        ValueText::importQIFFile(writeFile(".qif", (QStringLiteral("!Type:Bank\n") + qif).toUtf8()));
        settle();
        QCOMPARE(TestEnv::prompter().asked.value(0).message,
                 QStringLiteral("Some imported rows are dated before the start date of their account."));
        // The balance worked out now and the one stored with the account are both compared, since
        // the second could lag behind when only some years are recalculated.
        QCOMPARE(AccountInfo(target).balanceText({}, QString()), balance);
        QCOMPARE(Fixture::accountColumn(target, "CurrentBalance").toDouble(), balance.toDouble());
        QCOMPARE(FiscalYearSplit::yearStartBalanceFromText(Fixture::accountColumn(target, "YearStartBalances").toString(),
                                                           2026),
                 opening2026);
    }

    // A QIF file's first record may give the exported account's opening balance: payee
    // "Opening Balance", category the account itself in square brackets.
    void qifOpeningRecord_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("account"); // of the opening; empty: the file gives none
        // Amount, payee and bracketed account are what makes the record an opening; the rows below
        // each change one of them or its place in the file.
        const QByteArray opening = "D1/13'26\nT100\nPOpening Balance\nL[Checking]\n^\n";
        const QByteArray payment = "D1/15'26\nT-5\nPGrocer\nLFood\n^\n";
        QTest::newRow("first record") << "!Type:Bank\n" + opening + payment << "Checking";
        // Payee and account are compared without regard to case and blanks, yet the name is given
        // back as the file writes it, in small letters.
        QTest::newRow("letter case and blanks")
            << QByteArray("!Type:Bank\nD1/13'26\nT100\nPOPENING BALANCE \nL [checking] \n^\n") << "checking";
        // The file has two account sections. The first, between the switch lines, lists the
        // accounts of the program that wrote it; the second, right before the records, names the
        // one they belong to, and that one is compared.
        QTest::newRow("the account the file names")
            << "!Option:AutoSwitch\n!Account\nNChecking\nTBank\n^\nNSavings\nTBank\n^\n!Clear:AutoSwitch\n"
               "!Account\nNChecking\nTBank\n^\n!Type:Bank\n" + opening
            << "Checking";
        // The list names only Savings, which doesn't contradict Checking, since a list doesn't say
        // whose records follow.
        QTest::newRow("an account list names no exported account")
            << "!Option:AutoSwitch\n!Account\nNSavings\nTBank\n^\n!Clear:AutoSwitch\n!Type:Bank\n" + opening
            << "Checking";
        // Without the switch lines the same section names the exported account. It is Savings, so
        // a record on [Checking] moves money between the two and is no opening.
        QTest::newRow("another account than the file's: a transfer")
            << "!Account\nNSavings\nTBank\n^\n!Type:Bank\n" + opening << "";
        QTest::newRow("not the first record") << "!Type:Bank\n" + payment + opening << "";
        QTest::newRow("another payee")
            << QByteArray("!Type:Bank\nD1/13'26\nT100\nPBank\nL[Checking]\n^\n") << "";
        QTest::newRow("a category, not an account")
            << QByteArray("!Type:Bank\nD1/13'26\nT100\nPOpening Balance\nLEquity\n^\n") << "";
        // A record with split lines has more than one other side, so it is kept as a transaction
        // even if the text on top looks like an opening.
        QTest::newRow("split")
            << QByteArray("!Type:Bank\nD1/13'26\nT100\nPOpening Balance\nL[Checking]\nS[Checking]\n$100\n^\n")
            << "";
    }
    void qifOpeningRecord()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, account);
        const ImportQIF::Result parsed = ImportQIF::parse(file);
        // Ruled out first, because a file with problems could lack an opening for quite another
        // reason.
        QVERIFY(parsed.problems.isEmpty());
        const std::optional<ImportQIF::Opening> opening = ImportQIF::openingBalance(parsed);
        QCOMPARE(opening.has_value(), !account.isEmpty());
        if (opening) {
            QCOMPARE(opening->accountName, account);
            QCOMPARE(opening->date, QDate(2026, 1, 13));
            QCOMPARE(opening->amount, 100.0);
        }
        // The opening record names no account to ask for and makes no row.
        QCOMPARE(ImportFilePost::rowCount(parsed), qint64(parsed.records.size()) - (opening ? 1 : 0));
        // The target would otherwise be asked for as if it were an unknown category. The loop
        // looks at the names the import would ask for and allows no spelling of it.
        if (opening)
            for (const ImportFilePost::AccountUse& use : ImportFilePost::accountUses(parsed))
                QVERIFY2(!use.name.contains(QStringLiteral("checking"), Qt::CaseInsensitive), qPrintable(use.name));
    }

    // The opening record gives the target account its starting balance and start date in place
    // of a row; asked first where that replaces what the account holds. Money moved to another
    // account ("[Savings]") stays a transfer row.
    void qifOpeningBalance_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("startDate"); // stored before; empty: none
        QTest::addColumn<double>("startingBalance");
        QTest::addColumn<bool>("rowBefore");    // a deposit of 100.00 on 12/15/2025 on file
        QTest::addColumn<QString>("answer");    // empty: nothing asked
        QTest::addColumn<QString>("why");       // in the question
        QTest::addColumn<QString>("startAfter");
        QTest::addColumn<double>("balanceAfter");
        QTest::addColumn<QStringList>("moves");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("summary"); // a line of it; empty: no message
        // The amount is grouped and the cleared mark stands between amount and payee, as in real
        // exports, so the record is recognised among other fields.
        const QByteArray opening = "D1/13'26\nT1,234.56\nCX\nPOpening Balance\nL[Checking]\n^\n";
        const QByteArray payment = "D1/15'26\nT-50.00\nPGrocer\nLFood\n^\n";
        const QByteArray bank = "!Type:Bank\n" + opening + payment;
        const QString set = "Checking starts with the file's opening balance: 1,234.56 on 1/13/2026 (its starting "
                            "balance and start date).";
        const QString jan13 = "2026-01-13 00:00:00";
        const QString dec1 = "2025-12-01 00:00:00";
        const QStringList food{"Checking>Food 50.00"};
        // 1,234.56 - 50.00 - 200.00 = 984.56. The last record has the opening's payee too, but it
        // isn't the first and names another account, so it stays a transfer.
        QTest::newRow("new account, money moved to savings")
            << "!Type:Bank\n" + opening + payment + "D1/16'26\nT-200.00\nPOpening Balance\nL[Savings]\n^\n"
            << "Checking" << 0LL << "" << 0.0 << false << "" << "" << jan13 << 1234.56
            << QStringList{"Checking>Food 50.00", "Checking>Savings 200.00"} << "984.56" << set;
        QTest::newRow("the account the file names")
            << "!Option:AutoSwitch\n!Account\nNChecking\nTBank\n^\nNSavings\nTBank\n^\n!Clear:AutoSwitch\n"
               "!Account\nNChecking\nTBank\n^\n" + bank
            << "Checking" << 0LL << "" << 0.0 << false << "" << "" << jan13 << 1234.56 << food << "1,184.56" << set;
        // The old 500.00 is replaced, not added to: 1,234.56 - 50.00 = 1,184.56. The question
        // names the balance that would be lost and its start date.
        QTest::newRow("a starting balance on file: Replace")
            << bank << "Checking" << 0LL << dec1 << 500.0 << false << "Replace Starting Balance"
            << "Checking has a starting balance of 500.00 (start date 12/1/2025)." << jan13 << 1234.56 << food
            << "1,184.56" << set;
        // The records are imported all the same, on top of the old figures: 500.00 - 50.00 =
        // 450.00. The summary says what was left out, so that the user can enter it by hand.
        QTest::newRow("a starting balance on file: Keep")
            << bank << "Checking" << 0LL << dec1 << 500.0 << false << "Keep Starting Balance"
            << "Checking has a starting balance of 500.00 (start date 12/1/2025)." << dec1 << 500.0 << food
            << "450.00"
            << "The file's opening balance (1,234.56 on 1/13/2026) was left out: Checking keeps its starting "
               "balance and start date.";
        QTest::newRow("a starting balance on file: Cancel")
            << bank << "Checking" << 0LL << dec1 << 500.0 << false << "Cancel"
            << "Checking has a starting balance of 500.00 (start date 12/1/2025)." << dec1 << 500.0 << QStringList{}
            << "500.00" << "";
        // There is no starting balance to lose here, but the deposit of December would drop out
        // with the new start date. The row stays on file, as the moves show, and no longer counts:
        // the balance is 1,184.56 and not 100.00 more.
        QTest::newRow("rows before its day: Replace")
            << bank << "Checking" << 0LL << dec1 << 0.0 << true << "Replace Starting Balance"
            << "1 transaction of Checking is dated before 1/13/2026: it would no longer count in its balance." << jan13
            << 1234.56 << QStringList{"Checking>Food 50.00", "Sales>Checking 100.00"} << "1,184.56" << set;
        // A card's balance is what is owed, so -500.00 in the file becomes a starting balance of
        // 500.00, and a purchase of 20.00 raises it to 520.00.
        QTest::newRow("a credit card owes what the file gives negative")
            << QByteArray("!Type:CCard\nD1/13'26\nT-500.00\nPOpening Balance\nL[Visa]\n^\n"
                          "D1/15'26\nT-20.00\nPGrocer\nLFood\n^\n")
            << "Visa" << 2LL << "" << 0.0 << false << "" << "" << jan13 << 500.0 << QStringList{"Visa>Food 20.00"}
            << "520.00"
            << "Visa starts with the file's opening balance: 500.00 on 1/13/2026 (its starting balance and start date).";
        // The type is judged before anything is asked, so no question appears. The expected
        // balance is empty, which here means that it isn't compared.
        QTest::newRow("an expense account has no starting balance")
            << bank << "Groceries" << 4LL << "" << 0.0 << false << "" << "" << "" << 0.0
            << QStringList{"Groceries>Food 50.00"} << ""
            << "The file's opening balance (1,234.56 on 1/13/2026) was left out: Groceries is an income or expense "
               "account, which has no starting balance.";
    }
    void qifOpeningBalance()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, name);
        QFETCH(qint64, type);
        QFETCH(QString, startDate);
        QFETCH(double, startingBalance);
        QFETCH(bool, rowBefore);
        QFETCH(QString, answer);
        QFETCH(QString, why);
        QFETCH(QString, startAfter);
        QFETCH(double, balanceAfter);
        QFETCH(QStringList, moves);
        QFETCH(QString, balance);
        QFETCH(QString, summary);
        Fixture::Columns columns{{"StartingBalance", startingBalance}};
        // The column is left out when the row has no date; an empty text in its place would be a
        // stored value, not a missing one.
        if (!startDate.isEmpty())
            columns.append({"StartDate", startDate});
        const qint64 target = Fixture::addAccount(name, type, columns);
        Fixture::addAccount("Food", 4);
        const qint64 sales = Fixture::addAccount("Sales", 3);
        const qint64 savings = Fixture::addAccount("Savings", 0);
        if (rowBefore)
            Fixture::addTransaction(sales, target, 100, "2025-12-15 00:00:00", {{"FiscalYear", 2025}});
        // Brings the stored CurrentBalance in line with the columns set above, since the Cancel
        // row compares it after an import that recalculates nothing.
        Globals::recalculateAccountBalance(target, -2, false);
        settle();
        Globals::openers().pickImportAccount = [&](qint64) { return target; };
        // Only Savings is answered with an account. Other names are cancelled, and all are noted,
        // so a question about the file's own account is seen below.
        Globals::openers().pickAccountForName = [&](const QString& asked, const AccountForRow&) {
            m_pickedNames.append(asked);
            return asked.contains(QStringLiteral("Savings")) ? savings : qint64(-1);
        };
        const qint64 accountsBefore = Fixture::count("SELECT COUNT(*) FROM Accounts");
        const QString before = snapshot();
        // Left unset for rows that expect no question; the prompter would take an unexpected one
        // as cancelled, and the stored figures would then show it.
        if (!answer.isEmpty())
            TestEnv::prompter().answers = QStringList{answer};
        ValueText::importQIFFile(writeFile(".qif", file));
        settle();

        // A summary has a single button, so requests with more than one are the questions.
        QStringList questions;
        for (const Prompter::Request& r : TestEnv::prompter().asked)
            if (r.buttons.size() > 1)
                questions << r.message;
        if (answer.isEmpty()) {
            QCOMPARE(questions, QStringList());
        } else {
            // Cancel is both the default and the escape button, so a stray Return can't replace a
            // starting balance.
            const Prompter::Request& q = TestEnv::prompter().asked.first();
            QCOMPARE(q.message, QStringLiteral("The file gives Checking an opening balance of 1,234.56 on 1/13/2026."));
            QVERIFY2(q.explanation.contains(why), qPrintable(q.explanation));
            QCOMPARE(q.buttons, (QStringList{"Replace Starting Balance", "Keep Starting Balance", "Cancel"}));
            QCOMPARE(q.buttons.value(q.defaultIndex), QStringLiteral("Cancel"));
            QCOMPARE(q.buttons.value(q.cancelIndex), QStringLiteral("Cancel"));
        }
        // The names are joined so that a prompt that only contains the account's name is found as
        // well.
        QVERIFY2(!m_pickedNames.join(u'|').contains(QStringLiteral("Checking")), qPrintable(m_pickedNames.join(u'|')));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), accountsBefore); // no Income account made for it
        QCOMPARE(Fixture::accountColumn(target, "StartDate").toString(), startAfter);
        QCOMPARE(Fixture::accountColumn(target, "StartingBalance").toDouble(), balanceAfter);
        QCOMPARE(moneyMoves(), moves);
        if (!balance.isEmpty()) {
            QCOMPARE(AccountInfo(target).balanceText({}, QString()), balance);
            QCOMPARE(Fixture::accountColumn(target, "CurrentBalance").toDouble(), ValueText::readNumber(balance));
        }
        // An empty summary stands for the cancelled import, where the tables have to be unchanged
        // and the question is the only thing shown.
        if (summary.isEmpty()) {
            QCOMPARE(snapshot(), before);
            QCOMPARE(TestEnv::prompter().asked.size(), 1); // the question, and no word after it
        } else {
            QVERIFY2(TestEnv::prompter().lastMessage().split(u'\n').contains(summary),
                     qPrintable(TestEnv::prompter().lastMessage()));
        }
    }

    void qifInvestmentsNamed()
    {
        const qint64 target = Fixture::addAccount("Checking", 0);
        Fixture::addAccount("Food", 4);
        Globals::openers().pickImportAccount = [&](qint64) { return target; };
        // The investment section comes first in the file, so the reader has to skip it and still
        // take up the bank section that follows. Its one record is counted on its own, apart from
        // the other kinds left out.
        ValueText::importQIFFile(writeFile(".qif", "!Type:Invst\nD1/13/20\nNBuy\nYACME\nT100\n^\n"
                                                      "!Type:Bank\nD1/13/20\nT-1\nLFood\n^\n"));
        QCOMPARE(TestEnv::prompter().lastMessage(),
                 QStringLiteral("Imported 1 transaction (1 row).\n1 investment record left out: this program keeps no "
                                "investment accounts."));
    }

    void qifCancelledTargetWritesNothing()
    {
        Fixture::addAccount("Utilities", 4);
        // -1 is the cancelled choice of the account the file belongs to.
        Globals::openers().pickImportAccount = [](qint64) { return qint64(-1); };
        const QString before = snapshot();
        ValueText::importQIFFile(writeFile(".qif", "D1/1/20\nT5\nLUtilities\nPSomeone\n^\n"));
        QCOMPARE(snapshot(), before);
        // No message, since the user knows that he cancelled. The payee "Someone" would show in
        // the comparison above if people were added before the account is chosen.
        QCOMPARE(TestEnv::prompter().messages(), QStringList());
    }

    // ---- bad input ----

    void badFilesWriteNothing_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QString refused = QStringLiteral("The file cannot be imported, so nothing was imported.");
        // A valid head line on its own. It is put together with broken split lines, so that the
        // fault lies where the row's name says.
        const QByteArray tr = "TRNS\t7/1/2020\tChecking\n";
        QTest::newRow("unreadable date") << ".iif" << kHeader + "TRNS\t31/31/2020\tChecking\nSPL\t\tFood\t\t1\nENDTRNS\n" << refused;
        QTest::newRow("amount abc") << ".iif" << kHeader + tr + "SPL\t\tFood\t\tabc\nENDTRNS\n" << refused;
        QTest::newRow("SPL before TRNS") << ".iif" << kHeader + "SPL\t\tFood\t\t1\n" + tr + "SPL\t\tFood\t\t1\nENDTRNS\n" << refused;
        // the opening balance an account made for the name would start with
        QTest::newRow("listed opening balance abc")
            << ".iif" << "!ACCNT\tNAME\tACCNTTYPE\tOBAMOUNT\nACCNT\tSavings\tBANK\tabc\n" + kHeader + tr +
                             "SPL\t\tFood\t\t1\nENDTRNS\n"
            << refused;
        QTest::newRow("two TRNS") << ".iif" << kHeader + tr + "SPL\t\tFood\t\t1\n" + tr + "SPL\t\tFood\t\t2\nENDTRNS\n" << refused;
        // The first entry is complete and is not imported either: a file cut off in the middle is
        // refused as a whole, so that the full file can be imported later without doubled rows.
        QTest::newRow("no final ENDTRNS") << ".iif" << kHeader + tr + "SPL\t\tFood\t\t1\nENDTRNS\n" + tr + "SPL\t\tFood\t\t1\n" << refused;
        QTest::newRow("no final ^") << ".qif" << QByteArray("D1/1/20\nT1\nLFood\n^\nD1/20/20\nT2\n") << refused;
        QTest::newRow("qif amount abc") << ".qif" << QByteArray("D1/1/20\nTabc\n^\n") << refused;
        QTest::newRow("qif no date") << ".qif" << QByteArray("T1\nLFood\n^\n") << refused;
        // The length is given because the text holds a NUL byte, at which a plain literal would
        // end. The same goes for the eight bytes of the next row, where a valid UTF-16 mark is
        // followed by a NUL character.
        QTest::newRow("NUL bytes") << ".iif" << kHeader + QByteArray("TRNS\0\t1", 7) << "This file is not a text file and cannot be imported.";
        QTest::newRow("UTF-16 NUL character") << ".qif" << QByteArray("\xFF\xFE" "D\0" "\0\0" "\n\0", 8) << "This file is not a text file and cannot be imported.";
        // One byte more than the 1,048,576 that a line may hold. A file without line ends is thus
        // refused with a clear message.
        QTest::newRow("over-long line") << ".iif" << kHeader + QByteArray((1 << 20) + 1, 'x') + "\n" << refused;
        QTest::newRow("empty") << ".iif" << QByteArray() << "There is nothing to import in this file.";
        QTest::newRow("headers only") << ".iif" << kHeader << "There is nothing to import in this file.";
        // The contents would be fine for an IIF file; the ending alone refuses it, before it is
        // read as one.
        QTest::newRow("wrong ending") << ".iif.txt" << kHeader << "This file cannot be imported as an IIF file.";
    }
    void badFilesWriteNothing()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Fixture::addAccount("Checking", 0);
        Fixture::addAccount("Food", 4);
        // Any positive ID does for the QIF rows: the first account added is on file, and nothing
        // may be written to it.
        Globals::openers().pickImportAccount = [](qint64) { return qint64(1); };
        const QString before = snapshot();
        const QString path = writeFile(suffix, bytes);
        if (suffix == QLatin1String(".qif"))
            ValueText::importQIFFile(path);
        else
            ValueText::importQuickBooksFile(path, QString());
        settle();
        // Compared by its start, as the message goes on with the problems found. A missing message
        // reads as an empty text and fails.
        QVERIFY2(TestEnv::prompter().messages().value(0).startsWith(message),
                 qPrintable(TestEnv::prompter().messages().join('|')));
        QCOMPARE(snapshot(), before);
        // No recalculation either: it would be harmless here, but it would show that the import
        // went past the point of refusal.
        QCOMPARE(m_view.reloads, 0);
    }

    // A value that does not read, or lies outside the amounts and years a file may hold, is
    // reported with its line.
    void problemsNameTheirLines_data()
    {
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QByteArray>("amount");
        QTest::addColumn<QString>("problem");
        // The bad date is on the head line, the fourth of the file, and the bad amount on the
        // split line, the fifth. Numbers are counted from one with the headers included, as an
        // editor shows them.
        QTest::newRow("no such day") << QByteArray("31/31/2020") << QByteArray("1")
                                     << "line 4: the date 31/31/2020 cannot be read";
        QTest::newRow("year out of range") << QByteArray("1/5/1234") << QByteArray("1")
                                           << "line 4: the date 1/5/1234 cannot be read";
        QTest::newRow("three-digit year") << QByteArray("1/5/203") << QByteArray("1")
                                          << "line 4: the date 1/5/203 cannot be read";
        QTest::newRow("amount too large") << QByteArray("1/5/2020") << QByteArray("1,000,000,000.00")
                                          << "line 5: the amount \"1,000,000,000.00\" is too large";
        // 309 nines exceed the largest double, about 1.8e308, so a conversion overflows. This has
        // to end in the same message as an ordinary number over the limit, not in "cannot be
        // read".
        QTest::newRow("amount of 1e308 digits") << QByteArray("1/5/2020") << QByteArray(309, '9')
                                                << "line 5: the amount \"" + QString(309, QLatin1Char('9')) + "\" is too large";
        QTest::newRow("misplaced grouping") << QByteArray("1/5/2020") << QByteArray("1,2,3")
                                            << "line 5: the amount \"1,2,3\" cannot be read";
    }
    void problemsNameTheirLines()
    {
        QFETCH(QByteArray, date);
        QFETCH(QByteArray, amount);
        QFETCH(QString, problem);
        const ImportIIF::Result r = ImportIIF::parse(
            kHeader + "TRNS\t" + date + "\tChecking\nSPL\t\tFood\t\t" + amount + "\nENDTRNS\n", ImportIIF::Mode::Transactions);
        // One problem, not two: a bad value must not cause a second complaint about the same
        // entry.
        QCOMPARE(r.problems.size(), 1);
        QCOMPARE(ImportFileText::problemsText(r.problems), problem);
    }

    void failureRollsEverythingBack_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("trigger");
        QByteArray t;
        // Each entry brings a payee of its own, so people are added along with rows, and the
        // rollback has to take them back too.
        for (const char* memo : {"one", "two", "three", "four"})
            t += QByteArray("TRNS\t1/2/2021\tChecking\nSPL\t\tFood\tNew Person ") + memo + "\t1\t" + memo + "\nENDTRNS\n";
        // The trigger makes the third insert fail after two entries were written. RAISE(ABORT)
        // undoes only the statement itself, so the rows before it go away only if the import rolls
        // back its whole transaction.
        QTest::newRow("third transaction") << "" << kHeader + t
                                           << "CREATE TEMP TRIGGER f BEFORE INSERT ON main.Transactions WHEN "
                                              "NEW.Memo = 'three' BEGIN SELECT RAISE(ABORT, 'injected'); END";
        QTest::newRow("third account") << "accounts"
                                       << QByteArray("!ACCNT\tNAME\tACCNTTYPE\nACCNT\tFirst\tBANK\nACCNT\tSecond\tEXP\n"
                                                     "ACCNT\tThird\tINC\nACCNT\tFourth\tAR\n")
                                       << "CREATE TEMP TRIGGER f BEFORE INSERT ON main.Accounts WHEN "
                                          "NEW.Name = 'Third' BEGIN SELECT RAISE(ABORT, 'injected'); END";
    }
    void failureRollsEverythingBack()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, trigger);
        Fixture::addAccount("Checking", 0);
        Fixture::addAccount("Food", 4);
        const QString before = snapshot();
        // A TEMP trigger belongs to the connection that creates it, so it fires in the import
        // because that writes through the same connection. It has to be set after the accounts are
        // added and the snapshot is taken.
        Fixture::exec(trigger.toStdString());
        ValueText::importQuickBooksFile(writeFile(".iif", bytes), mode);
        settle();
        QCOMPARE(TestEnv::prompter().messages().size(), 1);
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        // Compares people, accounts and rows at once; a count of the transactions alone would miss
        // people left behind.
        QCOMPARE(snapshot(), before);
        QCOMPARE(m_view.reloads, 0);
        // An open write group after an error would block or swallow later writes, so it has to be
        // closed before the trigger is dropped below.
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
        // Dropped at the end, so that the rule can't reach into what follows on this connection.
        Fixture::exec("DROP TRIGGER temp.f");
    }

    void cancelWhileWriting()
    {
        Fixture::addAccount("Checking", 0);
        Fixture::addAccount("Food", 4);
        QByteArray t = kHeader;
        for (int i = 0; i < 10; ++i)
            t += "TRNS\t1/2/2021\tChecking\nSPL\t\tFood\tPayee " + QByteArray::number(i) + "\t1\nENDTRNS\n";
        const QString before = snapshot();
        // `held` tells the main thread that the writer has stopped, and `release` lets it go on.
        // Together they make the click fall in the middle of the writing, whatever the speed of
        // the machine.
        QSemaphore held, release;
        // Called before a row is written, away from the main thread: it blocks here while the
        // timer below goes on clicking. Stopping at row 3 leaves rows behind it and rows ahead, so
        // a cancelled import has something to undo.
        ImportFileWindows::beforeRowHook = [&](qint64 row) {
            if (row == 3) {
                held.release();
                release.acquire();
            }
        };
        bool clicked = false;
        QTimer poll;
        poll.setInterval(10);
        // The import call doesn't return until it is done, so the click has to come from a timer
        // running in its event loop. tryAcquire() never waits; a blocking call here would stop the
        // loop that has to draw the window.
        connect(&poll, &QTimer::timeout, this, [&] {
            if (clicked || !held.tryAcquire())
                return;
            // The progress window is made inside the import and not handed out, so it is found
            // among the top-level widgets, and it must be visible to count.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* p = qobject_cast<ImportProgressDialog*>(w);
                if (p && p->isVisible()) {
                    QTest::mouseClick(p->cancelButton, Qt::LeftButton);
                    clicked = true;
                }
            }
            // Released after the click, so that the writer finds the request as it goes on. It is
            // released even if no window was found, and the test then fails on `clicked` without
            // hanging.
            release.release();
        });
        poll.start();
        ValueText::importQuickBooksFile(writeFile(".iif", t), QString());
        poll.stop();
        settle();
        QVERIFY(clicked);
        // Says that nothing was imported, which the comparison of the tables then confirms for the
        // rows written before the click.
        QCOMPARE(TestEnv::prompter().messages(), QStringList{"The import was cancelled. Nothing was imported."});
        QCOMPARE(snapshot(), before);
        QCOMPARE(m_view.reloads, 0);
    }

    // While an import's write is under way, a register that loads lists none of its rows
    // (they are not committed yet) and lists them all once they are; saving a new account
    // meanwhile is refused at once with a message instead of waiting for the whole import.
    void viewsAndOtherWritesWaitForTheImport()
    {
        const qint64 checking = Fixture::addAccount("Checking", 0);
        Fixture::addAccount("Food", 4);
        QByteArray t = kHeader;
        for (int i = 0; i < 10; ++i)
            t += "TRNS\t1/2/2021\tChecking\nSPL\t\tFood\tPayee " + QByteArray::number(i) + "\t1\nENDTRNS\n";
        const qint64 accountsBefore = Fixture::count("SELECT COUNT(*) FROM Accounts");
        RegisterView list;
        list.resize(900, 500);
        list.show();
        // Counts the lines that belong to a stored transaction; a register may show other lines,
        // such as an empty one for entry, whose ID is not positive.
        auto listed = [&list] {
            int n = 0;
            for (int row = 0; row < list.listCount(); ++row)
                n += list.transactionIDAt(row) > 0 ? 1 : 0;
            return n;
        };
        QSemaphore held, release;
        // As in cancelWhileWriting(), the writer stops at row 3, but with a wait of at most ten
        // seconds, in case the main thread gets stuck in the save and never reaches the release.
        ImportFileWindows::beforeRowHook = [&](qint64 row) {
            if (row == 3) {
                held.release();
                release.tryAcquire(1, 10000); // the test fails rather than hangs without the fix
            }
        };
        QSignalSpy loadStarted(&list, &RegisterView::loadStarted);
        // The timer's handler goes through these once: it waits for the writer to stop, starts the
        // loading and the save, and looks at the list after a pause before it lets the writer go.
        enum { Waiting, Loading, Done } state = Waiting;
        QElapsedTimer loading;
        // -1 and the other starting values can't come from a run that took place, so a handler
        // that was never reached fails the checks below.
        qint64 saveMs = -1;
        bool saved = true;
        int listedWhileWriting = -1;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            // The state is tested first, so the semaphore is taken only once. All of this runs on
            // the main thread while the write transaction is open.
            if (state == Waiting && held.tryAcquire()) {
                // The register is asked to load in the middle of the write, when four or so of the
                // ten rows may already be in the open transaction.
                list.setUpForAccount(checking);
                list.loadAccount(checking, true, false);
                AccountWindow editor;
                editor.loadAccountTypes();
                editor.loadBlankAccount();
                editor.accountNameField()->setText(QStringLiteral("During Import"));
                QElapsedTimer save;
                save.start();
                // A balance the window computes meanwhile keeps nothing and asks nothing.
                AccountInfo(checking).calculateBalance(0, {}, {}, {}, false, QString(), -2);
                // Has to return false quickly. Waiting for the database here would block the main
                // thread, which is also the one that has to release the writer.
                saved = editor.saveAccount();
                saveMs = save.elapsed();
                loading.start();
                state = Loading;
            } else if (state == Loading && loading.elapsed() >= 400) {
                listedWhileWriting = listed();
                state = Done;
                release.release();
            }
        });
        poll.start();
        ValueText::importQuickBooksFile(writeFile(".iif", t), QString());
        poll.stop();
        settle();
        // Shows that the save was tried at all, before its time is judged.
        QVERIFY(saveMs >= 0);
        QVERIFY2(saveMs < 1000, qPrintable(QString::number(saveMs)));
        QCOMPARE(state, Done);
        QVERIFY(!saved);
        // Exactly one: the save is refused with this message, while the balance worked out just
        // before it says nothing.
        QCOMPARE(TestEnv::prompter().messages().count(Db::bulkWriteBusyMessage()), 1);
        QCOMPARE(listedWhileWriting, 0);
        // The load that was put off has to run by itself once the rows are committed; the test
        // doesn't ask for it a second time. All ten rows must appear, not just those written
        // before the pause.
        QTRY_COMPARE_WITH_TIMEOUT(listed(), 10, 5000);
        // The refused account was not stored later either, say by a save that had been queued.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), accountsBefore);
        QVERIFY(loadStarted.count() >= 1);
    }

    // Cancel while a large file is read ends the reading, not only the writing.
    void readingStopsWhenCancelled()
    {
        QByteArray qif = "!Type:Bank\n";
        for (int i = 0; i < 20000; ++i)
            qif += "D1/13'20\nT-1\nLFood\n^\n";
        int asked = 0;
        {
            // The scope sets a question that the reader asks from time to time while it is alive.
            // It says yes at the second asking, so the reading has begun and not ended.
            const ImportFileText::StopScope stop([&asked] { return ++asked >= 2; });
            const ImportQIF::Result r = ImportQIF::parse(qif);
            // No third asking: after the first yes the reader stops and doesn't go on to another
            // stretch of lines.
            QCOMPARE(asked, 2);
            // Under a quarter of the 20,000 records shows that the question is put often enough
            // for a cancel to take effect soon.
            QVERIFY2(r.records.size() < 5000, qPrintable(QString::number(r.records.size())));
        }
        // The same bytes read to the end once the scope is gone, so a stop can't carry over to the
        // next import.
        QCOMPARE(ImportQIF::parse(qif).records.size(), 20000); // the scope ended with its reading
    }

    void noCompanyFileOpen()
    {
        // init() has opened a company, so the test has to close it first.
        TestEnv::closeCompany();
        ValueText::importQIFFile(writeFile(".qif", "D1/1/20\n^\n"));
        QCOMPARE(TestEnv::prompter().messages().size(), 1);
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("company file")));
        // Opened again because cleanup() waits for balance work and closes a company, and expects
        // one to be there.
        TestEnv::openNewCompany();
    }

    // ---- encodings ----

    void encodingsOfFiles()
    {
        const qint64 target = Fixture::addAccount("Checking", 0);
        const qint64 cafe = Fixture::addAccount(QString::fromUtf8("Café"), 4);
        Globals::openers().pickImportAccount = [&](qint64) { return target; };
        // The bytes E9 and 80 are Windows-1252 and no UTF-8. The category finds the account stored
        // under its Unicode name, which it wouldn't if the two were compared as bytes. The file
        // has no section line either, and its record is still read as a transaction.
        ValueText::importQIFFile(writeFile(".qif", "D1/1/20\nT1\nLCaf\xe9\nM\x80 5\n^\n"));
        QCOMPARE(Fixture::count("SELECT AccountFrom FROM Transactions"), cafe);
        QCOMPARE(Fixture::value("SELECT Memo FROM Transactions").toString(), QString::fromUtf8("€ 5"));
        // The mark in front of the first header must not become part of its name: a header that
        // isn't recognised would leave the person without columns.
        ValueText::importQuickBooksFile(writeFile(".iif", "\xEF\xBB\xBF!OTHERNAME\tNAME\nOTHERNAME\tZo\xC3\xAB Caf\xC3\xA9\n"),
                                           QStringLiteral("people"));
        QCOMPARE(Fixture::value("SELECT LastName FROM People WHERE FirstName = ?", {QString::fromUtf8("Zoë")}).toString(),
                 QString::fromUtf8("Café"));
    }

    // Files saved as UTF-16 read like any other text, with a byte-order mark or without one
    // (told by the zero bytes of its characters), in both byte orders.
    void utf16Files_data()
    {
        QTest::addColumn<bool>("mark");
        QTest::newRow("byte-order mark") << true;
        QTest::newRow("no byte-order mark") << false;
    }
    void utf16Files()
    {
        QFETCH(bool, mark);
        // Writes each 16-bit unit of the text as two bytes in the order asked for, with or without
        // the mark. A character beyond 16 bits is two units already, so it comes out right without
        // special care.
        auto utf16 = [mark](const QString& text, bool bigEndian) {
            QByteArray b = !mark ? QByteArray() : bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
            for (const QChar c : text) {
                const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
                b += bigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1} : QByteArray{&lo, 1} + QByteArray{&hi, 1};
            }
            return b;
        };
        // Mostly Latin text, in which one byte of most units is zero; this is what gives the order
        // away where the mark is missing. The two Chinese characters have no zero byte and must
        // not upset the guess.
        ValueText::importQuickBooksFile(
            writeFile(".iif", utf16(QString::fromUtf8("!OTHERNAME\tNAME\r\nOTHERNAME\tZoë 张伟\r\n"), false)),
            QStringLiteral("people"));
        QCOMPARE(Fixture::value("SELECT LastName FROM People WHERE FirstName = ?", {QString::fromUtf8("Zoë")}).toString(),
                 QString::fromUtf8("张伟"));
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Imported 1 person."));

        const qint64 target = Fixture::addAccount("Checking", 0);
        const qint64 cafe = Fixture::addAccount(QString::fromUtf8("Café"), 4);
        Globals::openers().pickImportAccount = [&](qint64) { return target; };
        // The other byte order, through the QIF import, and with the accented account name as the
        // test of each byte.
        ValueText::importQIFFile(writeFile(".qif", utf16(QString::fromUtf8("!Type:Bank\nD1/13/20\nT-7\nLCafé\n^\n"), true)));
        QCOMPARE(Fixture::count("SELECT AccountFrom FROM Transactions"), cafe);

        // The card claims ISO-8859-1, but the file as a whole is UTF-16. The parameter must then
        // be ignored, as applying it to text already decoded would spoil the name.
        const AddressBook book = ImportVCard::parse(utf16(QString::fromUtf8("BEGIN:VCARD\nN;CHARSET=ISO-8859-1:Wang;伟\nEND:VCARD\n"), false));
        QCOMPARE(book.text(book.contacts.value(0).firstName), QString::fromUtf8("伟"));
        const AddressBook big = ImportVCard::parse(utf16(QString::fromUtf8("BEGIN:VCARD\nFN:Łukasz Nowak\nEND:VCARD\n"), true));
        QCOMPARE(big.contacts.size(), 1);

        // The delimited import's reading, both byte orders.
        for (const bool bigEndian : {false, true}) {
            QByteArray text;
            QString error;
            // The delimited import works on UTF-8, so its decoder turns the file into that, line
            // ends unchanged, and drops the mark.
            QVERIFY(DelimitedText::decode(utf16(QString::fromUtf8("Date,Payee\r\n1/2/20,Zoë\r\n"), bigEndian), text, error));
            QCOMPARE(QString::fromUtf8(text), QString::fromUtf8("Date,Payee\r\n1/2/20,Zoë\r\n"));
        }
        // Text of one byte per character with a stray NUL byte is no UTF-16: binary.
        QVERIFY(ImportFileText::isBinary(QByteArray("D1/13/20\nT-7\nLCaf\0\n^\n", 20)));
        // Plain text has no zero bytes at all, and the guess has to say so and not settle for one
        // of the two orders.
        QCOMPARE(TextEncoding::utf16Order(QByteArray("D1/13/20\nT-7\n")), TextEncoding::Utf16::None);
    }

    // A charset parameter names the bytes of the value: every character is kept.
    void vCardCharsets()
    {
        // The company's name goes on in a second line that starts with two blanks: the first marks
        // the continuation and the second is part of the text, which gives the blank before "Ltd".
        const QByteArray vcf = "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8:Kowalski;\xC5\x81ukasz;;;\r\nEND:VCARD\r\n"
                               "BEGIN:VCARD\r\nVERSION:3.0\r\nFN;CHARSET=UTF-8:\xE5\xBC\xA0\xE4\xBC\x9F\r\n"
                               "ORG;CHARSET=utf-8:\xE5\x8C\x97\xE4\xBA\xAC\r\n"
                               "  Ltd\r\nEND:VCARD\r\n";
        const AddressBook book = ImportVCard::parse(vcf);
        QCOMPARE(book.contacts.size(), 2);
        QCOMPARE(book.text(book.contacts[0].firstName), QString::fromUtf8("Łukasz"));
        QCOMPARE(book.text(book.contacts[0].lastName), QStringLiteral("Kowalski"));
        // The card gives only a full name without a blank. First and last name are compared
        // joined, so the test doesn't fix where the reader puts a name that it can't divide.
        QCOMPARE(book.text(book.contacts[1].firstName) + book.text(book.contacts[1].lastName), QString::fromUtf8("张伟"));
        QCOMPARE(book.text(book.contacts[1].company), QString::fromUtf8("北京 Ltd"));
        // A file in a single-byte charset: its bytes are not UTF-8, the parameter says what they are.
        const AddressBook latin2 = ImportVCard::parse("BEGIN:VCARD\nN;CHARSET=ISO-8859-2:\xA3\xF3" "d\xBC;Pawe\xB3\nEND:VCARD\n");
        QCOMPARE(latin2.text(latin2.contacts.value(0).lastName), QString::fromUtf8("Łódź"));
        QCOMPARE(latin2.text(latin2.contacts.value(0).firstName), QString::fromUtf8("Paweł"));
    }

    // The texts of a card as the contact keeps them: trimmed (blanks beyond ASCII too),
    // unescaped, joined from folded lines, in the file's encoding.
    void vCardTexts_data()
    {
        QTest::addColumn<QByteArray>("vcf");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("company");
        // In a vCard the last name comes first, and blanks around a part are dropped. Of the
        // organisation only the first part is the company; the department after the semicolon is
        // not kept.
        QTest::newRow("plain") << QByteArray("N: Smith ;Anna\nORG:Co;Sales\n") << "Anna" << "Smith" << "Co";
        // An escaped semicolon or comma belongs to the text and doesn't end a part, and an escaped
        // n is a line break. The text has to be divided before the escapes are resolved, or the
        // two kinds of semicolon could not be told apart.
        QTest::newRow("escaped separators") << QByteArray("N:Smith\\;Jones;Anna\\, B\nORG:A\\;B\\nC\n")
                                            << "Anna, B" << "Smith;Jones" << "A;B\nC";
        // The no-break space is two bytes in UTF-8 and one in Windows-1252, where A0 alone is also
        // no valid UTF-8. Both have to be trimmed as characters; cutting single bytes could damage
        // a letter next to them.
        QTest::newRow("no-break spaces, UTF-8") << QByteArray("N:\xC2\xA0M\xC3\xBCller\xC2\xA0;J\xC3\xBC\n")
                                                << QString::fromUtf8("Jü") << QString::fromUtf8("Müller") << "";
        QTest::newRow("no-break spaces, Windows-1252") << QByteArray("N:\xA0M\xFCller\xA0;\x80\n")
                                                       << QString::fromUtf8("€") << QString::fromUtf8("Müller") << "";
        // Line end and first blank are removed without leaving anything, so "Smi" and "th" form
        // one word. With two blanks one remains, as in the company's name.
        QTest::newRow("folded inside a word") << QByteArray("N:Smi\n th;An\n\tna\nORG:Big\n  Co\n")
                                              << "Anna" << "Smith" << "Big Co";
    }
    void vCardTexts()
    {
        QFETCH(QByteArray, vcf);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, company);
        // The row gives only the lines under test, and the frame added here makes a full card of
        // them.
        const AddressBook book = ImportVCard::parse("BEGIN:VCARD\n" + vcf + "END:VCARD\n");
        QCOMPARE(book.contacts.size(), 1);
        const AddressBookContact& c = book.contacts.first();
        QCOMPARE(book.text(c.firstName), first);
        QCOMPARE(book.text(c.lastName), last);
        QCOMPARE(book.text(c.company), company);
    }

    // Telephones written as URIs (vCard 4) are stored as a user types them.
    void vCardUriTelephones_data()
    {
        QTest::addColumn<QByteArray>("tel");
        QTest::addColumn<QString>("phone");
        // The scheme goes and the extension, a parameter of the URI, is written out behind the
        // number. The colon after "uri" ends the vCard parameters and the next one belongs to the
        // value, so only the first may divide the line.
        QTest::newRow("extension") << QByteArray("TEL;VALUE=uri:tel:+1-418-656-9254;ext=102") << "+1-418-656-9254 ext. 102";
        QTest::newRow("plain") << QByteArray("TEL;VALUE=uri;TYPE=cell:tel:+1-418-262-6501") << "+1-418-262-6501";
        // Without a VALUE parameter the value is still seen as a URI by its scheme, in any letter
        // case.
        QTest::newRow("scheme in capitals, no VALUE") << QByteArray("TEL:TEL:+44 20 7946 0958") << "+44 20 7946 0958";
        // %20 becomes a blank and %23 a number sign, in the number as well as in the extension.
        // Decoding has to follow the division at semicolons, so that an encoded semicolon can't
        // begin a parameter.
        QTest::newRow("percent-encoded") << QByteArray("TEL;VALUE=uri:tel:+33%201%2023;ext=%2345") << "+33 1 23 ext. #45";
        // A local number is of no use without its context, so that is put in front. The number's
        // other parameters are not shown.
        QTest::newRow("local with context") << QByteArray("TEL;VALUE=uri:tel:863-1234;phone-context=+1-914-555")
                                            << "+1-914-555 863-1234";
        // An ordinary number is left as it is; brackets and blanks are how the user typed it.
        QTest::newRow("not a URI") << QByteArray("TEL;TYPE=work:(555) 123-4567") << "(555) 123-4567";
    }
    void vCardUriTelephones()
    {
        QFETCH(QByteArray, tel);
        QFETCH(QString, phone);
        const AddressBook book = ImportVCard::parse("BEGIN:VCARD\nVERSION:4.0\nFN:A B\n" + tel + "\nEND:VCARD\n");
        QCOMPARE(book.text(book.contacts.value(0).phone), phone);
    }

    void vCardFourStoredAsTyped()
    {
        // Goes through the window and not just the parser, so that the telephone is checked as it
        // is stored.
        AppCommands::hooks().showAddressBookImport(false);
        // The window deletes itself after a successful import, and a QPointer then becomes null
        // where a plain pointer would be left dangling.
        QPointer<AddressBookImportWindow> w = AddressBookImportWindow::existing();
        // The path that the scripted file chooser returns. It has to be set before Continue is
        // pressed, since an unscripted chooser counts as cancelled.
        TestEnv::prompter().files = QStringList{fixture("uri-phone.vcf")};
        w->onContinueClicked();
        QCOMPARE(TestEnv::prompter().suggestedPaths.value(0), App().chooserFolder()); // the company's folder
        QCOMPARE(w->contactList->model()->rowCount(), 1);
        // Nobody is checked when the list appears, and an import without check marks is refused.
        w->onSelectAllClicked();
        w->onImportClicked();
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("1 person imported, 0 updated"));
        QCOMPARE(Fixture::value("SELECT Phone1 FROM People").toString(), QStringLiteral("+1-418-656-9254 ext. 102"));
        QCOMPARE(Fixture::value("SELECT FirstName || ' ' || LastName FROM People").toString(), QStringLiteral("Simon Perreault"));
    }

    // Files joined one after another: the byte-order mark of each starts a line and is no part
    // of it; the cards after it are read like the first.
    void joinedFilesWithByteOrderMarks()
    {
        // The literal is split after the mark, because the B and E of BEGIN are hex digits and
        // would be taken into the escape before them.
        const QByteArray card = "\xEF\xBB\xBF" "BEGIN:VCARD\r\nN:Smith;Anna\r\nEND:VCARD\r\n";
        const AddressBook book = ImportVCard::parse(card + card);
        QCOMPARE(book.contacts.size(), 2);
        QCOMPARE(book.text(book.contacts[1].lastName), QStringLiteral("Smith"));
        // The cards carry no identifier, so one is derived from their contents: two equal cards
        // get the same, with or without what stands before them.
        QCOMPARE(book.text(book.contacts[0].uniqueID), book.text(book.contacts[1].uniqueID));
        // The mark is in front of the second section line, in the middle of the file. Read as part
        // of the text, it would leave a line that is neither a section nor a known field.
        const ImportQIF::Result qif = ImportQIF::parse("!Type:Bank\nD1/2'20\nT-5\n^\n\xEF\xBB\xBF!Type:Bank\nD1/3'20\nT-6\n^\n");
        QVERIFY(qif.problems.isEmpty());
        QCOMPARE(qif.records.size(), 2);
        QCOMPARE(qif.records[1].amount, -6.0);
    }

    // The records name their texts in the file's bytes: the caller's array is shared, not
    // copied, and bytes over a buffer the caller may free are copied once.
    void recordsNameTheFilesBytes()
    {
        const QByteArray iif = "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tCash Box\tBANK\n";
        const ImportIIF::Result r = ImportIIF::parse(iif, ImportIIF::Mode::Accounts);
        // Compares addresses, not contents. Equal pointers mean that the result shares the
        // caller's bytes, which keeps a large file from being held twice.
        QCOMPARE(r.texts.bytes().constData(), iif.constData());
        QByteArray buffer = "!Type:Bank\nD1/2'20\nPLakeside\nT-5\n^\n";
        // fromRawData() doesn't own its bytes, and the result is used after they change. The
        // parser has to notice this and copy them.
        const ImportQIF::Result q = ImportQIF::parse(QByteArray::fromRawData(buffer.constData(), buffer.size()));
        // Overwrites the buffer in place of freeing it, so that a result still pointing into it
        // gives wrong text and not undefined behaviour.
        buffer.fill('x');
        QCOMPARE(q.text(q.records.value(0).payee), QStringLiteral("Lakeside"));
    }

    // Reading holds little beyond the file's own bytes: what the records of a file of a few
    // megabytes of each kind hold stays under twice its size (with the file, under three times).
    void readingHoldsLittleMoreThanTheFile_data()
    {
        // Selects the parser in the test; the head is written once and the unit repeated, so the
        // number of records follows from the sizes.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("unit");
        QTest::newRow("iif") << 0 << QByteArray("!TRNS\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\n!SPL\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\n!ENDTRNS\n")
                             << QByteArray("TRNS\t3/14/2024\tChecking\tLakeside Stationery\t-30.00\t\n"
                                           "SPL\t3/14/2024\tOffice Supplies\tLakeside Stationery\t30.00\tpaper and ink\nENDTRNS\n");
        QTest::newRow("qif") << 1 << QByteArray("!Type:Bank\n")
                             << QByteArray("D3/14'24\nT-30.25\nPLakeside Stationery\nLOffice Supplies\nMpaper\n^\n");
        // Many fields a card, because a reader that made a string of its own for each of them
        // would need several times the space of the file.
        QTest::newRow("vcard") << 2 << QByteArray()
                               << QByteArray("BEGIN:VCARD\nVERSION:3.0\nN:Smith;Anna;;;\nFN:Anna Smith\nEMAIL:anna@example.com\n"
                                             "TEL:555-1234\nORG:Smith & Co\nADR:;;1 Long Road;Springfield;IL;62701;USA\nEND:VCARD\n");
    }
    void readingHoldsLittleMoreThanTheFile()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, unit);
        QByteArray bytes = head;
        // Adds whole units until 4 MiB are passed, so the file never ends inside a record and the
        // divisions below come out even.
        while (bytes.size() < (4 << 20))
            bytes += unit;
        // Balance work left over from opening the company would allocate or free memory during the
        // measurement.
        settle();
        // mallinfo2() is from the GNU C library: the bytes in use on the heap plus those mapped
        // directly for large blocks. Without the second part big arrays would not be counted.
        // Doubles are used because the difference may be negative, which the library's unsigned
        // sizes can't show.
        auto inUse = [] {
            const struct mallinfo2 m = mallinfo2();
            return double(m.uordblks + m.hblkhd);
        };
        const double before = inUse();
        double added = 0;
        if (kind == 0) {
            // The result has to be alive when the memory is measured, so the second reading is
            // taken inside the block, before it is destroyed.
            const ImportIIF::Result r = ImportIIF::parse(bytes, ImportIIF::Mode::Transactions);
            QCOMPARE(r.transactions.size(), (bytes.size() - head.size()) / unit.size());
            added = inUse() - before;
        } else if (kind == 1) {
            const ImportQIF::Result r = ImportQIF::parse(bytes);
            QCOMPARE(r.records.size(), (bytes.size() - head.size()) / unit.size());
            added = inUse() - before;
        } else {
            const AddressBook book = ImportVCard::parse(bytes);
            // The vCard row has no head, so the whole file is divided by the size of one card.
            QCOMPARE(book.contacts.size(), bytes.size() / unit.size());
            added = inUse() - before;
        }
        // What the result adds is compared with the file's size, and the failure shows their
        // ratio. The caller's bytes were there before the first reading and so are not part of the
        // figure.
        QVERIFY2(added < 2 * double(bytes.size()), qPrintable(QString::number(added / double(bytes.size()))));
    }

    // ---- address book ----

    void addressBook()
    {
        // Three cards of different kinds: one with all fields, a folded address and two groups;
        // one with nothing but a mail address; and one without an identifier in quoted-printable,
        // whose name goes on after a soft line break at the end sign.
        const QByteArray vcf = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-1\r\nN:Smith;Anna;;;\r\nFN:Anna Smith\r\n"
                               "EMAIL;TYPE=work:anna@example.com\r\nTEL:555-1\r\nTEL:555-2\r\nORG:Smith & Co;Sales\r\n"
                               "ADR;TYPE=work:;;1 Long\r\n  Road;Springfield;IL;62701;USA\r\n"
                               "CATEGORIES:Work,Friends\r\nEND:VCARD\r\n"
                               "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-2\r\nEMAIL:only@example.com\r\n"
                               "CATEGORIES:Work\r\nEND:VCARD\r\n"
                               "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=\r\n"
                               "=C3=BCrgen\r\nEND:VCARD\r\n";
        const AddressBook book = ImportVCard::parse(vcf);
        QCOMPARE(book.contacts.size(), 3);
        // The address line is broken before two blanks, of which one belongs to the text, so "1
        // Long" and "Road" keep their space.
        QCOMPARE(book.text(book.contacts[0].addressLine1), QStringLiteral("1 Long Road"));
        QCOMPARE(book.text(book.contacts[2].firstName), QString::fromUtf8("Jürgen"));
        QCOMPARE(book.text(book.contacts[2].lastName), QString::fromUtf8("Müller"));
        // A card without UID gets an identifier made by the reader. The second parse shows that it
        // is the same each time, which is what lets a later import update the person and not add a
        // second one.
        QVERIFY(book.text(book.contacts[2].uniqueID).startsWith(QStringLiteral("vcard-")));
        const AddressBook again = ImportVCard::parse(vcf);
        QCOMPARE(again.text(again.contacts[2].uniqueID), book.text(book.contacts[2].uniqueID));

        const QString path = writeFile(".vcf", vcf);
        // true opens the window as a step of setting up a company; the window keeps that in
        // isFromCompanySetup.
        AppCommands::hooks().showAddressBookImport(true);
        QPointer<AddressBookImportWindow> w = AddressBookImportWindow::existing();
        QVERIFY(w);
        QCOMPARE(w->size(), QSize(627, 403));
        QVERIFY(w->isFromCompanySetup);
        // The type chosen when the window opens is 1. It changes only with a click, as the next
        // steps show.
        QCOMPARE(w->personType, 1);
        // Cancelling the file chooser stays on the type page.
        QTest::mouseClick(w->continueButton, Qt::LeftButton);
        QCOMPARE(w->pages->currentIndex(), 0);
        // The third button stands for type 0, so the position of a button is not the type it
        // stores. The click is aimed at the round button itself, near the left edge, not at the
        // middle of a wide widget.
        QTest::mouseClick(w->typeRadioButtons[2], Qt::LeftButton, {}, QPoint(8, 10)); // Vendors, on its button
        QCOMPARE(w->personType, 0);
        QCOMPARE(w->checkPromptLabel->text(), QStringLiteral("Check all people you'd like to import as \"Vendors.\""));
        TestEnv::prompter().files = QStringList{path};
        QTest::mouseClick(w->continueButton, Qt::LeftButton);
        QCOMPARE(w->pages->currentIndex(), 1);
        // Two groups and the entry for all contacts in front of them. "Work" is named by two cards
        // and listed once.
        QCOMPARE(w->groupList->listCount(), 3);
        QCOMPARE(w->groupList->cellText(1, 0), QStringLiteral("Work"));
        QCOMPARE(w->groupList->cellText(2, 0), QStringLiteral("Friends"));
        QCOMPARE(w->contactList->model()->rowCount(), 3);
        // A contact without a name is shown by its mail address, so that its row isn't empty.
        QCOMPARE(w->contactList->model()->index(1, 1).data().toString(), QStringLiteral("only@example.com"));

        // Nothing checked yet.
        QTest::mouseClick(w->importButton, Qt::LeftButton);
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("No people were selected to import!"));

        // Checked in the group "Friends", still checked under "All" and after a search.
        w->groupList->setListIndex(2);
        QCOMPARE(w->contactList->model()->rowCount(), 1);
        QVERIFY(checkContact(w->contactList, 0));
        // The rows are built anew for all contacts; the mark survives only if it is kept with the
        // contact and not with the row.
        w->groupList->setListIndex(0);
        QCOMPARE(contactCheck(w->contactList, 0), Qt::Checked);
        // Typed in capitals against an address in small letters. The row left is the second card,
        // at row 0 while the search is on.
        QTest::keyClicks(w->searchField, "ONLY");
        QCOMPARE(w->contactList->model()->rowCount(), 1);
        // A child widget counts as visible only if its window is shown, so the button is judged
        // just when that is the case.
        QVERIFY(w->clearSearchButton->isVisible() || !w->isVisible());
        QVERIFY(checkContact(w->contactList, 0));
        w->onClearSearchPressed();
        QCOMPARE(w->contactList->model()->rowCount(), 3);
        // The identifiers come in the order of the file, not in that of checking.
        QCOMPARE(w->selectedCardIDs(), (QStringList{"card-1", "card-2"}));
        w->onDeselectAllClicked();
        QVERIFY(w->selectedCardIDs().isEmpty());
        QCOMPARE(contactCheck(w->contactList, 0), Qt::Unchecked);
        // Select All checks the people shown: of the group chosen, then of all.
        w->groupList->setListIndex(2);
        QTest::mouseClick(w->selectAllButton, Qt::LeftButton);
        QCOMPARE(w->selectedCardIDs(), QStringList{"card-1"});
        w->groupList->setListIndex(0);
        QTest::mouseClick(w->selectAllButton, Qt::LeftButton);
        QCOMPARE(w->selectedCardIDs().size(), 3);
        // The third contact was never checked by hand, so its mark shows that the button reached
        // rows without a UID too.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(contactCheck(w->contactList, i), Qt::Checked);

        QTest::mouseClick(w->importButton, Qt::LeftButton);
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("3 people imported, 0 updated"));
        // The window closes itself once everything is stored, and the deletion comes with a later
        // event, hence the waiting check.
        QTRY_VERIFY(!w);
        // Type 0 is the one behind the "Vendors" button clicked at the start, now stored with all
        // three.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People WHERE Type = 0"), 3);
        QCOMPARE(Fixture::value("SELECT Email FROM People WHERE AddressBookID = 'card-1'").toString(),
                 QStringLiteral("anna@example.com"));
        // The card has two telephone lines, and the first of them goes to the first field.
        QCOMPARE(Fixture::value("SELECT Phone1 FROM People WHERE AddressBookID = 'card-1'").toString(),
                 QStringLiteral("555-1"));
        QCOMPARE(Fixture::value("SELECT Company FROM People WHERE AddressBookID = 'card-1'").toString(),
                 QStringLiteral("Smith & Co"));
        QCOMPARE(Fixture::value("SELECT City FROM People WHERE AddressBookID = 'card-1'").toString(),
                 QStringLiteral("Springfield"));

        // A second import updates the same people.
        AppCommands::hooks().showAddressBookImport(false);
        w = AddressBookImportWindow::existing();
        QVERIFY(w && !w->isFromCompanySetup);
        TestEnv::prompter().files = QStringList{path};
        w->onContinueClicked();
        // The first and the third contact are checked. The third is found on file only through its
        // derived identifier, so "2 updated" covers both ways of recognising a person.
        QVERIFY(checkContact(w->contactList, 0));
        QVERIFY(checkContact(w->contactList, 2));
        w->onImportClicked();
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("0 people imported, 2 updated"));
        // Updating leaves the number of people at three; a contact that wasn't recognised would
        // have made it four.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), 3);
    }

    // The contacts list as a user works it: a click on a row's check box checks that contact and
    // a second click unchecks it; Select All checks only the rows a search leaves, and a check
    // mark taken off one of them keeps it out of the import.
    void addressBookCheckMarksByClick()
    {
        QByteArray vcf;
        // Four contacts named Odd1, Even2, Odd3 and Even4 with identifiers c1 to c4, so that a
        // search for "odd" leaves the first and third and shifts the rows.
        for (int i = 1; i <= 4; ++i)
            vcf += "BEGIN:VCARD\nVERSION:3.0\nUID:c" + QByteArray::number(i) + "\nN:" +
                   (i % 2 ? "Odd" : "Even") + QByteArray::number(i) + ";Pat;;;\nEND:VCARD\n";
        AppCommands::hooks().showAddressBookImport(false);
        QPointer<AddressBookImportWindow> w = AddressBookImportWindow::existing();
        w->show();
        // Row positions are known only once the window is laid out and on the screen; clicks
        // computed before that would miss.
        QVERIFY(QTest::qWaitForWindowExposed(w));
        TestEnv::prompter().files = QStringList{writeFile(".vcf", vcf)};
        QTest::mouseClick(w->continueButton, Qt::LeftButton);
        QCOMPARE(w->contactList->model()->rowCount(), 4);
        QCOMPARE(w->contactList->model()->index(2, 1).data().toString(), QStringLiteral("Pat Odd3"));
        // The rectangle is in the coordinates of the viewport, so the click has to go there and
        // not to the tree view around it. This goes the way of a real click, unlike
        // checkContact(), which writes to the model.
        const auto clickCheck = [&](int row) {
            const QRect cell = w->contactList->visualRect(w->contactList->model()->index(row, 0));
            QTest::mouseClick(w->contactList->viewport(), Qt::LeftButton, {}, cell.center());
        };
        // Checks the second row and looks at the first as well: a click has to act on its own row
        // alone.
        clickCheck(1);
        QCOMPARE(contactCheck(w->contactList, 1), Qt::Checked);
        QCOMPARE(contactCheck(w->contactList, 0), Qt::Unchecked);
        QCOMPARE(w->selectedCardIDs(), QStringList{"c2"});
        clickCheck(1);
        QCOMPARE(contactCheck(w->contactList, 1), Qt::Unchecked);
        QVERIFY(w->selectedCardIDs().isEmpty());

        // Letter case doesn't matter to the search, so "odd" finds both names with a capital.
        QTest::keyClicks(w->searchField, "odd");
        QCOMPARE(w->contactList->model()->rowCount(), 2);
        QTest::mouseClick(w->selectAllButton, Qt::LeftButton);
        // Only the two rows left by the search are checked, not all four contacts.
        QCOMPARE(w->selectedCardIDs(), (QStringList{"c1", "c3"}));
        // Row 0 of the searched list is c1, whose mark is taken off again. After the search is
        // cleared c3 stands at row 2 and is the only one checked.
        clickCheck(0);
        w->onClearSearchPressed();
        QCOMPARE(w->contactList->model()->rowCount(), 4);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(contactCheck(w->contactList, row), row == 2 ? Qt::Checked : Qt::Unchecked);
        // One person for one mark: the contacts checked by Select All and unchecked afterwards, or
        // never shown, must not be stored.
        QTest::mouseClick(w->importButton, Qt::LeftButton);
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("1 person imported, 0 updated"));
        QTRY_VERIFY(!w);
        QCOMPARE(Fixture::value("SELECT AddressBookID FROM People").toString(), QStringLiteral("c3"));
    }

    void addressBookRefusals()
    {
        // The window is kept in a plain pointer, since both files are refused and it therefore
        // stays open until cleanup() deletes it.
        AppCommands::hooks().showAddressBookImport(false);
        AddressBookImportWindow* w = AddressBookImportWindow::existing();
        TestEnv::prompter().files = QStringList{writeFile(".vcf", "no cards here\n")};
        // A readable text file without a single card. The window says so and remains on its first
        // page, where another file can be chosen.
        w->onContinueClicked();
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("This file holds no contacts (no vCard cards)."));
        QCOMPARE(w->pages->currentIndex(), 0);
        // One byte above the limit, the smallest size that has to be refused.
        QByteArray big(ImportVCard::kMaxFileBytes + 1, 'a');
        TestEnv::prompter().files = QStringList{writeFile(".vcf", big)};
        // The bytes are on disk by now, so the copy in memory is let go before the window works on
        // the file.
        big.clear();
        w->onContinueClicked();
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("The file is too large to be imported."));
        // Still on the first page after the second refusal; one failed file must not change how
        // the next is treated.
        QCOMPARE(w->pages->currentIndex(), 0);
    }
};

// Expands to the program's entry point for this test class. The generated moc source is included
// right after it because the Q_OBJECT class is defined in this source file and not in a header,
// and its meta-object code needs the full class before it.
QM_TEST_MAIN(TestImportFiles)
#include "tst_importfiles.moc"
