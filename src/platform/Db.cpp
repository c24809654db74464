#include "platform/Db.h"
#include "platform/ConnectionLocks.h"
#include "platform/DbFileState.h"
#include "platform/DbInternal.h"
#include "platform/LocalDays.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <sqlite3.h>

#include <atomic>
#include <iterator>
#include <limits>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace Db {

namespace {
// Before SQLite is first used: its locks let the window's thread go first on the connection.
[[maybe_unused]] const bool g_windowGoesFirst = ConnectionLocks::install();
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
} // namespace

namespace {
// The worker threads that have used the connection (see waitForWorkers).
std::mutex g_workersMutex;
QList<QPointer<QThread>> g_workers;

bool isQtThreadClass(const QThread* t)
{
    const char* name = t->metaObject()->className();
    return t->metaObject() == &QThread::staticMetaObject || qstrcmp(name, "QThreadPoolThread") == 0 ||
           qstrcmp(name, "QAdoptedThread") == 0;
}

std::unique_ptr<SQLite::Database>* g_holder = nullptr;
ErrorSink g_errorSink;
// The data_version last seen by changedElsewhere, and the connection it belongs to.
std::mutex g_versionMutex;
sqlite3* g_versionHandle = nullptr;
qint64 g_lastVersion = -1;

// Runs on the worker's own thread. It never calls into the other QThread objects of the list:
// the user-interface thread may be deleting one of them at that moment (a finished worker's
// deleteLater), and a call into it would lock a freed mutex. Whether a pointer is null is safe
// to ask from any thread; finished workers are dropped by waitForWorkers, on the UI thread.
void addWorker(QThread* t)
{
    std::lock_guard<std::mutex> lock(g_workersMutex);
    for (const QPointer<QThread>& w : g_workers)
        if (w == t)
            return;
    g_workers.removeIf([](const QPointer<QThread>& w) { return w.isNull(); });
    g_workers.append(QPointer<QThread>(t));
}

void noteWorker()
{
    QThread* t = QThread::currentThread();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || t == app->thread())
        return;
    // Only the program's own worker classes count. Thread-pool threads live on after their
    // task and are waited for by the task's owner (the balance pool:
    // Globals::waitForBalanceWorkers); adopted threads belong to a worker that joins them.
    if (isQtThreadClass(t))
        return;
    addWorker(t);
}
} // namespace

SQLite::Database* connection() { return g_holder ? g_holder->get() : nullptr; }

bool onUserInterfaceThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void setConnectionHolder(std::unique_ptr<SQLite::Database>* holder) { g_holder = holder; }

namespace {
// SQLite's busy handler for the shared connection. A statement waiting here holds the
// connection (every thread's statements wait behind it), so the user-interface thread never
// waits for another program's lock in a statement: its statement fails at once with
// SQLITE_BUSY (a write group waits for the lock outside the connection: execWhenFree). A
// worker waits at most WorkerBusyWaitMs.
std::atomic<int> g_ownReaders{0};
std::atomic<qint64> g_readerYieldAskedAt{std::numeric_limits<qint64>::min() / 2};

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

thread_local quint64 t_busyRefusals = 0;

int busyWait(void*, int count)
{
    if (onUserInterfaceThread()) {
        // The program's own reader on a connection of its own (the integrity check) steps
        // aside when asked, within a few milliseconds; another program is never waited for.
        if (g_ownReaders.load() == 0 || count >= 25) {
            ++t_busyRefusals;
            return 0;
        }
        g_readerYieldAskedAt = steadyMs();
        sqlite3_sleep(2);
        return 1;
    }
    static constexpr int delays[] = {1, 2, 5, 10, 10, 10, 12}; // WorkerBusyWaitMs in all
    if (count >= int(std::size(delays))) {
        ++t_busyRefusals;
        return 0;
    }
    sqlite3_sleep(delays[count]);
    return 1;
}

QByteArray foldedUtf8(const char* text, int size)
{
    return QString::fromUtf8(text, size).toCaseFolded().toUtf8();
}

// The pattern of folded_like, folded once per statement. A pattern "%text%" whose text holds
// no further wildcard asks whether a value contains the text: that is answered by a search
// for the bytes, where LIKE's matcher would try every place with its general rules.
struct FoldedPattern {
    QByteArray folded; // the whole pattern, case folded (NUL-terminated)
    QByteArray inner;  // for "%text%": the text
    bool isContains = false;

