/*
 * Keeps the connection to Brackenwell on a local socket, sends requests over it and hands each
 * reply to its consumer. A request is queued until the socket is connected and the process at the
 * other end is found to run as the expected user. Arriving bytes go through m_framer into
 * m_replies, and pump() takes replies from there one at a time for dispatch(), which opens the
 * review window, updates the currency table or starts the invoice import. updateWaiting() keeps
 * the time-out and the waiting notice in step with what is still due. After stop() a connection
 * takes no more requests; ensureShared() then supplies a new one.
 */
#include "sync/SyncConnection.h"

#include "company/CompanySettingsWindows.h"
#include "mainwindow/MainWindow.h"
#include "model/CompanySettings.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "sync/SyncImport.h"
#include "sync/SyncWaitingDialog.h"
#include "sync/SyncReviewWindow.h"

#include <QApplication>
#include <cmath>
#include <memory>

#include <QSet>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using Localization::localText;

namespace SyncPeer {

bool socketPathOwnedBy(const QString& path, uid_t uid)
{
    struct stat st {};
    const QByteArray p = path.toLocal8Bit();
    // lstat looks at the path itself, so a link fails the socket test even when it leads to a
    // socket of this user.
    if (::lstat(p.constData(), &st) != 0)
        return false;
    return S_ISSOCK(st.st_mode) && st.st_uid == uid;
}

// True for whatever is at the path, even a link that leads nowhere; sendRequest uses it to choose
// between two messages.
bool pathTaken(const QString& path)
{
    struct stat st {};
    return ::lstat(path.toLocal8Bit().constData(), &st) == 0;
}

// The path check tells who owns the socket file; this asks the kernel who is at the other end of
// the open connection. A negative descriptor, a failed call or an answer of another size counts as
// a different user.
bool peerIsUser(int fd, uid_t uid)
{
    if (fd < 0)
        return false;
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    return cred.uid == uid;
}

} // namespace SyncPeer

QString SyncConnection::SocketPath = QStringLiteral("/tmp/BrackenwellQuillmark2");
int SyncConnection::ReplyTimeoutMs = 30000;
uid_t SyncConnection::ExpectedUid = ::getuid();

namespace {
// Becomes null by itself when the syncer is deleted, so shared() does not hand out a dangling
// pointer.
QPointer<SyncConnection> g_shared;

QString upper(const QString& s) { return s.toUpper(); }
} // namespace

SyncConnection* SyncConnection::shared() { return g_shared; }

SyncConnection* SyncConnection::ensureShared()
{
    // stop() aborts the socket, so a failed syncer is neither connected nor connecting and is
    // replaced here. That is how requests work again after a failure, since m_failed is not reset.
    if (!g_shared || (!g_shared->isConnected() && !g_shared->isConnecting())) {
        auto* fresh = new SyncConnection();
        if (g_shared) {
            // replies that came in whole and wait for a write to end are still handed on
            fresh->m_replies.takeWaitingFrom(g_shared->m_replies);
            // Deleted later, since the old syncer may still be running one of its own handlers
            // further up the stack.
            g_shared->deleteLater();
        }
        g_shared = fresh;
    }
    return g_shared;
}

void SyncConnection::dropShared()
{
    // The shared pointer is cleared before the abort, so code run by the socket's signals no
    // longer finds this syncer.
    if (g_shared) {
        SyncConnection* s = g_shared;
        g_shared = nullptr;
        s->m_socket.abort();
        s->deleteLater();
    }
}

SyncConnection::SyncConnection()
{
    // Single shot, so one silent wait runs out once.
    m_silence.setSingleShot(true);
    connect(&m_silence, &QTimer::timeout, this, [this] { fail(silenceMessage()); });
    connect(&m_socket, &QLocalSocket::connected, this, [this] { onConnected(); });
    connect(&m_socket, &QLocalSocket::readyRead, this, [this] { onReadyRead(); });
    connect(&m_socket, &QLocalSocket::errorOccurred, this,
            [this](QLocalSocket::LocalSocketError e) { onError(e); });
    // replies held during a write are handed on once it has ended
    connect(&SyncImport::WriteGate::instance(), &SyncImport::WriteGate::idle, this, [this] { pump(); },
            Qt::QueuedConnection);
}

SyncConnection::~SyncConnection()
{
    // The signals are cut first, or abort() could call handlers of an object that is being
    // destroyed.
    m_socket.disconnect(this);
    m_socket.abort();
    // The notice belongs to the window that asked, not to the syncer, and its onCancel holds
    // `this`; left alone, it could call a destroyed object.
    if (m_notice)
        delete m_notice.data();
}

