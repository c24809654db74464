/*
 * Checks the PayPal and Braintree statement imports on two levels. The reader tests hand text
 * straight to the parsing functions and compare rows, dates, amounts, settings and counts from
 * data tables. The window tests open the real import windows, click through their pages and then
 * check the Transactions and People rows, the stored settings and the messages the prompter
 * recorded. The tests share global state (the open company, the prompter, the clock, the import
 * settings), which init sets anew and cleanup winds down around each data row. Where an import
 * must change nothing, a snapshot of the tables taken before the click is compared with one taken
 * after it.
 */
#include "Fixtures.h"
#include "ImportHold.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "accounts/AccountWindow.h"
#include "accounts/AccountWindows.h"
#include "app/App.h"
#include "app/AppCommands.h"
#include "controls/LocalizedPushButton.h"
#include "controls/SelectAllEditField.h"
#include "controls/SelectAllTextArea.h"
#include "controls/AlternatingListBox.h"
#include "import/BraintreeImport.h"
#include "import/DelimitedImport.h"
#include "import/ImportFileWindows.h"
#include "import/PastedImportWindows.h"
#include "import/PastedStatementImport.h"
#include "import/PayPalImport.h"
#include "import/BraintreeImportWindow.h"
#include "import/PayPalImportWindow.h"
#include "model/Globals.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

using PastedImport::CellRead;

// QTest keeps table columns in QVariants, so addColumn<CellRead> and QFETCH(CellRead, ...) need
// the enum known to the meta-type system.
Q_DECLARE_METATYPE(CellRead)

namespace {

// A "nothing was written" check sees only these tables. An import that starts writing to a further
// table needs that table here, or the before and after comparison will not notice it.
const QList<const char*> kTables = {"Transactions", "People", "Accounts"};

QString snapshot() { return Fixture::snapshot(kTables); }

// IDs of the accounts a test works with. Bank, income and fees pass the checks of their own box;
// cash is there to fail the check of the bank box.
struct Accounts {
    qint64 bank, income, fees, cash;
};

Accounts addAccounts()
{
    // The members are filled in the order of the struct, and a braced list is evaluated from left
    // to right, so the accounts are also created in that order. The numbers 0, 3 and 4 make
    // accounts accepted as bank, income and fees account; number 1 makes one that the bank check
    // refuses.
    return {Fixture::addAccount(QStringLiteral("PayPal"), 0), Fixture::addAccount(QStringLiteral("Sales"), 3),
            Fixture::addAccount(QStringLiteral("PayPal Fees"), 4), Fixture::addAccount(QStringLiteral("Petty Cash"), 1)};
}

// Chooses by account ID, not by the text shown, so a renamed account is still found. A failed
// QVERIFY marks the test as failed but returns from this helper only: the calling test runs on
// with the old choice.
void choose(QComboBox* combo, qint64 id)
{
    const int at = combo->findData(QVariant(id));
    QVERIFY(at >= 0);
    combo->setCurrentIndex(at);
}

// The pasted history page of the examples: a heading line, two payments and a line without TABs.
QString paypalText(const QString& eol)
{
    // The blanks around "Ann Lee" have to be trimmed by the reader. The last line holds no TAB and
    // must not become a row, so this text gives two rows of five columns with any of the three
    // line ends.
    return QStringLiteral("Date\tName\tGross\tFee\tNet") + eol
           + QStringLiteral("Mar 4, 2015\t Ann Lee \t$25.00\t-$1.03\t$23.97") + eol
           + QStringLiteral("Mar 5, 2015\tBo Chen\t$10.00\t-$0.59\t$9.41") + eol
           + QStringLiteral("Total for the period") + eol;
}

// One Braintree payout of count 9 (ten lines): date, gross part, three fees, gross part,
// three further fees, net.
QStringList payoutLines(const QString& date, const QString& gross1, const QString& fee, const QString& gross2,
                        const QString& net)
{
    // The lines stand at offsets 0 to 9: gross parts at 1 and 5, the given fee at 2, the net at 9,
    // zero fees at the rest. A payout balances when gross1 + gross2 - fee is the net, as in 20.00
    // + 5.00 - 1.25 = 23.75.
    return {date, gross1, fee, QStringLiteral("$0.00"), QStringLiteral("$0.00"), gross2,
            QStringLiteral("$0.00"),       QStringLiteral("$0.00"), QStringLiteral("$0.00"), net};
}

} // namespace

// QTest runs the private slots in the order they stand here. A slot named like a test with _data
// at its end fills the table of that test, and init and cleanup run around each row of the table,
// so no row can build on what the row before it wrote.
class TestImportPaste : public QObject {
    Q_OBJECT

    // The window in front with the focus, so keys reach its focused control; nullptr when it
    // never became active.
    template <class W>
    static W* active(W* w)
    {
        // A null window is passed on, so that the caller's own QVERIFY reports the window that did
        // not open.
        if (!w)
            return nullptr;
        // Without activation, keys sent to the focused control would miss this window. The wait is
        // needed because a window becomes active only once the events for it have been handled.
        QApplication::setActiveWindow(w);
        return QTest::qWaitForWindowActive(w) ? w : nullptr;
    }
    // Opens the window through the command hook and then fetches the open instance, so the tests
    // get the window the hook made and not one built here. The result is nullptr if there is none
    // or it did not become active.
    PayPalImportWindow* openPayPal()
    {
        AppCommands::hooks().showPayPalImport();
        return active(PayPalImportWindow::existing());
    }
    BraintreeImportWindow* openBraintree()
    {
        AppCommands::hooks().showBraintreeImport();
        return active(BraintreeImportWindow::existing());
    }

    // Pastes, moves to step 3 and types the columns of paypalText (Date, Payee, Gross, Fee).
    void toStepThree(PayPalImportWindow* w, const QString& text, bool withFee = true)
    {
        // The first click splits the pasted text into rows (page 0 to 1), the second leads on to
        // the columns and accounts (page 1 to 2). The types can be set only after both, as the
        // column list is made from the rows.
        w->pasteField()->setPlainText(text);
        QTest::mouseClick(w->nextButton(), Qt::LeftButton);
        // A mismatch returns from this helper only. The test is then marked as failed, but the
        // caller goes on from whatever page the window shows.
        QCOMPARE(w->pages()->currentIndex(), 1);
        QTest::mouseClick(w->nextButton(), Qt::LeftButton);
        QCOMPARE(w->pages()->currentIndex(), 2);
        setType(w, 0, QStringLiteral("Date"));
        setType(w, 1, QStringLiteral("Payee"));
        setType(w, 2, QStringLiteral("Gross"));
        if (withFee)
            setType(w, 3, QStringLiteral("Fee"));
    }
    static void setType(PayPalImportWindow* w, int row, const QString& type)
    {
        // The row has to be selected first: the popup writes its type to the selected column, and
        // it is disabled as long as no column is selected. The type is looked up by its data, not
        // by the label shown.
        w->columnList()->setListIndex(row);
        w->columnTypePopup()->setCurrentIndex(w->columnTypePopup()->findData(type));
    }
    static void chooseAll(QComboBox* bank, QComboBox* income, QComboBox* fees, const Accounts& a)
    {
        choose(bank, a.bank);
        choose(income, a.income);
        choose(fees, a.fees);
    }

private slots:
    void initTestCase()
    {
        // Both registrations come before the first test, since the tests open the import windows
        // and the account editor through the application's commands instead of constructing them.
        PastedImportWindows::registerPastedImportWindows();
        registerAccountWindows();
        // No pause between a change of the Braintree paste or count and the new payout list. The
        // list can still follow the change a little later, so the tests wait for it with
        // QTRY_COMPARE.
        BraintreeImportWindow::RebuildDelayMs = 0;
    }

    void init()
    {
        // A fresh company for each test and each data row, which is why tests may count all
        // Transactions and expect exactly their own.
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        // The settings are a static value that outlives a window, and an import stores its
        // accounts and types there. Without this line a test would start with the choices of the
        // one before it. This text stands for no accounts and no column types.
        Preferences::payPalImportSettings = QStringLiteral("-1/-1/-1---");
        App().isLocked = false;
        // A fixed day makes the dates predictable: payments without a usable date are expected on
        // 2026-01-15. Tests that need another default year set the clock again before they open
        // their window.
        TestEnv::clock().set(QDateTime(QDate(2026, 1, 15), QTime(12, 0)));
    }

    void cleanup()
    {
        // A failed test can leave its window open, so the windows are looked up among all
        // top-level ones by class name. topLevelWidgets returns a list of its own, so closing
        // windows inside the loop does not disturb the iteration.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("PayPalImportWindow") || w->inherits("BraintreeImportWindow"))
                w->close();
        // Lets the events of closing run first. The next line then carries out the deletions asked
        // for with deleteLater, which would otherwise wait for an outer event loop and let a
        // window live on into the next test.
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The balance workers run in the background after an import. They are awaited before the
        // company is closed, so that none is still at work on it while it goes away.
        Globals::waitForBalanceWorkers(10000);
        TestEnv::closeCompany();
    }

