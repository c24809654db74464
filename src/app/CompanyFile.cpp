#include "app/CompanyFile.h"

#include "app/App.h"
#include "app/FileSafety.h"
#include "model/BalanceCacheMarks.h"
#include "model/CompanySettings.h"
#include "model/Globals.h"
#include "model/Localization.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/DiskErrors.h"
#include "platform/Prompter.h"
#include "prefs/BackupPruneJob.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTemporaryFile>
#include <QThread>
#include <QWidget>
#include <cerrno>
#include <fcntl.h>
#include <vector>
#include <filesystem>
#include <unistd.h>
#include <sqlite3.h>

namespace CompanyFile {

namespace {

// Copies the pages of `src` into `dest`, in steps of `steps.pagesPerStep` pages (all at once
// when not positive), each step under the write lock. Returns the SQLite result code; *why
// holds the reason when it is not SQLITE_OK.
int copyPages(sqlite3* src, sqlite3* dest, const BackupSteps& steps, QString* why, int destFd)
{
    // In steps, the copy's pages are flushed to the disk as they come (outside the lock): a
    // commit of the company file, which waits for the file system's journal, then does not
    // wait for a hundred megabytes of the copy at once.
    constexpr int kPagesPerFlush = 512;
    int pagesSinceFlush = 0;
    const int pages = steps.pagesPerStep > 0 ? steps.pagesPerStep : -1;
    sqlite3_backup* b = nullptr;
    int rc = SQLITE_OK;
    int busyTries = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(Db::writeLock());
        b = sqlite3_backup_init(dest, "main", src, "main");
        if (!b)
            return sqlite3_errcode(dest);
    }
    for (;;) {
        {
            // The write lock keeps every writer out while a step reads, so the copy holds
            // whole groups of writes only.
            std::lock_guard<std::recursive_mutex> lock(Db::writeLock());
            if (sqlite3_get_autocommit(src) == 0) {
                rc = SQLITE_BUSY;
                *why = QStringLiteral("A change to the company file is still in progress.");
                break;
            }
            rc = sqlite3_backup_step(b, pages);
        }
        if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
            break;
        }
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // Another program holds the file for a moment: tried again for about two seconds.
            if (++busyTries > 200)
                break;
            QThread::msleep(10);
        } else if (rc != SQLITE_OK) {
            break;
        }
        if (steps.cancelled && steps.cancelled()) {
            rc = SQLITE_INTERRUPT;
            *why = QStringLiteral("The backup was cancelled.");
            break;
        }
        pagesSinceFlush += pages;
        if (destFd >= 0 && pagesSinceFlush >= kPagesPerFlush) {
            ::fdatasync(destFd);
            pagesSinceFlush = 0;
        }
        // Leaves the lock and the connection free for half a millisecond: a writer, or the
        // window reading as it paints, waiting for either takes it then. Neither keeps a queue,
        // so a step begun at once would take them first again and again.
        QThread::usleep(500);
    }
    const int finish = sqlite3_backup_finish(b);
    if (rc == SQLITE_OK)
        rc = finish;
    return rc;
}

// Flushes a written file to the disk.
bool syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

void copyPermissions(const QString& from, const QString& to)
{
    if (from.isEmpty() || !QFileInfo::exists(from))
        return;
    QFile::setPermissions(to, QFile::permissions(from));
}

bool writeBackup(const QString& targetPath, QString* errorText, const BackupSteps& steps)
{
    auto fail = [errorText](const QString& why) {
        if (errorText)
            *errorText = why;
        return false;
    };
    if (!Db::isOpen())
        return fail(QStringLiteral("No company file is open."));
    // Through Db::conn(), so a worker copying here is waited for before the connection closes.
    sqlite3* src = Db::conn().getHandle();
    const QFileInfo target(targetPath);
    if (targetPath.isEmpty() || target.fileName().isEmpty())
        return fail(QStringLiteral("No file was named for the backup."));
    if (!QDir().mkpath(target.absolutePath()))
        return fail(QStringLiteral("The folder %1 cannot be created.").arg(target.absolutePath()));
    // Renaming the copy over the open company file would leave the connection writing into a
    // file that no longer has a name: every later change would be lost.
    if (const char* open = sqlite3_db_filename(src, "main"); open && *open) {
        std::error_code sameEc;
        if (std::filesystem::equivalent(std::filesystem::path(QFile::encodeName(target.absoluteFilePath()).toStdString()),
                                        std::filesystem::path(open), sameEc))
            return fail(QStringLiteral("The backup cannot replace the open company file. Please choose another name."));
    }

    // Copies left by a backup killed half-way are removed before a new one is made.
    BackupPruning::removeStaleTemporaryCopies(target.absolutePath());
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    temp.setAutoRemove(true);
    if (!temp.open())
        return fail(QStringLiteral("A file cannot be written in %1: %2").arg(target.absolutePath(), temp.errorString()));
    const QString tempPath = temp.fileName();
    temp.close();

    sqlite3* dest = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(tempPath).constData(), &dest,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    QString why;
    // The temporary file needs no journal, and the copy's last step must not sync the whole
    // file while it holds the write lock: the file is synced once after it is closed, before
    // it is renamed into place.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(dest, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        const int destFd = steps.pagesPerStep > 0 ? ::open(QFile::encodeName(tempPath).constData(), O_RDONLY | O_CLOEXEC) : -1;
        rc = copyPages(src, dest, steps, &why, destFd);
        if (destFd >= 0)
            ::close(destFd);
    }
    if (rc != SQLITE_OK && why.isEmpty())
        why = QString::fromUtf8(dest ? sqlite3_errmsg(dest) : sqlite3_errstr(rc));
    // A full disk in words, as saves and exports say it.
    if (rc != SQLITE_OK)
        why = DiskErrors::sqliteWriteFailure(target.absoluteFilePath(), rc, dest ? sqlite3_system_errno(dest) : 0, why);
    if (dest) {
        const int closeRc = sqlite3_close(dest);
        if (rc == SQLITE_OK && closeRc != SQLITE_OK) {
            rc = closeRc;
            why = QString::fromUtf8(sqlite3_errstr(closeRc));
        }
    }
    if (rc == SQLITE_OK && !syncFile(tempPath)) {
        rc = SQLITE_IOERR;
        why = DiskErrors::sqliteWriteFailure(target.absoluteFilePath(), SQLITE_IOERR, errno,
                                             QStringLiteral("The backup could not be written to the disk."));
    }
    // The copy may be read (and opened as the company) by whoever may read the company file:
    // it gets that file's permissions, not the private ones of a temporary file.
    if (rc == SQLITE_OK)
        copyPermissions(QFile::decodeName(sqlite3_db_filename(src, "main")), tempPath);
    if (rc != SQLITE_OK) {
        QFile::remove(tempPath);
        QFile::remove(tempPath + QStringLiteral("-journal"));
        return fail(why);
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(tempPath).toStdString()),
                            std::filesystem::path(QFile::encodeName(target.absoluteFilePath()).toStdString()), ec);
    if (ec) {
        QFile::remove(tempPath);
        return fail(QString::fromStdString(ec.message()));
    }
    temp.setAutoRemove(false);
    return true;
}