QString SyncConnection::errorMessage()
{
    return localText(QStringLiteral("There was an error syncing with Brackenwell!")) + QStringLiteral("\r\r")
           + localText(QStringLiteral(
               "Please make sure your copy of Brackenwell 6.1.3 or newer is open and running on this machine. If "
               "Brackenwell is running and you still get this error, wait five seconds and try your previous action "
               "again or restart Brackenwell."));
}

QString SyncConnection::silenceMessage()
{
    // Rounded up to whole seconds: 30000 ms shows 30 and 1500 ms shows 2.
    return localText(QStringLiteral("Brackenwell did not answer.")) + QStringLiteral("\r\r")
           + localText(QStringLiteral("Brackenwell accepted the request but sent nothing for %1 seconds, so "
                                           "Quillmark stopped waiting. Nothing was imported. Try again, or restart "
                                           "Brackenwell if it keeps happening."))
                 .arg((ReplyTimeoutMs + 999) / 1000);
}

QString SyncConnection::garbledMessage()
{
    return localText(QStringLiteral("Brackenwell sent a reply that could not be read.")) + QStringLiteral("\r\r")
           + localText(QStringLiteral("Quillmark stopped waiting, and nothing of that reply was imported. Try "
                                           "again, or restart Brackenwell if it keeps happening."));
}

QString SyncConnection::closedMessage()
{
    return localText(QStringLiteral("Brackenwell closed the connection before it answered.")) + QStringLiteral("\r\r")
           + localText(QStringLiteral("Nothing was imported. Try again, or restart Brackenwell if it keeps "
                                           "happening."));
}

QString SyncConnection::pathHeldMessage(const QString& path)
{
    return localText(QStringLiteral("Another program holds the sync path %1.")).arg(path) + QStringLiteral("\r\r")
           + localText(QStringLiteral("Quillmark only talks to Brackenwell running under your own account, so "
                                           "nothing was sent. Quit the program that holds the path (or remove what "
                                           "is there), then start Brackenwell again."));
}

// ---- sending ------------------------------------------------------------------------------------

void SyncConnection::sendRequest(const QString& request, bool forCompanySetup)
{
    // Holds the flag of the latest request; queued and sent requests each carry their own.
    isForCompanySetup = forCompanySetup;
    if (m_failed)
        return;
    // The notice must not become its own successor's parent, since it is deleted when the wait
    // ends.
    if (QWidget* w = QApplication::activeWindow(); w && !qobject_cast<SyncWaitingDialog*>(w))
        m_asker = w;
    if (isConnected()) {
        send(request, forCompanySetup);
        return;
    }
    // a connecting syncer keeps every request, each with its own flag
    pendingRequests.append(request + (forCompanySetup ? QStringLiteral("\n1") : QStringLiteral("\n0")));
    // onConnected sends the queue, so a second request does not open a second connection.
    if (isConnecting())
        return;
    // only a socket of this user is spoken to
    if (!SyncPeer::socketPathOwnedBy(SocketPath, ExpectedUid)) {
        // With nothing at the path Brackenwell is probably not running; with something else there
        // the user has to remove it. Either way stop() empties the queue, including the request
        // just added.
        fail(SyncPeer::pathTaken(SocketPath) ? pathHeldMessage(SocketPath) : errorMessage());
        return;
    }
    m_socket.connectToServer(SocketPath);
    // The connection can succeed or fail before connectToServer returns; updateWaiting reads the
    // state as it is by then.
    updateWaiting();
}

// "02-DEBTS" splits into code 02 and item DEBTS, the hyphen at position 2 being skipped. Other
// codes send nothing.
void SyncConnection::send(const QString& request, bool forCompanySetup)
{
    const QString code = request.left(2);
    const QString rest = request.mid(3);
    if (code == QLatin1String("01"))
        requestList(rest, forCompanySetup);
    else if (code == QLatin1String("02") || code == QLatin1String("03") || code == QLatin1String("04"))
        requestTransfers(rest, code, forCompanySetup);
}

void SyncConnection::write(const QByteArray& bytes, const QString& replyKind, bool forCompanySetup)
{
    if (!isConnected() || m_failed)
        return;
    // Noted before the bytes leave, so that the reply finds its request, with the settings flag
    // and the time of sending.
    m_replies.asked(replyKind, forCompanySetup, Clock::instance().now());
    m_socket.write(bytes);
    m_socket.flush();
    updateWaiting();
}

void SyncConnection::requestList(const QString& what, bool forCompanySetup)
{
    write(SyncProtocol::listRequest(what), what, forCompanySetup);
}

