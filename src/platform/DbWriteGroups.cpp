// Db's groups of writes: the process-wide write lock and its waits (a group of the
// user-interface thread waiting, the window painting, for a worker's group or for another
// program's lock at BEGIN IMMEDIATE, a save's read waiting for it the same way; COMMIT waiting
// out another program's read), WriteGroup and runWrite, and the long groups of runBulkWrite
// with the readers they hold off.
#include "platform/Db.h"
#include "platform/BulkWriteGate.h"
#include "platform/DbFileState.h"
#include "platform/DbInternal.h"
#include "platform/KeyRouter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <optional>
#include <string>

namespace Db {

namespace {
std::recursive_mutex g_writeLock;
// Changed only by the holder of g_writeLock; read from any thread (openDepth).
std::atomic<int> g_depth{0};
std::atomic<quint64> g_rollbacks{0};
std::atomic<quint64> g_failedWrites{0};
// Groups alive on this thread, and whether one of them is issuing its own COMMIT.
thread_local int t_groups = 0;
thread_local bool t_committing = false;

// The connection's commit hook. SQLite rolls a whole transaction back by itself on some errors
// (a full disk, an I/O error, no memory, an interrupt). A group whose transaction went that
// way must not go on with its statements committed one by one: while a group is alive on
// this thread, only its own COMMIT may commit (any other commit turns into a rollback and its
// statement fails).
int refuseStrayCommit(void*) { return t_groups > 0 && !t_committing ? 1 : 0; }

// A group ends. The depth never drops below zero, also after rollbackOpenTransaction reset it
// under a group that was still alive.
void leaveDepth(int n) { g_depth.store(std::max(0, g_depth.load() - n)); }
const char* const kRolledBackUnderneath =
    "The database rolled these changes back after an earlier error; none of them was saved.";
// Steps run for every outermost group (setGroupSteps).
std::function<void(SQLite::Database&)> g_groupPrepare;
std::function<void(SQLite::Database&)> g_beforeCommit;
} // namespace

bool isInWriteGroup() { return t_groups > 0; }

namespace {
bool isBusy(const SQLite::Exception& e) { return (e.getErrorCode() & 0xff) == SQLITE_BUSY; }

// Waits `ms` before the next try for another program's lock: on the user-interface thread in a
// local event loop that paints and runs timers (the user's input is held, so nothing the user
// does can start while the group is half made; the keys typed meanwhile go on once the wait is
// over), elsewhere asleep.
void pauseForLock(int ms)
{
    if (onUserInterfaceThread()) {
        const KeyRouter::HoldScope held;
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    } else {
        QThread::msleep(ms);
    }
}

// Says that a group of the window waits for another program's lock (true) and that the wait is
// over (false); see setLockWaitNotice.
std::function<void(bool)> g_lockWaitNotice;

// How long the group this thread is opening has already waited for the program's own write
// lock (lockForGroup): its wait for another program's lock gets the rest of BusyTimeoutMs.
thread_local qint64 t_lockWaitedMs = 0;

// Tries `attempt` again while another program's lock refuses it (it answers false), up to
// BusyTimeoutMs in all (`alreadyWaitedMs` counted in); answers whether it got through. With
// `paint` the window paints between tries; once the lock has refused the first try, the window
// (on the user-interface thread) says that it waits and holds the keys typed, until the wait
// is over. Without it the thread sleeps between tries.
bool retryWhileLocked(const std::function<bool()>& attempt, bool paint, qint64 alreadyWaitedMs)
{
    QElapsedTimer waited;
    waited.start();
    std::optional<KeyRouter::HoldScope> held;
    struct Notice {
        bool shown = false;
        ~Notice()
        {
            if (shown && g_lockWaitNotice)
                g_lockWaitNotice(false);
        }
    } notice;
    for (;;) {
        if (attempt())
            return true;
        if (alreadyWaitedMs + waited.elapsed() >= BusyTimeoutMs)
            return false;
        if (paint && !held && onUserInterfaceThread()) {
            held.emplace();
            notice.shown = bool(g_lockWaitNotice);
            if (notice.shown)
                g_lockWaitNotice(true);
        }
        if (paint)
            pauseForLock(20);
        else
            QThread::msleep(5);
    }
}

// Runs `sql` (BEGIN IMMEDIATE, COMMIT) again while another program holds the file, up to
// BusyTimeoutMs in all (`alreadyWaitedMs` counted in); then the SQLITE_BUSY failure goes to the
// caller. BEGIN waits with the window painting (no transaction is open yet); COMMIT, with the
// group's transaction open, waits asleep: only another program's read holds it up, and a read
// ends soon.
void execWhenFree(SQLite::Database& db, const char* sql, bool paint, qint64 alreadyWaitedMs = 0)
{
    std::string refusal;
    const bool done = retryWhileLocked(
        [&] {
            try {
                db.exec(sql);
                return true;
            } catch (const SQLite::Exception& e) {
                if (!isBusy(e))
                    throw;
                refusal = e.what();
                return false;
            }
        },
        paint, alreadyWaitedMs);
    // A group that waited its time for the lock says so by its code: its change was not saved,
    // where a read refused by the same lock (plain SQLITE_BUSY) changed nothing.
    if (!done)
        throw SQLite::Exception(refusal, SQLITE_BUSY_TIMEOUT);
}
} // namespace

std::recursive_mutex& writeLock() { return g_writeLock; }

void setLockWaitNotice(std::function<void(bool waiting)> notice) { g_lockWaitNotice = std::move(notice); }

bool waitUntilFree(const std::function<bool()>& isFree) { return retryWhileLocked(isFree, true, 0); }

void setGroupSteps(std::function<void(SQLite::Database&)> prepare, std::function<void(SQLite::Database&)> beforeCommit)
{
    g_groupPrepare = std::move(prepare);
    g_beforeCommit = std::move(beforeCommit);
}

quint64 rollbackCount() { return g_rollbacks.load(); }
quint64 failedWriteCount() { return g_failedWrites.load(); }

int WriteGroup::openDepth() { return g_depth; }

// ---- long groups of writes ----------------------------------------------------------------

int BulkReadersWaitMs = 5000;

namespace {
std::mutex g_bulkMutex;
std::condition_variable g_bulkChanged;
QThread* g_bulkOwner = nullptr; // the thread running the long group (under g_bulkMutex)
int g_readers = 0;              // works past their ReaderScope's wait (under g_bulkMutex)
std::atomic<bool> g_bulkOpen{false};
thread_local int t_reading = 0;
thread_local ReaderScope* t_scope = nullptr; // the innermost ReaderScope of this thread

// Outer waits of the user-interface thread for the write lock in progress (a wait's local
// loop may run a timer that opens a group of its own and waits too).
std::atomic<int> g_windowWaitsForLock{0};

// While another thread's long group is open, a group of the user-interface thread is refused
// at once (a group nested in one this thread already holds goes on: the long group is still
// waiting for the lock then).
void refuseDuringBulkWrite()
{
    if (!g_bulkOpen.load())
        return;
    std::lock_guard<std::mutex> lock(g_bulkMutex);
    if (g_bulkOwner && g_bulkOwner != QThread::currentThread())
        throw SQLite::Exception(bulkWriteBusyMessage().toStdString(), BulkWriteBusy);
}

// The write lock for a new group.
//
// The user-interface thread never blocks on it: while a worker of the program holds it for a
// group of its own (the store of the balances, of the rows' fiscal years), the window waits as
// it waits for another program's lock, in a local loop that paints and runs timers (the user's
// input waits), up to BusyTimeoutMs; then the group fails with OwnWriteBusy and the caller
// keeps the edit. Meanwhile a worker about to open a group of its own lets the window go first.
//
// A worker waits for the lock as long as it is held. When it gets it while the window waits
// for it, it lets it go again and gives way until the window has taken it, for at most
// WorkerGivesWayMs (the window looks every few milliseconds; a worker that holds a lock of its
// own that a timer of the window's waiting loop needs goes on after that time).
constexpr int WorkerGivesWayMs = 50;
// How many times the window took the lock after waiting for it.
std::atomic<quint64> g_windowTookLock{0};

std::unique_lock<std::recursive_mutex> lockForGroup()
{
    t_lockWaitedMs = 0;
    if (t_groups > 0) // this thread holds it already
        return std::unique_lock<std::recursive_mutex>(g_writeLock);
    if (!onUserInterfaceThread()) {
        std::unique_lock<std::recursive_mutex> lock(g_writeLock);
        if (g_windowWaitsForLock.load() > 0) {
            const quint64 taken = g_windowTookLock.load();
            lock.unlock();
            QElapsedTimer givingWay;
            givingWay.start();
            while (g_windowWaitsForLock.load() > 0 && g_windowTookLock.load() == taken
                   && givingWay.elapsed() < WorkerGivesWayMs)
                QThread::usleep(200);
            lock.lock();
        }
        return lock;
    }
    refuseDuringBulkWrite();
    std::unique_lock<std::recursive_mutex> lock(g_writeLock, std::try_to_lock);
    if (lock.owns_lock())
        return lock;
    const KeyRouter::HoldScope held; // the keys typed while the window waits go on afterwards
    ++g_windowWaitsForLock;
    struct Counted {
        ~Counted() { --g_windowWaitsForLock; }
    } counted;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        pauseForLock(5);
        refuseDuringBulkWrite();
        if (lock.try_lock()) {
            ++g_windowTookLock;
            t_lockWaitedMs = waited.elapsed();
            return lock;
        }
        if (waited.elapsed() >= BusyTimeoutMs)
            throw SQLite::Exception(ownWriteBusyMessage().toStdString(), OwnWriteBusy);
    }
}
} // namespace

