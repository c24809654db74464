#include "app/FileSafetyInternal.h"

#include "app/ChangeWatcher.h"
#include "model/BalanceCacheMarks.h"
#include "model/BalanceRebuild.h"
#include "model/Globals.h"
#include "model/YearStartRefresh.h"
#include "platform/BackgroundJob.h"
#include "platform/Db.h"
#include "platform/DbFileState.h"
#include "platform/MethodTrail.h"
#include "platform/Prompter.h"
#include "prefs/Preferences.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <memory>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <time.h>

namespace FileSafety {

using Internal::g_damageShown;
using Internal::g_openedMark;
using Internal::releaseHeldWork;
using Internal::tr_;

namespace {

// ---- the integrity check ----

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

QPointer<ChangeWatcher> g_watcher;

Checker* checker()
{
    if (!g_checker && QCoreApplication::instance())
        g_checker = new Checker(QCoreApplication::instance());
    return g_checker;
}

// ---- work held until the file is known sound ----

// Work that writes into the company file, held from the opening until the integrity check
// found the file sound (or could not tell), or the user answered the damage notice without
// leaving the file: nothing is written into a damaged file before the user has been told.
std::vector<std::function<void()>> g_heldWork;
bool g_holdingWork = false;

} // namespace

void Internal::releaseHeldWork()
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

namespace {

// ---- changes made while the file was closed ----

// Files whose change counter is remembered (the ones closed last).
constexpr int kRememberedFiles = 12;

// The file opened now: SQLite's change counter before anything was written, whether it was
// opened for viewing only, whether the figures still owe a computation for changes this
// program did not see (made while it was closed, or in a file it never closed), and the
// rebuilds of every account stored before it was asked for.
qint64 g_counterAtOpening = -1;
QString g_openedPath; // opened through afterOpen (not left at the password, say)
bool g_openedForViewing = false;
bool g_recomputeOwed = false;
quint64 g_storedRebuildsAtOpening = 0;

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

// Whether the file at `path` may hold commits this program did not see: another program
// committed to it since this program last closed it (a copy that ended without closing counts
// as one), or this program never closed it (a file from another computer, one whose every
// session ended in a crash, or one closed too long ago to be remembered). A file made now
// holds none.
bool changedWhileClosed(const QString& path)
{
    if (g_counterAtOpening < 0)
        return false;
    const QString name = rememberedName(path);
    for (const auto& [counter, otherName] : rememberedCounters())
        if (otherName == name)
            return counter != g_counterAtOpening;
    return true;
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
    // Year-start balances left marked, and every figure when the file may hold changes this
    // program did not see, are computed again once the file is known sound. The figures show
    // as being computed from now on: the rebuild asked for here waits for the check.
    g_heldWork.clear();
    g_openedPath = path;
    g_openedForViewing = Db::isReadOnly();
    g_recomputeOwed = false;
    if (!Db::isReadOnly()) {
        g_heldWork.push_back([] { YearStartRefresh::request(); });
        if (changedWhileClosed(path)) {
            g_recomputeOwed = true;
            g_storedRebuildsAtOpening = BalanceRebuild::storedEveryAccountRuns();
            BalanceRebuild::requestEveryAccount();
            g_heldWork.push_back([] { BalanceCache::noteChangedElsewhere(); });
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
    // A file whose figures still owe a computation for changes this program did not see is
    // computed again at its next opening too.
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
    // Owed until a rebuild of every account asked for since the opening has stored its figures
    // (one still on its way is dropped below).
    g_recomputeOwed = g_recomputeOwed && BalanceRebuild::storedEveryAccountRuns() == g_storedRebuildsAtOpening;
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
} // namespace FileSafety
