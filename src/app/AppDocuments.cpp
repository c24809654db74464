#include "app/AppDocuments.h"

#include "app/App.h"
#include "app/AppCommands.h"
#include "app/FileTypes.h"
#include "mainwindow/MainWindow.h"
#include "platform/Beeper.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <filesystem>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

QPointer<QLocalServer> g_server;
constexpr qsizetype kMaxMessage = 1 << 20; // no request of ours comes near this

// True when the peer of a connected local socket runs as this user.
bool peerIsSameUser(QLocalSocket* socket)
{
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return false;
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    return cred.uid == getuid();
}

void handleMessage(const QByteArray& message)
{
    QStringList documents;
    for (const QByteArray& line : message.split('\n')) {
        const QString path = QString::fromUtf8(line).trimmed();
        if (!path.isEmpty())
            documents.append(path);
    }
    if (documents.isEmpty())
        QTimer::singleShot(0, qApp, [] { App().onReopen(); });
    else
        AppDocuments::openDocumentsLater(documents);
}

void acceptConnection(QLocalServer* server)
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* buffer = new QByteArray;
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() > kMaxMessage)
                socket->abort();
        });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() <= kMaxMessage)
                handleMessage(*buffer);
            delete buffer;
            socket->deleteLater();
        });
    }
}

// Whether `path` names the company file open now (also through another spelling or a link).
bool isOpenCompanyFile(const QString& path)
{
    if (!App().companyDb || App().companyFilePath.isEmpty())
        return false;
    std::error_code ec;
    return std::filesystem::equivalent(std::filesystem::path(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString()),
                                       std::filesystem::path(QFile::encodeName(App().companyFilePath).toStdString()), ec)
           && !ec;
}

} // namespace

namespace AppDocuments {

QStringList documentsFromArguments(const QStringList& arguments)
{
    QStringList out;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a.isEmpty() || a.startsWith(QLatin1Char('-')))
            continue;
        out.append(QFileInfo(a).absoluteFilePath());
    }
    return out;
}

QString channelPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("quillmark-%1.socket").arg(getuid()));
}

bool sendToRunningInstance(const QStringList& documents, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(channelPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!peerIsSameUser(&socket)) {
        socket.abort(); // a socket of someone else: the paths are not theirs to read
        return false;
    }
    QByteArray message;
    for (const QString& d : documents)
        message += QFileInfo(d).absoluteFilePath().toUtf8() + '\n';
    if (message.isEmpty())
        message = "\n"; // a reopen request
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool startListening()
{
    if (g_server)
        return true;
    auto* server = new QLocalServer(qApp);
    server->setSocketOptions(QLocalServer::UserAccessOption); // the socket file is the user's alone
    const QString path = channelPath();
    if (!server->listen(path)) {
        // A socket left behind by a program that ended: nobody answers on it.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(300)) {
            delete server;
            return false; // another instance listens
        }
        QLocalServer::removeServer(path);
        if (!server->listen(path)) {
            delete server;
            return false;
        }
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] { acceptConnection(server); });
    g_server = server;
    return true;
}

void stopListening()
{
    if (g_server) {
        g_server->close();
        delete g_server;
    }
}

void openDocumentsLater(const QStringList& documents)
{
    for (const QString& d : documents)
        QTimer::singleShot(0, qApp, [d] { App().onOpenDocument(d); });
}

} // namespace AppDocuments

void QuillmarkApp::onOpenDocument(const QString& path)
{
    if (isLocked) {
        Beeper::beep();
        return;
    }
    const QString name = QFileInfo(path).fileName();
    if (FileTypes::quickbooksIifFile().matches(name)) {
        // The IIF import of the open company file (transactions only), once it exists. Not while
        // a modal window waits for the user or for an import: one import runs at a time.
        if (QApplication::activeModalWidget()) {
            Beeper::beep();
            return;
        }
        if (AppCommands::hooks().importIIF)
            AppCommands::hooks().importIIF(path, QString());
        return;
    }
    if (FileTypes::quillmarkBackupFile().matches(name) || FileTypes::quillmarkCompanyFile().matches(name)) {
        // A modal window (an editor, the password dialog) works on the open file and waits for
        // the user: switching files under it would leave it writing to the next file.
        // The file already open (the command line naming the file the preferences opened) is
        // not closed and opened again.
        if (isOpenCompanyFile(path)) {
            onReopen();
            return;
        }
        if (QApplication::activeModalWidget()) {
            Beeper::beep();
            return;
        }
        switchToCompanyFile(path);
        return;
    }
    // Any other file is ignored.
}

void QuillmarkApp::onReopen()
{
    if (!hasOpenedMainWindow)
        return;
    if (isLocked) {
        Beeper::beep();
        return;
    }
    MainWindow* w = MainWindow::existing();
    if (!w)
        w = MainWindow::instance();
    if (w && !w->isVisible())
        w->show();
    if (w) {
        w->raise();
        w->activateWindow();
    }
}

QString QuillmarkApp::chooserFolder() const
{
    if (!companyFilePath.isEmpty()) {
        const QFileInfo file(companyFilePath);
        if (file.absoluteDir().exists())
            return file.absolutePath();
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}