QString ownWriteBusyMessage()
{
    return QStringLiteral("Quillmark is still storing other changes in the company file, so this change was not "
                          "saved. Try again in a moment.");
}

bool bulkWriteOpen()
{
    if (!g_bulkOpen.load())
        return false;
    std::lock_guard<std::mutex> lock(g_bulkMutex);
    return g_bulkOwner && g_bulkOwner != QThread::currentThread();
}

QString bulkWriteBusyMessage()
{
    return QStringLiteral("An import is being written. Try again when it has finished.");
}

bool runBulkWrite(const std::function<void()>& body, bool report, WriteError* error)
{
    QThread* self = QThread::currentThread();
    {
        std::unique_lock<std::mutex> lock(g_bulkMutex);
        g_bulkChanged.wait(lock, [] { return g_bulkOwner == nullptr; });
        g_bulkOwner = self;
        g_bulkOpen.store(true);
        // Reads that began before: let them end, so none of them lists the rows written next.
        const int own = t_reading;
        g_bulkChanged.wait_for(lock, std::chrono::milliseconds(BulkReadersWaitMs),
                               [own] { return g_readers <= own; });
    }
    struct Close {
        ~Close()
        {
            {
                std::lock_guard<std::mutex> lock(g_bulkMutex);
                g_bulkOwner = nullptr;
                g_bulkOpen.store(false);
            }
            g_bulkChanged.notify_all();
            // Views that kept what they showed meanwhile read again now.
            BulkWriteGate::groupEnded();
        }
    } close;
    return runWrite(body, report, error);
}

