#include "app/FileSafety.h"
#include "app/CompanyFile.h"

#include "app/App.h"
#include "model/BalanceCacheMarks.h"
#include "model/BalanceRebuild.h"
#include "model/Globals.h"
#include "model/YearStartRefresh.h"
#include "model/Localization.h"
#include "platform/BackgroundJob.h"
#include "platform/Db.h"
#include "platform/DbFileState.h"
#include "platform/MethodTrail.h"
#include "platform/Prompter.h"
#include "platform/UrlOpener.h"
#include "prefs/Preferences.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <functional>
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

// Writes what waited for the file to be known sound (below).
void releaseHeldWork();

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
    if (checkCopyPageLimit > 0)
        sqlite3_exec(copy, ("PRAGMA max_page_count = " + std::to_string(checkCopyPageLimit)).c_str(), nullptr, nullptr,
                     nullptr);
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", Db::conn().getHandle(), "main");
    if (!backup)
        return std::nullopt;
    int rc = SQLITE_OK;
    while (!stop()) {
        // A few hundred pages at a time: the shared connection is held for about a millisecond,
        // then left free for half a millisecond. A thread waiting for it (the main window filling
        // its sidebar as the file opens, a worker's read) takes it then: its lock keeps no queue,
        // and a step begun right after the last one would take it first again and again, the
        // waiting thread stopped until the whole copy is done.
        rc = sqlite3_backup_step(backup, 256);
        if (rc == SQLITE_DONE)
            break;
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
            QThread::msleep(20); // a group of writes is open, or another program writes
        else if (rc != SQLITE_OK)
            break;
        else
            QThread::usleep(500);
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
    for (int attempt = 0; !stop(); ++attempt) {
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
std::atomic<bool> g_checkGaveUp{false};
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
            if (!r.damaged) {
                releaseHeldWork(); // sound, or the check could not tell
            } else {
                // Shown once the hand-over is over: the notice may switch to another file.
                const QString detail = r.detail;
                QMetaObject::invokeMethod(this, [detail] { showDamageNotice(detail); }, Qt::QueuedConnection);
            }
        };
    }
    void start(const QString& path)
    {
        g_checkDamage = false;
        g_checkGaveUp = false;
        if (m_stop)
            m_stop->store(true);
        m_stop = std::make_shared<std::atomic<bool>>(false);
        // Its own connection: a rollback on the shared one says nothing about this check, so
        // only its own stop flag and the thread's interruption end it.
        m_job.start([path, stopFlag = m_stop](JobRun<CheckResult>& run) {
            const std::function<bool()> stop = [stopFlag] {
                return stopFlag->load() || QThread::currentThread()->isInterruptionRequested();
            };
            // However the writes come and whatever room the copy finds, the check ends within
            // its time: past it, it gives up (noted) and the file is taken as it is.
            const QDeadlineTimer deadline(checkTimeLimitMs);
            const std::function<bool()> stopOrLate = [&stop, &deadline] { return stop() || deadline.hasExpired(); };
            timespec began{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &began);
            std::optional<CheckResult> r = checkOfCopy(stopOrLate);
            if (!r && !stopOrLate())
                r = checkOfFile(path, stopOrLate);
            timespec ended{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ended);
            g_checkCpuSeconds = double(ended.tv_sec - began.tv_sec) + double(ended.tv_nsec - began.tv_nsec) / 1e9;
            if (r) {
                run.post(std::move(*r));
            } else if (!stop()) {
                g_checkGaveUp = true;
                MethodTrail::note(QStringLiteral("FileSafety.IntegrityCheckGaveUp"));
                run.post(CheckResult{}); // no verdict: the file is taken as it is
            }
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
            bool looked = false;
            BalanceCache::forgetIfChangedElsewhere(&looked);
            if (looked) // else (a worker holds the connection) looked at again next time
                m_stamp = now;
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

// A copy of the backup beside the company file at `companyPath`, so that neither the damaged
// file nor the backup itself is changed by working in it. It gets the company file's
// permissions (older backups were private).
QString copyOfBackup(const QString& backup, const QString& companyPath)
{
    const QFileInfo company(companyPath);
    QDir folder = company.absoluteDir();
    if (!QFileInfo(folder.absolutePath()).isWritable())
        folder = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const QString base = company.completeBaseName().isEmpty() ? QStringLiteral("Quillmark") : company.completeBaseName();
    QString target = folder.filePath(base + QStringLiteral(" (from backup).qmkd"));
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = folder.filePath(base + QStringLiteral(" (from backup %1).qmkd").arg(n));
    if (!QFile::copy(backup, target))
        return QString();
    CompanyFile::copyPermissions(company.absoluteFilePath(), target);
    return target;
}

} // namespace

namespace {

// ---- work held until the file is known sound ----

// Work that writes into the company file, held from the opening until the integrity check
// found the file sound (or could not tell), or the user answered the damage notice without
// leaving the file: nothing is written into a damaged file before the user has been told.
std::vector<std::function<void()>> g_heldWork;
bool g_holdingWork = false;

void releaseHeldWork()
{
    g_holdingWork = false;
    if (BalanceCache::cacheWritesHeld()) {
        BalanceCache::holdCacheWrites(false);
        Globals::reloadAllTotals(); // the balances the views could not have computed
    }
    const std::vector<std::function<void()>> work = std::move(g_heldWork);
    g_heldWork.clear();
    for (const auto& step : work)
        step();
}

// ---- changes made while the file was closed ----

// Files whose change counter is remembered (the ones closed last).
constexpr int kRememberedFiles = 12;

// The file opened now: SQLite's change counter before anything was written, whether it was
// opened for viewing only, and whether the figures still owe a computation for another
// program's changes made while it was closed.
qint64 g_counterAtOpening = -1;
QString g_openedPath; // opened through afterOpen (not left at the password, say)
bool g_openedForViewing = false;
bool g_recomputeOwed = false;
bool g_recomputeStarted = false;

// SQLite's file change counter in the header of the file at `path`: every commit, whoever
// makes it, moves it. -1 when it cannot be read.
qint64 changeCounterOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = f.read(100);
    if (head.size() < 100 || !head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return -1;
    qint64 counter = 0;
    for (int i = 24; i < 28; ++i)
        counter = (counter << 8) | uchar(head[i]);
    return counter;
}

QString rememberedName(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

// The remembered counters: "counter:path" joined by "|", the path percent-encoded.
QList<QPair<qint64, QString>> rememberedCounters()
{
    QList<QPair<qint64, QString>> list;
    for (const QString& item : Preferences::closedFileCounters.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        bool ok = false;
        const qint64 counter = item.left(colon).toLongLong(&ok);
        if (colon > 0 && ok)
            list.append({counter, QUrl::fromPercentEncoding(item.mid(colon + 1).toUtf8())});
    }
    return list;
}

void rememberCounter(const QString& path, qint64 counter)
{
    const QString name = rememberedName(path);
    QStringList items{QString::number(counter) + QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(name))};
    for (const auto& [other, otherName] : rememberedCounters())
        if (otherName != name && items.size() < kRememberedFiles)
            items.append(QString::number(other) + QLatin1Char(':') +
                         QString::fromLatin1(QUrl::toPercentEncoding(otherName)));
    const QString text = items.join(QLatin1Char('|'));
    if (text == Preferences::closedFileCounters)
        return;
    Preferences::closedFileCounters = text;
    Preferences::savePreferences();
}

// Whether another program committed to the file at `path` since this program last closed it
// (a copy that ended without closing counts as one). A file never closed here says nothing.
bool changedWhileClosed(const QString& path)
{
    if (g_counterAtOpening < 0)
        return false;
    const QString name = rememberedName(path);
    for (const auto& [counter, otherName] : rememberedCounters())
        if (otherName == name)
            return counter != g_counterAtOpening;
    return false;
}

} // namespace

// ---- database errors in words ----

int changeLookIntervalMs = 1500;
int checkTimeLimitMs = 180000;
int checkCopyPageLimit = 0;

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
        if (code != SQLITE_BUSY_TIMEOUT) {
            // A read refused at once by another program's lock: nothing was being saved.
            e.message = tr_("The company file is busy.");
            advice = tr_("Another program (perhaps another copy of Quillmark) is using the company file, so it "
                         "could not be read just now. Nothing was changed. Try again in a moment; if it keeps "
                         "happening, close the other program.");
            break;
        }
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

namespace {

// The marks of every copy that has the file open, in `folder`: the first copy's at `first`,
// the others' beside it, named after their process. True when a live copy holds one; marks of
// copies that ended without closing (a crash) are removed on the way.
bool liveMarkIn(const QString& first)
{
    const QFileInfo at(first);
    const QString name = at.fileName();
    const QString stem = name.left(name.size() - int(qstrlen(".lock")));
    bool live = false;
    // The name is compared as text: a file name may hold the filter's wildcard characters.
    const QStringList marks = at.absoluteDir().entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden);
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

} // namespace

bool isOpenInAnotherCopy(const QString& path)
{
    for (const QString& at : {besideLockPath(path), runtimeLockPath(path)})
        if (liveMarkIn(at))
            return true;
    return false;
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
    // Year-start balances left marked, and every figure when another program changed the file
    // while it was closed, are computed again once the file is known sound.
    g_heldWork.clear();
    g_openedPath = path;
    g_openedForViewing = Db::isReadOnly();
    g_recomputeOwed = false;
    g_recomputeStarted = false;
    if (!Db::isReadOnly()) {
        g_heldWork.push_back([] { YearStartRefresh::request(); });
        if (changedWhileClosed(path)) {
            g_recomputeOwed = true;
            g_heldWork.push_back([] {
                g_recomputeStarted = true;
                BalanceCache::noteChangedElsewhere();
            });
        }
    }
    g_holdingWork = true;
    // Balances computed meanwhile are shown, not stored, in a file that existed (a file made
    // now holds no damage).
    BalanceCache::holdCacheWrites(!Db::isReadOnly() && g_counterAtOpening >= 0);
    if (Checker* c = checker())
        c->start(path);
    else
        releaseHeldWork();
    if (!g_watcher && QCoreApplication::instance())
        g_watcher = new ChangeWatcher(QCoreApplication::instance());
    if (g_watcher)
        g_watcher->start(path);
}

bool refuseImportWhenViewingOnly()
{
    if (!Db::isOpen() || !Db::isReadOnly())
        return false;
    prompter().showMessageBox(tr_("This company file is open for viewing only."),
                              tr_("Nothing can be imported into it: the file, or the folder that holds it, is "
                                  "read-only. Make the file and its folder writable (or copy the file to a folder you "
                                  "may write in), then open it again."));
    return true;
}

void noteOpening(const QString& path) { g_counterAtOpening = changeCounterOf(path); }

void rememberClosedFile(const QString& path)
{
    // A file whose figures still owe a computation for another program's changes is computed
    // again at its next opening too.
    if (!path.isEmpty() && path == g_openedPath && !g_openedForViewing && !g_recomputeOwed)
        rememberCounter(path, changeCounterOf(path));
    g_openedPath.clear();
    g_counterAtOpening = -1;
}

bool holdingWritesUntilSound() { return g_holdingWork; }

void beforeClose()
{
    g_heldWork.clear();
    g_holdingWork = false;
    BalanceCache::holdCacheWrites(false);
    g_recomputeOwed = g_recomputeOwed && !(g_recomputeStarted && !BalanceRebuild::isPending());
    if (g_watcher)
        g_watcher->stop();
    if (g_checker)
        g_checker->stop();
    YearStartRefresh::cancel();
    // A rebuild asked for this file must not store its figures into the next one.
    BalanceRebuild::cancel();
    releaseOpenLock();
}

bool integrityCheckRunning() { return g_checker && g_checker->running(); }
bool integrityCheckFoundDamage() { return g_checkDamage; }
bool integrityCheckGaveUp() { return g_checkGaveUp.load(); }
double integrityCheckCpuSeconds() { return g_checkCpuSeconds.load(); }

namespace {

// Runs `sql` (with `bind` for its values) and hands each row to `row`. False when it could not
// be read to its end (the damage may lie in its pages).
bool readRows(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& bind,
              const std::function<void(sqlite3_stmt*)>& row)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    if (bind)
        bind(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        row(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

QString columnText(sqlite3_stmt* st, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, column))).trimmed();
}

void addRow(CompanyMark& mark, sqlite3_stmt* st)
{
    CompanyMark::Row row;
    row.date = columnText(st, 1).left(10);
    row.amount = sqlite3_column_double(st, 2);
    row.from = sqlite3_column_int64(st, 3);
    row.to = sqlite3_column_int64(st, 4);
    mark.rows.insert(sqlite3_column_int64(st, 0), row);
}

// The settings that say which company a file holds (what a user types about the company).
constexpr const char* kIdentifyingSettings[] = {"CompanyName", "LegalCompanyName", "TaxID", "CompanyEmail",
                                                "CompanyAddress"};

// Compares what both marks hold under the same keys: Other when any differs, Same when some
// agree, Unknown when none is in common.
template <class Key>
Likeness compareEntries(const QHash<Key, QString>& a, const QHash<Key, QString>& b)
{
    bool agreed = false;
    for (auto it = b.cbegin(); it != b.cend(); ++it) {
        const auto other = a.constFind(it.key());
        if (other == a.cend())
            continue;
        if (other->compare(*it, Qt::CaseInsensitive) != 0)
            return Likeness::Other;
        agreed = true;
    }
    return agreed ? Likeness::Same : Likeness::Unknown;
}

const QByteArray kSqliteMagic("SQLite format 3\0", 16);

// The page size a SQLite header gives (0 when it gives none that SQLite would accept).
quint32 headerPageSize(const QByteArray& head)
{
    if (head.size() < 100 || !head.startsWith(kSqliteMagic))
        return 0;
    const quint32 size = (quint32(uchar(head[16])) << 8) | uchar(head[17]);
    if (size == 1)
        return 65536;
    return size >= 512 && size <= 32768 && (size & (size - 1)) == 0 ? size : 0;
}

// The page size of a file whose first page was overwritten with zeros: its first bytes are all
// zero up to a page of a SQLite table or index (0 when the file is not one of those).
quint32 zeroedFirstPageSize(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = f.read(65536 + 1);
    qsizetype zeros = 0; // the bytes known to be zero
    for (quint32 size = 512; size <= 65536; size *= 2) {
        if (head.size() <= qsizetype(size))
            return 0;
        for (; zeros < qsizetype(size); ++zeros)
            if (head[zeros] != '\0')
                return 0;
        const uchar kind = uchar(head[qsizetype(size)]);
        if (kind == 0x02 || kind == 0x05 || kind == 0x0a || kind == 0x0d)
            return size;
    }
    return 0;
}

// A copy of the damaged file at `path` that SQLite reads as far as its pages go: a sound header
// in place of its first 100 bytes, and a page count that fits its length (a file cut short
// keeps its whole pages). With `firstPage` (the first page of another file of the program,
// which holds where each table begins), that page stands for a first page that is gone.
// Empty when the file is not one to read so (too short, or nothing says it holds the company
// tables).
QString readableCopy(const QString& path, QTemporaryDir& folder, const QByteArray& firstPage = {})
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = f.size();
    const QByteArray head = f.read(65536);
    f.close();
    quint32 pageSize = firstPage.isEmpty() ? headerPageSize(head) : quint32(firstPage.size());
    QByteArray first;
    if (!firstPage.isEmpty()) {
        first = firstPage;
    } else if (pageSize > 0) {
        first = head.left(100);
    } else {
        if (size < 1024 || !head.contains("CREATE TABLE Transactions"))
            return {};
        // The page size: the first at which the file divides evenly, the program's own first.
        for (quint32 candidate : {4096u, 1024u, 2048u, 8192u, 16384u, 32768u, 65536u})
            if (size % candidate == 0) {
                pageSize = candidate;
                break;
            }
        if (pageSize == 0)
            pageSize = 4096; // cut short as well: the program's own
        first = QByteArray(100, '\0');
        first.replace(0, 16, kSqliteMagic);
        first[16] = char(pageSize == 65536 ? 0 : (pageSize >> 8) & 0xff);
        first[17] = char(pageSize == 65536 ? 1 : pageSize & 0xff);
        first[18] = 1; // legacy journal, as the program writes its files
        first[19] = 1;
        first[21] = 64; // payload fractions, fixed by SQLite
        first[22] = 32;
        first[23] = 32;
        first[27] = 1; // change counter
        first[43] = 1; // schema cookie
        first[47] = 4; // schema format
        first[59] = 1; // UTF-8
        for (int i = 0; i < 4; ++i)
            first[96 + i] = char((quint32(SQLITE_VERSION_NUMBER) >> (24 - 8 * i)) & 0xff);
    }
    const qint64 pages = size / pageSize;
    if (pages < 1 || !folder.isValid())
        return {};
    // The page count, and the change it holds for (that of the header itself).
    for (int i = 0; i < 4; ++i) {
        first[28 + i] = char((quint64(pages) >> (24 - 8 * i)) & 0xff);
        first[92 + i] = first[24 + i];
    }
    const QString copy = folder.filePath(QStringLiteral("readable.qmkd"));
    QFile::remove(copy);
    if (!QFile::copy(path, copy))
        return {};
    QFile out(copy);
    if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !out.resize(pages * pageSize) ||
        !out.open(QIODevice::ReadWrite) || out.write(first) != first.size())
        return {};
    return copy;
}

