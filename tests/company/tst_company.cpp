// The company settings window: both uses (settings editor and setup assistant), its page list
// and navigation, leaving the assistant, New Company, loading the stored settings, and the
// company and dates pages.
#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"
#include "ShownFigures.h"
#include "TextRecorder.h"

#include "accounts/AccountWindows.h"
#include "accounts/AccountWindow.h"
#include "app/AppCommands.h"
#include "company/CompanySettingsWindows.h"
#include "company/CompanySettingsWindow.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedGroupBox.h"
#include "controls/LocalizedBevelButton.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/SelectAllEditField.h"
#include "controls/AlternatingListBox.h"
#include "mainwindow/AccountTreeList.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SidebarView.h"
#include "mainwindow/TotalsBarView.h"
#include "model/Localization.h"
#include "app/App.h"
#include "model/BalanceRebuild.h"
#include "model/CompanySettings.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/FiscalYearSplit.h"
#include "model/RecordChanges.h"
#include "model/TransactionWriter.h"
#include "model/YearStartMarks.h"
#include "recurring/RecurringCreate.h"
#include "import/PastedStatementImport.h"
#include "people/PeopleWindows.h"
#include "people/PersonWindow.h"
#include "import/ImportFileWindows.h"
#include "import/DelimitedImportWindow.h"
#include "model/AccountInfo.h"
#include "register/RegisterModel.h"
#include "register/RegisterRows.h"
#include "register/RegisterView.h"
#include "reports/ReportEngine.h"
#include "prefs/Preferences.h"
#include "platform/Db.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace Fixture;

namespace {

// The row counts the entries of the page list as the editor shows it: 0 company, 1 dates, 2
// currencies, 3 checks, 4 syncing. It is not the index in the stacked pages, where row 2 is page
// 10 and row 4 is page 9. The result is null when no window came up, so a test that must tell that
// case apart checks it first.
CompanySettingsWindow* openEditor(int row = 0)
{
    // Opening goes through the static entry point the program uses, and the window is then looked
    // up, since the opener hands nothing back. A window that is already open is reused and
    // refilled for the given row.
    CompanySettingsWindow::openSettingsEditor(row);
    CompanySettingsWindow* w = CompanySettingsWindow::existing();
    if (w) {
        // Key events and focus checks need an active window, and activation takes effect through
        // events. Without this pump a focus check right after opening could still see the state
        // from before the window came forward.
        w->activateWindow();
        QApplication::processEvents();
    }
    return w;
}

// Runs `steps` as soon as the modal assistant is up and active (polled), as a user acts only
// on a window that has come forward, then ends an assistant the steps left open, so the modal
// run returns.
void whenAssistantUp(const std::function<void(CompanySettingsWindow*)>& steps)
{
    // The timer has no parent and owns itself: the tick that finds the assistant stops it and
    // schedules its deletion. Passing it as the context object also ties the connection to its
    // life, so the copied steps go away with it.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, steps] {
        // The modal check keeps an ordinary settings editor from being taken for the assistant,
        // and the active-window check holds the steps back until keys would really arrive in it.
        // Until each condition holds, the tick returns and the next one looks again 10 ms later.
        CompanySettingsWindow* w = CompanySettingsWindow::existing();
        if (!w || !w->isVisible() || !w->isModal() || QApplication::activeWindow() != w)
            return;
        // The timer is stopped before the steps run, because they open prompts and wait in nested
        // event loops. A tick delivered in such a loop would otherwise start the same steps a
        // second time.
        poll->stop();
        poll->deleteLater();
        steps(w);
        // The window is looked up again instead of reusing w, which the steps may have closed and
        // destroyed. A failed check inside the steps returns from their lambda alone, so this part
        // still runs and the modal call cannot hang the test program.
        if (CompanySettingsWindow* left = CompanySettingsWindow::existing()) {
            // Marked as finished first, so that closing does not raise the question about leaving
            // the assistant. No default accounts come from this way out either, which is why tests
            // can compare the account list exactly after it.
            left->isFinished = true;
            left->close();
        }
    });
    poll->start();
}

// Runs the assistant and returns once it has ended. Because the call blocks until then, steps may
// capture the test's local variables by reference. Checks made inside steps are recorded but end
// only the lambda, so results the test depends on are carried out in variables and checked again
// afterwards.
void runAssistant(const std::function<void(CompanySettingsWindow*)>& steps)
{
    // The poll has to be started first: the next line blocks in the modal run, and the timer fires
    // from inside that run's event loop.
    whenAssistantUp(steps);
    CompanySettingsWindow::runSetupAssistantModal();
}

// Reads the first column only. For the currency list that column holds the currency's ID, not a
// caption.
QStringList rowTexts(AlternatingListBox* list)
{
    QStringList out;
    for (int i = 0; i < list->listCount(); ++i)
        out << list->cellText(i, 0);
    return out;
}

// The value is turned into text, so a null value and an empty text compare equal here. Dates come
// back in the form they are stored in, such as 2026-07-01 00:00:00. Tests that must tell a number
// or a flag apart call companySetting directly.
QString setting(const char* name, const char* column) { return companySetting(QString::fromLatin1(name), column).toString(); }

// Gives -1 when no account has the name, so tests check for a result above zero, or for -1 where
// an account must not exist.
qint64 accountID(const char* name) { return count("SELECT ID FROM Accounts WHERE Name = ?", {QString::fromLatin1(name)}); }

// The order by ID is the order of creation. Tests rely on it to see that equity accounts come
// before the default ones, and to cut off the accounts they added themselves.
QStringList accountNames()
{
    QStringList out;
    SQLite::Statement q(Db::conn(), "SELECT Name FROM Accounts ORDER BY ID");
    while (q.executeStep())
        out << Db::readText(q.getColumn(0));
    return out;
}

// An HTTP server on 127.0.0.1 that answers each request with the next scripted reply
// (status and body); a reply of status 0 is silence.
class RateServer : public QObject {
public:
    // One scripted answer. The status defaults to 200, and 0 is used as a marker, not sent: the
    // connection is then left open without a byte, which is what a time-out test needs.
    struct Reply {
        int status = 200;
        QByteArray body;
    };
    // Taken from the front, one for each request. An empty list also means silence, so a test can
    // let the request made by opening the page go unanswered and script the answer for the next
    // one afterwards.
    QList<Reply> replies;
    // A line is added before the reply is chosen, so silent requests are counted too. Tests wait
    // on the size of this list to know that a request has reached the server before they go on.
    QStringList requests; // the request lines seen
    QTcpServer server;

    RateServer()
    {
        // No port is given, so the system picks a free one and several test runs can share a
        // machine. base() reads the chosen port back.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                // A request can arrive in pieces, so each connection collects its bytes in a
                // buffer of its own. The buffer is released with the socket, whichever side closes
                // the connection.
                auto* buffer = new QByteArray;
                QObject::connect(s, &QObject::destroyed, [buffer] { delete buffer; });
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
                    buffer->append(s->readAll());
                    // An empty line ends the header of an HTTP request. Until it has come in, the
                    // handler returns and waits for more bytes, so a request split over two reads
                    // is still recorded once and whole.
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    requests << QString::fromLatin1(buffer->left(buffer->indexOf("\r\n")));
                    // An unscripted request becomes a reply of status 0 instead of an error, so a
                    // request the test did not plan for shows up in the count and not as a made-up
                    // answer.
                    const Reply r = replies.isEmpty() ? Reply{0, {}} : replies.takeFirst();
                    if (r.status == 0)
                        return; // silence
                    // The length is computed from the body, so an empty or oversized body is still
                    // a well-formed reply. What the tests judge is then how the program treats the
                    // content, not a broken transfer.
                    s->write("HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nContent-Length: " +
                             QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body);
                    // Closing waits for bytes still to be written, so the reply goes out whole
                    // before the connection ends, as the Connection header announces.
                    s->disconnectFromHost();
                });
            }
        });
    }
    // There is no slash at the end. The program adds the path and the query itself, as the request
    // line checked in exchangeRateReplies shows.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
};

// Two currencies: the default (USD) and EUR at 2.00.
void twoCurrencies()
{
    // Each row of the table starts with the ID, the sign, the online tag and the rate as stored
    // text. A rate tells how much of the default currency one unit is worth, so at 2.00 ten euros
    // are twenty dollars.
    CurrencyRates::setCurrencies({{QStringLiteral("CU-1111"), QStringLiteral("$"), QStringLiteral("USD"),
                                 ValueText::storedNumberText(1.0), "0", "", ""},
                                {QStringLiteral("200000"), QStringLiteral("E"), QStringLiteral("EUR"),
                                 ValueText::storedNumberText(2.0), "0", "", ""}});
    CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
    // With source 0 the currencies page asks the rate service as it fills, provided an address is
    // set. initTestCase clears the address, so tests that do not start a RateServer stay off the
    // network. Tests about rates kept by hand switch to source 2 after this call.
    CurrencyRates::setRateSource(0);
    CurrencyRates::saveCurrencies();
}

// Reads the second row by its place in the table, which twoCurrencies gives to the euro. Choosing
// another default currency keeps the order of the rows, so the place still holds after it.
double eurRate() { return ValueText::readNumberText(CurrencyRates::currencies().at(1).at(3)); }

// Books in three currencies: dollars (CU-1111, the default), euros (200000) at 1.10 and pounds
// (300000) at 1.50, rates stored on the rows as the program stores them. Checking keeps no
// currency of its own (so it is in dollars), opens at 5,000 and has a pound sub-account
// opening at 100; the euro bank opens at 1,000. Rows of 2026:
//   Checking -> Food $800, Checking -> Food 200 pounds at 1.5, Sales -> Checking $100 without
//   a currency (as an import writes it), Checking -> Euro Bank 200 euros at 1.1,
//   Euro Bank -> Food $55, Euro Bank -> Food 30 euros at 1.1 (the euro bank's last row).
struct ThreeCurrencyBooks {
    // IDs of the accounts made by threeCurrencyBooks. Zero means not created yet, since the struct
    // is filled as the accounts are added.
    qint64 checking = 0, savings = 0, euroBank = 0, food = 0, sales = 0;
    // The last row of the euro bank. Its running balance in the register equals the balance of the
    // whole account, which is how newDefaultKeepsWorth reads a register figure.
    qint64 lastEuroRow = 0;
};

// The flag chooses whether the rate stored on a row or the rate of the table counts. In these
// books both agree row by row, so a figure is the same under either setting until a test adds a
// row with a rate of its own.
ThreeCurrencyBooks threeCurrencyBooks(bool itemRates)
{
    const auto currency = [](const char* id, const char* symbol, const char* tag, double rate) {
        return QStringList{QString::fromLatin1(id), QString::fromUtf8(symbol), QString::fromLatin1(tag),
                           ValueText::storedNumberText(rate), "0", "", ""};
    };
    CurrencyRates::setCurrencies({currency("CU-1111", "$", "USD", 1.0), currency("200000", "\u20ac", "EUR", 1.10),
                                  currency("300000", "\u00a3", "GBP", 1.50)});
    CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
    // Source 2 means rates kept by hand: no request goes out that could replace 1.10 or 1.50 in
    // the middle of a test.
    CurrencyRates::setRateSource(2);
    CurrencyRates::setUsesItemRates(itemRates);
    CurrencyRates::saveCurrencies();
    const QDateTime opened(QDate(2025, 1, 1), QTime(0, 0));
    ThreeCurrencyBooks b;
    // The empty currency is the point of this account. It is counted in whatever the default is,
    // until a change of the default has to write the old one down for it.
    b.checking = addAccount(QStringLiteral("Checking"), 0,
                            {{"Currency", QString()}, {"StartingBalance", 5000.0}, {"StartDate", opened}});
    // Attached to Checking, so totals that include sub-accounts add its 100 pounds, worth 150
    // dollars, to the balance of the parent.
    b.savings = addAccount(QStringLiteral("Pound Savings"), 0,
                           {{"Currency", QStringLiteral("300000")}, {"StartingBalance", 100.0}, {"StartDate", opened},
                            {"AccountAttachedTo", b.checking}});
    b.euroBank = addAccount(QStringLiteral("Euro Bank"), 0,
                            {{"Currency", QStringLiteral("200000")}, {"StartingBalance", 1000.0}, {"StartDate", opened}});
    b.food = addAccount(QStringLiteral("Food"), 4);
    b.sales = addAccount(QStringLiteral("Sales"), 3);
    // The day is a day of March 2026, and each row gets a later one, so the order by date equals
    // the order of insertion and the euro bank's last row is also its newest. Fiscal year 2026
    // fits a year starting in January.
    const auto row = [](qint64 from, qint64 to, double amount, const QVariant& currency, const QVariant& rate, int day) {
        return addTransaction(from, to, amount, QDateTime(QDate(2026, 3, day), QTime(12, 0)),
                              {{"Currency", currency}, {"ExchangeRate", rate}, {"FiscalYear", 2026}});
    };
    row(b.checking, b.food, 800, QStringLiteral("CU-1111"), 1.0, 1);
    row(b.checking, b.food, 200, QStringLiteral("300000"), 1.5, 2);
    // Both the currency and the rate are null here, unlike the other rows. Its currency has to be
    // worked out from the accounts, which makes it the row most easily miscounted when the default
    // changes.
    row(b.sales, b.checking, 100, QVariant(), QVariant(), 3);
    row(b.checking, b.euroBank, 200, QStringLiteral("200000"), 1.1, 4);
    row(b.euroBank, b.food, 55, QStringLiteral("CU-1111"), 1.0, 5);
    b.lastEuroRow = row(b.euroBank, b.food, 30, QStringLiteral("200000"), 1.1, 6);
    // Runs last, when the accounts and rows are all in, so that what it stores covers the complete
    // books.
    FiscalYearSplit::splitFiscalYears(false, false);
    return b;
}

// A report of 2026 in the default currency: the account's counted figure.
double reportFigure(Reports::Kind kind, qint64 account)
{
    // Loads a full report, not a single query, so the figure is the one a report user would get.
    // An account the report has no block for yields the default value of a block. The sign is left
    // as the report has it, and some callers compare the absolute value.
    Reports::Options o;
    o.reportType = kind;
    o.startDate = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    // The end is the last second of the year, so that rows entered on December 31 with a time of
    // day still count.
    o.stopDate = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
    return Reports::load(o).blocks.value(account).counted;
}

// Chooses the currency's row on the Currencies page and clicks Set as Default.
CompanySettingsWindow* clickSetAsDefault(const QString& id)
{
    // Works on a window that is already open without changing its page, and opens the editor on
    // the currencies row otherwise. That lets a test change the default twice in a row, as
    // defaultChangedAndBackAsksNothing does.
    CompanySettingsWindow* w = CompanySettingsWindow::existing();
    if (!w) {
        CompanySettingsWindow::openSettingsEditor(2);
        w = CompanySettingsWindow::existing();
    }
    // The first column holds the ID, which is looked for instead of the sign or the tag because
    // those can be edited. An ID not in the list leaves the selection as it was.
    for (int r = 0; r < w->currencyList->listCount(); ++r)
        if (w->currencyList->cellText(r, 0) == id)
            w->currencyList->setListIndex(r);
    // The real button is clicked, so questions and error messages go through the prompter. Answers
    // have to be put into the prompter before this helper is called.
    QTest::mouseClick(w->setDefaultCurrencyButton, Qt::LeftButton);
    return w;
}

// The question asked when the assistant is left early. Tests count it to show that leaving asks,
// and look for its absence to show that finishing does not.
const QString kLeave = QStringLiteral("Are you sure you'd like to exit the setup assistant?");

} // namespace