    explicit FoldedPattern(QByteArray pattern) : folded(std::move(pattern))
    {
        const qsizetype n = qstrlen(folded.constData()); // LIKE reads the pattern up to a NUL
        if (n >= 2 && folded.at(0) == '%' && folded.at(n - 1) == '%') {
            inner = folded.mid(1, n - 2);
            isContains = !inner.contains('%') && !inner.contains('_');
        }
    }
};

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool containsBytes(const char* text, size_t size, const QByteArray& part)
{
    const size_t n = size_t(part.size());
    if (n == 0)
        return true;
    if (n > size)
        return false;
    const char first = part.at(0);
    for (const char* at = text; (at = static_cast<const char*>(std::memchr(at, first, size - n + 1 - size_t(at - text))));
         ++at)
        if (std::memcmp(at + 1, part.constData() + 1, n - 1) == 0)
            return true;
    return false;
}

// Whether `value` (UTF-8 of `size` bytes, read as LIKE reads it: up to a NUL) matches the
// folded pattern, every letter's case ignored.
bool foldedMatch(const FoldedPattern& pattern, const char* value, int size)
{
    if (const void* nul = std::memchr(value, 0, size_t(size)))
        size = int(static_cast<const char*>(nul) - value);
    // The value with ASCII letters made small, as long as it holds ASCII alone (folding leaves
    // ASCII ASCII, and SQLite's matcher ignores only ASCII case).
    char local[256];
    std::unique_ptr<char[]> large;
    char* lowered = local;
    if (size_t(size) >= sizeof local) {
        large.reset(new char[size_t(size) + 1]);
        lowered = large.get();
    }
    bool ascii = true;
    for (int i = 0; i < size && ascii; ++i) {
        ascii = static_cast<unsigned char>(value[i]) < 0x80;
        lowered[i] = lowerAscii(value[i]);
    }
    if (ascii) {
        lowered[size] = 0;
        if (pattern.isContains)
            return containsBytes(lowered, size_t(size), pattern.inner);
        return sqlite3_strlike(pattern.folded.constData(), lowered, 0) == 0;
    }
    const QByteArray folded = foldedUtf8(value, size);
    if (pattern.isContains)
        return containsBytes(folded.constData(), size_t(folded.size()), pattern.inner);
    return sqlite3_strlike(pattern.folded.constData(), folded.constData(), 0) == 0;
}

// folded_like(pattern, value, ...). The pattern and each value are case-folded and compared
// as SQLite's LIKE compares them, which then only has ASCII case left to ignore. True when
// any value matches; NULL when none does and one of them is NULL (as LIKE ... OR LIKE ...
// gives). The folded pattern is kept with the statement; a value of ASCII bytes alone is
// matched without folding, and one call reads every column of a row.
void foldedLike(sqlite3_context* context, int count, sqlite3_value** arguments)
{
    if (count < 2 || sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    std::optional<FoldedPattern> local;
    const auto* pattern = static_cast<const FoldedPattern*>(sqlite3_get_auxdata(context, 0));
    if (!pattern) {
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
        pattern = &local.emplace(foldedUtf8(text, sqlite3_value_bytes(arguments[0])));
        sqlite3_set_auxdata(context, 0, new FoldedPattern(*local),
                            [](void* data) { delete static_cast<FoldedPattern*>(data); });
    }
    bool anyNull = false;
    for (int i = 1; i < count; ++i) {
        const char* value = reinterpret_cast<const char*>(sqlite3_value_text(arguments[i]));
        if (!value) {
            anyNull = true;
            continue;
        }
        if (foldedMatch(*pattern, value, sqlite3_value_bytes(arguments[i]))) {
            sqlite3_result_int(context, 1);
            return;
        }
    }
    if (anyNull)
        sqlite3_result_null(context);
    else
        sqlite3_result_int(context, 0);
}
} // namespace

quint64 busyRefusals() { return t_busyRefusals; }

void beginOwnReader() { ++g_ownReaders; }
void endOwnReader() { --g_ownReaders; }
bool ownReaderShouldYield() { return steadyMs() - g_readerYieldAskedAt.load() < 250; }

OwnReader::OwnReader(const QString& path, std::function<bool()> stop, int busyWaitMs)
    : m_stop(std::move(stop)), m_busyWaitMs(busyWaitMs)
{
    // A thread inside a group of writes reads what the group wrote, and could never wait for
    // it: it reads through the shared connection.
    if (path.isEmpty() || isInWriteGroup())
        return;
    try {
        m_db = std::make_unique<SQLite::Database>(QFile::encodeName(path).toStdString(),
                                                  SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX);
    } catch (const SQLite::Exception&) {
        return;
    }
    beginOwnReader();
    // Another program's lock is waited for up to the time asked, unless stopped.
    sqlite3_busy_handler(
        m_db->getHandle(),
        [](void* self, int count) -> int {
            const auto* reader = static_cast<OwnReader*>(self);
            if ((reader->m_stop && reader->m_stop()) || count * 5 >= reader->m_busyWaitMs)
                return 0;
            sqlite3_sleep(5);
            return 1;
        },
        this);
    sqlite3_progress_handler(
        m_db->getHandle(), 1000,
        [](void* self) -> int {
            auto* reader = static_cast<OwnReader*>(self);
            if (reader->m_stop && reader->m_stop())
                return 1;
            if (reader->m_stepsAside.load() && (WriteGroup::openDepth() > 0 || reader->isAskedToStepAside())) {
                reader->m_steppedAside = true;
                return 1;
            }
            return 0;
        },
        this);
}

OwnReader::~OwnReader()
{
    if (!m_db)
        return;
    m_db.reset();
    endOwnReader();
}

QString OwnReader::sharedFilePath()
{
    SQLite::Database* db = connection();
    if (!db)
        return {};
    const char* name = sqlite3_db_filename(db->getHandle(), "main");
    return name ? QFile::decodeName(name) : QString();
}

void OwnReader::waitForWrites()
{
    m_steppedAside = false;
    while ((WriteGroup::openDepth() > 0 || isAskedToStepAside()) && !(m_stop && m_stop()))
        QThread::msleep(m_pollMs);
    QThread::msleep(m_pollMs);
}

sqlite3* OwnReader::handle() const
{
    if (m_db)
        return m_db->getHandle();
    SQLite::Database* shared = connection();
    return shared ? shared->getHandle() : nullptr;
}

bool OwnReader::readInIDOrder(sqlite3_stmt* statement, const char* table,
                              const std::function<void(sqlite3_stmt*)>& row, const std::function<void()>& restart)
{
    const auto stopped = [this] { return m_stop && m_stop(); };
    sqlite3* db = sqlite3_db_handle(statement);
    RowChangeWatch written;
    // A group open now may have written rows before the watch began: the read starts once it
    // is over, so every row it wrote is read as committed.
    while (m_db && WriteGroup::openDepth() > 0 && !stopped())
        QThread::msleep(std::max(1, m_pollMs));
    // Another program's commit shows in the shared connection's data version (0: it could not
    // be read, taken as a change).
    qint64 versionAtStart = m_db ? dataVersion() : 0;
    qint64 lastID = std::numeric_limits<qint64>::min();
    // The last row read before the read went on after a write: a row up to it written between
    // that look and the read's taking the file again is found when the read ends.
    qint64 resumedAfter = lastID;
    int restarts = 0;
    // Whether anything the read has passed changed since its last look; when so, `restart` is
    // called and the rows are read from the first again. After a few starts the read holds the
    // file to its end (writes wait for it) instead of starting again and again.
    const auto startedAgain = [&](qint64 passed) {
        const qint64 version = dataVersion();
        const bool changed = version == 0 || version != versionAtStart || written.lowestWritten(table) <= passed;
        written.clear();
        versionAtStart = version;
        if (!changed)
            return false;
        restart();
        lastID = resumedAfter = std::numeric_limits<qint64>::min();
        if (++restarts >= 3)
            setStepsAside(false);
        return true;
    };
    sqlite3_bind_int64(statement, 1, lastID);
    // Null for the reader's own connection: no other thread uses it.
    sqlite3_mutex* sharedLock = m_db ? nullptr : sqlite3_db_mutex(db);
    struct Turn {
        sqlite3_mutex* mutex;
        explicit Turn(sqlite3_mutex* m) : mutex(m) { sqlite3_mutex_enter(mutex); }
        ~Turn() { sqlite3_mutex_leave(mutex); }
    };
    for (quint32 count = 1;; ++count) {
        if ((count & 0x3fff) == 0 && stopped()) {
            sqlite3_reset(statement);
            return false;
        }
        int rc;
        {
            const Turn turn(sharedLock);
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                lastID = sqlite3_column_int64(statement, 0);
                row(statement);
                continue;
            }
        }
        if (rc == SQLITE_DONE) {
            sqlite3_reset(statement);
            if (m_db && restarts < 3 && startedAgain(resumedAfter)) {
                sqlite3_bind_int64(statement, 1, lastID);
                continue;
            }
            return true;
        }
        if (rc == SQLITE_INTERRUPT && m_db && m_steppedAside) {
            sqlite3_reset(statement);
            waitForWrites();
            if (stopped())
                return false;
            if (!startedAgain(lastID))
                resumedAfter = lastID;
            sqlite3_bind_int64(statement, 1, lastID);
            continue;
        }
        if (rc == SQLITE_INTERRUPT && stopped()) {
            sqlite3_reset(statement);
            return false;
        }
        throw SQLite::Exception(db, rc);
    }
}