ReaderScope::ReaderScope(const std::function<bool()>& stop)
{
    std::unique_lock<std::mutex> lock(g_bulkMutex);
    QThread* self = QThread::currentThread();
    while (g_bulkOwner && g_bulkOwner != self && !(stop && stop()))
        g_bulkChanged.wait_for(lock, std::chrono::milliseconds(50));
    ++g_readers;
    ++t_reading;
    m_outer = t_scope;
    t_scope = this;
}

ReaderScope::~ReaderScope()
{
    {
        std::lock_guard<std::mutex> lock(g_bulkMutex);
        if (m_counted) {
            --g_readers;
            --t_reading;
        }
        t_scope = m_outer;
    }
    g_bulkChanged.notify_all();
}

void ReaderScope::stopHoldingOffWrites()
{
    {
        std::lock_guard<std::mutex> lock(g_bulkMutex);
        for (ReaderScope* scope = t_scope; scope; scope = scope->m_outer) {
            if (scope->m_counted) {
                scope->m_counted = false;
                --g_readers;
                --t_reading;
            }
        }
    }
    g_bulkChanged.notify_all();
}

WriteGroup::WriteGroup(SQLite::Database& db) : m_db(db), m_lock(lockForGroup())
{
    // A transaction may be open without a group (a caller that issued BEGIN itself): join it.
    if (g_depth == 0 && sqlite3_get_autocommit(m_db.getHandle()) == 0) {
        ++g_depth;
        m_joinedForeign = true;
    }
    m_depth = g_depth;
    try {
        if (m_depth == 0) {
            // IMMEDIATE: the file's write lock is taken (waiting up to the busy timeout for
            // another program, the window painting meanwhile) before the group reads
            // anything. A group that first read and then asked for the write lock could fail
            // at once when another program commits.
            execWhenFree(m_db, "BEGIN IMMEDIATE", true, t_lockWaitedMs);
            if (g_groupPrepare) {
                try {
                    g_groupPrepare(m_db);
                } catch (...) {
                    try {
                        m_db.exec("ROLLBACK");
                    } catch (...) {
                    }
                    throw;
                }
            }
        } else
            m_db.exec("SAVEPOINT qm_group_" + std::to_string(m_depth));
    } catch (...) {
        if (m_joinedForeign)
            --g_depth;
        throw;
    }
    ++g_depth;
    ++t_groups;
    sqlite3_commit_hook(m_db.getHandle(), &refuseStrayCommit, nullptr);
    // Also on a connection opened without prepareConnection.
    sqlite3_update_hook(m_db.getHandle(), &rowWritten, nullptr);
}

