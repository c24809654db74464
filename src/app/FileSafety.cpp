#include "app/FileSafety.h"

#include "app/App.h"
#include "model/BalanceCacheMarks.h"
#include "model/Globals.h"
#include "model/YearStartRefresh.h"
#include "model/Localization.h"
#include "platform/BackgroundJob.h"
#include "platform/Db.h"
#include "platform/DbFileState.h"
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
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <time.h>

namespace FileSafety {

namespace {

QString tr_(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

// ---- the lock that other copies of the program see ----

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

// ---- the integrity check ----

// The damage notice of the current opening was shown.
bool g_damageShown = false;
// Failed saves up to the last one told (Db::failedWriteCount).
quint64 g_toldFailedWrites = 0;
// The open file's mark as read when it was opened, for when the damage keeps it from being read.
CompanyMark g_openedMark;

struct CheckResult {
    bool damaged = false;
    QString detail;
};

// Runs SQLite's quick check on `db` to its end; nothing when it did not end (`rc` says why).
std::optional<CheckResult> runCheck(sqlite3* db, int& rc)
{
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(5)", -1, &st, nullptr);
    QStringList problems;
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            if (line != QLatin1String("ok"))
                problems.append(line);
        }
    }
    sqlite3_finalize(st);
    if (rc == SQLITE_DONE)
        return CheckResult{!problems.isEmpty(), problems.join(QLatin1Char('\n'))};
    if ((rc & 0xff) == SQLITE_CORRUPT || rc == SQLITE_NOTADB)
        return CheckResult{true, QString::fromUtf8(sqlite3_errmsg(db))};
    return std::nullopt;
}

// Runs SQLite's quick check on a copy of the open file, taken page by page from the shared
// connection (SQLite's backup): the check itself then holds no lock on the company file, and
// may take as long as it takes while the program writes. A change this program commits
// meanwhile is carried into the pages already copied, so the copy never starts over for it;
// while a group of writes is open the copy waits. Only another program's commit starts the
// copy afresh. Nothing when no copy could be made (no room for it in the temporary folder):
// the check then reads the file itself.
std::optional<CheckResult> checkOfCopy(const std::function<bool()>& stop)
{
    if (!Db::isOpen())
        return std::nullopt;
    sqlite3* copy = nullptr;
    // "": a temporary file of its own, removed when closed. Serialized: the copy is brought up to
    // date from the thread that commits.
    if (sqlite3_open_v2("", &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(copy);
        return std::nullopt;
    }
    const auto closeCopy = qScopeGuard([copy] { sqlite3_close(copy); });
    sqlite3_exec(copy, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", Db::conn().getHandle(), "main");
    if (!backup)
        return std::nullopt;
    int rc = SQLITE_OK;
    while (!stop()) {
        // A few hundred pages at a time: the shared connection is held for about a millisecond.
        rc = sqlite3_backup_step(backup, 256);
        if (rc == SQLITE_DONE)
            break;
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
            QThread::msleep(20); // a group of writes is open, or another program writes
        else if (rc != SQLITE_OK)
            break;
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        if ((rc & 0xff) == SQLITE_CORRUPT || rc == SQLITE_NOTADB)
            return CheckResult{true, QString::fromUtf8(sqlite3_errstr(rc))};
        return std::nullopt;
    }
    std::function<bool()> stopCheck = stop;
    sqlite3_progress_handler(
        copy, 2000, [](void* p) -> int { return (*static_cast<std::function<bool()>*>(p))() ? 1 : 0; }, &stopCheck);
    return runCheck(copy, rc);
}

// Runs SQLite's quick check over its own read-only connection to the file. The check steps
// aside as soon as a group of writes of this program is open (its commit must not wait for the
// check's read lock) and starts again after it; `stop` ends it for good.
std::optional<CheckResult> checkOfFile(const QString& path, const std::function<bool()>& stop)
{
    Db::OwnReader reader(path, stop);
    if (!reader.isOpen())
        return std::nullopt;
    std::optional<CheckResult> result;
    for (int attempt = 0; attempt < 1000 && !stop(); ++attempt) {
        int rc = SQLITE_OK;
        result = runCheck(reader.db().getHandle(), rc);
        if (result)
            break;
        if (!reader.steppedAside() && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break; // stopped, or a failure that says nothing about the file
        // A write of this program (or another's lock): wait until it is over, then again.
        reader.waitForWrites();
    }
    return result;
}

bool g_checkDamage = false;
// What the last check cost its thread (processor seconds).
std::atomic<double> g_checkCpuSeconds{0};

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
            timespec began{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &began);
            std::optional<CheckResult> r = checkOfCopy(stop);
            if (!r && !stop())
                r = checkOfFile(path, stop);
            timespec ended{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ended);
            g_checkCpuSeconds = double(ended.tv_sec - began.tv_sec) + double(ended.tv_nsec - began.tv_nsec) / 1e9;
            if (r)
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

// Follows commits that other programs make to the open file: a look at the file's size and
// time every interval (no file is opened, so SQLite's locks stay as they are); when they moved
// and no other program is in the middle of a write (no journal beside the file), SQLite's data
// version tells whether the change was another connection's. The main window's figures and
// every open register are then read again.
class ChangeWatcher : public QObject {
public:
    explicit ChangeWatcher(QObject* parent) : QObject(parent)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
    }
    void start(const QString& path)
    {
        m_path = path;
        m_stamp = stampOf(path);
        m_seen = BalanceCache::changesSeenElsewhere();
        m_timer.start(changeLookIntervalMs);
    }
    void stop() { m_timer.stop(); }

private:
    struct Stamp {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const QString& path)
    {
        const QFileInfo f(path);
        return {f.size(), f.lastModified()};
    }
    void look()
    {
        if (!Db::isOpen() || Db::WriteGroup::openDepth() > 0)
            return;
        const Stamp now = stampOf(m_path);
        if (!(now == m_stamp)) {
            if (QFileInfo::exists(m_path + QStringLiteral("-journal")))
                return; // a write in progress: looked at again once it is over
            m_stamp = now;
            BalanceCache::forgetIfChangedElsewhere();
        }
        const quint64 seen = BalanceCache::changesSeenElsewhere();
        if (seen == m_seen)
            return;
        m_seen = seen;
        // The main window's register, sidebar balances, totals bar and overview, then every
        // other open register.
        Globals::reloadAllTotals();
    }
    QTimer m_timer;
    QString m_path;
    Stamp m_stamp;
    quint64 m_seen = 0;
};

QPointer<ChangeWatcher> g_watcher;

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

int changeLookIntervalMs = 1500;

bool canWriteCompanyFile(const QString& path)
{
    if (writeCheck)
        return writeCheck(path);
    const QFileInfo file(path);
    return file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
}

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
    // Beside the file first, where every copy looks, whoever runs it; a folder this user may
    // not write in still shows a lock another user put there.
    for (const QString& at : {besideLockPath(path), runtimeLockPath(path)}) {
        auto lock = std::make_unique<QLockFile>(at);
        // A lock left by a copy that ended without closing (a crash) is taken over; a lock is
        // never old merely by age: the holder may run for days.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            g_openLock = std::move(lock);
            return true;
        }
        if (lock->error() == QLockFile::LockFailedError)
            return false; // a live holder
        // It cannot be made here (a read-only folder): the next place.
    }
    return true; // a lock that cannot be made at all says nothing
}

void releaseOpenLock() { g_openLock.reset(); }

void afterOpen(const QString& path)
{
    g_damageShown = false;
    g_openedMark = Db::isOpen() ? readCompanyMark(Db::conn().getHandle()) : CompanyMark();
    if (Db::isReadOnly()) {
        prompter().showMessageBox(
            tr_("This company file is open for viewing only."),
            tr_("The file, or the folder that holds it, is read-only, so saves are off: nothing you change in it is "
                "stored. To work in it, make the file and its folder writable (or copy the file to a folder you may "
                "write in and open the copy)."));
    }
    if (!takeOpenLock(path)) {
        prompter().showMessageBox(tr_("Another copy of Quillmark has this company file open."),
                          tr_("You can go on working in it. Each copy shows the other's changes only when it reads "
                              "them again, and a save waits while the other copy is saving. To be safe, close the "
                              "other copy."));
    }
    if (!Db::isReadOnly())
        YearStartRefresh::request();
    if (Checker* c = checker())
        c->start(path);
    if (!g_watcher && QCoreApplication::instance())
        g_watcher = new ChangeWatcher(QCoreApplication::instance());
    if (g_watcher)
        g_watcher->start(path);
}

void beforeClose()
{
    if (g_watcher)
        g_watcher->stop();
    if (g_checker)
        g_checker->stop();
    YearStartRefresh::cancel();
    releaseOpenLock();
}

bool integrityCheckRunning() { return g_checker && g_checker->running(); }
bool integrityCheckFoundDamage() { return g_checkDamage; }
double integrityCheckCpuSeconds() { return g_checkCpuSeconds.load(); }

CompanyMark readCompanyMark(sqlite3* db)
{
    CompanyMark mark;
    if (!db)
        return mark;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT SettingStringValue FROM CompanySettings WHERE SettingName = 'CompanyName' "
                               "ORDER BY ID LIMIT 1",
                           -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return mark;
    }
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        mark.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).trimmed();
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return mark;
    st = nullptr;
    // The oldest rows: the ones least likely to have changed since any backup was made.
    mark.read = true;
    if (sqlite3_prepare_v2(db, "SELECT ID, DateCreated, Amount, AccountFrom, AccountTo FROM Transactions "
                               "ORDER BY ID LIMIT 64",
                           -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return mark;
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        CompanyMark::Row row;
        row.date = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))).left(10);
        row.amount = sqlite3_column_double(st, 2);
        row.from = sqlite3_column_int64(st, 3);
        row.to = sqlite3_column_int64(st, 4);
        mark.rows.insert(sqlite3_column_int64(st, 0), row);
    }
    sqlite3_finalize(st);
    mark.rowsRead = rc == SQLITE_DONE;
    if (!mark.rowsRead)
        mark.rows.clear();
    return mark;
}