void SyncConnection::requestTransfers(const QString& what, const QString& mode, bool forCompanySetup)
{
    // An item other than these three is dropped without a message.
    const QString item = upper(what);
    if (item != QLatin1String("DEBTS") && item != QLatin1String("PAYMENTS") && item != QLatin1String("INVOICES"))
        return;
    // Asked for first, so that the new rates can arrive before the items that use them.
    if (CurrencyRates::rateSource() == 1)
        requestList(QStringLiteral("CURRENCIES"), forCompanySetup);
    QString since;
    // nextAsksForAll serves one request and is then cleared, also by an invoice request, which
    // asks for everything anyway.
    if (item == QLatin1String("INVOICES") || nextAsksForAll) {
        since = QStringLiteral("all");
        nextAsksForAll = false;
    } else {
        // Without a stored time of an earlier sync there is nothing to count from, so all items
        // are asked for.
        since = Globals::readCompanySetting(QStringLiteral("BRKSYNClasttime"), QStringLiteral("string"), 12).toString();
        if (since.isEmpty() || SyncProtocol::same(since, QStringLiteral("NONE")))
            since = QStringLiteral("all");
    }
    // The reply is expected under mode and item: 02 and DEBTS wait for "02-DEBTS", one of the
    // kinds dispatch() looks for.
    write(SyncProtocol::transferRequest(item, mode, since), mode + QLatin1Char('-') + item, forCompanySetup);
}

// ---- waiting ------------------------------------------------------------------------------------

bool SyncConnection::isWaiting() const
{
    // Something is due while the socket connects, while a reply has come in part, or while a
    // request has no reply yet.
    if (m_failed)
        return false;
    return isConnecting() || m_framer.midReply() || m_replies.outstanding();
}

// Called after each change of state. It derives timer and notice from isWaiting(), so calling it
// once too often does no harm.
void SyncConnection::updateWaiting()
{
    if (!isWaiting()) {
        m_silence.stop();
        if (m_notice) {
            // Cleared first because the dialog lives on until its deferred deletion and must not
            // call back into the syncer.
            m_notice->onCancel = nullptr;
            m_notice->hide();
            m_notice->deleteLater();
            m_notice = nullptr;
        }
        return;
    }
    // A running timer is left alone: another request does not lengthen the wait, while arriving
    // data does, as onReadyRead stops the timer first.
    if (!m_silence.isActive())
        m_silence.start(ReplyTimeoutMs);
    if (!m_notice) {
        m_notice = new SyncWaitingDialog(m_asker);
        m_notice->onCancel = [this] { cancelWaiting(); };
        m_notice->show();
    }
}

void SyncConnection::cancelWaiting()
{
    // Ends the wait as fail() does, but without a message, since the user asked for it.
    stop();
}

// ---- events -------------------------------------------------------------------------------------

void SyncConnection::onConnected()
{
    // Comes before the queue is sent, so no request reaches a process of another user.
    if (!SyncPeer::peerIsUser(int(m_socket.socketDescriptor()), ExpectedUid)) {
        fail(pathHeldMessage(SocketPath));
        return;
    }
    // Works on a copy, so that a stop() during a send can empty the member without disturbing the
    // loop.
    const QStringList waiting = pendingRequests;
    pendingRequests.clear();
    for (const QString& entry : waiting) {
        // Undoes the packing of sendRequest: "02-DEBTS", a line break and 1 give the request and a
        // true flag.
        const qsizetype nl = entry.lastIndexOf(QLatin1Char('\n'));
        send(entry.left(nl), entry.mid(nl + 1) == QLatin1String("1"));
    }
    updateWaiting();
}

void SyncConnection::onReadyRead()
{
    if (m_failed)
        return;
    QVector<SyncProtocol::Reply> replies;
    const auto error = m_framer.feed(m_socket.readAll(), replies);
    if (error == SyncProtocol::ReplyFramer::Error::TooLarge) {
        fail(errorMessage());
        return;
    }
    for (SyncProtocol::Reply& r : replies)
        m_replies.accept(std::move(r)); // a reply nobody asked for changes nothing
    if (error == SyncProtocol::ReplyFramer::Error::BadText) {
        // Told once, and the wait ends with it: no silence message follows. Replies that came
        // whole before it are still handed on.
        fail(garbledMessage());
        // Runs after fail(), whose stop() forgets open requests but keeps whole replies.
        pump();
        return;
    }
    // the time-out counts silence: every piece that arrives starts it again
    m_silence.stop();
    // Settled before pump(), because a consumer may hold that call for as long as its message box
    // is open.
    updateWaiting();
    pump();
}