// The first pages of the backups in the backup folder of `pageSize` bytes, newest first.
QList<QByteArray> backupFirstPages(quint32 pageSize)
{
    QList<QByteArray> pages;
    const QString folder = Preferences::automaticBackupFolder();
    if (folder.isEmpty())
        return pages;
    for (const QFileInfo& b :
         QDir(folder).entryInfoList({QStringLiteral("*.qmkb")}, QDir::Files | QDir::Readable, QDir::Time)) {
        QFile f(b.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray page = f.read(pageSize);
        if (headerPageSize(page) == pageSize && page.size() == qsizetype(pageSize) && !pages.contains(page))
            pages.append(page);
    }
    return pages;
}

} // namespace

CompanyMark readCompanyMark(sqlite3* db, const QList<qint64>& rowIDs)
{
    CompanyMark mark;
    if (!db)
        return mark;
    for (const char* setting : kIdentifyingSettings) {
        const bool ok = readRows(
            db, "SELECT SettingStringValue FROM CompanySettings WHERE SettingName = ? ORDER BY ID LIMIT 1",
            [setting](sqlite3_stmt* st) { sqlite3_bind_text(st, 1, setting, -1, SQLITE_STATIC); },
            [&](sqlite3_stmt* st) {
                const QString value = columnText(st, 0);
                if (!value.isEmpty())
                    mark.texts.insert(QString::fromLatin1(setting), value);
            });
        if (!ok) {
            mark.texts.clear();
            mark.settingsUnread = true;
            break;
        }
        mark.read = true;
    }
    mark.name = mark.texts.value(QStringLiteral("CompanyName"));
    // The oldest accounts and people, as many as the transactions below: enough to tell two
    // companies apart, and quick to read at every opening whatever the size of the file.
    QHash<qint64, QString> accounts;
    if (readRows(db, "SELECT ID, Type, Name FROM Accounts ORDER BY ID LIMIT 64", {}, [&](sqlite3_stmt* st) {
            accounts.insert(sqlite3_column_int64(st, 0), QString::number(sqlite3_column_int64(st, 1)) +
                                                             QLatin1Char('|') + columnText(st, 2));
        })) {
        mark.accounts = accounts;
        mark.read = true;
    }
    QHash<qint64, QString> people;
    if (readRows(db, "SELECT ID, Type, FirstName, LastName, Company FROM People ORDER BY ID LIMIT 64", {}, [&](sqlite3_stmt* st) {
            people.insert(sqlite3_column_int64(st, 0), QString::number(sqlite3_column_int64(st, 1)) + QLatin1Char('|') +
                                                           columnText(st, 2) + QLatin1Char('|') + columnText(st, 3) +
                                                           QLatin1Char('|') + columnText(st, 4));
        })) {
        mark.people = people;
        mark.read = true;
    }
    // The oldest rows: the ones least likely to have changed since any backup was made.
    static const char* const rowsSql = "SELECT ID, DateCreated, Amount, AccountFrom, AccountTo FROM Transactions ";
    const std::string first = std::string(rowsSql) + "ORDER BY ID LIMIT 64";
    mark.rowsRead = readRows(db, first.c_str(), {}, [&](sqlite3_stmt* st) { addRow(mark, st); });
    if (!mark.rowsRead) {
        mark.rows.clear();
        // The pages that can still be read: a few rows from each part of the table.
        qint64 last = 0;
        readRows(db, "SELECT MAX(ID) FROM Transactions", {}, [&](sqlite3_stmt* st) { last = sqlite3_column_int64(st, 0); });
        const std::string from = std::string(rowsSql) + "WHERE ID >= ? ORDER BY ID LIMIT 8";
        for (int part = 1; part < 16 && last > 0; ++part) {
            const qint64 at = last * part / 16;
            readRows(db, from.c_str(), [at](sqlite3_stmt* st) { sqlite3_bind_int64(st, 1, at); },
                     [&](sqlite3_stmt* st) { addRow(mark, st); });
        }
    }
    if (mark.rowsRead || !mark.rows.isEmpty())
        mark.read = true;
    const std::string one = std::string(rowsSql) + "WHERE ID = ?";
    for (qint64 id : rowIDs) {
        if (mark.rows.contains(id))
            continue;
        readRows(db, one.c_str(), [id](sqlite3_stmt* st) { sqlite3_bind_int64(st, 1, id); },
                 [&](sqlite3_stmt* st) { addRow(mark, st); });
    }
    return mark;
}

