#pragma once
// The client of the local socket on which Brackenwell listens. One shared syncer serves every
// sender; it connects on the first request, queues requests while it connects, cuts the
// replies out of what arrives and hands each to its consumer: the review window, the currency
// table or the invoice import.
#include "sync/BrackProtocol.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <sys/types.h>

// Same-user checks of the sync connection.
namespace BrackPeer {
// The path is a socket (not a link) owned by `uid`.
bool socketPathOwnedBy(const QString& path, uid_t uid);
// The process at the other end of the connected socket `fd` runs as `uid` (SO_PEERCRED).
bool peerIsUser(int fd, uid_t uid);
} // namespace BrackPeer

class MyBrackSyncer : public QObject {
    Q_OBJECT
public:
    // Settings of the program: where Brackenwell listens, how long one reply may take to
    // arrive whole, and the account whose peer is accepted (the user running the program).
    static QString SocketPath;
    static int ReplyTimeoutMs;
    static uid_t ExpectedUid;

    // The shared syncer (nullptr before the first request and after the company file closed).
    static MyBrackSyncer* shared();
    // The shared syncer, a new one when there is none or it is neither connected nor
    // connecting.
    static MyBrackSyncer* ensureShared();
    // Drops the shared syncer with whatever it waits for (the company file is being left).
    static void dropShared();

    MyBrackSyncer();
    ~MyBrackSyncer() override;

    QStringList ThenToDo;           // requests waiting for the connection, in order
    bool ForMyCompanySetup = false; // the latest request came from the company settings window
    bool DoNextAsAll = false;       // the next debts or payments request asks for all items

    // Sends the request ("01-CURRENCIES", "02-DEBTS", ...) now, or once connected.
    void DoConnect(const QString& request, bool forCompanySetup);
    void TellGet(const QString& what, bool forCompanySetup = false);
    void TransDirect(const QString& what, const QString& mode, bool forCompanySetup = false);

    bool isConnected() const { return m_socket.state() == QLocalSocket::ConnectedState; }
    bool isConnecting() const { return m_socket.state() == QLocalSocket::ConnectingState; }

    // Consumers of the replies.
    void UpdateCurrenciesFromData(const QString& payload, bool forCompanySetup);
    void ProcessInvoiceInformation(const QString& payload, const QString& mode);

    // The message of a failed sync.
    static QString errorMessage();

signals:
    // A complete reply, before it is dispatched.
    void replyReceived(const QString& kind, const QString& payload);

private:
    void Event_Connected();
    void Event_DataAvailable();
    void Event_Error(QLocalSocket::LocalSocketError code);
    void send(const QString& request, bool forCompanySetup);
    void write(const QByteArray& bytes, const QString& replyKind, bool forCompanySetup);
    void dispatch(const BrackProtocol::Reply& reply);
    // Ends the connection after a failure: the message, nothing more sent or read.
    void fail();
    bool takeFlag(const QString& kind);
    QDateTime takeSentAt(const QString& kind);

    QLocalSocket m_socket;
    BrackProtocol::ReplyFramer m_framer;
    QTimer m_replyTimer;
    bool m_failed = false;
    // Per reply kind, in request order: whether each request came from the settings window
    // and when it was sent.
    QHash<QString, QList<bool>> m_flags;
    QHash<QString, QList<QDateTime>> m_sentAt;
};