CompanyMark readCompanyMark(const QString& path)
{
    sqlite3* db = nullptr;
    CompanyMark mark;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) == SQLITE_OK)
        mark = readCompanyMark(db);
    sqlite3_close(db);
    return mark;
}

bool holdsSameCompany(const CompanyMark& company, const CompanyMark& backup)
{
    if (!company.read || !backup.read)
        return false;
    // Rows that cannot be read (the damage may lie there) leave the name to tell.
    if (!company.rowsRead || !backup.rowsRead)
        return company.name.compare(backup.name, Qt::CaseInsensitive) == 0;
    int common = 0;
    int agreeing = 0;
    for (auto it = backup.rows.cbegin(); it != backup.rows.cend(); ++it) {
        const auto other = company.rows.constFind(it.key());
        if (other == company.rows.cend())
            continue;
        ++common;
        if (*other == *it)
            ++agreeing;
    }
    if (common > 0)
        return agreeing * 2 >= common; // rows edited since the backup still leave most agreeing
    // Two files with transactions and none of them in common are two companies.
    if (!company.rows.isEmpty() && !backup.rows.isEmpty())
        return false;
    return company.name.compare(backup.name, Qt::CaseInsensitive) == 0;
}

QString newestBackupOf(const CompanyMark& company)
{
    const QString folder = Preferences::automaticBackupFolder();
    if (folder.isEmpty() || !company.read)
        return {};
    const QFileInfoList found =
        QDir(folder).entryInfoList({QStringLiteral("*.qmkb")}, QDir::Files | QDir::Readable, QDir::Time);
    for (const QFileInfo& f : found)
        if (holdsSameCompany(company, readCompanyMark(f.absoluteFilePath())))
            return f.absoluteFilePath();
    return {};
}