WriteGroup::~WriteGroup()
{
    if (m_done)
        return;
    // An outermost group of the user-interface thread left by an error is a save that stored
    // nothing, whoever catches the error (runWrite, or a window running its own group): a
    // damaged file then says so for this save too.
    if (m_depth == 0 && std::uncaught_exceptions() > 0 && onUserInterfaceThread())
        ++g_failedWrites;
    rollback();
}

void WriteGroup::commit()
{
    if (m_done)
        return;
    try {
        if (m_depth == 0) {
            // No transaction open here means it was rolled back under the group: nothing of
            // the group is stored, and that is a failure, not a success.
            if (sqlite3_get_autocommit(m_db.getHandle()) != 0)
                throw SQLite::Exception(kRolledBackUnderneath, SQLITE_ABORT);
            if (g_beforeCommit)
                g_beforeCommit(m_db);
            t_committing = true;
            try {
                execWhenFree(m_db, "COMMIT", false);
            } catch (...) {
                t_committing = false;
                throw;
            }
            t_committing = false;
        } else {
            m_db.exec("RELEASE SAVEPOINT qm_group_" + std::to_string(m_depth));
        }
    } catch (...) {
        rollback();
        throw;
    }
    m_done = true;
    --t_groups;
    // The transaction this group joined is not a group's: the depth it stood for ends here too.
    leaveDepth(m_joinedForeign ? 2 : 1);
}

void WriteGroup::rollback() noexcept
{
    if (m_done)
        return;
    m_done = true;
    --t_groups;
    leaveDepth(m_joinedForeign ? 2 : 1);
    try {
        if (sqlite3_get_autocommit(m_db.getHandle()) != 0)
            return; // nothing open (SQLite may already have rolled back on an error)
        if (m_depth == 0) {
            ++g_rollbacks;
            m_db.exec("ROLLBACK");
        } else {
            const std::string sp = "qm_group_" + std::to_string(m_depth);
            ++g_rollbacks;
            m_db.exec("ROLLBACK TO SAVEPOINT " + sp);
            m_db.exec("RELEASE SAVEPOINT " + sp);
        }
    } catch (...) {
    }
}

bool runWrite(const std::function<void()>& body, bool report, WriteError* error)
{
    int code = 0;
    QString message;
    try {
        WriteGroup group;
        body();
        group.commit();
        return true;
    } catch (const AlreadyReported&) {
        report = false;
        code = -1;
    } catch (const SQLite::Exception& e) {
        code = e.getErrorCode();
        message = QString::fromUtf8(e.what());
        if (e.getExtendedErrorCode() == SQLITE_CONSTRAINT_COMMITHOOK)
            message = QString::fromUtf8(kRolledBackUnderneath);
    } catch (const std::exception& e) {
        code = -1;
        message = QString::fromUtf8(e.what());
    }
    // The group has rolled back and released the write lock by now. Counted where the user's
    // saves run; a worker's own short writes are no save.
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        ++g_failedWrites;
    if (error)
        *error = WriteError{code, message};
    if (report)
        reportError(code, message);
    return false;
}

void rollbackOpenTransaction() noexcept
{
    std::unique_lock<std::recursive_mutex> lock(g_writeLock, std::try_to_lock);
    if (!lock.owns_lock())
        return; // a worker holds it for its own short write; it finishes that itself
    SQLite::Database* db = connection();
    if (!db)
        return;
    if (sqlite3_get_autocommit(db->getHandle()) == 0) {
        ++g_rollbacks;
        try {
            db->exec("ROLLBACK");
        } catch (...) {
        }
    }
    g_depth = 0;
}

} // namespace Db
