#pragma once
#include "platform/ConnectionLocks.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <SQLiteCpp/SQLiteCpp.h>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class QThread;
struct sqlite3;
struct sqlite3_stmt;

// The one shared connection of the open company file, reached through conn() (the application
// holds it and hands its holder over at start-up): value binding and reading in the company
// file's conventions, the write group every writer uses, and the sink through which failures
// reach the user.
namespace Db {

// The application hands over where its connection is kept (the holder outlives every use)
// and how a failure is shown to the user; both are set once at start-up.
void setConnectionHolder(std::unique_ptr<SQLite::Database>* holder);
using ErrorSink = std::function<void(int code, const QString& message)>;
void setErrorSink(ErrorSink sink);
// Shows a failure through the sink (user-interface thread only; without a sink: nothing).
void reportError(int code, const QString& message);

// The connection of the open company file. Throws SQLite::Exception when none is open.
SQLite::Database& conn();
bool isOpen();

// Dates are stored as the text "yyyy-MM-dd HH:mm:ss".
QString dateText(const QDateTime& dt);
QString dateText(const QDate& d); // midnight
// Binds a date; an invalid date binds NULL.
void bindDate(SQLite::Statement& st, int index, const QDateTime& dt);
void bindDate(SQLite::Statement& st, int index, const QDate& d);
void bindText(SQLite::Statement& st, int index, const QString& text);
void bindBool(SQLite::Statement& st, int index, bool value);
// Binds a QVariant by its type (string, bool, integer, double, date, datetime, null).
void bindValue(SQLite::Statement& st, int index, const QVariant& value);

// Reading columns. A stored date reads exactly when its text begins with a day written
// "yyyy-MM-dd" (so that it sorts among the stored dates as its day does, where rows are
// compared by their text): it reads as that day whatever follows, a time of day after ' ' or
// 'T' ("HH:mm", "HH:mm:ss", "HH:mm:ss.fff") at that time, 24:00:00 and a fraction of its last
// second as its last second, anything else as its start; blanks after the text are passed
// over. Any other value (NULL, bytes, a number, a leading blank, "2024/02/05", "2024-02-30")
// gives an invalid QDateTime.
QDateTime readDate(const SQLite::Column& c);
QDateTime parseStoredDate(const QString& text);
// The day a stored date's bytes begin with, as parseStoredDate reads it; false when they
// begin with none.
bool storedDayOf(const char* p, size_t n, int& y, int& m, int& d);
// The clock fields of a stored date, for readers of many rows: the stored text
// "yyyy-MM-dd HH:mm:ss" read directly (no QDateTime and no time-zone work per row), any
// other form through readDate. False, with `out` untouched, when the value is no date.
struct DateFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
bool readDateFields(const SQLite::Column& c, DateFields& out);
QString readText(const SQLite::Column& c);
// Bytes of a BLOB or of legacy TEXT, unchanged.
QByteArray readBytes(const SQLite::Column& c);

// The process-wide write lock. A write group holds it from its BEGIN to its COMMIT or
// ROLLBACK, so a worker's short write can neither be committed by the user interface's
// group nor be rolled back with it.
std::recursive_mutex& writeLock();

// One group of writes. The outermost group on the connection runs BEGIN ... COMMIT;
// a group opened while another is open joins it as a savepoint and commits (releases)
// only into it. A group that is not committed rolls back when it goes out of scope.
class WriteGroup {
public:
    explicit WriteGroup(SQLite::Database& db = conn());
    ~WriteGroup();
    WriteGroup(const WriteGroup&) = delete;
    WriteGroup& operator=(const WriteGroup&) = delete;

    // Commits (outermost) or releases the savepoint (nested). Throws SQLite::Exception on failure,
    // after rolling back; also when SQLite itself rolled the transaction back under the group
    // (a full disk, an I/O error): none of the group is stored then. While a group is alive on
    // a thread, a statement of that thread that would commit on its own fails instead.
    void commit();
    // Rolls back this group's writes (the whole transaction when outermost).
    void rollback() noexcept;
    bool isOutermost() const { return m_depth == 0; }
    bool done() const { return m_done; }