CompanyMark openCompanyMark()
{
    if (!Db::isOpen())
        return g_openedMark;
    CompanyMark now = readCompanyMark(Db::conn().getHandle());
    if (!now.read || (!now.rowsRead && g_openedMark.rowsRead))
        return g_openedMark;
    return now;
}

bool takeUntoldFailedSave()
{
    const quint64 failed = Db::failedWriteCount();
    if (failed == g_toldFailedWrites)
        return false;
    g_toldFailedWrites = failed;
    return true;
}

bool showDamageNotice(const QString& detail)
{
    if (g_damageShown)
        return false;
    g_damageShown = true;
    g_toldFailedWrites = Db::failedWriteCount(); // the notice speaks for a save failing now
    const QString fileName = QFileInfo(App().companyFilePath).fileName();
    QString explanation =
        tr_("Quillmark found damage in the company file \"%1\": some rows or figures may be wrong or missing, and "
            "changes may not be saved. Open your newest backup, or go on at your own risk.")
            .arg(fileName);
    const QString backup = newestBackupOf(openCompanyMark());
    if (backup.isEmpty()) {
        explanation += QStringLiteral("\n\n") + tr_("No backup of this company was found in the backup folder.");
    } else {
        const QFileInfo b(backup);
        explanation += QStringLiteral("\n\n") + tr_("Newest backup of this company: %1 (%2).")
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
