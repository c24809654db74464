#include "app/FileSafety.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QStandardPaths>
#include <memory>

// The marks that tell other copies of the program that a company file is open.
namespace FileSafety {

namespace {

std::unique_ptr<QLockFile> g_openLock;

} // namespace

namespace {

// The lock in the user's runtime folder: seen only by this user's copies on this computer.
QString runtimeLockPath(const QString& path)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::tempPath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QByteArray key =
        QCryptographicHash::hash((canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical).toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(24);
    return QDir(folder).filePath(QStringLiteral("quillmark-open-") + QString::fromLatin1(key) + QStringLiteral(".lock"));
}

} // namespace

QString besideLockPath(const QString& path)
{
    const QFileInfo file(path);
    return file.absoluteDir().filePath(QStringLiteral(".") + file.fileName() + QStringLiteral(".lock"));
}

QString openLockPath(const QString& path)
{
    return QFileInfo(QFileInfo(path).absolutePath()).isWritable() ? besideLockPath(path) : runtimeLockPath(path);
}

namespace {

// The marks of every copy that has the file open, among `marks` (the names of the marks in
// the folder of `first`): the first copy's at `first`, the others' beside it, named after their
// process. True when a live copy holds one; marks of copies that ended without closing (a
// crash) are removed on the way.
bool liveMarkIn(const QString& first, const QStringList& marks)
{
    const QFileInfo at(first);
    const QString name = at.fileName();
    const QString stem = name.left(name.size() - int(qstrlen(".lock")));
    bool live = false;
    for (const QString& mark : marks) {
        if (!mark.startsWith(stem))
            continue;
        if (mark != name) {
            // The others' marks: the stem, a dot and a process number.
            const QString middle = mark.mid(stem.size() + 1, mark.size() - name.size() - 1);
            bool number = false;
            middle.toLongLong(&number);
            if (mark.at(stem.size()) != QLatin1Char('.') || !number)
                continue; // another file's mark whose name begins alike
        }
        QLockFile other(at.absoluteDir().filePath(mark));
        other.setStaleLockTime(0); // never old merely by age: the holder may run for days
        if (other.tryLock(0))
            other.unlock(); // a dead copy's mark: taken over and removed
        else if (other.error() == QLockFile::LockFailedError)
            live = true;
    }
    return live;
}

// The names of the marks in `folder`. The names are compared as text afterwards: a file name
// may hold the filter's wildcard characters.
QStringList marksIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden);
}

bool liveMarkIn(const QString& first) { return liveMarkIn(first, marksIn(QFileInfo(first).absolutePath())); }

} // namespace

bool isOpenInAnotherCopy(const QString& path)
{
    for (const QString& at : {besideLockPath(path), runtimeLockPath(path)})
        if (liveMarkIn(at))
            return true;
    return false;
}

QStringList filesOpenInAnyCopy(const QStringList& paths)
{
    QHash<QString, QStringList> listed; // folder: the marks in it
    QStringList open;
    for (const QString& path : paths) {
        for (const QString& at : {besideLockPath(path), runtimeLockPath(path)}) {
            const QString folder = QFileInfo(at).absolutePath();
            auto marks = listed.constFind(folder);
            if (marks == listed.cend())
                marks = listed.insert(folder, marksIn(folder));
            if (liveMarkIn(at, *marks)) {
                open.append(path);
                break;
            }
        }
    }
    return open;
}

bool takeOpenLock(const QString& path)
{
    releaseOpenLock();
    // Every copy keeps a mark of its own, so that a copy that crashes takes only its own mark
    // with it: a later copy is still told while any other has the file open. Beside the file
    // first, where every copy looks, whoever runs it; a folder this user may not write in
    // still shows the marks others put there.
    bool others = false;
    for (const QString& at : {besideLockPath(path), runtimeLockPath(path)}) {
        others = liveMarkIn(at) || others;
        if (g_openLock)
            continue;
        // The first copy's mark where it is free (the one older versions look at), else one
        // named after this process.
        const QString own = at.left(at.size() - int(qstrlen(".lock"))) + QLatin1Char('.') +
                            QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".lock");
        for (const QString& mark : {at, own}) {
            auto lock = std::make_unique<QLockFile>(mark);
            lock->setStaleLockTime(0);
            if (lock->tryLock(0)) {
                g_openLock = std::move(lock);
                break;
            }
            if (lock->error() != QLockFile::LockFailedError)
                break; // it cannot be made here (a read-only folder): the next place
        }
    }
    return !others;
}

void releaseOpenLock() { g_openLock.reset(); }

} // namespace FileSafety
