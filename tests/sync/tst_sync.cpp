// The Brackenwell sync: the reply framing and payload readers, the requests a scripted peer
// receives, the same-user check, the review window's lists and marks, and the writing of
// reviewed items, invoices and currencies (all or nothing).
#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "app/AppCommands.h"
#include "app/CompanyFile.h"
#include "company/CompanySettingsWindows.h"
#include "company/CompanySettingsWindow.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedPushButton.h"
#include "controls/AlternatingListBox.h"
#include "model/Globals.h"
#include "model/CompanySettings.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "platform/Db.h"
#include "sync/SyncImport.h"
#include "sync/SyncLookups.h"
#include "sync/SyncProtocol.h"
#include "sync/SyncConnection.h"
#include "sync/SyncWindows.h"
#include "sync/SyncWaitingDialog.h"
#include "sync/SyncReviewWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QThreadPool>
#include <QtTest>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Fixture;
using SyncProtocol::Reply;
using SyncProtocol::ReplyFramer;

namespace {

// Frames a reply as separator, kind, separator, payload, separator. Two replies joined with +
// therefore have two separators side by side: a reader that took the closing one for the opening
// of the next reply would read an empty kind.
QByteArray reply(const char* kind, const QByteArray& payload)
{
    return QByteArray("<BRKDO>") + kind + "<BRKDO>" + payload + "<BRKDO>";
}

// Wraps the fields of item n in the same numbered marker at both ends. Callers number the items
// from 0 without gaps, as the record reader counts up from 0.
QString debtItem(int n, const QString& fields)
{
    const QString m = QStringLiteral("<POSSIBLTRANSACTIONITEM%1>").arg(n);
    return m + fields + m;
}

// Puts the value between two copies of one tag; there is no separate closing form. An empty value
// still yields the two tags, which is not the same as leaving the field out.
QString tagged(const char* tag, const QString& value)
{
    const QString t = QStringLiteral("</%1/>").arg(QLatin1String(tag));
    return t + value + t;
}

// A peer listening on a temporary path: records what arrives and answers from a script.
struct ScriptedPeer {
    QLocalServer server;
    // Null until a connection is accepted, and null again once that socket is deleted; a further
    // connection replaces it.
    QPointer<QLocalSocket> client;
    QByteArray received;

    ScriptedPeer()
    {
        const QString path = TestEnv::newPath(QStringLiteral(".sock"));
        QLocalServer::removeServer(path);
        server.setSocketOptions(QLocalServer::UserAccessOption);
        if (!server.listen(path))
            qFatal("cannot listen");
        // The socket path is a static of SyncConnection, so the peer has to exist before the
        // request that should reach it, and a test that wants another path sets it after this
        // constructor has run.
        SyncConnection::SocketPath = server.fullServerName();
        // Both handlers run from the event loop of the test's own thread, so it takes a wait such
        // as waitFor() or qWait() for bytes to be received.
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this] {
            client = server.nextPendingConnection();
            QObject::connect(client, &QLocalSocket::readyRead, client, [this] { received += client->readAll(); });
        });
    }
    bool waitFor(const QByteArray& part, int ms = 3000)
    {
        // Searches all the bytes received so far, so a text that came with an earlier request
        // matches at once. Tests that wait for the same request twice count its occurrences or
        // clear received first.
        return QTest::qWaitFor([&] { return received.contains(part); }, ms);
    }
    void send(const QByteArray& bytes)
    {
        // The connection may still be on its way. A failed QVERIFY here leaves send() alone: the
        // test is marked as failed, but the caller goes on to its next line.
        QVERIFY(QTest::qWaitFor([&] { return client != nullptr; }, 3000));
        client->write(bytes);
        client->flush();
    }
};

qint64 setting(const char* name, const QVariant& v)
{
    Globals::saveCompanySetting(QString::fromLatin1(name), v);
    return 0;
}

// Reads the reply under review and waits until its rows are listed.
bool parse(SyncReviewWindow* w)
{
    // The call may return before the rows are listed, so the lists are read after isParsing() has
    // turned false.
    w->parsePayload();
    return QTest::qWaitFor([w] { return !w->isParsing(); }, 5000);
}

// OK's write: started, then ended (the window is disabled meanwhile), leaving no group open
// (a balance worker may hold its own short group a moment longer).
bool imported(SyncReviewWindow* w)
{
    if (!w->startImport())
        return false;
    // The window may be deleted once its write has ended, so it is watched through a guarded
    // pointer and a null counts as ended. True says that the write is over, not that it stored
    // anything: after a failed write the window is still there with isWriting() false.
    QPointer<SyncReviewWindow> p(w);
    return QTest::qWaitFor([p] { return !p || !p->isWriting(); }, 10000) &&
           QTest::qWaitFor([] { return Db::WriteGroup::openDepth() == 0; }, 5000);
}

// A write of received items (invoices) has ended.
bool writesDone()
{
    return QTest::qWaitFor([] { return !SyncImport::WriteGate::instance().busy(); }, 10000);
}

QString lastTime() { return companySetting(QStringLiteral("BRKSYNClasttime"), "SettingStringValue").toString(); }

} // namespace