bool OwnReader::isAskedToStepAside() const { return steadyMs() - g_readerYieldAskedAt.load() < m_askedWindowMs; }

void noteRowWritten(const char* table, qint64 rowid);

namespace {
std::mutex g_watchMutex;
std::vector<RowChangeWatch*> g_watches; // guarded by g_watchMutex
std::atomic<int> g_watchCount{0};
} // namespace

void rowWritten(void*, int, const char*, const char* table, sqlite3_int64 rowid)
{
    if (g_watchCount.load(std::memory_order_relaxed) > 0)
        noteRowWritten(table, rowid);
}

void noteRowWritten(const char* table, qint64 rowid)
{
    std::lock_guard<std::mutex> lock(g_watchMutex);
    for (RowChangeWatch* w : g_watches) {
        auto it = w->m_lowest.find(std::string_view(table));
        if (it == w->m_lowest.end())
            w->m_lowest.emplace(table, rowid);
        else
            it->second = std::min(it->second, rowid);
    }
}

RowChangeWatch::RowChangeWatch()
{
    std::lock_guard<std::mutex> lock(g_watchMutex);
    g_watches.push_back(this);
    ++g_watchCount;
}

RowChangeWatch::~RowChangeWatch()
{
    std::lock_guard<std::mutex> lock(g_watchMutex);
    std::erase(g_watches, this);
    --g_watchCount;
}