    // Depth of open groups (0: none). Only meaningful to the thread holding the write lock.
    static int openDepth();

private:
    SQLite::Database& m_db;
    std::unique_lock<std::recursive_mutex> m_lock;
    ConnectionLocks::ThreadWrites m_writes; // from the lock's taking to its end
    int m_depth = 0;
    bool m_done = false;
    bool m_joinedForeign = false; // joined a transaction that no group had opened
};

// Thrown by a write body after it has shown its failure itself: runWrite rolls back and
// returns false without reporting again.
struct AlreadyReported {};

// The failure of a runWrite: SQLite's code (-1 for another error) and the message.
struct WriteError {
    int code = 0;
    QString message;
};

// Runs `body` as one group of writes. On success commits and returns true. On any failure
// rolls the group back, reports the error through the error sink (when `report`, and not for
// AlreadyReported), fills `error` (when given) and returns false. Nested calls join the
// caller's group.
bool runWrite(const std::function<void()>& body, bool report = true, WriteError* error = nullptr);

// A long group of writes (an import of many rows) runs on a worker through runBulkWrite.
// Workers read through the same connection and would see its rows before they are committed,
// and a write begun on the user-interface thread would wait for the write lock until the
// whole group ended. So while it runs:
//  - a worker (WorkerThread, BackgroundJob) that starts its work waits until the group has
//    committed or rolled back, then reads; before the group begins, it waits (up to
//    BulkReadersWaitMs) for the reads already in progress to end;
//  - a write group begun on the user-interface thread is refused at once: it fails with
//    code BulkWriteBusy and bulkWriteBusyMessage() instead of waiting.
// One long group runs at a time; another waits for it on its own worker.
bool runBulkWrite(const std::function<void()>& body, bool report = true, WriteError* error = nullptr);
// A long group is open on another thread than the caller's.
bool bulkWriteOpen();
constexpr int BulkWriteBusy = -2;
QString bulkWriteBusyMessage();
// A group of writes begun on the user-interface thread while a worker of the program holds the
// write lock for a group of its own (the store of the balances or of the rows' fiscal years)
// waits for it with the window painting, up to BusyTimeoutMs; then it fails with this code and
// message, having changed nothing.
constexpr int OwnWriteBusy = -4;
QString ownWriteBusyMessage();
extern int BulkReadersWaitMs;

// Held by a worker for the length of its work (WorkerThread does it): waits while another
// thread's long group of writes is open, unless `stop` turns true, and counts the work as
// reading until it goes out of scope.
class ReaderScope {
public:
    explicit ReaderScope(const std::function<bool()>& stop);
    ~ReaderScope();
    ReaderScope(const ReaderScope&) = delete;
    ReaderScope& operator=(const ReaderScope&) = delete;

