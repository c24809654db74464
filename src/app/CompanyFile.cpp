#include "app/CompanyFile.h"

#include "app/App.h"
#include "model/BalanceCacheMarks.h"
#include "model/CompanySettings.h"
#include "model/Globals.h"
#include "model/localizations.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QWidget>
#include <filesystem>
#include <sqlite3.h>

namespace CompanyFile {

bool WriteBackup(const QString& targetPath, QString* errorText)
{
    auto fail = [errorText](const QString& why) {
        if (errorText)
            *errorText = why;
        return false;
    };
    if (!App().OrdersDB)
        return fail(QStringLiteral("No company file is open."));
    const QFileInfo target(targetPath);
    if (targetPath.isEmpty() || target.fileName().isEmpty())
        return fail(QStringLiteral("No file was named for the backup."));
    if (!QDir().mkpath(target.absolutePath()))
        return fail(QStringLiteral("The folder %1 cannot be created.").arg(target.absolutePath()));
    // Renaming the copy over the open company file would leave the connection writing into a
    // file that no longer has a name: every later change would be lost.
    if (const char* open = sqlite3_db_filename(App().OrdersDB->getHandle(), "main"); open && *open) {
        std::error_code sameEc;
        if (std::filesystem::equivalent(std::filesystem::path(QFile::encodeName(target.absoluteFilePath()).toStdString()),
                                        std::filesystem::path(open), sameEc))
            return fail(QStringLiteral("The backup cannot replace the open company file. Please choose another name."));
    }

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
    if (rc == SQLITE_OK) {
        // The write lock keeps every writer out while the pages are copied, so the copy holds
        // whole groups of writes only.
        std::lock_guard<std::recursive_mutex> lock(Db::writeLock());
        sqlite3* src = App().OrdersDB->getHandle();
        if (sqlite3_get_autocommit(src) == 0) {
            rc = SQLITE_BUSY;
            why = QStringLiteral("A change to the company file is still in progress.");
        } else if (sqlite3_backup* b = sqlite3_backup_init(dest, "main", src, "main")) {
            rc = sqlite3_backup_step(b, -1);
            const int finish = sqlite3_backup_finish(b);
            if (rc == SQLITE_DONE)
                rc = finish;
        } else {
            rc = sqlite3_errcode(dest);
        }
    }
    if (rc != SQLITE_OK && why.isEmpty())
        why = QString::fromUtf8(dest ? sqlite3_errmsg(dest) : sqlite3_errstr(rc));
    if (dest) {
        const int closeRc = sqlite3_close(dest);
        if (rc == SQLITE_OK && closeRc != SQLITE_OK) {
            rc = closeRc;
            why = QString::fromUtf8(sqlite3_errstr(closeRc));
        }
    }
    if (rc != SQLITE_OK) {
        QFile::remove(tempPath);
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

bool BackupCompanyFile(const QString& targetPath)
{
    QString why;
    if (WriteBackup(targetPath, &why))
        return true;
    prompter().msgBox(localizations::getlocalstring(QStringLiteral("The backup could not be saved.")), why);
    return false;
}

QString ProposedBackupName()
{
    QString name = Db::isOpen()
                       ? Globals::GetCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("string"), 1).toString()
                       : QString();
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Quillmark");
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name + QStringLiteral(" Backup.qmkb");
}

bool CommitPending()
{
    if (!App().OrdersDB)
        return true;
    std::lock_guard<std::recursive_mutex> lock(Db::writeLock());
    sqlite3* h = App().OrdersDB->getHandle();
    if (sqlite3_get_autocommit(h) != 0)
        return true;
    try {
        App().OrdersDB->exec("COMMIT");
        return true;
    } catch (const SQLite::Exception& e) {
        App().DisplayDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
        return false;
    }
}

void CloseAllWindows()
{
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

void CloseConnection()
{
    if (!App().OrdersDB)
        return;
    Globals::WaitForBalanceThreads(-1);
    // The workers of the closed windows may still be reading: the connection must outlive them.
    Db::waitForWorkers();
    std::lock_guard<std::recursive_mutex> lock(Db::writeLock());
    App().OrdersDB.reset();
    App().OrdersDBPath.clear();
    BalanceCache::forgetAll(); // what was computed belongs to the file that closed
}

} // namespace CompanyFile