CompanyMark readCompanyMark(const QString& path, const QList<qint64>& rowIDs)
{
    auto readAt = [&rowIDs](const QString& file) {
        sqlite3* db = nullptr;
        CompanyMark mark;
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr) == SQLITE_OK)
            mark = readCompanyMark(db, rowIDs);
        sqlite3_close(db);
        return mark;
    };
    CompanyMark mark = readAt(path);
    if (mark.read)
        return mark;
    QTemporaryDir folder;
    const QString copy = readableCopy(path, folder);
    if (!copy.isEmpty())
        mark = readAt(copy);
    // The first page gone (zeros): it held where each table begins, which a backup's first page
    // says too; the first one through which the file's own pages read stands for it.
    if (const quint32 pageSize = mark.read ? 0 : zeroedFirstPageSize(path)) {
        for (const QByteArray& page : backupFirstPages(pageSize)) {
            const QString patched = readableCopy(path, folder, page);
            if (!patched.isEmpty())
                mark = readAt(patched);
            if (mark.read)
                break;
        }
    }
    return mark;
}

Likeness compareCompanies(const CompanyMark& company, const CompanyMark& backup)
{
    if (!company.read || !backup.read)
        return Likeness::Unknown;
    // The transactions both hold tell best: rows edited since the backup still leave most agreeing.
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
        return agreeing * 2 >= common ? Likeness::Same : Likeness::Other;
    // Two files whose first transactions were read and have none in common are two companies.
    if (company.rowsRead && backup.rowsRead && !company.rows.isEmpty() && !backup.rows.isEmpty())
        return Likeness::Other;
    // What else both could read: anything that differs tells them apart.
    bool agreed = false;
    for (Likeness l : {compareEntries(company.accounts, backup.accounts), compareEntries(company.people, backup.people),
                       compareEntries(company.texts, backup.texts)}) {
        if (l == Likeness::Other)
            return Likeness::Other;
        agreed = agreed || l == Likeness::Same;
    }
    if (!company.settingsUnread && !backup.settingsUnread && company.name.compare(backup.name, Qt::CaseInsensitive) != 0)
        return Likeness::Other;
    // A backup made before any transaction, or a company without any: the rest tells, once the
    // company's own first transactions were read. Unread, they might have told otherwise.
    if (company.rowsRead)
        return Likeness::Same;
    return agreed ? Likeness::Unknown : Likeness::Other;
}

