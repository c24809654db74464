#include "app/FileSafety.h"

#include "app/App.h"
#include "model/YearStartRefresh.h"
#include "model/Localization.h"
#include "platform/BackgroundJob.h"
#include "platform/Db.h"
#include "platform/Prompter.h"
#include "prefs/Preferences.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace FileSafety {

namespace {

QString tr_(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

// ---- the lock that other copies of the program see ----

std::unique_ptr<QLockFile> g_openLock;

} // namespace

QString openLockPath(const QString& path)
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

namespace {

// ---- the integrity check ----

// The damage notice of the current opening was shown.
bool g_damageShown = false;

struct CheckResult {
    bool damaged = false;
    QString detail;
};

// Runs SQLite's quick check over its own read-only connection, so the shared connection stays
// free for the user interface. The check stops as soon as a group of writes of this program is
// open (its commit must not wait for the check's read lock) and starts again after it; `stop`
// ends it for good.
std::optional<CheckResult> quickCheck(const QString& path, const std::function<bool()>& stop)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, Db::BusyTimeoutMs);
    struct Guard {
        const std::function<bool()>* stop;
        bool yielded = false;
    } guard{&stop};
    sqlite3_progress_handler(
        db, 2000,
        [](void* p) -> int {
            auto* g = static_cast<Guard*>(p);
            if ((*g->stop)())
                return 1;
            if (Db::WriteGroup::openDepth() > 0) {
                g->yielded = true;
                return 1;
            }
            return 0;
        },
        &guard);
    std::optional<CheckResult> result;
    for (int attempt = 0; attempt < 1000 && !stop(); ++attempt) {
        guard.yielded = false;
        sqlite3_stmt* st = nullptr;
        CheckResult r;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(5)", -1, &st, nullptr);
        QStringList problems;
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                const QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                if (line != QLatin1String("ok"))
                    problems.append(line);
            }
        }
        sqlite3_finalize(st);
        if (rc == SQLITE_DONE) {
            r.damaged = !problems.isEmpty();
            r.detail = problems.join(QLatin1Char('\n'));
            result = r;
            break;
        }
        if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT) {
            r.damaged = true;
            r.detail = QString::fromUtf8(sqlite3_errmsg(db));
            result = r;
            break;
        }
        if (!guard.yielded && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break; // stopped, or a failure that says nothing about the file
        // A write of this program (or another's lock): wait until it is over, then again.
        while (Db::WriteGroup::openDepth() > 0 && !stop())
            QThread::msleep(20);
        QThread::msleep(20);
    }
    sqlite3_close(db);
    return result;
}

bool g_checkDamage = false;

class Checker : public QObject {
public:
    explicit Checker(QObject* parent) : QObject(parent), m_job(this)
    {
        m_job.setPollInterval(250);
        m_job.reportErrors = false;
        m_job.onResult = [this](CheckResult& r) {
            g_checkDamage = r.damaged;
            if (r.damaged) {
                // Shown once the hand-over is over: the notice may switch to another file.
                const QString detail = r.detail;
                QMetaObject::invokeMethod(this, [detail] { showDamageNotice(detail); }, Qt::QueuedConnection);
            }
        };
    }
    void start(const QString& path)
    {
        g_checkDamage = false;
        if (m_stop)
            m_stop->store(true);
        m_stop = std::make_shared<std::atomic<bool>>(false);
        // Its own connection: a rollback on the shared one says nothing about this check, so
        // only its own stop flag and the thread's interruption end it.
        m_job.start([path, stopFlag = m_stop](JobRun<CheckResult>& run) {
            const std::function<bool()> stop = [stopFlag] {
                return stopFlag->load() || QThread::currentThread()->isInterruptionRequested();
            };
            if (std::optional<CheckResult> r = quickCheck(path, stop))
                run.post(std::move(*r));
        });
    }
    void stop()
    {
        if (m_stop)
            m_stop->store(true);
        m_job.cancelAndWait();
    }
    bool running() const { return m_job.isActive(); }

private:
    BackgroundJob<CheckResult> m_job;
    std::shared_ptr<std::atomic<bool>> m_stop;
};

QPointer<Checker> g_checker;

Checker* checker()
{
    if (!g_checker && QCoreApplication::instance())
        g_checker = new Checker(QCoreApplication::instance());
    return g_checker;
}

// A copy of the backup beside the company file, so that neither the damaged file nor the
// backup itself is changed by working in it.
QString copyOfBackup(const QString& backup)
{
    const QFileInfo company(App().companyFilePath);
    QDir folder = company.absoluteDir();
    if (!QFileInfo(folder.absolutePath()).isWritable())
        folder = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const QString base = company.completeBaseName().isEmpty() ? QStringLiteral("Quillmark") : company.completeBaseName();
    QString target = folder.filePath(base + QStringLiteral(" (from backup).qmkd"));
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = folder.filePath(base + QStringLiteral(" (from backup %1).qmkd").arg(n));
    return QFile::copy(backup, target) ? target : QString();
}

} // namespace

// ---- database errors in words ----

bool isDamageCode(int code) { return (code & 0xff) == SQLITE_CORRUPT; }