    // ---- readers -------------------------------------------------------------------------

    void paypalRows_data()
    {
        QTest::addColumn<QString>("eol");
        QTest::newRow("CR LF") << "\r\n";
        QTest::newRow("LF") << "\n";
        QTest::newRow("CR") << "\r";
    }
    void paypalRows()
    {
        // The paste gets two more lines: one of two TABs only, and one of six fields with a NUL in
        // the last. In "\x00g" the escape ends before the g, as g is no hex digit, and
        // QStringLiteral keeps the text beyond the NUL.
        QFETCH(QString, eol);
        const PayPalImport::PastedRows r = PayPalImport::splitRows(paypalText(eol) + QStringLiteral("\t\t") + eol
                                                                   + QStringLiteral("a\tb\tc\td\te\tf\x00g"));
        // The widest line sets the number of columns and shorter rows are filled up with empty
        // cells. The payments have five fields and get a sixth, empty one; the line "\t\t" has
        // three blank fields and becomes six empty ones.
        QCOMPARE(r.columns, 6);
        QCOMPARE(r.rows.size(), 4); // two payments, a row of TABs only, the long line; not the heading
        QCOMPARE(r.headingLines, 1);
        QCOMPARE(r.rows[0], (QStringList{"Mar 4, 2015", "Ann Lee", "$25.00", "-$1.03", "$23.97", ""}));
        QCOMPARE(r.rows[2], QStringList(6, QString()));
        QCOMPARE(r.rows[3].last(), QStringLiteral("fg")); // NUL dropped
        // Whichever line end the paste came with, the normalised text holds no LF. The two checks
        // below cover pastes without a usable row: an empty text, and lines in which no TAB
        // occurs.
        QVERIFY(!r.text.contains(u'\n'));
        QVERIFY(PayPalImport::splitRows(QString()).rows.isEmpty());
        QVERIFY(PayPalImport::splitRows(QStringLiteral("no tabs\r\nhere")).rows.isEmpty());
    }

    // Heading lines copied with a statement are no rows: what each paste gives, row by row
    // ("date gross fee payee" for PayPal, "date gross fees" for Braintree).
    void pastedHeadingLines_data()
    {
        QTest::addColumn<bool>("braintree");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("PayPal heading")
            << false
            << QStringLiteral("Date\tTime\tTimeZone\tName\tType\tStatus\tCurrency\tGross\tFee\tNet\n"
                              "Mar 4, 2015\t10:02:11\tPST\tAnn Lee\tPayment\tCompleted\tUSD\t25.00\t-1.03\t23.97\n"
                              "Mar 5, 2015\t11:00:00\tPST\tBo Chen\tPayment\tCompleted\tUSD\t10.00\t-0.59\t9.41\n")
            << QStringList{"2015-03-04 25.00 -1.03 Ann Lee", "2015-03-05 10.00 -0.59 Bo Chen"};
        // The second heading is in lower case and stands between two payments, so headings must be
        // recognised without regard to case and anywhere in the text, not just on its first line.
        QTest::newRow("PayPal heading repeated on a second page")
            << false
            << QStringLiteral("Date\tName\tGross\tFee\nMar 4, 2015\tAnn Lee\t25.00\t-1.03\n"
                              "date\tname\tgross\tfee\nMar 5, 2015\tBo Chen\t10.00\t-0.59\n")
            << QStringList{"2015-03-04 25.00 -1.03 Ann Lee", "2015-03-05 10.00 -0.59 Bo Chen"};
        // Two of the cells hold heading words, but the line also has a date and amounts, so it
        // stays a payment. Dropping lines for a single matching word would lose it.
        QTest::newRow("PayPal payee named Date is a row")
            << false << QStringLiteral("Mar 4, 2015\tDate\tGross\t25.00\t-1.03\n")
            << QStringList{"2015-03-04 25.00 -1.03 Date"};
        // Four heading lines stand before the first payout of ten lines. If they counted as data,
        // each record would start four lines early and "Date" would be read as the date of the
        // first payout.
        QStringList braintree{"Date", "Gross Sales", "Fees", "Net"};
        braintree += payoutLines("Jan 5", "$20.00", "1.25", "$5.00", "$23.75");
        braintree += payoutLines("Jan 6", "$10.00", "0.50", "$0.00", "$9.50");
        QTest::newRow("Braintree heading") << true << braintree.join(u'\n')
                                           << QStringList{"Jan5 25.00 1.25", "Jan6 10.00 0.50"};
    }
    void pastedHeadingLines()
    {
        QFETCH(bool, braintree);
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        QStringList got;
        if (braintree) {
            // Count 9 means records of ten lines, as the date at offset 0 is not counted. The date
            // comes back without its blank, so "Jan 5" is expected as "Jan5".
            for (const BraintreeImport::Payout& p : BraintreeImport::payouts(text, 9))
                got << p.date + u' ' + QString::number(p.gross, 'f', 2) + u' ' + QString::number(p.fees, 'f', 2);
        } else {
            const PayPalImport::PastedRows pasted = PayPalImport::splitRows(text);
            // Places the columns by the width of the paste. Ten columns have the payee at 3, gross
            // at 7 and fee at 8. A narrow paste has gross and fee as its last two: 2 and 3 of four
            // columns, 3 and 4 of five.
            const bool wide = pasted.columns > 5;
            PayPalImport::Columns columns;
            columns.date = 0;
            columns.payee = wide ? 3 : 1;
            columns.gross = wide ? 7 : pasted.columns - 2;
            columns.fee = wide ? 8 : pasted.columns - 1;
            QVector<PayPalImport::BadCell> bad;
            for (const PastedImport::Payment& p : PayPalImport::payments(pasted.rows, columns, QDate(2026, 1, 15), &bad))
                got << p.date.toString(Qt::ISODate) + u' ' + QString::number(p.gross, 'f', 2) + u' '
                           + QString::number(p.fee, 'f', 2) + u' ' + p.payee;
            // payments() reports cells it cannot read through this list. It has to stay empty, or
            // a heading taken for a row could go unnoticed behind the rows that do read.
            QVERIFY(bad.isEmpty());
        }
        QCOMPARE(got, rows);
    }

