// The Brackenwell sync on a large company file, against a scripted Brackenwell on its own
// thread that answers in 4 KiB writes: a 20,000-item debts reply until every row is listed,
// all of them checked and written (one commit), a 20,000-invoice "04-INVOICES" reply until
// its completion message, and the longest time the user-interface thread could not run
// (gaps of a 10 ms timer) over the three.
//
//   bench_brackenwell PATH
//
// With QM_BENCH_TRACE set, the times of the steps inside the figures are printed to stderr;
// with QM_BENCH_SAMPLE set, each stall over 40 ms (or over its value in ms) is printed with the
// stack frames it was found in.
#include "BenchSupport.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/AlternatingListBox.h"
#include "model/Globals.h"
#include "platform/Db.h"
#include "platform/Prompter.h"
#include "sync/SyncReview.h"
#include "sync/SyncConnection.h"
#include "sync/SyncWindows.h"
#include "sync/SyncReviewWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

using Bench::figure;

namespace {

// Both reply builders and the wait in main share this count. The debts wait ends only when the
// list holds exactly this many rows, so a reply built with another count would run into the
// time-out.
constexpr int Items = 20000;

// Records the messages instead of showing them.
class RecordingPrompter : public Prompter {
public:
    // Main polls this list to learn that the invoice import has ended, so it must be filled even
    // for questions nobody reads.
    QStringList messages;
    QString ask(const Request& request) override
    {
        messages.append(request.message);
        // Picks the first button, or an empty string when the request has none, so no question can
        // hold up the run.
        return request.buttons.value(0);
    }
};

// Each item stands between two copies of its own numbered marker, and each field between two
// copies of its tag. Item 905 becomes ID BD905, amount 105.25 (100 + 905 % 900) and date
// 2025-06-15. Months run from 01 to 09 and days from 10 to 19, so each date exists.
QByteArray debtsReply()
{
    QByteArray p;
    p.reserve(Items * 200);
    for (int i = 0; i < Items; ++i) {
        const QByteArray m = "<POSSIBLTRANSACTIONITEM" + QByteArray::number(i) + ">";
        p += m + "</ID/>BD" + QByteArray::number(i) + "</ID/></DESCRIPTION/>Consulting hours " + QByteArray::number(i)
             + "</DESCRIPTION/></AMOUNT/>" + QByteArray::number(100 + i % 900) + ".25</AMOUNT/>"
             + "</CURRENCY/>CU-1111</CURRENCY/></SQLDATE/>2025-0" + QByteArray::number(1 + i % 9) + "-1"
             + QByteArray::number(i % 10) + "</SQLDATE/>" + m;
    }
    return "<BRKDO>02-DEBTS<BRKDO>" + p + "<BRKDO>";
}

// Unlike the debts, an item here has one marker without a number, in front of its fields. Item 4
// becomes BI4, amount 54, date 2025-11-05, PAID NO. Every third item, from item 0 on, is paid, but
// SQLDATEPAID is sent for unpaid ones too.
QByteArray invoicesReply()
{
    QByteArray p;
    p.reserve(Items * 160);
    for (int i = 0; i < Items; ++i)
        p += "<POSSIBLTRANSACTIONITEM></ID/>BI" + QByteArray::number(i) + "</ID/></AMOUNT/>"
             + QByteArray::number(50 + i % 500) + "</AMOUNT/></SQLDATEFROM/>2025-11-0" + QByteArray::number(1 + i % 9)
             + "</SQLDATEFROM/></PAID/>" + (i % 3 == 0 ? "YES" : "NO") + "</PAID/></SQLDATEPAID/>2025-12-01"
             + "</SQLDATEPAID/></CURRENCY/>CU-1111</CURRENCY/></MEMO/>Invoice " + QByteArray::number(i) + "</MEMO/>";
    return "<BRKDO>04-INVOICES<BRKDO>" + p + "<BRKDO>";
}

// Brackenwell's stand-in: answers each transfer request with its reply in 4 KiB writes.
class Peer : public QThread {
public:
    explicit Peer(const QString& path) : m_path(path) {}
    // Filled in by the thread before it sets listening; main reads it only after seeing listening
    // at 1. Keep that order.
    QString serverName;
    QAtomicInt listening = 0;

protected:
    // The server and its sockets are created here so that they belong to this thread. It runs no
    // event loop, so the blocking waitFor calls drive them, and their 100 ms limits let an
    // interruption request be noticed soon.
    void run() override
    {
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        // On failure listening stays 0, and main gives up after its five seconds.
        if (!server.listen(m_path))
            return;
        serverName = server.fullServerName();
        listening = 1;
        const QByteArray debts = debtsReply();
        const QByteArray invoices = invoicesReply();
        while (!isInterruptionRequested()) {
            if (!server.waitForNewConnection(100))
                continue;
            // One connection is served at a time: the next is accepted only after this one has
            // disconnected.
            QLocalSocket* s = server.nextPendingConnection();
            QByteArray got;
            while (!isInterruptionRequested() && s->state() == QLocalSocket::ConnectedState) {
                if (!s->waitForReadyRead(100))
                    continue;
                // A request may arrive in pieces, so the bytes are collected until one of the
                // words is complete.
                got += s->readAll();
                for (const auto& [word, reply] : {std::pair{QByteArray("---DEBTS---"), &debts},
                                                  std::pair{QByteArray("---INVOICES---"), &invoices}}) {
                    if (!got.contains(word))
                        continue;
                    // Emptied before answering, so the same request is not answered again at the
                    // next read. It also means that one read leads to at most one reply.
                    got.clear();
                    for (qsizetype at = 0; at < reply->size(); at += 4096) {
                        s->write(reply->mid(at, 4096));
                        // Without an event loop nothing else would push the bytes out; waiting
                        // after each write also keeps the reply arriving in pieces. The last piece
                        // is simply shorter.
                        s->waitForBytesWritten(1000);
                    }
                }
            }
            delete s;
        }
    }

private:
    QString m_path;
};

// Gives the lowest ID of that type, or 0 when the file has no such account.
qint64 firstAccountOfType(int type)
{
    SQLite::Statement st(Db::conn(), "SELECT ID FROM Accounts WHERE Type = ? ORDER BY ID LIMIT 1");
    st.bind(1, type);
    return st.executeStep() ? st.getColumn(0).getInt64() : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "PATH"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    RecordingPrompter prompter;
    Prompter::install(&prompter);
    // The settings, debts and invoices written below go into this copy, not into the file named on
    // the command line.
    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;
    SyncWindows::registerSyncWindows();
    const qint64 bank = Bench::largestBankAccount().id;
    Globals::saveCompanySetting(QStringLiteral("BRKSYNCdefaultbank"), double(bank));
    Globals::saveCompanySetting(QStringLiteral("BRKSYNCdefaultincome"), double(firstAccountOfType(3)));

    QTemporaryDir dir;
    Peer peer(dir.filePath(QStringLiteral("brackenwell.sock")));
    peer.start();
    if (!Bench::waitFor([&] { return peer.listening.loadRelaxed() == 1; }, 5000)) {
        std::fprintf(stderr, "the scripted peer could not listen\n");
        return 1;
    }
    // Must be set before the first ensureShared() below, so that the request goes to the scripted
    // peer.
    SyncConnection::SocketPath = peer.serverName;

    const std::unique_ptr<Bench::StallSampler> sampler = Bench::StallSampler::fromEnvironment(40);
    // Runs across all three measured steps and is stopped only after the invoices.
    Bench::StallProbe probe(10);
    probe.start();

    // Debts: from the request until all 20,000 rows are listed.
    QElapsedTimer t;
    t.start();
    SyncConnection::ensureShared()->sendRequest(QStringLiteral("02-DEBTS"), false);
    // -1 means "not seen yet"; the wait below fills in each time once, at the first poll that
    // finds the window or a row.
    double windowAt = -1, firstRowsAt = -1;
    const bool listed = Bench::waitFor(
        [&] {
            auto* w = SyncReviewWindow::existing();
            if (w && windowAt < 0)
                windowAt = t.elapsed();
            if (w && firstRowsAt < 0 && w->transferList->listCount() > 0)
                firstRowsAt = t.elapsed();
            // Rows appear while parsing still runs, so both the end of parsing and the full count
            // are required. After a time-out the figure shows the time waited and the write step
            // is skipped, leaving its figure at 0.
            return w && !w->isParsing() && w->transferList->listCount() == Items;
        },
        60000);
    figure("debts_listed_ms", double(t.nsecsElapsed()) / 1e6, "ms");
    if (qEnvironmentVariableIsSet("QM_BENCH_TRACE"))
        std::fprintf(stderr, "reply whole at %.0f ms, first rows at %.0f ms\n", windowAt, firstRowsAt);

    // All checked and written, one commit.
    double writtenMs = 0;
    if (listed) {
        auto* w = SyncReviewWindow::existing();
        t.restart();
        w->allTransfersCheckBox->setChecked(true);
        const double checkedMs = double(t.nsecsElapsed()) / 1e6;
        // "All" and OK are two clicks: the event loop turns between them.
        QApplication::processEvents();
        bool ok = false;
        // Connected before the import starts so that its result cannot be missed. If the signal
        // never comes, ok stays false and the failure is reported.
        QObject::connect(w, &SyncReviewWindow::importFinished, w, [&ok](bool stored) { ok = stored; });
        const double okAt = double(t.nsecsElapsed()) / 1e6;
        const bool started = w->startImport();
        if (qEnvironmentVariableIsSet("QM_BENCH_TRACE"))
            std::fprintf(stderr, "all checked in %.1f ms, the write started in %.1f ms\n", checkedMs,
                         double(t.nsecsElapsed()) / 1e6 - okAt);
        if (started)
            Bench::waitFor([w] { return !w->isWriting(); }, 60000);
        writtenMs = double(t.nsecsElapsed()) / 1e6;
        if (!ok)
            std::fprintf(stderr, "the debts import failed\n");
        w->close();
    }
    figure("debts_written_ms", writtenMs, "ms");

    // Invoices: from the request until the completion message.
    prompter.messages.clear();
    t.restart();
    SyncConnection::ensureShared()->sendRequest(QStringLiteral("04-INVOICES"), false);
    // Any message ends this wait, an error included, which is why older messages are cleared first
    // and the text is checked afterwards.
    Bench::waitFor([&] { return !prompter.messages.isEmpty(); }, 60000);
    figure("invoices_written_ms", double(t.nsecsElapsed()) / 1e6, "ms");
    if (!prompter.messages.isEmpty() && !prompter.messages.last().startsWith(QStringLiteral("Brackenwell Import Complete!")))
        std::fprintf(stderr, "%s\n", qPrintable(prompter.messages.last()));

    // Stopped before the trace below, whose parsing runs on this same thread and would otherwise
    // count as a stall.
    figure("ui_stall_max_ms", probe.stop(), "ms");
    if (sampler)
        sampler->print();
    if (qEnvironmentVariableIsSet("QM_BENCH_TRACE")) {
        const QByteArray r = debtsReply();
        // Cuts out the payload: the head "<BRKDO>02-DEBTS<BRKDO>" is 7 + 8 + 7 = 22 characters and
        // the closing "<BRKDO>" 7 more, 29 in all.
        const QString payload = QString::fromUtf8(r.mid(22, r.size() - 29));
        QElapsedTimer s;
        s.start();
        SyncLookups::Cache cache;
        cache.load();
        const double loadMs = s.nsecsElapsed() / 1e6;
        s.restart();
        const auto items = SyncProtocol::parseTransferItems(payload);
        const double parseMs = s.nsecsElapsed() / 1e6;
        s.restart();
        const auto rows = SyncReview::buildRows(2, 1, payload, cache);
        std::fprintf(stderr, "cache %.0f ms, parse %.0f ms (%d), rows %.0f ms (%d)\n", loadMs, parseMs,
                     int(items.size()), s.nsecsElapsed() / 1e6, int(rows.size()));
    }
    Globals::waitForBalanceWorkers(-1);
    // Dropping the connection lets the peer leave its inner loop. The thread must then be waited
    // for, since a QThread may not be destroyed while it still runs.
    SyncConnection::dropShared();
    peer.requestInterruption();
    peer.wait();
    return 0;
}
