/*
 * Drives the account export, the version check and the about box through their menu commands,
 * windows and static settings, then checks what came out: the bytes on disk, the recorded prompts,
 * the opened web addresses and the requests that reached a small local web server. Each test
 * starts from a new company file made in init(), and cleanup() stops network replies and closes
 * the windows before that company goes. Answers to the save dialog are queued in the prompter, so
 * they must be set before Export is pressed. Export results are compared with literal text or with
 * recordText(), which builds the same file from the record objects.
 */
#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "app/AppCommands.h"
#include "controls/DateSelectorPopup.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "export/AccountExport.h"
#include "export/ExportWindows.h"
#include "export/WebLinkView.h"
#include "export/UpdateCheck.h"
#include "export/AboutWindow.h"
#include "export/AccountExportWindow.h"
#include "export/UpdateWindow.h"
#include "mainwindow/InterfacePictures.h"
#include "mainwindow/SidebarView.h"
#include "mainwindow/MainWindow.h"
#include "model/AccountInfo.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/PayeeInfo.h"
#include "model/TransactionInfo.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"

#include <QComboBox>
#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <unistd.h>

namespace {

// A web server on 127.0.0.1 that answers every request from its script: a status and a
// body per path (a missing path gets 404), or no answer at all when `silent`.
class ScriptedServer : public QObject {
public:
    // An aggregate, so a test can write {status, body}; the order of the two members is part of
    // how the tests use it.
    struct Reply {
        int status = 200;
        QByteArray body;
    };
    // Looked up by path alone, without the query. useServer() gives the version check and the
    // release notes the same path, so one entry answers both requests.
    QHash<QString, Reply> replies; // by path
    bool silent = false;
    QList<QUrl> requests;          // every request's path and query, in order

    // No port is named, so the system picks a free one. Call this before url(): a server that does
    // not listen yet has no port to put in the address.
    bool start() { return m_server.listen(QHostAddress::LocalHost); }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    ScriptedServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Takes all waiting connections, since several may have queued up by the time the slot
            // runs.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
                // The socket may still be in the middle of its own signal here, so it is deleted
                // later and not at once.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

private:
    // Runs on each readyRead. A request may come in several parts, so the bytes gather per socket
    // until the blank line that ends the head; only then is the request recorded and answered. A
    // request body is not waited for.
    void serve(QTcpSocket* s)
    {
        QByteArray& buffer = m_buffers[s];
        buffer += s->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        // "GET /qmupdate.php?myvn=4.1.1 HTTP/1.1" splits into three parts and the target is the
        // second. value(1) yields an empty array for a line without blanks, where an index would
        // be out of range.
        const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
        // `buffer` refers into this hash and must not be used after this point; the first line was
        // copied out above. Removing the entry also keeps old bytes from a later socket that gets
        // the same address.
        m_buffers.remove(s);
        const QUrl target(QString::fromLatin1(first.value(1)));
        requests.append(target);
        // The request is already recorded, so tests can count it, but the connection stays open
        // without a reply and the client has to end it by its own timeout.
        if (silent)
            return;
        const Reply r = replies.value(target.path(), Reply{404, "<html>not found</html>"});
        // The length is counted in bytes from the body itself, so a scripted body can be of any
        // size or content without further care.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nContent-Type: text/html\r\n"
                         "Content-Length: " + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body;
        s->write(out);
        // Closes only after the pending bytes are written; the disconnected signal then deletes
        // the socket.
        s->disconnectFromHost();
    }
    QTcpServer m_server;
    // Holds an entry only while a socket's request head is still incomplete.
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// Carries out pending deleteLater() calls at once. Tests call it after closing a window so that a
// QPointer to it turns null without a return to the event loop.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A file that cannot be opened gives "<missing>" and not an empty array, so a comparison tells it
// from a file that exists and is empty.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Uses the model's own date text, so the expected lines do not fix one date format.
QString d(int y, int m, int day) { return ValueText::formatDate(QDate(y, m, day)); }

// Currencies on: CU-1111 (the default) and CU-2 at 1.25.
void useTwoCurrencies()
{
    // Currency settings are shared by the whole process; cleanup() undoes them with
    // CurrencyRates::reset(). The rates are given as text.
    CurrencyRates::setCurrencies({{QStringLiteral("CU-1111"), QStringLiteral("$"), QStringLiteral("USD"), QStringLiteral("1"),
                                 QString(), QString(), QString()},
                                {QStringLiteral("CU-2"), QStringLiteral("E"), QStringLiteral("EUR"), QStringLiteral("1.25"),
                                 QString(), QString(), QString()}});
    CurrencyRates::setCurrenciesEnabled(true);
    CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
}

// The export file of `account` as the record objects and the model's text helpers make it: the
// rows in the order of DateCreated, then ID, each as TransactionInfo::valueForAccount shows it.
QByteArray recordText(qint64 account)
{
    // Works on a copy and puts one blank for each tab, return or line feed. The length stays the
    // same, so "\r\n" becomes two blanks, not one.
    const auto field = [](QString s) {
        for (QChar& c : s)
            if (c == u'\t' || c == u'\r' || c == u'\n')
                c = u' ';
        return s;
    };
    // Lines end in a single carriage return, without a line feed.
    QString text = QStringLiteral("Date\tPayee\tAccount\tAmount\tMemo\r");
    double total = 0;
    // A row with the account on both sides matches once, not twice. SQLite sorts NULL dates before
    // all others, so dateless rows come first, and the ID settles the order of rows with equal
    // dates.
    SQLite::Statement q(Db::conn(), "SELECT ID, Payee, DateCreated FROM Transactions WHERE AccountTo = ? OR "
                                    "AccountFrom = ? ORDER BY DateCreated, ID");
    q.bind(1, static_cast<int64_t>(account));
    q.bind(2, static_cast<int64_t>(account));
    while (q.executeStep()) {
        const TransactionInfo t(q.getColumn(0).getInt64());
        // valueForAccount() fills both by reference: `counted` turns false for a row that this
        // account does not show by itself, and `other` receives the text for the Account column.
        bool counted = true;
        QString other;
        const double value = t.valueForAccount(account, counted, other);
        // Leaves before the total is touched, so a row that is not shown does not count in the sum
        // either.
        if (!counted)
            continue;
        PayeeInfo payee;
        payee.PayeeNumber = q.getColumn(1).getInt64();
        // Payee, other side and memo are free text and go through field(); the date and the amount
        // are produced by the formatters and are written as they come.
        text += ValueText::formatDate(Db::readDate(q.getColumn(2)).date()) + u'\t' + field(payee.name()) + u'\t'
                + field(other) + u'\t' + ValueText::formatMoneyValue(value, false) + u'\t' + field(t.memo()) + u'\r';
        total += value;
    }
    // The leading return makes the empty line. Two tabs put "Total" under Account and the sum
    // under Amount, and no return follows at the end of the file.
    text += QStringLiteral("\r\t\tTotal\t") + ValueText::formatMoneyValue(total, false);
    return text.toUtf8();
}

} // namespace

// The account export, the version check with its notice, and the about box.
class TestExport : public QObject {
    Q_OBJECT

    qint64 m_bank = 0, m_office = 0, m_consulting = 0;

    // The example of the export file: a payment to Office Supplies and a deposit of two lines.
    void addExample()
    {
        // Sets the member IDs that later calls such as rowsOf(m_bank) need, so a test must call
        // addExample() first.
        m_bank = Fixture::addAccount(QStringLiteral("Main Checking"), 0);
        m_office = Fixture::addAccount(QStringLiteral("Office Supplies"), 4);
        m_consulting = Fixture::addAccount(QStringLiteral("Consulting"), 3);
        // Both payees have a company and no personal name; the export shows them with " (*)" after
        // the company.
        const qint64 depot = Fixture::addPerson(QString(), QString(), {{"Company", QStringLiteral("Paper Depot")}});
        const qint64 cafe = Fixture::addPerson(QString(), QString(), {{"Company", QStringLiteral("Riverside Cafe")}});
        // A positive amount moves from the first account to the second, so the bank shows this row
        // as -45.10.
        Fixture::addTransaction(m_bank, m_office, 45.10, QDateTime(QDate(2015, 3, 2), QTime(9, 0)),
                                {{"Payee", depot}, {"Memo", QStringLiteral("Printer paper")}});
        // -2 in TransactionAttachedTo marks the first line of a transaction with several lines;
        // the further lines carry the first line's ID. That is why the returned ID is kept for the
        // next call.
        const qint64 first = Fixture::addTransaction(m_consulting, m_bank, 1000, QDateTime(QDate(2015, 3, 5), QTime(9, 0)),
                                                     {{"Payee", cafe}, {"Memo", QStringLiteral("March")},
                                                      {"TransactionAttachedTo", -2}});
        Fixture::addTransaction(m_consulting, m_bank, 200, QDateTime(QDate(2015, 3, 5), QTime(9, 0)),
                                {{"Payee", cafe}, {"TransactionAttachedTo", first}});
    }

    // Reads the rows on the test's own thread, without the window or the worker. The default null
    // dates mean no bound on that side.
    AccountExport::Rows rowsOf(qint64 account, const QDateTime& from = {}, const QDateTime& to = {})
    {
        AccountExport::Rows rows;
        const CurrencyRates::Snapshot currencies;
        AccountExport::readRows(account, from, to, currencies, rows);
        return rows;
    }