// Runs each test against a new company file with the prompter emptied, so a test may rely on asked
// holding its own messages. Tests come in at different depths: through a ScriptedPeer and the
// request hooks, through a payload put straight into the review window, or through the functions
// that read and write received items. A function ending in _data fills the table of rows for the
// test of the same name.
class TestSync : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The file comes first because the currency table is then loaded from it. The limits and
        // the expected user are statics that tests change; they are set back before each test, so
        // one that stops half-way leaves nothing to the next.
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        CurrencyRates::reset();
        CurrencyRates::loadCurrenciesFromCompany();
        SyncWindows::registerSyncWindows();
        SyncConnection::ExpectedUid = ::getuid();
        SyncConnection::ReplyTimeoutMs = 30000;
        SyncProtocol::ReplyFramer::MaxBytes = qsizetype(64) * 1024 * 1024;
    }
    void cleanup()
    {
        // The window and the connection go before the company file they work on. Deletions queued
        // with deleteLater() are then carried out by hand, since no event loop runs between here
        // and the closing of the file.
        if (auto* w = SyncReviewWindow::existing())
            delete w;
        SyncConnection::dropShared();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TestEnv::closeCompany();
    }

    // ---- framing ---------------------------------------------------------------------------
    void framing_data()
    {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QStringList>("kinds");   // kind=payload of each reply, in order
        QTest::addColumn<bool>("midReply");
        const QByteArray a = reply("CURRENCIES", "x1"), b = reply("02-DEBTS", "x2"), c = reply("EMPLOYEES", "x3");
        QList<QByteArray> bytes;
        for (char ch : a + b)
            bytes.append(QByteArray(1, ch));
        QTest::newRow("one byte per read") << bytes << QStringList{"CURRENCIES=x1", "02-DEBTS=x2"} << false;
        QTest::newRow("three in one read") << QList<QByteArray>{a + b + c}
                                           << QStringList{"CURRENCIES=x1", "02-DEBTS=x2", "EMPLOYEES=x3"} << false;
        // The first read ends inside a separator. The framer must keep that beginning: dropped
        // together with the garbage, it would leave the next read starting in the middle of a
        // separator, and the reply would be lost.
        QTest::newRow("text before the first separator")
            << QList<QByteArray>{"garbage<BRK", "DO>K<BRKDO>p<BRKDO>"} << QStringList{"K=p"} << false;
        // An empty payload puts two separators side by side and still makes a reply; a reader that
        // skipped empty pieces would take the next reply's kind for this one's payload.
        QTest::newRow("empty payload then a reply")
            << QList<QByteArray>{reply("CURRENCIES", "") + reply("EMPLOYEES", "e")}
            << QStringList{"CURRENCIES=", "EMPLOYEES=e"} << false;
        QTest::newRow("second reply held back until whole")
            << QList<QByteArray>{a + "<BRKDO>02-DEBTS<BRKDO>half"} << QStringList{"CURRENCIES=x1"} << true;
        // The two bytes form one character. Decoding each read by itself would report bad text or
        // yield two broken characters, though the reply as a whole is in order.
        QTest::newRow("multi-byte text split between reads")
            << QList<QByteArray>{QByteArray("<BRKDO>K<BRKDO>\xC3"), QByteArray("\xA9<BRKDO>")}
            << QStringList{QString::fromUtf8("K=\xC3\xA9")} << false;
        {
            // a long reply read in odd slices: characters of two, three and four bytes and the
            // separator itself are cut between reads; the reply after it still counts
            QByteArray payload;
            // One round is 15 bytes: characters of 1, 2, 3 and 4 bytes and the first 5 of the
            // separator's 7 bytes. Slices of 4093 bytes move the cut by 13 places within a round
            // (4093 = 272 * 15 + 13), and as 13 and 15 share no factor, 15 cuts in a row fall on
            // 15 different places. The last round ends right before the real separator, so a near
            // miss is followed at once by a match.
            while (payload.size() < 3 * 1024 * 1024 / 2)
                payload += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80<BRKD";
            const QByteArray all = reply("02-DEBTS", payload) + reply("L", "\xC3\xA9");
            QList<QByteArray> slices;
            for (qsizetype at = 0; at < all.size(); at += 4093)
                slices.append(all.mid(at, 4093));
            QTest::newRow("long reply in slices")
                << slices << QStringList{"02-DEBTS=" + QString::fromUtf8(payload), QString::fromUtf8("L=\xC3\xA9")}
                << false;
        }
    }
    void framing()
    {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QStringList, kinds);
        QFETCH(bool, midReply);
        // One framer takes all the reads of a row, since what is left over from one read belongs
        // to the next. Replies are appended to out, so their order over all reads can be compared
        // in one go.
        ReplyFramer f;
        QVector<Reply> out;
        for (const QByteArray& r : reads)
            QCOMPARE(f.feed(r, out), ReplyFramer::Error::None);
        QStringList got;
        for (const Reply& r : out)
            got << r.kind + QLatin1Char('=') + r.payload;
        QCOMPARE(got, kinds);
        QCOMPARE(f.midReply(), midReply);
    }

    void framingErrors()
    {
        // The same framer goes through all the parts below, so each part also shows that the error
        // before it left nothing behind: leftover bytes would spoil the next count or the next
        // kind.
        ReplyFramer f;
        QVector<Reply> out;
        // The bytes FF and FE occur nowhere in UTF-8, so the first payload cannot be decoded. The
        // error is returned although the reply after it was appended to out: a caller has to look
        // at both.
        QCOMPARE(f.feed(reply("K", "\xFF\xFE") + reply("L", "ok"), out), ReplyFramer::Error::BadText);
        QCOMPARE(out.size(), 1); // the unreadable reply is dropped, the next still counts
        QCOMPARE(out[0].kind, QStringLiteral("L"));
        ReplyFramer::MaxBytes = 100;
        out.clear();
        QCOMPARE(f.feed("<BRKDO>K<BRKDO>" + QByteArray(200, 'a'), out), ReplyFramer::Error::TooLarge);
        QVERIFY(out.isEmpty());
        QVERIFY(!f.midReply());

        // the limit counts what a reply already read and decoded
        ReplyFramer::MaxBytes = 100;
        out.clear();
        // Neither piece reaches 100 bytes, but the 60 held from the first read and the 60 of the
        // second make 120. A limit checked against each read alone would let a reply grow without
        // end.
        QCOMPARE(f.feed("<BRKDO>K<BRKDO>" + QByteArray(60, 'a'), out), ReplyFramer::Error::None);
        QCOMPARE(f.feed(QByteArray(60, 'a'), out), ReplyFramer::Error::TooLarge);
        QVERIFY(!f.midReply());

        // bad text early in a long reply read in slices drops that reply only
        ReplyFramer::MaxBytes = qsizetype(64) * 1024 * 1024;
        const QByteArray all = reply("K", "\xFF" + QByteArray(2 * 1024 * 1024, 'a')) + reply("L", "ok");
        ReplyFramer::Error last = ReplyFramer::Error::None;
        // Slices of 64 KiB cut the 2 MiB payload into more than 30 reads. The error may come at
        // the bad byte or at the reply's end, so the loop keeps the last one seen instead of
        // expecting it at a fixed read.
        for (qsizetype at = 0; at < all.size(); at += 65536) {
            const ReplyFramer::Error e = f.feed(all.mid(at, 65536), out);
            if (e != ReplyFramer::Error::None)
                last = e;
        }
        QCOMPARE(last, ReplyFramer::Error::BadText);
        // After the bad byte the rest of that payload has to be skipped up to its closing
        // separator, or its text would be taken for a kind.
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].kind, QStringLiteral("L"));
    }

    // ---- payload readers ---------------------------------------------------------------------
    void records()
    {
        // out of order, 1 is no prefix of 10, record 2 without closing marker ends at record 3's
        QString payload;
        for (int i : {3, 1, 0, 10, 4, 5, 6, 7, 8, 9})
            payload += QStringLiteral("<X%1>r%1<X%1>").arg(i);
        // Puts record 2 after record 3 and gives it no closing marker; the next marker in the text
        // is that of record 1, and there record 2 ends. The payload now holds the numbers 0 to 10,
        // hence 11 records.
        payload.replace(QStringLiteral("<X3>r3<X3>"), QStringLiteral("<X3>r3<X3><X2>r2open"));
        const SyncProtocol::RecordIndex idx(payload, QStringLiteral("<X"));
        QCOMPARE(idx.count(), 11);
        QCOMPARE(idx.record(10).toString(), QStringLiteral("r10"));
        QCOMPARE(idx.record(1).toString(), QStringLiteral("r1"));
        QCOMPARE(idx.record(2).toString(), QStringLiteral("r2open"));
        // Counting starts at record 0 and needs it written as a plain 0: a payload that begins
        // with 1 has no records, and 00 is not taken for 0.
        QCOMPARE(SyncProtocol::RecordIndex(QStringLiteral("<X1>a<X1>"), QStringLiteral("<X")).count(), 0);
        QCOMPARE(SyncProtocol::RecordIndex(QStringLiteral("<X00>a<X00>"), QStringLiteral("<X")).count(), 0);
        // A field whose closing tag is absent runs to the end of the text; a field that is not
        // there at all reads as empty.
        QCOMPARE(SyncProtocol::field(u"</A/>one", QStringLiteral("</A/>")), QStringLiteral("one"));
        QCOMPARE(SyncProtocol::field(u"x", QStringLiteral("</A/>")), QString());
    }

    void numbersAndDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("value");
        QTest::newRow("decimal") << "1500.5" << true << 1500.5;
        QTest::newRow("negative") << "-20" << true << -20.0;
        QTest::newRow("comma") << "1500,5" << false << 0.0;
        QTest::newRow("group separator") << "1,500.5" << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("overflow") << "1e999" << false << 0.0;
        QTest::newRow("nan") << "NaN" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
    }
    void numbersAndDates()
    {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(double, value);
        // Under a German default locale the comma is the decimal sign and the point groups digits.
        // The rows expect 1500.5 to read and 1500,5 to fail all the same, so the reader must not
        // go by the default locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        double v = 0;
        QCOMPARE(SyncProtocol::readNumber(text, v), reads);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        if (reads)
            QCOMPARE(v, value);
        QDate d;
        QVERIFY(SyncProtocol::readDate(QStringLiteral("2014-03-09"), d));
        QCOMPARE(d, QDate(2014, 3, 9));
        // Month 13 has the right shape but names no day; the text after it names a real day but
        // lacks the leading zeros. Both are refused.
        QVERIFY(!SyncProtocol::readDate(QStringLiteral("2014-13-45"), d));
        QVERIFY(!SyncProtocol::readDate(QStringLiteral("2014-3-9"), d));
    }

    // Received amounts and dates are held to the limits of typed ones; an item outside them
    // cannot be imported.
    void receivedRanges_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("readable");
        QTest::newRow("largest amount") << "999999999.99" << "2026-01-01" << true;
        // An empty date is no error, since an item may come without one. A date that is given must
        // lie in the years 1900 to 2199, both included.
        QTest::newRow("largest negative amount") << "-999999999.99" << "" << true;
        QTest::newRow("one cent over") << "1000000000.00" << "2026-01-01" << false;
        QTest::newRow("huge") << "1e300" << "2026-01-01" << false;
        QTest::newRow("first year") << "1" << "1900-01-01" << true;
        QTest::newRow("last year") << "1" << "2199-12-31" << true;
        QTest::newRow("before the first year") << "1" << "1899-12-31" << false;
        QTest::newRow("after the last year") << "1" << "2200-01-01" << false;
        QTest::newRow("year 0") << "1" << "0000-01-01" << false;
    }
    void receivedRanges()
    {
        QFETCH(QString, amount);
        QFETCH(QString, date);
        QFETCH(bool, readable);
        const QString fields = tagged("ID", "D1") + tagged("AMOUNT", amount) + tagged("SQLDATE", date);
        QCOMPARE(SyncProtocol::readTransferItem(fields).readable, readable);
        // The same texts go through two readers, that of a review item and that of an invoice,
        // with one expectation for both: a limit changed in one of them shows here.
        SyncProtocol::SyncInvoice inv;
        inv.id = QStringLiteral("I1");
        inv.amountText = amount;
        inv.dateFromText = date;
        double a = 0, rate = 0;
        QDate from, paid;
        bool hasRate = false;
        QCOMPARE(inv.read(a, from, paid, hasRate, rate), readable);
    }

    // Received amounts and exchange rates are held to the limits of typed ones: amounts rounded
    // to cents, none that rounds to 0, rates above 0 and at most 1,000,000,000,000, and the
    // amount converted into the default currency within the amount limit. What is beyond them
    // is listed as unreadable and written neither from the review nor as an invoice.
    void receivedRatesAndAmounts_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("itemRate");
        QTest::addColumn<bool>("booked");
        QTest::addColumn<double>("storedAmount");
        QTest::addColumn<double>("storedRate");
        // Without a rate of its own an item takes the one of the currency table, which the test
        // sets to 1 for CU-1, 2 for CU-2 and 1e15 for CU-3; without a currency it takes the
        // default, CU-1.
        QTest::newRow("plain") << "10" << "CU-2" << "" << true << 10.0 << 2.0;
        // 10.125 and 0.125 have exact binary forms, so this row and the next are true halves: they
        // round away from zero, to 10.13 and to -0.13.
        QTest::newRow("rounded to cents") << "10.125" << "" << "" << true << 10.13 << 1.0;
        QTest::newRow("negative rounded") << "-0.125" << "" << "" << true << -0.13 << 1.0;
        QTest::newRow("own rate") << "10" << "CU-2" << "2.5" << true << 10.0 << 2.5;
        // The rate itself is at the limit and would pass; the item is refused because 0.001 rounds
        // to 0.00.
        QTest::newRow("largest rate") << "0.001" << "CU-2" << "1000000000000" << false << 0.0 << 0.0;
        QTest::newRow("zero") << "0" << "" << "" << false << 0.0 << 0.0;
        QTest::newRow("minus zero") << "-0" << "" << "" << false << 0.0 << 0.0;
        QTest::newRow("tiny") << "1e-300" << "" << "" << false << 0.0 << 0.0;
        QTest::newRow("below a cent") << "0.004" << "" << "" << false << 0.0 << 0.0;
        QTest::newRow("rate 1e300") << "10" << "CU-2" << "1e300" << false << 0.0 << 0.0;
        QTest::newRow("rate over the limit") << "10" << "CU-2" << "1000000000001" << false << 0.0 << 0.0;
        QTest::newRow("rate zero") << "10" << "CU-2" << "0" << false << 0.0 << 0.0;
        QTest::newRow("rate negative") << "10" << "CU-2" << "-2" << false << 0.0 << 0.0;
        // The amount is within the limit as it stands, but 999,999,999.99 at the table rate 2 is
        // 1,999,999,999.98 in the default currency. Likewise 600,000,000 at 1.7 makes
        // 1,020,000,000 and is refused, while at 1.5 it makes 900,000,000 and is booked.
        QTest::newRow("converted over the limit") << "999999999.99" << "CU-2" << "" << false << 0.0 << 0.0;
        QTest::newRow("converted at own rate over the limit") << "600000000" << "CU-2" << "1.7" << false << 0.0 << 0.0;
        QTest::newRow("converted within the limit") << "600000000" << "CU-2" << "1.5" << true << 6e8 << 1.5;
        // The table can hold a rate above the limit of 1e12, so the limit has to apply when an
        // item is converted, not just when a rate is entered.
        QTest::newRow("table rate stored before the limit") << "10" << "CU-3" << "" << false << 0.0 << 0.0;
    }
    void receivedRatesAndAmounts()
    {
        QFETCH(QString, amount);
        QFETCH(QString, currency);
        QFETCH(QString, itemRate);
        QFETCH(bool, booked);
        QFETCH(double, storedAmount);
        QFETCH(double, storedRate);
        // Each row begins with the currency's ID, its sign, its code and its rate as text; the
        // rate stands at position 3, where other tests read it back.
        CurrencyRates::setCurrencies({{QStringLiteral("CU-1"), QStringLiteral("$"), QStringLiteral("USD"),
                                       QStringLiteral("1"), {}, {}, {}},
                                      {QStringLiteral("CU-2"), QStringLiteral("E"), QStringLiteral("EUR"),
                                       QStringLiteral("2"), {}, {}, {}},
                                      {QStringLiteral("CU-3"), QStringLiteral("X"), QStringLiteral("XXX"),
                                       ValueText::storedNumberText(1e15), {}, {}, {}}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1"));
        const qint64 bank = addAccount(QStringLiteral("Checking"), 0);
        // An item's DEBTTYPE is matched with the BrackenwellID of an account, so T1 leads to
        // Design. The invoice further down carries no type and falls back on the default income
        // account, here the same one.
        const qint64 income = addAccount(QStringLiteral("Design"), 3, {{"BrackenwellID", "T1"}});
        setting("BRKSYNCdefaultbank", double(bank));
        setting("BRKSYNCdefaultincome", double(income));
        const QString fields = tagged("AMOUNT", amount) + tagged("CURRENCY", currency) +
                               (itemRate.isEmpty() ? QString() : tagged("ITEMEXCHANGE", itemRate));

        // A debt in the review, then written.
        auto* w = SyncReviewWindow::instance();
        // The two numbers choose how the payload is read: import mode 2 lists debts with data type
        // 1 and payments with 2, while mode -1 lists debt and credit types with 1 and people with
        // 2.
        w->importMode = 2;
        w->dataType = 1;
        w->payload = debtItem(0, tagged("ID", "D1") + tagged("DEBTTYPE", "T1") + fields);
        QVERIFY(parse(w));
        QCOMPARE(w->transferList->cellText(0, 5), booked ? QStringLiteral("First Import") : QStringLiteral("Cannot Be Read"));
        // Calls the writer directly, past the marks of the review, so the writer has to apply the
        // limits itself. A refused item is no failure of the write: out.ok stays true and the item
        // is missing from the count.
        const SyncImport::TransferOutcome out = SyncImport::writeTransfers(
            {{SyncProtocol::readTransferItem(tagged("ID", "D1") + fields), income, 1}}, bank, TestEnv::clock().now(),
            TestEnv::clock().now());
        QVERIFY(out.ok);
        QCOMPARE(out.written, booked ? 1 : 0);

        // The same as an invoice.
        SyncConnection s;
        s.importInvoices(tagged("ID", "I1") + fields, QStringLiteral("03"));
        QVERIFY(writesDone());
        QCOMPARE(TestEnv::prompter().lastMessage().contains(QStringLiteral("1 invoice could not be read")), !booked);
        // One ID was written as a review item and the other as an invoice; both must store the
        // same amount and rate, or nothing.
        for (const char* id : {"D1", "I1"}) {
            const QVariantList key{QString::fromLatin1(id)};
            QCOMPARE(count("SELECT COUNT(*) FROM Transactions WHERE BrackenwellID = ?", key), qint64(booked ? 1 : 0));
            if (!booked)
                continue;
            QCOMPARE(value("SELECT Amount FROM Transactions WHERE BrackenwellID = ?", key).toDouble(), storedAmount);
            QCOMPARE(value("SELECT ExchangeRate FROM Transactions WHERE BrackenwellID = ?", key).toDouble(), storedRate);
        }
        CurrencyRates::reset();
    }

    // ---- requests to a scripted peer -------------------------------------------------------
    void requestBytes_data()
    {
        // The request names begin with a mode. Mode 01 asks for a list and sends 00001 with the
        // bare kind; 02 and 04 send 00002 with mode, kind and a starting time joined by three
        // dashes, where all takes the place of a time.
        QTest::addColumn<QString>("request");
        QTest::addColumn<qint64>("rateSource");
        QTest::addColumn<QString>("lastTime");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("list") << "01-EMPLOYEES" << qint64(0) << "" << false
                              << QByteArray("<QMKDO>00001<QMKDO>EMPLOYEES<QMKDO>");
        QTest::newRow("debts, never imported") << "02-DEBTS" << qint64(0) << "NONE" << false
                                               << QByteArray("<QMKDO>00002<QMKDO>02---DEBTS---all<QMKDO>");
        QTest::newRow("payments since last time")
            << "02-PAYMENTS" << qint64(0) << "2026-01-10 08:00:00" << false
            << QByteArray("<QMKDO>00002<QMKDO>02---PAYMENTS---2026-01-10 08:00:00<QMKDO>");
        QTest::newRow("debts, all asked for") << "02-DEBTS" << qint64(0) << "2026-01-10 08:00:00" << true
                                              << QByteArray("<QMKDO>00002<QMKDO>02---DEBTS---all<QMKDO>");
        // With Brackenwell as the rate source the currencies are asked for ahead of the items. The
        // invoices are then asked for with all, although a last time is set and the flag is off.
        QTest::newRow("invoices with Brackenwell rates")
            << "04-INVOICES" << qint64(1) << "2026-01-10 08:00:00" << false
            << QByteArray("<QMKDO>00001<QMKDO>CURRENCIES<QMKDO><QMKDO>00002<QMKDO>04---INVOICES---all<QMKDO>");
    }
    void requestBytes()
    {
        QFETCH(QString, request);
        QFETCH(qint64, rateSource);
        QFETCH(QString, lastTime);
        QFETCH(bool, all);
        QFETCH(QByteArray, expected);
        ScriptedPeer peer;
        CurrencyRates::setRateSource(rateSource);
        if (!lastTime.isEmpty())
            setting("BRKSYNClasttime", lastTime);
        SyncConnection* s = SyncConnection::ensureShared();
        s->nextAsksForAll = all;
        s->sendRequest(request, false);
        QVERIFY(peer.waitFor(expected));
        // The wait ends as soon as the expected bytes are contained; the comparison then shows
        // that nothing came before or after them.
        QCOMPARE(peer.received, expected);
        // The flag counts for one request and is taken back by it; otherwise the next request
        // would fetch everything again.
        QVERIFY(!s->nextAsksForAll);
        QVERIFY(TestEnv::prompter().asked.isEmpty());
    }

    void requestsWhileConnectingAreQueued()
    {
        ScriptedPeer peer;
        // The two calls follow each other without a turn of the event loop, so the peer has not
        // accepted anything when the second is made. The requests must still come out whole and in
        // the order of the calls.
        AppCommands::hooks().brackenwellRequest(QStringLiteral("01-DEBTCREDITTYPES"));
        AppCommands::hooks().brackenwellRequestFromSettings(QStringLiteral("01-EMPLOYEES"));
        QVERIFY(peer.waitFor("EMPLOYEES<QMKDO>"));
        QCOMPARE(peer.received,
                 QByteArray("<QMKDO>00001<QMKDO>DEBTCREDITTYPES<QMKDO><QMKDO>00001<QMKDO>EMPLOYEES<QMKDO>"));
        // the types reply keeps the flag of its own request, not of the latest one
        peer.send(reply("DEBTCREDITTYPES", "<DCTYPE0>Design//////////T1//////////0<DCTYPE0>"));
        QVERIFY(QTest::qWaitFor([] { return SyncReviewWindow::existing() != nullptr; }, 3000));
        auto* w = SyncReviewWindow::existing();
        // The second request came through the settings hook and the first did not. The reply
        // answers the first, so the flag must be false whatever the request made last would have
        // set.
        QVERIFY(!w->isForCompanySetup);
        QVERIFY(QTest::qWaitFor([w] { return !w->isParsing(); }, 3000));
        QCOMPARE(w->typeList->listCount(), 1);
    }

    // Each way the other side can fail names what happened, and nothing is stored.
    void brokenConnectionsShowTheMessage_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message"); // its beginning
        const QString notRunning = QStringLiteral("There was an error syncing with Brackenwell!");
        const QString silent = QStringLiteral("Brackenwell did not answer.");
        const QString closed = QStringLiteral("Brackenwell closed the connection before it answered.");
        const QString held = QStringLiteral("Another program holds the sync path ");
        QTest::newRow("close mid-reply") << "close" << closed;
        QTest::newRow("close right after the request") << "closeAtOnce" << closed;
        QTest::newRow("reply over the cap") << "cap" << notRunning;
        QTest::newRow("a reply that is no text") << "garbled" << QStringLiteral("Brackenwell sent a reply that could not be read.");
        QTest::newRow("reply stops half-way") << "timeout" << silent;
        QTest::newRow("silent after accepting") << "silent" << silent;
        QTest::newRow("socket of another user") << "uid" << held;
        QTest::newRow("a plain file at the path") << "file" << held;
        QTest::newRow("a link at the path") << "link" << held;
        QTest::newRow("nobody listening") << "none" << notRunning;
    }
    void brokenConnectionsShowTheMessage()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        CurrencyRates::setRateSource(1);
        const QString before = snapshot({"Transactions", "CompanySettings"});
        // The peer sets the socket path in its constructor, so the cases with a path of their own
        // replace it afterwards.
        ScriptedPeer peer;
        const QString path = peer.server.fullServerName();
        if (how == QLatin1String("none"))
            SyncConnection::SocketPath = TestEnv::newPath(QStringLiteral(".none"));
        if (how == QLatin1String("file") || how == QLatin1String("link")) {
            SyncConnection::SocketPath = TestEnv::newPath(QStringLiteral(".held"));
            if (how == QLatin1String("file")) {
                QFile f(SyncConnection::SocketPath);
                QVERIFY(f.open(QIODevice::WriteOnly));
            } else {
                // The link leads to the listening socket, which would answer if it were followed;
                // the path has to be a socket itself, not just lead to one.
                QVERIFY(QFile::link(path, SyncConnection::SocketPath)); // even to a socket of ours
            }
        }
        // The test runs under one user and its socket belongs to that user, so the expectation is
        // shifted by one instead: the peer's real user ID no longer fits.
        if (how == QLatin1String("uid"))
            SyncConnection::ExpectedUid = ::getuid() + 1;
        if (how == QLatin1String("cap"))
            SyncProtocol::ReplyFramer::MaxBytes = 1000;
        // 200 ms instead of the 30 s set in init(), so that a silence message, wanted or not,
        // comes within the time the test waits.
        if (how == QLatin1String("timeout") || how == QLatin1String("silent") || how == QLatin1String("garbled"))
            SyncConnection::ReplyTimeoutMs = 200;
        AppCommands::hooks().brackenwellRequest(QStringLiteral("01-CURRENCIES"));
        // In these cases the connection is accepted and the request arrives. In the others no
        // request gets through, and waiting for it would fail the test.
        if (how == QLatin1String("close") || how == QLatin1String("cap") || how == QLatin1String("timeout")
            || how == QLatin1String("closeAtOnce") || how == QLatin1String("silent") || how == QLatin1String("garbled")) {
            QVERIFY(peer.waitFor("CURRENCIES"));
            QVERIFY(SyncConnection::shared()->isWaiting());
            // The request is answered in one of four ways: too long, unreadable, not at all, or
            // with a complete record whose reply lacks the closing separator and so must not be
            // used.
            if (how == QLatin1String("cap"))
                peer.send("<BRKDO>CURRENCIES<BRKDO>" + QByteArray(2000, 'a'));
            else if (how == QLatin1String("garbled"))
                peer.send("<BRKDO>CURRENCIES<BRKDO>\xff\xfe\xc3<BRKDO>");
            else if (how != QLatin1String("closeAtOnce") && how != QLatin1String("silent"))
                peer.send("<BRKDO>CURRENCIES<BRKDO><CURRENCY0></ID/>CU-2<CURRENCY0>");
            if (how == QLatin1String("close") || how == QLatin1String("closeAtOnce")) {
                peer.client->flush();
                peer.client->disconnectFromServer();
            }
        }
        QVERIFY(QTest::qWaitFor([] { return !TestEnv::prompter().asked.isEmpty(); }, 3000));
        // One message: no second one (the silence time-out) follows.
        QTest::qWait(qMin(2 * SyncConnection::ReplyTimeoutMs, 500));
        // With the 200 ms limit the wait above is 400 ms, twice the silence allowed; with the 30 s
        // limit it is cut to 500 ms, which leaves room for a second message about the lost
        // connection.
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        QVERIFY2(TestEnv::prompter().lastMessage().startsWith(message), qPrintable(TestEnv::prompter().lastMessage()));
        if (message.startsWith(QStringLiteral("Another program")))
            QVERIFY(TestEnv::prompter().lastMessage().contains(SyncConnection::SocketPath)); // the path is named
        if (how == QLatin1String("uid") || how == QLatin1String("file") || how == QLatin1String("link"))
            QVERIFY(peer.received.isEmpty()); // nothing is written to a peer that is not ours
        QCOMPARE(snapshot({"Transactions", "CompanySettings"}), before);
        // no notice stays behind, and the next request starts over with a new syncer
        QVERIFY(!SyncConnection::shared()->isWaiting());
        QVERIFY(!SyncConnection::shared()->waitingNotice());
        QVERIFY(!SyncConnection::shared()->isConnected());
    }

    // From the request until its answer the user sees that Brackenwell is waited for, with a
    // Cancel that ends the wait without a message; what the peer sends later changes nothing.
    void waitingNoticeAndCancel()
    {
        ScriptedPeer peer;
        AppCommands::hooks().brackenwellRequest(QStringLiteral("01-DEBTCREDITTYPES"));
        QVERIFY(peer.waitFor("DEBTCREDITTYPES"));
        SyncConnection* s = SyncConnection::shared();
        // Held through a guarded pointer because an answer may hide the notice or delete it; the
        // waits below accept either.
        QPointer<SyncWaitingDialog> notice = s->waitingNotice();
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        // an answer that arrives closes the notice
        peer.send(reply("DEBTCREDITTYPES", "<DCTYPE0>Design//////////T1//////////0<DCTYPE0>"));
        QVERIFY(QTest::qWaitFor([&notice] { return !notice || !notice->isVisible(); }, 3000));
        QVERIFY(!s->isWaiting());
        QVERIFY(QTest::qWaitFor([] { return SyncReviewWindow::existing() != nullptr; }, 3000));
        // Removed so that the check at the end, that no review window exists, speaks for the
        // cancelled request.
        delete SyncReviewWindow::existing();

        // Cancel while the next answer is due
        AppCommands::hooks().brackenwellRequest(QStringLiteral("01-EMPLOYEES"));
        QVERIFY(peer.waitFor("EMPLOYEES"));
        notice = s->waitingNotice();
        QVERIFY(notice);
        // Cancel gives up the connection too, not just the notice. The 50 ms further down leave
        // time for a message or a window that should not come.
        notice->cancelButton->click();
        QVERIFY(!s->isWaiting());
        QVERIFY(!s->isConnected());
        QVERIFY(QTest::qWaitFor([&notice] { return !notice || !notice->isVisible(); }, 3000));
        QTest::qWait(50);
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QVERIFY(!SyncReviewWindow::existing());
    }

    // The time-out counts silence: a reply that keeps arriving, a piece at a time, is read
    // whole however long it takes (here many times the silence allowed).
    void slowReplyIsReadWhole()
    {
        ScriptedPeer peer;
        SyncConnection::ReplyTimeoutMs = 300;
        AppCommands::hooks().brackenwellRequest(QStringLiteral("01-DEBTCREDITTYPES"));
        QVERIFY(peer.waitFor("DEBTCREDITTYPES"));
        QByteArray all = "<BRKDO>DEBTCREDITTYPES<BRKDO>";
        for (int i = 0; i < 12; ++i)
            all += QStringLiteral("<DCTYPE%1>Type %1//////////T%1//////////0<DCTYPE%1>").arg(i).toUtf8();
        all += "<BRKDO>";
        QElapsedTimer clock;
        clock.start();
        // The reply is 608 bytes long, which makes 20 pieces of at most 31 bytes. One every 100 ms
        // takes about 2 s: each gap is a third of the 300 ms allowed, while the whole lasts longer
        // than the 1.5 s checked below.
        const qsizetype piece = all.size() / 20 + 1;
        for (qsizetype at = 0; at < all.size(); at += piece) {
            peer.send(all.mid(at, piece));
            QTest::qWait(100);
        }
        QVERIFY(clock.elapsed() > 5 * SyncConnection::ReplyTimeoutMs);
        QVERIFY(QTest::qWaitFor([] { return SyncReviewWindow::existing() != nullptr; }, 3000));
        auto* w = SyncReviewWindow::existing();
        QVERIFY(QTest::qWaitFor([w] { return !w->isParsing(); }, 3000));
        QCOMPARE(w->typeList->listCount(), 12);
        QVERIFY(TestEnv::prompter().asked.isEmpty());
    }

    // Replies nobody asked for change nothing: no table, no window, no page switched.
    void unrequestedRepliesChangeNothing()
    {
        // With Brackenwell as the rate source a request for payments asks for the currencies as
        // well, so the first currency reply is an awaited one although the test names payments
        // alone.
        CurrencyRates::setRateSource(1);
        const CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
        ScriptedPeer peer;
        AppCommands::hooks().brackenwellRequest(QStringLiteral("02-PAYMENTS"));
        QVERIFY(peer.waitFor("PAYMENTS"));
        peer.send(reply("CURRENCIES", "<CURRENCY0></ID/>CU-66</ID/></EXCHANGE/>3</EXCHANGE/><CURRENCY0>"));
        peer.send(reply("02-PAYMENTS", debtItem(0, tagged("ID", "PY1") + tagged("AMOUNT", "5")).toUtf8()));
        QVERIFY(QTest::qWaitFor([] { return SyncReviewWindow::existing() != nullptr; }, 3000));
        auto* w = SyncReviewWindow::existing();
        QVERIFY(QTest::qWaitFor([w] { return !w->isParsing(); }, 3000));
        QCOMPARE(w->pages->currentIndex(), 2);
        // the currency list had been asked for with the payments: its own reply counts
        auto has = [](const char* id) {
            for (const QStringList& row : CurrencyRates::currencies())
                if (row.value(0) == QLatin1String(id))
                    return true;
            return false;
        };
        QVERIFY(has("CU-66"));
        // By now both requests are used up by their replies. The three kinds sent here would
        // change three different places, the currency table, the people list and the transfer
        // list, if they were handled without asking whether they are due.
        peer.send(reply("CURRENCIES", "<CURRENCY0></ID/>CU-77</ID/></EXCHANGE/>3</EXCHANGE/><CURRENCY0>"));
        peer.send(reply("EMPLOYEES", ("<CLIENTCONTACT0>" + tagged("ID", "EM1") + "<CLIENTCONTACT0>").toUtf8()));
        peer.send(reply("02-PAYMENTS", debtItem(0, tagged("ID", "PY2") + tagged("AMOUNT", "5")).toUtf8()));
        // Replies that are dropped give no sign to wait for, so the test leaves them a fixed time
        // to arrive.
        QTest::qWait(200);
        QCOMPARE(w->pages->currentIndex(), 2);
        QCOMPARE(w->transferList->listCount(), 1);
        // The count alone would not do: a second reply that replaced the first would also leave
        // one row, but with PY2 in it.
        QCOMPARE(w->transferList->cellTag(0, 0).toString(), QStringLiteral("PY1"));
        QCOMPARE(w->peopleList->listCount(), 0);
        QVERIFY(!has("CU-77"));
    }

    // A second reply that arrives while OK writes the first waits until the write has ended:
    // the write works on its own copy of the ticked rows (nothing freed under it), the
    // window closes, and the second reply is listed afterwards in a new window.
    void replyDuringTheWriteWaits()
    {
        const qint64 bank = addAccount(QStringLiteral("Checking"), 0);
        const qint64 income = addAccount(QStringLiteral("Design"), 3, {{"BrackenwellID", "T1"}});
        setting("BRKSYNCdefaultbank", double(bank));
        ScriptedPeer peer;
        // The prefix sets the two replies apart in the file and in the lists: A0 to A2999 belong
        // to the first, B0 and B1 to the second.
        auto debts = [](const char* prefix, int n) {
            QString payload;
            for (int i = 0; i < n; ++i)
                payload += debtItem(i, tagged("ID", QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i))
                                           + tagged("AMOUNT", "2.5") + tagged("DEBTTYPE", "T1"));
            return reply("02-DEBTS", payload.toUtf8());
        };
        AppCommands::hooks().brackenwellRequest(QStringLiteral("02-DEBTS"));
        QVERIFY(peer.waitFor("DEBTS"));
        peer.send(debts("A", 3000));
        QVERIFY(QTest::qWaitFor([] { return SyncReviewWindow::existing() != nullptr; }, 3000));
        QPointer<SyncReviewWindow> w = SyncReviewWindow::existing();
        QVERIFY(QTest::qWaitFor([&w] { return !w->isParsing(); }, 10000));
        QCOMPARE(w->transferList->listCount(), 3000);
        w->allTransfersCheckBox->setChecked(true);
        // The second request goes out before OK is pressed, so its reply is an awaited one; what
        // matters is when it comes, not whether it was asked for.
        AppCommands::hooks().brackenwellRequest(QStringLiteral("02-DEBTS"));
        QVERIFY(QTest::qWaitFor([&peer] { return peer.received.count("DEBTS") == 2; }, 3000));
        {
            // the write cannot finish while the test holds the write lock: the second reply
            // surely arrives during it
            std::unique_lock<std::recursive_mutex> hold(Db::writeLock());
            // The lock above is held by the window's own thread. The write started by this click
            // runs on another thread and blocks at it, while the event loop here stays free to
            // receive the reply. Leaving the block lets the write go on.
            w->okButton->click();
            QVERIFY(w->isWriting());
            QVERIFY(!w->isEnabled());
            peer.send(debts("B", 2));
            QVERIFY(QTest::qWaitFor([] { return SyncConnection::shared()->heldReplies() == 1; }, 3000));
            QTest::qWait(50);
            QCOMPARE(w->transferList->listCount(), 3000); // the rows under review stay as they were
            QCOMPARE(w->transferList->cellTag(0, 0).toString(), QStringLiteral("A0"));
        }
        // The wait covers the write of 3000 items and the closing that follows it. Posted
        // deletions are delivered by hand in each round, and the guarded pointer turns null when
        // the window is gone.
        QVERIFY(QTest::qWaitFor([&w] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !w;
        }, 20000));
        QCOMPARE(count("SELECT COUNT(*) FROM Transactions WHERE BrackenwellID LIKE 'A%' AND AccountFrom = ? AND "
                       "AccountTo = ?",
                       {income, bank}),
                 qint64(3000));
        // the held reply is handled after the write, in a window of its own
        QVERIFY(QTest::qWaitFor([] { return SyncReviewWindow::existing() != nullptr; }, 3000));
        auto* second = SyncReviewWindow::existing();
        QVERIFY(QTest::qWaitFor([second] { return !second->isParsing(); }, 3000));
        QCOMPARE(second->transferList->listCount(), 2);
        QCOMPARE(second->transferList->cellTag(1, 0).toString(), QStringLiteral("B1"));
        QCOMPARE(SyncConnection::shared()->heldReplies(), 0);
        QVERIFY(TestEnv::prompter().asked.isEmpty());
    }

    // Leaving the company file while OK writes lets the write end whole in that file.
    void closingTheCompanyDuringTheWrite()
    {
        const QString path = App().companyFilePath;
        const qint64 bank = addAccount(QStringLiteral("Checking"), 0);
        addAccount(QStringLiteral("Design"), 3, {{"BrackenwellID", "T1"}});
        setting("BRKSYNCdefaultbank", double(bank));
        QString payload;
        for (int i = 0; i < 3000; ++i)
            payload += debtItem(i, tagged("ID", QStringLiteral("A%1").arg(i)) + tagged("AMOUNT", "1")
                                       + tagged("DEBTTYPE", "T1"));
        QPointer<SyncReviewWindow> w = SyncReviewWindow::instance();
        w->importMode = 2;
        w->dataType = 1;
        w->payload = payload;
        QVERIFY(parse(w));
        w->show();
        w->allTransfersCheckBox->setChecked(true);
        QTRY_VERIFY(!w->isParsing() && w->okButton->isEnabled()); // OK waits for the whole list
        w->okButton->click();
        QVERIFY(w->isWriting());
        // The two calls come right after the click, with the write under way, and between them
        // they have to wait for it: when closeConnection() returns, the window is gone and the
        // gate is idle. A connection closed in the middle would lose the rows of an uncommitted
        // group.
        CompanyFile::closeAllWindows();
        CompanyFile::closeConnection();
        QVERIFY(!w);
        QVERIFY(!SyncImport::WriteGate::instance().busy());
        // Opened on a connection of its own, so that it sees what was committed to the file and
        // nothing else.
        SQLite::Database file(path.toStdString());
        SQLite::Statement st(file, "SELECT COUNT(*) FROM Transactions WHERE BrackenwellID LIKE 'A%'");
        QVERIFY(st.executeStep());
        QCOMPARE(st.getColumn(0).getInt64(), int64_t(3000));
    }

    // An item is booked once: the same ID twice in one reply is listed once (the later one
    // counts), and an ID on file already is never written again, also when the review was
    // made before an earlier write stored it.
    void duplicateIDsAreBookedOnce()
    {
        const qint64 bank = addAccount(QStringLiteral("Checking"), 0);
        const qint64 income = addAccount(QStringLiteral("Design"), 3, {{"BrackenwellID", "T1"}});
        setting("BRKSYNCdefaultbank", double(bank));
        auto item = [](int n, const char* id, const char* amount) {
            return debtItem(n, tagged("ID", id) + tagged("AMOUNT", amount) + tagged("DEBTTYPE", "T1"));
        };
        auto* w = SyncReviewWindow::instance();
        w->importMode = 2;
        w->dataType = 1;
        // D1 comes first and third. The list keeps its place in row 0 but takes the later fields,
        // amount 7 instead of 5, which leaves the three rows D1, D2 and D3.
        w->payload = item(0, "D1", "5") + item(1, "D2", "6") + item(2, "D1", "7") + item(3, "D3", "8");
        QVERIFY(parse(w));
        QCOMPARE(w->transferList->listCount(), 3);
        QCOMPARE(w->transferList->cellTag(0, 0).toString(), QStringLiteral("D1"));
        QVERIFY(w->transferList->cellText(0, 3).startsWith(QStringLiteral("7")));
        w->allTransfersCheckBox->setChecked(true);
        // another import stored D2 after this list was made
        addTransaction(income, bank, 6, QDate(2026, 1, 1), {{"BrackenwellID", "D2"}});
        // D2 is ticked and marked for import, since it was stored after the list was made. The
        // writer has to look the ID up again when it writes; it skips D2, names it in the message
        // and still writes the other two.
        QVERIFY(imported(w));
        QCOMPARE(count("SELECT COUNT(*) FROM Transactions WHERE BrackenwellID = 'D1' AND Amount = 7"), qint64(1));
        QCOMPARE(count("SELECT COUNT(*) FROM Transactions WHERE BrackenwellID = 'D1'"), qint64(1));
        QCOMPARE(count("SELECT COUNT(*) FROM Transactions WHERE BrackenwellID = 'D2'"), qint64(1));
        QCOMPARE(count("SELECT COUNT(*) FROM Transactions WHERE BrackenwellID = 'D3'"), qint64(1));
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("in the company file already:\rD2")));
        // the same reply again: every item reads as imported, and a write of them stores nothing
        const QString before = snapshot({"Transactions"});
        QVERIFY(parse(w));
        for (int r = 0; r < 3; ++r)
            QCOMPARE(w->mark(w->transferList, r), qint64(-1));
        QVector<SyncImport::TransferRow> rows;
        for (const char* id : {"D1", "D3"})
            rows.append({SyncProtocol::readTransferItem(tagged("ID", id) + tagged("AMOUNT", "1")), income, 1});
        // Hands the writer two rows that the review has marked as imported. They are reported in
        // alreadyOnFile in the order given, and the result is a success with no row touched.
        const auto out = SyncImport::writeTransfers(rows, bank, TestEnv::clock().now(), TestEnv::clock().now());
        QVERIFY(out.ok);
        QCOMPARE(out.written, 0);
        QCOMPARE(out.alreadyOnFile, (QStringList{"D1", "D3"}));
        QCOMPARE(snapshot({"Transactions"}), before);
        // types and people with a repeated ID are listed once too, and not written again
        w->importMode = -1;
        w->dataType = 2;
        // Both records carry the ID CL1 under different numbers. As with the transfers the later
        // one counts, so the single row shows New.
        w->payload = QStringLiteral("<CLIENTCONTACT0>%1%2<CLIENTCONTACT0><CLIENTCONTACT1>%3%4<CLIENTCONTACT1>")
                            .arg(tagged("ID", "CL1"), tagged("FirstName", "Old"), tagged("ID", "CL1"),
                                 tagged("FirstName", "New"));
        QVERIFY(parse(w));
        QCOMPARE(w->peopleList->listCount(), 1);
        QCOMPARE(w->peopleList->cellText(0, 1), QStringLiteral("New"));
        w->allClientsCheckBox->setChecked(true);
        addPerson(QStringLiteral("Stored"), QString(), {{"BrackenwellID", "CL1"}});
        QVERIFY(imported(w));
        QCOMPARE(count("SELECT COUNT(*) FROM People WHERE BrackenwellID = 'CL1'"), qint64(1));
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("CL1")));
    }

    // Both ends of the connected pair belong to this process. The same descriptor is accepted for
    // the own user ID and refused for the next one, so the check does depend on the ID asked
    // about.
    void peerCredentials()
    {
        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        QVERIFY(SyncPeer::peerIsUser(fds[0], ::getuid()));
        QVERIFY(!SyncPeer::peerIsUser(fds[0], ::getuid() + 1));
        ::close(fds[0]);
        ::close(fds[1]);
        QVERIFY(!SyncPeer::socketPathOwnedBy(TestEnv::tempDir(), ::getuid())); // a folder is no socket
    }

    void closingTheCompanyDropsTheSyncer()
    {
        // The request is still unanswered when the file is closed, so the syncer has to go in the
        // middle of a wait; a later reply would be meant for a file that is no longer open.
        ScriptedPeer peer;
        AppCommands::hooks().brackenwellRequest(QStringLiteral("01-EMPLOYEES"));
        QVERIFY(peer.waitFor("EMPLOYEES"));
        QVERIFY(SyncConnection::shared());
        CompanyFile::closeConnection(); // as a switch to another file does
        QVERIFY(!SyncConnection::shared());
    }

    // The company settings window's buttons reach Brackenwell: "Update Now" with Brackenwell
    // as the rate source asks for currencies and its reply refreshes the window's list;
    // "Import All Brackenwell Items" asks for every payment.
    void settingsWindowButtons()
    {
        CompanySettingsWindows::registerCompanySettingsWindows();
        // Main mode 2 makes payments the items to ask for. The last time is set as well, so the
        // request would carry it if the button did not ask for all.
        setting("BRKSYNCmainmode", 2.0);
        setting("BRKSYNClasttime", QStringLiteral("2026-01-01 00:00:00"));
        ScriptedPeer peer;
        CompanySettingsWindow::openSettingsEditor(2);
        QPointer<CompanySettingsWindow> w = CompanySettingsWindow::existing();
        QVERIFY(w);
        w->updateSourceButton(1)->click();
        QCOMPARE(CurrencyRates::rateSource(), qint64(1));
        QVERIFY(w->updateRatesButton->isEnabled());
        w->updateRatesButton->click();
        QVERIFY(peer.waitFor("<QMKDO>00001<QMKDO>CURRENCIES<QMKDO>"));
        peer.send(reply("CURRENCIES", ("<CURRENCY0></ID/>CU-7</ID/></CHAR/>Z</CHAR/></EXCHANGE/>2.5</EXCHANGE/>"
                                       "<CURRENCY0>")));
        QVERIFY(QTest::qWaitFor([] {
            for (const QStringList& row : CurrencyRates::currencies())
                if (row.value(0) == QLatin1String("CU-7"))
                    return true;
            return false;
        }, 3000));
        bool listed = false;
        // The reply gave the currency the sign Z and no code; the sign is accepted in either of
        // the first two columns.
        for (int r = 0; r < w->currencyList->listCount(); ++r)
            listed = listed || w->currencyList->cellText(r, 0).contains(QStringLiteral("Z"))
                     || w->currencyList->cellText(r, 1).contains(QStringLiteral("Z"));
        QVERIFY(listed);
        // Cleared so that the bytes of Update Now are out of the way. With Brackenwell as the rate
        // source the payments request can have a currency request ahead of it, so it is looked for
        // at the end of the bytes.
        peer.received.clear();
        QVERIFY(w->importAllItemsButton->isEnabled());
        w->importAllItemsButton->click();
        QVERIFY(peer.waitFor("PAYMENTS"));
        QVERIFY(peer.received.endsWith("<QMKDO>00002<QMKDO>02---PAYMENTS---all<QMKDO>"));
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- matching and the review lists -------------------------------------------------------
    void lookups()
    {
        const qint64 income = addAccount(QStringLiteral("Sales"), 3, {{"BrackenwellID", "T1"}});
        addAccount(QStringLiteral("Blank"), 3, {{"BrackenwellID", ""}});
        const qint64 person = addPerson(QStringLiteral("Ann"), QString(), {{"BrackenwellID", "CL1"}});
        addPerson(QStringLiteral("Empty"), QString(), {{"BrackenwellID", ""}, {"AddressBookID", "AB9"}});
        // The rows Blank and Empty are stored with an empty BrackenwellID. An item without an ID
        // must not find them, or it would be booked to an account or a person it has nothing to do
        // with.
        QCOMPARE(Globals::accountForBrackenwellID(QString()), qint64(-1));
        QCOMPARE(Globals::accountForBrackenwellID(QStringLiteral("T1")), income);
        QCOMPARE(Globals::personForBrackenwellID(QString(), QString()), qint64(-1));
        // Both IDs lead to someone, CL1 to Ann and AB9 to Empty; the BrackenwellID wins. In the
        // next line it matches nobody, and the address book ID decides.
        QCOMPARE(Globals::personForBrackenwellID(QStringLiteral("CL1"), QStringLiteral("AB9")), person);
        QCOMPARE(Globals::personForBrackenwellID(QStringLiteral("CLx"), QStringLiteral("AB9")) > 0, true);
        const qint64 ar = App().findOrCreateReceivablePayable(5);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        // Three stages of an item: D1 sits in the receivable account, PY1 went from there to the
        // bank, D2 went to the bank directly. The codes checked below are 2 for the first, 0 for
        // the two that reached the bank and 1 for D3, which is not on file.
        addTransaction(income, ar, 10, QDate(2026, 1, 1), {{"BrackenwellID", "D1"}});
        addTransaction(ar, bank, 10, QDate(2026, 1, 1), {{"BrackenwellID", "PY1"}});
        addTransaction(income, bank, 10, QDate(2026, 1, 1), {{"BrackenwellID", "D2"}});
        SyncLookups::Cache cache;
        cache.load();
        // The cache is loaded once for a whole list. Its answers must agree with the single
        // lookups in Globals, or the review would offer an item that is booked already or hold
        // back a new one.
        for (const char* id : {"D1", "PY1", "D2", "D3"})
            QCOMPARE(cache.importInfo(QString::fromLatin1(id)), Globals::importInfo(QString::fromLatin1(id)));
        QCOMPARE(Globals::importInfo(QStringLiteral("D1")), qint64(2));
        QCOMPARE(Globals::importInfo(QStringLiteral("PY1")), qint64(0));
        QCOMPARE(Globals::importInfo(QStringLiteral("D2")), qint64(0));
        QCOMPARE(Globals::importInfo(QStringLiteral("D3")), qint64(1));
        QCOMPARE(Globals::incomeAccountForItem(QStringLiteral("D1"), QString()), income);
        QCOMPARE(cache.accountFromItemAndType(QStringLiteral("PY1"), QString()), qint64(0)); // no default income
    }

    void requestForSettings_data()
    {
        // Main mode 1, 2 or 3 stands for debts, payments or invoices, and dcmode 1 books debts as
        // receivables. The convert setting then chooses between 04 and 03 for receivable debts and
        // for invoices.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("dcmode");
        QTest::addColumn<int>("convert"); // -1: no row
        QTest::addColumn<QString>("request");
        QTest::newRow("debts as transactions") << 1 << 0 << -1 << "02-DEBTS";
        QTest::newRow("receivable debts") << 1 << 1 << -1 << "04-DEBTS";
        QTest::newRow("receivable debts, no convert") << 1 << 1 << 0 << "03-DEBTS";
        QTest::newRow("payments") << 2 << 0 << -1 << "02-PAYMENTS";
        QTest::newRow("invoices") << 3 << 0 << -1 << "04-INVOICES";
        QTest::newRow("invoices, no convert") << 3 << 0 << 0 << "03-INVOICES";
    }
    void requestForSettings()
    {
        QFETCH(int, mode);
        QFETCH(int, dcmode);
        QFETCH(int, convert);
        QFETCH(QString, request);
        setting("BRKSYNCmainmode", double(mode));
        setting("BRKSYNCdcmode", double(dcmode));
        // For -1 nothing is stored, and the rows expect 04 then: a company without the setting
        // converts. Both settings get the same value, so a row need not say which one its mode
        // reads.
        if (convert >= 0) {
            setting("BRKSYNCdoconvertdebts", bool(convert));
            setting("BRKSYNCdoconvertinvoices", bool(convert));
        }
        QCOMPARE(Globals::brackenwellRequestForSettings(), request);
    }

    void syncingOffOpensTheSettingsPage()
    {
        int shownRow = -1;
        auto saved = AppCommands::hooks().showCompanySettingsAt;
        // Takes the place of the hook that opens the settings window and notes the row. The old
        // hook goes back before the first check, because a failing check leaves the function and
        // the lambda refers to its local variable.
        AppCommands::hooks().showCompanySettingsAt = [&](int row) { shownRow = row; };
        Globals::requestBrackenwellTransfers(QStringLiteral("all"));
        AppCommands::hooks().showCompanySettingsAt = saved;
        QCOMPARE(shownRow, 4);
        QVERIFY(!SyncConnection::shared());
    }

    void typesAndPeopleLists()
    {
        addAccount(QStringLiteral("Old"), 3, {{"BrackenwellID", "T2"}});
        addPerson(QStringLiteral("Known"), QString(), {{"AddressBookID", "AB1"}});
        auto* w = SyncReviewWindow::instance();
        w->importMode = -1;
        w->dataType = 1;
        // The records come in the order 1, 0, and both are found: they are looked up by number,
        // not by place.
        w->payload = QStringLiteral("<DCTYPE1>Later//////////T9//////////0<DCTYPE1>"
                                       "<DCTYPE0>Design//////////T1//////////0<DCTYPE0>");
        QVERIFY(parse(w));
        QCOMPARE(w->typeList->listCount(), 2);
        // The parts of a type are set apart by ten slashes: name, ID, kind. Kind 0 is listed as
        // Expense and imported as income, 1 as Credit/Discount and imported as an expense, 2 as
        // Hourly. T2 is on file as Old, and record 3 has a name alone.
        w->payload = QStringLiteral("<DCTYPE0>A//////////T1//////////0<DCTYPE0><DCTYPE1>B//////////T3//////////1"
                                       "<DCTYPE1><DCTYPE2>C//////////T2//////////2<DCTYPE2><DCTYPE3>D<DCTYPE3>");
        QVERIFY(parse(w));
        const QStringList kinds{"Expense", "Credit/Discount", "Hourly", ""};
        const QStringList as{"Income", "Expense", "Already Imported", ""};
        // A mark above 0 is the account type the row will be imported as, 3 for income and 4 for
        // expense; -1 stands for a row on file already and 0 for the record without ID and kind.
        const QList<qint64> marks{3, 4, -1, 0};
        QCOMPARE(w->typeList->listCount(), 4);
        for (int r = 0; r < 4; ++r) {
            QCOMPARE(w->typeList->cellText(r, 2), kinds[r]);
            QCOMPARE(w->typeList->cellText(r, 3), as[r]);
            QCOMPARE(w->mark(w->typeList, r), marks[r]);
        }
        // check all leaves the already imported row off; a click on it too
        w->allTypesCheckBox->setChecked(true);
        QCOMPARE(w->typeList->Row(0)->checkState(0), Qt::Checked);
        QCOMPARE(w->typeList->Row(2)->checkState(0), Qt::Unchecked);
        // A state set from code is treated like a click: the window sees the change of a row
        // marked -1 and takes it back.
        w->typeList->Row(2)->setCheckState(0, Qt::Checked);
        QCOMPARE(w->typeList->Row(2)->checkState(0), Qt::Unchecked);

        w->dataType = 2;
        // CL1, which has contacts below it, and its contact CN1 get the mark 2. CN2 gets -1
        // because a person with the address book ID AB1 is on file, BLANKLINE gives a row without
        // an ID tag and also -1, and CL2, with no contact after it, gets 1.
        w->payload = QStringLiteral("<CLIENTCONTACT0>%1%2<CLIENTCONTACT0>"
                                       "<CLIENTCONTACT1>%3%4<CLIENTCONTACT1>"
                                       "<CLIENTCONTACT2>%5%6%7<CLIENTCONTACT2>"
                                       "<CLIENTCONTACT3>%8%9<CLIENTCONTACT3>"
                                       "<CLIENTCONTACT4>%10%11<CLIENTCONTACT4>")
                            .arg(tagged("ID", "CL1"), tagged("FirstName", "Acme"), tagged("ID", "CN1"),
                                 tagged("FirstName", "Bo"), tagged("ID", "CN2"), tagged("FirstName", "Kay"),
                                 tagged("AddressBookID", "AB1"), tagged("ID", "BLANKLINE"),
                                 tagged("FirstName", "Staff"), tagged("ID", "CL2"), tagged("FirstName", "Cy"));
        QVERIFY(parse(w));
        QCOMPARE(w->pages->currentIndex(), 1);
        QCOMPARE(w->peopleList->listCount(), 5);
        QCOMPARE(w->peopleList->cellText(1, 1), QStringLiteral("     Bo"));
        const QList<qint64> people{2, 2, -1, -1, 1};
        for (int r = 0; r < 5; ++r)
            QCOMPARE(w->mark(w->peopleList, r), people[r]);
        QCOMPARE(w->peopleList->cellText(3, 1), QStringLiteral("Staff"));
        QVERIFY(!w->peopleList->cellTag(3, 0).isValid());
        // All Contacts checks contacts only
        w->allContactsCheckBox->setChecked(true);
        // Row 0 has the same mark as row 1, so the box cannot go by the mark: it has to tell a
        // contact from a client.
        QCOMPARE(w->peopleList->Row(0)->checkState(0), Qt::Unchecked);
        QCOMPARE(w->peopleList->Row(1)->checkState(0), Qt::Checked);
        // the import-as menu turns the grey row into one of type Other
        TestEnv::prompter().menuChoices = {QStringLiteral("Other")};
        // Column 3 opens the import-as menu, and the scripted prompter picks Other from it. The
        // mark goes from -1 to 3, so a choice by hand overrules the match with a person on file.
        w->onPeopleCellClicked(2, 3);
        QCOMPARE(w->mark(w->peopleList, 2), qint64(3));
        QCOMPARE(w->peopleList->cellText(2, 3), QStringLiteral("Other"));
    }

    // Esc closes the review window like Cancel, writing nothing; Return presses OK.
    void keys()
    {
        const QString before = snapshot({"Accounts"});
        QPointer<SyncReviewWindow> w = SyncReviewWindow::instance();
        w->dataType = 1;
        w->payload = QStringLiteral("<DCTYPE0>Design//////////T1//////////0<DCTYPE0>");
        QVERIFY(parse(w));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->size(), QSize(606, 520));
        // With a row ticked there is something to write, so the unchanged accounts show that Esc
        // dropped it.
        w->allTypesCheckBox->setChecked(true);
        w->activateWindow();
        // Keys go to the widget with the focus, as a user's do; the window itself takes them when
        // there is no focus widget, since a key sent to no widget ends the test.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.data(), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
        QCOMPARE(snapshot({"Accounts"}), before);

        w = SyncReviewWindow::instance();
        QCOMPARE(w->importMode, qint64(-1)); // a new window, back to its defaults
        w->dataType = 1;
        w->payload = QStringLiteral("<DCTYPE0>Design//////////T1//////////0<DCTYPE0>");
        QVERIFY(parse(w));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->allTypesCheckBox->setChecked(true);
        w->activateWindow();
        QTest::keyClick(w.data(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&w] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !w;
        }, 10000));
        QCOMPARE(count("SELECT COUNT(*) FROM Accounts WHERE BrackenwellID = 'T1'"), qint64(1));
    }

    void debtsList()
    {
        const qint64 bank = addAccount(QStringLiteral("Checking"), 0);
        const qint64 income = addAccount(QStringLiteral("Design"), 3, {{"BrackenwellID", "T1"}});
        const qint64 ar = App().findOrCreateReceivablePayable(5);
        setting("BRKSYNCdefaultbank", double(bank));
        // D2 and D3 are booked as receivable and thus open, D4 is at the bank and thus settled.
        // Together with the paid field of the items below, open and paid makes an update, open and
        // unpaid waits, and settled counts as imported.
        addTransaction(income, ar, 5, QDate(2026, 1, 1), {{"BrackenwellID", "D2"}});
        addTransaction(income, ar, 5, QDate(2026, 1, 1), {{"BrackenwellID", "D3"}});
        addTransaction(income, bank, 5, QDate(2026, 1, 1), {{"BrackenwellID", "D4"}});
        // D1 is complete. D5 and D6 are each spoiled in a single field, amount or date, so each
        // shows that one bad field is enough for Cannot Be Read.
        const QStringList items{
            tagged("ID", "D1") + tagged("AMOUNT", "1500.5") + tagged("SQLDATE", "2014-03-09") + tagged("DEBTTYPE", "T1"),
            tagged("ID", "D2") + tagged("AMOUNT", "5") + tagged("PAID", "yes"),
            tagged("ID", "D3") + tagged("AMOUNT", "5"),
            tagged("ID", "D4") + tagged("AMOUNT", "5") + tagged("PAID", "yes"),
            tagged("ID", "D5") + tagged("AMOUNT", "abc") + tagged("DEBTTYPE", "T1"),
            tagged("ID", "D6") + tagged("AMOUNT", "1") + tagged("SQLDATE", "2014-13-45") + tagged("DEBTTYPE", "T1"),
            tagged("ID", "D7") + tagged("AMOUNT", "1"), // the default income account is not set
        };
        QString payload;
        for (int i = 0; i < items.size(); ++i)
            payload += debtItem(i, items[i]);
        auto* w = SyncReviewWindow::instance();
        w->importMode = 2;
        w->dataType = 1;
        w->payload = payload;
        QVERIFY(parse(w));
        QCOMPARE(w->bankLabel->text(), QStringLiteral("Default Bank Account: Checking"));
        QCOMPARE(w->pages->currentIndex(), 2);
        const QStringList states{"First Import", "Update to Paid", "Not Yet Paid", "Already Imported",
                                 "Cannot Be Read", "Cannot Be Read", "No Income Account"};
        // 1 books a new transaction, 2 settles one that is on file, -1 keeps the row from being
        // ticked.
        const QList<qint64> codes{1, 2, -1, -1, -1, -1, -1};
        QCOMPARE(w->transferList->listCount(), items.size());
        for (int r = 0; r < items.size(); ++r) {
            QCOMPARE(w->transferList->cellText(r, 5), states[r]);
            QCOMPARE(w->mark(w->transferList, r), codes[r]);
        }
        QCOMPARE(w->transferList->cellText(0, 3), QStringLiteral("1500.5 USD")); // as received, with its currency
        QCOMPARE(w->transferList->cellText(0, 1), ValueText::formatDate(QDate(2014, 3, 9)));
        QCOMPARE(w->transferList->cellText(0, 4), QStringLiteral("Design"));
        w->allTransfersCheckBox->setChecked(true);
        QCOMPARE(w->transferList->Row(0)->checkState(0), Qt::Checked);
        QCOMPARE(w->transferList->Row(1)->checkState(0), Qt::Checked);
        QCOMPARE(w->transferList->Row(2)->checkState(0), Qt::Unchecked);

        // OK writes the first import and settles the paid one, in one group
        TestEnv::clock().set(QDateTime(QDate(2026, 2, 3), QTime(10, 0)));
        // The request was made at nine and the write at ten. The time stored for the next request
        // is that of this request, since items that changed in Brackenwell within the hour would
        // be missed otherwise.
        w->requestTime = QDateTime(QDate(2026, 2, 3), QTime(9, 0));
        QVERIFY(imported(w));
        // Money comes from the income account of type T1 and goes to the default bank account; the
        // item names no person, hence payee 0. The transaction takes the item's own date, not that
        // of the write.
        QCOMPARE(count("SELECT COUNT(*) FROM Transactions WHERE BrackenwellID = 'D1' AND AccountFrom = ? AND AccountTo = ? "
                       "AND Amount = 1500.5 AND Payee = 0",
                       {income, bank}),
                 qint64(1));
        QCOMPARE(value("SELECT DateCreated FROM Transactions WHERE BrackenwellID = 'D1'").toString().left(10),
                 QStringLiteral("2014-03-09"));
        // Here count() fetches a single number, the account itself: settling D2 moved it from the
        // receivable account to the bank. The item has no payment date, so it gets the day of the
        // test's clock.
        QCOMPARE(count("SELECT AccountTo FROM Transactions WHERE BrackenwellID = 'D2'"), bank);
        QCOMPARE(value("SELECT DateCreated FROM Transactions WHERE BrackenwellID = 'D2'").toString().left(10),
                 QStringLiteral("2026-02-03"));
        QCOMPARE(lastTime(), QStringLiteral("2026-02-03 09:00:00"));
    }

    // Each amount is shown with its currency; an item in a currency the company lacks is
    // never booked (it used to go in at the default currency's rate) and is named.
    void currenciesOfReceivedItems()
    {
        CurrencyRates::setCurrencies({{QStringLiteral("CU-1"), QStringLiteral("$"), QStringLiteral("USD"),
                                     QStringLiteral("1"), {}, {}, {}},
                                    {QStringLiteral("CU-2"), QStringLiteral("E"), QStringLiteral("EUR"),
                                     QStringLiteral("2"), {}, {}, {}}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1"));
        const qint64 bank = addAccount(QStringLiteral("Checking"), 0);
        const qint64 income = addAccount(QStringLiteral("Design"), 3, {{"BrackenwellID", "T1"}});
        setting("BRKSYNCdefaultbank", double(bank));
        setting("BRKSYNCdefaultincome", double(income));
        auto item = [](int n, const char* id, const char* currency) {
            return debtItem(n, tagged("ID", id) + tagged("AMOUNT", "10") + tagged("DEBTTYPE", "T1")
                                   + tagged("CURRENCY", currency));
        };
        auto* w = SyncReviewWindow::instance();
        w->importMode = 2;
        w->dataType = 1;
        // A foreign currency, none at all, and one the company does not have. The second is shown
        // in the default currency, USD; for the third no code is known, so its ID is shown
        // instead.
        w->payload = item(0, "D1", "CU-2") + item(1, "D2", "") + item(2, "D3", "CU-9");
        QVERIFY(parse(w));
        QCOMPARE(w->transferList->cellText(0, 3), QStringLiteral("10 EUR"));
        QCOMPARE(w->transferList->cellText(1, 3), QStringLiteral("10 USD"));
        QCOMPARE(w->transferList->cellText(2, 3), QStringLiteral("10 CU-9"));
        QCOMPARE(w->transferList->cellText(2, 5), QStringLiteral("Unknown Currency"));
        QCOMPARE(w->mark(w->transferList, 2), qint64(-1));
        // the currency went away between the review and OK
        w->allTransfersCheckBox->setChecked(true);
        // With CU-2 gone, D1 is ticked and marked for import but has no rate any more. The writer
        // checks again and leaves it out, while D2 in the default currency is written: one refused
        // item does not stop the others.
        CurrencyRates::setCurrencies({{QStringLiteral("CU-1"), QStringLiteral("$"), QStringLiteral("USD"),
                                     QStringLiteral("1"), {}, {}, {}}});
        QVERIFY(imported(w));
        QCOMPARE(count("SELECT COUNT(*) FROM Transactions WHERE BrackenwellID = 'D1'"), qint64(0));
        QCOMPARE(count("SELECT COUNT(*) FROM Transactions WHERE BrackenwellID = 'D2'"), qint64(1));
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("currency is not set up")));
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("D1 (CU-2)")));
        // invoices name theirs in the result
        SyncConnection s;
        // Invoices are set apart by one unnumbered marker between two of them, not wrapped in
        // numbered ones. The import takes I2 and names I1 with the currency it could not find.
        s.importInvoices(tagged("ID", "I1") + tagged("AMOUNT", "5") + tagged("CURRENCY", "CU-9")
                                        + QStringLiteral("<POSSIBLTRANSACTIONITEM>") + tagged("ID", "I2")
                                        + tagged("AMOUNT", "5"),
                                    QStringLiteral("03"));
        QVERIFY(writesDone());
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Brackenwell Import Complete!\r\r1 new")));
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("I1 (CU-9)")));
        QCOMPARE(count("SELECT COUNT(*) FROM Transactions WHERE BrackenwellID = 'I1'"), qint64(0));
    }

    void failedWriteLeavesEverything()
    {
        const qint64 bank = addAccount(QStringLiteral("Checking"), 0);
        const qint64 income = addAccount(QStringLiteral("Design"), 3, {{"BrackenwellID", "T1"}});
        setting("BRKSYNCdefaultbank", double(bank));
        setting("BRKSYNClasttime", QStringLiteral("2020-01-01 00:00:00"));
        QVector<SyncImport::TransferRow> rows;
        for (int i = 0; i < 2; ++i)
            rows.append({SyncProtocol::readTransferItem(tagged("ID", QStringLiteral("X%1").arg(i)) + tagged("AMOUNT", "1")),
                         income, 1});
        const QString before = snapshot({"Transactions", "CompanySettings", "Accounts"});
        // The trigger lets X0 in and stops X1, so the failure comes with one item already written.
        // RAISE(ABORT) undoes just its own statement; that X0 is gone afterwards is the work of
        // the group's rollback. As a TEMP trigger it belongs to the connection and leaves the
        // company file's schema alone.
        exec("CREATE TEMP TRIGGER f BEFORE INSERT ON main.Transactions WHEN NEW.BrackenwellID = 'X1' "
             "BEGIN SELECT RAISE(ABORT, 'injected'); END");
        const auto out = SyncImport::writeTransfers(rows, bank, TestEnv::clock().now(), TestEnv::clock().now());
        QVERIFY(!out.ok);
        QVERIFY(out.dbError);
        SyncImport::showFailure(out);
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("injected")));
        QCOMPARE(snapshot({"Transactions", "CompanySettings", "Accounts"}), before);
        // The last time must stay too: moved forward, it would keep the next request from asking
        // for the items that were not stored.
        QCOMPARE(lastTime(), QStringLiteral("2020-01-01 00:00:00"));
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
    }

    // A write of received items runs on a thread of the program's own, never on Qt's shared pool
    // (painting waits for that pool) nor on the window's thread, also while a worker holds the
    // write lock for its own short write (it used to run on the window's thread then); `done`
    // follows on the window's thread. Only a caller inside a group of writes runs it there.
    void writesRunOnTheProgramsOwnThread_data()
    {
        QTest::addColumn<int>("held");
        QTest::newRow("write lock free") << 0;
        QTest::newRow("write lock held by a worker") << 1;
        QTest::newRow("caller inside a group") << 2;
    }
    void writesRunOnTheProgramsOwnThread()
    {
        QFETCH(int, held);
        QThread* const ui = QThread::currentThread();
        std::atomic<QThread*> ranOn{nullptr};
        std::atomic<bool> onPool{false};
        QThread* doneOn = nullptr;
        auto work = [&] {
            ranOn = QThread::currentThread();
            onPool = QThreadPool::globalInstance()->contains(QThread::currentThread());
            exec("INSERT INTO Accounts (Name, Type) VALUES ('Written', 3)");
        };
        auto done = [&] { doneOn = QThread::currentThread(); };
        if (held == 2) {
            // Within runWrite() the caller is in a group of writes already, and a write on another
            // thread could not get in until that group ends. Work and done therefore run before
            // startWrite() returns, and the checks need no wait.
            QVERIFY(Db::runWrite([&] { SyncImport::startWrite(work, done); }));
            QCOMPARE(ranOn.load(), ui);
            QCOMPARE(doneOn, ui);
            QVERIFY(!SyncImport::WriteGate::instance().busy());
            QCOMPARE(count("SELECT COUNT(*) FROM Accounts WHERE Name = 'Written'"), qint64(1));
            return;
        }
        QSemaphore holding, release;
        std::thread worker;
        if (held == 1) {
            worker = std::thread([&] {
                // Plays a worker in the middle of its own write. It signals once it has the lock,
                // so the write under test surely starts against a held lock, and it gives up after
                // 10 s.
                const std::lock_guard<std::recursive_mutex> lock(Db::writeLock());
                holding.release();
                release.tryAcquire(1, 10000);
            });
            QVERIFY(holding.tryAcquire(1, 5000));
        }
        // A std::thread that is destroyed unjoined ends the program, so a failing check must not
        // skip the join. The permit is released here again in case the test stopped before doing
        // so; one too many does no harm.
        const auto join = qScopeGuard([&] {
            release.release();
            if (worker.joinable())
                worker.join();
        });
        SyncImport::startWrite(work, done);
        QVERIFY(SyncImport::WriteGate::instance().busy());
        // done is delivered through this thread's event loop, which has not turned since the call,
        // so it cannot have run yet even if the work is finished.
        QVERIFY(doneOn == nullptr); // returned at once
        QTest::qWait(20);
        if (held == 1)
            release.release();
        QVERIFY(writesDone());
        QVERIFY(ranOn.load() != nullptr && ranOn.load() != ui);
        QVERIFY(!onPool.load());
        QCOMPARE(doneOn, ui);
        QCOMPARE(count("SELECT COUNT(*) FROM Accounts WHERE Name = 'Written'"), qint64(1));
    }

    // OK's write fails on its second item: on the worker too, nothing of it stays, the failure
    // is shown, and the window stays open with its rows for another try.
    void failedWriteFromTheWindowLeavesEverything()
    {
        const qint64 bank = addAccount(QStringLiteral("Checking"), 0);
        addAccount(QStringLiteral("Design"), 3, {{"BrackenwellID", "T1"}});
        setting("BRKSYNCdefaultbank", double(bank));
        setting("BRKSYNClasttime", QStringLiteral("2020-01-01 00:00:00"));
        QPointer<SyncReviewWindow> w = SyncReviewWindow::instance();
        w->importMode = 2;
        w->dataType = 1;
        // X1, the second of three, is the one the trigger stops: one item is written before it and
        // one is still to come.
        for (int i = 0; i < 3; ++i)
            w->payload += debtItem(i, tagged("ID", QStringLiteral("X%1").arg(i)) + tagged("AMOUNT", "1")
                                          + tagged("DEBTTYPE", "T1"));
        QVERIFY(parse(w));
        w->show();
        w->allTransfersCheckBox->setChecked(true);
        // The balances of the accounts just added are worked out in the background, which stores
        // their year starts: that ends first, so that only what OK does can change the file.
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        const QString before = snapshot({"Transactions", "CompanySettings", "Accounts"});
        exec("CREATE TEMP TRIGGER f BEFORE INSERT ON main.Transactions WHEN NEW.BrackenwellID = 'X1' "
             "BEGIN SELECT RAISE(ABORT, 'injected'); END");
        // Connected before the click, so that the signal cannot be missed; its argument tells
        // whether the write succeeded.
        QSignalSpy finished(w.data(), &SyncReviewWindow::importFinished);
        w->okButton->click();
        QVERIFY(w->isWriting());
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("injected")));
        QCOMPARE(snapshot({"Transactions", "CompanySettings", "Accounts"}), before);
        // The window was disabled during the write and has to come back enabled with its three
        // rows, or the user could not try again.
        QVERIFY(w && w->isVisible() && w->isEnabled() && !w->isWriting());
        QCOMPARE(w->transferList->listCount(), 3);
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
    }

    void noBankAccountRefuses()
    {
        // A new company has no default bank account stored. The listing works without one;
        // startImport() refuses before anything is written and says why.
        auto* w = SyncReviewWindow::instance();
        w->importMode = 2;
        w->dataType = 2;
        w->payload = debtItem(0, tagged("ID", "PY1") + tagged("AMOUNT", "1"));
        QVERIFY(parse(w));
        const QString before = snapshot({"Transactions", "CompanySettings"});
        QVERIFY(!w->startImport());
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("The default Bank Account could not be loaded!")));
        QCOMPARE(snapshot({"Transactions", "CompanySettings"}), before);
    }

    void accountsAndPeopleImport()
    {
        // The name differs from Design in case alone and still counts as taken: the type T1 is not
        // imported and is named in the message, while T2 of the same write goes in as an account
        // of type 4.
        addAccount(QStringLiteral("design"), 3);
        auto* w = SyncReviewWindow::instance();
        w->importMode = -1;
        w->dataType = 1;
        w->payload = QStringLiteral("<DCTYPE0>Design//////////T1//////////0<DCTYPE0>"
                                       "<DCTYPE1>Discount//////////T2//////////1<DCTYPE1>");
        QVERIFY(parse(w));
        w->allTypesCheckBox->setChecked(true);
        QVERIFY(imported(w));
        QCOMPARE(count("SELECT COUNT(*) FROM Accounts WHERE BrackenwellID = 'T2' AND Type = 4 AND Taxable = 1 AND "
                       "Association = 'Brackenwell Accounts' AND TotalsFields = '7,17,13,20,9,18,'"),
                 qint64(1));
        QCOMPARE(count("SELECT COUNT(*) FROM Accounts WHERE BrackenwellID = 'T1'"), qint64(0));
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("Design")));

        w->dataType = 2;
        // Postal ends up in the column Zip, and the absent address book ID is stored as an empty
        // text, not as null. The query below selects Type, so its 1 is the kind of person, not a
        // number of rows.
        w->payload = QStringLiteral("<CLIENTCONTACT0>") + tagged("ID", "EM1") + tagged("FirstName", "Eve")
                        + tagged("Postal", "12345") + QStringLiteral("<CLIENTCONTACT0>");
        QVERIFY(parse(w));
        w->allClientsCheckBox->setChecked(true);
        QVERIFY(imported(w));
        QCOMPARE(count("SELECT Type FROM People WHERE BrackenwellID = 'EM1' AND Zip = '12345' AND AddressBookID = ''"),
                 qint64(1));
    }

    // ---- invoices --------------------------------------------------------------------------------
    void invoices()
    {
        const qint64 bank = addAccount(QStringLiteral("Checking"), 0);
        const qint64 income = addAccount(QStringLiteral("Fees"), 3);
        const qint64 other = addAccount(QStringLiteral("Other income"), 3);
        setting("BRKSYNCdefaultbank", double(bank));
        setting("BRKSYNCdefaultincome", double(income));
        const QString marker = QStringLiteral("<POSSIBLTRANSACTIONITEM>");
        // I1 is unpaid and goes to the receivable account, I2 is paid and goes to the bank, the
        // third invoice has no ID and I3 no readable amount. That makes the 2 new and the 2
        // unreadable ones of the message.
        const QString payload = tagged("ID", "I1") + tagged("AMOUNT", "100") + tagged("SQLDATEFROM", "2026-01-05") + marker
                                + tagged("ID", "I2") + tagged("AMOUNT", "50") + tagged("PAID", "yes")
                                + tagged("SQLDATEPAID", "2026-01-07") + marker + tagged("AMOUNT", "7") + marker
                                + tagged("ID", "I3") + tagged("AMOUNT", "NaN");
        SyncConnection s;
        s.importInvoices(payload, QStringLiteral("03"));
        QVERIFY(writesDone());
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Brackenwell Import Complete!\r\r2 new")));
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("2 invoices could not be read")));
        const qint64 ar = App().findOrCreateReceivablePayable(5);
        QCOMPARE(count("SELECT AccountTo FROM Transactions WHERE BrackenwellID = 'I1'"), ar);
        QCOMPARE(count("SELECT AccountTo FROM Transactions WHERE BrackenwellID = 'I2'"), bank);
        // the same reply again writes nothing new
        const QString before = snapshot({"Transactions"});
        s.importInvoices(payload, QStringLiteral("03"));
        QVERIFY(writesDone());
        QCOMPARE(snapshot({"Transactions"}), before);
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("\r\r0 new")));
        // settled in mode 04: the booked income account stays, the money moves to the bank
        exec("UPDATE Transactions SET AccountFrom = ? WHERE BrackenwellID = 'I1'", {other});
        setting("BRKSYNCdefaultincome", double(income));
        // The stored transaction was moved from Fees to Other income, and Fees is still the
        // default. Settling has to keep the transaction's account and not take the one from the
        // setting. PAID is in capitals here and in small letters above; both count.
        s.importInvoices(tagged("ID", "I1") + tagged("AMOUNT", "100") + tagged("PAID", "YES")
                                        + tagged("SQLDATEPAID", "2026-02-01"),
                                    QStringLiteral("04"));
        QVERIFY(writesDone());
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("1 existing")));
        QCOMPARE(count("SELECT AccountFrom FROM Transactions WHERE BrackenwellID = 'I1'"), other);
        QCOMPARE(count("SELECT AccountTo FROM Transactions WHERE BrackenwellID = 'I1'"), bank);
        QCOMPARE(value("SELECT DateCreated FROM Transactions WHERE BrackenwellID = 'I1'").toString().left(10),
                 QStringLiteral("2026-02-01"));
    }

    void invoicesWithoutIncomeAccountWriteNothing()
    {
        // No account has the ID 999, so the setting is there but leads nowhere. The import must
        // stop before it writes, and a receivable account left behind would show in the snapshot
        // of Accounts.
        setting("BRKSYNCdefaultincome", 999.0);
        const QString before = snapshot({"Transactions", "Accounts"});
        SyncConnection s;
        s.importInvoices(tagged("ID", "I1") + tagged("AMOUNT", "1"), QStringLiteral("03"));
        QVERIFY(writesDone());
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("Default Income Account")));
        QCOMPARE(snapshot({"Transactions", "Accounts"}), before);
    }

    // ---- currencies ------------------------------------------------------------------------------
    void currencies()
    {
        CurrencyRates::setCurrencies({{QStringLiteral("CU-1111"), QStringLiteral("$"), QStringLiteral("USD"),
                                     QStringLiteral("1"), {}, {}, {}},
                                    {QStringLiteral("CU-2"), QStringLiteral("E"), QStringLiteral("EUR"),
                                     QStringLiteral("2"), {}, {}, {}}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
        SyncConnection s;
        CurrencyRates::setRateSource(0);
        s.updateCurrencies(QStringLiteral("<CURRENCY0>") + tagged("ID", "CU-9") + QStringLiteral("<CURRENCY0>"),
                                   false);
        QCOMPARE(CurrencyRates::currencies().size(), 2); // rates from elsewhere: nothing changes
        CurrencyRates::setRateSource(1);
        // Record 0 has the rate before the ID, so the order of fields does not matter. Record 2
        // repeats CU-3, and here the first one counts: 0.75 stays, not 9. Record 3 is a new
        // currency with an unreadable rate. Number 4 is missing, and reading ends at the gap, so
        // CU-5 is not seen.
        const QString payload =
            QStringLiteral("<CURRENCY0>%1%2<CURRENCY0><CURRENCY1>%3%4<CURRENCY1><CURRENCY2>%5%6<CURRENCY2>"
                           "<CURRENCY3>%7%8<CURRENCY3><CURRENCY5>%9<CURRENCY5>")
                .arg(tagged("EXCHANGE", "0.75"), tagged("ID", "CU-3"), tagged("ID", "CU-2"), tagged("EXCHANGE", "abc"),
                     tagged("ID", "CU-3"), tagged("EXCHANGE", "9"), tagged("ID", "CU-4"), tagged("EXCHANGE", "1e999"),
                     tagged("ID", "CU-5"));
        s.updateCurrencies(payload, false);
        const CurrencyRates::CurrencyTable t = CurrencyRates::currencies();
        QStringList ids;
        for (const QStringList& row : t)
            ids << row.value(0);
        // The default currency stays at the front although the reply does not name it; the others
        // follow in the order of the reply, which puts CU-3 before CU-2.
        QCOMPARE(ids, (QStringList{"CU-1111", "CU-3", "CU-2"})); // default kept; repeat, unreadable new and gap left out
        QCOMPARE(t[1].value(3), ValueText::storedNumberText(0.75));
        QCOMPARE(t[2].value(3), QStringLiteral("2")); // an unreadable rate keeps the old one
        QVERIFY(companySetting(QStringLiteral("CURRENCIESSTRING"), "SettingStringValue").toString().contains("CU-3"));
    }

    // Rates of the currency table from Brackenwell are held to the typed-rate limit: a rate
    // beyond it keeps the rate on file, and a new currency with one is not added.
    void receivedCurrencyRates_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<bool>("taken");
        QTest::newRow("plain") << "0.75" << true;
        QTest::newRow("the largest") << "1000000000000" << true;
        QTest::newRow("over the largest") << "1000000000001" << false;
        QTest::newRow("1e300") << "1e300" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("negative") << "-1" << false;
        // At the small end 0.00000001 is still taken; 1e-300 is greater than 0 and yet refused, so
        // being positive is not enough.
        QTest::newRow("the smallest") << "0.00000001" << true;
        QTest::newRow("below the smallest") << "1e-300" << false;
    }
    void receivedCurrencyRates()
    {
        QFETCH(QString, rate);
        QFETCH(bool, taken);
        CurrencyRates::setCurrencies({{QStringLiteral("CU-1111"), QStringLiteral("$"), QStringLiteral("USD"),
                                       QStringLiteral("1"), {}, {}, {}},
                                      {QStringLiteral("CU-2"), QStringLiteral("E"), QStringLiteral("EUR"),
                                       QStringLiteral("2"), {}, {}, {}}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
        CurrencyRates::setRateSource(1);
        TestEnv::prompter().reset();
        SyncConnection s;
        // The same rate is sent for CU-2, which is on file, and for CU-7, which is new. When it is
        // refused, the first keeps its rate 2 and the second is not added, and both are counted in
        // the one message.
        s.updateCurrencies(QStringLiteral("<CURRENCY0>%1%2<CURRENCY0><CURRENCY1>%3%4<CURRENCY1>")
                               .arg(tagged("ID", "CU-2"), tagged("EXCHANGE", rate), tagged("ID", "CU-7"),
                                    tagged("EXCHANGE", rate)),
                           false);
        // the rates not taken are named in one message after the update
        QCOMPARE(TestEnv::prompter().messages().size(), taken ? 0 : 1);
        if (!taken)
            QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("2 rates were not taken: CU-2 ")));
        const CurrencyRates::CurrencyTable t = CurrencyRates::currencies();
        QStringList ids;
        for (const QStringList& row : t)
            ids << row.value(0);
        QCOMPARE(ids, taken ? (QStringList{"CU-1111", "CU-2", "CU-7"}) : (QStringList{"CU-1111", "CU-2"}));
        double read = 0;
        // Each text of the table reads as a number, so what is refused is refused for its size and
        // not as unreadable text.
        QVERIFY(SyncProtocol::readNumber(rate, read));
        // The expected rate goes through the same stored text as the table's own, so rounding in
        // that text makes no difference.
        QCOMPARE(ValueText::readNumberText(t[1].value(3)), taken ? ValueText::readNumberText(ValueText::storedNumberText(read)) : 2.0);
        CurrencyRates::reset();
    }
};

// The macro prepares the environment before the application object exists and installs the fakes
// after it. The class is declared in a .cpp file, so the include below brings in the code moc made
// for its Q_OBJECT and has to follow the class.
QM_TEST_MAIN(TestSync)
#include "tst_sync.moc"