// Each test starts with a new company file, a clock set to a known moment and an empty prompter,
// and drives the window through its public controls. The settings window is a single instance
// found through existing(), and the currency table, the hooks and the service address are shared
// by the whole program. A test that changes such shared state has to put it back, or the next one
// starts from it.
class TestCompanySettings : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test. The registrations connect the openers and hooks between
    // the windows, which tests use when they open an account, a person or the settings through
    // another window's command.
    void initTestCase()
    {
        registerAccountWindows();
        PeopleWindows::registerPeopleWindows();
        CompanySettingsWindows::registerCompanySettingsWindows();
        // The address is shared by every test in the class, so it starts out empty, and a test
        // that serves rates has to clear it again before it ends.
        CompanySettingsWindow::currencyServiceUrl.clear(); // no rate requests unless a test serves them
    }

    void init()
    {
        // The order matters: the currency table lives in memory and is read from the open company,
        // so the file has to be there before the table is loaded. Otherwise the currencies of the
        // previous test would still be in place.
        TestEnv::openNewCompany();
        CurrencyRates::loadCurrenciesFromCompany();
        // The prompter keeps both the scripted answers and the list of questions asked. Without
        // the reset, an unused answer could reply to a question of the next test.
        TestEnv::prompter().reset();
        TestEnv::urlOpener().opened.clear();
        // Stored dates take their year from this clock: choosing July stores 2026-07-01. Tests
        // that need the end of a month or year set the clock again themselves.
        TestEnv::clock().set(QDateTime(QDate(2026, 6, 15), QTime(10, 30)));
        // As long as this is false, changes to the company name do not touch a main window. Tests
        // about the window's title or sidebar set it themselves.
        App().hasOpenedMainWindow = false;
    }

    void cleanup()
    {
        // A test that failed halfway can leave the window open. It is marked as finished before
        // closing, so that an assistant does not stop the clean-up with its question.
        if (CompanySettingsWindow* w = CompanySettingsWindow::existing()) {
            w->isFinished = true;
            w->close();
        }
        if (MainWindow* m = MainWindow::existing()) {
            m->close();
            m->deleteLater();
        }
        // Both windows delete themselves later, through a posted event. Sending those events now
        // destroys them while the company is still open, so no window is left holding on to a
        // closed file and existing() is null for the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TestEnv::closeCompany();
    }

    // ---- the settings editor -------------------------------------------------------------

    void editorOpensOnTheCompanyPage()
    {
        // Covers the life of an editor window: first opening, opening again while it is open,
        // clicking beside the rows, and closing.
        CompanySettingsWindow* w = openEditor();
        QVERIFY(w);
        // The editor is 506 high and the assistant 574. The difference belongs to the assistant's
        // buttons, which the editor keeps hidden.
        QCOMPARE(w->contentArea()->size(), QSize(858, 506));
        QCOMPARE(rowTexts(w->pageList), (QStringList{"Company Information", "Dates", "Currencies", "Checks",
                                                      "Brackenwell Syncing"}));
        // The editor has five rows of 34, while the assistant fits eight rows of 22 into its list.
        QCOMPARE(w->pageList->visualItemRect(w->pageList->Row(1)).height(), 34);
        QCOMPARE(w->pageList->height(), 506); // the list follows the window's bottom edge
        QCOMPARE(w->windowTitle(), QStringLiteral("Company Settings - Company Information"));
        QCOMPARE(w->pages->currentIndex(), 0);
        QVERIFY(!w->nextButton->isVisible() && !w->previousButton->isVisible() && !w->leaveAssistantButton->isVisible());
        // Checked with the window's own focus widget, so the result does not depend on whether the
        // window is active at this moment.
        QCOMPARE(w->focusWidget(), static_cast<QWidget*>(w->companyNameField));
        QVERIFY(!w->addressBookLabel->isVisible() && !w->addressBookImportButton->isVisible() && !w->addressBookNoteLabel->isVisible());
        QCOMPARE(w->fiscalYearStartPopup->listCount(), 12);
        QCOMPARE(w->fiscalYearStartPopup->List(0), QStringLiteral("January"));
        QCOMPARE(w->taxYearStartPopup->List(11), QStringLiteral("December"));

        // Opening again rebuilds the list (five rows, not ten) and the month rows (twelve).
        CompanySettingsWindow::openSettingsEditor(4);
        // The same window is used again, so filling it has to replace the rows. A fill that
        // appended would show ten pages and twenty-four months here.
        QCOMPARE(CompanySettingsWindow::existing(), w);
        QCOMPARE(w->pageList->listCount(), 5);
        QCOMPARE(w->taxYearStartPopup->listCount(), 12);
        // Row 4 of the editor shows page 9: the stacked pages have an order of their own, and the
        // list maps its rows to them.
        QCOMPARE(w->pages->currentIndex(), 9);
        QCOMPARE(w->windowTitle(), QStringLiteral("Company Settings - Brackenwell Syncing"));

        // A click below the last row keeps the selection and the page.
        const QRect last = w->pageList->visualItemRect(w->pageList->Row(4));
        // The point lies 60 pixels below the last row, inside the list but on no item. A list view
        // would normally drop its selection there, which would leave a page showing with no row
        // chosen.
        QTest::mouseClick(w->pageList->viewport(), Qt::LeftButton, {}, QPoint(40, last.bottom() + 60));
        QCOMPARE(w->pageList->listIndex(), 4);
        QCOMPARE(w->pages->currentIndex(), 9);

        // Closing never asks; the next use makes a new window.
        QPointer<CompanySettingsWindow> old(w);
        // Closing only schedules the deletion, so the posted event has to be sent before the
        // pointer can be expected to be null. After that the instance is gone, and not merely
        // hidden.
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QVERIFY(old.isNull());
        QVERIFY(!CompanySettingsWindow::existing());
    }

    void pagesAreLaidOut_data()
    {
        // Each row names a control by its object name, the stacked page it lives on, its place
        // within the content area and its text. An empty text means that the text is not compared.
        // The rows cover pages 0 to 10, and on some pages controls of different depth.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("page");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QString>("text");
        QTest::newRow("company name") << "companyNameField" << 0 << QRect(209, 60, 221, 22) << "";
        QTest::newRow("address") << "addressField" << 0 << QRect(209, 204, 316, 91) << "";
        QTest::newRow("password") << "passwordButton" << 0 << QRect(212, 338, 313, 20) << "Set Company File Password...";
        QTest::newRow("link") << "receivablesLinkLabel" << 0 << QRect(589, 395, 244, 33)
                              << "Click Here for more information regarding Accounts Payable and Receivable";
        QTest::newRow("fiscal") << "fiscalYearStartPopup" << 1 << QRect(408, 175, 166, 20) << "";
        QTest::newRow("banner") << "bannerCanvas" << 2 << QRect(186, 24, 672, 180) << "";
        QTest::newRow("welcome") << "welcomeTitleLabel" << 2 << QRect(241, 228, 573, 20) << "Welcome to Quillmark! ";
        QTest::newRow("edit format") << "editCheckFormatButton" << 3 << QRect(778, 258, 60, 22) << "Edit";
        QTest::newRow("sample data") << "sampleDataButton" << 4 << QRect(209, 390, 211, 20) << "Generate Sample Data...";
        QTest::newRow("accounts") << "accountList" << 5 << QRect(579, 66, 259, 425) << "";
        QTest::newRow("people") << "brackenwellEmployeesButton" << 6 << QRect(394, 459, 171, 20) << "Brackenwell Employees...";
        QTest::newRow("count") << "transactionCountLabel" << 7 << QRect(209, 223, 629, 20) << "0 Entered Transactions";
        QTest::newRow("tutorial link") << "tutorialLinkLabel" << 8 << QRect(334, 407, 379, 33)
                                       << "Click Here to launch the Quillmark Beginners Tutorial";
        QTest::newRow("last import") << "lastImportLabel" << 9 << QRect(210, 398, 622, 20) << "";
        QTest::newRow("in group") << "exchangeRateField" << 10 << QRect(373, 359, 80, 20) << "";
        QTest::newRow("new currency") << "newCurrencyButton" << 10 << QRect(698, 281, 108, 18) << "New Currency";
    }

    void pagesAreLaidOut()
    {
        QFETCH(QString, name);
        QFETCH(int, page);
        QFETCH(QRect, rect);
        QFETCH(QString, text);
        CompanySettingsWindow* w = openEditor();
        QWidget* c = w->findChild<QWidget*>(name);
        QVERIFY(c);
        // The page is set directly on the stack, because the editor's list reaches only five of
        // the pages. The rest belong to the assistant, yet exist in the same window.
        w->pages->setCurrentIndex(page);
        QApplication::processEvents();
        QVERIFY(c->isVisible());
        // The position is mapped to the content area, so a control nested in a group box, such as
        // the exchange rate field, is measured from the same corner as one placed straight on the
        // page.
        QCOMPARE(QRect(c->mapTo(w->contentArea(), QPoint(0, 0)), c->size()), rect);
        if (!text.isEmpty()) {
            // Reading the text as a property treats labels, buttons and link labels alike, without
            // a cast for each kind.
            QString shown = c->property("text").toString();
            QCOMPARE(shown, text);
        }
    }

    void radioSetsAreSeparateGroups()
    {
        // As made, before any setting is loaded.
        CompanySettingsWindow* made = CompanySettingsWindow::instance();
        // Calling instance() makes the window without loading the company, so this sees the bare
        // defaults. The update source starts at button 0 here and moves to 2 once the settings are
        // loaded, which shows that loading really sets it.
        QVERIFY(made->updateSourceButton(0)->isChecked() && made->receivablesModeButton(1)->isChecked() &&
                made->syncModeButton(0)->isChecked() && made->debtCreditModeButton(0)->isChecked());
        CompanySettingsWindow* w = openEditor();
        QCOMPARE(w, made);
        // What a file without settings shows.
        QCOMPARE(w->selectedReceivablesMode(), 1);
        QCOMPARE(w->selectedSyncMode(), 0);
        QVERIFY(w->updateSourceButton(2)->isChecked()); // the built-in source: none
        QVERIFY(w->debtCreditModeButton(0)->isChecked());
        // The buttons of a set share one object name and carry their number in a property. Looking
        // one up by name alone therefore does not tell which of them was found.
        QCOMPARE(w->syncModeButton(1)->property("index").toInt(), 1);
        QCOMPARE(w->syncModeButton(1)->objectName(), QStringLiteral("syncModeButton"));
        // Down the page: 0, 2, 1, 3.
        QVERIFY(w->syncModeButton(2)->y() < w->syncModeButton(1)->y());
        w->pages->setCurrentIndex(10);
        // The click is aimed near the left edge, where the indicator is, because the control may
        // be wider than its caption. The checks after it show that one set changing leaves the
        // other three alone, so the sets are not in one exclusive group.
        QTest::mouseClick(w->updateSourceButton(0), Qt::LeftButton, {}, QPoint(5, 10));
        QVERIFY(w->updateSourceButton(0)->isChecked() && !w->updateSourceButton(2)->isChecked());
        QCOMPARE(w->selectedReceivablesMode(), 1);
        QCOMPARE(w->selectedSyncMode(), 0);
        QVERIFY(w->debtCreditModeButton(0)->isChecked());
        // The frame's hidden controls exist, hidden, beyond the right edge.
        QVERIFY(!w->debtCreditModeButton(1)->isVisible());
        // The content area is 858 wide, so an x of 1001 or more lies outside the window. These
        // controls hold settings but cannot be seen or clicked.
        QVERIFY(w->debtCreditModeButton(0)->x() >= 1001);
        QVERIFY(!w->convertDebtsWhenPaidCheckBox->isVisible());
    }

    // ---- the setup assistant --------------------------------------------------------------

    void assistantWalksItsPages()
    {
        // Walks forward through the eight pages, once back and forward again at the end, and then
        // finishes. The titles are collected in the steps and checked outside, because a check
        // failing inside the lambda would not end the test.
        QStringList titles;
        runAssistant([&](CompanySettingsWindow* w) {
            QCOMPARE(w->contentArea()->size(), QSize(858, 574));
            QCOMPARE(rowTexts(w->pageList), (QStringList{"Welcome", "Company", "Dates", "Setup Intro", "Accounts",
                                                          "People", "Transactions", "Tutorial"}));
            QCOMPARE(w->pageList->visualItemRect(w->pageList->Row(0)).height(), 22);
            QVERIFY(w->nextButton->isVisible() && w->previousButton->isVisible() && w->leaveAssistantButton->isVisible());
            QCOMPARE(w->pages->currentIndex(), 2);
            // The two equity accounts are listed on the accounts page.
            QCOMPARE(w->accountList->listCount(), 2);
            // Previous on row 0 changes nothing.
            QTest::mouseClick(w->previousButton, Qt::LeftButton);
            QCOMPARE(w->pageList->listIndex(), 0);
            titles << w->windowTitle();
            // Seven moves lead from row 0 to row 7. Together with the title taken before the loop,
            // that makes eight titles.
            for (int i = 1; i < 8; ++i) {
                QCOMPARE(w->nextButton->text(), QStringLiteral("Next"));
                // Return presses the default button (a field lets it through); or a click.
                if (i == 2) {
                    // On the company page the focus is in a text field, and Return has to reach
                    // the default button through it. This step shows that the field does not
                    // swallow the key.
                    w->companyNameField->setFocus();
                    QTest::keyClick(w->companyNameField, Qt::Key_Return);
                } else {
                    QTest::mouseClick(w->nextButton, Qt::LeftButton);
                }
                QCOMPARE(w->pageList->listIndex(), i);
                titles << w->windowTitle();
            }
            QCOMPARE(w->pages->currentIndex(), 8);
            QCOMPARE(w->nextButton->text(), QStringLiteral("Finish"));
            // Going back from the last page must turn the button's caption back to Next. If it
            // stayed on Finish, the next click would end the assistant one page early.
            QTest::mouseClick(w->previousButton, Qt::LeftButton);
            QCOMPARE(w->nextButton->text(), QStringLiteral("Next"));
            QTest::mouseClick(w->nextButton, Qt::LeftButton);
            QTest::mouseClick(w->nextButton, Qt::LeftButton); // Finish
        });
        QCOMPARE(titles.first(), QStringLiteral("Company Settings - Welcome"));
        QCOMPARE(titles.last(), QStringLiteral("Company Settings - Tutorial"));
        // A closed window can still exist until its posted deletion runs, so being hidden counts
        // as closed too.
        QVERIFY(!CompanySettingsWindow::existing() || !CompanySettingsWindow::existing()->isVisible());
        QVERIFY(!TestEnv::prompter().messages().contains(kLeave)); // Finish does not ask
        // In order of creation: the equity accounts came with the opening, and Finish added a
        // bank, an expense and an income account because the file had none.
        QCOMPARE(accountNames(), (QStringList{"Capital Stock", "Opening Balance Equity", "Default Bank Account",
                                              "Default Expense Account", "Default Income Account"}));
        const qint64 bank = accountID("Default Bank Account");
        QCOMPARE(accountColumn(bank, "Type").toInt(), 0);
        QCOMPARE(accountColumn(bank, "TotalsFields").toString(), QStringLiteral("0,2,3,5,7,4,"));
        // No start date nobody chose: rows of last week count in its balance.
        QVERIFY(!accountColumn(bank, "StartDate").isValid());
        QCOMPARE(accountColumn(bank, "Association").toString(), QStringLiteral("None"));
        const qint64 income = accountID("Default Income Account");
        QCOMPARE(accountColumn(income, "TotalsFields").toString(), QStringLiteral("7,17,13,20,9,18,"));
        QCOMPARE(accountColumn(income, "Taxable").toInt(), 1);
        QVERIFY(!accountColumn(income, "StartDate").isValid());
        QVERIFY(!accountColumn(income, "StartingBalance").isValid());
        const qint64 equity = accountID("Capital Stock");
        QCOMPARE(accountColumn(equity, "Type").toInt(), 9);
        // A parent of -1 marks an account at the top level.
        QCOMPARE(accountColumn(equity, "AccountAttachedTo").toInt(), -1);
    }

    // The assistant by keyboard alone: on every page each stop of Tab shows the focus (none is
    // hidden, disabled or drawn nowhere), and Return, wherever Tab left the focus, presses
    // Next, Finish on the last page. The sample-data button reached by Tab does not become
    // the default of Return pressed elsewhere.
    void assistantByKeyboard()
    {
        QStringList unseen;
        QList<int> rows;
        // Set to true only if Tab really reached the sample-data button, so the test also fails
        // when that button drops out of the Tab order.
        bool sampleStaysPlain = false;
        // The sync mode that enables the sync's hidden debt options beyond the window's edge.
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("BRKSYNCmainmode"), qint64(1)));
        runAssistant([&](CompanySettingsWindow* w) {
            for (int page = 0; page < 8; ++page) {
                rows << int(w->pageList->listIndex());
                // Some pages may leave the focus nowhere. The page list is then given it, so that
                // the walk with Tab has a starting point.
                if (!QApplication::focusWidget())
                    w->pageList->setFocus(Qt::OtherFocusReason);
                QList<QWidget*> stops;
                for (const QString& s : TestEnv::unseenFocusStops(60, &stops))
                    unseen << w->pageList->cellText(page, 0) + QStringLiteral(": ") + s;
                // In a Qt dialog a push button usually becomes the default while it has the focus.
                // The sample-data button is focused and left again here, and Next must be the
                // default afterwards, or Return on this page would start generating data.
                if (stops.contains(w->sampleDataButton)) {
                    w->sampleDataButton->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
                    sampleStaysPlain = !w->sampleDataButton->isDefault() && w->nextButton->isDefault();
                }
                QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
                // The lookup comes first on purpose: after Finish the window may already be
                // destroyed, and w may be touched only once existing() has shown that there still
                // is one.
                if (!CompanySettingsWindow::existing() || !w->isVisible())
                    break;
            }
        });
        QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(QLatin1Char('\n'))));
        // Each page was visited once, in order: Return moved on by one page each time and never
        // skipped or repeated one.
        QCOMPARE(rows, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        QVERIFY(sampleStaysPlain);
        QVERIFY(!CompanySettingsWindow::existing() || !CompanySettingsWindow::existing()->isVisible());
        QVERIFY(!TestEnv::prompter().messages().contains(kLeave)); // finished, not left
        QVERIFY(accountID("Default Bank Account") > 0);
    }

    // Return alone, pressed where the assistant leaves the focus, walks every page to Finish:
    // a page whose field hides as Next shows the next one never hands the focus on to a button
    // of that page (Generate Sample Data...).
    void assistantByReturnAlone()
    {
        // Unlike the test before, nothing here moves the focus between two presses of Return. It
        // is up to the assistant to leave the focus where Return means Next.
        QList<int> rows;
        runAssistant([&](CompanySettingsWindow* w) {
            for (int page = 0; page < 8 && w->isVisible(); ++page) {
                rows << int(w->pageList->listIndex());
                QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
            }
        });
        QCOMPARE(rows, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        // An empty list rules out both the leaving question and the one about sample data, which a
        // wrongly focused button would have raised.
        QCOMPARE(TestEnv::prompter().messages(), QStringList{});
        QVERIFY(accountID("Default Bank Account") > 0);
    }

    // The settings editor too: on each page every stop of Tab shows the focus, also with the
    // sync mode that enables the sync's hidden options beyond the window's edge (no stop there).
    void editorTabStopsShowTheFocus()
    {
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("BRKSYNCmainmode"), qint64(1)));
        CompanySettingsWindow* w = openEditor();
        // The walk with Tab needs a window that takes keys, so the test waits for it to become
        // active instead of trusting the activation request.
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Shows that the stored mode took effect. Without it the test could pass simply because
        // the hidden options were disabled.
        QVERIFY(w->debtCreditModeButton(0)->isEnabled());
        for (int page = 0; page < w->pageList->listCount(); ++page) {
            w->pageList->setListIndex(page);
            // Each page starts from the page list, so its stops are found from the same place,
            // whatever the page before left focused.
            w->pageList->setFocus(Qt::OtherFocusReason);
            const QStringList unseen = TestEnv::unseenFocusStops(60);
            QVERIFY2(unseen.isEmpty(), qPrintable(w->pageList->cellText(page, 0) + QStringLiteral(": ")
                                                  + unseen.join(QStringLiteral("; "))));
        }
    }

    // Tab walks the editor's pages as they read: row by row from the top, left to right within
    // a row (a currency chosen, so its fields are stops too). The Company page is left out: it
    // walks its two columns one after the other, the legal name right after the name it
    // takes its first text from.
    void editorTabFollowsLayout()
    {
        // A second currency is needed because the rate field of the default one is disabled and
        // would drop out of the walk.
        twoCurrencies();
        CompanySettingsWindow* w = openEditor();
        QVERIFY(QTest::qWaitForWindowActive(w));
        for (int page = 0; page < w->pageList->listCount(); ++page) {
            w->pageList->setListIndex(page);
            if (w->pages->currentWidget()->isAncestorOf(w->companyNameField))
                continue;
            // Row 1 is the euro, which is not the default. Selecting it enables the group with the
            // sign, rate and tag fields, which then take part in the order being checked.
            if (w->pages->currentWidget()->isAncestorOf(w->currencyList))
                w->currencyList->setListIndex(1);
            const QStringList against = TestEnv::tabStepsAgainstLayout(w->pageList);
            QVERIFY2(against.isEmpty(), qPrintable(w->pageList->cellText(page, 0) + QStringLiteral(": ")
                                                  + against.join(QStringLiteral("; "))));
        }
    }

    // Escape closes the editor as its close box does. The settings are stored as they are
    // typed, but for a currency's rate, stored as its field is left: a rate typed and not yet
    // stored is asked about first (Save / Don't Save / Cancel, Save on Return), whether the
    // window is left by Escape or by its close box.
    void escapeCloses_data()
    {
        // The columns describe what is typed, what is answered and what must be on file
        // afterwards. The euro starts at 2.00, so 2.0 as the stored rate means that nothing
        // changed.
        QTest::addColumn<QString>("typedRate");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<double>("storedRate");
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<bool>("newCurrency"); // typed into a currency New Currency made; storedRate
                                               // its rate, 0 when it is not stored
        QTest::addColumn<bool>("byCloseBox"); // left by the close box, not Escape
        QTest::newRow("nothing typed") << "" << "" << 2.0 << false << false << false;
        QTest::newRow("rate typed, Save") << "3.5" << "Save" << 3.5 << false << false << false;
        QTest::newRow("rate typed, Don't Save") << "3.5" << "Don't Save" << 2.0 << false << false << false;
        QTest::newRow("rate typed, Cancel") << "3.5" << "Cancel" << 2.0 << true << false << false;
        // Answering Save does not help a rate that cannot be read: it is not stored, and the
        // window stays open so that it can be corrected.
        QTest::newRow("refused rate, Save") << "7x" << "Save" << 2.0 << true << false << false;
        // A new currency left before it is given anything leaves nothing behind.
        QTest::newRow("New Currency, Escape") << "" << "" << 0.0 << false << true << false;
        QTest::newRow("New Currency, rate typed, Don't Save") << "3.5" << "Don't Save" << 0.0 << false << true << false;
        QTest::newRow("New Currency, rate typed, Cancel") << "3.5" << "Cancel" << 0.0 << true << true << false;
        QTest::newRow("New Currency, rate typed, Save") << "3.5" << "Save" << 3.5 << false << true << false;
        QTest::newRow("close box, rate typed, Save") << "3.5" << "Save" << 3.5 << false << false << true;
        QTest::newRow("close box, rate typed, Don't Save") << "3.5" << "Don't Save" << 2.0 << false << false << true;
        QTest::newRow("close box, rate typed, Cancel") << "3.5" << "Cancel" << 2.0 << true << false << true;
    }

    void escapeCloses()
    {
        QFETCH(QString, typedRate);
        QFETCH(QString, answer);
        QFETCH(double, storedRate);
        QFETCH(bool, staysOpen);
        QFETCH(bool, newCurrency);
        QFETCH(bool, byCloseBox);
        twoCurrencies();
        // A tracking pointer is used because closing can destroy the window, and the checks below
        // have to cope with both outcomes.
        QPointer<CompanySettingsWindow> w = openEditor(2);
        QVERIFY(QTest::qWaitForWindowActive(w));
        if (newCurrency) {
            // New Currency is pressed with the keyboard, as the whole test leaves the mouse out.
            // The focus then lands in the sign field, and one Tab leads on to the rate.
            w->newCurrencyButton->setFocus(Qt::TabFocusReason);
            QTest::keyClick(TestEnv::focused(), Qt::Key_Space);
            QCOMPARE(TestEnv::focused(), w->currencySignField);
            if (!typedRate.isEmpty())
                QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        } else {
            w->currencyList->setListIndex(1);
            w->exchangeRateField->setFocus(Qt::TabFocusReason);
        }
        // The table holds two currencies, so the new one is the third row. Its ID is made up when
        // the button is pressed, and has to be read back from the list.
        const QString newID = newCurrency ? w->currencyList->cellText(2, 0) : QString();
        // A fresh row exists in memory and in the list only. Nothing is written for it until it is
        // given a value.
        QVERIFY(!newCurrency || !setting("CURRENCIESSTRING", "SettingStringValue").contains(newID));
        if (!typedRate.isEmpty()) {
            w->exchangeRateField->selectAll();
            QTest::keyClicks(TestEnv::focused(), typedRate);
        }
        // Emptied just before leaving, so the first question recorded is the one raised by Escape
        // or the close box.
        TestEnv::prompter().reset();
        if (!answer.isEmpty())
            TestEnv::prompter().answers = QStringList{answer};
        if (byCloseBox)
            w->close();
        else
            QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
        // Copied, not referenced, because leaving a second time further down adds questions to the
        // prompter's list.
        const QList<Prompter::Request> asked = TestEnv::prompter().asked;
        // With nothing typed there is nothing to ask about, and that includes an untouched new
        // currency, which is simply dropped.
        if (typedRate.isEmpty()) {
            QVERIFY(asked.isEmpty());
        } else {
            QCOMPARE(asked.at(0).message, QStringLiteral("Would you like to save the changes to this Currency?"));
            QCOMPARE(asked.at(0).buttons, (QStringList{"Save", "Don't Save", "Cancel"}));
            // Button 0 is Save, which Return presses, and button 2 is Cancel, which Escape
            // presses.
            QCOMPARE(asked.at(0).defaultIndex, 0);
            QCOMPARE(asked.at(0).cancelIndex, 2);
        }
        // The pointer is tested first, because it becomes null once the window has been destroyed.
        QCOMPARE(bool(w) && w->isVisible(), staysOpen);
        if (answer == QStringLiteral("Cancel"))
            QCOMPARE(w->exchangeRateField->text(), typedRate); // the typed rate is kept
        // For the existing euro, the rate on file is the whole result. Rows that leave the window
        // open go on to close it with the typed rate dropped, and the file must still hold the
        // same rate after that.
        if (!newCurrency) {
            QCOMPARE(eurRate(), storedRate);
            if (staysOpen) { // then left for good, the typed rate dropped
                TestEnv::prompter().answers = QStringList{QStringLiteral("Don't Save")};
                w->close();
                QVERIFY(!w || !w->isVisible());
                QCOMPARE(eurRate(), storedRate);
            }
            return;
        }
        // Editing the new currency must not have touched the euro, which was not selected.
        QCOMPARE(eurRate(), 2.0);
        // The data uses a rate of 0 to say that the currency is not stored at all, since 0 is not
        // a permitted rate.
        const bool kept = storedRate != 0;
        QCOMPARE(setting("CURRENCIESSTRING", "SettingStringValue").contains(newID), kept);
        // After Cancel the new row is still on screen with its ID, but the setting does not hold
        // it. Leaving again with Don't Save then has to drop it without a trace.
        if (staysOpen) { // still the user's to fill in, listed, not stored; then left for good
            QCOMPARE(w->currencyList->cellText(2, 0), newID);
            TestEnv::prompter().answers = QStringList{QStringLiteral("Don't Save")};
            QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
            QVERIFY(!w || !w->isVisible());
            QVERIFY(!setting("CURRENCIESSTRING", "SettingStringValue").contains(newID));
        }
        // what every currency pop-up lists
        QCOMPARE(CurrencyRates::currencies().size(), kept ? 3 : 2);
        if (kept)
            QCOMPARE(ValueText::readNumberText(CurrencyRates::currencies().at(2).at(3)), storedRate);
    }

    void leavingAsksFirst_data()
    {
        // The first column lists the types of the accounts already on file: 0 bank, 1 cash, 3
        // income, 4 expense. The value -10 is not a type but a mark for an inactive bank. The
        // second column names the accounts that leaving must add.
        QTest::addColumn<QList<int>>("existingTypes");
        QTest::addColumn<QStringList>("added");
        QTest::newRow("empty file") << QList<int>{} << QStringList{"Default Bank Account", "Default Expense Account",
                                                                   "Default Income Account"};
        // A cash account does not stand in for a bank, so the bank is still added. Only the income
        // account already there saves one.
        QTest::newRow("cash and income") << QList<int>{1, 3}
                                         << QStringList{"Default Bank Account", "Default Expense Account"};
        QTest::newRow("all three") << QList<int>{0, 3, 4} << QStringList{};
        // An inactive bank counts as a bank on file, so no second one is made beside it.
        QTest::newRow("inactive bank, sub-account expense") << QList<int>{-10, 4, 3} << QStringList{};
    }

    void leavingAsksFirst()
    {
        QFETCH(QList<int>, existingTypes);
        QFETCH(QStringList, added);
        for (int t : existingTypes) {
            if (t == -10)
                addAccount(QStringLiteral("Old Bank"), 0, {{"Inactive", true}});
            else
                addAccount(QStringLiteral("Type %1").arg(t), t);
        }
        // Starts at -1, the value that also stands for a window that closed, so a step that was
        // never reached fails the check.
        int leftOpenAfterCancel = -1;
        bool quitStopped = false;
        runAssistant([&](CompanySettingsWindow* w) {
            // Row 2 is neither the first nor the last page, so finding it again after Cancel shows
            // that the assistant stayed where it was.
            w->pageList->setListIndex(2);
            TestEnv::prompter().answers = {QStringLiteral("Cancel")};
            QTest::mouseClick(w->leaveAssistantButton, Qt::LeftButton);
            leftOpenAfterCancel = w->isVisible() ? w->pageList->listIndex() : -1;
            // Quitting asks the same question; "Cancel" stops the quit.
            TestEnv::prompter().answers = {QStringLiteral("Cancel")};
            // Sending the event directly runs the handling to the end before the next line. An
            // event that is no longer accepted afterwards is how the application learns that
            // quitting was refused.
            QEvent quit(QEvent::Quit); // what File > Exit sends the running application
            QCoreApplication::sendEvent(qApp, &quit);
            quitStopped = !quit.isAccepted() && CompanySettingsWindow::existing() &&
                          CompanySettingsWindow::existing()->isVisible();
            // The close box asks too; "Yes" adds the missing accounts and closes.
            TestEnv::prompter().answers = {QStringLiteral("Yes")};
            w->close();
        });
        QCOMPARE(leftOpenAfterCancel, 2);
        QVERIFY(quitStopped);
        // One question each for the button, the quit and the close box: the three ways out share
        // the same wording.
        QCOMPARE(TestEnv::prompter().messages().count(kLeave), 3);
        const Prompter::Request& asked = TestEnv::prompter().asked.first();
        QCOMPARE(asked.buttons, (QStringList{"Yes", "Cancel"}));
        QStringList names = accountNames();
        names.removeAll(QStringLiteral("Capital Stock"));
        names.removeAll(QStringLiteral("Opening Balance Equity"));
        // What the test added itself has the lowest IDs, so cutting that many names from the front
        // leaves what the assistant added on the way out.
        names = names.mid(existingTypes.size());
        QCOMPARE(names, added);
        // Like the accounts added by Finish, these have no start date, so rows dated before today
        // would still count in them.
        for (const QString& name : std::as_const(added))
            QVERIFY2(!accountColumn(accountID(qPrintable(name)), "StartDate").isValid(), qPrintable(name));
    }

    void aClosedWindowIsMadeAnew()
    {
        // Closed but not yet deleted: the next use still gets a new window, whose refreshers
        // stay installed when the old one goes.
        CompanySettingsWindow* first = openEditor();
        // The deletion of the first window is still waiting here. Opening again must not pick up
        // that dying window, although it has not been destroyed yet.
        first->close();
        CompanySettingsWindow* second = openEditor();
        QVERIFY(second != first);
        QVERIFY(!second->isSetupAssistant);
        // Now the first window really goes. Its clean-up may remove the hooks only if they are
        // still its own; the two hook checks below would otherwise find them empty.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(CompanySettingsWindow::existing(), second);
        QVERIFY(AccountWindow::reloadCompanySettingsAccounts);
        QVERIFY(PeopleWindows::listHooks().reloadCompanySettingsPeople);
    }

    // On the company page the receivables choice is one stop of Tab, on its checked button:
    // Space there changes nothing, and Tab and Shift+Tab come back to the choice made by
    // the arrow keys.
    void assistantReceivablesChoiceIsOneTabStop()
    {
        runAssistant([](CompanySettingsWindow* w) {
            w->pageList->setListIndex(1); // Company
            // Button 0 turns receivables and payables on and button 1 leaves them off. A new
            // company starts with button 1 checked.
            QWidget* use = w->receivablesModeButton(0);
            QWidget* dont = w->receivablesModeButton(1);
            QVERIFY(w->receivablesModeButton(1)->isChecked());
            // The password button is the stop just before the choice, so one Tab from it shows
            // where the choice is entered.
            w->passwordButton->setFocus(Qt::TabFocusReason);
            QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
            QCOMPARE(TestEnv::focused(), dont);
            // Space on a button that is already checked must not uncheck it or pass the choice on.
            QTest::keyClick(TestEnv::focused(), Qt::Key_Space);
            QCOMPARE(w->selectedReceivablesMode(), 1);
            QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
            QVERIFY(TestEnv::focused() != use && TestEnv::focused() != dont);
            QTest::keyClick(TestEnv::focused(), Qt::Key_Backtab);
            QCOMPARE(TestEnv::focused(), dont);
            // Within the set the arrow keys move the focus and the choice together. From here on
            // button 0 is the one that Tab and Shift+Tab must come back to.
            QTest::keyClick(TestEnv::focused(), Qt::Key_Up);
            QCOMPARE(w->selectedReceivablesMode(), 0);
            QCOMPARE(TestEnv::focused(), use);
            QTest::keyClick(TestEnv::focused(), Qt::Key_Backtab);
            QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(w->passwordButton));
            QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
            QCOMPARE(TestEnv::focused(), use);
        });
    }

    void failedDefaultAccountsWriteNothingAndStillClose()
    {
        bool closed = false;
        runAssistant([&](CompanySettingsWindow* w) {
            // The default accounts are added in the order bank, expense, income. Failing the
            // expense means that the bank has already been inserted when the error comes, so the
            // test shows that the accounts are written as one unit.
            exec("CREATE TEMP TRIGGER failExpense BEFORE INSERT ON Accounts WHEN NEW.Type = 4 "
                 "BEGIN SELECT RAISE(ABORT, 'no expense'); END");
            // Tracks the window, which may be destroyed as Finish closes it.
            QPointer<CompanySettingsWindow> guard(w);
            w->pageList->setListIndex(7);
            QTest::mouseClick(w->nextButton, Qt::LeftButton); // Finish
            closed = guard.isNull() || !guard->isVisible();
        });
        exec("DROP TRIGGER failExpense");
        QVERIFY(closed);
        QCOMPARE(accountNames(), (QStringList{"Capital Stock", "Opening Balance Equity"})); // no bank alone
        // One message for the whole write, not one for each account.
        QCOMPARE(TestEnv::prompter().messages().size(), 1);
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error")));
        // A write group left open would keep the next write from being committed on its own. The
        // check waits, as a group of background work may still be ending.
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
    }

    void editorOpenerOnlyRaisesTheAssistant()
    {
        runAssistant([](CompanySettingsWindow* w) {
            // This is the hook other windows use to show the settings. With the assistant running
            // it must not refill the same window as an editor, which would replace its eight pages
            // and hide its buttons.
            AppCommands::hooks().showCompanySettings();
            QCOMPARE(CompanySettingsWindow::existing(), w);
            QVERIFY(w->isSetupAssistant);
            QCOMPARE(w->pageList->listCount(), 8);
            QVERIFY(w->nextButton->isVisible());
        });
    }

    // The windows the assistant's data pages open come on top of the running (modal)
    // assistant, active and taking keys: a child window of it, modal to it.
    void assistantOpensReachableWindows_data()
    {
        // The page row is that of the assistant's list, where 5 is People and 6 is Transactions.
        // The opened window is named by its class, so the check needs no header for it.
        QTest::addColumn<int>("pageRow");
        QTest::addColumn<QString>("button"); // empty: double-click the listed person
        QTest::addColumn<QString>("opened"); // the class of the window that opens
        QTest::newRow("Create New Person") << 5 << "newPersonButton" << "PersonWindow";
        QTest::newRow("double-clicked person") << 5 << "" << "PersonWindow";
        QTest::newRow("Import People From Address Book") << 5 << "addressBookImportButton" << "AddressBookImportWindow";
        QTest::newRow("Import From File") << 5 << "importPeopleButton" << "DelimitedImportWindow";
        QTest::newRow("Edit Historical Data") << 6 << "historicalDataButton" << "HistoricalDataWindow";
    }
    void assistantOpensReachableWindows()
    {
        QFETCH(int, pageRow);
        QFETCH(QString, button);
        QFETCH(QString, opened);
        // These two registrations are needed by the import buttons and are not part of
        // initTestCase.
        DelimitedImportWindows::registerDelimitedImport();
        ImportFileWindows::registerImportFileWindows();
        const QString csv = TestEnv::tempDir() + QStringLiteral("/people.csv");
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("First,Last\nAnn,Lee\n");
        }
        // The prompter stands in for the file dialog, and this is the path it will hand out.
        TestEnv::prompter().files = {csv};
        addPerson(QStringLiteral("Bea"), QStringLiteral("Bold"));
        QPointer<QWidget> shown;
        bool assistantBlocked = false;
        runAssistant([&](CompanySettingsWindow* w) {
            w->pageList->setListIndex(pageRow);
            if (button.isEmpty()) {
                // The person was added straight to the database before the window opened its list.
                // The announcement makes the page read the people again.
                Globals::announceRecordsChanged(Globals::RecordKind::People); // as after an import
                QCOMPARE(w->peopleList->listCount(), 1);
                const QRect row = w->peopleList->visualRect(w->peopleList->model()->index(0, 0));
                // a double click, as the system delivers it after the first click
                QTest::mouseClick(w->peopleList->viewport(), Qt::LeftButton, {}, row.center());
                QTest::mouseDClick(w->peopleList->viewport(), Qt::LeftButton, {}, row.center());
            } else {
                auto* b = w->findChild<QPushButton*>(button);
                QVERIFY(b && b->isVisible() && b->isEnabled());
                QTest::mouseClick(b, Qt::LeftButton);
            }
            // The window just opened is the active modal one. If it were not modal, the assistant
            // would stay in front and this would give the assistant itself or nothing.
            shown = QApplication::activeModalWidget();
            QVERIFY(shown && shown->inherits(qPrintable(opened)));
            // (waiting for the window itself: a window whose parent is active counts as active)
            QTRY_COMPARE(QApplication::activeWindow(), shown.data());
            QCOMPARE(shown->parentWidget(), static_cast<QWidget*>(w)); // on top of the assistant
            // Modal to its parent window only. It is kept in a variable, because the check after
            // the run also catches steps that ended early.
            assistantBlocked = shown->windowModality() == Qt::WindowModal;
            // The editor of an existing person is opened by double-click and just closed again. A
            // new person is typed in and stored.
            if (opened == QLatin1String("PersonWindow") && !button.isEmpty()) {
                // A name typed in and Return store the person, and the assistant lists them.
                auto* person = static_cast<PersonWindow*>(shown.data());
                QTest::mouseClick(person->firstNameField, Qt::LeftButton);
                QTest::keyClicks(TestEnv::focused(), QStringLiteral("Cy"));
                QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
                QTest::keyClicks(TestEnv::focused(), QStringLiteral("Cole"));
                QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
                // Return closes the editor after storing, and the pointer turns null once it is
                // destroyed. Waiting for that covers the delay of the posted deletion.
                QTRY_VERIFY(!shown);
                QCOMPARE(count("SELECT COUNT(*) FROM People WHERE FirstName = 'Cy' AND LastName = 'Cole'"), 1);
                // Bea from the start and Cy just stored: the page was refreshed by the editor,
                // without an announcement from the test.
                QCOMPARE(w->peopleList->listCount(), 2);
            } else {
                shown->close();
                QTRY_VERIFY(!shown);
            }
        });
        QVERIFY(assistantBlocked);
        QVERIFY(!shown);
    }

    void assistantAfterAnEditorShowsItsButtons()
    {
        // An editor prepared before (506 high, buttons hidden) then runs the assistant.
        CompanySettingsWindow* w = openEditor();
        QPointer<CompanySettingsWindow> editor(w);
        w->hide();
        w->isSetupAssistant = true;
        // Queued before the modal call, which blocks. The lambda runs from that call's own event
        // loop and ends it by closing the window.
        QTimer::singleShot(0, [w] {
            QCOMPARE(w->contentArea()->height(), 574);
            QVERIFY(w->nextButton->isVisible() && w->leaveAssistantButton->isVisible());
            w->isFinished = true;
            w->close();
        });
        w->showModal();
    }

    void assistantStoresTheFiscalMonth()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        // With a fiscal year that starts in July, August 2025 belongs to the year from July 2025
        // to June 2026, which is numbered 2026. The row is stored as 2025, so the renumbering is
        // visible.
        const qint64 t = addTransaction(bank, rent, 5, QDateTime(QDate(2025, 8, 1), QTime(0, 0)), {{"FiscalYear", 2025}});
        runAssistant([](CompanySettingsWindow* w) {
            w->pageList->setListIndex(2);
            // The pop-up's rows count from 0, so 6 is July. The year in the stored date comes from
            // the test clock.
            w->fiscalYearStartPopup->setCurrentIndex(6); // July
        });
        QVERIFY(TestEnv::prompter().asked.isEmpty()); // no question in the assistant
        QCOMPARE(setting("FiscalYearStartDate", "SettingDateValue"), QStringLiteral("2026-07-01 00:00:00"));
        QCOMPARE(transactionColumn(t, "FiscalYear").toInt(), 2026);
    }

    void sampleDataEndsTheAssistant()
    {
        bool stillOpen = false;
        runAssistant([&](CompanySettingsWindow* w) {
            // Row 3 is the introduction page, where the sample-data button can be used.
            w->pageList->setListIndex(3);
            TestEnv::prompter().answers = {QStringLiteral("Cancel")};
            QTest::mouseClick(w->sampleDataButton, Qt::LeftButton);
            // The two accounts are the equity accounts. A count of 2 shows that Cancel generated
            // nothing.
            stillOpen = w->isVisible() && w->pageList->listIndex() == 3 && accountNames().size() == 2;
            // With OK the data is generated and the assistant ends by itself, so the steps do
            // nothing more after this click.
            TestEnv::prompter().answers = {QStringLiteral("OK")};
            QTest::mouseClick(w->sampleDataButton, Qt::LeftButton);
        });
        QVERIFY(stillOpen);
        QCOMPARE(TestEnv::prompter().asked.first().message,
                 QStringLiteral("Are you sure you'd like to generate sample data?"));
        QVERIFY(!TestEnv::prompter().messages().contains(kLeave));
        QVERIFY(accountID("Bank Account") > 0);
        QCOMPARE(accountID("Default Bank Account"), -1); // no default accounts on this way out
        QVERIFY(count("SELECT COUNT(*) FROM Transactions") > 0);
    }

    // Accounts without an association (NULL, empty, "None" in any case) are listed at the top
    // level; only a named association gets a header.
    void accountsWithoutAssociationAtTopLevel()
    {
        const qint64 shop = addAccount(QStringLiteral("Shop"), 4, {{"Association", QStringLiteral("Store")}});
        QVector<qint64> loose;
        // The four spellings of having no association: null, empty, and the word in two letter
        // cases. Two of them are expense or bank accounts next to Shop's type, so the type plays
        // no part.
        loose << addAccount(QStringLiteral("Null"), 0, {{"Association", QVariant()}})
              << addAccount(QStringLiteral("Empty"), 0, {{"Association", QString()}})
              << addAccount(QStringLiteral("Upper"), 0, {{"Association", QStringLiteral("NONE")}})
              << addAccount(QStringLiteral("Lower"), 4, {{"Association", QStringLiteral("none")}});
        CompanySettingsWindow* w = openEditor();
        // The editor does not show this page, so its list is filled by a direct call.
        w->loadAccounts();
        // Five accounts and one header. There are no equity accounts here, because those come with
        // the assistant.
        QCOMPARE(w->accountList->listCount(), 6);
        int headers = 0;
        QVector<qint64> listed;
        for (int i = 0; i < w->accountList->listCount(); ++i) {
            // A header row is told from an account row by its tag, not by its text, since an
            // account could bear the name of an association.
            if (w->accountList->cellTag(i, 0).toString() == QStringLiteral("association")) {
                ++headers;
                QCOMPARE(w->accountList->cellText(i, 0), QStringLiteral("Store"));
                // The account of an association follows its header directly.
                QCOMPARE(w->accountList->accountIDAt(i + 1), shop);
            } else {
                listed << w->accountList->accountIDAt(i);
            }
        }
        QCOMPARE(headers, 1);
        for (qint64 id : loose)
            QVERIFY(listed.contains(id));
    }

    void accountsAndPeopleOpenTheirEditors()
    {
        // Gives the list a header row, so that a double click on something that is not an account
        // can be tried.
        addAccount(QStringLiteral("Shop"), 4, {{"Association", QStringLiteral("Store")}});
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        runAssistant([&](CompanySettingsWindow* w) {
            w->pageList->setListIndex(4);
            QCOMPARE(w->accountList->cellTag(0, 0).toString(), QStringLiteral("association"));
            w->accountList->setListIndex(0);
            // The handler is called directly, as a double click would do for the selected row.
            w->onAccountDoubleClicked(); // a header row: no editor
            QVERIFY(!w->findChild<AccountWindow*>());
            int row = -1;
            // The row is searched for by ID, because its place depends on the headers and the
            // sorting.
            for (int i = 0; i < w->accountList->listCount(); ++i)
                if (w->accountList->accountIDAt(i) == bank)
                    row = i;
            w->accountList->setListIndex(row);
            w->onAccountDoubleClicked();
            AccountWindow* editor = nullptr;
            // The editor may be a top-level window of its own or a child of the assistant. Both
            // are searched, so the test does not depend on how it is parented.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* e = qobject_cast<AccountWindow*>(top); e && e->isVisible())
                    editor = e;
            if (!editor)
                editor = w->findChild<AccountWindow*>();
            QVERIFY(editor);
            QVERIFY(editor->isInCompanySetup);
            editor->close();
        });
    }

    // Space on "Create New Account..." opens the account editor; Return there before a name
    // is typed (a Return meant to go on) is refused in words and stores nothing; with a name
    // typed, Return stores the account and the page lists it.
    void assistantAccountNeedsAName()
    {
        QStringList before;
        runAssistant([&](CompanySettingsWindow* w) {
            // Read inside the assistant, after its opening has added the equity accounts. Taken
            // earlier, the list would lack them and the comparison at the end would fail.
            before = accountNames();
            w->pageList->setListIndex(4);
            w->newAccountButton->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(TestEnv::focused(), static_cast<QWidget*>(w->newAccountButton));
            QTest::keyClick(TestEnv::focused(), Qt::Key_Space);
            QPointer<AccountWindow> editor;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* e = qobject_cast<AccountWindow*>(top); e && e->isVisible())
                    editor = e;
            QVERIFY(editor);
            editor->activateWindow(); // as the window manager does with a window just shown
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(editor));
            // Clears what came before, so the last message can only be the refusal caused by the
            // next key.
            TestEnv::prompter().reset();
            QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
            QVERIFY(editor->isVisible());
            QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Please enter a name for this Account."));
            // The refusal puts the focus in the name field, so the name can be typed straight
            // away.
            QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(editor->accountNameField()));
            QCOMPARE(accountNames(), before);
            QTest::keyClicks(TestEnv::focused(), QStringLiteral("Till"));
            QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
            QTRY_VERIFY(!editor || !editor->isVisible());
            QStringList listed;
            for (int i = 0; i < w->accountList->listCount(); ++i)
                listed << w->accountList->cellText(i, 0);
            QVERIFY(listed.contains(QStringLiteral("Till")));
        });
        // Just one account more than before. The helper ended the assistant as finished, so no
        // default accounts were added.
        QCOMPARE(accountNames(), before + QStringList{QStringLiteral("Till")});
    }

    void presetSets_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("feesType"); // type of the "Professional Fees" on file
        // The first set holds the other two: 3 income accounts and 20 expense accounts make 23.
        QTest::newRow("income and expense") << 0 << 23 << 4;
        QTest::newRow("income") << 1 << 3 << 4;
        QTest::newRow("expense") << 2 << 20 << 4;
        // Here Professional Fees is a bank account. Its name still counts as being on file, but it
        // cannot serve as the parent of an expense account.
        QTest::newRow("a bank of a preset's name") << 0 << 23 << 0;
    }

    void presetSets()
    {
        QFETCH(int, row);
        QFETCH(int, added);
        QFETCH(int, feesType);
        // Inactive on purpose: an account that is not shown everywhere still has to keep the
        // preset from adding a second one.
        const qint64 fees = addAccount(QStringLiteral("Professional Fees"), feesType, {{"Inactive", true}});
        addAccount(QStringLiteral("Accounting Fees"), 4);
        addAccount(QStringLiteral("rent"), 4);
        runAssistant([&](CompanySettingsWindow* w) {
            w->pageList->setListIndex(4);
            QCOMPARE(w->presetPopup->count(), 3);
            QCOMPARE(w->presetPopup->itemText(0), QStringLiteral("General Income and Expense Set"));
            w->presetPopup->setCurrentIndex(row);
            const qint64 before = count("SELECT COUNT(*) FROM Accounts");
            QTest::mouseClick(w->addPresetButton, Qt::LeftButton);
            const qint64 once = count("SELECT COUNT(*) FROM Accounts");
            // A second click finds each name of the set already on file, so the count stays put.
            QTest::mouseClick(w->addPresetButton, Qt::LeftButton); // again: nothing more
            QCOMPARE(count("SELECT COUNT(*) FROM Accounts"), once);
            // Professional Fees, Accounting Fees and "rent" (Rent in other letter case) are on
            // file in every set that has them.
            const int onFile = row == 1 ? 0 : 3;
            // The sums are 23 - 3 = 20 for the full set, 3 - 0 = 3 for income and 20 - 3 = 17 for
            // expenses. The number on file is the same when Professional Fees is a bank, because
            // names are matched without regard to type.
            QCOMPARE(once - before, qint64(added - onFile));
            QCOMPARE(w->accountList->listCount(), int(once));
        });
        if (row != 1) {
            // an account of another type never becomes a preset's parent
            QCOMPARE(accountColumn(accountID("Legal Fees"), "AccountAttachedTo").toLongLong(),
                     feesType == 4 ? fees : qint64(-1));
            QCOMPARE(accountColumn(accountID("Water"), "AccountAttachedTo").toLongLong(), accountID("Utility Expenses"));
            // no second account for a name that differs only in letter case
            QCOMPARE(count("SELECT COUNT(*) FROM Accounts WHERE Name = 'Rent' COLLATE NOCASE"), 1);
            // The user's own account is not completed with preset values just because its name
            // matches.
            QVERIFY(!accountColumn(accountID("rent"), "TotalsFields").isValid());
            QCOMPARE(accountColumn(accountID("rent"), "Association").toString(), QStringLiteral("None"));
        } else {
            QCOMPARE(count("SELECT COUNT(*) FROM Accounts WHERE Name = 'Rent'"), 0);
            QVERIFY(accountID("Sales Income") > 0);
        }
    }

    void presetFailureAddsNothing()
    {
        runAssistant([&](CompanySettingsWindow* w) {
            // Fails a single account of the set. The snapshot compares the whole table, so neither
            // the accounts before it nor those after it may remain.
            exec("CREATE TEMP TRIGGER failWater BEFORE INSERT ON Accounts WHEN NEW.Name = 'Water' "
                 "BEGIN SELECT RAISE(ABORT, 'no water'); END");
            const QString before = snapshot({"Accounts"});
            QTest::mouseClick(w->addPresetButton, Qt::LeftButton);
            exec("DROP TRIGGER failWater");
            QCOMPARE(snapshot({"Accounts"}), before);
            QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error")));
        });
    }

    // Every account the assistant makes starts with the totals bar of a new account of its type,
    // as the account editor's new accounts do: the preset sets of the accounts page and the
    // equity accounts the window adds as it opens, in a new company and on the open one. An
    // account stored before without kinds is left as it is and shows Balance in every slot.
    void assistantAccountsGetNewAccountTotals_data()
    {
        QTest::addColumn<bool>("newCompany"); // else the assistant runs on the open company
        QTest::addColumn<int>("presetSet");   // row of presetPopup added; -1: none
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("captions"); // of the first slots; the others show Balance
        const QStringList incomeAndExpense{"This Month",         "Last Month",         "This Calendar Year",
                                           "Last Calendar Year", "This Fiscal Quarter", "Last Fiscal Quarter"};
        // The captions belong to the stored kinds in the same order: the first list to the string
        // for income and expense accounts, the second to that of the other accounts.
        const QStringList others{"Balance", "All Time High", "All Time Low", "This Week", "This Month", "Today"};
        const QString profitAndLoss = QStringLiteral("7,17,13,20,9,18,");
        QTest::newRow("new company, preset income") << true << 1 << "General Income" << profitAndLoss << incomeAndExpense;
        QTest::newRow("new company, equity") << true << -1 << "Opening Balance Equity" << "0,2,3,5,7,4," << others;
        QTest::newRow("open company, preset expense") << false << 2 << "Automobile Expenses" << profitAndLoss
                                                      << incomeAndExpense;
        // The empty list of captions is filled up below, so that Balance is expected in each slot.
        QTest::newRow("open company, stored before") << false << -1 << "Capital Stock" << "" << QStringList{};
    }
    void assistantAccountsGetNewAccountTotals()
    {
        QFETCH(bool, newCompany);
        QFETCH(int, presetSet);
        QFETCH(QString, account);
        QFETCH(QString, stored);
        QFETCH(QStringList, captions);
        // Used in both branches. A set of -1 leaves the accounts alone, so what is checked is an
        // account the assistant made by itself or one that was there before.
        const auto addPreset = [presetSet](CompanySettingsWindow* w) {
            w->pageList->setListIndex(4);
            if (presetSet >= 0) {
                w->presetPopup->setCurrentIndex(presetSet);
                QTest::mouseClick(w->addPresetButton, Qt::LeftButton);
            }
        };
        if (newCompany) {
            // The path handed to the file dialog of New Company.
            TestEnv::prompter().files = {TestEnv::newPath()};
            whenAssistantUp([&](CompanySettingsWindow* w) {
                addPreset(w);
                while (w->pageList->listIndex() < 7)
                    QTest::mouseClick(w->nextButton, Qt::LeftButton);
                QTest::mouseClick(w->nextButton, Qt::LeftButton); // Finish
            });
            // Returns after the assistant has finished and the main window has been opened over
            // the new file, so the window can be used right away.
            App().createNewCompany(false, false);
            QVERIFY(MainWindow::existing());
        } else {
            // Stored before the assistant opens. It finds an equity account of that name, must not
            // add another, and must not fill in the totals this one lacks.
            addAccount(QStringLiteral("Capital Stock"), 9); // no kinds stored
            runAssistant(addPreset);
            // In this branch nothing has gone through the normal opening of a file, so the flag
            // and the loading of the account list are done by hand.
            App().hasOpenedMainWindow = true;
            MainWindow::instance()->reloadAccountList(); // as the company file's opening does
        }
        const qint64 id = count("SELECT ID FROM Accounts WHERE Name = ?", {account});
        QVERIFY(id > 0);
        QCOMPARE(accountColumn(id, "TotalsFields").toString(), stored);

        MainWindow* main = MainWindow::existing();
        main->show();
        // The number of slots follows from the width, and the check below needs at least seven:
        // six named captions and one that falls back to Balance.
        main->resize(1400, main->height()); // a bar of seven slots
        SidebarView* sidebar = main->sidebar;
        const auto rowOfAccount = [&] {
            // Looked up again on each call, because the sidebar loads in the background and its
            // rows can still move.
            for (qint64 r = 0; r < sidebar->listCount(); ++r)
                if (sidebar->cellText(r, 0) == account)
                    return r;
            return qint64(-1);
        };
        QTRY_VERIFY_WITH_TIMEOUT(rowOfAccount() >= 0, 10000);
        QVERIFY(QTest::qWaitForWindowExposed(main));
        sidebar->repaint(); // the rows are where they were drawn
        QTest::mouseClick(sidebar, Qt::LeftButton, {}, sidebar->rowRect(rowOfAccount()).center());
        TotalsBarView* bar = main->totalsBar();
        // The bar loads in the background too. Both conditions are needed: the right account, and
        // a load that has ended.
        QTRY_VERIFY_WITH_TIMEOUT(bar->totalsAccountID == id && !bar->isLoading, 10000);
        // A paint device that records the text drawn on it, so the captions are read as drawn and
        // not from the data behind them.
        TextRecorder page(bar->size());
        {
            QPainter g(&page);
            bar->drawFigures(g);
        }
        // The top strip of the bar, where the captions stand above their figures.
        QList<TextRecorder::Drawn> captionLine = page.inBand(0, 12);
        // The slots need not be painted from left to right, so the captions are put in order by
        // their position.
        std::sort(captionLine.begin(), captionLine.end(),
                  [](const TextRecorder::Drawn& a, const TextRecorder::Drawn& b) { return a.box.left() < b.box.left(); });
        QStringList shown;
        for (const TextRecorder::Drawn& d : std::as_const(captionLine))
            shown << d.text;
        QVERIFY2(shown.size() >= 7, qPrintable(shown.join(QLatin1String(", "))));
        // Slots without a stored kind show Balance, so the expected list is extended to as many
        // slots as were drawn.
        while (captions.size() < shown.size())
            captions << QStringLiteral("Balance");
        QCOMPARE(shown, captions);
    }

    // ---- New Company -------------------------------------------------------------------------

    void newCompanyRunsTheAssistantOverANewFile()
    {
        // Starts without an open company, as when the program has just been launched.
        TestEnv::closeCompany();
        const QString path = TestEnv::newPath();
        TestEnv::prompter().files = {path};
        // Starts as true, the value that fails, so the check is worth something only if the steps
        // really ran.
        bool mainWindowOpenDuringAssistant = true;
        bool ran = false;
        whenAssistantUp([&](CompanySettingsWindow* w) {
            QVERIFY(w->isSetupAssistant);
            ran = true;
            mainWindowOpenDuringAssistant = App().hasOpenedMainWindow;
            // The text under the A/R-A/P choice explains the selected option.
            QCOMPARE(w->selectedReceivablesMode(), 1);
            QVERIFY(w->receivablesExplanationLabel->text().startsWith(QStringLiteral("When entering a new Transaction, you simply")));
            // Clicks through to the last page however many pages remain, and the click after the
            // loop is Finish.
            while (w->pageList->listIndex() < 7)
                QTest::mouseClick(w->nextButton, Qt::LeftButton);
            QTest::mouseClick(w->nextButton, Qt::LeftButton);
        });
        App().createNewCompany(false, false);
        QVERIFY(ran);
        // The main window must come after the assistant, or it would show a company that is still
        // being set up.
        QVERIFY(!mainWindowOpenDuringAssistant);
        QVERIFY(App().hasOpenedMainWindow);
        QVERIFY(MainWindow::existing());
        QCOMPARE(App().companyFilePath, QFileInfo(path).absoluteFilePath());
        QVERIFY(accountID("Default Bank Account") > 0);
    }

    // New Company onto the open company's own file is refused and keeps it whole; the name
    // chosen next gets the new, empty company, with the assistant.
    void newCompanyOverTheOpenFileIsRefused()
    {
        const QString path = App().companyFilePath;
        addAccount(QStringLiteral("Checking"), 0);
        const QString next = TestEnv::newPath();
        // The first path is refused, so the file is asked for a second time and the next path is
        // used.
        TestEnv::prompter().files = {path, next};
        bool ran = false;
        // The steps do not touch the assistant. The helper ends it, so this test shows only that
        // it came up for the second file.
        whenAssistantUp([&](CompanySettingsWindow* w) {
            ran = true;
            QVERIFY(w->isSetupAssistant);
        });
        App().createNewCompany(false, false);
        QVERIFY(ran);
        QVERIFY(TestEnv::prompter().messages().contains(
            QStringLiteral("This is the file of the open company, so a new company cannot replace it.")));
        QCOMPARE(App().companyFilePath, QFileInfo(next).absoluteFilePath());
        QVERIFY(!accountNames().contains(QStringLiteral("Checking")));
        QVERIFY(MainWindow::existing());
        // The old file is no longer the open company, so it is read through a connection of its
        // own, without write access.
        SQLite::Database kept(path.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement q(kept, "SELECT COUNT(*) FROM Accounts WHERE Name = 'Checking'");
        QVERIFY(q.executeStep());
        QCOMPARE(q.getColumn(0).getInt(), 1);
    }

    // ---- loading ------------------------------------------------------------------------------

    void loadingAFileWithoutSettings()
    {
        // The names are chosen so that the sorting shows: Zeta comes first by ID, and also first
        // if capital letters sorted before small ones.
        const qint64 zeta = addAccount(QStringLiteral("Zeta Bank"), 0);
        const qint64 alpha = addAccount(QStringLiteral("alpha bank"), 0);
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        Q_UNUSED(zeta);
        CompanySettingsWindow* w = openEditor();
        QCOMPARE(w->companyNameField->text(), QString());
        QCOMPARE(w->addressField->toPlainText(), QString());
        QCOMPARE(w->currencyTextField->text(), QStringLiteral("DOLLARS"));
        QCOMPARE(w->currencySymbolField->text(), QStringLiteral("$"));
        QCOMPARE(w->selectedReceivablesMode(), 1);
        QCOMPARE(w->receivablesExplanationLabel->text(),
                 QStringLiteral("When entering a new Transaction, you simply enter the transaction directly to the "
                                "correct account."));
        QVERIFY(w->convertDebtsWhenPaidCheckBox->isChecked() && w->convertInvoicesWhenPaidCheckBox->isChecked());
        QCOMPARE(w->selectedSyncMode(), 0);
        QCOMPARE(w->fiscalYearStartPopup->listIndex(), 0);
        QCOMPARE(w->taxYearStartPopup->listIndex(), 0);
        QCOMPARE(w->lastImportLabel->text(), QStringLiteral("Last Import: None"));
        // Viewing stores nothing: the sync's accounts show as not chosen yet.
        QCOMPARE(w->syncBankAccountPopup->currentIndex(), -1);
        QCOMPARE(w->syncIncomeAccountPopup->currentIndex(), -1);
        // Counts the rows the window might have written by opening. One setting name is left out
        // of the count, so a row under it does not make the check fail.
        QCOMPARE(count("SELECT COUNT(*) FROM CompanySettings WHERE SettingName != 'YearStartRebuildAccounts'"), 0);
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        // Choosing one stores it.
        w->syncBankAccountPopup->setCurrentIndex(0);
        QCOMPARE(w->syncBankAccountPopup->currentText(), QStringLiteral("alpha bank"));
        QCOMPARE(companySetting("BRKSYNCdefaultbank", "SettingNumberValue").toLongLong(), alpha);
        Q_UNUSED(sales);
    }

    void loadingOddValues_data()
    {
        // Each row inserts one setting in a form the window itself would hardly write, and gives
        // the sync mode and fiscal month it must show in spite of it.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("mode");     // the selected sync mode afterwards
        QTest::addColumn<int>("fiscalRow");
        // The modes run from 0 to 3. A number outside that range, a text or a NaN shows as mode 0.
        QTest::newRow("mode 7") << "INSERT INTO CompanySettings (SettingName, SettingNumberValue) VALUES ('BRKSYNCmainmode', 7)" << 0 << 0;
        QTest::newRow("mode -1") << "INSERT INTO CompanySettings (SettingName, SettingNumberValue) VALUES ('BRKSYNCmainmode', -1)" << 0 << 0;
        QTest::newRow("mode text") << "INSERT INTO CompanySettings (SettingName, SettingNumberValue) VALUES ('BRKSYNCmainmode', 'two')" << 0 << 0;
        QTest::newRow("mode NaN") << "INSERT INTO CompanySettings (SettingName, SettingNumberValue) VALUES ('BRKSYNCmainmode', 'nan')" << 0 << 0;
        QTest::newRow("mode 2") << "INSERT INTO CompanySettings (SettingName, SettingNumberValue) VALUES ('BRKSYNCmainmode', 2)" << 2 << 0;
        QTest::newRow("null row") << "INSERT INTO CompanySettings (SettingName) VALUES ('CompanyName')" << 0 << 0;
        QTest::newRow("bad fiscal date") << "INSERT INTO CompanySettings (SettingName, SettingDateValue) VALUES ('FiscalYearStartDate', 'garbage')" << 0 << 0;
        // Only the month counts for the pop-up: July is row 6, although the stored year is long
        // past.
        QTest::newRow("fiscal july") << "INSERT INTO CompanySettings (SettingName, SettingDateValue) VALUES ('FiscalYearStartDate', '2019-07-01 00:00:00')" << 0 << 6;
        // With two rows of the same name the first one is shown, as the check on the company name
        // below tells.
        QTest::newRow("duplicate rows") << "INSERT INTO CompanySettings (SettingName, SettingStringValue) VALUES ('CompanyName', 'First'), ('CompanyName', 'Second')" << 0 << 0;
        QTest::newRow("last import text") << "INSERT INTO CompanySettings (SettingName, SettingStringValue) VALUES ('BRKSYNClasttime', 'yesterday-ish')" << 0 << 0;
        QTest::newRow("last import date") << "INSERT INTO CompanySettings (SettingName, SettingStringValue) VALUES ('BRKSYNClasttime', '2026-03-04 05:06:07')" << 0 << 0;
        QTest::newRow("AR/AP as text") << "INSERT INTO CompanySettings (SettingName, SettingBooleanValue) VALUES ('UseAccountsPayable', 'true')" << 0 << 0;
    }

    void loadingOddValues()
    {
        QFETCH(QString, sql);
        QFETCH(int, mode);
        QFETCH(int, fiscalRow);
        exec(sql.toStdString());
        // Taken after the odd row is in and before the window opens. The equal snapshot afterwards
        // shows that loading neither repairs nor removes what it cannot read.
        const QString before = snapshot({"CompanySettings", "Accounts", "Transactions"});
        CompanySettingsWindow* w = openEditor();
        QCOMPARE(w->selectedSyncMode(), mode);
        QCOMPARE(w->fiscalYearStartPopup->listIndex(), fiscalRow);
        QCOMPARE(snapshot({"CompanySettings", "Accounts", "Transactions"}), before);
        // An odd value in one setting must not keep the settings that follow it from getting their
        // defaults.
        QCOMPARE(w->currencyTextField->text(), QStringLiteral("DOLLARS"));
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        if (tag == QLatin1String("duplicate rows"))
            QCOMPARE(w->companyNameField->text(), QStringLiteral("First"));
        if (tag == QLatin1String("last import text"))
            QCOMPARE(w->lastImportLabel->text(), QStringLiteral("Last Import: yesterday-ish"));
        // A date that can be read is shown in local form, month first. The time after it is left
        // out of the comparison.
        if (tag == QLatin1String("last import date"))
            QVERIFY(w->lastImportLabel->text().startsWith(QStringLiteral("Last Import: 3/4/2026  -  ")));
        if (tag == QLatin1String("AR/AP as text")) {
            // A flag stored as the word true counts as on, so the choice and its explanation show
            // receivables in use.
            QCOMPARE(w->selectedReceivablesMode(), 0);
            QVERIFY(w->receivablesExplanationLabel->text().startsWith(QStringLiteral("When entering a new Transaction, such as")));
        }
    }

    // ---- company page -------------------------------------------------------------------------

    void typingStoresEveryKeystroke()
    {
        CompanySettingsWindow* w = openEditor();
        QSignalSpy stores(w->companyNameField, &QLineEdit::textChanged);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->companyNameField));
        QStringList seen;
        for (const QChar c : QStringLiteral("Acme")) {
            // One key at a time, and the stored value is read after each. A field that stored only
            // when it was left would give empty texts here.
            QTest::keyClick(TestEnv::focused(), c.toLatin1());
            seen << setting("CompanyName", "SettingStringValue");
        }
        QCOMPARE(seen, (QStringList{"A", "Ac", "Acm", "Acme"}));
        QVERIFY(!MainWindow::existing()); // the main window is not open: nothing else happens
        // Tab goes to the legal name, which takes the company name, all selected, and stores it.
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->legalNameField));
        QCOMPARE(w->legalNameField->text(), QStringLiteral("Acme"));
        QCOMPARE(w->legalNameField->selectedText(), QStringLiteral("Acme"));
        QCOMPARE(setting("LegalCompanyName", "SettingStringValue"), QStringLiteral("Acme"));
        // The whole name was selected when the field got the focus, so the first key replaces it
        // instead of adding to it.
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("Acme, LLC."));
        QCOMPARE(setting("LegalCompanyName", "SettingStringValue"), QStringLiteral("Acme, LLC."));
        // A legal name that holds text is left alone when it gets the focus again.
        w->companyNameField->setFocus();
        w->legalNameField->setFocus();
        QCOMPARE(w->legalNameField->text(), QStringLiteral("Acme, LLC."));
        // Clearing the name stores the empty text.
        w->companyNameField->setFocus();
        w->companyNameField->selectAll();
        QTest::keyClick(TestEnv::focused(), Qt::Key_Delete);
        QCOMPARE(setting("CompanyName", "SettingStringValue"), QString());
        // The address keeps its line ends.
        w->addressField->setFocus();
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("1 Main St"));
        // In the address Return starts a new line and does not press a button. The stored text
        // uses a plain line feed.
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("Springfield"));
        QCOMPARE(setting("CompanyAddress", "SettingStringValue"), QStringLiteral("1 Main St\nSpringfield"));
        // The currency word of the standard check: every change stores the whole text.
        w->pageList->setListIndex(3);
        w->currencyTextField->setFocus();
        w->currencyTextField->selectAll();
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("Euro"));
        QCOMPARE(setting("CurrencyString", "SettingStringValue"), QStringLiteral("Euro"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->currencySymbolField));
        QTest::keyClick(TestEnv::focused(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Delete);
        QCOMPARE(setting("CurrencySymbol", "SettingStringValue"), QString());
    }

    void nameRetitlesTheOpenMainWindow()
    {
        // The main window is made and marked as open first, since the company name is passed on
        // only when there is a main window to retitle.
        MainWindow* main = MainWindow::instance();
        App().hasOpenedMainWindow = true;
        CompanySettingsWindow* w = openEditor();
        w->companyNameField->setFocus();
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("Zed"));
        QCOMPARE(main->windowTitle(), QStringLiteral("Quillmark (Zed) - ") + QFileInfo(App().companyFilePath).fileName());
    }

    void pastesAndQuotesAreStoredAsTyped()
    {
        CompanySettingsWindow* w = openEditor();
        // One megabyte, with quotes, a semicolon and an SQL comment at the front, replacing the
        // first 20 characters. The text has to reach the database as a value and must not be read
        // as part of a statement.
        QString big(1024 * 1024, QLatin1Char('x'));
        big.replace(0, 20, QStringLiteral("'; DROP TABLE \"x\" --"));
        QApplication::clipboard()->setText(big);
        w->taxIdField->setFocus();
        QTest::keyClick(TestEnv::focused(), Qt::Key_V, Qt::ControlModifier);
        const QString stored = setting("TaxID", "SettingStringValue");
        // Compared with what the field holds, not with the clipboard: a line edit cuts a paste at
        // its own maximum length, and the stored text has to match the field.
        QCOMPARE(stored.size(), w->taxIdField->text().size());
        QCOMPARE(stored, w->taxIdField->text());
        QVERIFY(stored.startsWith(QStringLiteral("'; DROP TABLE \"x\" --")));
    }

    // A sync mode that needs Accounts Receivable/Payable while they are off: the mode stored
    // before stays stored and shows again, the user is told why, and "OK" takes them to the
    // page of the switch.
    void syncModeNeedingReceivablesIsRefused_data()
    {
        // The columns are the mode clicked, the mode stored before, the answer to the message, and
        // whether the first page is shown afterwards.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("toFirstPage");
        QTest::newRow("mode 3, OK") << 3 << 0 << "OK" << true;
        QTest::newRow("mode 3, Cancel") << 3 << 0 << "Cancel" << false;
        QTest::newRow("from mode 2, Cancel") << 3 << 2 << "Cancel" << false;
    }
    void syncModeNeedingReceivablesIsRefused()
    {
        QFETCH(int, mode);
        QFETCH(int, before);
        QFETCH(QString, answer);
        QFETCH(bool, toFirstPage);
        // Mode 0 is left unstored, so the first two rows also cover a file that has no such
        // setting.
        if (before != 0)
            QVERIFY(Globals::saveCompanySetting(QStringLiteral("BRKSYNCmainmode"), qint64(before)));
        CompanySettingsWindow* w = openEditor();
        int syncRow = -1;
        // Finds the row that shows page 9 by walking the list, and stops there, so the page is on
        // screen when the button is clicked.
        for (int r = 0; r < w->pageList->listCount() && syncRow < 0; ++r) {
            w->pageList->setListIndex(r);
            if (w->pages->currentIndex() == 9)
                syncRow = r;
        }
        QVERIFY(syncRow > 0);
        TestEnv::prompter().reset();
        TestEnv::prompter().answers = {answer};
        QTest::mouseClick(w->syncModeButton(mode), Qt::LeftButton, {}, QPoint(5, 10));
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("This company has Accounts Receivable/Payable turned off!"));
        // The radio set returns to the mode before the click. For the last row that is 2, which
        // shows that it does not simply fall back to 0.
        QCOMPARE(w->selectedSyncMode(), before);
        QCOMPARE(companySetting("BRKSYNCmainmode", "SettingNumberValue").toInt(), before);
        // Row 0 is the company page, where receivables and payables are turned on.
        QCOMPARE(w->pageList->listIndex(), toFirstPage ? 0 : syncRow);
    }

    void receivablesSwitch()
    {
        CompanySettingsWindow* w = openEditor();
        // Turning the choice on writes the flag and creates the two accounts it needs, one of type
        // 5 and one of type 6.
        QTest::mouseClick(w->receivablesModeButton(0), Qt::LeftButton, {}, QPoint(5, 10));
        QCOMPARE(companySetting("UseAccountsPayable", "SettingBooleanValue").toInt(), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM Accounts WHERE Type = 5"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM Accounts WHERE Type = 6"), 1);
        QVERIFY(w->receivablesExplanationLabel->text().startsWith(QStringLiteral("When entering a new Transaction, such as")));
        QTest::mouseClick(w->receivablesModeButton(1), Qt::LeftButton, {}, QPoint(5, 10));
        QCOMPARE(companySetting("UseAccountsPayable", "SettingBooleanValue").toInt(), 0);
        // The accounts stay when the choice is turned off, since rows may refer to them. Turning
        // it on again must find them and add no more.
        QCOMPARE(count("SELECT COUNT(*) FROM Accounts WHERE Type IN (5, 6)"), 2); // nothing deleted
        QTest::mouseClick(w->receivablesModeButton(0), Qt::LeftButton, {}, QPoint(5, 10));
        QCOMPARE(count("SELECT COUNT(*) FROM Accounts WHERE Type IN (5, 6)"), 2); // nothing added twice
    }

    void receivablesSwitchFailureKeepsBoth()
    {
        CompanySettingsWindow* w = openEditor();
        // Makes each insert of an account fail, so the flag and the accounts can only be stored
        // together or not at all.
        exec("CREATE TEMP TRIGGER failAccounts BEFORE INSERT ON Accounts BEGIN SELECT RAISE(ABORT, 'no accounts'); END");
        const QString before = snapshot({"CompanySettings", "Accounts"});
        QTest::mouseClick(w->receivablesModeButton(0), Qt::LeftButton, {}, QPoint(5, 10));
        exec("DROP TRIGGER failAccounts");
        QCOMPARE(snapshot({"CompanySettings", "Accounts"}), before);
        // The button was already checked by the click when the write failed, so the window has to
        // move the choice and its explanation back to what is on file.
        QCOMPARE(w->selectedReceivablesMode(), 1);
        QVERIFY(w->receivablesExplanationLabel->text().startsWith(QStringLiteral("When entering a new Transaction, you simply")));
        QCOMPARE(TestEnv::prompter().messages().size(), 1); // reported once
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error")));
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
    }

    void linksOpenTheirPages()
    {
        CompanySettingsWindow* w = openEditor();
        QLabel* link = w->receivablesLinkLabel;
        // The hover events are sent by hand, so the test does not depend on where the mouse
        // pointer happens to be.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(link, &enter);
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QVERIFY(link->font().underline());
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(link, Qt::LeftButton);
        // One link covers two topics, so one click opens two articles, receivables first.
        QCOMPARE(TestEnv::urlOpener().opened,
                 (QStringList{CompanySettingsWindow::receivableArticleUrl, CompanySettingsWindow::payableArticleUrl}));
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255)); // until the mouse leaves
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 0));
        QVERIFY(!link->font().underline());
        QCOMPARE(link->cursor().shape(), Qt::ArrowCursor);
        TestEnv::urlOpener().opened.clear();
        // The tutorial page belongs to the assistant and is brought up directly on the stack.
        w->pages->setCurrentIndex(8);
        QTest::mouseClick(w->doubleEntryLinkLabel, Qt::LeftButton);
        QTest::mouseClick(w->tutorialLinkLabel, Qt::LeftButton);
        QCOMPARE(TestEnv::urlOpener().opened,
                 (QStringList{CompanySettingsWindow::doubleEntryArticleUrl, CompanySettingsWindow::beginnersTutorialUrl}));
    }

    // ---- dates page ----------------------------------------------------------------------------

    void taxMonthStoresTheFirstOfTheMonth()
    {
        // Two seconds before the end of a month with 30 days. Neither the day nor the time of the
        // clock may get into the stored value; only the year does.
        TestEnv::clock().set(QDateTime(QDate(2026, 11, 30), QTime(23, 59, 58)));
        CompanySettingsWindow* w = openEditor(1);
        w->taxYearStartPopup->setFocus();
        w->taxYearStartPopup->setCurrentIndex(2); // March
        QCOMPARE(setting("TaxYearStartDate", "SettingDateValue"), QStringLiteral("2026-03-01 00:00:00"));
        // The tax month is stored without a question, unlike the fiscal month, whose change
        // rewrites transactions.
        QVERIFY(TestEnv::prompter().asked.isEmpty());
    }

    void fiscalStartChange_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("failure");
        QTest::newRow("save") << "Save" << false;
        QTest::newRow("cancel") << "Cancel" << false;
        QTest::newRow("renumbering fails") << "Save" << true;
    }

    void fiscalStartChange()
    {
        QFETCH(QString, answer);
        QFETCH(bool, failure);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        // With a start in July, March 2025 lies in the year ending June 2025 and keeps 2025.
        // August 2025 and February 2026 both lie in the year ending June 2026, so August moves to
        // 2026 and February stays.
        const qint64 march = addTransaction(bank, rent, 5, QDateTime(QDate(2025, 3, 15), QTime(0, 0)), {{"FiscalYear", 2025}});
        const qint64 august = addTransaction(bank, rent, 6, QDateTime(QDate(2025, 8, 1), QTime(0, 0)), {{"FiscalYear", 2025}});
        const qint64 feb = addTransaction(bank, rent, 7, QDateTime(QDate(2026, 2, 1), QTime(0, 0)), {{"FiscalYear", 2026}});
        setFiscalYears({2025, 2026});
        CompanySettingsWindow* w = openEditor(1);
        // Hits while the years are being written again, after the user has agreed. The new start
        // date must then be undone together with the renumbered rows.
        if (failure)
            exec("CREATE TEMP TRIGGER failYears BEFORE INSERT ON FiscalYears BEGIN SELECT RAISE(ABORT, 'injected'); END");
        // Covers each table the change writes to, so cancelling and failing are held to the same
        // standard: nothing differs.
        const QString before = snapshot({"CompanySettings", "Transactions", "FiscalYears", "Accounts"});
        TestEnv::prompter().answers = {answer};
        w->fiscalYearStartPopup->setCurrentIndex(6); // July
        if (failure)
            exec("DROP TRIGGER failYears");
        QCOMPARE(TestEnv::prompter().asked.first().message,
                 QStringLiteral("Are you sure you want to change your Fiscal Year?"));
        QCOMPARE(TestEnv::prompter().asked.first().buttons, (QStringList{"Save", "Cancel"}));
        if (answer == QLatin1String("Save") && !failure) {
            QCOMPARE(setting("FiscalYearStartDate", "SettingDateValue"), QStringLiteral("2026-07-01 00:00:00"));
            QCOMPARE(transactionColumn(march, "FiscalYear").toInt(), 2025);
            QCOMPARE(transactionColumn(august, "FiscalYear").toInt(), 2026);
            QCOMPARE(transactionColumn(feb, "FiscalYear").toInt(), 2026);
            QCOMPARE(w->fiscalYearStartPopup->listIndex(), 6);
        } else {
            QCOMPARE(snapshot({"CompanySettings", "Transactions", "FiscalYears", "Accounts"}), before);
            // The pop-up showed July while the question was up, and has to return to January
            // because that is what is on file.
            QCOMPARE(w->fiscalYearStartPopup->listIndex(), 0);
        }
        if (failure)
            QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error")));
        // Guards against a pop-up that was disabled during the write and not enabled again after
        // an error.
        QVERIFY(w->fiscalYearStartPopup->isEnabled());
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
    }

    // The fiscal month is asked about once, when it is chosen, never while the keys walk the
    // closed pop-up's months: the walk ends with Tab, Return or the window closing, and a month
    // picked from the opened list is chosen at once. A walk back to the stored month asks
    // nothing.
    void fiscalMonthAskedOnceChosen_data()
    {
        // The month column counts from 1, and 1 also means that the stored start is unchanged.
        QTest::addColumn<QList<int>>("walk"); // keys on the closed pop-up
        QTest::addColumn<QString>("end");     // Tab, Return, Escape (closes the window) or list
        QTest::addColumn<QString>("answer");  // empty: no question
        QTest::addColumn<int>("month");       // the fiscal year's first month afterwards
        // Three steps down from January.
        const QList<int> toApril{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down};
        QTest::newRow("Down to April, Tab, Save") << toApril << "Tab" << "Save" << 4;
        QTest::newRow("Down to April, Tab, Cancel") << toApril << "Tab" << "Cancel" << 1;
        QTest::newRow("Down to April, Return, Save") << toApril << "Return" << "Save" << 4;
        // From January to February, on to December and back to January. The walk passes two other
        // months but ends where it began, so there is nothing to ask.
        QTest::newRow("there and back") << QList<int>{Qt::Key_Down, Qt::Key_End, Qt::Key_Home} << "Tab" << "" << 1;
        // Typing a letter jumps to the next month that begins with it, and from January that is
        // April.
        QTest::newRow("A for April, Escape, Save") << QList<int>{Qt::Key_A} << "Escape" << "Save" << 4;
        QTest::newRow("April from the list, Save") << QList<int>{} << "list" << "Save" << 4;
    }
    void fiscalMonthAskedOnceChosen()
    {
        QFETCH(QList<int>, walk);
        QFETCH(QString, end);
        QFETCH(QString, answer);
        QFETCH(int, month);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 may = addTransaction(bank, rent, 5, QDateTime(QDate(2025, 5, 15), QTime(0, 0)), {{"FiscalYear", 2025}});
        QPointer<CompanySettingsWindow> w = openEditor(1);
        QVERIFY(QTest::qWaitForWindowActive(w));
        // The setting may not exist yet in a new company. It is read instead of assumed, so later
        // checks compare with whatever was there.
        const QString before = setting("FiscalYearStartDate", "SettingDateValue");
        auto& p = TestEnv::prompter();
        p.reset();
        w->fiscalYearStartPopup->setFocus(Qt::TabFocusReason);
        QCOMPARE(w->fiscalYearStartPopup->listIndex(), 0);
        for (int key : walk) {
            QTest::keyClick(TestEnv::focused(), Qt::Key(key));
            // Checked after each key, since a question raised in mid-walk would also take the
            // focus away from the pop-up.
            QVERIFY2(p.asked.isEmpty(), qPrintable(p.lastMessage()));
            QCOMPARE(setting("FiscalYearStartDate", "SettingDateValue"), before);
        }
        if (!answer.isEmpty())
            p.answers = {answer};
        if (end == QLatin1String("list")) {
            QTest::keyClick(TestEnv::focused(), Qt::Key_Down, Qt::AltModifier); // opens the list
            QTRY_VERIFY(w->fiscalYearStartPopup->view()->isVisible());
            // Moves inside the opened list, where the rows passed over are not choices yet. The
            // Return after the loop makes the choice.
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(w->fiscalYearStartPopup->view(), Qt::Key_Down);
            QVERIFY(p.asked.isEmpty());
            QTest::keyClick(w->fiscalYearStartPopup->view(), Qt::Key_Return);
        } else {
            const Qt::Key last = end == QLatin1String("Tab")      ? Qt::Key_Tab
                                 : end == QLatin1String("Return") ? Qt::Key_Return
                                                                  : Qt::Key_Escape;
            QTest::keyClick(TestEnv::focused(), last);
        }
        // One question at most, although up to three months were passed.
        QCOMPARE(p.asked.size(), answer.isEmpty() ? 0 : 1);
        if (!answer.isEmpty())
            QCOMPARE(p.asked.first().message, QStringLiteral("Are you sure you want to change your Fiscal Year?"));
        if (month == 1) {
            QCOMPARE(setting("FiscalYearStartDate", "SettingDateValue"), before);
            QCOMPARE(transactionColumn(may, "FiscalYear").toInt(), 2025);
        } else {
            QCOMPARE(setting("FiscalYearStartDate", "SettingDateValue"),
                     QStringLiteral("2026-%1-01 00:00:00").arg(month, 2, 10, QLatin1Char('0')));
            QCOMPARE(transactionColumn(may, "FiscalYear").toInt(), 2026); // the year from April 2025 to March 2026
        }
        if (end == QLatin1String("Escape")) {
            QTRY_VERIFY(!w || !w->isVisible());
            // Escape has closed the window, so there is no pop-up left for the checks that follow.
            return;
        }
        QCOMPARE(w->fiscalYearStartPopup->listIndex(), month - 1);
        // The question interrupted the move of the focus, and Tab must still end on the next
        // field.
        if (end == QLatin1String("Tab"))
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->taxYearStartPopup));
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
    }

    // ---- currencies page -------------------------------------------------------------------

    void currencyTable()
    {
        CurrencyRates::loadCurrenciesFromCompany(); // a file without currency settings: the defaults
        CompanySettingsWindow* w = openEditor(2);
        QCOMPARE(w->pages->currentIndex(), 10);
        AlternatingListBox* list = w->currencyList;
        QCOMPARE(list->listCount(), 1);
        // Column 0 holds the ID, and columns 1 to 3 the sign, the rate and the tag.
        QCOMPARE((QStringList{list->cellText(0, 1), list->cellText(0, 2), list->cellText(0, 3)}),
                 (QStringList{"$", "1.00", "USD"}));
        // Bold type marks the default currency.
        QVERIFY(list->Row(0)->font(1).bold());
        QVERIFY(w->updateSourceButton(2)->isChecked());
        QVERIFY(!w->updateRatesButton->isVisible());
        QVERIFY(w->saveRatePerItemCheckBox->isChecked() && w->useCurrenciesCheckBox->isChecked());
        QCOMPARE(w->defaultCurrencyLabel->text(), QStringLiteral("in USD"));
        // The fields of the group edit the selected currency, so they are disabled while no row is
        // selected.
        QVERIFY(!w->currencyGroup->isEnabled());
        // The pattern covers both currency settings, the table and the options. Showing the
        // default table must not write it.
        QCOMPARE(count("SELECT COUNT(*) FROM CompanySettings WHERE SettingName LIKE 'CURRENC%'"), 0);

        // The only currency cannot be removed.
        list->setListIndex(0);
        QTest::mouseClick(w->removeCurrencyButton, Qt::LeftButton);
        QCOMPARE(list->listCount(), 1);
        // The default currency's rate comes from its tag: the field is empty and disabled.
        QVERIFY(w->currencyGroup->isEnabled());
        QVERIFY(!w->exchangeRateField->isEnabled());

        // New Currency: a row without a tag, selected, its sign field ready for typing with the
        // "$" selected; the sign, a rate typed by hand and the tag, typed in reading order, are
        // stored on the new row.
        QTest::mouseClick(w->newCurrencyButton, Qt::LeftButton);
        QCOMPARE(list->listCount(), 2);
        QCOMPARE(list->listIndex(), 1);
        const QString newID = list->cellText(1, 0);
        // A new currency gets a random number of six digits as its ID, which cannot be confused
        // with the ID of the built-in dollar.
        QVERIFY(newID.toInt() >= 100000 && newID.toInt() <= 999999);
        QVERIFY(!setting("CURRENCIESSTRING", "SettingStringValue").contains(newID)); // stored once given a value
        QCOMPARE(list->cellText(1, 3), QStringLiteral("None"));
        QVERIFY(w->exchangeRateField->isEnabled());
        QCOMPARE(TestEnv::focused(), w->currencySignField);
        QCOMPARE(w->currencySignField->selectedText(), QStringLiteral("$"));
        // The euro sign is not a key that keyClick can name, so the event is sent with the text
        // itself.
        QTest::sendKeyEvent(QTest::Click, TestEnv::focused(), Qt::Key_unknown, QStringLiteral("\u20ac"), Qt::NoModifier);
        // The first value typed is what gets the new row stored.
        QVERIFY(setting("CURRENCIESSTRING", "SettingStringValue").contains(newID));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(TestEnv::focused(), w->exchangeRateField);
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("1.25"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(TestEnv::focused(), w->onlineTagPopup);
        // The tag is typed into the pop-up's edit field and stored when Tab leaves it.
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("EUR"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(CurrencyRates::currencies().size(), 2);
        QCOMPARE(CurrencyRates::currencies().at(0).at(1), QStringLiteral("$"));
        QCOMPARE(CurrencyRates::currencies().at(1).at(1), QStringLiteral("\u20ac"));
        QCOMPARE(ValueText::readNumberText(CurrencyRates::currencies().at(1).at(3)), 1.25);
        QCOMPARE(CurrencyRates::currencies().at(1).at(2), QStringLiteral("EUR"));
        QCOMPARE((QStringList{list->cellText(1, 1), list->cellText(1, 2), list->cellText(1, 3)}),
                 (QStringList{QStringLiteral("\u20ac"), "1.25", "EUR"}));
        for (const QString& stored : {QStringLiteral("\u20ac"), QStringLiteral("EUR"), CurrencyRates::currencies().at(1).at(3)})
            QVERIFY(setting("CURRENCIESSTRING", "SettingStringValue").contains(stored));
        QCOMPARE(TestEnv::focused(), w->saveRatePerItemCheckBox); // the tag is the group's last field
        w->currencySignField->setFocus(Qt::TabFocusReason);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab); // the sign, then the rate
        QCOMPARE(TestEnv::focused(), w->exchangeRateField);
        w->exchangeRateField->selectAll();
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("1.5"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(list->cellText(1, 2), QStringLiteral("1.50"));
        QCOMPARE(ValueText::readNumberText(CurrencyRates::currencies().at(1).at(3)), 1.5);
        QVERIFY(setting("CURRENCIESSTRING", "SettingStringValue").contains(CurrencyRates::currencies().at(1).at(3)));
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        w->currencySignField->setFocus();
        w->currencySignField->selectAll();
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("E"));
        QCOMPARE(list->cellText(1, 1), QStringLiteral("E"));
        // Each change rebuilds the list. The selection has to survive that, or the next key would
        // edit no currency at all.
        QCOMPARE(list->listIndex(), 1);

        // Set as Default moves the bold; removing the default makes the first one the default.
        QTest::mouseClick(w->setDefaultCurrencyButton, Qt::LeftButton);
        QVERIFY(list->Row(1)->font(1).bold() && !list->Row(0)->font(1).bold());
        // The option string begins with the ID of the default currency, with four slashes between
        // its parts.
        QVERIFY(setting("CURRENCYSETTINGS", "SettingStringValue").startsWith(newID + QStringLiteral("////")));
        QCOMPARE(w->defaultCurrencyLabel->text(), QStringLiteral("in EUR"));
        list->setListIndex(1);
        TestEnv::prompter().answers = {QStringLiteral("Remove")}; // removing the default asks
        QTest::mouseClick(w->removeCurrencyButton, Qt::LeftButton);
        QTRY_COMPARE(list->listCount(), 1);
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        // The dollar is the only currency left, so the default falls back to it.
        QVERIFY(setting("CURRENCYSETTINGS", "SettingStringValue").startsWith(QStringLiteral("CU-1111////")));

        // The source Brackenwell locks the list; "Enable Currencies" explains itself.
        QTest::mouseClick(w->updateSourceButton(1), Qt::LeftButton, {}, QPoint(5, 10));
        // With source 1 the currencies come from elsewhere, so the table cannot be edited here,
        // and its selection is dropped too.
        QVERIFY(!list->isEnabled() && !w->newCurrencyButton->isEnabled() && list->listIndex() == -1);
        QVERIFY(w->updateRatesButton->isVisible());
        QCOMPARE(CurrencyRates::rateSource(), 1);
        QTest::mouseClick(w->useCurrenciesCheckBox, Qt::LeftButton, {}, QPoint(5, 10));
        QCOMPARE(w->currenciesNoteLabel->text(),
                 QStringLiteral("Currencies can be entered and used but amounts will not be converted with exchange rates."));
        // The end of the option string holds the source, the rate kept on each item and the use of
        // currencies, in that order: source 1, item rates still on, currencies just turned off.
        QVERIFY(setting("CURRENCYSETTINGS", "SettingStringValue").endsWith(QStringLiteral("////1////true////false")));
        // The table in memory outlives the company file, so the test clears what it has put there.
        CurrencyRates::reset();
    }


    // ---- exchange rates ------------------------------------------------------------------------

    void exchangeRateReplies_data()
    {
        // A reply lists one currency on each line, as tag, name and rate with double colons
        // between them. The rate column gives the euro's rate afterwards, where 2.0 means it was
        // not changed, and reported tells whether a message is expected.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("reported");
        QTest::newRow("good page") << 200 << QByteArray("EUR::Euro::0.91\nGBP::Pound::1.25\n \n") << 0.91 << false;
        // Covers line ends with a carriage return, and a tag that comes twice.
        QTest::newRow("later line wins") << 200 << QByteArray("EUR::Euro::0.5\r\nEUR::Euro::0.8\r\n") << 0.8 << false;
        QTest::newRow("server error") << 500 << QByteArray("EUR::Euro::0.91\n") << 2.0 << true;
        QTest::newRow("not found") << 404 << QByteArray("EUR::Euro::0.91\n") << 2.0 << true;
        QTest::newRow("empty") << 200 << QByteArray() << 2.0 << true;
        QTest::newRow("html") << 200 << QByteArray("<html><body>EUR::Euro::0.91</body></html>") << 2.0 << true;
        // The two bytes FF and FE cannot occur in UTF-8, so the page as a whole is turned down
        // although its rate could be read.
        QTest::newRow("not utf-8") << 200 << QByteArray("EUR::Eur\xff\xfe::0.91\n") << 2.0 << true;
        // Starts with a good line followed by more than a megabyte of filler. The size alone makes
        // the page unacceptable.
        QTest::newRow("oversize") << 200 << (QByteArray("EUR::Euro::0.91\n") + QByteArray(1100 * 1024, 'x')) << 2.0
                                  << true;
        // A rate that is no number or lies outside the limits of every rate keeps the rate on
        // file and is named after the update.
        QTest::newRow("bad rates") << 200 << QByteArray("EUR::Euro::abc\nEUR::Euro::-2\nEUR::Euro::nan\nEUR::Euro::1e400\n")
                                   << 2.0 << true;
        QTest::newRow("huge rate") << 200 << QByteArray("EUR::Euro::5000000000000\n") << 2.0 << true;
        QTest::newRow("tiny rate") << 200 << QByteArray("EUR::Euro::0.000000001\n") << 2.0 << true;
        // A line with too few parts is passed over without a message, and so is a tag holding a
        // marker of the stored table. There is no rate to name in either case that belongs to a
        // currency on file.
        QTest::newRow("missing field") << 200 << QByteArray("EUR::Euro\n") << 2.0 << false;
        QTest::newRow("marker in tag") << 200 << QByteArray("EUR<INFOITEM1>::Euro::3\n") << 2.0 << false;
    }

    void exchangeRateReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(double, rate);
        QFETCH(bool, reported);
        RateServer server;
        CompanySettingsWindow::currencyServiceUrl = server.base();
        twoCurrencies();
        CompanySettingsWindow* w = openEditor(2);
        // This request finds no scripted reply and is met with silence. The reply is set only
        // afterwards, so that it goes to the request of the button.
        QTRY_COMPARE(server.requests.size(), 1); // filling the page asks once, silently
        // The space at the end is part of the check: in a request line it ends the address, so
        // nothing follows the currency code.
        QVERIFY(server.requests.at(0).startsWith(QStringLiteral("GET /currencies/index.php?oid=USD ")));
        QTest::qWait(50);
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        server.replies = {{status, body}};
        QTest::mouseClick(w->updateRatesButton, Qt::LeftButton);
        QTRY_COMPARE(server.requests.size(), 2);
        // Waits for whichever sign of completion the row has: the message when one is expected,
        // otherwise the tags that fill the pop-up.
        if (reported)
            QTRY_COMPARE(TestEnv::prompter().messages().size(), 1);
        else
            QTRY_VERIFY(w->onlineTagPopup->listCount() > 0);
        // Gives a second message or a late change time to show up before the counts are checked.
        QTest::qWait(50);
        QCOMPARE(eurRate(), rate);
        QCOMPARE(w->currencyList->cellText(1, 2), ValueText::formatMoneyValue(rate, true));
        QCOMPARE(TestEnv::prompter().messages().size(), reported ? 1 : 0);
        if (QTest::currentDataTag() == QLatin1String("huge rate"))
            QCOMPARE(TestEnv::prompter().lastMessage(),
                     QStringLiteral("1 rate was not taken: EUR 5,000,000,000,000 (outside 0.00000001 \u2013 "
                                    "1,000,000,000,000)"));
        if (QTest::currentDataTag() == QLatin1String("good page")) {
            QCOMPARE(w->onlineTagPopup->List(0), QStringLiteral("None"));
            // Row 0 is None, and the tags of the page follow further down with their names in
            // brackets.
            QCOMPARE(w->onlineTagPopup->List(2), QStringLiteral("EUR (Euro)"));
            QCOMPARE(w->onlineTagPopup->rowTag(3).toString(), QStringLiteral("GBP"));
            QVERIFY(setting("CURRENCIESSTRING", "SettingStringValue").contains(CurrencyRates::currencies().at(1).at(3)));
            QCOMPARE(CurrencyRates::currencies().at(1).at(2), QStringLiteral("EUR")); // tags untouched
        }
        CompanySettingsWindow::currencyServiceUrl.clear();
        CurrencyRates::reset();
    }

    void exchangeRateSilenceAndLateReplies()
    {
        RateServer server;
        CompanySettingsWindow::currencyServiceUrl = server.base();
        // The time-out is shared by the whole program, so its value is kept and restored at the
        // end.
        const int timeout = CompanySettingsWindow::currencyRequestTimeoutMs;
        CompanySettingsWindow::currencyRequestTimeoutMs = 300;
        twoCurrencies();
        CompanySettingsWindow* w = openEditor(2);
        QTRY_COMPARE(server.requests.size(), 1);
        // Silence past the time-out: "Update Now" says so, nothing changes.
        QTest::mouseClick(w->updateRatesButton, Qt::LeftButton);
        QTRY_COMPARE(TestEnv::prompter().messages().size(), 1);
        QCOMPARE(eurRate(), 2.0);
        // A locked file only beeps.
        const int beeps = TestEnv::beeper().count;
        // A locked company must not have its rates changed, so the button neither sends a request
        // nor shows a message. The count of two requests confirms it.
        App().isLocked = true;
        QTest::mouseClick(w->updateRatesButton, Qt::LeftButton);
        App().isLocked = false;
        QCOMPARE(TestEnv::beeper().count, beeps + 1);
        QCOMPARE(server.requests.size(), 2);
        // Set as Default while a request is out: the reply for the old default is not applied.
        CompanySettingsWindow::currencyRequestTimeoutMs = 5000;
        // The request made next takes the silent reply. The list is replaced before the default is
        // changed, so the request after it gets the page with the dollar's rate.
        server.replies = {{0, {}}, {200, "EUR::Euro::0.91\n"}};
        w->requestExchangeRates();
        QTRY_COMPARE(server.requests.size(), 3);
        w->currencyList->setListIndex(1);
        server.replies = {{200, "USD::Dollar::1.1\n"}};
        QTest::mouseClick(w->setDefaultCurrencyButton, Qt::LeftButton);
        QTRY_COMPARE(server.requests.size(), 4);
        // The new request asks for rates in euros, the currency that has just become the default.
        QVERIFY(server.requests.at(3).contains(QStringLiteral("oid=EUR")));
        QTRY_COMPARE(ValueText::readNumberText(CurrencyRates::currencies().at(0).at(3)), 1.1);
        // The default currency counts as 1 by definition, whatever a page says.
        QCOMPARE(eurRate(), 1.0); // the default's rate
        CompanySettingsWindow::currencyRequestTimeoutMs = timeout;
        CompanySettingsWindow::currencyServiceUrl.clear();
        CurrencyRates::reset();
    }


    // The rate field stores a rate only when it is left (Tab, Return or a click elsewhere) with
    // a whole rate within the limits; while it is typed nothing is stored. A refused rate is
    // said in words naming the limits, and the rate from before the edit (2.00) comes back.
    void rateFieldEdits_data()
    {
        // The euro starts at 2.00, so a stored rate of 2.0 means the typed text was turned down.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("leaveKey");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("refused");
        const int tab = Qt::Key_Tab, enter = Qt::Key_Return;
        QTest::newRow("1.5, Tab") << "1.5" << tab << 1.5 << false;
        QTest::newRow("1.5, Return") << "1.5" << enter << 1.5 << false;
        // Separators between thousands are accepted and do not split the number.
        QTest::newRow("grouped") << "1,234.5" << tab << 1234.5 << false;
        QTest::newRow("the largest rate") << "1000000000000" << tab << 1e12 << false;
        // The limit itself is accepted in the row before, and one more is refused, so the upper
        // bound belongs to the range. The same holds for the smallest rate further down.
        QTest::newRow("above the largest") << "1000000000001" << tab << 2.0 << true;
        QTest::newRow("forty digits") << QString(40, QLatin1Char('9')) << tab << 2.0 << true;
        QTest::newRow("number then letters") << "7x" << tab << 2.0 << true;
        QTest::newRow("number then letters, Return") << "7x" << enter << 2.0 << true;
        QTest::newRow("letters") << "abc" << tab << 2.0 << true;
        QTest::newRow("zero") << "0" << tab << 2.0 << true;
        QTest::newRow("the smallest rate") << "0.00000001" << tab << 0.00000001 << false;
        QTest::newRow("below the smallest") << "0.000000004" << tab << 2.0 << true;
        QTest::newRow("negative") << "-2" << tab << 2.0 << true;
        QTest::newRow("emptied") << "" << tab << 2.0 << true;
        // the forms the limits are named in as powers of ten
        QTest::newRow("a power of ten") << "1e9" << tab << 1e9 << false;
        QTest::newRow("the smallest as a power of ten") << "1E-8" << enter << 0.00000001 << false;
        QTest::newRow("a power above the largest") << "1e13" << tab << 2.0 << true;
        // An exponent without digits is not a complete number, and the 1 in front of it must not
        // be taken as the rate.
        QTest::newRow("a power without digits") << "1e" << tab << 2.0 << true;
    }

    void rateFieldEdits()
    {
        QFETCH(QString, typed);
        QFETCH(int, leaveKey);
        QFETCH(double, stored);
        QFETCH(bool, refused);
        twoCurrencies();
        // Rates kept by hand, so no request can change the euro while the field is being tested.
        CurrencyRates::setRateSource(2);
        CurrencyRates::saveCurrencies();
        CompanySettingsWindow* w = openEditor(2);
        w->currencyList->setListIndex(1);
        w->exchangeRateField->setFocus();
        w->exchangeRateField->selectAll();
        // The field is emptied by a key before typing, so the row with no text at all is an edit
        // too and not an untouched field.
        QTest::keyClick(TestEnv::focused(), Qt::Key_Delete);
        QTest::keyClicks(TestEnv::focused(), typed);
        // Nothing is stored while typing: "7" of "7x" never becomes the rate.
        QCOMPARE(eurRate(), 2.0);
        QCOMPARE(w->currencyList->cellText(1, 2), QStringLiteral("2.00"));
        QTest::keyClick(TestEnv::focused(), Qt::Key(leaveKey));
        QCOMPARE(eurRate(), stored);
        QVERIFY(setting("CURRENCIESSTRING", "SettingStringValue").contains(CurrencyRates::currencies().at(1).at(3)));
        // The list and the field show the rate in the same form. For a refused rate that is the
        // old 2.00, so the typed text is gone from both.
        QCOMPARE(w->currencyList->cellText(1, 2), ValueText::formatMoneyValue(stored, true));
        QCOMPARE(w->exchangeRateField->text(), ValueText::formatMoneyValue(stored, true));
        if (refused) {
            QCOMPARE(TestEnv::prompter().messages(),
                     QStringList{QStringLiteral(
                         "The exchange rate must be a number from 0.00000001 to 1,000,000,000,000.")});
            QCOMPARE(TestEnv::prompter().asked.last().explanation,
                     QStringLiteral("The rate from before the edit, 2.00, is kept."));
            QCOMPARE(TestEnv::focused(), w->exchangeRateField); // back in the field, to type again
        } else {
            QVERIFY(TestEnv::prompter().asked.isEmpty());
        }
        // Leaving the field again without typing says nothing more and stores nothing.
        w->currencySignField->setFocus();
        // The field goes by what was typed since it got the focus. Coming back after a refusal and
        // leaving again is not a new edit, so it does not repeat the message.
        QCOMPARE(TestEnv::prompter().asked.size(), refused ? 1 : 0);
        QCOMPARE(eurRate(), stored);
        CurrencyRates::reset();
    }

    // A symbol holding the stored table's markers is refused with a beep.
    void symbolRefusesMarkers()
    {
        twoCurrencies();
        CompanySettingsWindow* w = openEditor(2);
        w->currencyList->setListIndex(1);
        const int beeps = TestEnv::beeper().count;
        w->currencySignField->setFocus();
        // The sign is selected, so an accepted key would have replaced it. After the refusal the
        // old sign has to be there still.
        w->currencySignField->selectAll();
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("<"));
        QCOMPARE(TestEnv::beeper().count, beeps + 1);
        QCOMPARE(CurrencyRates::currencies().at(1).at(1), QStringLiteral("E"));
        CurrencyRates::reset();
    }

    // Shift+Tab from the online tag back into the sign field selects the sign, so typing
    // replaces it: "£" typed is stored as "£" (the tag left as it was, and a tag typed anew).
    void tabIntoTheSignSelectsIt_data()
    {
        QTest::addColumn<QString>("tag");
        // An empty tag in this row means that the tag field is only visited, not edited.
        QTest::newRow("tag unchanged") << QString();
        QTest::newRow("tag typed") << QStringLiteral("GBP");
    }
    void tabIntoTheSignSelectsIt()
    {
        QFETCH(QString, tag);
        twoCurrencies();
        CompanySettingsWindow* w = openEditor(2);
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->currencyList->setListIndex(1);
        w->onlineTagPopup->setFocus(Qt::OtherFocusReason);
        if (!tag.isEmpty()) {
            // The online tag is an editable pop-up, so its text is selected through the line edit
            // inside it.
            w->onlineTagPopup->lineEdit()->selectAll();
            QTest::keyClicks(TestEnv::focused(), tag);
        }
        // back past the rate to the sign
        QTest::keyClick(TestEnv::focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->currencySignField));
        // Selected as a whole, so that one key replaces it. Otherwise the new sign would be added
        // to the old one.
        QCOMPARE(w->currencySignField->selectedText(), QStringLiteral("E"));
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("\u00a3"));
        QCOMPARE(w->currencySignField->text(), QStringLiteral("\u00a3"));
        QCOMPARE(CurrencyRates::currencies().at(1).at(1), QStringLiteral("\u00a3"));
        CurrencyRates::reset();
    }

    // New Currency, a tag typed and Tab: the sign field's "$" is selected and stays so while the
    // list is rebuilt (the tag stored, a rate page arriving while the user is in the field), so
    // the sign typed replaces it.
    void newCurrencySignByTab_data()
    {
        QTest::addColumn<bool>("ratePage");
        QTest::newRow("no rate service") << false;
        QTest::newRow("a rate page arrives in the field") << true;
    }
    void newCurrencySignByTab()
    {
        QFETCH(bool, ratePage);
        RateServer server;
        if (ratePage)
            CompanySettingsWindow::currencyServiceUrl = server.base();
        // A failed check returns from the test at once, so the shared address is cleared by a
        // guard and not only by the last lines.
        const auto forget = qScopeGuard([] { CompanySettingsWindow::currencyServiceUrl.clear(); });
        // Starts with the dollar alone, so the row made by New Currency is the second one.
        CurrencyRates::setCurrencies({{QStringLiteral("CU-1111"), QStringLiteral("$"), QStringLiteral("USD"),
                                       ValueText::storedNumberText(1.0), "0", "", ""}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
        CurrencyRates::setRateSource(0);
        CurrencyRates::saveCurrencies();
        CompanySettingsWindow* w = openEditor(2);
        QVERIFY(QTest::qWaitForWindowActive(w));
        if (ratePage)
            QTRY_COMPARE(server.requests.size(), 1);
        // New Currency pressed by keys: the focus goes to the new row's sign, and on to its tag.
        w->newCurrencyButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Space);
        // The table in memory already has the new row, though nothing of it has been written to
        // the file.
        QCOMPARE(CurrencyRates::currencies().size(), 2);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->currencySignField));
        QCOMPARE(w->currencySignField->selectedText(), QStringLiteral("$"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->onlineTagPopup));
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("EUR"));
        // Set before the tag field is left, because leaving it stores the tag, and that is when
        // the rates are asked for.
        server.replies = {{200, "EUR::Euro::1.08\n"}};
        // The sign field stands two fields above the tag: Shift+Tab twice, in reading order.
        QTest::keyClick(TestEnv::focused(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->exchangeRateField));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->currencySignField));
        if (ratePage) {
            // The rate of 1.08 arrives while the focus is in the sign field. The list is rebuilt
            // for it, and neither the focus nor the selection may be lost.
            QTRY_COMPARE(ValueText::readNumberText(CurrencyRates::currencies().at(1).at(3)), 1.08);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->currencySignField));
        }
        QCOMPARE(w->currencySignField->selectedText(), QStringLiteral("$"));
        QTest::sendKeyEvent(QTest::Click, TestEnv::focused(), Qt::Key_unknown, QStringLiteral("\u20ac"), Qt::NoModifier);
        QCOMPARE(w->currencySignField->text(), QStringLiteral("\u20ac"));
        QCOMPARE(CurrencyRates::currencies().at(1).at(1), QStringLiteral("\u20ac"));
        QCOMPARE(CurrencyRates::currencies().at(1).at(2), QStringLiteral("EUR"));
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        CompanySettingsWindow::currencyServiceUrl.clear();
        CurrencyRates::reset();
    }

    // A new default currency whose rebased rates would leave the limits of a rate names them in
    // one message, as an update names the rates it does not take, and changes nothing: no rate
    // is stored as another (EUR at 0.00000002 USD is 0.00000000002 GBP when GBP is 1,000 USD).
    void rebaseOutOfLimitsIsNamed_data()
    {
        QTest::addColumn<bool>("removeDefault");
        QTest::newRow("Set as Default") << false;
        QTest::newRow("the default removed") << true;
    }
    void rebaseOutOfLimitsIsNamed()
    {
        QFETCH(bool, removeDefault);
        // The pound stands second on purpose: it is the currency chosen in the first case, and the
        // one that takes over when the default dollar is removed in the second. Both lead to the
        // same division, 0.00000002 by 1,000, and so to the same refusal.
        CurrencyRates::setCurrencies(
            {{QStringLiteral("CU-1111"), QStringLiteral("$"), QStringLiteral("USD"), ValueText::storedNumberText(1.0), "0", "", ""},
             {QStringLiteral("300000"), QStringLiteral("L"), QStringLiteral("GBP"), ValueText::storedNumberText(1000.0), "0", "", ""},
             {QStringLiteral("200000"), QStringLiteral("E"), QStringLiteral("EUR"), ValueText::storedNumberText(0.00000002), "0", "", ""}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
        CurrencyRates::setRateSource(2);
        CurrencyRates::saveCurrencies();
        const CurrencyRates::CurrencyTable before = CurrencyRates::currencies();
        const QString stored = setting("CURRENCIESSTRING", "SettingStringValue");
        CompanySettingsWindow* w = openEditor(2);
        auto& p = TestEnv::prompter();
        if (removeDefault) {
            w->currencyList->setListIndex(0);
            p.answers = {QStringLiteral("Remove")};
            QTest::mouseClick(w->removeCurrencyButton, Qt::LeftButton);
            // Two prompts: the question whether to remove, answered with Remove, and then the
            // refusal. Setting a default asks nothing first, so the other case has only the
            // refusal.
            QTRY_COMPARE(p.asked.size(), 2);
        } else {
            w->currencyList->setListIndex(1);
            QTest::mouseClick(w->setDefaultCurrencyButton, Qt::LeftButton);
            QCOMPARE(p.asked.size(), 1);
        }
        QCOMPARE(p.lastMessage(), QStringLiteral("1 rate was not taken: EUR 0.00000000002 (outside 0.00000001 \u2013 "
                                                 "1,000,000,000,000)"));
        QCOMPARE(p.asked.last().explanation,
                 (removeDefault ? QStringLiteral("The currency is not removed.") : QStringLiteral("The default currency is not changed."))
                     + QStringLiteral(" Change or remove the currencies named first."));
        QCOMPARE(CurrencyRates::defaultCurrency(), QStringLiteral("CU-1111"));
        // Not just the euro but the whole table is as before. The pound and the dollar, whose new
        // rates would have been acceptable, are not changed either.
        QCOMPARE(CurrencyRates::currencies(), before);
        QCOMPARE(setting("CURRENCIESSTRING", "SettingStringValue"), stored);
        QCOMPARE(w->currencyList->listCount(), 3);
        CurrencyRates::reset();
    }

    void newDefaultRebasesRates()
    {
        twoCurrencies();
        CurrencyRates::setRateSource(2);
        CurrencyRates::saveCurrencies();
        CompanySettingsWindow* w = openEditor(2);
        // The euro is worth 2 dollars. As the new default it becomes 1, and the dollar becomes 1 /
        // 2 = 0.5.
        w->currencyList->setListIndex(1);
        QTest::mouseClick(w->setDefaultCurrencyButton, Qt::LeftButton);
        QCOMPARE(eurRate(), 1.0);
        QCOMPARE(ValueText::readNumberText(CurrencyRates::currencies().at(0).at(3)), 0.5);
        // Converting keeps worth: 10 EUR were 20 USD, and still are.
        QCOMPARE(CurrencyRates::convertAmount(10, QStringLiteral("200000"), QStringLiteral("CU-1111"), 0), 20.0);
        // Removing the default rebases on the next one.
        w->currencyList->setListIndex(1);
        TestEnv::prompter().answers = {QStringLiteral("Remove")};
        QTest::mouseClick(w->removeCurrencyButton, Qt::LeftButton);
        QTRY_COMPARE(CurrencyRates::currencies().size(), 1);
        // The dollar is the last one left and becomes the default, so its rate goes from 0.5 to 1.
        QCOMPARE(ValueText::readNumberText(CurrencyRates::currencies().at(0).at(3)), 1.0);
        CurrencyRates::reset();
    }

    // Set as Default changes the currency totals are counted in, not what the books are worth:
    // a figure in an account's own currency stays as it was, a figure in the default currency
    // is the same money in euros (divided by 1.10), to the cent. Figures of the main window are
    // read from a window opened afresh.
    void newDefaultKeepsWorth_data()
    {
        // The figure column selects one of the ways of reading in the test. The amounts before and
        // after are rounded to cents, and are equal when the figure is shown in the account's own
        // currency.
        QTest::addColumn<QString>("figure");
        QTest::addColumn<bool>("itemRates");
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("after");
        // 5,000 - 800 - 200 pounds (300) + 100 - 200 euros (220)
        QTest::newRow("bank in the old default, no currency of its own") << "checking" << true << 3780.0 << 3780.0;
        QTest::newRow("the same, rates from the table") << "checking" << false << 3780.0 << 3780.0;
        // In euros: 1,000 + 200 - 55 / 1.10 - 30 = 1,120.
        QTest::newRow("bank in euros, rows in dollars and euros") << "euro bank" << true << 1120.0 << 1120.0;
        // 5,000 / 1.10 = 4,545.45, as this figure is asked for in the default currency.
        QTest::newRow("starting balance in the default currency") << "opening" << true << 5000.0 << 4545.45;
        // 800 + 300 + 55 + 33
        QTest::newRow("report, expenses in three currencies") << "food report" << true << 1188.0 << 1080.0;
        // 100 / 1.10 = 90.91. Without the old default written down for it, the row would be
        // counted as 100 euros.
        QTest::newRow("report, a row without a currency") << "sales report" << false << 100.0 << 90.91;
        // Checking with its pound sub-account (100 pounds, 150 dollars)
        QTest::newRow("totals bar") << "totals bar" << true << 3930.0 << 3930.0;
        QTest::newRow("sidebar, the cached balance rebuilt") << "sidebar" << true << 3780.0 << 3780.0;
        QTest::newRow("register in euros") << "register" << true << 1120.0 << 1120.0;
    }
    void newDefaultKeepsWorth()
    {
        QFETCH(QString, figure);
        QFETCH(bool, itemRates);
        QFETCH(double, before);
        QFETCH(double, after);
        // Shortens the pause before a rebuild of the stored balances starts, so that the test does
        // not have to sit it out.
        BalanceRebuild::QuietMs = 50;
        // The preference is shared by the program. The guard puts it back even when a check fails
        // and returns early.
        Preferences::includeSubAccountsInTotalsBar = true;
        const auto subAccountsAsBefore = qScopeGuard([] { Preferences::includeSubAccountsInTotalsBar = false; });
        const ThreeCurrencyBooks b = threeCurrencyBooks(itemRates);
        QTRY_VERIFY_WITH_TIMEOUT(!BalanceRebuild::isPending(), 10000);
        // Reads a figure from a main window made for the purpose, so nothing left over in an older
        // window can pass for a correct result.
        const auto shownOn = [](qint64 account, const std::function<QString(MainWindow*)>& read) {
            return ValueText::readNumber(TestEnv::textOnNewMainWindow(account, read));
        };
        const auto read = [&]() -> double {
            // An empty currency asks for the balance in the account's own currency.
            // rowsWrittenAfterANewDefaultTakeTheirAccountsCurrency passes an ID instead to get the
            // same balance in euros.
            if (figure == QLatin1String("checking"))
                return ValueText::readNumber(AccountInfo(b.checking).calculateBalance(0, {}, {}, {}, false, {}, -1));
            if (figure == QLatin1String("euro bank"))
                return ValueText::readNumber(AccountInfo(b.euroBank).calculateBalance(0, {}, {}, {}, false, {}, -1));
            if (figure == QLatin1String("opening"))
                return AccountInfo(b.checking).startingBalance(CurrencyRates::defaultCurrency(), 0);
            if (figure == QLatin1String("food report"))
                return reportFigure(Reports::AllExpenses, b.food);
            if (figure == QLatin1String("sales report"))
                return reportFigure(Reports::AllIncome, b.sales);
            if (figure == QLatin1String("totals bar"))
                return shownOn(b.checking, [](MainWindow* w) {
                    TotalsBarView* bar = w->totalsBar();
                    // Gives no text until the bar has loaded its account. Kind 0 is the balance,
                    // and its slot is looked up because the order of the slots is a setting of the
                    // account.
                    return bar->totalsAccountID > 0 && !bar->isLoading ? bar->slotFigures.value(bar->slotKinds.indexOf(0))
                                                                       : QString();
                });
            if (figure == QLatin1String("sidebar"))
                return shownOn(b.checking, [](MainWindow* w) {
                    for (qint64 r = 0; r < w->sidebar->listCount(); ++r)
                        if (w->sidebar->cellText(r, 0) == QLatin1String("Checking"))
                            return w->sidebar->balanceTexts.value(int(r));
                    return QString();
                });
            return shownOn(b.euroBank, [&b](MainWindow* w) {
                // The row is not there until the register has loaded. Its balance column then
                // shows the running balance, which on the last row is that of the account.
                const int row = w->registerView->model()->rowOfTransaction(b.lastEuroRow);
                return row < 0 ? QString() : w->registerView->cellText(row, RegisterColumns::Balance);
            });
        };
        // Rates are stored rounded, so figures are compared to the cent, the precision that the
        // books promise.
        const auto cents = [](double v) { return std::round(v * 100) / 100; };
        QCOMPARE(cents(std::abs(read())), before);

        if (MainWindow* m = MainWindow::existing())
            m->hide();
        // The change goes through the real button, with a table rebase, a rewrite of accounts and
        // rows, and a rebuild of the stored balances behind it.
        clickSetAsDefault(QStringLiteral("200000"));
        QCOMPARE(TestEnv::prompter().messages(), QStringList{}); // nothing here loses worth: no question
        QCOMPARE(CurrencyRates::defaultCurrency(), QStringLiteral("200000"));
        QVERIFY(setting("CURRENCYSETTINGS", "SettingStringValue").startsWith(QStringLiteral("200000////")));
        // Stored balances are computed again in the background. Reading the sidebar before that
        // has ended could still show the old figure.
        QTRY_VERIFY_WITH_TIMEOUT(!BalanceRebuild::isPending(), 10000);
        QCOMPARE(cents(std::abs(read())), after);
        // What is stored: Checking names the old default, its rows in dollars and without a
        // currency carry the dollar's rate in euros, the others their rate divided by 1.10.
        QCOMPARE(accountColumn(b.checking, "Currency").toString(), QStringLiteral("CU-1111"));
        QCOMPARE(accountColumn(b.checking, "StartingBalance").toDouble(), 5000.0);
        // In euros the dollar is 1 / 1.10 = 0.909091, the pound 1.50 / 1.10 = 1.363636 and the
        // euro 1. The third row had no currency and now names the dollar.
        QCOMPARE(texts("SELECT Currency || ' ' || round(ExchangeRate, 6) FROM Transactions ORDER BY ID"),
                 (QStringList{"CU-1111 0.909091", "300000 1.363636", "CU-1111 0.909091", "200000 1.0",
                              "CU-1111 0.909091", "200000 1.0"}));
        // No group is left open (a worker's short write of a cached balance may be under way).
        QTRY_COMPARE_WITH_TIMEOUT(Db::WriteGroup::openDepth(), 0, 10000);
        CurrencyRates::reset();
    }

    // After Set as Default moved the books from dollars to euros, the accounts once without a
    // currency name the dollar. A row written later without a currency of its own between two
    // such accounts, by any writer, is stored in the dollar: it counts as $110 in the account
    // and as its worth in euros (110 / 1.10) in totals, not as 110 euros.
    void rowsWrittenAfterANewDefaultTakeTheirAccountsCurrency_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::newRow("the transaction writer") << "writer";
        QTest::newRow("an IIF import") << "import";
        QTest::newRow("a recurring transaction") << "recurring";
        QTest::newRow("a pasted statement") << "pasted";
    }
    void rowsWrittenAfterANewDefaultTakeTheirAccountsCurrency()
    {
        QFETCH(QString, writer);
        BalanceRebuild::QuietMs = 50;
        // The table's rates count here, so the rows a writer adds are judged by their currency and
        // not by a rate it may have put on them.
        const ThreeCurrencyBooks b = threeCurrencyBooks(false);
        clickSetAsDefault(QStringLiteral("200000"));
        QCOMPARE(CurrencyRates::defaultCurrency(), QStringLiteral("200000"));
        QTRY_VERIFY_WITH_TIMEOUT(!BalanceRebuild::isPending(), 10000);
        // The change named the dollar on the income account too, not just on Checking. A row
        // between the two therefore has the same answer from either side.
        QCOMPARE(accountColumn(b.sales, "Currency").toString(), QStringLiteral("CU-1111"));

        const QDateTime day(QDate(2026, 4, 1), QTime(12, 0));
        if (writer == QLatin1String("writer")) {
            // No currency is set on the line. The writer has to find it through the accounts.
            TransactionLine line;
            line.AccountFrom = b.sales;
            line.AccountTo = b.checking;
            line.Amount = 110;
            line.DateCreated = day;
            QVERIFY(TransactionWriter().writeLine(line) > 0);
        } else if (writer == QLatin1String("import")) {
            // The smallest file the import accepts for one deposit: the header lines, one
            // transaction line and one split with the opposite amount. It has no column for a
            // currency.
            const QString path = TestEnv::newFile(
                QStringLiteral(".iif"),
                "!TRNS\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n!SPL\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n!ENDTRNS\n"
                "TRNS\tDEPOSIT\t4/1/2026\tChecking\t110.00\nSPL\tDEPOSIT\t4/1/2026\tSales\t-110.00\nENDTRNS\n");
            TestEnv::prompter().answers = {"OK"}; // the summary
            ValueText::importQuickBooksFile(path, QString());
            QVERIFY2(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Imported 1 transaction")),
                     qPrintable(TestEnv::prompter().lastMessage()));
        } else if (writer == QLatin1String("recurring")) {
            // The recurring item itself carries no currency either, so the created row cannot
            // simply copy one.
            const qint64 item = insert("RecurringTransactions",
                                       {{"AccountFrom", b.sales}, {"AccountTo", b.checking}, {"Memo", QStringLiteral("Fee")}});
            RecurringCreate::Result result;
            QVERIFY(RecurringCreate::write({{item, day, 110}}, result));
        } else {
            PastedImport::Plan plan;
            plan.bank = b.checking;
            plan.income = b.sales;
            plan.fees = b.food;
            plan.withFees = false;
            plan.withPayees = false;
            plan.payments = {{day.date(), 110, 0, QString()}};
            PastedImport::WriteResult result;
            Db::WriteError error;
            QVERIFY(PastedImport::writePlan(plan, result, error));
        }
        // The amount of 110 occurs nowhere else in these books, so it identifies the row whichever
        // writer made it.
        QCOMPARE(texts("SELECT Currency FROM Transactions WHERE Amount = 110"), QStringList{"CU-1111"});
        const auto cents = [](double v) { return std::round(v * 100) / 100; };
        // In the account's own currency: 3,780 + 110 dollars; in euros at 1.10.
        QCOMPARE(cents(ValueText::readNumber(AccountInfo(b.checking).calculateBalance(0, {}, {}, {}, false, {}, -1))),
                 3890.0);
        QCOMPARE(cents(ValueText::readNumber(
                     AccountInfo(b.checking).calculateBalance(0, {}, {}, {}, false, QStringLiteral("200000"), -1))),
                 3536.36);
        // The report in the default currency: $100 + $110 in euros.
        QCOMPARE(cents(std::abs(reportFigure(Reports::AllIncome, b.sales))), 190.91);
        CurrencyRates::reset();
    }

    // Rows that cannot keep every figure are named before anything changes: Cancel (the button
    // Return and Escape press) leaves the file and the table as they were; Set as Default goes
    // on and leaves those rows as they are.
    void newDefaultAsksWhenWorthCannotBeKept_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("Set as Default") << "Set as Default";
    }
    void newDefaultAsksWhenWorthCannotBeKept()
    {
        QFETCH(QString, answer);
        const ThreeCurrencyBooks b = threeCurrencyBooks(true);
        // 10 euros bought at 1.05 dollars, and one imported without a currency with that rate:
        // a row of the euro account, so in euros too.
        const qint64 ownRate = addTransaction(b.euroBank, b.food, 10, QDateTime(QDate(2026, 4, 1), QTime(12, 0)),
                                              {{"Currency", QStringLiteral("200000")}, {"ExchangeRate", 1.05}});
        const qint64 noCurrency = addTransaction(b.euroBank, b.food, 20, QDateTime(QDate(2026, 4, 2), QTime(12, 0)),
                                                 {{"Currency", QVariant()}, {"ExchangeRate", 1.05}});
        // Figures are stored in the background: the file is read once they are (the change
        // writes, then rolls back when it meets these rows, before the question).
        QVERIFY(TestEnv::figuresSettled());
        const QString stored = snapshot({"Transactions", "Accounts", "CompanySettings"});
        const CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
        TestEnv::prompter().answers = {answer};
        CompanySettingsWindow* w = clickSetAsDefault(QStringLiteral("200000"));
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        const Prompter::Request& asked = TestEnv::prompter().asked.at(0);
        QCOMPARE(asked.message, QStringLiteral("Some figures will not keep their worth in the new default currency. "
                                               "Make it the default anyway?"));
        QCOMPARE(asked.explanation,
                 QStringLiteral("2 transactions in EUR carry exchange rates of their own. Amounts in the default "
                                "currency count as they stand, so in other currencies they will count at the "
                                "table's rate of EUR instead of their own."));
        QCOMPARE(asked.buttons, (QStringList{"Set as Default", "Cancel"}));
        // Both indexes point to Cancel, so neither Return nor Escape can start a change that loses
        // worth.
        QCOMPARE(asked.defaultIndex, 1);
        QCOMPARE(asked.cancelIndex, 1);
        if (answer == QLatin1String("Cancel")) {
            // Waits for the worker again, so the comparison is between two settled states of the
            // file.
            QVERIFY(TestEnv::figuresSettled());
            QCOMPARE(snapshot({"Transactions", "Accounts", "CompanySettings"}), stored);
            QCOMPARE(CurrencyRates::currencies(), table);
            QCOMPARE(CurrencyRates::defaultCurrency(), QStringLiteral("CU-1111"));
            QVERIFY(w->currencyList->Row(0)->font(1).bold());
        } else {
            QCOMPARE(CurrencyRates::defaultCurrency(), QStringLiteral("200000"));
            // The row's own rate is divided by the table's rate of the new default: 1.05 / 1.10 is
            // about 0.9545. The row keeps its worth in dollars, although that is no longer exactly
            // 1 euro for 1 euro.
            QCOMPARE(transactionColumn(ownRate, "ExchangeRate").toDouble(), 1.05 / 1.10);
            QCOMPARE(transactionColumn(noCurrency, "Currency").toString(), QStringLiteral("200000"));
            QCOMPARE(transactionColumn(noCurrency, "ExchangeRate").toDouble(), 1.05 / 1.10);
        }
        CurrencyRates::reset();
    }

    // A row stored without a currency is in the currency its accounts keep (its From
    // account's, else its To account's, else the default). The change gives it that currency,
    // so it is the same money in the new default as it was in the old.
    void newDefaultKeepsRowsWithoutCurrency_data()
    {
        // The first two columns are names looked up in the map below, and the last is the currency
        // the row must end up with.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("given");
        QTest::newRow("From account in pounds") << "pounds" << "food" << "300000";
        QTest::newRow("To account in euros, the new default") << "checking" << "euros" << "200000";
        QTest::newRow("both keep one: the From account's") << "euros" << "pounds" << "200000";
        QTest::newRow("neither keeps one: the old default") << "checking" << "food" << "CU-1111";
    }
    void newDefaultKeepsRowsWithoutCurrency()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, given);
        const ThreeCurrencyBooks b = threeCurrencyBooks(false);
        // Checking and Food keep no currency of their own, while the other two do.
        const QHash<QString, qint64> accounts{
            {"pounds", b.savings}, {"euros", b.euroBank}, {"checking", b.checking}, {"food", b.food}};
        const qint64 row = addTransaction(accounts.value(from), accounts.value(to), 40,
                                          QDateTime(QDate(2026, 4, 1), QTime(12, 0)),
                                          {{"Currency", QVariant()}, {"ExchangeRate", QVariant()}});
        // The row's worth in the default currency, read by the rule every reader follows.
        const auto worth = [row] {
            SQLite::Statement q(Db::conn(), "SELECT t.Amount, t.ExchangeRate, t.Currency, f.Currency, a.Currency "
                                            "FROM Transactions t JOIN Accounts f ON f.ID = t.AccountFrom "
                                            "JOIN Accounts a ON a.ID = t.AccountTo WHERE t.ID = ?");
            q.bind(1, static_cast<int64_t>(row));
            if (!q.executeStep())
                return 0.0;
            const QString currency = CurrencyRates::currencyOfRow(
                Db::readText(q.getColumn(2)), Db::readText(q.getColumn(3)), Db::readText(q.getColumn(4)));
            return CurrencyRates::recordAmountIn(q.getColumn(0).getDouble(), CurrencyRates::readRate(q.getColumn(1)),
                                                 currency, QString());
        };
        const auto cents = [](double v) { return std::round(v * 100) / 100; };
        const double dollars = worth();
        clickSetAsDefault(QStringLiteral("200000"));
        QCOMPARE(TestEnv::prompter().messages(), QStringList{});
        QCOMPARE(CurrencyRates::defaultCurrency(), QStringLiteral("200000"));
        QCOMPARE(transactionColumn(row, "Currency").toString(), given);
        // For 40 pounds this is 60 dollars before and 60 / 1.10 = 54.55 euros after, which is 60
        // dollars again at 1.10. A row that changed its currency on the way would break the
        // equality.
        QCOMPARE(cents(worth() * 1.10), cents(dollars)); // in euros now, at 1.10 dollars each
        CurrencyRates::reset();
    }

    // The rows are rewritten without a trigger noting each one (every account is marked
    // instead); once the change is stored, a row changed later is noted again. A change
    // that finds the disk full stores nothing of itself, says so, and leaves the noting too.
    void defaultChangeLeavesRowNoting_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("stored") << false;
        QTest::newRow("the disk full") << true;
    }
    void defaultChangeLeavesRowNoting()
    {
        QFETCH(bool, diskFull);
        BalanceRebuild::QuietMs = 50;
        const ThreeCurrencyBooks b = threeCurrencyBooks(false);
        setFiscalYears({2025, 2026});
        // Rows stored at a rate of 1 take no room for it: rewritten with the dollar's rate in
        // euros, they need more pages.
        exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
             "INSERT INTO Transactions (AccountFrom, AccountTo, Amount, DateCreated, TransactionAttachedTo, "
             "Currency, ExchangeRate, FiscalYear) SELECT ?, ?, 1, '2025-03-01 12:00:00', 0, 'CU-1111', 1.0, "
             "2025 FROM n",
             {b.checking, b.food});
        // A row of the earlier year between two other accounts. It is changed at the end to see
        // whether the noting still works.
        const qint64 earlier = addTransaction(b.euroBank, b.sales, 5, QDateTime(QDate(2025, 3, 2), QTime(12, 0)),
                                              {{"Currency", QStringLiteral("200000")}, {"FiscalYear", 2025}});
        QVERIFY(TestEnv::figuresSettled());
        const QString stored = snapshot({"Transactions", "Accounts", "CompanySettings"});
        // Freezes the file at its present number of pages. A write that needs one more page then
        // fails as if the disk were full.
        if (diskFull)
            Db::conn().exec("PRAGMA max_page_count = " + std::to_string(count("PRAGMA page_count")));
        clickSetAsDefault(QStringLiteral("200000"));
        if (diskFull) {
            QCOMPARE(TestEnv::prompter().messages().size(), 1);
            QVERIFY2(TestEnv::prompter().lastMessage().contains(QStringLiteral("disk is full")),
                     qPrintable(TestEnv::prompter().lastMessage()));
            QCOMPARE(CurrencyRates::defaultCurrency(), QStringLiteral("CU-1111"));
            // The limit is lifted before the figures are waited for, because storing them may need
            // room as well.
            Db::conn().exec("PRAGMA max_page_count = 1073741823");
            QVERIFY(TestEnv::figuresSettled());
            QCOMPARE(snapshot({"Transactions", "Accounts", "CompanySettings"}), stored);
        } else {
            QCOMPARE(CurrencyRates::defaultCurrency(), QStringLiteral("200000"));
            // Each of the rows must carry the dollar's rate in euros, so a partly finished rewrite
            // would show in the count.
            QCOMPARE(count("SELECT COUNT(*) FROM Transactions WHERE Amount = 1 AND round(ExchangeRate, 6) = 0.909091"),
                     20000);
            QVERIFY(TestEnv::figuresSettled());
        }
        // The change itself has marked the accounts. The marks are removed, so the ones found
        // below can only come from the update that follows.
        QVERIFY(Db::runWrite([&] { YearStartMarks::remove({b.euroBank, b.sales}); }));
        QVERIFY(Db::runWrite([&] { exec("UPDATE Transactions SET Amount = 6 WHERE ID = ?", {earlier}); }));
        // Both ends of the changed row are marked, which shows that the noting is in force again,
        // in the case that was rolled back as well as in the one that was stored.
        QVERIFY(YearStartMarks::isMarked(b.euroBank) && YearStartMarks::isMarked(b.sales));
        CurrencyRates::reset();
    }

    // There and back with rates stored row by row: the rows given the dollar's rate in euros
    // carry it at full precision where the table holds it rounded, and that is no rate of their
    // own. The way back asks nothing, and every stored rate and figure is as it was.
    void defaultChangedAndBackAsksNothing()
    {
        BalanceRebuild::QuietMs = 50;
        // With rates counted row by row, a difference in the last digits between a row and the
        // table could be taken for a rate of the row's own. That is what this test is after.
        const ThreeCurrencyBooks b = threeCurrencyBooks(true);
        QTRY_VERIFY_WITH_TIMEOUT(!BalanceRebuild::isPending(), 10000);
        clickSetAsDefault(QStringLiteral("200000"));
        QCOMPARE(CurrencyRates::defaultCurrency(), QStringLiteral("200000"));
        // The helper finds the window still open and uses it, so both changes are made from the
        // same page.
        clickSetAsDefault(QStringLiteral("CU-1111"));
        QCOMPARE(TestEnv::prompter().messages(), QStringList{});
        QCOMPARE(CurrencyRates::defaultCurrency(), QStringLiteral("CU-1111"));
        QTRY_VERIFY_WITH_TIMEOUT(!BalanceRebuild::isPending(), 10000);
        // The row without a currency now names the dollar.
        QCOMPARE(texts("SELECT Currency || ' ' || round(ExchangeRate, 6) FROM Transactions ORDER BY ID"),
                 (QStringList{"CU-1111 1.0", "300000 1.5", "CU-1111 1.0", "200000 1.1", "CU-1111 1.0", "200000 1.1"}));
        const auto cents = [](double v) { return std::round(v * 100) / 100; };
        QCOMPARE(cents(ValueText::readNumber(AccountInfo(b.checking).calculateBalance(0, {}, {}, {}, false, {}, -1))),
                 3780.0);
        QCOMPARE(cents(reportFigure(Reports::AllExpenses, b.food)), 1188.0);
        CurrencyRates::reset();
    }

    // The rows are gone over in ranges of ID order: with more rows than one range holds, IDs
    // far apart and below zero, the look before the question finds the row at the far end,
    // and every row is rewritten once, none left out at a range's edge. A trigger on the rows
    // makes SQLite decide every row of a range before it writes the first.
    void newDefaultReachesEveryRow_data()
    {
        // An empty trigger means none is created. The other one does nothing by itself; having it
        // on the table is what matters.
        QTest::addColumn<QString>("trigger");
        QTest::newRow("each row written as it is decided") << QString();
        QTest::newRow("a trigger on the rows")
            << "CREATE TEMP TRIGGER t AFTER UPDATE ON main.Transactions BEGIN SELECT 1; END";
    }
    void newDefaultReachesEveryRow()
    {
        QFETCH(QString, trigger);
        const ThreeCurrencyBooks b = threeCurrencyBooks(true);
        // The rows of the fixture go and its accounts stay, so the counts below cover just the
        // rows made here.
        exec("DELETE FROM Transactions");
        // IDs from 1 to 25000 without a gap.
        exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25000) "
             "INSERT INTO Transactions (ID, AccountFrom, AccountTo, Amount, DateCreated, TransactionAttachedTo, "
             "Currency, ExchangeRate, FiscalYear) SELECT i, ?, ?, 1, '2026-03-01 12:00:00', 0, 'CU-1111', 1.0, "
             "2026 FROM n",
             {b.checking, b.food});
        // The ID of -7 lies below the first of the others. A walk that began at zero would miss
        // it.
        addTransaction(b.checking, b.food, 2, QDateTime(QDate(2026, 3, 2), QTime(12, 0)),
                       {{"ID", qint64(-7)}, {"ExchangeRate", 1.0}});
        // 10 euros bought at 1.05 dollars, at the far end.
        addTransaction(b.euroBank, b.food, 10, QDateTime(QDate(2026, 3, 3), QTime(12, 0)),
                       {{"ID", qint64(1) << 62}, {"Currency", QStringLiteral("200000")}, {"ExchangeRate", 1.05}});
        if (!trigger.isEmpty())
            exec(trigger.toStdString());
        TestEnv::prompter().answers = {QStringLiteral("Set as Default")};
        clickSetAsDefault(QStringLiteral("200000"));
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        QVERIFY2(TestEnv::prompter().asked.at(0).explanation.startsWith(
                     QStringLiteral("1 transaction in EUR carries an exchange rate of its own.")),
                 qPrintable(TestEnv::prompter().asked.at(0).explanation));
        QCOMPARE(CurrencyRates::defaultCurrency(), QStringLiteral("200000"));
        // The groups show both faults a range could have. A row left out would keep the rate 1,
        // and one rewritten twice would have 0.826446. The 25001 rows are the 25000 and the one
        // below zero, and the euro row has 1.05 / 1.10 = 0.954545.
        QCOMPARE(texts("SELECT r || ' ' || count(*) FROM (SELECT Currency || ' ' || round(ExchangeRate, 6) AS r "
                       "FROM Transactions) GROUP BY r ORDER BY r"),
                 (QStringList{"200000 0.954545 1", "CU-1111 0.909091 25001"}));
        CurrencyRates::reset();
    }

    // A write that fails at any step leaves the file, the currency table and the page as they
    // were, and says why once.
    void failedDefaultChangeLeavesAll_data()
    {
        // Three places for the failure: naming the currency on the accounts, rewriting the rows,
        // and storing the settings. The rows fail at the one of 55, by which time others before it
        // may have been written.
        QTest::addColumn<QString>("trigger");
        QTest::newRow("the accounts") << "CREATE TEMP TRIGGER f BEFORE UPDATE OF Currency ON main.Accounts "
                                         "BEGIN SELECT RAISE(ABORT, 'injected'); END";
        QTest::newRow("the rows") << "CREATE TEMP TRIGGER f BEFORE UPDATE ON main.Transactions WHEN NEW.Amount = 55 "
                                     "BEGIN SELECT RAISE(ABORT, 'injected'); END";
        QTest::newRow("the settings") << "CREATE TEMP TRIGGER f BEFORE UPDATE ON main.CompanySettings "
                                         "BEGIN SELECT RAISE(ABORT, 'injected'); END";
    }
    void failedDefaultChangeLeavesAll()
    {
        QFETCH(QString, trigger);
        threeCurrencyBooks(true);
        // Cached balances are written in the background: the file is read once they are.
        QVERIFY(TestEnv::figuresSettled());
        // Taken before the trigger is created and after the figures have settled, so what differs
        // later can only come from the click.
        const QString stored = snapshot({"Transactions", "Accounts", "CompanySettings"});
        const CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
        exec(trigger.toStdString());
        CompanySettingsWindow* w = clickSetAsDefault(QStringLiteral("200000"));
        QCOMPARE(TestEnv::prompter().messages().size(), 1);
        QVERIFY2(TestEnv::prompter().lastMessage().contains(QStringLiteral("injected")),
                 qPrintable(TestEnv::prompter().lastMessage()));
        QVERIFY(TestEnv::figuresSettled());
        QCOMPARE(snapshot({"Transactions", "Accounts", "CompanySettings"}), stored);
        // The table in memory is checked as well as the file. If it kept the new rates after the
        // file was rolled back, the next save would write them.
        QCOMPARE(CurrencyRates::currencies(), table);
        QCOMPARE(CurrencyRates::defaultCurrency(), QStringLiteral("CU-1111"));
        // The page has to go back too, with the bold type on the dollar.
        QVERIFY(w->currencyList->Row(0)->font(1).bold() && !w->currencyList->Row(1)->font(1).bold());
        QCOMPARE(w->defaultCurrencyLabel->text(), QStringLiteral("in USD"));
        QTRY_COMPARE_WITH_TIMEOUT(Db::WriteGroup::openDepth(), 0, 10000); // none left open (a rebuild's may be, briefly)
        exec("DROP TRIGGER f");
        CurrencyRates::reset();
    }

    // A burst of rate changes rebuilds the stored year-start balances and balances on a worker,
    // once, to exactly what a full computation gives.
    void rateChangesRebuildCachedBalances()
    {
        // Long enough for the three saves below to fall into one pause, so that they are answered
        // by a single rebuild.
        BalanceRebuild::QuietMs = 150;
        twoCurrencies();
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 euros = addAccount(QStringLiteral("Euro Bank"), 0, {{"Currency", QStringLiteral("200000")}});
        const qint64 food = addAccount(QStringLiteral("Food"), 4);
        // Inserts rows directly, with an empty text as the currency in two of them, and with dates
        // in two fiscal years, so year-start balances are involved.
        auto row = [](qint64 from, qint64 to, double amount, const char* currency, const char* date, qint64 year) {
            insert("Transactions", {{"AccountFrom", from}, {"AccountTo", to}, {"Amount", amount},
                                    {"Currency", QString::fromLatin1(currency)}, {"DateCreated", QString::fromLatin1(date)},
                                    {"FiscalYear", year}});
        };
        row(bank, food, 10, "200000", "2025-03-01 00:00:00", 2025);
        row(bank, food, 7, "", "2026-02-01 00:00:00", 2026);
        row(euros, bank, 4, "", "2026-03-01 00:00:00", 2026);
        row(bank, euros, 5, "200000", "2026-04-01 00:00:00", 2026);
        QVERIFY(FiscalYearSplit::splitFiscalYears(false, false));
        QTRY_VERIFY(!BalanceRebuild::isPending());
        const QString before = snapshot({"Accounts"});
        // The counter is read before the changes, because earlier tests and the set-up have
        // already caused runs.
        const quint64 runs = BalanceRebuild::completedRuns();

        // Three different rates saved one after the other. Only the last one matters for the
        // result.
        for (double rate : {3.0, 3.5, 4.25}) {
            CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
            table[1][3] = ValueText::storedNumberText(rate);
            CurrencyRates::setCurrencies(table);
            QVERIFY(CurrencyRates::saveCurrencies());
        }
        // A rebuild is announced at once, even though it starts only after the pause.
        QVERIFY(BalanceRebuild::isPending());
        QTRY_VERIFY_WITH_TIMEOUT(!BalanceRebuild::isPending(), 10000);
        QCOMPARE(BalanceRebuild::completedRuns(), runs + 1);
        const QString rebuilt = snapshot({"Accounts"});
        QVERIFY(rebuilt != before);
        // Computes the stored balances in full, in the foreground. The snapshot has to be the
        // same, so the worker's result is neither partial nor based on one of the two rates in
        // between.
        QVERIFY(FiscalYearSplit::updateAllYearStartBalances(false));
        QCOMPARE(snapshot({"Accounts"}), rebuilt);

        // Storing unchanged rates starts nothing.
        QVERIFY(CurrencyRates::saveCurrencies());
        QVERIFY(!BalanceRebuild::isPending());
    }

    void removingAUsedCurrencyAsksWithCounts()
    {
        twoCurrencies();
        CurrencyRates::setRateSource(2);
        CurrencyRates::saveCurrencies();
        insert("Transactions", {{"Amount", 5.0}, {"Currency", QStringLiteral("200000")}});
        insert("Transactions", {{"Amount", 6.0}, {"Currency", QStringLiteral("200000")}});
        addAccount(QStringLiteral("Euro Bank"), 0, {{"Currency", QStringLiteral("200000")}});
        CompanySettingsWindow* w = openEditor(2);
        w->currencyList->setListIndex(1);
        // No answer is prepared this time, so the question is dismissed and the currency has to
        // stay.
        QTest::mouseClick(w->removeCurrencyButton, Qt::LeftButton);
        QTRY_COMPARE(TestEnv::prompter().asked.size(), 1);
        // The counts are those of the rows naming the euro: one account and two transactions.
        QVERIFY(TestEnv::prompter().asked.at(0).explanation.startsWith(QStringLiteral("1 account, 2 transactions and 0 recurring transactions use it")));
        QCOMPARE(CurrencyRates::currencies().size(), 2); // cancelled
        TestEnv::prompter().answers = {QStringLiteral("Remove")};
        // The row is selected again before the second attempt, as the first one may have left the
        // list without a selection.
        w->currencyList->setListIndex(1);
        QTest::mouseClick(w->removeCurrencyButton, Qt::LeftButton);
        QTRY_COMPARE(CurrencyRates::currencies().size(), 1);
        QCOMPARE(w->currencyList->listCount(), 1);
        CurrencyRates::reset();
    }

    // A typed online tag is stored unless another currency has it (in any letter case) or it
    // is not a code; a refusal says why and keeps the row's tag.
    void typedOnlineTags_data()
    {
        // An empty stored tag is what a new currency starts with, so it means that the typed text
        // was not taken.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("refused");
        QTest::newRow("new code") << "GBP" << "GBP" << false;
        // Typed in small letters, and still recognised as the tag of the euro.
        QTest::newRow("another's tag") << "eur" << "" << true;
        QTest::newRow("the default's tag") << "USD" << "" << true;
        QTest::newRow("not a code") << "G B<P" << "" << true;
        QTest::newRow("none") << "None" << "None" << false;
    }
    void typedOnlineTags()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, refused);
        twoCurrencies();
        CurrencyRates::setRateSource(2);
        CurrencyRates::saveCurrencies();
        CompanySettingsWindow* w = openEditor(2);
        QTest::mouseClick(w->newCurrencyButton, Qt::LeftButton);
        const QString before = setting("CURRENCIESSTRING", "SettingStringValue");
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab); // past the sign and the rate
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(TestEnv::focused(), w->onlineTagPopup);
        QTest::keyClicks(TestEnv::focused(), typed);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        // The new currency is the third row of the table.
        QCOMPARE(CurrencyRates::currencies().at(2).at(2), stored);
        QCOMPARE(TestEnv::prompter().messages(),
                 refused ? QStringList{QStringLiteral("This online tag cannot be used.")} : QStringList{});
        if (refused) {
            // The row had been given nothing else, so a refused tag must not cause it to be stored
            // either.
            QCOMPARE(setting("CURRENCIESSTRING", "SettingStringValue"), before);
            QCOMPARE(w->onlineTagPopup->currentText(), QString());
            QCOMPARE(TestEnv::focused(), w->onlineTagPopup);
        }
        CurrencyRates::reset();
    }

    // Removing the default currency counts every row that uses it: its own ID, an empty or
    // missing currency, "none", and an ID the table does not hold. The question's default
    // button keeps it.
    void removingTheDefaultCountsRowsWithoutCurrency()
    {
        twoCurrencies();
        CurrencyRates::setRateSource(2);
        CurrencyRates::saveCurrencies();
        // The accounts that come with a new company are given an empty currency, so they all count
        // as using the default.
        exec("UPDATE Accounts SET Currency = ''");
        addAccount(QStringLiteral("Euro Bank"), 0, {{"Currency", QStringLiteral("200000")}});
        addAccount(QStringLiteral("Dollar Bank"), 0, {{"Currency", QStringLiteral("none")}});
        // One account is in euros, and the rest use the default currency.
        const qint64 dollarAccounts = count("SELECT COUNT(*) FROM Accounts") - 1;
        // Six rows, of which five belong to the default: an empty text, the word none, a null, the
        // ID in small letters and an unknown ID. Only the last one names the euro.
        for (const QVariant& currency : {QVariant(QString()), QVariant(QStringLiteral("none")), QVariant(),
                                         QVariant(QStringLiteral("cu-1111")), QVariant(QStringLiteral("ZZ-gone")),
                                         QVariant(QStringLiteral("200000"))})
            insert("Transactions", {{"Amount", 5.0}, {"Currency", currency}});
        CompanySettingsWindow* w = openEditor(2);
        w->currencyList->setListIndex(0);
        QTest::mouseClick(w->removeCurrencyButton, Qt::LeftButton);
        QTRY_COMPARE(TestEnv::prompter().asked.size(), 1);
        const Prompter::Request& asked = TestEnv::prompter().asked.at(0);
        QVERIFY2(asked.explanation.startsWith(Localization::countedText(dollarAccounts, "account", "accounts") + QStringLiteral(", 5 transactions and 0")),
                 qPrintable(asked.explanation));
        // The button is looked up by its index, so this checks what Return would press and not the
        // order of the buttons.
        QCOMPARE(asked.buttons.value(asked.defaultIndex), QStringLiteral("Cancel"));
        // Lets a removal that runs after the question show itself, before the table is checked.
        QTest::qWait(50);
        QCOMPARE(CurrencyRates::currencies().size(), 2); // kept
        QCOMPARE(CurrencyRates::defaultCurrency(), QStringLiteral("CU-1111"));
        QVERIFY(setting("CURRENCIESSTRING", "SettingStringValue").contains(QStringLiteral("CU-1111")));
        CurrencyRates::reset();
    }

    // "Update Now" with no address of the rate service says so and sends nothing.
    void updateNowWithoutAnAddress()
    {
        twoCurrencies();
        CompanySettingsWindow* w = openEditor(2);
        QVERIFY(w->updateRatesButton->isVisible());
        QTest::mouseClick(w->updateRatesButton, Qt::LeftButton);
        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("The exchange rates could not be updated.")});
        // The explanation names the setting to fill in, so the user can do something about it.
        QVERIFY(TestEnv::prompter().asked.at(0).explanation.contains(QStringLiteral("CurrencyServiceAddress")));
        CurrencyRates::reset();
    }

    // ---- checks page -----------------------------------------------------------------------------

    void checkFormats()
    {
        // Two names that differ only in letter case, so rows have to be told apart by ID and not
        // by name.
        const qint64 a = addAccount(QStringLiteral("Checking"), 0);
        const qint64 b = addAccount(QStringLiteral("checking"), 0, {{"CheckPrintFormat", 3}});
        // A text where a number belongs shows as Full Check. The number 9 in the next line, which
        // no format has, shows as an empty cell.
        addAccount(QStringLiteral("Alpha"), 0, {{"CheckPrintFormat", QStringLiteral("text")}});
        addAccount(QStringLiteral("Beta"), 0, {{"CheckPrintFormat", 9}});
        addAccount(QStringLiteral("Sales"), 4);
        QList<int> opened;
        // The real format editor is replaced by one that notes the number it was asked for. It
        // refers to a local list, so it has to be removed again before the test ends.
        Globals::openers().editCheckFormat = [&opened](QWidget*, int n) { opened << n; };
        CompanySettingsWindow* w = openEditor(1);
        QCOMPARE(rowTexts(w->checkFormatList),
                 (QStringList{"Full Check", "Onto Preprinted Check Type 1", "Onto Preprinted Check Type 2",
                              "Onto Preprinted Check Type 3", "Onto Preprinted Check Type 4"}));
        const QStringList names = rowTexts(w->accountCheckFormatList);
        // The four bank accounts. Sales is of another type and does not appear, since checks are
        // written from a bank.
        QCOMPARE(names.size(), 4);
        QCOMPARE(names.mid(0, 2), (QStringList{"Alpha", "Beta"}));
        QVERIFY(names.contains("Checking") && names.contains("checking"));
        QCOMPARE(w->accountCheckFormatList->cellText(0, 1), QStringLiteral("Full Check"));
        QCOMPARE(w->accountCheckFormatList->cellText(1, 1), QString());
        QCOMPARE(w->accountCheckFormatList->cellText(names.indexOf("checking"), 1), QStringLiteral("Onto Preprinted Check Type 3"));
        QCOMPARE(w->accountCheckFormatList->cellText(names.indexOf("Checking"), 1), QStringLiteral("Full Check"));

        QVERIFY(!w->editCheckFormatButton->isEnabled());
        w->checkFormatList->setListIndex(0);
        QVERIFY(w->editCheckFormatButton->isEnabled());
        QTest::mouseClick(w->editCheckFormatButton, Qt::LeftButton);
        QCOMPARE(opened, QList<int>{0});
        // by keys: Tab from the format list reaches Edit, and Space or Return presses it
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // The page is found by its caption, because keys reach only controls that are on screen.
        for (int r = 0; r < w->pageList->listCount(); ++r)
            if (w->pageList->cellText(r, 0) == QStringLiteral("Checks"))
                w->pageList->setListIndex(r);
        QTRY_VERIFY(w->checkFormatList->isVisible());
        w->checkFormatList->setFocus();
        QTest::keyClick(w->checkFormatList, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->editCheckFormatButton));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // One opening from the click, one from Space and one from Return, each for format 0.
        QCOMPARE(opened, (QList<int>{0, 0, 0}));

        // The format cell of the second "Checking" row: the menu, then one update by ID.
        const int row = rowTexts(w->accountCheckFormatList).indexOf(QStringLiteral("Checking"));
        // A click in the name column is not handled, so the list can treat it as an ordinary
        // selection.
        QVERIFY(!w->onAccountCheckFormatClicked(row, 0));
        TestEnv::prompter().menuChoices = {QStringLiteral("Onto Preprinted Check Type 2")};
        QVERIFY(w->onAccountCheckFormatClicked(row, 1));
        QCOMPARE(w->accountCheckFormatList->listIndex(), row);
        QCOMPARE(TestEnv::prompter().menusShown.size(), 1);
        QCOMPARE(w->accountCheckFormatList->cellText(row, 1), QStringLiteral("Onto Preprinted Check Type 2"));
        QCOMPARE(count("SELECT CheckPrintFormat FROM Accounts WHERE ID = ?", {a}), 2);
        // The account with the same name in other letters keeps format 3, which shows that the
        // update went by ID.
        QCOMPARE(count("SELECT CheckPrintFormat FROM Accounts WHERE ID = ?", {b}), 3);
        // Dismissed: nothing written.
        QVERIFY(w->onAccountCheckFormatClicked(row, 1));
        QCOMPARE(count("SELECT CheckPrintFormat FROM Accounts WHERE ID = ?", {a}), 2);

        // An account deleted meanwhile: said so, the list reloaded.
        Db::conn().exec("DELETE FROM Accounts WHERE ID = " + std::to_string(a));
        w->accountCheckFormatList->setListIndex(row);
        // The format name is given in small letters. The message that follows is about the
        // account, not about the name.
        w->onCheckFormatChosen(QStringLiteral("full check"));
        QCOMPARE(TestEnv::prompter().messages().size(), 1);
        QCOMPARE(w->accountCheckFormatList->listCount(), 3);

        // A read-only file: reported, the cell keeps the stored name.
        TestEnv::reopenCompany(SQLite::OPEN_READONLY);
        const int r = rowTexts(w->accountCheckFormatList).indexOf(QStringLiteral("checking"));
        w->accountCheckFormatList->setListIndex(r);
        w->onCheckFormatChosen(QStringLiteral("Full Check"));
        QCOMPARE(TestEnv::prompter().messages().size(), 2);
        // The cell has to show what is on file and not the choice that could not be stored.
        QCOMPARE(w->accountCheckFormatList->cellText(r, 1), QStringLiteral("Onto Preprinted Check Type 3"));
        Globals::openers().editCheckFormat = nullptr;
    }

    // A bank account's format menu opens on the account's format, by a click on the cell or
    // by Space on the row reached with Tab: Down and Return choose the next format, Return
    // alone keeps the one it has.
    void checkFormatMenuOpensOnTheFormat_data()
    {
        // The stored format, how the menu is opened, the keys pressed in it, and the format
        // expected afterwards. The formats are numbered in the order of the menu, with Full Check
        // as 0.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("byClick");
        QTest::addColumn<QList<int>>("keys"); // in the menu
        QTest::addColumn<int>("chosen");
        const QList<int> down{Qt::Key_Down, Qt::Key_Return};
        QTest::newRow("Full Check, Down") << QVariant(0) << false << down << 1;
        // An account without a format opens the menu on Full Check, so one step down is format 1,
        // as in the row before.
        QTest::newRow("none stored, Down") << QVariant() << false << down << 1;
        QTest::newRow("Type 3, Return") << QVariant(3) << false << QList<int>{Qt::Key_Return} << 3;
        // One step up from 3 is 2. Had the menu opened on its first entry, Up would have led
        // somewhere else.
        QTest::newRow("Type 3, Up, clicked") << QVariant(3) << true << QList<int>{Qt::Key_Up, Qt::Key_Return} << 2;
        QTest::newRow("Type 1, Down, clicked") << QVariant(1) << true << down << 2;
    }
    void checkFormatMenuOpensOnTheFormat()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, byClick);
        QFETCH(QList<int>, keys);
        QFETCH(int, chosen);
        const qint64 bank = addAccount(QStringLiteral("Checking"), 0, {{"CheckPrintFormat", stored}});
        CompanySettingsWindow* w = openEditor(1);
        QVERIFY(QTest::qWaitForWindowActive(w));
        for (int r = 0; r < w->pageList->listCount(); ++r)
            if (w->pageList->cellText(r, 0) == QStringLiteral("Checks"))
                w->pageList->setListIndex(r);
        AlternatingListBox* list = w->accountCheckFormatList;
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->listCount(), 1);
        // The menu blocks until it is closed, so the keys are handed over first, together with the
        // action that opens it.
        QVERIFY(TestEnv::keysInNextMenu(keys, [&] {
            if (byClick) {
                // Column 1 is the format cell, the one that opens the menu.
                const QRect cell = list->visualRect(list->model()->index(0, 1));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
            } else {
                w->checkFormatList->setFocus(Qt::TabFocusReason);
                // A selected format enables Edit, which then takes one stop of Tab. That is why
                // two presses are needed to get to the list of accounts.
                w->checkFormatList->setListIndex(0); // Edit takes the focus between the lists
                QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
                QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
                QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(list));
                QTest::keyClick(TestEnv::focused(), Qt::Key_Space);
            }
        }));
        QCOMPARE(count("SELECT CheckPrintFormat FROM Accounts WHERE ID = ?", {bank}), chosen);
        QCOMPARE(list->cellText(0, 1), Globals::checkPrintFormatName(chosen));
    }

    // ---- file and Brackenwell buttons ------------------------------------------------------------

    void importRouting_data()
    {
        // The page is 0 for accounts, 1 for people and 2 for transactions. The call is what the
        // recording hooks below write down, without the path: the kind of import and what was
        // passed along.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("call");
        QTest::newRow("accounts IIF") << 0 << "a.IIF" << "iif|accounts";
        // The last extension decides, so this file goes to the delimited import in spite of the
        // iif in its name.
        QTest::newRow("accounts iif.txt") << 0 << "x.iif.txt" << "delim|0";
        // A QIF file is read by its own importer only on the transactions page, as a later row
        // shows. Here it takes the way of other text files.
        QTest::newRow("accounts qif") << 0 << "a.qif" << "delim|0";
        QTest::newRow("people iif") << 1 << "p.iif" << "iif|people";
        QTest::newRow("people csv") << 1 << "p \"q\" é.csv" << "delim|3";
        QTest::newRow("transactions iif") << 2 << "t.Iif" << "iif|";
        QTest::newRow("transactions QIF") << 2 << "t.QIF" << "qif";
        QTest::newRow("transactions csv") << 2 << "t.csv" << "delim|1";
        // No file is created for this row, so the path leads nowhere. That must give one message
        // and no import.
        QTest::newRow("gone") << 2 << "" << "";
    }

    void importRouting()
    {
        QFETCH(int, page);
        QFETCH(QString, file);
        QFETCH(QString, call);
        // The hooks are shared by the program. They are copied here and put back at the end.
        AppCommandHooks saved = AppCommands::hooks();
        QStringList calls;
        // Each hook notes the path first, so a name with quotes, spaces or accents is shown to
        // arrive unchanged.
        AppCommands::hooks().importIIF = [&](const QString& p, const QString& m) { calls << p + "|iif|" + m; };
        AppCommands::hooks().importQIF = [&](const QString& p) { calls << p + "|qif"; };
        AppCommands::hooks().showDelimitedImportFromSetup = [&](const QString& p, int row) {
            calls << p + "|delim|" + QString::number(row);
        };
        const QString path = file.isEmpty() ? TestEnv::tempDir() + "/gone.csv" : TestEnv::tempDir() + "/" + file;
        if (!file.isEmpty()) {
            // The file may be empty: the routing goes by its name, and the hooks do not read it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        CompanySettingsWindow* w = openEditor(0);
        // The buttons depend on which hooks are set, so they are evaluated again after a change of
        // the hooks.
        w->enableImportButtons();
        QPushButton* buttons[] = {w->importAccountsButton, w->importPeopleButton, w->importTransactionsButton};
        QVERIFY(buttons[page]->isEnabled());
        TestEnv::prompter().files = {path};
        w->importFromFile(page);
        if (call.isEmpty()) {
            QVERIFY(calls.isEmpty());
            QCOMPARE(TestEnv::prompter().messages().size(), 1);
        } else {
            QCOMPARE(calls, QStringList{path + "|" + call});
        }
        // No hooks: the buttons are disabled.
        AppCommands::hooks() = AppCommandHooks();
        w->enableImportButtons();
        QVERIFY(!buttons[page]->isEnabled() && !w->brackenwellAccountsButton->isEnabled() && !w->importNewItemsButton->isEnabled());
        AppCommands::hooks() = saved;
    }

    void brackenwellButtons()
    {
        AppCommandHooks saved = AppCommands::hooks();
        QStringList calls;
        AppCommands::hooks().brackenwellRequestFromSettings = [&](const QString& r) { calls << r; };
        AppCommands::hooks().brackenwellImportFromSettings = [&](const QString& m) { calls << "import:" + m; };
        twoCurrencies();
        // With source 1 the button for updating the rates asks the sync for the currencies instead
        // of the rate service, which gives the last call in the list.
        CurrencyRates::setRateSource(1);
        CurrencyRates::saveCurrencies();
        CompanySettingsWindow* w = openEditor(0);
        QVERIFY(w->importNewItemsButton->isEnabled());
        // The data pages are the assistant's; their buttons are pressed directly.
        for (QPushButton* b : std::initializer_list<QPushButton*>{w->brackenwellAccountsButton, w->brackenwellContactsButton, w->brackenwellEmployeesButton, w->importNewItemsButton, w->importAllItemsButton,
                               static_cast<QPushButton*>(w->updateRatesButton)})
            b->click();
        QCOMPARE(calls, (QStringList{"01-DEBTCREDITTYPES", "01-CLIENTCONTACTS", "01-EMPLOYEES", "import:", "import:all",
                                     "01-CURRENCIES"}));
        AppCommands::hooks() = saved;
        CurrencyRates::reset();
    }

    // ---- a read-only company file ----------------------------------------------------------------

    void readOnlyFileReportsEachStore()
    {
        addAccount(QStringLiteral("Bank"), 0);
        CompanySettingsWindow* w = openEditor();
        // The settings were loaded from a writable file, and from here on each store fails.
        TestEnv::reopenCompany(SQLite::OPEN_READONLY);
        TestEnv::prompter().reset();
        w->companyNameField->setFocus();
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("ab"));
        // Every keystroke is stored by itself, so two keys give two messages.
        QCOMPARE(TestEnv::prompter().messages().size(), 2);
        QCOMPARE(w->companyNameField->text(), QStringLiteral("ab")); // still usable, nothing lost on screen
        QTest::mouseClick(w->receivablesModeButton(0), Qt::LeftButton, {}, QPoint(5, 10));
        // A choice that cannot be stored goes back to what is on file. Typed text, by contrast,
        // stays in its field.
        QCOMPARE(w->selectedReceivablesMode(), 1);
        QCOMPARE(TestEnv::prompter().messages().size(), 3);
        w->taxYearStartPopup->setCurrentIndex(4);
        QCOMPARE(w->taxYearStartPopup->listIndex(), 0);
        QCOMPARE(TestEnv::prompter().messages().size(), 4);
        // The fiscal month asks before it writes, so the failure comes only after the answer.
        TestEnv::prompter().answers = {QStringLiteral("Save")};
        w->fiscalYearStartPopup->setCurrentIndex(4);
        QCOMPARE(w->fiscalYearStartPopup->listIndex(), 0);
        w->pageList->setListIndex(4);
        QTest::mouseClick(w->syncModeButton(2), Qt::LeftButton, {}, QPoint(5, 10));
        QCOMPARE(w->selectedSyncMode(), 0);
        // The question about the fiscal year is the one message that is not an error. The others
        // must all name the same reason, whatever setting was being stored.
        for (const QString& m : TestEnv::prompter().messages())
            if (m != QLatin1String("Are you sure you want to change your Fiscal Year?"))
                QCOMPARE(m, QStringLiteral("Database Error: The company file is open for viewing only."));
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
    }

    // ---- refreshers ---------------------------------------------------------------------------

    void refreshersActOnTheOpenWindowOnly()
    {
        const Globals::RecordKinds everyKind =
            Globals::RecordKind::Accounts | Globals::RecordKind::People | Globals::RecordKind::Transactions;
        // Announced while no settings window exists. The announcements come from many places in
        // the program, and none of them may bring up the window.
        Globals::announceRecordsChanged(everyKind);
        CompanySettingsWindows::refreshCurrencies();
        QVERIFY(!CompanySettingsWindow::existing()); // never made by a refresh
        // The hook is empty as long as there is no window, and callers can test it before they
        // call.
        QVERIFY(!AccountWindow::reloadCompanySettingsAccounts);

        CompanySettingsWindow* w = openEditor();
        QVERIFY(AccountWindow::reloadCompanySettingsAccounts);
        QVERIFY(PeopleWindows::listHooks().reloadCompanySettingsPeople);
        addAccount(QStringLiteral("Bank"), 0);
        addPerson(QStringLiteral("Ann"), QStringLiteral("Lee"), {{"Type", 2}});
        const qint64 bank = accountID("Bank");
        // From the bank to itself, as only the number of rows matters for the label.
        addTransaction(bank, bank, 1, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        // Called as the account window and the people window would do after a change.
        AccountWindow::reloadCompanySettingsAccounts();
        PeopleWindows::listHooks().reloadCompanySettingsPeople();
        Globals::announceRecordsChanged(Globals::RecordKind::Transactions);
        CompanySettingsWindows::refreshCurrencies();
        // Just the bank: opening the editor adds no equity accounts, unlike the assistant.
        QCOMPARE(w->accountList->listCount(), 1);
        QCOMPARE(w->accountList->cellText(0, 1), App().accountTypeNames.value(0));
        QCOMPARE(w->peopleList->cellText(0, 0), QStringLiteral("Ann Lee"));
        QCOMPARE(w->peopleList->cellText(0, 1), QStringLiteral("Customers"));
        QCOMPARE(w->transactionCountLabel->text(), QStringLiteral("1 Entered Transaction"));
        QCOMPARE(w->currencyList->listCount(), 1);
        w->close();
        // The hooks are removed when the window is destroyed, not when it is closed, so the posted
        // deletion has to run first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!AccountWindow::reloadCompanySettingsAccounts);
        QVERIFY(!PeopleWindows::listHooks().reloadCompanySettingsPeople);
        Globals::announceRecordsChanged(everyKind);
        QVERIFY(!CompanySettingsWindow::existing());
    }
};

// Supplies the program's main function for this test class. The moc file has to be included after
// it, since the class is declared in a source file and its meta-object code needs to see the
// declaration.
QM_TEST_MAIN(TestCompanySettings)
#include "tst_company.moc"
