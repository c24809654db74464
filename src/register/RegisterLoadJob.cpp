#include "register/RegisterLoadJob.h"

#include "model/AccountRowIDs.h"

#include "model/AccountInfo.h"
#include "model/BalanceRecalcQueue.h"
#include "model/ValueText.h"
#include "platform/BackgroundJob.h"
#include "platform/Db.h"
#include "platform/Memory.h"
#include "register/RegisterView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutexLocker>
#include <QSet>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>

using namespace RegisterColumns;

// ---- the loader ---------------------------------------------------------------------------------

RegisterLoadJob::RegisterLoadJob(RegisterView* owner) : WorkerThread(owner), owningView(owner) {}

RegisterLoadJob::~RegisterLoadJob() { release(); }

void RegisterLoadJob::prepareStart()
{
    accountStartDate = AccountInfo(viewedAccountID).startDate();
    QMutexLocker lock(&m_mutex);
    m_pendingBefore.clear();
    m_builtRows.clear();
    m_displayOrder.clear();
    m_nextShown = 0;
    m_filedUpTo = 0;
    m_builtPublished = false;
    m_builtComplete = false;
    m_pendingAfter.clear();
    m_staged = RegisterModel::StagedRows();
    m_hasStaged = false;
    m_balanceRows.clear();
    m_balancesInRows = false;
    m_longestBalance.clear();
    m_lookups.reset();
    m_errorCode = 0;
    m_errorMessage.clear();
    m_abortedByRollback = false;
    m_rollbacksAtStart = Db::rollbackCount();
    prepareRun();
    totalRows.store(-1);
    currentDateLineID.store(-1);
}

std::vector<LoadedRow> RegisterLoadJob::takePendingRows(size_t max)
{
    std::vector<LoadedRow> out;
    QMutexLocker lock(&m_mutex);
    out.reserve(std::min(max, m_pendingBefore.size() + (m_filedUpTo - m_nextShown) + m_pendingAfter.size()));
    while (out.size() < max && !m_pendingBefore.empty()) {
        out.push_back(std::move(m_pendingBefore.front()));
        m_pendingBefore.pop_front();
    }
    while (out.size() < max && m_nextShown < m_filedUpTo) {
        const auto [batch, at] = m_displayOrder[m_nextShown++];
        out.emplace_back().row = std::move(m_builtRows[batch][at]);
    }
    if (m_nextShown == m_filedUpTo && m_builtComplete) {
        // Every row of the account is taken: their storage goes.
        m_builtRows.clear();
        m_builtRows.shrink_to_fit();
        m_displayOrder.clear();
        m_displayOrder.shrink_to_fit();
        m_nextShown = m_filedUpTo = 0;
    }
    // Rows filed after the account's rows wait until the rows gathered whole are taken.
    if (m_nextShown == m_filedUpTo && (m_builtComplete || !m_builtPublished) && !m_hasStaged) {
        while (out.size() < max && !m_pendingAfter.empty()) {
            out.push_back(std::move(m_pendingAfter.front()));
            m_pendingAfter.pop_front();
        }
    }
    return out;
}

bool RegisterLoadJob::takeStagedRows(RegisterModel::StagedRows& into)
{
    QMutexLocker lock(&m_mutex);
    if (!m_hasStaged || !m_pendingBefore.empty())
        return false;
    into = std::move(m_staged);
    m_staged = RegisterModel::StagedRows();
    m_hasStaged = false;
    return true;
}

std::vector<LoadedBalanceRow> RegisterLoadJob::takeBalanceRows()
{
    QMutexLocker lock(&m_mutex);
    std::vector<LoadedBalanceRow> out;
    out.swap(m_balanceRows);
    return out;
}

bool RegisterLoadJob::hasBalancesInRows() const
{
    QMutexLocker lock(&m_mutex);
    return m_balancesInRows;
}

QString RegisterLoadJob::longestBalance() const
{
    QMutexLocker lock(&m_mutex);
    return m_longestBalance;
}

void RegisterLoadJob::addEntryRow()
{
    LoadedRow blank;
    blank.isEntryRow = true;
    blank.editEntryRow = editEntryRow;
    {
        QMutexLocker lock(&m_mutex);
        if (m_builtPublished)
            m_pendingAfter.push_back(std::move(blank));
        else
            m_pendingBefore.push_back(std::move(blank));
    }
    emit rowsFiled();
}

std::shared_ptr<const RowLookups> RegisterLoadJob::rowLookups() const
{
    QMutexLocker lock(&m_mutex);
    return m_lookups;
}