qint64 RowChangeWatch::lowestWritten(const char* table) const
{
    std::lock_guard<std::mutex> lock(g_watchMutex);
    const auto it = m_lowest.find(std::string_view(table));
    return it == m_lowest.end() ? std::numeric_limits<qint64>::max() : it->second;
}

void RowChangeWatch::clear()
{
    std::lock_guard<std::mutex> lock(g_watchMutex);
    m_lowest.clear();
}

void setBusyHandling(SQLite::Database& db) { sqlite3_busy_handler(db.getHandle(), &busyWait, nullptr); }

void addTextFunctions(sqlite3* db)
{
    sqlite3_create_function_v2(db, "folded_like", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldedLike, nullptr,
                               nullptr, nullptr);
}

void addTextFunctions(SQLite::Database& db) { addTextFunctions(db.getHandle()); }

void prepareConnection(SQLite::Database& db)
{
    setBusyHandling(db);
    addTextFunctions(db);
    sqlite3_update_hook(db.getHandle(), &rowWritten, nullptr);
    // Changes by others count from now on.
    qint64 version = -1;
    try {
        SQLite::Statement q(db, "PRAGMA data_version");
        if (q.executeStep())
            version = q.getColumn(0).getInt64();
    } catch (const SQLite::Exception&) {
    }
    std::lock_guard<std::mutex> lock(g_versionMutex);
    g_versionHandle = db.getHandle();
    g_lastVersion = version;
}