    // The export window, shown and active, with its accounts loaded.
    AccountExportWindow* openExportWindow()
    {
        // Opens the window as the menu does. The result is null if no window came up, which
        // callers check before they use it.
        AppCommands::run(QStringLiteral("ExportAccounttoTextFile"));
        AccountExportWindow* w = AccountExportWindow::existing();
        if (w && QTest::qWaitForWindowActive(w))
            w->loadAccounts();
        return w;
    }
    // Presses Export and waits for the export to end.
    static void exportNow(AccountExportWindow* w)
    {
        // After a successful export the window closes and is deleted while this method still
        // waits, so the raw pointer cannot be trusted to stay valid. A null guard therefore counts
        // as "ended".
        QPointer<AccountExportWindow> guard(w);
        w->exportButton()->click();
        // A failed check returns from this helper only; the calling test goes on with its own
        // checks.
        QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isExporting(), 20000);
    }

    // The update service at `server`; the running version `version`.
    static void useServer(const ScriptedServer& server, const QString& version = QStringLiteral("4.1.1"))
    {
        // Reads the server's port, so start() must have succeeded. Both addresses share one path,
        // and with it one scripted reply.
        UpdateCheck::ServiceURL = server.url(QStringLiteral("/qmupdate.php"));
        UpdateCheck::ReleaseNotesURL = server.url(QStringLiteral("/qmupdate.php"));
        App().versionText = version;
    }
    // Lets the event loop run until no check is under way; the reply, the message and the notice
    // are handled during this wait.
    static void waitForCheck() { QTRY_VERIFY_WITH_TIMEOUT(!UpdateCheck::isPending(), 20000); }

private slots:
    void initTestCase()
    {
        // Runs once, before the first init(), so that the menu items and hooks the tests use are
        // in place.
        registerExportWindows();
        AccountExportWindow::PollInterval = 10;
    }

    // App(), Globals, UpdateCheck and the TestEnv recorders outlive a test. Setting them here lets
    // a test lock the program or shorten the timeout without putting the old value back. It runs
    // before each data row as well.
    void init()
    {
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        TestEnv::urlOpener().opened.clear();
        TestEnv::beeper().count = 0;
        App().isLocked = false;
        // The about box tests expect this version and build number in their texts.
        App().versionText = QStringLiteral("4.1.1");
        App().buildNumber = 2182;
        Globals::isManualUpdateCheck = false;
        // Shorter than the 20 seconds of waitForCheck(), so a check without an answer ends by its
        // own timeout before the wait gives up.
        UpdateCheck::TimeoutMs = 15000;
    }