void RegisterLoadJob::work()
{
    try {
        if (displayOrder == 1 && withEntryRow)
            addEntryRow();
        if (displayOrder == 0 || displayOrder == 1)
            loadRows();
        if (displayOrder != 1 && withEntryRow && !isCancelled())
            addEntryRow();
    } catch (const SQLite::Exception& e) {
        m_errorCode = e.getErrorCode();
        m_errorMessage = QString::fromUtf8(e.what());
        // A read statement ends with SQLITE_ABORT only when a rollback on the shared
        // connection cut it short. The step's own result code says so; the connection's
        // extended error code may already belong to another thread's next statement.
        m_abortedByRollback = (e.getErrorCode() & 0xff) == SQLITE_ABORT;
        if (withEntryRow && displayOrder != 1)
            addEntryRow();
    } catch (const std::exception& e) {
        m_errorCode = -1;
        m_errorMessage = QString::fromUtf8(e.what());
        if (withEntryRow && displayOrder != 1)
            addEntryRow();
    }
    // A rollback on the shared connection while the run read may have taken rows it saw.
    if (Db::rollbackCount() != m_rollbacksAtStart && !isCancelled())
        m_abortedByRollback = true;
    // The base marks the run finished on every path, so its timer can close the load.
}

namespace {

// The process's resident and peak resident size (for the timing line).
QString memoryNow()
{
    QFile f(QStringLiteral("/proc/self/status"));
    QString out;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmRSS") || line.startsWith("VmHWM"))
                out += QString::fromLatin1(line.simplified()) + QLatin1Char(' ');
    return out;
}

// The process's processor time so far (for the timing line).
double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// The first lines among `ids` that have at least one further line, in any account. The IDs go
// to the statement as one bound JSON array.
QSet<qint64> firstLinesWithFurtherLines(SQLite::Database& db, const QList<qint64>& ids)
{
    QByteArray list = "[";
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            list += ',';
        list += QByteArray::number(ids[i]);
    }
    list += ']';
    SQLite::Statement q(db, "SELECT DISTINCT TransactionAttachedTo FROM Transactions "
                            "WHERE TransactionAttachedTo IN (SELECT value FROM json_each(?1))");
    q.bind(1, list.constData(), int(list.size()));
    QSet<qint64> out;
    while (q.executeStep())
        out.insert(q.getColumn(0).getInt64());
    return out;
}

// Freed small buffers are handed back to the system after this many rows' worth, while a large
// load lets its built rows go.
constexpr size_t GiveBackEvery = 65536;

} // namespace