qint64 dataVersion()
{
    SQLite::Database* db = connection();
    if (!db)
        return 0;
    try {
        SQLite::Statement q(*db, "PRAGMA data_version");
        return q.executeStep() ? q.getColumn(0).getInt64() : 0;
    } catch (const SQLite::Exception&) {
        return 0;
    }
}

bool changedElsewhere(bool* looked)
{
    if (looked)
        *looked = false;
    SQLite::Database* db = connection();
    if (!db)
        return false;
    // The user-interface thread looks only when the connection is free at once: a worker
    // reading row by row holds it nearly all the time, and on a busy machine the thread could
    // wait a long time for a turn. The change is then told by a later look.
    sqlite3_mutex* connectionLock = onUserInterfaceThread() ? sqlite3_db_mutex(db->getHandle()) : nullptr;
    if (connectionLock && sqlite3_mutex_try(connectionLock) != SQLITE_OK)
        return false;
    const qint64 version = dataVersion();
    if (connectionLock)
        sqlite3_mutex_leave(connectionLock);
    // Unread (another program holds the file): nothing is known, a later look tells.
    if (version <= 0)
        return false;
    if (looked)
        *looked = true;
    std::lock_guard<std::mutex> lock(g_versionMutex);
    const bool sameConnection = g_versionHandle == db->getHandle();
    const bool changed = sameConnection && g_lastVersion != -1 && version != g_lastVersion;
    g_versionHandle = db->getHandle();
    g_lastVersion = version;
    return changed;
}
void setErrorSink(ErrorSink sink) { g_errorSink = std::move(sink); }

void reportError(int code, const QString& message)
{
    if (g_errorSink)
        g_errorSink(code, message);
}

void registerWorker(QThread* thread)
{
    if (thread)
        addWorker(thread);
}

SQLite::Database& conn()
{
    noteWorker();
    SQLite::Database* db = connection();
    if (!db)
        throw SQLite::Exception("No company file is open.", SQLITE_MISUSE);
    return *db;
}

bool isOpen() { return connection() != nullptr; }

bool isReadOnly()
{
    SQLite::Database* db = connection();
    return db && sqlite3_db_readonly(db->getHandle(), "main") == 1;
}

QString dateText(const QDateTime& dt)
{
    if (!dt.isValid())
        return QString();
    // A day's first moment is stored as its midnight, also on a day whose clocks skipped it.
    const QTime t = dt.time();
    if (t != QTime(0, 0) && t.second() == 0 && t.msec() == 0 && LocalDays::isDayStart(dt))
        return dateText(dt.date());
    return dt.toString(kDateFormat);
}