Explained explainDatabaseError(int code, const QString& sqliteMessage)
{
    Explained e;
    QString advice;
    switch (code & 0xff) {
    case SQLITE_FULL:
        e.message = tr_("The disk is full.");
        advice = tr_("The change could not be saved because the disk that holds the company file has no free space "
                     "left. Nothing of this change was saved. Free some space on that disk (empty the trash, move "
                     "files you do not need elsewhere), then try again.");
        break;
    case SQLITE_READONLY:
        e.message = tr_("The company file cannot be written.");
        advice = tr_("The company file, or the folder or disk that holds it, is read-only, so the change was not "
                     "saved. Make the file writable (or copy it to a folder you may write in and open the copy), then "
                     "try again.");
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        e.message = tr_("The company file is locked by another program.");
        advice = tr_("Another program (perhaps another copy of Quillmark) kept the company file locked for several "
                     "seconds, so the change was not saved. Wait a moment and try again; if it keeps happening, close "
                     "the other program.");
        break;
    case SQLITE_NOTADB:
        e.message = tr_("The file is not a Quillmark company file.");
        advice = tr_("It is a file of another kind, or one damaged beyond reading. Choose your company file (a "
                     ".qmkd file), or open your newest backup.");
        break;
    case SQLITE_CORRUPT:
        e.message = tr_("The company file is damaged.");
        advice = tr_("Parts of the company file cannot be read. Open your newest backup, or go on at your own risk: "
                     "figures may be wrong and changes may not be saved.");
        break;
    case SQLITE_IOERR:
        e.message = tr_("The company file could not be read or written.");
        advice = tr_("The disk or network reported an error while the company file was used, so the change was not "
                     "saved. Check that the disk is connected and working (or the network, for a file on a server), "
                     "then try again.");
        break;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        e.message = tr_("The company file cannot be opened.");
        advice = tr_("Check that the file and its folder still exist and that you may read and write them.");
        break;
    default:
        // A failure of another kind: the program's own words would guess; SQLite's are shown.
        e.message = QStringLiteral("Database Error: ") + QString::number(code);
        e.explanation = sqliteMessage;
        return e;
    }
    // The caption the program always gave its database errors, now followed by words.
    e.message = QStringLiteral("Database Error: ") + e.message;
    e.explanation = advice;
    if (!sqliteMessage.isEmpty())
        e.explanation += QStringLiteral("\n\n") + tr_("Details:") + QLatin1Char(' ') + sqliteMessage +
                         QStringLiteral(" (") + QString::number(code) + QLatin1Char(')');
    return e;
}

// ---- the opening ----

bool takeOpenLock(const QString& path)
{
    releaseOpenLock();
    auto lock = std::make_unique<QLockFile>(openLockPath(path));
    // A lock left by a copy that ended without closing (a crash) is taken over; a lock is never
    // old merely by age: the holder may run for days.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        g_openLock = std::move(lock);
        return true;
    }
    // Only a live holder counts; a lock that cannot be made at all says nothing.
    return lock->error() != QLockFile::LockFailedError;
}

void releaseOpenLock() { g_openLock.reset(); }

void afterOpen(const QString& path)
{
    g_damageShown = false;
    if (!takeOpenLock(path)) {
        prompter().showMessageBox(tr_("Another copy of Quillmark has this company file open."),
                          tr_("You can go on working in it. Each copy shows the other's changes only when it reads "
                              "them again, and a save waits while the other copy is saving. To be safe, close the "
                              "other copy."));
    }
    YearStartRefresh::request();
    if (Checker* c = checker())
        c->start(path);
}

void beforeClose()
{
    if (g_checker)
        g_checker->stop();
    YearStartRefresh::cancel();
    releaseOpenLock();
}

bool integrityCheckRunning() { return g_checker && g_checker->running(); }
bool integrityCheckFoundDamage() { return g_checkDamage; }

QString newestBackup()
{
    const QString folder = Preferences::automaticBackupFolder();
    if (folder.isEmpty())
        return {};
    const QFileInfoList found =
        QDir(folder).entryInfoList({QStringLiteral("*.qmkb")}, QDir::Files | QDir::Readable, QDir::Time);
    return found.isEmpty() ? QString() : found.first().absoluteFilePath();
}

bool showDamageNotice(const QString& detail)
{
    if (g_damageShown)
        return false;
    g_damageShown = true;
    const QString fileName = QFileInfo(App().companyFilePath).fileName();
    QString explanation =
        tr_("Quillmark found damage in the company file \"%1\": some rows or figures may be wrong or missing, and "
            "changes may not be saved. Open your newest backup, or go on at your own risk.")
            .arg(fileName);
    const QString backup = newestBackup();
    if (backup.isEmpty()) {
        explanation += QStringLiteral("\n\n") + tr_("No backup was found in the backup folder.");
    } else {
        const QFileInfo b(backup);
        explanation += QStringLiteral("\n\n") + tr_("Newest backup: %1 (%2).")
                                                    .arg(QDir::toNativeSeparators(b.absoluteFilePath()),
                                                         QLocale().toString(b.lastModified(), QLocale::ShortFormat));
    }
    if (!detail.isEmpty())
        explanation += QStringLiteral("\n\n") + tr_("Details:") + QLatin1Char(' ') + detail;
    const QString title = tr_("The company file is damaged.");
    if (backup.isEmpty()) {
        prompter().showMessageBox(title, explanation);
        return true;
    }
    const QString openBackup = tr_("Open Newest Backup");
    const QString goOn = tr_("Go On at My Own Risk");
    if (prompter().askButtons(title, explanation, {openBackup, goOn}, 1, Prompter::Icon::Caution, nullptr, 0)
        != openBackup)
        return true;
    const QString copy = copyOfBackup(backup);
    if (copy.isEmpty()) {
        prompter().showMessageBox(tr_("The backup could not be copied."),
                          tr_("A copy of %1 could not be made beside the company file.").arg(backup));
        return true;
    }
    // Outside whatever found the damage (a failed save may still be unwinding).
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [copy] { App().switchToCompanyFile(copy); }, Qt::QueuedConnection);
    return true;
}

} // namespace FileSafety
