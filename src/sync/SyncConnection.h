#pragma once
// The client of the local socket on which Brackenwell listens. One shared syncer serves every
// sender; it connects on the first request, queues requests while it connects, cuts the
// replies out of what arrives and hands each to its consumer: the review window, the currency
// table or the invoice import.
#include "sync/SyncProtocol.h"
#include "sync/SyncWaitingDialog.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <sys/types.h>

// Same-user checks of the sync connection.
namespace SyncPeer {
// The path is a socket (not a link) owned by `uid`.
bool socketPathOwnedBy(const QString& path, uid_t uid);
// Something (a file, a link, a socket) is at the path.
bool pathTaken(const QString& path);
// The process at the other end of the connected socket `fd` runs as `uid` (SO_PEERCRED).
bool peerIsUser(int fd, uid_t uid);
} // namespace SyncPeer

namespace SyncImport {
struct InvoiceOutcome;
}


class SyncConnection : public QObject {
    Q_OBJECT
public:
    // Settings of the program: where Brackenwell listens, how long Brackenwell may stay silent
    // while an answer is due, and the account whose peer is accepted (the user running the
    // program).
    static QString SocketPath;
    static int ReplyTimeoutMs;
    static uid_t ExpectedUid;

    // The shared syncer (nullptr before the first request and after the company file closed).
    static SyncConnection* shared();
    // The shared syncer, a new one when there is none or it is neither connected nor
    // connecting.
    static SyncConnection* ensureShared();
    // Drops the shared syncer with whatever it waits for (the company file is being left).
    static void dropShared();

    SyncConnection();
    ~SyncConnection() override;

    QStringList pendingRequests;    // requests waiting for the connection, in order
    bool isForCompanySetup = false; // the latest request came from the company settings window
    bool nextAsksForAll = false;    // the next debts or payments request asks for all items

    // Sends the request ("01-CURRENCIES", "02-DEBTS", ...) now, or once connected.
    void sendRequest(const QString& request, bool forCompanySetup);
    void requestList(const QString& what, bool forCompanySetup = false);
    void requestTransfers(const QString& what, const QString& mode, bool forCompanySetup = false);

    bool isConnected() const { return m_socket.state() == QLocalSocket::ConnectedState; }
    bool isConnecting() const { return m_socket.state() == QLocalSocket::ConnectingState; }
    // A request is on its way or its answer is due (the waiting notice is shown).
    bool isWaiting() const;
    // Replies received and held until the write that runs has ended.
    int heldReplies() const { return m_replies.waiting(); }
    // The user gave up waiting: the connection ends, nothing more is read, no message.
    void cancelWaiting();
    // The notice shown while an answer is due (nullptr when none is).
    SyncWaitingDialog* waitingNotice() const { return m_notice; }

    // Consumers of the replies.
    void updateCurrencies(const QString& payload, bool forCompanySetup);
    void importInvoices(const QString& payload, const QString& mode);

    // The messages of a failed sync: Brackenwell not reached; silent for too long; the
    // connection closed before the answer; a reply that is no text; the path held by another
    // program.
    static QString errorMessage();
    static QString silenceMessage();
    static QString closedMessage();
    static QString garbledMessage();
    static QString pathHeldMessage(const QString& path);

signals:
    // A complete reply, before it is dispatched.
    void replyReceived(const QString& kind, const QString& payload);

private:
    using Held = SyncProtocol::ReplyQueue::Entry;
    void onConnected();
    void onReadyRead();
    void onError(QLocalSocket::LocalSocketError code);
    void send(const QString& request, bool forCompanySetup);
    void write(const QByteArray& bytes, const QString& replyKind, bool forCompanySetup);
    void dispatch(const Held& held);
    // Hands the held replies on, in order, while no write runs.
    void pump();
    // Ends the connection after a failure: the message, nothing more sent or read.
    void fail(const QString& message);
    void stop();
    // Shows or hides the waiting notice and runs the silence timer as the state says.
    void updateWaiting();
    static void invoicesWritten(const SyncImport::InvoiceOutcome& out);

    QLocalSocket m_socket;
    SyncProtocol::ReplyFramer m_framer;
    QTimer m_silence;
    bool m_failed = false;
    bool m_pumping = false;
    // The requests sent and the replies received, waiting to be handed on.
    SyncProtocol::ReplyQueue m_replies;
    QPointer<QWidget> m_asker; // the window that made the latest request
    QPointer<SyncWaitingDialog> m_notice;
};