QString dateText(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00") : QString();
}

void bindDate(SQLite::Statement& st, int index, const QDateTime& dt)
{
    if (!dt.isValid())
        st.bind(index);
    else
        st.bind(index, dateText(dt).toStdString());
}

void bindDate(SQLite::Statement& st, int index, const QDate& d)
{
    if (!d.isValid())
        st.bind(index);
    else
        st.bind(index, dateText(d).toStdString());
}

void bindText(SQLite::Statement& st, int index, const QString& text) { st.bind(index, text.toStdString()); }
void bindBool(SQLite::Statement& st, int index, bool value) { st.bind(index, value ? 1 : 0); }

void bindValue(SQLite::Statement& st, int index, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        st.bind(index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool: bindBool(st, index, v.toBool()); break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long: st.bind(index, static_cast<int64_t>(v.toLongLong())); break;
    case QMetaType::Double:
    case QMetaType::Float: st.bind(index, v.toDouble()); break;
    case QMetaType::QDate: bindDate(st, index, v.toDate()); break;
    case QMetaType::QDateTime: bindDate(st, index, v.toDateTime()); break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        st.bind(index, b.constData(), int(b.size()));
        break;
    }
    default: bindText(st, index, v.toString()); break;
    }
}

namespace {

// The number the `n` digits at `p` write; -1 when one of them is no digit.
int digitsAt(QStringView text, qsizetype p, qsizetype n)
{
    int v = 0;
    for (qsizetype i = p; i < p + n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + int(c - u'0');
    }
    return v;
}

// The time of day that follows a stored day ("HH:mm", "HH:mm:ss", "HH:mm:ss.fff..."), read
// apart from the day; `pastTheDay` when it names the day's end (24:00:00). Invalid when it
// does not read.
QTime storedTimeOfDay(QStringView clock, bool& pastTheDay)
{
    pastTheDay = false;
    if (clock.size() < 5 || clock.at(2) != QLatin1Char(':'))
        return {};
    const int h = digitsAt(clock, 0, 2), m = digitsAt(clock, 3, 2);
    int s = 0, ms = 0;
    if (clock.size() >= 8 && clock.at(5) == QLatin1Char(':')) {
        s = digitsAt(clock, 6, 2);
        if (clock.size() > 9 && clock.at(8) == QLatin1Char('.')) {
            // Milliseconds: the first three digits of the fraction, the others dropped.
            int scale = 100;
            for (qsizetype at = 9; at < clock.size() && digitsAt(clock, at, 1) >= 0; ++at) {
                ms += scale * digitsAt(clock, at, 1);
                scale /= 10;
            }
        }
    }
    if (h < 0 || m < 0 || s < 0)
        return {};
    if (h == 24 && m == 0 && s == 0 && ms == 0) {
        pastTheDay = true;
        return {};
    }
    return QTime(h, m, s, ms);
}

} // namespace

bool storedDayOf(const char* p, size_t n, int& y, int& m, int& d)
{
    if (!p || n < 10 || p[4] != '-' || p[7] != '-')
        return false;
    const auto digit = [p](size_t i) { return unsigned(p[i]) - unsigned('0') <= 9; };
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!digit(i))
            return false;
    y = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
    m = (p[5] - '0') * 10 + (p[6] - '0');
    d = (p[8] - '0') * 10 + (p[9] - '0');
    // A day that every month has is found without the calendar (nearly every stored date).
    if (y != 0 && m >= 1 && m <= 12 && d >= 1 && d <= 28)
        return true;
    return QDate::isValid(y, m, d); // no year 0
}