    // Called from a work whose figures are only stored when nothing was written or rolled
    // back since it read (the balance recalculations): a long group of writes that begins
    // need not wait for it to end, since what it read during the group is never kept. It still
    // waited at its start for a group already open.
    static void stopHoldingOffWrites();

private:
    bool m_counted = true;
    ReaderScope* m_outer = nullptr;
};

// How many times a transaction on the connection has been rolled back. A worker that read
// through the shared connection while a group was open takes this before reading and compares
// it before it stores anything derived from what it read: a change means it may have seen
// rows that are gone, so it stores nothing.
quint64 rollbackCount();

// Counts `thread` as a worker of the connection (see waitForWorkers) before it starts;
// WorkerThread::start does it for every worker of the program.
void registerWorker(QThread* thread);

// Before the connection is closed: asks every worker thread (one started by WorkerThread::start,
// or another QThread subclass that called conn()) to stop, interrupts the statements in progress and
// waits until those threads have finished. Call on the user-interface thread, with no write
// lock held, after the windows that own the workers have let them go.
void waitForWorkers();

// How long a group of writes waits for another program's lock on the company file before it
// fails with "database is locked" (milliseconds). A group begun on the user-interface thread
// waits with the window painting.
inline constexpr int BusyTimeoutMs = 5000;
// Told when a group of writes begun on the user-interface thread finds that another program
// holds the file and starts to wait for it (true), and when that wait is over (false), either
// way: the application shows a notice meanwhile. Set once at start-up.
void setLockWaitNotice(std::function<void(bool waiting)> notice);
// Waits as a group of writes waits for another program's lock (the window painting, the keys
// held, the notice above shown once the first look was refused) until `isFree` answers true;
// false once BusyTimeoutMs has passed with the file still held. For a save that must read the
// file before it writes.
bool waitUntilFree(const std::function<bool()>& isFree);
// How long a worker's statement waits for another program's lock while it holds the shared
// connection (milliseconds). A statement of the user-interface thread never waits for it: it
// fails at once with SQLITE_BUSY.
inline constexpr int WorkerBusyWaitMs = 50;

// Gets a new connection ready for use: the busy handling above, the text functions below, and
// the change counter of changedElsewhere() started afresh. Call once right after opening.
void prepareConnection(SQLite::Database& db);
// Readers of this program that read the file over a connection of their own (the integrity
// check) count themselves between begin and end. A statement of the user-interface thread that
// finds the file locked while one is counted asks it to step aside and waits a few milliseconds
// for it; the reader stops its statement while ownReaderShouldYield() says so.
void beginOwnReader();
void endOwnReader();
bool ownReaderShouldYield();
// A read-only connection of this program's own to a company file, for a worker's long read (a
// report's pass over every row, the integrity check): its statements leave the shared
// connection free, and reading a row takes none of the shared connection's locks. It is
// counted as an own reader (above) while it lives. Reading, it holds the file's read lock,
// which a commit of this program would have to wait for; so it steps aside: its statement is
// broken off (SQLITE_INTERRUPT) as soon as a group of writes is open or a statement of the
// user-interface thread asks it to, and the reader reads again from the start once that is
// over (steppedAside(), waitForWrites()). `stop` breaks its statements off for good.
class OwnReader {
public:
    // Another program's lock is waited for up to `busyWaitMs`, then the statement fails with
    // SQLITE_BUSY.
    OwnReader(const QString& path, std::function<bool()> stop, int busyWaitMs = BusyTimeoutMs);
    ~OwnReader();
    OwnReader(const OwnReader&) = delete;
    OwnReader& operator=(const OwnReader&) = delete;

    // The file of the shared connection as SQLite names it; empty when none is open or it
    // lives in memory (then there is nothing to open again: read through conn()).
    static QString sharedFilePath();