void SyncConnection::pump()
{
    // one reply at a time, and none while a write of received items runs: a reply that comes in
    // meanwhile waits here (a message box of a consumer does not let the next one in either)
    if (m_pumping)
        return;
    // An event that arrives while a consumer runs returns at the test above; the outer loop asks
    // hasNext() again and picks up what was added. When a write stops the loop, the gate's idle
    // signal starts it again.
    m_pumping = true;
    QPointer<SyncConnection> self(this);
    while (m_replies.hasNext() && !SyncImport::WriteGate::instance().busy()) {
        const Held held = m_replies.takeNext();
        emit replyReceived(held.reply.kind, held.reply.payload);
        dispatch(held);
        // A consumer may let events run in which this syncer is deleted; its members must not be
        // touched then.
        if (!self)
            return;
    }
    m_pumping = false;
}

void SyncConnection::onError(QLocalSocket::LocalSocketError code)
{
    if (m_failed)
        return;
    if (code == QLocalSocket::PeerClosedError) {
        // Brackenwell closed the connection: between answers the next request reconnects; with
        // an answer due the user is told
        if (isWaiting() && !isConnecting()) {
            // what arrived before the close still counts
            if (m_socket.bytesAvailable() > 0)
                onReadyRead();
            // Asked again because the last bytes may have completed the answer or may already have
            // failed with a message.
            if (!m_failed && isWaiting())
                fail(closedMessage());
        }
        updateWaiting();
        return;
    }
    fail(errorMessage());
}

void SyncConnection::stop()
{
    // Set before the abort: onError then ignores the signals that follow, and isWaiting() turns
    // false, so updateWaiting() takes the notice down.
    m_failed = true;
    m_silence.stop();
    pendingRequests.clear();
    m_framer.clear();
    m_replies.forgetRequests(); // complete replies held during a write are still handed on
    m_socket.abort();
    updateWaiting();
}

void SyncConnection::fail(const QString& message)
{
    // One failure gives one message, even when further errors follow from it.
    if (m_failed)
        return;
    // Stopped before the box opens, so events that come in while it is open find a connection
    // already at rest.
    stop();
    prompter().showMessageBox(message);
}

void SyncConnection::dispatch(const Held& held)
{
    const SyncProtocol::Reply& reply = held.reply;
    // Letter case in the received kind does not matter.
    const QString kind = upper(reply.kind);
    const bool forSetup = held.forCompanySetup;
    const QDateTime sentAt = held.sentAt;
    // Fills the review window before parsePayload() reads it. Mode -1 marks the lists and 2 the
    // debts and payments; data type 1 is types or debts, 2 is people or payments.
    auto review = [&](qint64 importMode, qint64 dataType, bool setup) {
        SyncReviewWindow* w = SyncReviewWindow::instance();
        w->payload = reply.payload;
        w->importMode = importMode;
        w->dataType = dataType;
        w->isForCompanySetup = setup;
        w->requestTime = sentAt;
        w->parsePayload();
        w->show();
        w->raise();
    };
    if (kind == QLatin1String("CURRENCIES"))
        updateCurrencies(reply.payload, forSetup);
    else if (kind == QLatin1String("DEBTCREDITTYPES"))
        review(-1, 1, forSetup);
    else if (kind == QLatin1String("CLIENTCONTACTS") || kind == QLatin1String("EMPLOYEES"))
        review(-1, 2, forSetup);
    else if (kind == QLatin1String("02-DEBTS"))
        review(2, 1, false);
    else if (kind == QLatin1String("02-PAYMENTS"))
        review(2, 2, false);
    else if (kind == QLatin1String("03-INVOICES") || kind == QLatin1String("04-INVOICES"))
        importInvoices(reply.payload, kind.left(2));
    // "03-DEBTS", "04-DEBTS" and unknown kinds are dropped
}

// ---- currencies ---------------------------------------------------------------------------------