QDateTime parseStoredDate(const QString& raw)
{
    // Blanks after the text are no part of it; blanks before it are: such a text does not
    // begin with its day, and sorts apart from every day where rows are compared by their text.
    qsizetype n = raw.size();
    while (n > 0 && raw.at(n - 1).isSpace())
        --n;
    if (n < 10)
        return {};
    const QStringView text = QStringView(raw).first(n);
    char head[10];
    for (int i = 0; i < 10; ++i) {
        const char16_t c = text.at(i).unicode();
        head[i] = c < 0x80 ? char(c) : '?';
    }
    int y, m, d;
    if (!storedDayOf(head, sizeof head, y, m, d))
        return {};
    const QDate day(y, m, d);
    // Day and time are read apart and joined as a local moment, so a stored time that the
    // clocks skipped on that day (00:00:00 where they jump at midnight) still reads as its day.
    if (n > 11 && (text.at(10) == QLatin1Char(' ') || text.at(10) == QLatin1Char('T'))) {
        bool pastTheDay = false;
        const QTime t = storedTimeOfDay(text.sliced(11), pastTheDay);
        if (pastTheDay)
            return LocalDays::end(day);
        if (t.isValid())
            return std::min(LocalDays::at(day, t), LocalDays::end(day));
    }
    return LocalDays::start(day);
}

QDateTime readDate(const SQLite::Column& c)
{
    if (!c.isText()) // no number and no bytes read as a date: they sort apart from every text
        return {};
    return parseStoredDate(readText(c));
}

QString readText(const SQLite::Column& c)
{
    if (c.isNull())
        return {};
    return QString::fromUtf8(static_cast<const char*>(c.getBlob()), c.getBytes());
}

QByteArray readBytes(const SQLite::Column& c)
{
    if (c.isNull())
        return {};
    return QByteArray(static_cast<const char*>(c.getBlob()), c.getBytes());
}

bool readDateFields(const SQLite::Column& c, DateFields& out)
{
    if (c.isText() && c.getBytes() == 19) {
        const char* t = static_cast<const char*>(c.getBlob());
        auto num = [t](int at, int len) {
            int v = 0;
            for (int i = at; i < at + len; ++i) {
                if (t[i] < '0' || t[i] > '9')
                    return -1;
                v = v * 10 + (t[i] - '0');
            }
            return v;
        };
        if (t[4] == '-' && t[7] == '-' && t[10] == ' ' && t[13] == ':' && t[16] == ':') {
            const DateFields f{num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(14, 2), num(17, 2)};
            if (QDate::isValid(f.year, f.month, f.day) && QTime::isValid(f.hour, f.minute, f.second)) {
                out = f;
                return true;
            }
        }
    }
    const QDateTime parsed = readDate(c);
    if (!parsed.isValid())
        return false;
    out = DateFields{parsed.date().year(), parsed.date().month(), parsed.date().day(),
                     parsed.time().hour(), parsed.time().minute(), parsed.time().second()};
    return true;
}

void waitForWorkers()
{
    QList<QPointer<QThread>> running;
    {
        std::lock_guard<std::mutex> lock(g_workersMutex);
        g_workers.removeIf([](const QPointer<QThread>& w) { return w.isNull() || w->isFinished(); });
        running = g_workers;
    }
    if (running.isEmpty())
        return;
    for (const QPointer<QThread>& w : running)
        if (w)
            w->requestInterruption();
    // A statement in progress ends at once with SQLITE_INTERRUPT; the worker counts that as
    // cancelled and finishes. A worker between two statements may start another, so the
    // interruption is repeated while it runs.
    SQLite::Database* db = connection();
    const ConnectionLocks::WindowWaitsForWorkers waiting;
    for (const QPointer<QThread>& w : running) {
        if (!w || w == QThread::currentThread())
            continue;
        do {
            if (db)
                sqlite3_interrupt(db->getHandle());
        } while (!w->wait(50));
    }
    std::lock_guard<std::mutex> lock(g_workersMutex);
    g_workers.removeIf([](const QPointer<QThread>& w) { return w.isNull() || w->isFinished(); });
}

} // namespace Db