    // False when the file could not be opened, or the calling thread is inside a group of
    // writes (read through conn() then).
    bool isOpen() const { return m_db != nullptr; }
    SQLite::Database& db() { return *m_db; }
    // The connection to prepare statements on for readInIDOrder: the reader's own, or the
    // shared one when the reader is not open.
    sqlite3* handle() const;
    // Reads every row of `statement` (prepared on handle()), which reads rows of `table` in ID
    // order after the ID bound here as ?1 ("... FROM table WHERE ID > ?1 ... ORDER BY ID", the
    // row's ID in column 0), and hands each row to `row`. A group of writes in progress is
    // waited for first. When the reader steps aside for a write of this program, it goes on
    // after the last row it read once the write is over, unless a row of `table` up to that one
    // was written or another program committed meanwhile: then `restart` is called (to drop
    // what was taken) and the rows are read from the first again; after three such starts it
    // no longer steps aside. Through the shared connection each row is
    // read under one turn of its lock, other threads getting it between rows. False when `stop`
    // ended the read; throws SQLite::Exception when a step fails.
    bool readInIDOrder(sqlite3_stmt* statement, const char* table, const std::function<void(sqlite3_stmt*)>& row,
                       const std::function<void()>& restart);
    // The last statement was broken off to let a write of this program through; cleared by
    // waitForWrites.
    bool steppedAside() const { return m_steppedAside; }
    // Waits until no group of writes is open and nobody asks the reader to step aside (or
    // `stop` turns true).
    void waitForWrites();
    // False: the reader no longer steps aside; this program's commits wait for its read to end,
    // as they wait for another program's read.
    void setStepsAside(bool stepsAside) { m_stepsAside = stepsAside; }
    // How long after a statement of the user-interface thread asked it to step aside the reader
    // still keeps out of the way (default 250 ms), and how often waitForWrites looks whether it
    // may go on (default every 20 ms, then 20 ms more).
    void setPauses(int askedWindowMs, int pollMs)
    {
        m_askedWindowMs = askedWindowMs;
        m_pollMs = pollMs;
    }

private:
    std::unique_ptr<SQLite::Database> m_db;
    std::function<bool()> m_stop;
    int m_busyWaitMs = BusyTimeoutMs;
    int m_askedWindowMs = 250;
    int m_pollMs = 20;
    bool isAskedToStepAside() const;
    std::atomic<bool> m_stepsAside{true};
    bool m_steppedAside = false;
};

// Notes the rows this program writes through its connections while it lives: per table, the
// lowest rowid inserted, changed or deleted (also in a group later rolled back). A reader of a
// connection of its own that stepped aside can tell from it whether the rows it had passed
// are still as it read them.
class RowChangeWatch {
public:
    RowChangeWatch();
    ~RowChangeWatch();
    RowChangeWatch(const RowChangeWatch&) = delete;
    RowChangeWatch& operator=(const RowChangeWatch&) = delete;

    // The lowest rowid of `table` written since the watch began or was last cleared
    // (the largest qint64 when none).
    qint64 lowestWritten(const char* table) const;
    void clear();

private:
    friend void noteRowWritten(const char* table, qint64 rowid);
    std::map<std::string, qint64, std::less<>> m_lowest; // guarded by the watches' mutex
};

// The busy handling alone (prepareConnection does it).
void setBusyHandling(SQLite::Database& db);

// Adds the SQL function folded_like(pattern, value, ...) to a connection: SQLite's LIKE ('%'
// any run of characters, '_' any one character, no escape), with case ignored for every
// letter as QString's case-insensitive comparison ignores it ("москва" matches "Москва",
// "über" matches "Über"), where LIKE ignores it for A to Z only. With several values it stands
// for "value1 LIKE pattern OR value2 LIKE pattern ...", one call for all the columns of a row:
// 1 when one matches, else NULL when one is NULL, else 0. A NULL pattern matches nothing.
void addTextFunctions(SQLite::Database& db);
void addTextFunctions(sqlite3* db);

// Steps run for every group of writes (set once at start-up): `prepare` when the outermost
// group begins on a connection (first statement after BEGIN), `beforeCommit` right before its
// COMMIT, inside the transaction (a failure there rolls the group back). Either may be empty.
void setGroupSteps(std::function<void(SQLite::Database&)> prepare, std::function<void(SQLite::Database&)> beforeCommit);

// True once for each time another connection (a second copy of the program, a command-line
// tool) committed a change to the open file since the last call (SQLite's data_version).
// False when nothing changed, when no file is open, and on the first call on a connection.
// Also false, with `looked` (when given) false, when it could not look now: on the
// user-interface thread while another thread holds the shared connection (it never waits for
// a worker's read there), or while another program's lock keeps the file from being read; a
// change is then told by a later call.
bool changedElsewhere(bool* looked = nullptr);
// SQLite's data_version of the open connection (0 when none is open or it cannot be read).
qint64 dataVersion();

// Rolls back whatever transaction is open on the connection (used after an unhandled
// error, so a later commit cannot store half of an abandoned group).
void rollbackOpenTransaction() noexcept;

} // namespace Db