void SyncConnection::updateCurrencies(const QString& payload, bool forCompanySetup)
{
    // The rate source may have changed since the request, and then the reply must not replace the
    // user's table.
    if (CurrencyRates::rateSource() != 1)
        return;
    // Kept for three uses: rates that are not taken, restoring after a failed save, and telling
    // whether anything changed.
    const CurrencyRates::CurrencyTable before = CurrencyRates::currencies();
    const QVector<SyncProtocol::CurrencyRecord> records = SyncProtocol::parseCurrencies(payload);
    CurrencyRates::CurrencyTable table = before;
    QStringList refused;
    if (!records.isEmpty()) {
        auto oldRow = [&before](const QString& id) -> const QStringList* {
            for (const QStringList& row : before)
                if (SyncProtocol::same(row.value(0), id))
                    return &row;
            return nullptr;
        };
        // The table is rebuilt from the reply, so a currency that is no longer sent disappears. An
        // empty reply skips this and leaves the table as it is.
        table.clear();
        QSet<QString> seen;
        for (const SyncProtocol::CurrencyRecord& r : records) {
            const QString key = upper(r.id);
            if (r.id.isEmpty() || seen.contains(key))
                continue;
            double rate = 0;
            QString rateText;
            if (SyncProtocol::readRate(r.exchange, rate)) {
                rateText = ValueText::storedNumberText(rate);
            } else {
                // A missing rate is not reported; one that was sent but not taken is.
                if (!r.exchange.trimmed().isEmpty()) {
                    // named after the update: a number as it reads, anything else as sent
                    double read = 0;
                    refused << (r.onlineID.isEmpty() ? r.id : r.onlineID) + QLatin1Char(' ') +
                                   (SyncProtocol::readNumber(r.exchange, read) && std::isfinite(read)
                                        ? CurrencyRates::rateText(read)
                                        : r.exchange.trimmed());
                }
                const QStringList* old = oldRow(r.id);
                if (!old)
                    continue; // a new currency needs a rate
                rateText = old->value(3); // a rate not taken keeps the one on file
            }
            // Marked once the row is certain, so the first usable record of an ID wins: a new
            // currency without a rate does not block a later record that has one.
            seen.insert(key);
            // Column 3 is the rate, the one read back through value(3); the last three columns
            // start empty.
            table.append(QStringList{r.id, r.symbol, r.onlineID, rateText, QString(), QString(), QString()});
        }
        // the default currency keeps its row
        const QString def = CurrencyRates::defaultCurrency();
        // Applies when the reply did not bring the default currency; its old row then goes to the
        // front.
        if (!def.isEmpty() && !seen.contains(upper(def)))
            if (const QStringList* old = oldRow(def))
                table.prepend(*old);
    }
    // saveCurrencies() takes no table, so the new one has to be in place before the save.
    CurrencyRates::setCurrencies(table);
    if (!CurrencyRates::saveCurrencies()) {
        CurrencyRates::setCurrencies(before); // the file keeps the old table: so does memory
        return;
    }
    if (forCompanySetup)
        CompanySettingsWindows::refreshCurrencies();
    if (table != before)
        Globals::reloadAllTotals(); // balances in other currencies follow the new rates
    if (!refused.isEmpty())
        prompter().showMessageBox(CurrencyRates::refusedRatesMessage(refused),
                                  Localization::localText(QStringLiteral("Their rates on file are kept.")));
}

// ---- invoices -----------------------------------------------------------------------------------

void SyncConnection::importInvoices(const QString& payload, const QString& mode)
{
    const QDateTime now = Clock::instance().now();
    // Shared by both functions below, which outlive this call: the write fills it and the
    // completion reads it. Neither holds the syncer, so it may be dropped in the meantime.
    auto out = std::make_shared<SyncImport::InvoiceOutcome>();
    // read and written on a worker, on the reply's own copy; creating the receivable and
    // payable accounts may show a failure, so that write stays here
    SyncImport::startWrite(
        [out, payload, mode, now] {
            *out = SyncImport::writeInvoices(SyncProtocol::parseInvoices(payload), mode, now);
        },
        [out] { invoicesWritten(*out); }, !SyncImport::receivableAndPayableOnFile());
}

void SyncConnection::invoicesWritten(const SyncImport::InvoiceOutcome& out)
{
    // A failed group wrote nothing, so there are no balances to refresh.
    if (!out.ok) {
        SyncImport::showFailure(out);
        return;
    }
    if (out.added + out.updated > 0) {
        // the bank first, then Accounts Receivable, then the income account; totals once, at the end
        QVector<qint64> order;
        // With bank 4, receivable 9 and touched accounts 7, 9, 4 the order becomes 4, 9, 7. An
        // account that was not touched is left out, and one that fills both roles is listed once.
        for (qint64 id : {out.bank, out.receivable})
            if (out.touched.contains(id) && !order.contains(id))
                order.append(id);
        for (qint64 id : out.touched)
            if (!order.contains(id))
                order.append(id);
        for (int i = 0; i < order.size(); ++i)
            Globals::recalculateAccountBalance(order[i], -2, i + 1 < order.size());
    }
    if (MainWindow* w = MainWindow::existing())
        w->reloadRegister();
    // Shown last, so the register behind the box already has the new entries.
    prompter().showMessageBox(SyncImport::invoiceResultMessage(out));
}