    void cleanup()
    {
        // A request still under way (a window's release notes, asked again just before its
        // test ended and its server gone) is stopped before the next test: its reply and the
        // network thread's part of it go then, not in the middle of the process's end.
        for (QNetworkReply* reply : UpdateCheck::client()->findChildren<QNetworkReply*>())
            reply->abort();
        // The replies are children of the client and leave it only once the event loop has run, so
        // the check is repeated until none remains.
        QTRY_VERIFY(UpdateCheck::client()->findChildren<QNetworkReply*>().isEmpty());
        // Matches by class name through the meta-object. topLevelWidgets() returns its own list,
        // so closing windows inside the loop does not disturb it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("AccountExportWindow") || w->inherits("UpdateWindow") || w->inherits("AboutWindow")
                || w->inherits("MainWindow"))
                w->close();
        // The windows have to be gone before the company is closed below, not merely hidden.
        flushDeletes();
        // The addresses are static; clearing them keeps the next test from asking a server that no
        // longer exists.
        UpdateCheck::ServiceURL.clear();
        UpdateCheck::ReleaseNotesURL.clear();
        UpdateCheck::DownloadURL.clear();
        UpdateCheck::WebSiteURL.clear();
        CurrencyRates::reset();
        TestEnv::closeCompany();
    }

    // ---- the export file ---------------------------------------------------------------------

    // Escape closes the window wherever the focus is, as Cancel does; nothing is asked or written.
    // The accounts are there as the window shows, before the window system makes it the active
    // one: a Return typed right after the menu item finds an account to export.
    void accountsListedBeforeTheWindowIsActive()
    {
        // Does not use openExportWindow(), because that waits for activation and loads the
        // accounts itself, which would hide what is checked here.
        addExample();
        AppCommands::run(QStringLiteral("ExportAccounttoTextFile"));
        QPointer<AccountExportWindow> w = AccountExportWindow::existing();
        QVERIFY(w && w->isVisible());
        // Secures the premise of the test: with an already active window, a filled account list
        // would not show when it was filled.
        QVERIFY(!w->isActiveWindow());
        QVERIFY(w->accountPopup()->count() > 0);
        w->close();
    }

    // QtTest runs a method ending in _data first and then calls the test of the same name once per
    // row, with init() and cleanup() around each run.
    void escapeClosesTheWindow_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("account pop-up") << "account";
        QTest::newRow("date field") << "date";
    }
    void escapeClosesTheWindow()
    {
        QFETCH(QString, focus);
        addExample();
        QPointer<AccountExportWindow> w = openExportWindow();
        QVERIFY(w);
        // The two widgets have different classes, so both branches are cast to QWidget* to give
        // the expression one type.
        QWidget* target = focus == QLatin1String("account") ? static_cast<QWidget*>(w->accountPopup())
                                                            : static_cast<QWidget*>(w->fromDateField());
        target->setFocus(Qt::TabFocusReason);
        // Focus arrives through the event loop. Without the wait the key could go to the widget
        // that held the focus before.
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
        // Closing may delete the window or merely hide it at first; either one counts.
        QTRY_VERIFY(!w || !w->isVisible());
        // No question was put to the user, and in the next check no save dialog was opened.
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QVERIFY(TestEnv::prompter().fileCaptions.isEmpty());
    }

    void exampleFileByteForByte()
    {
        addExample();
        AccountExportWindow* w = openExportWindow();
        QVERIFY(w);
        QCOMPARE(w->accountPopup()->currentText(), QStringLiteral("Consulting")); // first by name
        w->accountPopup()->setCurrentIndex(w->accountPopup()->findText(QStringLiteral("Main Checking")));
        const QString path = TestEnv::newPath(QStringLiteral(".txt"));
        // Queued before Export is pressed, as the prompter hands out this path in place of the
        // save dialog's answer.
        TestEnv::prompter().files = {path};
        QPointer<AccountExportWindow> guard(w);
        exportNow(w);
        // The suggested name is the account's name followed by " Report".
        QVERIFY(QFileInfo(TestEnv::prompter().suggestedPaths.value(0)).fileName() == QStringLiteral("Main Checking Report"));
        // The deposit's two lines, 1000 and 200, appear as one row of 1,200.00 with "- split -" as
        // the other side and the first line's memo. The total is 1,200.00 - 45.10 = 1,154.90.
        const QByteArray expected = (QStringLiteral("Date\tPayee\tAccount\tAmount\tMemo\r") + d(2015, 3, 2)
                                     + QStringLiteral("\tPaper Depot (*)\tOffice Supplies\t-45.10\tPrinter paper\r")
                                     + d(2015, 3, 5) + QStringLiteral("\tRiverside Cafe (*)\t- split -\t1,200.00\tMarch\r")
                                     + QStringLiteral("\r\t\tTotal\t1,154.90"))
                                        .toUtf8();
        QCOMPARE(readFile(path), expected);
        QTRY_VERIFY(!guard); // closed after the export
        QVERIFY(TestEnv::prompter().messages().isEmpty());
    }

    // Two amounts that each lose a fraction of a cent when shown reveal whether the total adds the
    // stored values or the printed ones.
    void totalIsTheUnroundedSum()
    {
        const qint64 cash = Fixture::addAccount(QStringLiteral("Cash"), 1);
        const qint64 other = Fixture::addAccount(QStringLiteral("Other"), 7);
        Fixture::addTransaction(other, cash, 10.004, QDateTime(QDate(2026, 1, 2), QTime(0, 0)));
        Fixture::addTransaction(other, cash, 10.004, QDateTime(QDate(2026, 1, 2), QTime(0, 0)));
        const QString text = QString::fromUtf8(AccountExport::buildText(rowsOf(cash)));
        const QStringList lines = text.split(QLatin1Char('\r'));
        // Header, two rows, the empty line and the total. The text does not end in a return, so
        // the split gives no sixth part.
        QCOMPARE(lines.size(), 5);
        // The tab after the amount belongs to the memo column, which is empty here.
        QVERIFY(lines[1].endsWith(QStringLiteral("\t10.00\t")));
        QVERIFY(lines[2].endsWith(QStringLiteral("\t10.00\t")));
        QCOMPARE(lines[3], QString());
        // 10.004 + 10.004 = 20.008, which shows as 20.01. Adding the printed 10.00 twice would
        // give 20.00.
        QCOMPARE(lines[4], QStringLiteral("\t\tTotal\t20.01"));
        // an account without rows: header, empty line, zero total
        QCOMPARE(AccountExport::buildText(rowsOf(Fixture::addAccount(QStringLiteral("Empty"), 0))),
                 QByteArray("Date\tPayee\tAccount\tAmount\tMemo\r\r\t\tTotal\t.00"));
    }

    void fieldsNeverBreakColumnsOrLines()
    {
        const qint64 bank = Fixture::addAccount(QStringLiteral("Bank"), 0);
        // Account name, payee and memo each carry a character that would otherwise start a new
        // column or line.
        const qint64 other = Fixture::addAccount(QStringLiteral("Odd\tName"), 4);
        const qint64 payee = Fixture::addPerson(QStringLiteral("Ann\nMarie"), QStringLiteral("Lee"));
        Fixture::addTransaction(bank, other, 5, QDateTime(QDate(2026, 2, 3), QTime(0, 0)),
                                {{"Payee", payee}, {"Memo", QStringLiteral("one\ttwo\r\nthree")}});
        const QStringList lines = QString::fromUtf8(AccountExport::buildText(rowsOf(bank))).split(QLatin1Char('\r'));
        // Header, one row, the empty line and the total. A return left in the memo would make it
        // more.
        QCOMPARE(lines.size(), 4);
        // Each control character becomes one blank, so the "\r\n" in the memo leaves two blanks
        // between "two" and "three". The bank pays, hence -5.00.
        QCOMPARE(lines[1], d(2026, 2, 3) + QStringLiteral("\tAnn Marie Lee\tOdd Name\t-5.00\tone two  three"));
    }

    void datesBoundWholeDays()
    {
        const qint64 bank = Fixture::addAccount(QStringLiteral("Bank"), 0);
        const qint64 inc = Fixture::addAccount(QStringLiteral("Sales"), 3);
        // All rows have the same amount and differ in their memo, which is what the checks below
        // look for.
        auto add = [&](QDate day, QTime time, const char* memo) {
            Fixture::addTransaction(inc, bank, 1, QDateTime(day, time), {{"Memo", QString::fromLatin1(memo)}});
        };
        // The rows sit right at the limits of June: one second before it, its first moment, the
        // evening of its last day and the first moment of July. A To bound taken as the start of
        // June 30 would lose the evening row.
        add({2026, 5, 31}, {23, 59, 59}, "before");
        add({2026, 6, 1}, {0, 0}, "first");
        add({2026, 6, 30}, {18, 30}, "late on last day");
        add({2026, 7, 1}, {0, 0}, "after");
        // A row without a date lies in no period, so it must be missing as soon as the dates are
        // bounded.
        Fixture::addTransaction(inc, bank, 1, QVariant(), {{"Memo", QStringLiteral("no date")}});

        AccountExportWindow* w = openExportWindow();
        QVERIFY(w);
        w->accountPopup()->setCurrentIndex(w->accountPopup()->findText(QStringLiteral("Bank")));
        w->dateSelector()->setListIndex(4); // This Month (June 2026)
        // Holds only if the program's current date lies in June 2026 during the test, since the
        // preset is counted from that date.
        QCOMPARE(w->toDateField()->text(), d(2026, 6, 30));
        const QString path = TestEnv::newPath(QStringLiteral(".txt"));
        TestEnv::prompter().files = {path};
        exportNow(w);
        const QString text = QString::fromUtf8(readFile(path));
        QVERIFY2(text.contains(QStringLiteral("\tfirst\r")) && text.contains(QStringLiteral("\tlate on last day\r")),
                 qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("before")) && !text.contains(QStringLiteral("after"))
                && !text.contains(QStringLiteral("no date")));

        // without bounds the dateless row is written, with an empty date, first
        const QStringList all = QString::fromUtf8(AccountExport::buildText(rowsOf(bank))).split(QLatin1Char('\r'));
        // Header, five rows, the empty line and the total: without bounds nothing is left out.
        QCOMPARE(all.size(), 8);
        // The row begins with two tabs, as its date and its payee are both empty. It comes first
        // because a NULL date sorts before the others.
        QVERIFY(all[1].startsWith(QStringLiteral("\t\tSales\t1.00\tno date")));
    }

    // From and To typed as 3/31/2024, a day whose midnight the clocks skip in the Azores: the
    // whole day is exported, nothing of the days around it.
    void clockChangeDayIsExportedWhole()
    {
        // The time zone holds as long as this object lives, that is, to the end of the test.
        const TestEnv::TimeZoneScope azores("Atlantic/Azores");
        // Without the time zone data this day would have an ordinary midnight and the test would
        // prove nothing, so it fails with a clear message.
        QVERIFY2(TestEnv::TimeZoneScope::skipsMidnightOf20240331(), "the time zone Atlantic/Azores (tzdata) is missing");
        const qint64 bank = Fixture::addAccount(QStringLiteral("Bank"), 0);
        const qint64 inc = Fixture::addAccount(QStringLiteral("Sales"), 3);
        // The dates are stored as text, because a QDateTime cannot stand for a local midnight that
        // the clocks skip.
        auto add = [&](const char* stored, const char* memo) {
            Fixture::addTransaction(inc, bank, 1, QString::fromLatin1(stored), {{"Memo", QString::fromLatin1(memo)}});
        };
        add("2024-03-30 23:59:59", "before");
        add("2024-03-31 00:00:00", "midnight");
        add("2024-03-31 23:59:59", "last second");
        add("2024-04-01 00:00:00", "after");
        AccountExportWindow* w = openExportWindow();
        QVERIFY(w);
        w->accountPopup()->setCurrentIndex(w->accountPopup()->findText(QStringLiteral("Bank")));
        // Equal From and To dates mean one whole day, from 00:00:00 up to but not including the
        // next midnight.
        w->fromDateField()->setText(QStringLiteral("3/31/2024"));
        w->toDateField()->setText(QStringLiteral("3/31/2024"));
        const QString path = TestEnv::newPath(QStringLiteral(".txt"));
        TestEnv::prompter().files = {path};
        exportNow(w);
        const QString text = QString::fromUtf8(readFile(path));
        // The "midnight" row is the delicate one: a lower bound set to the first moment that
        // exists on this day in the Azores would come after 00:00:00 and leave the row out.
        QVERIFY2(text.contains(QStringLiteral("\tmidnight\r")) && text.contains(QStringLiteral("\tlast second\r")),
                 qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("before")) && !text.contains(QStringLiteral("after")));
    }

    void badDatesAreRefused_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        // Tells which field must hold the focus after the refusal, so that the user can correct
        // the entry at once.
        QTest::addColumn<bool>("focusFrom");
        QTest::newRow("letters in From") << "abc" << "" << "Please enter a valid date, or leave the field empty." << true;
        // Has the shape of a date but names no real day, so it gets a message of its own that
        // repeats the text. Letters get the general one.
        QTest::newRow("no such day in To") << d(2026, 6, 1) << "13/45/2026"
                                           << "The date \"13/45/2026\" does not exist." << false;
        // Both dates are valid by themselves; the order is refused and the focus goes to From.
        QTest::newRow("From after To") << d(2026, 7, 1) << d(2026, 6, 1) << "The From date is after the To date." << true;
    }
    void badDatesAreRefused()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        QFETCH(bool, focusFrom);
        Fixture::addAccount(QStringLiteral("Bank"), 0);
        AccountExportWindow* w = openExportWindow();
        QVERIFY(w);
        w->fromDateField()->setText(from);
        w->toDateField()->setText(to);
        const QString path = TestEnv::newPath(QStringLiteral(".txt"));
        // A path is queued although none should be asked for. If the dates were not refused, the
        // export would get a usable file and the checks below would notice.
        TestEnv::prompter().files = {path};
        // Clicks directly and does not wait: the refusal has to come within the click, before any
        // export starts.
        w->exportButton()->click();
        QCOMPARE(TestEnv::prompter().messages(), QStringList{message});
        QVERIFY(TestEnv::prompter().suggestedPaths.isEmpty()); // no file asked for
        QVERIFY(!w->isExporting());
        QVERIFY(!QFile::exists(path));
        QVERIFY(w->isVisible());
        QCOMPARE(QApplication::focusWidget(),
                 static_cast<QWidget*>(focusFrom ? w->fromDateField() : w->toDateField()));
    }

    // The file cannot be made: its folder is a file, or the temporary file beside an existing
    // target cannot be named (the target's name is already as long as names go), or the
    // folder is read-only (not for root, who writes there all the same).
    void unwritableFileKeepsOldOne_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("folder is a file") << 0;
        QTest::newRow("over a file of the longest name") << 1;
        QTest::newRow("read-only folder") << 2;
    }
    void unwritableFileKeepsOldOne()
    {
        QFETCH(int, kind);
        addExample();
        // Each row of the data gets a folder of its own, as the count of files at the end must not
        // include those of another row.
        const QString folder = TestEnv::tempDir() + QStringLiteral("/target-") + QString::number(kind);
        QString path;
        // A plain file takes the place of the folder, so a path below it cannot be created.
        if (kind == 0) {
            QFile plain(folder);
            QVERIFY(plain.open(QIODevice::WriteOnly));
            path = folder + QStringLiteral("/out.txt");
        } else {
            QDir().mkpath(folder);
            // 255 characters is the longest file name on common Linux file systems. The target
            // itself can exist, but any longer name made from it for a temporary file beside it
            // cannot.
            path = folder + QLatin1Char('/') + (kind == 1 ? QString(255, QLatin1Char('x')) : QStringLiteral("out.txt"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old content");
        }
        if (kind == 2) {
            // Permissions do not hold root back, so the write would succeed and the row would test
            // nothing.
            if (::geteuid() == 0)
                QSKIP("root writes into read-only folders");
            // Without the write permission no new entry can be made in the folder, while the old
            // file in it stays readable.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        }
        AccountExportWindow* w = openExportWindow();
        QVERIFY(w);
        TestEnv::prompter().files = {path};
        QPointer<AccountExportWindow> guard(w);
        exportNow(w);
        // Given back before the checks, as a failed check returns at once and would leave a folder
        // whose contents cannot be removed.
        if (kind == 2)
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(guard && guard->isVisible()); // stays open
        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("The file could not be written.")});
        // The explanation is the path, an empty line and then the reason.
        QVERIFY(TestEnv::prompter().asked.last().explanation.startsWith(path + QStringLiteral("\n\n")));
        // The 2 stands for the two line feeds after the path; anything beyond them is the reason,
        // whose wording depends on the system.
        QVERIFY(TestEnv::prompter().asked.last().explanation.size() > path.size() + 2); // the reason
        if (kind != 0) {
            QCOMPARE(readFile(path), QByteArray("old content"));
            // Just the old file: no temporary file stays behind. Hidden files are listed too,
            // because a temporary name may begin with a dot.
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
        }
    }

    void stoppedExportWritesNothing()
    {
        addExample();
        const QString path = TestEnv::newPath(QStringLiteral(".txt"));
        // Uses the worker without a window. The account and the path are set before start(), since
        // the worker's thread reads them from then on.
        AccountExportJob worker;
        worker.accountID = m_bank;
        worker.path = path;
        // The stop comes before the thread runs, so start() must not clear it. This makes the
        // result certain, where a stop during the run would depend on timing.
        worker.requestStop(); // as closing the window does
        worker.start();
        QVERIFY(worker.wait(10000));
        QVERIFY(worker.hasFinished());
        // A stopped job still finishes, and reports Cancelled rather than a failure.
        QCOMPARE(worker.result().outcome, AccountExportJob::Outcome::Cancelled);
        QVERIFY(!QFile::exists(path));
    }

    void failedQueryIsReported()
    {
        addExample();
        // Takes a column away that the export's query reads. The accounts can still be listed, so
        // the window opens normally and the fault shows up only in the export.
        Fixture::exec("ALTER TABLE Transactions RENAME COLUMN Memo TO MemoText");
        AccountExportWindow* w = openExportWindow();
        QVERIFY(w);
        const QString path = TestEnv::newPath(QStringLiteral(".txt"));
        TestEnv::prompter().files = {path};
        exportNow(w);
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QVERIFY(!QFile::exists(path));
        // After a failure the window stays open, so `w` is still valid here.
        QVERIFY(w->isVisible());
    }

    // The worker's rows equal TransactionInfo::valueForAccount, memo and PayeeInfo row by
    // row, on a seeded file of plain rows, transactions of several lines and two currencies.
    void workerMatchesRecordObjects()
    {
        // The fixed seed gives the same data on each run of the same build, so a failure can be
        // repeated.
        QRandomGenerator rng(4242);
        QVector<qint64> accounts;
        // One account for each type from 0 to 9, so that the sign rules of all these types are
        // met.
        for (int t = 0; t < 10; ++t)
            accounts << Fixture::addAccount(QStringLiteral("A%1").arg(t), t);
        Fixture::exec("UPDATE Accounts SET Currency = 'CU-2' WHERE Name = 'A2'");
        useTwoCurrencies();
        // 0 means no payee. The two people have just a first or just a last name, which tests how
        // a name is put together from one part.
        QVector<qint64> people{0, Fixture::addPerson(QStringLiteral("Ann")), Fixture::addPerson(QString(), QStringLiteral("Bo"))};
        // The two sides are drawn independently, so some transactions have the same account on
        // both.
        auto pick = [&] { return accounts[rng.bounded(accounts.size())]; };
        for (int i = 0; i < 300; ++i) {
            // Whole hours within 60 days: some rows share a date and time, and then the ID must
            // decide the order.
            const QDateTime when(QDate(2026, 1, 1).addDays(rng.bounded(60)), QTime(rng.bounded(24), 0));
            const QString currency = rng.bounded(4) == 0 ? QStringLiteral("CU-2") : QStringLiteral("CU-1111");
            const double amount = rng.bounded(100000) / 100.0;
            const qint64 payee = people[rng.bounded(people.size())];
            // About one in four is a transaction of several lines.
            if (rng.bounded(4) == 0) {
                const qint64 to = pick();
                const qint64 first = Fixture::addTransaction(pick(), to, amount, when,
                                                             {{"TransactionAttachedTo", -2}, {"Payee", payee},
                                                              {"Currency", currency}});
                // Adds no, one or two further lines; with none, a first line stands alone. About
                // half of the lines share the first line's `to` account, the others usually have
                // another.
                for (int l = 0, n = rng.bounded(3); l < n; ++l)
                    Fixture::addTransaction(pick(), rng.bounded(2) ? to : pick(), rng.bounded(5000) / 100.0, when,
                                            {{"TransactionAttachedTo", first}, {"Memo", QStringLiteral("line")}});
            } else {
                Fixture::addTransaction(pick(), pick(), amount, when,
                                        {{"Payee", payee}, {"Currency", currency}, {"Memo", QStringLiteral("m%1").arg(i)}});
            }
        }
        for (qint64 account : accounts) {
            // Builds the expected rows one record at a time with the same query and order as
            // recordText(), but keeps the fields apart so that a difference names its field.
            std::vector<AccountExport::Row> expected;
            SQLite::Statement q(Db::conn(), "SELECT ID, Payee, DateCreated FROM Transactions WHERE AccountTo = ? OR "
                                            "AccountFrom = ? ORDER BY DateCreated, ID");
            q.bind(1, static_cast<int64_t>(account));
            q.bind(2, static_cast<int64_t>(account));
            while (q.executeStep()) {
                AccountExport::Row r;
                r.id = q.getColumn(0).getInt64();
                bool show = true;
                r.value = TransactionInfo(r.id).valueForAccount(account, show, r.otherSide);
                if (!show)
                    continue;
                r.memo = TransactionInfo(r.id).memo();
                PayeeInfo p;
                p.PayeeNumber = q.getColumn(1).getInt64();
                r.payee = p.name();
                expected.push_back(r);
            }
            const AccountExport::Rows rows = rowsOf(account);
            // The sizes are compared first, because the loop uses the same index for both lists.
            QCOMPARE(rows.size(), expected.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                const AccountExport::Row got = rows.row(i);
                QCOMPARE(got.id, expected[i].id);
                // QCOMPARE allows a tiny relative difference between doubles, so sums added in
                // another order still agree.
                QCOMPARE(got.value, expected[i].value);
                QCOMPARE(got.otherSide, expected[i].otherSide);
                QCOMPARE(got.memo, expected[i].memo);
                QCOMPARE(got.payee, expected[i].payee);
            }
        }
    }

    // The file byte for byte as the record objects make it, on rows of every kind: stored dates
    // of several forms and none, rows of one day and time (in ID order), amounts that round on
    // half a cent, negative and large ones, a second currency, names and memos with tabs, line
    // breaks and text other than ASCII (stored bytes that are no UTF-8 included), transactions
    // of several lines seen from either side. Written in pieces of any size, the text is the
    // same.
    void fileMatchesRecordObjects_data()
    {
        // The locales differ in their decimal and grouping marks. The expected text and the
        // exported one are both made under the same locale, set as Qt's default.
        QTest::addColumn<QString>("locale");
        QTest::newRow("english") << "en_US";
        QTest::newRow("german") << "de_DE";
        QTest::newRow("french") << "fr_FR"; // a grouping mark that is no ASCII
    }
    void fileMatchesRecordObjects()
    {
        QFETCH(QString, locale);
        // A default-constructed QLocale copies the current default, which is put back at the end.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        // Runs on each way out of the test, also when a failed check returns early; otherwise
        // later tests would go on in the German or French locale.
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        useTwoCurrencies();

        const qint64 bank = Fixture::addAccount(QStringLiteral("Main Checking"), 0);
        const qint64 euros = Fixture::addAccount(QStringLiteral("Euro Bank"), 0, {{"Currency", QStringLiteral("CU-2")}});
        const qint64 rent = Fixture::addAccount(QStringLiteral("Rent\tand lease"), 4);
        const qint64 sales = Fixture::addAccount(QString::fromUtf8("Ventes \xC3\xA9t\xC3\xA9"), 3);
        const qint64 ann = Fixture::addPerson(QStringLiteral("Ann"));
        const qint64 odd = Fixture::addPerson(QString::fromUtf8("Zo\xC3\xAB\tA"), QStringLiteral("Line\nBreak"));
        // Date and memo are passed as QVariant so that they can be stored as text, as a number, as
        // raw bytes or as NULL.
        const auto add = [](qint64 from, qint64 to, double amount, const QVariant& date, const QVariant& memo,
                            Fixture::Columns more = {}) {
            // `more` is a copy, so adding the memo does not change the caller's columns.
            more << qMakePair(QStringLiteral("Memo"), memo);
            return Fixture::addTransaction(from, to, amount, date, more);
        };
        const QString at9 = QStringLiteral("2026-03-05 09:00:00");
        add(sales, bank, 1000.005, at9, QStringLiteral("March"), {{"Payee", ann}});
        // 2.675 has no exact binary form and lies slightly below the half cent, so a different way
        // of rounding would show here.
        add(bank, rent, 2.675, at9, QStringLiteral("tab\there"), {{"Payee", odd}});
        // Seen from the bank this is -0.004, which rounds to zero from the negative side. The date
        // is stored without a time.
        add(bank, rent, 0.004, QStringLiteral("2026-03-05"), QStringLiteral("line\r\nbreak"));
        add(sales, bank, 1234567.891, QStringLiteral("2026-03-05T08:00:00"), QString::fromUtf8("caf\xC3\xA9 \xE2\x80\x93 5\xE2\x82\xAC"));
        // Neither a date nor a memo: both fields must come out empty.
        add(sales, bank, 0.5, QVariant(), QVariant());
        // The same account on both sides. The query finds the row once, and both ways of making
        // the file must agree on its sign.
        add(bank, bank, 12.34, QStringLiteral("2026-03-04 23:59:59"), QString::fromUtf8("\xF0\x9F\x99\x82 self"));
        // The literal is split before "A" because that letter is a hexadecimal digit and would be
        // read as part of \x09. The byte \xFF can never occur in UTF-8.
        add(euros, bank, 100, QStringLiteral("2026-03-06 10:00:00"), QByteArray("\xFF\x09" "A"),
            {{"Currency", QStringLiteral("CU-2")}, {"ExchangeRate", 1.25}});
        // A negative amount turns the direction around. The date equals that of the row above, so
        // the ID decides which of the two comes first.
        add(bank, euros, -50, QStringLiteral("2026-03-06 10:00:00"), QStringLiteral("back"));
        add(sales, bank, 7.5, QVariant(qint64(45000)), QStringLiteral("a number for a date"));
        add(bank, rent, -999999999.99, QStringLiteral("2026-03-10 00:00:00"), QStringLiteral("largest"));
        // 0.125 is exact in binary, so this is a true tie between .12 and .13.
        add(rent, bank, 0.125, QStringLiteral("2026-03-10 00:00:00"), QStringLiteral("half a cent"));
        // a transaction of several lines whose first line comes into the bank: shown whole
        const qint64 first = add(sales, bank, 300, QStringLiteral("2026-03-07 12:00:00"), QStringLiteral("split first"),
                                 {{"TransactionAttachedTo", -2}, {"Payee", odd}});
        add(sales, bank, 20, QStringLiteral("2026-03-07 12:00:00"), QStringLiteral("line to bank"),
            {{"TransactionAttachedTo", first}});
        add(bank, rent, 5.55, QStringLiteral("2026-03-07 12:00:00"), QStringLiteral("line to rent"),
            {{"TransactionAttachedTo", first}});
        // one whose first line is elsewhere: its line in the bank stands alone as "- split -"
        const qint64 elsewhere = add(rent, sales, -2, QStringLiteral("2026-03-08 08:00:00"), QStringLiteral("other first"),
                                     {{"TransactionAttachedTo", -2}});
        add(bank, sales, 9.99, QStringLiteral("2026-03-08 08:00:00"), QStringLiteral("bank line"),
            {{"TransactionAttachedTo", elsewhere}});
        // one whose first line leaves the bank: only that line counts
        const qint64 leaving = add(bank, rent, 40, QStringLiteral("2026-03-09 08:00:00"), QStringLiteral("leaving"),
                                   {{"TransactionAttachedTo", -2}});
        add(sales, rent, 4, QStringLiteral("2026-03-09 08:00:00"), QString(), {{"TransactionAttachedTo", leaving}});
        // a line whose first line is marked by another negative number: a line of several all the same
        add(bank, sales, 3, QStringLiteral("2026-03-10 08:00:00"), QStringLiteral("odd mark"),
            {{"TransactionAttachedTo", -5}});

        // The same transactions are read from each account they touch, so the sign and the text of
        // the other side are checked from both ends.
        for (const qint64 account : {bank, euros, rent, sales}) {
            const AccountExport::Rows rows = rowsOf(account);
            const QByteArray text = AccountExport::buildText(rows);
            QCOMPARE(text, recordText(account));
            // Such small pieces cut rows and multi-byte characters at many points; nothing may be
            // lost or doubled there.
            for (const qsizetype chunk : {qsizetype(1), qsizetype(7)}) {
                QByteArray pieces, buffer;
                // The callback takes the piece and empties it itself; returning true lets the
                // writing go on.
                QVERIFY(AccountExport::produceText(rows, buffer, chunk, [&](QByteArray& piece) {
                    pieces += piece;
                    piece.clear();
                    return true;
                }));
                QCOMPARE(pieces, text);
            }
            const QString path = TestEnv::newPath(QStringLiteral(".txt"));
            QString error;
            // An empty stop function means that the writing cannot be cancelled; 64 is the size of
            // a piece.
            QVERIFY(AccountExport::writeFile(path, rows, error, {}, 64));
            QCOMPARE(readFile(path), text);
        }
        const QString bankText = QString::fromUtf8(AccountExport::buildText(rowsOf(bank)));
        // Makes sure the data still contain a split row and a replaced byte. Without them the
        // comparisons above would pass but cover less.
        QVERIFY(bankText.contains(QStringLiteral("- split -")) && bankText.contains(QString(QChar::ReplacementCharacter)));
    }

    // A transaction of several lines reads the same whichever side its shared account is stored
    // on: as the program writes it (the shared account in AccountTo of every line, amounts
    // negative for a payment) or as other code may (in AccountFrom, amounts positive). Each
    // account's rows and total equal its movement as the balance computation counts it, in the
    // export's sign; the record objects give the same file.
    void splitsReadFromEitherSide_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QStringList>("expected"); // other side and amount of each row
        QTest::addColumn<QString>("total");
        // 300 and 45 make the first split row of -345.00, 100, 20 and 5 the second of -125.00, and
        // 500 - 345 - 125 = 30.00. Lines with the bank as shared account are joined into one row
        // per transaction.
        QTest::newRow("bank: shared on the To side, then on the From side")
            << "Bank" << QStringList{"Sales 500.00", "- split - -345.00", "- split - -125.00"} << "30.00";
        // As the other account of a first line, Rent shows "Bank"; as that of a further line it
        // shows "- split -". The sum is -300 - 100 - 3 = -403.00.
        QTest::newRow("rent: a line of each, and a further line")
            << "Rent" << QStringList{"Bank -300.00", "Bank -100.00", "- split - -3.00"} << "-403.00";
        // The last row joins the first line's 10 with the further line's 7, both on Supplies, into
        // -17.00. The other three stay separate: -45 - 20 - 5 - 17 = -87.00.
        QTest::newRow("supplies: further lines, and a first line with a further line of its own")
            << "Supplies" << QStringList{"- split - -45.00", "- split - -20.00", "- split - -5.00", "Card -17.00"}
            << "-87.00";
        QTest::newRow("sales: a row of one line") << "Sales" << QStringList{"Bank 500.00"} << "500.00";
        QTest::newRow("card: shared on the To side") << "Card" << QStringList{"- split - -20.00"} << "-20.00";
    }
    void splitsReadFromEitherSide()
    {
        QFETCH(QString, account);
        QFETCH(QStringList, expected);
        QFETCH(QString, total);
        QHash<QString, qint64> ids;
        for (const auto& [name, type] : {std::pair{"Bank", 0}, {"Rent", 4}, {"Supplies", 4}, {"Sales", 3}, {"Card", 2}})
            ids.insert(QString::fromLatin1(name), Fixture::addAccount(QString::fromLatin1(name), type));
        const qint64 bank = ids["Bank"], rent = ids["Rent"], supplies = ids["Supplies"], card = ids["Card"];
        // Nine o'clock on the given day of January 2026. Each transaction has a day of its own,
        // which fixes the order of the rows.
        const auto on = [](int day) { return QDateTime(QDate(2026, 1, day), QTime(9, 0)); };
        Fixture::addTransaction(ids["Sales"], bank, 500, on(5));
        // the program's form: the bank pays 300.00 rent and 45.00 supplies
        const qint64 written = Fixture::addTransaction(rent, bank, -300, on(10), {{"TransactionAttachedTo", -2}});
        // Attached by the ID that the first line returned, so the first line has to be written
        // before its further lines.
        Fixture::addTransaction(supplies, bank, -45, on(10), {{"TransactionAttachedTo", written}});
        // the bank on the From side: 100.00 rent, 20.00 and 5.00 supplies
        const qint64 other = Fixture::addTransaction(bank, rent, 100, on(15), {{"TransactionAttachedTo", -2}});
        Fixture::addTransaction(bank, supplies, 20, on(15), {{"TransactionAttachedTo", other}});
        Fixture::addTransaction(bank, supplies, 5, on(15), {{"TransactionAttachedTo", other}});
        // the card pays two lines of supplies (its first line among them) and one of rent
        const qint64 carded = Fixture::addTransaction(supplies, card, -10, on(20), {{"TransactionAttachedTo", -2}});
        Fixture::addTransaction(supplies, card, -7, on(20), {{"TransactionAttachedTo", carded}});
        Fixture::addTransaction(rent, card, -3, on(20), {{"TransactionAttachedTo", carded}});

        const qint64 id = ids[account];
        const AccountExport::Rows rows = rowsOf(id);
        QStringList got;
        double sum = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            // Other side and amount in one text, such as "Bank -300.00", so that a failed
            // comparison shows the whole row.
            got << rows.row(i).otherSide + u' ' + AccountExport::moneyText(rows.row(i).value);
            sum += rows.row(i).value;
        }
        QCOMPARE(got, expected);
        QCOMPARE(AccountExport::moneyText(sum), total);
        // The balance computation's movement over all the rows (no starting balance), in the
        // export's sign: the balance counts a Credit Card, Liability or Equity account's rows
        // negative and shows an Income account's figure turned, the export signs an Income,
        // Expense, Liability or Equity account's rows negative.
        const qint64 type = AccountInfo(id).accountType();
        // Example for Sales, type 3: the export sign is -1 and the shown sign is 1 * -1 = -1.
        // Their product is 1, so a movement of 500.00 stays 500.00.
        const int exportSign = (type == 3 || type == 4 || type == 8 || type == 9) ? -1 : 1;
        const int shownSign = AccountInfo::balanceSign(type) * (type == 3 ? -1 : 1);
        // The balance comes back as text and is read into a number again. The range from January 1
        // to 31 takes in all the rows, which lie on days 5, 10, 15 and 20.
        const double movement = ValueText::readNumber(AccountInfo(id).calculateBalance(
            55, QDateTime(), on(1), on(31), false, QString(), -1));
        QCOMPARE(AccountExport::moneyText(exportSign * shownSign * movement), total);
        QCOMPARE(AccountExport::buildText(rows), recordText(id));
    }

    // Stopped between two pieces, the written text leaves the old file as it was and no piece
    // of the new one.
    void stopWhileWritingKeepsOldFile()
    {
        addExample();
        // A folder of its own, so that the list of files at the end shows what this export left
        // there and nothing else.
        const QString folder = TestEnv::tempDir() + QStringLiteral("/stopped");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/out.txt");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old content");
        }
        int asked = 0;
        // Starts with a text, so that the check for an empty string proves that writeFile()
        // cleared it.
        QString error = QStringLiteral("unset");
        // Answers "go on" the first time and "stop" the second. With pieces of 8 bytes the text is
        // far from complete at that point.
        QVERIFY(!AccountExport::writeFile(path, rowsOf(m_bank), error, [&] { return ++asked > 1; }, 8));
        // Exactly two questions: after the stop it is neither asked again nor is more written.
        QCOMPARE(asked, 2);
        // A stop is not a failure. The call returns false but gives no error text, which is how a
        // caller can tell the two apart.
        QVERIFY(error.isEmpty());
        QCOMPARE(readFile(path), QByteArray("old content"));
        // The old file alone is left, without a hidden temporary one beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.txt")});
    }

    // ---- the export window -------------------------------------------------------------------

    void windowLayoutAndKeys()
    {
        Fixture::addAccount(QStringLiteral("Bank"), 0);
        AccountExportWindow* w = openExportWindow();
        QVERIFY(w);
        QCOMPARE(w->size(), QSize(407, 220));
        QCOMPARE(w->windowModality(), Qt::ApplicationModal);
        QCOMPARE(w->windowTitle(), QStringLiteral("Export Account"));
        QCOMPARE(w->accountPopup()->geometry(), QRect(127, 49, 202, 20));
        QCOMPARE(w->dateSelector()->geometry(), QRect(127, 79, 203, 20));
        // the date fields: under the pop-up and within its width, each wide enough for any date
        const QRect from = w->fromDateField()->geometry(), to = w->toDateField()->geometry();
        QCOMPARE(from.topLeft(), QPoint(127, 102));
        QCOMPARE(to.top(), 102);
        // Both fields have to be equally wide; the checks that follow keep the label between them
        // and all three clear of each other.
        QVERIFY(from.width() >= 80 && to.width() == from.width());
        QVERIFY(from.right() < w->toLabel()->geometry().left() && w->toLabel()->geometry().right() < to.left());
        QVERIFY(to.right() <= w->dateSelector()->geometry().right());
        QVERIFY(TestEnv::cutDates(w->fromDateField()).isEmpty());
        QCOMPARE(w->exportButton()->text(), QStringLiteral("Export..."));
        QCOMPARE(w->cancelButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(w->accountLabel()->text(), QStringLiteral("Account:"));
        QCOMPARE(w->datesLabel()->text(), QStringLiteral("Dates:"));
        QCOMPARE(w->dateSelector()->listCount(), 18);
        QVERIFY(w->fromDateField()->isDateField && w->toDateField()->isDateField);
        // This command returns true although it only brings back the open window. The about box
        // and the version check return false when they run, as aboutLines() and
        // versionCheckAnswers() check.
        QCOMPARE(AppCommands::run(QStringLiteral("ExportAccounttoTextFile")), true);
        QCOMPARE(AccountExportWindow::existing(), w); // one shared instance

        // a key in a date field turns the preset to Custom
        w->dateSelector()->setListIndex(4);
        w->toDateField()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->toDateField()));
        // Edits the date that the preset has filled in, so the text no longer matches the preset.
        QTest::keyClick(TestEnv::focused(), Qt::Key_Backspace);
        QCOMPARE(w->dateSelector()->listIndex(), 1);

        // Return presses Export (the save dialog is asked, cancelled here); Escape is
        // escapeClosesTheWindow's.
        w->toDateField()->clear();
        // Both dates are emptied, since the one shortened by Backspace would be refused before the
        // save dialog is reached.
        w->fromDateField()->clear();
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        // No file was queued, so the dialog counts as cancelled; that it was asked once shows that
        // Return pressed Export.
        QCOMPARE(TestEnv::prompter().suggestedPaths.size(), 1);
        QVERIFY(w->isVisible());

        QPointer<AccountExportWindow> guard(w);
        w->cancelButton()->click();
        QTRY_VERIFY(!guard);
    }

    void accountChoice()
    {
        const qint64 zeta = Fixture::addAccount(QStringLiteral("zeta"), 0);
        Fixture::addAccount(QStringLiteral("Alpha/Beta"), 0);
        // Set before the main window is made, so that it does not start a version check of its
        // own.
        Preferences::checkForUpdatesAutomatically = false;
        MainWindow* main = MainWindow::instance();
        main->reloadAccountList();
        SidebarView* list = main->sidebar;
        // Looks for the row that stands for the account itself: its cell tag holds the ID, it is
        // no "association" and its row tag is empty. Other rows may carry the same number for
        // another purpose.
        for (qint64 r = 0; r < list->listCount(); ++r)
            if (SidebarTag::toText(list->cellTag(r, 0)) != QLatin1String("association")
                && SidebarTag::toNumber(list->cellTag(r, 0)) == zeta && list->rowTag(r).toString().isEmpty())
                list->setListIndex(r);
        AccountExportWindow* w = openExportWindow();
        QVERIFY(w);
        // By name "Alpha/Beta" comes first, so "zeta" can only come from the selection in the
        // sidebar.
        QCOMPARE(w->accountPopup()->currentText(), QStringLiteral("zeta")); // the sidebar's account
        QCOMPARE(w->accountPopup()->count(), 2);
        w->accountPopup()->setCurrentIndex(0); // "Alpha/Beta", kept across activations
        // An empty path is the prompter's form of a cancelled dialog.
        TestEnv::prompter().files = {QString()}; // cancelled
        w->exportButton()->click();
        // A slash would split the name into a folder and a file, so it is replaced by a hyphen.
        QCOMPARE(QFileInfo(TestEnv::prompter().suggestedPaths.value(0)).fileName(), QStringLiteral("Alpha-Beta Report"));
        // Loads the list again, as an activation does. The user's choice has to win over the
        // sidebar's account, which is still "zeta".
        w->loadAccounts();
        QCOMPARE(w->accountPopup()->currentText(), QStringLiteral("Alpha/Beta"));
        QVERIFY(TestEnv::prompter().messages().isEmpty());
        // The export window goes first and the main window after it, each with its deletion
        // carried out before the next step.
        w->close();
        flushDeletes();
        main->close();
        flushDeletes();
    }

    void noAccountAsksFileThenRefuses()
    {
        AccountExportWindow* w = openExportWindow();
        QVERIFY(w);
        QCOMPARE(w->accountPopup()->currentIndex(), -1);
        const QString path = TestEnv::newPath(QStringLiteral(".txt"));
        // A valid path is given, so the refusal that follows is due to the missing account and not
        // to a cancelled dialog.
        TestEnv::prompter().files = {path};
        w->exportButton()->click();
        // The account's name is empty, which leaves just the fixed part of the suggestion, with
        // its leading blank.
        QCOMPARE(QFileInfo(TestEnv::prompter().suggestedPaths.value(0)).fileName(), QStringLiteral(" Report"));
        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("Please select an Account.")});
        QVERIFY(!QFile::exists(path));
        QVERIFY(w->isVisible());
    }

    void lockedCommandsOnlyBeep()
    {
        App().isLocked = true;
        // While the program is locked, each command counts as handled and beeps, but does nothing
        // else. Three commands make three beeps.
        for (const char* item : {"ExportAccounttoTextFile", "FileAboutQuillmark", "FileCheckForUpdates"})
            QVERIFY(AppCommands::run(QString::fromLatin1(item)));
        QCOMPARE(TestEnv::beeper().count, 3);
        QVERIFY(!AccountExportWindow::existing());
        QVERIFY(!AboutWindow::existing());
        // The locked command must not leave this flag set, or a later check at launch would report
        // its result like one from the menu.
        QVERIFY(!Globals::isManualUpdateCheck);
    }

    // ---- version check -----------------------------------------------------------------------

    void versionCheckAnswers_data()
    {
        // Chooses between the menu command, which reports its result, and the check at launch,
        // which stays quiet on failure and when nothing is new.
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::addColumn<QString>("offered");  // empty: no notice
        const QString upToDate = QStringLiteral("Quillmark is up to date.");
        const QString failed = QStringLiteral("The check for updates failed.");
        // "none" is accepted in any case of letters, as the next row shows with "NONE".
        QTest::newRow("none after the menu") << true << 200 << QByteArray("none") << "4.1.1" << upToDate << "";
        QTest::newRow("NONE at launch") << false << 200 << QByteArray("NONE") << "4.1.1" << "" << "";
        QTest::newRow("newer") << true << 200 << QByteArray("<html><!--4.2.0--><p>x</p></html>") << "4.1.1" << "" << "4.2.0";
        // Versions are compared part by part as numbers: 10 is more than 9, though as text "4.10"
        // would sort before "4.9.9". Blanks around the version are dropped.
        QTest::newRow("newer with blanks, at launch") << false << 200 << QByteArray("<!-- 4.10 --><p>notes</p>") << "4.9.9" << ""
                                                       << "4.10";
        // A page with the running version or an older one is a valid answer without news: no
        // notice, and no message even from the menu.
        QTest::newRow("same") << true << 200 << QByteArray("<!--4.1.1-->") << "4.1.1" << "" << "";
        QTest::newRow("older") << true << 200 << QByteArray("<!--4.0.9-->") << "4.1.1" << "" << "";
        // The status is judged before the body, so a version on an error page is not offered.
        QTest::newRow("404 carrying a version") << true << 404 << QByteArray("<!--4.2.0-->") << "4.1.1" << failed << "";
        QTest::newRow("404 at launch") << false << 404 << QByteArray("<!--4.2.0-->") << "4.1.1" << "" << "";
        // The first comment decides. It holds no version, so the check fails and does not go on to
        // the second comment, which does.
        QTest::newRow("error page comment") << true << 200 << QByteArray("<!-- proxy error 502 --><!--4.2-->") << "4.1.1"
                                            << failed << "";
        QTest::newRow("no markers") << true << 200 << QByteArray("hello") << "4.1.1" << failed << "";
        QTest::newRow("end marker first") << true << 200 << QByteArray("--> 4.2 <!--") << "4.1.1" << failed << "";
        // The answer must be exactly the word; a line end after it already makes the reply
        // unreadable for the check.
        QTest::newRow("none with a line end") << true << 200 << QByteArray("none\n") << "4.1.1" << failed << "";
        // A running beta gets no offer, even for a higher number, and hears nothing about it. The
        // plain "none" of the next row still gives the usual message.
        QTest::newRow("beta never offered") << true << 200 << QByteArray("<!--5.0-->") << "4.2b1" << "" << "";
        QTest::newRow("beta up to date") << true << 200 << QByteArray("none") << "4.2B1" << upToDate << "";
    }
    void versionCheckAnswers()
    {
        QFETCH(bool, manual);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, running);
        QFETCH(QString, message);
        QFETCH(QString, offered);
        // Must outlive the check and the fetching of the release notes, so it lives to the end of
        // the test.
        ScriptedServer server;
        QVERIFY(server.start());
        server.replies.insert(QStringLiteral("/qmupdate.php"), {status, body});
        useServer(server, running);
        if (manual)
            QVERIFY(!AppCommands::run(QStringLiteral("FileCheckForUpdates")));
        else
            MainWindow::hooks().checkForUpdates();
        // Starting a check returns at once with the request under way; nothing has been answered
        // until waitForCheck() runs the event loop.
        QVERIFY(UpdateCheck::isPending());
        waitForCheck();
        QCOMPARE(TestEnv::prompter().messages(), message.isEmpty() ? QStringList() : QStringList{message});
        // The flag belongs to one check. If it stayed set, the next check at launch would show
        // messages.
        QVERIFY(!Globals::isManualUpdateCheck);
        // Not exactly one, as the notice's request for its release notes may have arrived already.
        // The version request is the first either way.
        QCOMPARE(server.requests.size() >= 1, true);
        const QUrl request = server.requests.first();
        QCOMPARE(request.path(), QStringLiteral("/qmupdate.php"));
        // Compares the whole list in order, so an additional item sent to the service would fail
        // the test.
        QCOMPARE(QUrlQuery(request).queryItems(),
                 (QList<QPair<QString, QString>>{{QStringLiteral("os"), QStringLiteral("Linux")},
                                                 {QStringLiteral("myvn"), running}}));
        UpdateWindow* notice = UpdateWindow::existing();
        QCOMPARE(notice != nullptr, !offered.isEmpty());
        if (notice) {
            QCOMPARE(notice->versionLabel()->text(), QStringLiteral("Quillmark ") + offered);
            QCOMPARE(notice->offeredVersion, offered);
            // the release notes: asked with the running version, shown once fetched
            QTRY_COMPARE(server.requests.size(), 2);
            QCOMPARE(QUrlQuery(server.requests[1]).queryItems(),
                     (QList<QPair<QString, QString>>{{QStringLiteral("myvn"), running},
                                                     {QStringLiteral("viewstyle"), QStringLiteral("1")}}));
            // The version comment is not visible text, so the bodies that lead to a notice also
            // carry a paragraph to show.
            QTRY_VERIFY(!notice->notesBrowser()->toPlainText().isEmpty());
        }
    }

    void failedRequests_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("manual");
        QTest::newRow("silent server, menu") << true << true;
        QTest::newRow("silent server, launch") << true << false;
        QTest::newRow("no server, menu") << false << true;
        QTest::newRow("no server, launch") << false << false;
    }
    void failedRequests()
    {
        QFETCH(bool, listening);
        QFETCH(bool, manual);
        // The rows with a silent server wait for this timeout in full, so it is kept short. init()
        // sets the long one again.
        UpdateCheck::TimeoutMs = 300;
        quint16 port = 0;
        ScriptedServer server;
        server.silent = true;
        if (listening) {
            QVERIFY(server.start());
            useServer(server);
        } else {
            // Listening for a moment yields a port that was free, and closing it makes connections
            // there fail at once. The other rows fail by the timeout instead.
            QTcpServer probe; // a port that nothing listens on any more
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
            probe.close();
            UpdateCheck::ServiceURL = QStringLiteral("http://127.0.0.1:%1/qmupdate.php").arg(port);
        }
        if (manual)
            AppCommands::run(QStringLiteral("FileCheckForUpdates"));
        else
            MainWindow::hooks().checkForUpdates();
        waitForCheck();
        // The same failure gives a message after the menu command and nothing at launch.
        QCOMPARE(TestEnv::prompter().messages(),
                 manual ? QStringList{QStringLiteral("The check for updates failed.")} : QStringList());
        QVERIFY(!Globals::isManualUpdateCheck);
        QVERIFY(!UpdateWindow::existing());
    }

    void oneRequestAtATime()
    {
        // Long enough for both calls below to meet the same open request, short enough for the
        // test to end soon.
        UpdateCheck::TimeoutMs = 400;
        ScriptedServer server;
        server.silent = true;
        QVERIFY(server.start());
        useServer(server);
        MainWindow::hooks().checkForUpdates();               // at launch
        AppCommands::run(QStringLiteral("FileCheckForUpdates")); // meanwhile from the menu
        // The second call sends nothing but turns the running check into a manual one.
        QVERIFY(Globals::isManualUpdateCheck);
        waitForCheck();
        // The silent server still records requests, so a second one would be counted.
        QCOMPARE(server.requests.size(), 1);
        // the one request answered as the manual check
        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("The check for updates failed.")});
        QVERIFY(!Globals::isManualUpdateCheck);
    }

    void unsafeOrMissingAddressSendsNothing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << "";
        QTest::newRow("plain http to another host") << "http://updates.quillmark.example/qmupdate.php";
        QTest::newRow("file") << "file:///etc/passwd";
    }
    void unsafeOrMissingAddressSendsNothing()
    {
        QFETCH(QString, address);
        UpdateCheck::ServiceURL = address;
        // The same address is tried twice, first as at launch and then from the menu: the check
        // fails both times, but just the second one says so.
        MainWindow::hooks().checkForUpdates();
        waitForCheck();
        QVERIFY(TestEnv::prompter().messages().isEmpty()); // silent at launch
        AppCommands::run(QStringLiteral("FileCheckForUpdates"));
        waitForCheck();
        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("The check for updates failed.")});
        QVERIFY(UpdateCheck::isAllowedUrl(QUrl(QStringLiteral("https://quillmark.example/x"))));
    }

    void oversizedReplyFails()
    {
        ScriptedServer server;
        QVERIFY(server.start());
        server.replies.insert(QStringLiteral("/qmupdate.php"),
                              {200, "<!--9.0-->" + QByteArray(UpdateCheck::MaxReplyBytes, 'x')});
        useServer(server);
        AppCommands::run(QStringLiteral("FileCheckForUpdates"));
        waitForCheck();
        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("The check for updates failed.")});
        QVERIFY(!UpdateWindow::existing());
    }

    // ---- update notice -----------------------------------------------------------------------

    void noticeWindow()
    {
        ScriptedServer server;
        QVERIFY(server.start());
        // The notes hold a web link, a link to a local file and a picture, one for each rule
        // checked further down.
        server.replies.insert(QStringLiteral("/qmupdate.php"),
                              {200, "<p>New <a href=\"https://quillmark.example/notes\">notes</a>"
                                    "<a href=\"file:///etc/passwd\">f</a><img src=\"http://127.0.0.1:1/x.png\"></p>"});
        useServer(server);
        UpdateCheck::DownloadURL = QStringLiteral("https://quillmark.example/download/");
        Preferences::checkForUpdatesAutomatically = true;
        // With the file removed, its mere existence later shows that the preferences were written.
        QFile::remove(Preferences::preferencesFilePath());
        // Opens the notice directly, without a version check before it.
        UpdateWindow::offer(QStringLiteral("4.2.0"));
        UpdateWindow* w = UpdateWindow::existing();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(w->size(), QSize(646, 470));
        QCOMPARE(w->minimumSize(), QSize(500, 400));
        QCOMPARE(w->windowTitle(), QStringLiteral("Quillmark Update Available"));
        QVERIFY(!w->ignoreButton()->isVisible());
        // The version text comes from the server, so it must be shown as it is and not be read as
        // markup.
        QCOMPARE(w->versionLabel()->textFormat(), Qt::PlainText);
        QTRY_VERIFY(w->notesBrowser()->toPlainText().contains(QStringLiteral("New notes")));
        // the check box follows the preference on activation and writes nothing then
        QVERIFY(w->checkAtLaunchCheckBox()->isChecked());
        QVERIFY(!QFile::exists(Preferences::preferencesFilePath()));
        // a user change writes the preferences at once
        QTest::mouseClick(w->checkAtLaunchCheckBox(), Qt::LeftButton, {}, QPoint(8, w->checkAtLaunchCheckBox()->height() / 2));
        QVERIFY(!w->checkAtLaunchCheckBox()->isChecked());
        QVERIFY(!Preferences::checkForUpdatesAutomatically);
        QVERIFY(QString::fromUtf8(readFile(Preferences::preferencesFilePath()))
                    .contains(QStringLiteral("<ModPrefs.AutoCheckForUpdates>false<ModPrefs.AutoCheckForUpdates>")));
        // Removed again, so that the next check can tell whether a mere activation writes the
        // file.
        QFile::remove(Preferences::preferencesFilePath());
        Preferences::checkForUpdatesAutomatically = true; // changed elsewhere meanwhile
        // Called directly, because the window is already active and would get no new activation.
        w->onActivated();
        QVERIFY(w->checkAtLaunchCheckBox()->isChecked());
        QVERIFY(!QFile::exists(Preferences::preferencesFilePath()));

        // links: only web addresses open, through the opener
        emit w->notesBrowser()->anchorClicked(QUrl(QStringLiteral("https://quillmark.example/notes")));
        emit w->notesBrowser()->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
        // One entry for two clicked links: the file address was dropped.
        QCOMPARE(TestEnv::urlOpener().opened, QStringList{QStringLiteral("https://quillmark.example/notes")});
        // A picture named in the notes yields no data, so showing the notes does not fetch it.
        QVERIFY(w->notesBrowser()->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://127.0.0.1:1/x.png")))
                    .isNull());

        // growing the window: the notes and buttons keep to the right and bottom edges
        w->resize(846, 570);
        // In a window of 846 by 570 the notes end at 20 + 804 = 824, which leaves 22 on the right,
        // and at 90 + 434 = 524, which leaves 46 below. The Download button ends at 705 + 119 =
        // 824 too.
        QCOMPARE(w->notesBrowser()->geometry(), QRect(20, 90, 804, 434));
        QCOMPARE(w->downloadButton()->geometry(), QRect(705, 538, 119, 18));
        QCOMPARE(w->checkAtLaunchCheckBox()->geometry().topLeft(), QPoint(20, 536));
        // A lower limit, not an exact width, as the text of the check box may need more room.
        QVERIFY(w->checkAtLaunchCheckBox()->width() >= 193);
        QCOMPARE(w->iconView()->geometry(), QRect(20, 14, 64, 64));

        // a second offer refills the same window
        UpdateWindow::offer(QStringLiteral("4.3"));
        QCOMPARE(UpdateWindow::existing(), w);
        QCOMPARE(w->versionLabel()->text(), QStringLiteral("Quillmark 4.3"));

        // Escape does nothing; Return presses Download, which opens the page and closes
        QPointer<UpdateWindow> guard(w);
        w->activateWindow();
        // The notes would normally take keys for themselves; from here Return must still reach the
        // Download button and Escape must do nothing.
        w->notesBrowser()->setFocus(); // first in the focus chain
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
        QVERIFY(w->isVisible());
        TestEnv::urlOpener().opened.clear();
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        QCOMPARE(TestEnv::urlOpener().opened, QStringList{UpdateCheck::DownloadURL});
        // The window has closed itself and its deletion is pending; this carries it out so that
        // the guard can be checked.
        flushDeletes();
        QVERIFY(!guard);
    }

    void noticeNotesFailureAndLater()
    {
        ScriptedServer server;
        QVERIFY(server.start());
        useServer(server); // the notes are not found (404)
        // The failure shows up in the window's own text; the notice with the version stays usable.
        UpdateWindow::offer(QStringLiteral("4.2.0"));
        UpdateWindow* w = UpdateWindow::existing();
        QTRY_COMPARE(w->notesBrowser()->toPlainText(), QStringLiteral("The release notes could not be loaded."));
        QPointer<UpdateWindow> guard(w);
        // Later closes the window as Download does, but opens no page.
        w->laterButton()->click();
        flushDeletes();
        QVERIFY(!guard);
        QVERIFY(TestEnv::urlOpener().opened.isEmpty());
    }

    // ---- about box ---------------------------------------------------------------------------

    void aboutLines_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("line");
        // A plain version number is put into a sentence; a nightly build's version is shown as it
        // stands, without the words around it.
        QTest::newRow("release") << "4.1.1" << "version 4.1.1 (64-bit)";
        QTest::newRow("nightly build") << "4.2NB7" << "4.2NB7";
    }
    void aboutLines()
    {
        QFETCH(QString, version);
        QFETCH(QString, line);
        // Set before the command runs, since the box is opened with this version on it.
        App().versionText = version;
        QVERIFY(!AppCommands::run(QStringLiteral("FileAboutQuillmark")));
        AboutWindow* w = AboutWindow::existing();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(w->size(), QSize(350, 316));
        // Equal limits mean that the box cannot be resized.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(w->versionLabel()->text(), line);
        QCOMPARE(w->buildLabel()->text(), QStringLiteral("\nBuild 2182 (64-bit)"));
        QCOMPARE(w->nameLabel()->text(), QStringLiteral("Quillmark"));
        QCOMPARE(w->makerLabel()->text(), QStringLiteral("Brimsel Software"));
        QCOMPARE(w->webLink()->geometry(), QRect(105, 236, 16, 16));
        QCOMPARE(w->webLink()->toolTip(), QStringLiteral("View this website in your default browser"));
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        // Centred on the whole screen, without allowing for panels, as geometry() includes the
        // area they cover.
        QCOMPARE(w->pos(), LocalizedWindow::centredPosition(screen, QSize(350, 316)));
        AppCommands::run(QStringLiteral("FileAboutQuillmark"));
        // A second command brings back the open box and makes no new one.
        QCOMPARE(AboutWindow::existing(), w);
        QCOMPARE(InterfacePictures::picture(QStringLiteral("icon_128x128")).size(), QSize(128, 128));
        QCOMPARE(InterfacePictures::picture(QStringLiteral("icon_128x128@2x")).size(), QSize(256, 256));
        QCOMPARE(InterfacePictures::picture(QStringLiteral("I8Arrow")).size(), QSize(16, 16));
        // the pointing hand over the arrow only
        QEnterEvent enter(QPointF(8, 8), QPointF(8, 8), QPointF(8, 8));
        // The events are sent by hand, so the test does not depend on where the real pointer is.
        QApplication::sendEvent(w->webLink(), &enter);
        QCOMPARE(w->webLink()->cursor().shape(), Qt::PointingHandCursor);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w->webLink(), &leave);
        QCOMPARE(w->webLink()->cursor().shape(), Qt::ArrowCursor);
    }

    void aboutKeysAndLink()
    {
        // Set before the box opens; without an address the link is not shown, as noAddressesSet()
        // checks.
        UpdateCheck::WebSiteURL = QStringLiteral("https://quillmark.example/");
        AppCommands::run(QStringLiteral("FileAboutQuillmark"));
        QPointer<AboutWindow> w = AboutWindow::existing();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_W);           // W alone leaves it open (the box has no focus widget)
        // Ctrl+Q must not close the box either.
        QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(w && w->isVisible());
        // a click on the maker's name does nothing; a press on the arrow released outside opens the site
        QTest::mouseClick(w->makerLabel(), Qt::LeftButton);
        QVERIFY(TestEnv::urlOpener().opened.isEmpty());
        WebLinkView* arrow = w->webLink();
        QTest::mousePress(arrow, Qt::LeftButton, {}, QPoint(8, 8));
        // Released far outside the arrow, unlike a button, which would take this as a change of
        // mind. The site is opened once.
        QTest::mouseRelease(arrow, Qt::LeftButton, {}, QPoint(200, -100));
        QCOMPARE(TestEnv::urlOpener().opened, QStringList{UpdateCheck::WebSiteURL});
        // Shift held together with Ctrl+W makes no difference.
        QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        flushDeletes();
        QVERIFY(!w);
    }

    // Escape closes the box, as Ctrl+W and the close box do (the box has no focus widget: the
    // key goes to the window itself).
    void aboutClosesOnEscape()
    {
        AppCommands::run(QStringLiteral("FileAboutQuillmark"));
        QPointer<AboutWindow> w = AboutWindow::existing();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Secures the premise: the key has no focus widget to go to, so the window itself must
        // handle Escape.
        QVERIFY(!QApplication::focusWidget());
        QTest::keyClick(w, Qt::Key_Escape);
        flushDeletes();
        QVERIFY(!w);
    }

    // With no addresses set (none is built in), the about box shows no link and Check for
    // Updates says that none is set, sending nothing.
    void noAddressesSet()
    {
        UpdateCheck::WebSiteURL.clear();
        UpdateCheck::ServiceURL.clear();
        AppCommands::run(QStringLiteral("FileAboutQuillmark"));
        QPointer<AboutWindow> w = AboutWindow::existing();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QVERIFY(!w->webLink()->isVisible());
        w->close();
        flushDeletes();
        // Forgets what the about box may have left in the prompter, so that the first entry below
        // is that of the check.
        TestEnv::prompter().reset();
        // Sets the flag by hand and calls the check directly, in the way of a manual check;
        // without the flag the failure would be silent.
        Globals::isManualUpdateCheck = true;
        Globals::checkForUpdates();
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("The check for updates failed."));
        // The explanation names the setting to fill in, which tells this case from a failed
        // connection with the same message.
        QVERIFY(TestEnv::prompter().asked.at(0).explanation.contains(QStringLiteral("UpdateCheckAddress")));
        QVERIFY(!UpdateCheck::isPending());
    }
};

// The class is declared in a .cpp file, so the meta-object code made for its Q_OBJECT has to be
// included at the end, after the class is complete.
QM_TEST_MAIN(TestExport)
#include "tst_export.moc"