bool backupCompanyFile(const QString& targetPath)
{
    QString why;
    if (writeBackup(targetPath, &why))
        return true;
    prompter().showMessageBox(Localization::localText(QStringLiteral("The backup could not be saved.")), why);
    return false;
}

QString unusedFileName(const QString& folder, const QString& base, const QString& suffix)
{
    const QDir dir(folder);
    QString path = dir.absoluteFilePath(base + suffix);
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = dir.absoluteFilePath(base + QLatin1Char(' ') + QString::number(n) + suffix);
    return path;
}

bool copyFile(const QString& sourcePath, const QString& targetPath, QString* errorText)
{
    auto fail = [errorText](const QString& why) {
        if (errorText)
            *errorText = why;
        return false;
    };
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(source.errorString());
    const QFileInfo target(targetPath);
    if (!QDir().mkpath(target.absolutePath()))
        return fail(QStringLiteral("The folder %1 cannot be created.").arg(target.absolutePath()));
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return fail(QStringLiteral("A file cannot be written in %1: %2").arg(target.absolutePath(), temp.errorString()));
    QByteArray chunk;
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        if (temp.write(chunk) != chunk.size())
            return fail(temp.errorString());
    }
    if (source.error() != QFileDevice::NoError)
        return fail(source.errorString());
    if (!temp.flush() || ::fsync(temp.handle()) != 0)
        return fail(QStringLiteral("The copy could not be written to the disk."));
    // The copy may be read by whoever may read the file it copies, not only by this user.
    copyPermissions(sourcePath, temp.fileName());
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(temp.fileName()).toStdString()),
                            std::filesystem::path(QFile::encodeName(target.absoluteFilePath()).toStdString()), ec);
    if (ec)
        return fail(QString::fromStdString(ec.message()));
    temp.setAutoRemove(false);
    return true;
}

QString suggestedBackupName()
{
    QString name = Db::isOpen()
                       ? Globals::readCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("string"), 1).toString()
                       : QString();
    name = name.trimmed();
    if (name.isEmpty())
        name = QFileInfo(App().companyFilePath).completeBaseName().trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Quillmark");
    // A company name is not a path: a slash must not point the chooser into another folder.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name + QStringLiteral(" Backup ") + Clock::instance().today().toString(QStringLiteral("yyyy-MM-dd"))
           + QStringLiteral(".qmkb");
}

bool commitPending()
{
    if (!App().companyDb)
        return true;
    std::lock_guard<std::recursive_mutex> lock(Db::writeLock());
    sqlite3* h = App().companyDb->getHandle();
    if (sqlite3_get_autocommit(h) != 0)
        return true;
    try {
        App().companyDb->exec("COMMIT");
        return true;
    } catch (const SQLite::Exception& e) {
        // A commit is a write: refused by another program's lock, its change was not saved
        // (the code a write group gives after waiting for the lock).
        const int code = (e.getErrorCode() & 0xff) == SQLITE_BUSY ? SQLITE_BUSY_TIMEOUT : e.getErrorCode();
        App().showDatabaseError(false, code, QString::fromUtf8(e.what()));
        return false;
    }
}

namespace {
bool g_closingAll = false;
} // namespace

bool closingAllWindows() { return g_closingAll; }

void closeAllWindows()
{
    const QScopedValueRollback<bool> closing(g_closingAll, true);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        QWidget* w = windows[i];
        if (!w || !w->isWindow())
            continue;
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet)
            continue;
        if (w->inherits("QMenu"))
            continue;
        w->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {
std::vector<std::function<void()>>& closingSteps()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}
} // namespace

void whenClosing(std::function<void()> step) { closingSteps().push_back(std::move(step)); }

void closeConnection()
{
    if (!App().companyDb)
        return;
    FileSafety::beforeClose();
    for (const auto& step : closingSteps())
        step();
    Globals::waitForBalanceWorkers(-1);
    // The workers of the closed windows may still be reading: the connection must outlive them.
    Db::waitForWorkers();
    const QString closed = App().companyFilePath;
    {
        std::lock_guard<std::recursive_mutex> lock(Db::writeLock());
        App().companyDb.reset();
        App().companyFilePath.clear();
        BalanceCache::forgetAll(); // what was computed belongs to the file that closed
    }
    FileSafety::rememberClosedFile(closed);
}

} // namespace CompanyFile