void RegisterLoadJob::loadRows()
{
    QElapsedTimer clock;
    clock.start();
    const bool timing = qEnvironmentVariableIsSet("QM_REGISTER_TIMING");
    const double cpuStart = processCpuMs();
    if (timing)
        std::fprintf(stderr, "loader start memory: %s\n", qPrintable(memoryNow()));
    // The balances recalculated after a write (an import's every account) are read first: they
    // read the same rows through the shared connection, and a large account's rows would
    // otherwise be held by both at once.
    while (BalanceRecalcQueue::busy()) {
        if (isCancelled())
            return;
        QThread::msleep(20);
    }
    const qint64 account = viewedAccountID;
    SQLite::Database& db = Db::conn();
    RegisterRows::RowContext ctx(db, account, viewedAccountType, rowPreferences);
    // Names are read in one go for a company of ordinary size, so the builder below seldom
    // needs the connection the read holds.
    constexpr int NamesAtOnce = 2000;
    ctx.readAllNames(NamesAtOnce);
    // Rows gathered whole come with their running balances, from the account's opening balance
    // (read here, before the rows are taken in their turn: reading it may store a balance).
    // One that cannot be read leaves them empty, as the balance worker does.
    std::optional<double> opening;
    if (gatherWhole) {
        try {
            opening = AccountInfo(viewedAccountID).startingBalance(QString(), fiscalYear);
        } catch (...) {
        }
    }
    const qint64 year = fiscalYear;
    const qint64 viewedType = viewedAccountType;
    const RegisterRows::RowPrefs prefs = rowPreferences;

    // Rows built so far, batch by batch in the order they were read (a batch never grows past
    // its first reservation, so no row moves until it is filed); put in display order at the end.
    struct BuiltBatch {
        std::vector<CompactRow> rows;
    };
    std::vector<BuiltBatch> built;
    auto buildBatch = [](std::vector<TransactionRecord>& records, const RegisterRows::RowShape* shapes,
                         RegisterRows::RowContext& c, BuiltBatch& into) {
        into.rows.resize(records.size());
        const RegisterRows::RowShape single;
        for (size_t i = 0; i < records.size(); ++i)
            into.rows[i] = RegisterRows::compactRow(records[i], shapes ? shapes[i] : single, c);
    };

    // Rows of a single line need nothing but their own record, so a builder thread makes their
    // cells while the read goes on; the reader hands them over in batches. After the read it
    // also takes a share of the rows of several lines, with their shapes.
    struct FeedBatch {
        std::vector<TransactionRecord> records;
        std::vector<RegisterRows::RowShape> shapes; // empty: rows of a single line
    };
    struct Feed {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<FeedBatch> batches;
        // Emptied record lists the builder hands back, so the reader fills the same memory
        // again instead of taking new memory for every batch.
        std::vector<std::vector<TransactionRecord>> spare;
        bool done = false;
        // The reader waits while this many batches are not yet built: when the builder falls
        // behind, read records do not pile up (a large load would hold them all at once).
        const size_t maxWaiting = 16;
        std::condition_variable room;
        bool builderGone = false;
    } feed;
    std::exception_ptr builderFailure;
    std::atomic<bool> abandon{false}; // the read failed: the builder stops at once
    RowLookups builderLookups; // the names the builder's rows refer to
    std::thread builder([&] {
        // However the builder ends, a reader waiting for room goes on.
        struct Gone {
            Feed& feed;
            ~Gone()
            {
                {
                    std::lock_guard<std::mutex> lock(feed.mutex);
                    feed.builderGone = true;
                }
                feed.room.notify_all();
            }
        } gone{feed};
        try {
            RegisterRows::RowContext own(db, account, viewedType, prefs);
            own.shareExtrasOf(ctx);
            own.readAllNames(NamesAtOnce);
            while (true) {
                FeedBatch batch;
                {
                    std::unique_lock<std::mutex> lock(feed.mutex);
                    feed.ready.wait(lock, [&] { return feed.done || !feed.batches.empty(); });
                    if (feed.batches.empty())
                        break;
                    batch = std::move(feed.batches.front());
                    feed.batches.pop_front();
                }
                feed.room.notify_one();
                if (isCancelled() || abandon.load())
                    return;
                BuiltBatch b;
                buildBatch(batch.records, batch.shapes.empty() ? nullptr : batch.shapes.data(), own, b);
                built.push_back(std::move(b));
                if (batch.shapes.empty()) {
                    batch.records.clear();
                    std::lock_guard<std::mutex> lock(feed.mutex);
                    feed.spare.push_back(std::move(batch.records));
                }
            }
            builderLookups = own.lookups();
        } catch (...) {
            builderFailure = std::current_exception();
        }
    });
    auto finishBuilder = [&] {
        {
            std::lock_guard<std::mutex> lock(feed.mutex);
            feed.done = true;
        }
        feed.ready.notify_all();
        if (builder.joinable())
            builder.join();
    };
    // On every way out (a failed or cancelled read too) the builder is stopped and joined.
    struct Finish {
        std::atomic<bool>& abandon;
        std::function<void()> run;
        ~Finish()
        {
            abandon.store(true);
            run();
        }
    } finishOnExit{abandon, finishBuilder};

    // One pass over the account's rows in ID order (every fiscal year, so the first lines of
    // further lines can be recognised). The further lines among them are all a first line's
    // total needs: a further line that does not touch the account adds nothing to it.
    // Sorting happens below, so the shared connection is never held for a sort.
    std::vector<TransactionRecord> severalLines; // the account's rows that belong to several lines
    BuiltBatch severalBatch;               // their rows, once built
    std::vector<SplitLine> lines;          // the account's further lines, every fiscal year
    std::vector<qint64> touching; // IDs of every row of the account, any fiscal year
    std::optional<Memory::LargePass> turn;
    qint64 idsMs = 0;
    {
        // The raw statements: the loop reads a hundred thousand rows or more, so columns are
        // read without the wrapper's per-column objects. Failures still surface as
        // SQLite::Exception.
        sqlite3* handle = db.getHandle();
        auto prepare = [&](const char* sql) {
            sqlite3_stmt* st = nullptr;
            const int rc = sqlite3_prepare_v2(handle, sql, -1, &st, nullptr);
            if (rc != SQLITE_OK)
                throw SQLite::Exception(handle, rc);
            return std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>(st, sqlite3_finalize);
        };
        // The connection serializes every call, column reads included: the loops hold its
        // lock for one row at a time (the step and that row's columns), so a row costs one
        // lock instead of thirteen and other threads still get the connection between rows.
        sqlite3_mutex* connectionLock = sqlite3_db_mutex(handle);

        // First the IDs of the account's rows, from the two account indexes alone, then the
        // rows by sorted ID (AccountRowIDs says why). A large account's rows are read, built and
        // placed in their turn (see Memory::LargePass), up to the end of the run.
        int n = 0;
        if (!AccountRowIDs::read(handle, account, touching, [&] { return isCancelled(); }))
            return;
        turn.emplace(touching.size(), [this] { return isCancelled(); });
        if (isCancelled())
            return;

        // Then the rows, a few thousand IDs at a time (bound as one JSON array). A row changed
        // in between to another account is passed over; the register loads again after any
        // save anyway.
        const auto rowsById = prepare("SELECT ID, TransactionAttachedTo, AccountTo, AccountFrom, Payee, CheckNumber, "
                                      "FiscalYear, DateCreated, Amount, ExchangeRate, Currency, Reconciled "
                                      "FROM Transactions WHERE ID IN (SELECT value FROM json_each(?1))");
        sqlite3_stmt* st = rowsById.get();
        QHash<QByteArray, QString> currencies;
        QByteArray lastKey;
        QString lastValue;
        auto currencyOf = [&](int column) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
            if (!text)
                return QString();
            const int size = sqlite3_column_bytes(st, column);
            // Most rows share one currency: the last one is compared before any lookup (a few
            // characters, compared here rather than through a library call per row).
            if (size == lastKey.size()) {
                const char* last = lastKey.constData();
                int same = 0;
                while (same < size && text[same] == last[same])
                    ++same;
                if (same == size)
                    return lastValue;
            }
            const QByteArray key = QByteArray::fromRawData(text, size);
            auto it = currencies.constFind(key);
            if (it == currencies.constEnd())
                it = currencies.insert(QByteArray(key.constData(), key.size()), QString::fromUtf8(key));
            lastKey = it.key();
            lastValue = it.value();
            return lastValue;
        };
        // A batch stays below the size the allocator serves straight from the system (see
        // Memory::setUpAllocator), so the batches' memory is reused from one to the next.
        constexpr size_t BatchRows = 512;
        std::vector<TransactionRecord> batch;
        batch.reserve(BatchRows);
        bool handedOver = false;
        auto handOver = [&] {
            if (batch.empty())
                return;
            {
                std::lock_guard<std::mutex> lock(feed.mutex);
                feed.batches.push_back({std::move(batch), {}});
            }
            feed.ready.notify_one();
            batch = std::vector<TransactionRecord>();
            {
                std::lock_guard<std::mutex> lock(feed.mutex);
                if (!feed.spare.empty()) {
                    batch = std::move(feed.spare.back());
                    feed.spare.pop_back();
                }
            }
            batch.reserve(BatchRows);
            // The builder copies and drops the currency texts of the batch it builds: the next
            // batch gets texts of its own, so the two threads never count references on one.
            currencies.clear();
            lastKey.clear();
            lastValue.clear();
            handedOver = true;
        };
        // After a hand-over the reader waits for room, outside the connection's lock (the
        // builder may need the connection for a name).
        const auto waitForRoom = [&] {
            handedOver = false;
            std::unique_lock<std::mutex> lock(feed.mutex);
            feed.room.wait(lock, [&] { return feed.batches.size() < feed.maxWaiting || feed.builderGone; });
        };
        idsMs = clock.elapsed();
        QByteArray idList;
        for (size_t first = 0; first < touching.size(); first += AccountRowIDs::Batch) {
            sqlite3_reset(st);
            AccountRowIDs::jsonList(touching, first, first + AccountRowIDs::Batch, idList);
            sqlite3_bind_text(st, 1, idList.constData(), int(idList.size()), SQLITE_STATIC);
            if (isCancelled())
                return;
            while (true) {
                if (handedOver)
                    waitForRoom();
                const AccountRowIDs::HeldForRow held(connectionLock);
                const int rc = sqlite3_step(st);
                if (rc == SQLITE_DONE)
                    break;
                if (rc != SQLITE_ROW)
                    throw SQLite::Exception(handle, rc);
                if ((++n & 4095) == 0 && isCancelled())
                    return;
                const qint64 attached = sqlite3_column_int64(st, 1);
                const qint64 to = sqlite3_column_int64(st, 2);
                const qint64 from = sqlite3_column_int64(st, 3);
                if (to != account && from != account)
                    continue;
                if (attached > 0) {
                    SplitLine line;
                    line.attachedTo = attached;
                    line.accountTo = to;
                    line.accountFrom = from;
                    line.amount = sqlite3_column_double(st, 8);
                    if (ctx.useCurrencies) {
                        line.exchangeRate = sqlite3_column_double(st, 9);
                        line.currency = currencyOf(10);
                    }
                    lines.push_back(std::move(line));
                }
                const qint64 id = sqlite3_column_int64(st, 0);
                // Every column read costs a turn of the connection's lock: columns the load does not
                // use are left unread (the fiscal year stays 0 while every year is shown; the rows
                // are built without it).
                const qint64 fy = year > 0 ? sqlite3_column_int64(st, 6) : 0;
                if (year > 0 && fy != year)
                    continue;
                // The record is filled where it is kept: no row is moved or copied on the way.
                TransactionRecord& r = attached == 0 ? batch.emplace_back() : severalLines.emplace_back();
                r.id = id;
                r.attachedTo = attached;
                r.accountTo = to;
                r.accountFrom = from;
                r.payee = sqlite3_column_int64(st, 4);
                r.checkNumber = sqlite3_column_int64(st, 5);
                r.fiscalYear = fy;
                // Only a text reads as a date (Db::readDate): bytes or a number show no day.
                if (const auto* dt = sqlite3_column_type(st, 7) == SQLITE_TEXT
                                         ? reinterpret_cast<const char*>(sqlite3_column_text(st, 7))
                                         : nullptr) {
                    // The usual stored form gives its sort key at once; the date itself is made
                    // where the row is built (see buildBatch). Other forms are read in full here.
                    const int size = sqlite3_column_bytes(st, 7);
                    if (!RegisterRows::storedDateKey(dt, size, r.sortKey)) {
                        r.date = RegisterRows::readStoredDate(dt, size);
                        r.sortKey = RegisterRows::sortKeyOf(r.date);
                    }
                }
                r.amount = sqlite3_column_double(st, 8);
                if (ctx.useCurrencies)
                    r.exchangeRate = sqlite3_column_double(st, 9);
                r.currency = currencyOf(10);
                r.reconciled = sqlite3_column_int64(st, 11) != 0;
                if (attached == 0 && batch.size() >= BatchRows)
                    handOver();
            }
        }
        handOver();
    }
    const qint64 readMs = clock.elapsed();
    if (isCancelled())
        return;

    // The rows of transactions of several lines, now that every further line is known. They
    // are built here while the builder finishes the rows of one line.
    QHash<qint64, QVector<const SplitLine*>> linesOf;
    for (const TransactionRecord& r : severalLines) {
        if (r.attachedTo == -2)
            linesOf.insert(r.id, {});
    }
    if (!linesOf.isEmpty()) {
        for (const SplitLine& line : lines) {
            auto it = linesOf.find(line.attachedTo);
            if (it != linesOf.end())
                it->append(&line);
        }
        // Which first lines still have further lines at all, also in other accounts only:
        // one query for the whole load, through the index on TransactionAttachedTo. A first
        // line with a further line in this account has one; only the others are asked for.
        QList<qint64> unknown;
        for (auto it = linesOf.cbegin(); it != linesOf.cend(); ++it) {
            if (it->isEmpty())
                unknown.append(it.key());
        }
        const QSet<qint64> withLines = unknown.isEmpty() ? QSet<qint64>() : firstLinesWithFurtherLines(db, unknown);
        if (isCancelled())
            return;
        for (auto it = linesOf.begin(); it != linesOf.end();) {
            if (!it->isEmpty() || withLines.contains(it.key()))
                ++it;
            else
                it = linesOf.erase(it);
        }
    }
    {
        std::vector<TransactionRecord> shownLines;
        std::vector<RegisterRows::RowShape> shapes;
        for (TransactionRecord& r : severalLines) {
            RegisterRows::RowShape shape;
            shape.severalLines = true;
            if (r.attachedTo == -2) {
                const auto it = linesOf.constFind(r.id);
                if (it != linesOf.constEnd()) {
                    shape.editable = false;
                    shape.splitMark = true;
                    RegisterRows::totalSplit(r, *it, ctx, shape);
                }
            } else {
                // A further line whose first line is in this account's register is carried by
                // that first line's total.
                if (std::binary_search(touching.begin(), touching.end(), r.attachedTo))
                    continue;
                shape.editable = false;
                shape.splitMark = true;
            }
            shownLines.push_back(std::move(r));
            shapes.push_back(shape);
        }
        // The builder has (nearly) caught up with the read by now: it builds the second half
        // while this thread builds the first.
        const size_t kept = shownLines.size() - shownLines.size() / 2;
        if (kept < shownLines.size()) {
            FeedBatch share;
            share.records.assign(std::make_move_iterator(shownLines.begin() + std::ptrdiff_t(kept)),
                                 std::make_move_iterator(shownLines.end()));
            share.shapes.assign(shapes.begin() + std::ptrdiff_t(kept), shapes.end());
            shownLines.resize(kept);
            shapes.resize(kept);
            {
                std::lock_guard<std::mutex> lock(feed.mutex);
                feed.batches.push_back(std::move(share));
            }
            feed.ready.notify_one();
        }
        buildBatch(shownLines, shapes.data(), ctx, severalBatch);
    }
    const qint64 severalMs = clock.elapsed();
    finishBuilder();
    if (builderFailure)
        std::rethrow_exception(builderFailure);
    if (isCancelled())
        return;
    built.push_back(std::move(severalBatch));
    const qint64 joinedMs = clock.elapsed();
    // What the rows of several lines needed goes before the ordering keys are made, when the
    // rows are gathered whole (beside the rows shown); a fresh load lets it go at its end.
    const size_t lineCount = lines.size();
    if (timing)
        std::fprintf(stderr, "loader joined memory: %s\n", qPrintable(memoryNow()));
    if (gatherWhole) {
        std::vector<qint64>().swap(touching);
        std::vector<TransactionRecord>().swap(severalLines);
        linesOf.clear();
        std::vector<SplitLine>().swap(lines);
    }

    size_t count = 0;
    for (const BuiltBatch& b : built)
        count += b.rows.size();
    // The display order: by date, then ID (newest first reverses both).
    const bool oldestFirst = displayOrder == 0;
    const QDateTime start = accountStartDate;
    const qint64 startKey = start.isValid() ? RegisterRows::sortKeyOf(QDateTime(start.date(), QTime(0, 0), Qt::UTC)) : -1;
    const qint64 referenceKey = RegisterRows::sortKeyOf(referenceMoment);

    if (gatherWhole) {
        // The rows go into the list all at once (a reload in place, beside the rows shown):
        // they are moved into the form the list keeps them, each built batch let go as soon as
        // its rows are moved, and put in display order where they stand, so no row is held
        // twice over and no ordering keys beside them.
        std::vector<LoadedBalanceRow>().swap(m_order); // a fresh load's keys, kept for the next one
        RegisterModel::StagedRows staged;
        staged.reserve(count + 1); // with room for the entry row, so the register takes it without a copy
        size_t sinceGivenBack = 0;
        for (size_t k = 0; k < built.size(); ++k) {
            std::vector<CompactRow>& rows = built[k].rows;
            for (size_t i = 0; i < rows.size(); ++i)
                staged.add(std::move(rows[i]));
            sinceGivenBack += rows.size();
            std::vector<CompactRow>().swap(rows);
            if (sinceGivenBack >= GiveBackEvery) {
                Memory::giveBackFreed();
                sinceGivenBack = 0;
            }
        }
        std::vector<BuiltBatch>().swap(built);
        Memory::giveBackFreed();
        if (timing)
            std::fprintf(stderr, "loader staged memory: %s\n", qPrintable(memoryNow()));
        staged.sortForDisplay(oldestFirst);
        lastReadMs = clock.elapsed();
        if (timing)
            std::fprintf(stderr, "loader sorted memory: %s\n", qPrintable(memoryNow()));
        RegisterRows::DateLine line(referenceKey, oldestFirst, 0);
        for (size_t j = 0; j < staged.size(); ++j)
            line.see(staged.row(j).sortKey, staged.row(j).id);
        if (line.found())
            currentDateLineID.store(line.line());
        totalRows.store(qint64(count));
        // The running balances go straight into the rows (the register shows them as the rows
        // come in).
        QString longest;
        if (opening && !staged.sumBalances(*opening, displayOrder == 1, startKey, ctx.lookups().extras.get(),
                                           ctx.useCurrencies, viewedType,
                                           [this] { return isCancelled(); }, longest))
            return;
        auto lookups = std::make_shared<RowLookups>(ctx.lookups());
        lookups->merge(builderLookups);
        QMutexLocker lock(&m_mutex);
        m_lookups = std::move(lookups);
        m_staged = std::move(staged);
        m_hasStaged = true;
        m_balancesInRows = true;
        m_longestBalance = longest;
        m_builtPublished = true;
        m_builtComplete = true;
    }

    // Rows handed over in slices (a fresh load) stay where they were built; they are taken in
    // the order of the ordering keys (see LoadedBalanceRow), sorted in the loader's own list,
    // kept from one fresh load to the next: a fresh list of this size costs more in first
    // touches of its memory than its sort.
    std::vector<LoadedBalanceRow>& order = m_order;
    // Where each built batch starts in read order.
    std::vector<size_t> firstOf(built.size() + 1, 0);
    if (!gatherWhole) {
        for (size_t k = 0; k < built.size(); ++k)
            firstOf[k + 1] = firstOf[k] + built[k].rows.size();
        order.clear();
        order.reserve(count);
        for (size_t k = 0; k < built.size(); ++k) {
            const std::vector<CompactRow>& rows = built[k].rows;
            for (size_t i = 0; i < rows.size(); ++i) {
                LoadedBalanceRow& r = order.emplace_back();
                r.transactionID = rows[i].id;
                r.change = rows[i].balanceChange(ctx.lookups().extras.get(), ctx.useCurrencies, viewedType);
                r.sortKey = rows[i].sortKey;
                r.place = quint32(firstOf[k] + i);
            }
        }
        if (timing)
            std::fprintf(stderr, "loader keys memory: %s\n", qPrintable(memoryNow()));
        const auto before = [oldestFirst](const LoadedBalanceRow& x, const LoadedBalanceRow& y) {
            if (x.sortKey != y.sortKey)
                return oldestFirst ? x.sortKey < y.sortKey : x.sortKey > y.sortKey;
            return oldestFirst ? x.transactionID < y.transactionID : x.transactionID > y.transactionID;
        };
        // A long list is sorted in two halves at once, then merged.
        if (order.size() >= 16384) {
            const auto middle = order.begin() + std::ptrdiff_t(order.size() / 2);
            std::thread other([&] { std::sort(middle, order.end(), before); });
            std::sort(order.begin(), middle, before);
            other.join();
            std::inplace_merge(order.begin(), middle, order.end(), before);
        } else {
            std::sort(order.begin(), order.end(), before);
        }
        lastReadMs = clock.elapsed();
        if (timing)
            std::fprintf(stderr, "loader sorted memory: %s\n", qPrintable(memoryNow()));
    }

    // The current-date line and the balance records (the register asks for both when the run
    // has ended): the rows that count in the balance, in display order.
    const auto fileBalanceRecords = [&] {
        RegisterRows::DateLine line(referenceKey, oldestFirst, 0);
        std::vector<LoadedBalanceRow> balances;
        balances.reserve(order.size());
        for (size_t j = 0; j < order.size(); ++j) {
            const qint64 key = order[j].sortKey;
            line.see(key, order[j].transactionID);
            if (RegisterRows::countsInBalance(key, startKey)) {
                LoadedBalanceRow& bal = balances.emplace_back();
                bal.transactionID = order[j].transactionID;
                bal.change = order[j].change;
            }
        }
        if (line.found())
            currentDateLineID.store(line.line());
        order.clear();
        QMutexLocker lock(&m_mutex);
        m_balanceRows = std::move(balances);
    };

    if (!gatherWhole) {
        // Every row is filed at once, where it was built, with its place in the display order;
        // the load timer takes them from here in slices.
        totalRows.store(qint64(order.size()));
        // Each row's batch and place in it, from its place in read order.
        std::vector<quint32> batchOf(count);
        for (size_t k = 0; k < built.size(); ++k)
            std::fill(batchOf.begin() + std::ptrdiff_t(firstOf[k]), batchOf.begin() + std::ptrdiff_t(firstOf[k + 1]),
                      quint32(k));
        std::vector<std::pair<quint32, quint32>> shownOrder;
        shownOrder.reserve(order.size());
        for (const LoadedBalanceRow& k : order) {
            const quint32 batch = batchOf[k.place];
            shownOrder.emplace_back(batch, quint32(k.place - firstOf[batch]));
        }
        std::vector<std::vector<CompactRow>> rows;
        rows.reserve(built.size());
        for (BuiltBatch& b : built)
            rows.push_back(std::move(b.rows));
        auto lookups = std::make_shared<RowLookups>(ctx.lookups());
        lookups->merge(builderLookups);
        QMutexLocker lock(&m_mutex);
        m_lookups = std::move(lookups);
        m_builtRows = std::move(rows);
        m_displayOrder = std::move(shownOrder);
        m_nextShown = 0;
        m_filedUpTo = m_displayOrder.size();
        m_builtPublished = true;
        m_builtComplete = true;
    }
    emit rowsFiled();
    lastBuiltMs = clock.elapsed();
    readyAtMs.store(clock.msecsSinceReference() + clock.elapsed());

    if (!gatherWhole)
        fileBalanceRecords();
    if (timing)
        std::fprintf(stderr, "loader memory: %s\n", qPrintable(memoryNow()));
    if (timing)
        std::fprintf(stderr,
                     "loader: IDs %lld ms, read %lld ms (%zu lines), several lines %lld ms, builder joined %lld ms, "
                     "sorted %lld ms, filed %lld ms, balance records %lld ms, cpu %.0f ms\n",
                     idsMs, readMs, lineCount, severalMs, joinedMs, lastReadMs, lastBuiltMs, clock.elapsed(),
                     processCpuMs() - cpuStart);
}