    // Month names and numeric dates with the month first are read, and a time after the year is
    // ignored. A date needs its year, since readDate is given none to fall back on. An impossible
    // day such as Feb 30 is Bad and does not roll over into March, and blanks alone count as
    // Empty, not Bad.
    void paypalDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<CellRead>("read");
        QTest::addColumn<QDate>("date");
        QTest::newRow("month name") << "Jan 5, 2015" << CellRead::Ok << QDate(2015, 1, 5);
        QTest::newRow("time after the year") << "Jan 5, 2015 10:30:00 PDT" << CellRead::Ok << QDate(2015, 1, 5);
        QTest::newRow("two blanks (mended)") << "Jan  5, 2015" << CellRead::Ok << QDate(2015, 1, 5);
        QTest::newRow("two-digit year (mended)") << "Jan 5, 15" << CellRead::Ok << QDate(2015, 1, 5);
        QTest::newRow("day first (mended)") << "5 Jan 2015" << CellRead::Ok << QDate(2015, 1, 5);
        QTest::newRow("full month") << "March 4, 2015" << CellRead::Ok << QDate(2015, 3, 4);
        QTest::newRow("numeric") << "1/5/2015" << CellRead::Ok << QDate(2015, 1, 5);
        QTest::newRow("ISO") << "2015-01-05" << CellRead::Ok << QDate(2015, 1, 5);
        QTest::newRow("no such day (mended)") << "Feb 30, 2015" << CellRead::Bad << QDate();
        QTest::newRow("no year") << "Jan 5" << CellRead::Bad << QDate();
        QTest::newRow("numeric without year") << "1/5" << CellRead::Bad << QDate();
        QTest::newRow("words") << "abc" << CellRead::Bad << QDate();
        QTest::newRow("empty") << "" << CellRead::Empty << QDate();
        QTest::newRow("blanks") << "   " << CellRead::Empty << QDate();
    }
    void paypalDates()
    {
        QFETCH(QString, text);
        QFETCH(CellRead, read);
        QFETCH(QDate, date);
        QDate out;
        QCOMPARE(PayPalImport::readDate(text, out), read);
        // The date is compared only for Ok. What readDate leaves in its output for the other
        // results is no part of what is tested, so callers should look at the result first.
        if (read == CellRead::Ok)
            QCOMPARE(out, date);
    }

    // Currency signs and codes may stand on either side of the number. A cell with two numbers,
    // "0.00 25.00", gives 25 and not 0. A sign without digits is Bad, not zero, and so is a number
    // as large as 1e300, while an empty cell is told apart as Empty.
    void paypalAmounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<CellRead>("read");
        QTest::addColumn<double>("value");
        QTest::newRow("dollars") << "$25.00" << CellRead::Ok << 25.0;
        QTest::newRow("code after") << "25.00 USD" << CellRead::Ok << 25.0;
        QTest::newRow("code before") << "USD 25.00" << CellRead::Ok << 25.0;
        QTest::newRow("blank after sign") << "$ 25.00" << CellRead::Ok << 25.0;
        QTest::newRow("negative") << "-$1.03" << CellRead::Ok << -1.03;
        QTest::newRow("second field") << "0.00 25.00" << CellRead::Ok << 25.0;
        QTest::newRow("zero") << "0.00" << CellRead::Ok << 0.0;
        QTest::newRow("parentheses") << "(12.50)" << CellRead::Ok << -12.5;
        QTest::newRow("thousands") << "1,234.56" << CellRead::Ok << 1234.56;
        QTest::newRow("euro") << "\u20AC7.10" << CellRead::Ok << 7.1;
        QTest::newRow("words (mended)") << "abc" << CellRead::Bad << 0.0;
        QTest::newRow("sign only") << "$" << CellRead::Bad << 0.0;
        QTest::newRow("too large") << "1e300" << CellRead::Bad << 0.0;
        QTest::newRow("empty") << "" << CellRead::Empty << 0.0;
    }
    void paypalAmounts()
    {
        QFETCH(QString, text);
        QFETCH(CellRead, read);
        QFETCH(double, value);
        double out = 0;
        QCOMPARE(PayPalImport::readAmount(text, out), read);
        if (read == CellRead::Ok)
            QCOMPARE(out, value);
    }

    // Negatives as statements and spreadsheets print them, read alike by every pasted and
    // delimited import: in parentheses and with a trailing minus; two signs are no amount.
    void statementAmounts_data()
    {
        // One table for three readers, so that the imports cannot drift apart in how they take a
        // sign. One mark of a negative is accepted, be it a leading minus, a trailing minus or a
        // closed pair of parentheses. Any two together make the cell unreadable instead of
        // cancelling out: "(-12.50)" is neither 12.50 nor -12.50.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "12.50" << true << 12.5;
        QTest::newRow("parentheses") << "(12.50)" << true << -12.5;
        QTest::newRow("dollar outside") << "$(12.50)" << true << -12.5;
        QTest::newRow("dollar inside") << "($1,012.50)" << true << -1012.5;
        QTest::newRow("blanks inside") << "( 12.50 )" << true << -12.5;
        QTest::newRow("trailing minus") << "12.50-" << true << -12.5;
        QTest::newRow("trailing minus, grouped") << "$1,234.50-" << true << -1234.5;
        QTest::newRow("trailing minus after a blank") << "12.50 -" << true << -12.5;
        QTest::newRow("leading minus") << "-12.50" << true << -12.5;
        QTest::newRow("zero in parentheses") << "(0.00)" << true << 0.0;
        QTest::newRow("minus in parentheses") << "(-12.50)" << false << 0.0;
        QTest::newRow("two minus signs") << "-12.50-" << false << 0.0;
        QTest::newRow("parentheses and minus") << "(12.50)-" << false << 0.0;
        QTest::newRow("open parenthesis") << "(12.50" << false << 0.0;
        QTest::newRow("minus alone") << "-" << false << 0.0;
        QTest::newRow("two trailing minus signs") << "12.50--" << false << 0.0;
    }
    void statementAmounts()
    {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(double, value);
        // 99 is the expected value of no row, so a reader that reports success without storing a
        // value fails the comparison further down.
        double pasted = 99, braintree = 99;
        QCOMPARE(PayPalImport::readAmount(text, pasted) == CellRead::Ok, reads);
        // Braintree lines go through cleanLine first, as in the import itself. It takes out blanks
        // and dollar signs, so "12.50 -" reaches readAmount as "12.50-".
        QCOMPARE(BraintreeImport::readAmount(BraintreeImport::cleanLine(text), braintree) == CellRead::Ok, reads);
        bool whole = false;
        const std::optional<double> delimited = DelimitedImport::readAmountCell(text, &whole);
        // The delimited reader reports through this flag whether the cell as a whole read as an
        // amount. It has to agree with the Ok of the other two readers, in the refused rows as
        // well.
        QCOMPARE(whole, reads);
        if (reads) {
            QCOMPARE(pasted, value);
            QCOMPARE(braintree, value);
            QCOMPARE(delimited.value_or(99), value);
        }
    }

    // A payout whose fee is credited back, printed in parentheses, balances: its net is the
    // gross plus that fee.
    void braintreeFeeInParentheses()
    {
        const auto p = BraintreeImport::payouts(payoutLines("Jan 5", "$100.00", "($12.50)", "$0.00", "$112.50").join(u'\n'), 9);
        QCOMPARE(p.size(), 1);
        // Fees are held as a positive cost, so a credited fee is negative. The net check then
        // works out as 100.00 - (-12.50) = 112.50, which is the net line of the payout.
        QCOMPARE(p[0].fees, -12.5);
        QVERIFY(p[0].badAmounts.isEmpty());
        QVERIFY(!p[0].netDiffers());
    }

    // The stored text is bank/income/fees, three dashes and the column types, each type followed
    // by a slash. Numbers are read leniently: "7.9/x/3/99/" gives 7, 0 and 3, and the fourth
    // number is ignored. Missing numbers come back as 0, not as the -1 that stands for no choice,
    // so code that uses them has to cope with both.
    void settingsText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<qint64>("bank");
        QTest::addColumn<qint64>("income");
        QTest::addColumn<qint64>("fees");
        QTest::addColumn<QStringList>("types"); // of four columns
        const QStringList none(4, QStringLiteral("None"));
        QTest::newRow("example") << "12/3/-1---Date/None/Payee/Gross/Fee/" << 12ll << 3ll << -1ll
                                 << QStringList{"Date", "None", "Payee", "Gross"};
        QTest::newRow("default") << "-1/-1/-1---" << -1ll << -1ll << -1ll << none;
        QTest::newRow("empty") << "" << 0ll << 0ll << 0ll << none;
        QTest::newRow("words") << "abc" << 0ll << 0ll << 0ll << none;
        QTest::newRow("short") << "1/2" << 1ll << 2ll << 0ll << none;
        QTest::newRow("fraction") << "7.9/x/3/99/" << 7ll << 0ll << 3ll << none;
        // An unknown type becomes None, and so does a column beyond the end of the stored types.
        // Settings stored for a narrower paste can therefore be applied to a wider one.
        QTest::newRow("unknown type") << "-1/-1/-1---Date/Foo/" << -1ll << -1ll << -1ll
                                      << QStringList{"Date", "None", "None", "None"};
        QTest::newRow("braintree") << "12/34/56/---" << 12ll << 34ll << 56ll << none;
    }
    void settingsText()
    {
        QFETCH(QString, stored);
        QFETCH(qint64, bank);
        QFETCH(qint64, income);
        QFETCH(qint64, fees);
        QFETCH(QStringList, types);
        const PastedImport::Settings s = PastedImport::readSettings(stored);
        QCOMPARE(s.bank, bank);
        QCOMPARE(s.income, income);
        QCOMPARE(s.fees, fees);
        for (int k = 0; k < types.size(); ++k)
            QCOMPARE(s.typeOf(k), types[k]);
        // Writing is checked along with reading. The slash before the dashes appears when a fees
        // account is given (12/34/56/---) and is left out when it is -1 (-1/-1/-1---).
        // readSettings has to take both forms.
        QCOMPARE(PastedImport::settingsText(12, 3, -1, {"Date", "None", "Payee", "Gross", "Fee"}),
                 QStringLiteral("12/3/-1---Date/None/Payee/Gross/Fee/"));
        QCOMPARE(PastedImport::settingsText(12, 34, 56, {}), QStringLiteral("12/34/56/---"));
        QCOMPARE(PastedImport::settingsText(-1, -1, -1, {}), QStringLiteral("-1/-1/-1---"));
    }

    // Counts from 5 to 99 are valid. The arrows also work from an invalid text and always end
    // inside the range: "0" goes to 5 and "100" to 99 in both directions, "9.7" counts as 9 and
    // gives 10 or 8, and text without a number goes to 9.
    void braintreeCounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("up");   // what the Up arrow writes
        QTest::addColumn<int>("down"); // what the Down arrow writes
        QTest::newRow("default") << "9" << true << 10 << 8;
        QTest::newRow("lowest") << "5" << true << 6 << 5;
        QTest::newRow("highest") << "99" << true << 99 << 98;
        QTest::newRow("zero") << "0" << false << 5 << 5;
        QTest::newRow("minus one") << "-1" << false << 5 << 5;
        QTest::newRow("huge") << "1e9" << false << 99 << 99;
        QTest::newRow("words") << "abc" << false << 9 << 9;
        QTest::newRow("fraction") << "9.7" << false << 10 << 8;
        QTest::newRow("100") << "100" << false << 99 << 99;
    }
    void braintreeCounts()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, up);
        QFETCH(int, down);
        int n = 0;
        QCOMPARE(BraintreeImport::readCount(text, n), ok);
        QCOMPARE(BraintreeImport::steppedCount(text, 1), up);
        QCOMPARE(BraintreeImport::steppedCount(text, -1), down);
        // A count that was refused must list nothing, whatever value readCount left in n. The text
        // has eleven lines, enough for a record of count 9, so falling back silently to the
        // default count would show up here.
        if (!ok)
            QVERIFY(BraintreeImport::payouts(QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk"), n).isEmpty());
    }

    void braintreeGrouping_data()
    {
        QTest::addColumn<int>("count");
        // 5 is the lowest count, where the second gross part and the net share one line. With 6
        // the net follows that gross part directly. 9 is the default, and 12 has more fee lines
        // than the default.
        for (int n : {5, 6, 9, 12})
            QTest::newRow(qPrintable(QStringLiteral("count %1").arg(n))) << n;
    }
    void braintreeGrouping()
    {
        QFETCH(int, count);
        // Record r: the date "Jan r", gross parts 100r (offset 1) and 1.00 (offset 5), the fee
        // at offset k (k from 2 to count - 1 but 5) "0.0k", the net 1.00 at offset count
        // (with the count 5 the line at offset 5 is both gross part and net).
        auto record = [count](int r) {
            // A record has count + 1 lines. For r = 2 and count 6 they are "Jan 2", "$200.00",
            // "0.02", "0.03", "0.04", "1.00" (gross part) and "1.00" (net).
            QStringList l{QStringLiteral("Jan %1").arg(r), QStringLiteral("$%1.00").arg(100 * r)};
            for (int k = 2; k < count; ++k)
                l.append(k == 5 ? QStringLiteral("1.00") : QStringLiteral("0.%1").arg(k, 2, 10, QLatin1Char('0')));
            l.append(QStringLiteral("1.00"));
            return l;
        };
        QStringList lines{QString(), QStringLiteral("   ")}; // empty lines before the first record
        lines += record(1);
        lines += QStringList{QString(), QString()}; // between records
        lines += record(2);
        // Cut to count lines, the third record lacks its net line and must not be listed, so two
        // payouts are expected. Empty lines before and between records are skipped and must not
        // shift the grouping.
        lines += record(3).mid(0, count);           // an incomplete tail
        const QVector<BraintreeImport::Payout> p = BraintreeImport::payouts(lines.join(u'\n'), count);
        QCOMPARE(p.size(), 2);
        double fees = 0;
        // The expected sum leaves out offset 5, which is a gross part. For count 9 it is 0.02 +
        // 0.03 + 0.04 + 0.06 + 0.07 + 0.08 = 0.30, for count 5 it is 0.09.
        for (int k = 2; k < count; ++k)
            if (k != 5)
                fees += k / 100.0;
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(p[r].date, QStringLiteral("Jan%1").arg(r + 1));
            QCOMPARE(p[r].gross, 100.0 * (r + 1) + 1.0);
            // Hundredths have no exact binary form, and a sum of them may differ in the last bits,
            // so the fees are compared with a tolerance.
            QVERIFY(qAbs(p[r].fees - fees) < 1e-9);
            QCOMPARE(p[r].net, QStringLiteral("1.00"));
            QVERIFY(p[r].badAmounts.isEmpty());
        }
        QCOMPARE(p[0].line, 3);
        QCOMPARE(p[1].line, 3 + count + 1 + 2);
    }

    void braintreeCells()
    {
        // cleanLine removes blanks and dollar signs but keeps the thousands comma and the
        // parentheses, which the amount reader still needs for the value and the sign.
        QCOMPARE(BraintreeImport::cleanLine(QStringLiteral(" $1,234.56 ")), QStringLiteral("1,234.56"));
        QCOMPARE(BraintreeImport::cleanLine(QStringLiteral("($12.50)")), QStringLiteral("(12.50)"));
        QCOMPARE(BraintreeImport::cleanLine(QStringLiteral("Jan 5")), QStringLiteral("Jan5"));
        // An amount line that does not read is named; a line inside a record that is empty reads 0.
        const QString text = payoutLines("Jan 5", "abc", "", "25.00 USD", "$10").join(u'\n');
        const auto p = BraintreeImport::payouts(text, 9);
        QCOMPARE(p.size(), 1);
        // A currency code is refused here, although the PayPal reader accepts "25.00 USD". The
        // empty fee line is not named: inside a record an empty line keeps its place and reads 0,
        // while between records it is skipped.
        QCOMPARE(p[0].badAmounts, (QStringList{"abc", "25.00USD"}));
        QVERIFY(p[0].netDiffers());
        const auto q = BraintreeImport::payouts(payoutLines("Jan 5", "$20.00", "1.25", "$5.00", "$23.75").join(u'\n'), 9);
        QCOMPARE(q[0].gross, 25.0);
        QCOMPARE(q[0].fees, 1.25);
        QVERIFY(!q[0].netDiffers());
    }

    // Cells arrive here already cleaned, hence no blanks. The year given to readDate is used only
    // where the cell has none: "Jan5" becomes 2014 and "Jan5,2015" stays 2015.
    void braintreeDates_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<CellRead>("read");
        QTest::addColumn<QDate>("date");
        QTest::newRow("month name (mended)") << "Jan5" << CellRead::Ok << QDate(2014, 1, 5);
        QTest::newRow("full month") << "September30" << CellRead::Ok << QDate(2014, 9, 30);
        QTest::newRow("numeric") << "3/15" << CellRead::Ok << QDate(2014, 3, 15);
        QTest::newRow("year in the cell") << "Jan5,2015" << CellRead::Ok << QDate(2015, 1, 5);
        QTest::newRow("numeric with year") << "3/15/2015" << CellRead::Ok << QDate(2015, 3, 15);
        QTest::newRow("no such day") << "Feb30" << CellRead::Bad << QDate();
        QTest::newRow("no month") << "Foo5" << CellRead::Bad << QDate();
        QTest::newRow("words") << "Total" << CellRead::Bad << QDate();
        QTest::newRow("empty") << "" << CellRead::Empty << QDate();
    }
    void braintreeDates()
    {
        QFETCH(QString, cell);
        QFETCH(CellRead, read);
        QFETCH(QDate, date);
        QDate out;
        QCOMPARE(BraintreeImport::readDate(cell, 2014, out), read);
        if (read == CellRead::Ok)
            QCOMPARE(out, date);
        int year = 0;
        // A year takes four digits. "14" is refused, not completed to 2014, since a wrong guess
        // would date every payout without a year of its own wrongly.
        QVERIFY(BraintreeImport::readYear(QStringLiteral("2014"), year));
        QVERIFY(!BraintreeImport::readYear(QStringLiteral("20x4"), year));
        QVERIFY(!BraintreeImport::readYear(QStringLiteral("14"), year));
    }

    void pasteLimits()
    {
        QVERIFY(!PastedImport::tooLarge(QString(1000, u'\n')));
        // MaxPasteLines line feeds split the text into one line more than that number, so this
        // text is already over the limit. The next check reaches the other limit with a single
        // long line.
        QVERIFY(PastedImport::tooLarge(QString(PastedImport::MaxPasteLines, u'\n')));
        QVERIFY(PastedImport::tooLarge(QString(PastedImport::MaxPasteChars + 1, u'x')));
        // Next on step 1 refuses such a text with a message and stays on step 1.
        PayPalImportWindow* w = openPayPal();
        // This goes through the window to show that the limit is checked before the text is split:
        // the page stays at 0 and the message is the shared one.
        w->pasteField()->setPlainText(QString(PastedImport::MaxPasteLines + 1, u'\n'));
        QTest::mouseClick(w->nextButton(), Qt::LeftButton);
        QCOMPARE(w->pages()->currentIndex(), 0);
        QCOMPARE(TestEnv::prompter().lastMessage(), PastedImport::tooLargeMessage());
    }

    // ---- the PayPal window ---------------------------------------------------------------

    void paypalWindowLayout()
    {
        PayPalImportWindow* w = openPayPal();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Import PayPal\u00AE History Page (Step 1 of 3)"));
        QWidget* content = w->findChild<QWidget*>(QStringLiteral("ContentArea"));
        QCOMPARE(content->size(), QSize(737, 557));
        QVERIFY(w->nextButton()->isDefault());
        QVERIFY(!w->findChild<QPushButton*>(QStringLiteral("Cancel")));
        // No column is selected yet, so there is nothing a type could be given to.
        QVERIFY(!w->columnTypePopup()->isEnabled());
        // Previous on step 1 changes nothing.
        QTest::mouseClick(w->previousButton(), Qt::LeftButton);
        QCOMPARE(w->windowTitle(), QStringLiteral("Import PayPal\u00AE History Page (Step 1 of 3)"));
        // The smallest window: the controls keep their distances.
        w->resize(100, 100);
        // The requested 100 by 100 is below the minimum, so the content stops at 650 by 520. The
        // wait is there because the new size may take effect only after further events. The
        // positions below are those of this smallest size, and they change if the minimum does.
        QTRY_COMPARE(content->size(), QSize(650, 520));
        QCOMPARE(w->pasteField()->size(), QSize(610, 357));
        QCOMPARE(w->nextButton()->pos(), QPoint(550, 480));
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("bankLabel"))->pos(), QPoint(20, 103));
        w->resize(2000, 2000);
        // The upper limit works the same way: 2000 by 2000 ends at a content size of 900 by 750.
        QTRY_COMPARE(content->size(), QSize(900, 750));
        // The paste keeps its tabs and line breaks.
        w->pasteField()->setPlainText(QStringLiteral("a\tb\nc\td"));
        QCOMPARE(w->pasteField()->toPlainText(), QStringLiteral("a\tb\nc\td"));
    }

    void paypalEndToEnd_data()
    {
        QTest::addColumn<QString>("eol");
        QTest::newRow("CR LF") << "\r\n";
        QTest::newRow("LF") << "\n";
        QTest::newRow("CR") << "\r";
    }
    void paypalEndToEnd()
    {
        QFETCH(QString, eol);
        const Accounts a = addAccounts();
        // Ann Lee is known before the import and Bo Chen is not, so one run covers both a payee
        // that is found and one that has to be created.
        const qint64 ann = Fixture::addPerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
        PayPalImportWindow* w = openPayPal();
        QPointer<PayPalImportWindow> guard(w);
        // The subtotal line contains TABs and therefore becomes a third row, unlike the line
        // "Total for the period". It is the row that is deleted by hand on step 2.
        w->pasteField()->setPlainText(paypalText(eol) + QStringLiteral("Subtotal\t\t$35.00") + eol);
        QTest::mouseClick(w->nextButton(), Qt::LeftButton);
        // The box keeps the lines (it shows each on a line of its own).
        QCOMPARE(w->pasteField()->toPlainText(), paypalText(QStringLiteral("\n")) + QStringLiteral("Subtotal\t\t$35.00\n"));
        QCOMPARE(w->rowList()->listCount(), 3); // the heading line is no row
        QCOMPARE(w->rowList()->cellText(0, 1), QStringLiteral("Ann Lee"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Import PayPal\u00AE History Page (Step 2 of 3)"));
        // A row that does not belong goes with Delete, sent where the focus is.
        w->rowList()->setFocus();
        w->rowList()->setListIndex(2);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Delete);
        QCOMPARE(w->rowList()->listCount(), 2);
        QTest::mouseClick(w->nextButton(), Qt::LeftButton);
        QCOMPARE(w->columnList()->listCount(), 5);
        // The samples come from the second remaining row, so the name shown for column 1 is Bo
        // Chen and not Ann Lee.
        QCOMPARE(w->columnList()->cellText(1, 0), QStringLiteral("Bo Chen")); // the second row as sample
        QCOMPARE(w->columnList()->cellText(1, 1), QStringLiteral("None"));
        setType(w, 0, QStringLiteral("Date"));
        setType(w, 1, QStringLiteral("Payee"));
        // Gross can belong to one column only. Giving it to column 2 takes it from column 3, which
        // is then free to become Fee.
        setType(w, 3, QStringLiteral("Gross"));
        setType(w, 2, QStringLiteral("Gross")); // takes Gross away from column 3
        setType(w, 3, QStringLiteral("Fee"));
        QCOMPARE(w->columnType(2), QStringLiteral("Gross"));
        // Grey marks a column whose type is None, bold one that has a type. Column 4 (Net) is left
        // without a type on purpose, as the import does not need it.
        QCOMPARE(w->columnList()->Row(4)->foreground(0).color(), QColor(130, 130, 130));
        QVERIFY(w->columnList()->Row(2)->font(0).bold());
        chooseAll(w->bankCombo(), w->incomeCombo(), w->feesCombo(), a);
        QCOMPARE(w->statusMark(0)->property("backdrop").toString(), QStringLiteral("success"));
        QTest::mouseClick(w->nextButton(), Qt::LeftButton);
        // The window closes and deletes itself after a successful import, which clears the
        // QPointer. From here on w dangles and must not be used.
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 10000);
        // The message counts payments, not table rows: two items, but four Transactions, because
        // each of the two payments brings a fee row.
        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("Imported 2 Items.")});

        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 4);
        // Fixture::count hands back the number a query yields, so it also serves to fetch an ID.
        // That works because each of these amounts occurs in one row only.
        const qint64 pay = Fixture::count("SELECT ID FROM Transactions WHERE Amount = 25");
        const qint64 fee = Fixture::count("SELECT ID FROM Transactions WHERE Amount = -1.03");
        QCOMPARE(Fixture::transactionColumn(pay, "DateCreated").toString(), QStringLiteral("2015-03-04 00:00:00"));
        QCOMPARE(Fixture::transactionColumn(pay, "AccountTo").toLongLong(), a.bank);
        QCOMPARE(Fixture::transactionColumn(pay, "AccountFrom").toLongLong(), a.income);
        QCOMPARE(Fixture::transactionColumn(pay, "Payee").toLongLong(), ann);
        // A payment that has a fee row carries -2 here, the fee row carries the ID of its payment,
        // and a payment without a fee carries 0. The payment has to be written first, since its ID
        // is needed for the fee row.
        QCOMPARE(Fixture::transactionColumn(pay, "TransactionAttachedTo").toLongLong(), -2);
        QCOMPARE(Fixture::transactionColumn(pay, "FiscalYear").toLongLong(), 2015);
        QCOMPARE(Fixture::transactionColumn(fee, "AccountTo").toLongLong(), a.bank);
        // The fee row keeps the negative amount and books it between the bank and the fees
        // account, so the bank receives 25.00 - 1.03 = 23.97, the net of the statement.
        QCOMPARE(Fixture::transactionColumn(fee, "AccountFrom").toLongLong(), a.fees);
        QCOMPARE(Fixture::transactionColumn(fee, "TransactionAttachedTo").toLongLong(), pay);
        QCOMPARE(Fixture::transactionColumn(fee, "DateCreated").toString(), QStringLiteral("2015-03-04 00:00:00"));
        // A fee row names its payment's person; no person is made from the word "Fee".
        QCOMPARE(Fixture::transactionColumn(fee, "Payee").toLongLong(), ann);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People WHERE FirstName = 'Fee' OR LastName = 'Fee'"), 0);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People WHERE FirstName = 'Bo' AND LastName = 'Chen' AND Type = 3"), 1);
        // In the money of the bank, a dollar one: the default at 1.
        QCOMPARE(Fixture::transactionColumn(pay, "Currency").toString(), QStringLiteral("CU-1111"));
        QCOMPARE(Fixture::transactionColumn(fee, "ExchangeRate").toDouble(), 1.0);

        const QString stored = QStringLiteral("%1/%2/%3/---Date/Payee/Gross/Fee/None/").arg(a.bank).arg(a.income).arg(a.fees);
        // The settings are checked in memory and then in the preferences file, so an import that
        // changed only the static value would fail here.
        QCOMPARE(Preferences::payPalImportSettings, stored);
        QFile prefs(Preferences::preferencesFilePath());
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(prefs.readAll()).contains(stored));

        // The next window preselects the accounts and the types.
        PayPalImportWindow* next = openPayPal();
        // A second window is opened on the settings just stored. No type or account is chosen in
        // it, so whatever it shows comes from them.
        QVERIFY(next != nullptr);
        next->pasteField()->setPlainText(paypalText(eol));
        QTest::mouseClick(next->nextButton(), Qt::LeftButton);
        QTest::mouseClick(next->nextButton(), Qt::LeftButton);
        QCOMPARE(PastedImportWindows::chosenAccount(next->bankCombo()), a.bank);
        QCOMPARE(PastedImportWindows::chosenAccount(next->incomeCombo()), a.income);
        QCOMPARE(PastedImportWindows::chosenAccount(next->feesCombo()), a.fees);
        QCOMPARE(next->columnType(0), QStringLiteral("Date"));
        QCOMPARE(next->columnType(3), QStringLiteral("Fee"));
        QCOMPARE(next->columnList()->cellText(3, 1), QStringLiteral("Fee"));
    }

    void paypalWarningsInOrder()
    {
        const Accounts a = addAccounts();
        PayPalImportWindow* w = openPayPal();
        w->pasteField()->setPlainText(paypalText(QStringLiteral("\n")));
        QTest::mouseClick(w->nextButton(), Qt::LeftButton);
        QTest::mouseClick(w->nextButton(), Qt::LeftButton);
        // Taken before the first refused attempt and compared after the last one, so it covers
        // every click between the two.
        const QString before = snapshot();
        // Every account wrong: three messages, bank first; nothing else is asked.
        choose(w->bankCombo(), a.cash);
        choose(w->incomeCombo(), a.fees);
        choose(w->feesCombo(), a.income);
        QVERIFY(TestEnv::prompter().messages().isEmpty()); // choosing only changes the marks
        QCOMPARE(w->statusMark(0)->property("backdrop").toString(), QStringLiteral("problem"));
        QTest::mouseClick(w->nextButton(), Qt::LeftButton);
        // One click reports all three accounts instead of stopping at the first, and the order
        // follows the boxes: bank, income, fees. While an account is wrong, the questions about
        // columns are not reached.
        QCOMPARE(TestEnv::prompter().messages(),
                 (QStringList{"Your selected PayPal account must be a Bank Account.",
                              "Your selected Income Account must be an Income Account.",
                              "Your selected PayPal Fees Account must be an Expense Account."}));
        // Right accounts, no Gross column.
        TestEnv::prompter().reset();
        chooseAll(w->bankCombo(), w->incomeCombo(), w->feesCombo(), a);
        QTest::mouseClick(w->nextButton(), Qt::LeftButton);
        QCOMPARE(TestEnv::prompter().messages(),
                 QStringList{"You have no column selected for Gross amount. Please assign this to a column before "
                             "attempting to import."});
        // Only Gross: the three questions in order; Cancel at each one stops.
        setType(w, 2, QStringLiteral("Gross"));
        const QStringList questions = {"You have no column selected for Fees amount!",
                                       "You have no column selected for Payee!",
                                       "You have no column selected for Date!"};
        // In round stopAt the earlier questions are answered with Continue and the next one with
        // Cancel. For stopAt = 1 the answers are Continue and Cancel, and exactly the first two
        // questions may appear.
        for (int stopAt = 0; stopAt < 3; ++stopAt) {
            TestEnv::prompter().reset();
            for (int i = 0; i < stopAt; ++i)
                TestEnv::prompter().answers.append(QStringLiteral("Continue"));
            TestEnv::prompter().answers.append(QStringLiteral("Cancel"));
            QTest::mouseClick(w->nextButton(), Qt::LeftButton);
            QCOMPARE(TestEnv::prompter().messages(), questions.mid(0, stopAt + 1));
            QCOMPARE(w->pages()->currentIndex(), 2);
            QVERIFY(!w->isImporting());
        }
        QCOMPARE(snapshot(), before);
        // The choices are stored by an import that goes through, not by the attempts cancelled
        // above, so the setting still holds its value from init.
        QCOMPARE(Preferences::payPalImportSettings, QStringLiteral("-1/-1/-1---"));
        // Continue through all three: no fee lines, no payees, today's date.
        TestEnv::prompter().reset();
        TestEnv::prompter().answers = {"Continue", "Continue", "Continue"};
        QPointer<PayPalImportWindow> guard(w);
        QTest::mouseClick(w->nextButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 10000);
        // Without a Fee column each payment stands alone (attached to 0), without a Payee column
        // the payee is 0, and without a Date column the fixed day of the test clock is used.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE TransactionAttachedTo = 0 AND Payee = 0 "
                                "AND DateCreated = '2026-01-15 00:00:00'"),
                 2);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 2);
    }

    void paypalUnreadableCellsAsk()
    {
        const Accounts a = addAccounts();
        PayPalImportWindow* w = openPayPal();
        // Four lines: a bad date with a bad gross, a row of empty cells, an empty gross next to a
        // fee, and a bad date with amounts that read. Only the last one can be imported, since a
        // date can be replaced by today and an amount cannot.
        const QString text =
            QStringLiteral("Feb 30, 2015\tAnn\tabc\t-1\n\t\t\t\nMar 2, 2015\tBo\t\t-1\nFeb 30, 2015\tCy\t$5.00\t-0.20\n");
        toStepThree(w, text);
        chooseAll(w->bankCombo(), w->incomeCombo(), w->feesCombo(), a);
        const QString before = snapshot();
        QTest::mouseClick(w->nextButton(), Qt::LeftButton); // the question's cancel button
        // All unreadable cells are gathered into a single question, so the user is not asked row
        // by row.
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        const Prompter::Request q = TestEnv::prompter().asked.first();
        QCOMPARE(q.buttons, (QStringList{"Cancel", "Import Anyway"}));
        QCOMPARE(q.buttons.value(q.defaultIndex), QStringLiteral("Cancel")); // Return keeps the rows out
        QVERIFY(q.explanation.contains(QStringLiteral("Row 1: Date \"Feb 30, 2015\"")));
        QVERIFY(q.explanation.contains(QStringLiteral("Row 1: Gross \"abc\"")));
        QVERIFY(!q.explanation.contains(QStringLiteral("Row 2"))); // a row of empty cells asks nothing
        // The row numbers count the empty row as well: this is the third line of the paste,
        // although the second one is not mentioned.
        QVERIFY(q.explanation.contains(QStringLiteral("Row 3: Gross \"\""))); // an empty amount is named
        QCOMPARE(snapshot(), before);
        TestEnv::prompter().reset();
        TestEnv::prompter().answers = {"Import Anyway"};
        QPointer<PayPalImportWindow> guard(w);
        QTest::mouseClick(w->nextButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 10000);
        // Only the row whose amounts read is written (dated today): no payment of 0.00.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 2);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Amount = 5 AND TransactionAttachedTo = -2 "
                                "AND DateCreated = '2026-01-15 00:00:00'"),
                 1);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People WHERE FirstName IN ('Ann', 'Bo')"), 0);
    }

    // The payments are written behind the imports' modal progress window: it counts them, and
    // Cancel rolls every one back and says so, the window staying on its last step.
    void paypalWritesBehindTheProgressWindow_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("written") << false;
        QTest::newRow("cancelled") << true;
    }
    void paypalWritesBehindTheProgressWindow()
    {
        QFETCH(bool, cancel);
        const Accounts a = addAccounts();
        PayPalImportWindow* w = openPayPal();
        QPointer<PayPalImportWindow> guard(w);
        QString text;
        // The payment with index 200 gets the amount 77, which no other has, so the hold below can
        // stop the import at exactly that insert.
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("Mar 4, 2015\tPayee %1\t$%2.00\t-$1.00\t$1.00\n").arg(i).arg(i == 200 ? 77 : 25);
        toStepThree(w, text);
        chooseAll(w->bankCombo(), w->incomeCombo(), w->feesCombo(), a);
        const QString before = snapshot();
        QString caption;
        bool modal = false;
        {
            // The hold stops the import at the insert whose amount is 77 and runs the function
            // while the progress window is up. Its block ends before the results are checked, so
            // the hold is gone by then.
            const ImportHold hold(QStringLiteral("Transactions"), QStringLiteral("NEW.Amount = 77"),
                                  [&](ImportProgressDialog* progress) {
                                      // Without a progress window the caption stays empty and
                                      // modal stays false, so the checks after the block fail
                                      // instead of a null pointer being used here.
                                      if (!progress)
                                          return;
                                      // 200 payments are done at this point, yet the window is
                                      // expected to say 192, as its count moves in steps and not
                                      // with each payment. Changing the step or the place of the
                                      // amount 77 means changing this text in both places.
                                      caption = ImportHold::countShown(progress, QStringLiteral("Importing... 192 of 300"));
                                      modal = QApplication::activeModalWidget() == progress;
                                      if (cancel)
                                          QTest::mouseClick(progress->cancelButton, Qt::LeftButton);
                                  });
            QTest::mouseClick(w->nextButton(), Qt::LeftButton);
            // Checked straight after the click. If the insert was never held, the values gathered
            // above mean nothing.
            QVERIFY(hold.happened());
        }
        QCOMPARE(caption, QStringLiteral("Importing... 192 of 300"));
        QVERIFY(modal);
        if (cancel) {
            QCOMPARE(TestEnv::prompter().messages(), QStringList{"The import was cancelled. Nothing was imported."});
            // 200 payments and their fees had been written when Cancel was clicked, so an equal
            // snapshot proves a complete rollback.
            QCOMPARE(snapshot(), before);
            QVERIFY(guard && guard->isVisible() && !guard->isImporting());
            QCOMPARE(w->pages()->currentIndex(), 2);
        } else {
            QCOMPARE(TestEnv::prompter().messages(), QStringList{"Imported 300 Items."});
            // 300 payments with one fee row each.
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 600);
            QTRY_VERIFY(!guard);
        }
    }

    void paypalFailedInsertKeepsEverything()
    {
        const Accounts a = addAccounts();
        // Preselects the accounts through the settings, with no column types stored. The types are
        // set by toStepThree, so only the accounts are taken from here.
        Preferences::payPalImportSettings = QStringLiteral("%1/%2/%3/---").arg(a.bank).arg(a.income).arg(a.fees);
        const QString pref = Preferences::payPalImportSettings;
        PayPalImportWindow* w = openPayPal();
        toStepThree(w, paypalText(QStringLiteral("\n")) + QStringLiteral("Mar 6, 2015\tCy\t$3\t-$0.1\n"));
        QCOMPARE(PastedImportWindows::chosenAccount(w->bankCombo()), a.bank);
        const QString before = snapshot();
        // The third fee line is refused.
        Fixture::exec("CREATE TEMP TRIGGER f BEFORE INSERT ON main.Transactions WHEN NEW.TransactionAttachedTo > 0 AND "
                      "(SELECT COUNT(*) FROM main.Transactions WHERE TransactionAttachedTo > 0) >= 2 "
                      "BEGIN SELECT RAISE(ABORT, 'injected'); END");
        QTest::mouseClick(w->nextButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isImporting(), 10000);
        QCOMPARE(snapshot(), before);
        QCOMPARE(Preferences::payPalImportSettings, pref);
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("injected")));
        QVERIFY(!TestEnv::prompter().lastMessage().contains(QStringLiteral("Imported")));
        QVERIFY(w->isVisible());
        QCOMPARE(w->pages()->currentIndex(), 2);
        // After the failure the window has to be usable again: still on its last step, Next
        // enabled, and no write group left open that would hold back later writes.
        QVERIFY(w->nextButton()->isEnabled());
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
    }

    void paypalRemovedAccountSelectsNothing()
    {
        const Accounts a = addAccounts();
        // Covers two ways an account can be missing: the bank is removed after its ID was stored,
        // and 9999 was never an account. The "abc" after the dashes is no column type and must do
        // no harm.
        Preferences::payPalImportSettings = QStringLiteral("%1/%2/9999---abc").arg(a.bank).arg(a.income);
        Fixture::exec("DELETE FROM Accounts WHERE ID = ?", {a.bank});
        PayPalImportWindow* w = openPayPal();
        toStepThree(w, paypalText(QStringLiteral("\n")));
        // A stored ID without an account counts as no choice (-1) and its mark shows a problem.
        // The box must not fall back to some other account, as the import would then book to it.
        QCOMPARE(PastedImportWindows::chosenAccount(w->bankCombo()), -1);
        QCOMPARE(PastedImportWindows::chosenAccount(w->incomeCombo()), a.income);
        QCOMPARE(PastedImportWindows::chosenAccount(w->feesCombo()), -1);
        QCOMPARE(w->statusMark(0)->property("backdrop").toString(), QStringLiteral("problem"));
        QCOMPARE(w->statusMark(1)->property("backdrop").toString(), QStringLiteral("success"));
    }

    // An account made in the account editor while an import window is open (New Account...),
    // by an import of an account list, or as the receivable account a bill needs, renamed in
    // the editor, or removed shows so in the window's account boxes at once: the choices made
    // there stay, and so do the column types.
    void accountBoxesFollowTheAccounts_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("change");
        // Two windows times five kinds of change make ten rows, each with a company of its own.
        for (const char* window : {"PayPal", "Braintree"})
            for (const char* change : {"make", "import", "receivable", "rename", "remove"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(window, change))) << window << change;
    }
    void accountBoxesFollowTheAccounts()
    {
        QFETCH(QString, window);
        QFETCH(QString, change);
        const Accounts a = addAccounts();
        PastedImportWindow* w = nullptr;
        PayPalImportWindow* payPal = nullptr;
        if (window == QLatin1String("PayPal")) {
            w = payPal = openPayPal();
            QVERIFY(w);
            toStepThree(payPal, paypalText(QStringLiteral("\n")));
        } else {
            BraintreeImportWindow* b = openBraintree();
            QVERIFY(b);
            b->pasteField()->setPlainText(payoutLines("Jan 5", "$20.00", "1.25", "$5.00", "$23.75").join(u'\n'));
            QTRY_COMPARE(b->payoutList()->listCount(), 1);
            QTest::mouseClick(b->continueButton(), Qt::LeftButton);
            w = b;
        }
        // The account boxes are on page 2 in both windows, so from here on the test can work
        // through the common base class.
        QCOMPARE(w->pages()->currentIndex(), 2);
        chooseAll(w->bankCombo(), w->incomeCombo(), w->feesCombo(), a);
        // boxes, chosen and the status marks share one index: 0 is the bank, 1 the income and 2
        // the fees account. The variable changed below uses it too.
        QComboBox* const boxes[3] = {w->bankCombo(), w->incomeCombo(), w->feesCombo()};
        const qint64 chosen[3] = {a.bank, a.income, a.fees};

        // In the account editor, as the user works it: Return stores what was typed.
        auto typeInEditor = [](const QString& name) {
            AccountWindow* editor = nullptr;
            // Waits until an account editor is the active window. The second pair of parentheses
            // lets the assignment serve as the condition. On a timeout only this lambda returns,
            // and the test goes on in its caller.
            QTRY_VERIFY((editor = QApplication::activeWindow() ? qobject_cast<AccountWindow*>(QApplication::activeWindow())
                                                                : nullptr));
            editor->accountNameField()->setFocus(Qt::TabFocusReason);
            editor->accountNameField()->selectAll();
            QTest::keyClicks(TestEnv::focused(), name);
            QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
            // The editor disappears once the account is stored, so the boxes are not examined
            // before the change has been made.
            QTRY_VERIFY(!editor->isVisible());
        };
        int changed = -1; // the box whose account changed
        QString shown;    // the name it shows then
        // The name looked for in the boxes. For rename and remove it stays "Stripe", which must
        // then not be found, because nothing was created.
        QString made = QStringLiteral("Stripe");
        if (change == QLatin1String("make")) {
            QVERIFY(AppCommands::isAvailable(QStringLiteral("FileNewAccount")));
            AppCommands::run(QStringLiteral("FileNewAccount")); // Ctrl+Alt+N
            typeInEditor(made);
        } else if (change == QLatin1String("import")) {
            const QString path = TestEnv::newFile(QStringLiteral(".iif"), "!ACCNT\tNAME\tACCNTTYPE\n"
                                                                          "ACCNT\tStripe\tBANK\n"
                                                                          "ACCNT\tStripe Fees\tEXP\n");
            TestEnv::prompter().answers = {"OK"}; // the summary
            ValueText::importQuickBooksFile(path, QStringLiteral("accounts"));
            QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Imported 2 accounts."));
        } else if (change == QLatin1String("receivable")) {
            made = QStringLiteral("Accounts Receivable");
            QVERIFY(App().findOrCreateReceivablePayable(5) > 0);
        } else if (change == QLatin1String("rename")) {
            Globals::editAccount(QVariant(a.income), false);
            typeInEditor(QStringLiteral("Shop Sales"));
            changed = 1;
            shown = QStringLiteral("Shop Sales");
        } else {
            QVERIFY(Globals::removeAccount(a.fees));
            changed = 2;
            shown = QStringLiteral("PayPal Fees"); // as it was chosen, no account now
        }
        for (int i = 0; i < 3; ++i) {
            const bool listsNew = change != QLatin1String("rename") && change != QLatin1String("remove");
            // Each box lists the new account whatever its type, since the type is judged by the
            // status mark and not by leaving entries out. The wait allows for a refresh that comes
            // a little later; the comparisons after it rely on that refresh.
            QTRY_COMPARE(boxes[i]->findText(made) >= 0, listsNew);
            QCOMPARE(boxes[i]->findData(QVariant(a.fees)) >= 0, change != QLatin1String("remove"));
            if (i == changed) {
                // A renamed account keeps its ID, so the choice stays valid under the new name. A
                // removed one still shows its old name, but it is gone from the entries and counts
                // as no account, so its mark turns to "problem".
                QCOMPARE(boxes[i]->currentText(), shown);
                QCOMPARE(PastedImportWindows::chosenAccount(boxes[i]), change == QLatin1String("rename") ? chosen[i] : -1);
                QCOMPARE(w->statusMark(i)->property("backdrop").toString(),
                         QString::fromLatin1(change == QLatin1String("rename") ? "success" : "problem"));
            } else {
                QCOMPARE(PastedImportWindows::chosenAccount(boxes[i]), chosen[i]);
                QCOMPARE(w->statusMark(i)->property("backdrop").toString(), QStringLiteral("success"));
            }
        }
        QCOMPARE(w->pages()->currentIndex(), 2);
        // Only the PayPal window has column types. Refreshing the accounts must not rebuild the
        // column list, or the four types set before would be lost.
        if (payPal)
            QCOMPARE((QStringList{payPal->columnType(0), payPal->columnType(1), payPal->columnType(2),
                                  payPal->columnType(3), payPal->columnType(4)}),
                     (QStringList{"Date", "Payee", "Gross", "Fee", "None"}));
    }

    void paypalNoRowsMessage()
    {
        PayPalImportWindow* w = openPayPal();
        w->pasteField()->setPlainText(QStringLiteral("only\nlines without tabs"));
        QTest::mouseClick(w->nextButton(), Qt::LeftButton);
        QTest::mouseClick(w->nextButton(), Qt::LeftButton);
        // A text without TABs still leads to step 2, with an empty list. It is the second Next
        // that refuses to go on, so the page stays at 1.
        QCOMPARE(w->pages()->currentIndex(), 1);
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("You have no data entered. You cannot continue!")));
    }

    // ---- the Braintree window ------------------------------------------------------------

    void braintreeWindow()
    {
        TestEnv::clock().set(QDateTime(QDate(2014, 6, 1), QTime(9, 0)));
        BraintreeImportWindow* w = openBraintree();
        QCOMPARE(w->windowTitle(), QStringLiteral("Braintree Import"));
        QCOMPARE(w->findChild<QWidget*>(QStringLiteral("ContentArea"))->size(), QSize(944, 616));
        // The year field starts with the year of the clock, which was set to 2014 before the
        // window was opened.
        QCOMPARE(w->yearField()->text(), QStringLiteral("2014"));
        QCOMPARE(w->countField()->text(), QStringLiteral("9"));
        QVERIFY(w->continueButton()->isDefault());
        QStringList lines = payoutLines("Jan 5", "$20.00", "1.25", "$5.00", "$23.75");
        lines += payoutLines("Jan 6", "$10.00", "0.50", "$0.00", "$9.50");
        lines += payoutLines("Jan 7", "$1.00", "0.10", "$0.00", "$0.90");
        w->pasteField()->setPlainText(lines.join(u'\n'));
        QTRY_COMPARE(w->payoutList()->listCount(), 3);
        QCOMPARE(w->payoutList()->cellText(0, 1), QStringLiteral("25.00"));
        QCOMPARE(w->payoutList()->cellText(0, 2), QStringLiteral("1.25"));
        // Tab only moves the focus; Delete removes the selected rows.
        w->payoutList()->setFocus();
        w->payoutList()->setListIndex(1);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(w->payoutList()->listCount(), 3);
        w->payoutList()->setFocus();
        // The row is not selected again: Tab and the return of the focus must leave the selection
        // on row 1, so Delete removes Jan 6 and Jan 7 moves up.
        QTest::keyClick(TestEnv::focused(), Qt::Key_Delete);
        QCOMPARE(w->payoutList()->listCount(), 2);
        QCOMPARE(w->payouts().size(), 2);
        QCOMPARE(w->payouts()[1].date, QStringLiteral("Jan7"));
        // A count that is no whole number from 5 to 99 lists nothing.
        for (const char* bad : {"0", "-1", "1e9", "abc"}) {
            w->countField()->setText(QString::fromLatin1(bad));
            QTRY_COMPARE(w->payoutList()->listCount(), 0);
            // A refused count is shown through the field's style sheet, which has to be empty
            // again once the count is valid.
            QVERIFY(!w->countField()->styleSheet().isEmpty());
        }
        w->countField()->setText(QStringLiteral("8"));
        QTest::mouseClick(w->countUpButton(), Qt::LeftButton);
        QCOMPARE(w->countField()->text(), QStringLiteral("9"));
        // A change of the count reads the whole paste again, so all three payouts are listed and
        // the earlier deletion does not last.
        QTRY_COMPARE(w->payoutList()->listCount(), 3); // removed rows come back
        QVERIFY(w->countField()->styleSheet().isEmpty());
    }

    void braintreeEndToEnd()
    {
        TestEnv::clock().set(QDateTime(QDate(2014, 6, 1), QTime(9, 0)));
        const Accounts a = addAccounts();
        // Payouts name no payer, so each payment is booked to this person. It exists beforehand
        // and its ID is checked below.
        const qint64 braintree = Fixture::addPerson(QStringLiteral("Braintree"));
        BraintreeImportWindow* w = openBraintree();
        QPointer<BraintreeImportWindow> guard(w);
        QStringList lines = payoutLines("Jan 5", "$20.00", "1.25", "$5.00", "$23.75");
        lines += payoutLines("3/15", "$10.00", "0.00", "$0.00", "$10.00");
        w->pasteField()->setPlainText(lines.join(u'\n') + u'\n');
        QTRY_COMPARE(w->payoutList()->listCount(), 2);
        QTest::mouseClick(w->continueButton(), Qt::LeftButton);
        QCOMPARE(w->pages()->currentIndex(), 2);
        chooseAll(w->bankCombo(), w->incomeCombo(), w->feesCombo(), a);
        // A year that is not four digits stops with a message.
        w->yearField()->setText(QStringLiteral("20x4"));
        const QString before = snapshot();
        QTest::mouseClick(w->continueButton(), Qt::LeftButton);
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("four digits")));
        QCOMPARE(snapshot(), before);
        TestEnv::prompter().reset();
        w->yearField()->setText(QStringLiteral("2014"));
        QTest::mouseClick(w->continueButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 10000);
        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("Imported 2 Items.")});
        // The payout of 3/15 has no fee (0.00): its payment stands alone, without a fee row.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 3);
        const qint64 gross = Fixture::count("SELECT ID FROM Transactions WHERE Amount = 25");
        QCOMPARE(Fixture::transactionColumn(gross, "DateCreated").toString(), QStringLiteral("2014-01-05 00:00:00"));
        QCOMPARE(Fixture::transactionColumn(gross, "Payee").toLongLong(), braintree);
        QCOMPARE(Fixture::transactionColumn(gross, "TransactionAttachedTo").toLongLong(), -2);
        const qint64 fee = Fixture::count("SELECT ID FROM Transactions WHERE Amount = -1.25");
        QCOMPARE(Fixture::transactionColumn(fee, "TransactionAttachedTo").toLongLong(), gross);
        QCOMPARE(Fixture::transactionColumn(fee, "AccountFrom").toLongLong(), a.fees);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE AccountFrom = ?", {a.fees}), 1);
        // A payment without a fee row is attached to 0, not -2, just like a PayPal payment
        // imported without a Fee column.
        QCOMPARE(Fixture::count("SELECT TransactionAttachedTo FROM Transactions WHERE DateCreated = '2014-03-15 00:00:00'"), 0);
        // Both windows keep their choices in the same setting. The Braintree import has no columns
        // to remember, so the part after the dashes stays empty here.
        QCOMPARE(Preferences::payPalImportSettings, QStringLiteral("%1/%2/%3/---").arg(a.bank).arg(a.income).arg(a.fees));
        // The bank account was recalculated after the commit.
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        // 25.00 - 1.25 + 10.00 = 33.75. The workers have to finish first, as the balance is worked
        // out in the background after the rows are stored.
        QCOMPARE(Fixture::accountColumn(a.bank, "CurrentBalance").toDouble(), 33.75);
    }

    void braintreeQuestions()
    {
        const Accounts a = addAccounts();
        Preferences::payPalImportSettings = QStringLiteral("%1/%2/%3/---Date/").arg(a.bank).arg(a.income).arg(a.fees);
        BraintreeImportWindow* w = openBraintree();
        // 20.00 + 5.00 - 1.25 is 23.75 and not 99.00, so this payout brings up the question about
        // the net. In the second one "abc" counts as 0 and 1.00 - 0.50 matches its net, so it is
        // named for its unreadable line.
        QStringList lines = payoutLines("Jan 5", "$20.00", "1.25", "$5.00", "$99.00"); // net differs
        lines += payoutLines("Jan 6", "abc", "0.50", "$1.00", "$0.50");             // gross does not read
        w->pasteField()->setPlainText(lines.join(u'\n'));
        QTRY_COMPARE(w->payoutList()->listCount(), 2);
        QCOMPARE(w->payoutList()->Row(0)->foreground(0).color(), QColor(190, 0, 0));
        QTest::mouseClick(w->continueButton(), Qt::LeftButton);
        const QString before = snapshot();
        // The answers are used in the order of the questions: unreadable amounts first, then nets
        // that differ. Agreeing to the first must not skip the second, and Cancel there still
        // keeps everything out.
        TestEnv::prompter().answers = {"Import Anyway", "Cancel"};
        QTest::mouseClick(w->continueButton(), Qt::LeftButton);
        QCOMPARE(TestEnv::prompter().asked.size(), 2);
        QVERIFY(TestEnv::prompter().asked[0].explanation.startsWith(QStringLiteral("Row 2: \"abc\"")));
        QVERIFY(TestEnv::prompter().asked[1].explanation.startsWith(QStringLiteral("Row 1: 25.00 - 1.25")));
        QCOMPARE(snapshot(), before);
        QVERIFY(!w->isImporting());
    }

    void balanceYearRule()
    {
        PastedImport::WriteResult r;
        // -2 stands for "no single year". It is the result for an import that wrote nothing and
        // for one that touches several fiscal years; only when all rows fall into one year is that
        // year returned.
        QCOMPARE(PastedImport::balanceYear(r), -2);
        r.fiscalYears = {2014};
        QCOMPARE(PastedImport::balanceYear(r), 2014);
        r.fiscalYears = {2014, 2015};
        QCOMPARE(PastedImport::balanceYear(r), -2);
    }
};

// The class with Q_OBJECT is defined in this source and not in a header, so its moc output has to
// be included below, or the test would not link.
QM_TEST_MAIN(TestImportPaste)
#include "tst_importpaste.moc"