bool holdsSameCompany(const CompanyMark& company, const CompanyMark& backup)
{
    return compareCompanies(company, backup) == Likeness::Same;
}

FoundBackup findBackupOf(const CompanyMark& company)
{
    FoundBackup found;
    const QString folder = Preferences::automaticBackupFolder();
    if (folder.isEmpty() || !company.read)
        return found;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.qmkb")}, QDir::Files | QDir::Readable, QDir::Time);
    const QList<qint64> ids = company.rows.keys();
    // Backups that fit what could be read, newest first, with what they hold.
    QList<QPair<QString, CompanyMark>> fitting;
    for (const QFileInfo& f : files) {
        const CompanyMark backup = readCompanyMark(f.absoluteFilePath(), ids);
        switch (compareCompanies(company, backup)) {
        case Likeness::Same:
            found.file = f.absoluteFilePath();
            return found;
        case Likeness::Unknown:
            fitting.append({f.absoluteFilePath(), backup});
            break;
        case Likeness::Other:
            break;
        }
    }
    if (fitting.isEmpty())
        return found;
    // Fitting backups all of one company: that company is this one. Two companies among them:
    // nothing here tells which one this file holds.
    for (qsizetype i = 1; i < fitting.size(); ++i) {
        if (!holdsSameCompany(fitting.first().second, fitting.at(i).second)) {
            found.ambiguous = true;
            return found;
        }
    }
    found.file = fitting.first().first;
    return found;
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

namespace {

// The notice for the damaged company file at `companyPath` whose mark is `mark`, with the
// newest backup of its company when one is known: "Open Newest Backup" opens a copy of it; when
// backups of more than one company fit, the backup folder is shown instead of a file. `goOn`
// names the other button. True when a copy of the backup is being opened.
bool askAboutDamage(const QString& companyPath, const CompanyMark& mark, const QString& detail, const QString& goOn,
                    QString* copyMade = nullptr)
{
    const QString fileName = QFileInfo(companyPath).fileName();
    QString explanation =
        tr_("Quillmark found damage in the company file \"%1\": some rows or figures may be wrong or missing, and "
            "changes may not be saved. Open your newest backup, or go on at your own risk.")
            .arg(fileName);
    FoundBackup found = findBackupOf(mark);
    // A file that cannot be opened and holds no company's backup that can be known: the backup
    // folder is shown, so the user can choose.
    const bool unidentified = !goOn.isEmpty() && found.file.isEmpty();
    if (!mark.read) {
        explanation += QStringLiteral("\n\n") +
                       tr_("No backup of this company could be identified: nothing that can still be read of the "
                           "file tells which company it holds. The backup folder is shown, so you can choose:") +
                       QLatin1Char(' ') + QDir::toNativeSeparators(Preferences::automaticBackupFolder());
    } else if (found.ambiguous) {
        explanation += QStringLiteral("\n\n") +
                       tr_("No backup of this company could be identified: what can still be read of the file fits "
                           "the backups of more than one company. The backup folder is shown, so you can choose.");
    } else if (found.file.isEmpty()) {
        explanation += QStringLiteral("\n\n") + tr_("No backup of this company was found in the backup folder.");
        if (unidentified)
            explanation += QLatin1Char(' ') + tr_("The backup folder is shown, so you can choose:") + QLatin1Char(' ') +
                           QDir::toNativeSeparators(Preferences::automaticBackupFolder());
    } else {
        const QFileInfo b(found.file);
        explanation += QStringLiteral("\n\n") + tr_("Newest backup of this company: %1 (%2).")
                                                    .arg(QDir::toNativeSeparators(b.absoluteFilePath()),
                                                         QLocale().toString(b.lastModified(), QLocale::ShortFormat));
    }
    if (!detail.isEmpty())
        explanation += QStringLiteral("\n\n") + tr_("Details:") + QLatin1Char(' ') + detail;
    const QString title = tr_("The company file is damaged.");
    found.ambiguous = found.ambiguous || unidentified;
    if (found.file.isEmpty() && !found.ambiguous) {
        // A file that could not be opened at all is told so by the choices that follow.
        if (goOn.isEmpty())
            prompter().showMessageBox(title, explanation);
        return false;
    }
    const QString openBackup = found.ambiguous ? tr_("Show Backup Folder") : tr_("Open Newest Backup");
    const QString otherwise = goOn.isEmpty() ? tr_("Go On at My Own Risk") : goOn;
    if (prompter().askButtons(Prompter::Kind::Confirm, title, explanation, {openBackup, otherwise}, 1, Prompter::Icon::Caution, nullptr)
        != openBackup)
        return false;
    if (found.ambiguous) {
        UrlOpener::open(QUrl::fromLocalFile(Preferences::automaticBackupFolder()));
        return false;
    }
    const QString copy = copyOfBackup(found.file, companyPath);
    if (copy.isEmpty()) {
        prompter().showMessageBox(tr_("The backup could not be copied."),
                          tr_("A copy of %1 could not be made beside the company file.").arg(found.file));
        return false;
    }
    if (copyMade) {
        *copyMade = copy;
        return true;
    }
    // Outside whatever found the damage (a failed save may still be unwinding).
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [copy] {
            // The switch refused (its question cancelled): the user stays on this file.
            if (!App().switchToCompanyFile(copy) && Db::isOpen())
                releaseHeldWork();
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace

bool showDamageNotice(const QString& detail)
{
    if (g_damageShown)
        return false;
    g_damageShown = true;
    g_toldFailedWrites = Db::failedWriteCount(); // the notice speaks for a save failing now
    // Answered without leaving the file: what was held is written now.
    if (!askAboutDamage(App().companyFilePath, openCompanyMark(), detail, QString()))
        releaseHeldWork();
    return true;
}

QString offerBackupOfUnopenable(const QString& path, bool* companyFile, bool knownDamaged)
{
    const CompanyMark mark = readCompanyMark(path);
    // A file SQLite found damaged (cut short, say), or one whose first page is zeros, is a
    // damaged company file even when nothing of it can be read.
    const bool damaged = mark.read || knownDamaged || zeroedFirstPageSize(path) > 0;
    if (companyFile)
        *companyFile = damaged;
    if (!damaged)
        return {};
    QString copy;
    askAboutDamage(path, mark, QString(), tr_("Other Choices..."), &copy);
    return copy;
}

} // namespace FileSafety