// ---- the load timer ---------------------------------------------------------------------------------

int RegisterLoadTimer::chunkRows = 256;
int RegisterLoadTimer::periodMs = 250;
bool RegisterLoadTimer::holdsEnd = false;

RegisterLoadTimer::RegisterLoadTimer(RegisterView* list, RegisterLoadJob* thread)
    : QTimer(list), owningView(list), job(thread)
{
    setInterval(periodMs);
    setSingleShot(false);
    connect(this, &QTimer::timeout, this, &RegisterLoadTimer::onTick);

    // Filed rows and the end of the run are taken at once; the tick stays as the fallback.
    if (thread) {
        connect(thread, &RegisterLoadJob::rowsFiled, this, &RegisterLoadTimer::onTick, Qt::QueuedConnection);
        connect(thread, &QThread::finished, this, &RegisterLoadTimer::onTick, Qt::QueuedConnection);
    }
}

void RegisterLoadTimer::onTick()
{
    // A wake-up queued before the load ended finds nothing more to do.
    if (!owningView || !job || m_draining || !isActive())
        return;
    m_draining = true;
    slice();
}

void RegisterLoadTimer::slice()
{
    if (!owningView || !job || owningView->m_generation != generation) {
        m_draining = false;
        stop();
        return;
    }
    // The flag is read before the rows are looked at: a run that finished before this moment
    // has filed everything it will file.
    const bool finished = job->hasFinishedLoading.load();
    QElapsedTimer sliceClock;
    sliceClock.start();
    size_t moved = 0;
    bool more = false;
    // Rows move a chunk at a time until this turn's share of time is used; the rest follow on
    // the next turn of the event loop, so painting and input go on in between whatever a row
    // costs on this machine at this moment.
    while (true) {
        std::vector<LoadedRow> rows = job->takePendingRows(size_t(std::max(1, chunkRows)));
        if (rows.empty() && inPlace && m_aside.size() == 0 && job->takeStagedRows(m_aside)) {
            moved += m_aside.size();
            continue;
        }
        if (rows.empty())
            break;
        moved += rows.size();
        if (inPlace) {
            for (LoadedRow& r : rows) {
                if (r.isEntryRow) {
                    m_entryAt = int(m_aside.size());
                    m_editEntry = r.editEntryRow;
                } else {
                    m_aside.add(std::move(r.row));
                }
            }
            if (sliceClock.elapsed() >= BackgroundJobCore::SliceMs) {
                more = true;
                break;
            }
            continue;
        }
        const qint64 total = job->totalRows.load();
        if (total > 0 && !m_reserved) {
            // Room for the whole load at once, so appending never moves the rows again.
            owningView->model()->reserve(size_t(owningView->listCount()) + size_t(total) + 1);
            m_reserved = true;
        }
        std::vector<CompactRow> plain;
        plain.reserve(rows.size());
        auto flush = [&] {
            if (!plain.empty()) {
                if (!m_lookups)
                    m_lookups = job->rowLookups();
                owningView->model()->appendCompactRows(std::move(plain), m_lookups);
            }
            plain.clear();
        };
        for (LoadedRow& r : rows) {
            if (!r.isEntryRow) {
                plain.push_back(std::move(r.row));
                continue;
            }
            flush();
            owningView->addEntryRow();
            if (r.editEntryRow && owningView->listCount() > 0)
                owningView->editEntryRow(job->displayOrder == 0 ? owningView->listCount() - 1 : 0);
            if (!owningView || owningView->m_generation != generation) {
                m_draining = false;
                stop();
                return;
            }
        }
        flush();
        if (sliceClock.elapsed() >= BackgroundJobCore::SliceMs) {
            more = true;
            break;
        }
    }
    if (moved > 0 && qEnvironmentVariableIsSet("QM_REGISTER_TIMING"))
        std::fprintf(stderr, "slice: %zu rows in %lld ms\n", moved, sliceClock.elapsed());
    if (more) {
        BackgroundJobCore::afterWaitingEvents(this, [this] { slice(); });
        return;
    }
    m_draining = false;
    if (finished && !holdsEnd) {
        stop();
        if (inPlace)
            owningView->swapInLoadedRows(std::move(m_aside), job->rowLookups(), m_entryAt, m_editEntry);
        owningView->finishLoad(job);
    }
}
