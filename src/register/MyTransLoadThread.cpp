/*
 * Loads one account's register on a worker thread and hands it to the list a slice at a time.
 * SetupToStart clears the last run's state and must come before the thread starts; run then reads
 * the table, sorts, builds the rows and files them in a queue guarded by m_mutex.
 * ThreadedLoadTimer empties that queue on the list's side and closes the load once the run has
 * finished and nothing is left. Balance records travel separately and are taken with
 * TakeBalanceRows. Cancelling is cooperative: the loops look at the flag now and then and return
 * early.
 */
#include "register/MyTransLoadThread.h"

#include "model/AccountInfo.h"
#include "model/ModDataDoers.h"
#include "platform/Db.h"
#include "register/LBTransactionViewer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutexLocker>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdio>
#include <sqlite3.h>

using namespace RegisterColumns;

// ---- ThreadedRow ------------------------------------------------------------------------------

void ThreadedRow::PutCell(int column, const QString& text)
{
    // A column beyond either limit is dropped silently, so the caller gets no sign that the text
    // was not stored.
    if (column >= 0 && column < ColumnCount && column < Count)
        cells.text[size_t(column)] = text;
}

void ThreadedRow::PutCellTag(int column, const QVariant& tag)
{
    if (column >= 0 && column < ColumnCount && column < Count)
        cells.tag[size_t(column)] = tag;
}

void ThreadedRow::PutCellCheck(int column, bool checked)
{
    if (column >= 0 && column < ColumnCount && column < Count)
        cells.check[size_t(column)] = checked;
}

// ---- the loader ---------------------------------------------------------------------------------

MyTransLoadThread::MyTransLoadThread(LBTransactionViewer* owner) : QThread(owner), mylbfor(owner) {}

MyTransLoadThread::~MyTransLoadThread()
{
    // Cancelling first keeps the wait short. The wait itself is needed because run works on this
    // object's members until it returns.
    cancel();
    wait();
}

// Call this while no run is active and after MyAccountFrom is set, since the start date is looked
// up from it here. The lookup comes before the lock, so the mutex is not held during it.
void MyTransLoadThread::SetupToStart()
{
    MyAccountStartDate = AccountInfo(MyAccountFrom).GetStartDate();
    QMutexLocker lock(&m_mutex);
    m_pending.clear();
    m_balanceRows.clear();
    m_errorCode = 0;
    m_errorMessage.clear();
    m_abortedByRollback = false;
    // A cancel left over from an earlier run would end the new one at its first check.
    m_cancelled.store(false);
    // -1 stands for a total not yet known; the timer makes room in the list only for a total above
    // 0.
    TotalRows.store(-1);
    HasFinishedLoading.store(false);
    AddedFuturesLineID.store(-1);
}

// Moves out at most max rows, oldest filed first, so the list receives them in display order. An
// empty result means only that nothing is waiting now, not that the run is over.
std::vector<ThreadedRow> MyTransLoadThread::TakePendingRows(size_t max)
{
    std::vector<ThreadedRow> out;
    QMutexLocker lock(&m_mutex);
    const size_t n = std::min(max, m_pending.size());
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(std::move(m_pending.front()));
        m_pending.pop_front();
    }
    return out;
}

bool MyTransLoadThread::HasPendingRows() const
{
    QMutexLocker lock(&m_mutex);
    return !m_pending.empty();
}

// The swap leaves the member empty, so the records are handed over once and a second call returns
// nothing until another load stores new ones.
std::vector<ThreadedBalanceRow> MyTransLoadThread::TakeBalanceRows()
{
    QMutexLocker lock(&m_mutex);
    std::vector<ThreadedBalanceRow> out;
    out.swap(m_balanceRows);
    return out;
}

// Appends the whole batch under one lock and leaves it empty for the caller to fill again. An
// empty batch does not take the lock.
void MyTransLoadThread::file(std::vector<ThreadedRow>& batch)
{
    if (batch.empty())
        return;
    QMutexLocker lock(&m_mutex);
    for (ThreadedRow& r : batch)
        m_pending.push_back(std::move(r));
    batch.clear();
}

// The blank line goes through the same queue as the loaded rows, so the moment it is filed decides
// its place in the list.
void MyTransLoadThread::AddBlankLine()
{
    ThreadedRow blank;
    blank.IsBlankRow = true;
    blank.EditThatBlank = editthatblank;
    QMutexLocker lock(&m_mutex);
    m_pending.push_back(std::move(blank));
}

// Returns false and leaves out untouched for a blank row or one dated before startDate. The date
// is read from the tag of the Number column, not from its text.
bool MyTransLoadThread::CreateBalanceRow(const ThreadedRow& row, const QDateTime& startDate, bool useCurrencies,
                                         qint64 accountType, ThreadedBalanceRow& out)
{
    if (row.IsBlankRow)
        return false;
    if (!ModDataDoers::DateIsOnOrAfter(row.cells.tag[Number].toDateTime(), startDate))
        return false;
    out = ThreadedBalanceRow();
    out.valueToAdd = RegisterRows::balanceChange(row.cells, useCurrencies, accountType);
    out.forID = row.cells.tag[ID].toLongLong();
    return true;
}

void MyTransLoadThread::run()
{
    runningnow.store(true);
    try {
        // With DisplayOrder 1 the blank line leads the list and is filed before reading starts;
        // otherwise it follows the rows. An order other than 0 or 1 loads no rows and can give
        // only the blank line.
        if (DisplayOrder == 1 && loadblank)
            AddBlankLine();
        if (DisplayOrder == 0 || DisplayOrder == 1)
            DoActualAccountLoad();
        if (DisplayOrder != 1 && loadblank && !isCancelled())
            AddBlankLine();
    } catch (const SQLite::Exception& e) {
        m_errorCode = e.getErrorCode();
        m_errorMessage = QString::fromUtf8(e.what());
        // SQLite reports this extended code when a rollback on the connection breaks off a running
        // read, so it is kept apart from other failures.
        m_abortedByRollback = e.getExtendedErrorCode() == SQLITE_ABORT_ROLLBACK;
        if (loadblank && DisplayOrder != 1)
            AddBlankLine();
    } catch (const std::exception& e) {
        m_errorCode = -1;
        m_errorMessage = QString::fromUtf8(e.what());
        if (loadblank && DisplayOrder != 1)
            AddBlankLine();
    }
    // A run always ends finished, also after a failure, so its timer can close the load.
    HasFinishedLoading.store(true);
    runningnow.store(false);
}

namespace {

// A built row with what the ordering and the balance records need.
struct BuiltRow {
    // A negative key means no usable date. Such a row is still shown, but it takes no part in
    // placing the current-date line and gets no balance record.
    qint64 sortKey = -1;
    qint64 id = 0;
    RegisterRow cells;
    double balanceValue = 0; // the row's change to the balance, as its cells read back
};

// Builds the cells and works out the balance change together. For a transaction of several lines
// the total from the shape replaces the record's own amount, so the balance agrees with the figure
// displayed.
BuiltRow makeRow(const TransRecord& r, const RegisterRows::RowShape& shape, RegisterRows::RowContext& ctx)
{
    BuiltRow b;
    b.sortKey = r.sortKey;
    b.id = r.id;
    b.cells = RegisterRows::buildRow(r, shape, ctx);
    const RegisterRows::Placement p = RegisterRows::placeAmount(ctx.viewedType, shape.totalled ? shape.total : r.amount,
                                                                r.accountTo == ctx.viewedAccount);
    double v = 0;
    if (p.column == Amount5 || p.column == Amount7) {
        // The amount text read back is the figure rounded to cents; with currencies the tag.
        const double figure = ctx.useCurrencies ? b.cells.tag[size_t(p.column)].toDouble()
                                                : ModDataDoers::roundHalfAway(p.shown, 2);
        v = p.column == Amount5 ? -figure : figure;
    }
    // An amount of 40 in Amount5 gives -40, or +40 when the viewed type is 2; in Amount7 the signs
    // are the other way round. An amount placed in neither column leaves 0.
    b.balanceValue = ctx.viewedType == 2 ? -v : v;
    return b;
}

} // namespace

// Works in stages: read, sort, build in parallel, then file in display order. Failures are thrown
// to run, which records them. A cancel returns early without storing balance records, though
// batches already filed stay in the queue.
void MyTransLoadThread::DoActualAccountLoad()
{
    QElapsedTimer clock;
    clock.start();
    const bool timing = qEnvironmentVariableIsSet("QM_REGISTER_TIMING");
    const qint64 account = MyAccountFrom;
    SQLite::Database& db = Db::conn();
    RegisterRows::RowContext ctx(db, account, MyAccountType, Prefs);
    const qint64 year = FiscalYear;

    // One unsorted pass over the table: the account's rows (every fiscal year, so the first
    // lines of further lines can be recognised) and every further line of a transaction of
    // several lines (for the totals of first lines and to know which first lines have lines).
    // Sorting happens below, so the shared connection is never held for a sort.
    std::vector<TransRecord> records;
    std::vector<SplitLine> lines;
    std::vector<qint64> touching; // IDs of every row of the account, any fiscal year
    {
        // The raw statement: the loop reads a quarter of a million rows, so columns are read
        // without the wrapper's per-column objects. Failures still surface as SQLite::Exception.
        sqlite3* handle = db.getHandle();
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(handle,
                                    "SELECT ID, TransactionAttachedTo, AccountTo, AccountFrom, Payee, CheckNumber, "
                                    "FiscalYear, DateCreated, Amount, ExchangeRate, Currency, Reconciled "
                                    "FROM Transactions WHERE AccountTo = ?1 OR AccountFrom = ?1 OR TransactionAttachedTo > 0",
                                    -1, &st, nullptr);
        if (rc != SQLITE_OK)
            throw SQLite::Exception(handle, rc);
        // Finalizes the statement on every way out of the block, including a cancel or an
        // exception, so the shared connection is not left with an open read.
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
        // Both account conditions use ?1, so this one binding serves them both.
        sqlite3_bind_int64(st, 1, account);
        QHash<QByteArray, QString> currencies;
        QByteArray lastKey;
        QString lastValue;
        auto currencyOf = [&](int column) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
            if (!text)
                return QString();
            const int size = sqlite3_column_bytes(st, column);
            // Most rows share one currency: the last one is compared before any lookup.
            if (size == lastKey.size() && std::memcmp(text, lastKey.constData(), size_t(size)) == 0)
                return lastValue;
            // Wraps SQLite's own buffer without copying, just for the lookup. That buffer lasts
            // only until the next step, which is why a new key is stored as a real copy.
            const QByteArray key = QByteArray::fromRawData(text, size);
            auto it = currencies.constFind(key);
            if (it == currencies.constEnd())
                it = currencies.insert(QByteArray(key.constData(), key.size()), QString::fromUtf8(key));
            lastKey = it.key();
            lastValue = it.value();
            return lastValue;
        };
        int n = 0;
        while (true) {
            rc = sqlite3_step(st);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                throw SQLite::Exception(handle, rc);
            // True at rows 4096, 8192 and so on, so the flag costs next to nothing in the loop.
            if ((++n & 4095) == 0 && isCancelled())
                return;
            const qint64 attached = sqlite3_column_int64(st, 1);
            const qint64 to = sqlite3_column_int64(st, 2);
            const qint64 from = sqlite3_column_int64(st, 3);
            const bool touches = to == account || from == account;
            // A positive value is the ID of the first line this row belongs to, -2 marks a first
            // line, and 0 a transaction of one line. Further lines are collected even when they
            // touch other accounts only, because a first line's total needs them.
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
            if (!touches)
                continue;
            const qint64 id = sqlite3_column_int64(st, 0);
            // Noted before the fiscal year is tested. A further line in the chosen year whose
            // first line lies in another year is then still recognised below and not shown a
            // second time.
            touching.push_back(id);
            const qint64 fy = sqlite3_column_int64(st, 6);
            // A year of 0 or less loads every fiscal year.
            if (year > 0 && fy != year)
                continue;
            TransRecord r;
            r.id = id;
            r.attachedTo = attached;
            r.accountTo = to;
            r.accountFrom = from;
            r.payee = sqlite3_column_int64(st, 4);
            r.checkNumber = sqlite3_column_int64(st, 5);
            r.fiscalYear = fy;
            if (const auto* dt = reinterpret_cast<const char*>(sqlite3_column_text(st, 7))) {
                r.date = RegisterRows::readStoredDate(dt, sqlite3_column_bytes(st, 7));
                r.sortKey = RegisterRows::sortKeyOf(r.date);
            }
            r.amount = sqlite3_column_double(st, 8);
            r.exchangeRate = sqlite3_column_double(st, 9);
            r.currency = currencyOf(10);
            r.reconciled = sqlite3_column_int64(st, 11) != 0;
            records.push_back(std::move(r));
        }
    }
    const qint64 readMs = clock.elapsed();
    if (isCancelled())
        return;

    // The display order: by date, then ID (newest first reverses both).
    const bool oldestFirst = DisplayOrder == 0;
    // The ID settles equal dates, so the order is the same on every load although std::sort is not
    // stable. IDs 7 and 9 with one key come as 7, 9 oldest first and 9, 7 newest first.
    std::sort(records.begin(), records.end(), [oldestFirst](const TransRecord& x, const TransRecord& y) {
        if (x.sortKey != y.sortKey)
            return oldestFirst ? x.sortKey < y.sortKey : x.sortKey > y.sortKey;
        return oldestFirst ? x.id < y.id : x.id > y.id;
    });
    // The further lines of each first line in the load, now that every line is known.
    std::sort(touching.begin(), touching.end());
    // Holds pointers into lines, so lines must not grow or be moved from here until the building
    // threads are joined.
    QHash<qint64, QVector<const SplitLine*>> linesOf;
    for (const TransRecord& r : records) {
        if (r.attachedTo == -2)
            linesOf.insert(r.id, {});
    }
    if (!linesOf.isEmpty()) {
        for (const SplitLine& line : lines) {
            auto it = linesOf.find(line.attachedTo);
            if (it != linesOf.end())
                it->append(&line);
        }
    }
    lastReadMs = clock.elapsed();

    // The rows are built in parts on several threads (each with its own lookups), then taken in
    // display order for the current-date line, the balance records and filing.
    TotalRows.store(qint64(records.size()));
    std::vector<BuiltRow> built(records.size());
    // Chars and not bools: vector<bool> packs neighbours into one byte, and threads writing
    // adjacent entries would then disturb each other. Entries left at 0 are records that get no
    // row of their own.
    std::vector<char> shown(records.size(), 0);
    // Builds the records from from up to but not including to. Each part writes only its own
    // indexes of built and shown, so no lock is needed; the context must belong to the calling
    // thread.
    auto buildPart = [&](size_t from, size_t to, RegisterRows::RowContext& c) {
        for (size_t i = from; i < to; ++i) {
            if ((i & 1023) == 0 && isCancelled())
                return;
            const TransRecord& r = records[i];
            RegisterRows::RowShape shape;
            if (r.attachedTo == -2) {
                shape.severalLines = true;
                // Empty for a first line that has no further lines; it then stays as the default
                // shape has it and shows its own amount.
                const QVector<const SplitLine*> own = linesOf.value(r.id);
                if (!own.isEmpty()) {
                    shape.editable = false;
                    shape.splitMark = true;
                    RegisterRows::totalSplit(r, own, c, shape);
                }
            } else if (r.attachedTo != 0) {
                shape.severalLines = true;
                // A further line whose first line is in this account's register is carried by
                // that first line's total.
                if (std::binary_search(touching.begin(), touching.end(), r.attachedTo))
                    continue;
                // Here the first line is outside this account's register, so the line appears by
                // itself, marked as part of a split and closed to editing.
                shape.editable = false;
                shape.splitMark = true;
            }
            built[i] = makeRow(r, shape, c);
            shown[i] = 1;
        }
    };
    const size_t parts = records.size() < 4096 ? 1 : size_t(std::clamp(QThread::idealThreadCount(), 1, 4));
    // Rounded up so that no record is left over: 10001 records in 4 parts give 2501 each, and the
    // last part gets the remaining 2498.
    const size_t per = (records.size() + parts - 1) / std::max<size_t>(parts, 1);
    std::vector<std::thread> helpers;
    // One slot for each part, sized before the threads start. An exception leaving a std::thread
    // would end the program, so it is parked here instead.
    std::vector<std::exception_ptr> errors(parts);
    for (size_t p = 1; p < parts; ++p) {
        // p is captured by value because the loop goes on changing it. The rest is by reference,
        // which holds because the threads are joined before this method returns.
        helpers.emplace_back([&, p] {
            try {
                RegisterRows::RowContext own(db, account, MyAccountType, Prefs);
                buildPart(std::min(records.size(), p * per), std::min(records.size(), (p + 1) * per), own);
            } catch (...) {
                errors[p] = std::current_exception();
            }
        });
    }
    // This thread builds the first part itself. Its exception is parked too, since leaving while
    // helpers are still joinable would end the program.
    try {
        buildPart(0, std::min(records.size(), per), ctx);
    } catch (...) {
        errors[0] = std::current_exception();
    }
    for (std::thread& t : helpers)
        t.join();
    // With several failures the one from the lowest part is reported and the others are dropped.
    for (const std::exception_ptr& e : errors) {
        if (e)
            std::rethrow_exception(e);
    }
    if (isCancelled())
        return;

    const qint64 referenceKey = RegisterRows::sortKeyOf(ReferenceMoment);
    const QDateTime start = MyAccountStartDate;
    // Midnight of the start day, so transactions at any hour of that day count. Without a valid
    // start date the key is -1 and no balance records are made.
    const qint64 startKey = start.isValid() ? RegisterRows::sortKeyOf(QDateTime(start.date(), QTime(0, 0))) : -1;
    qint64 lastShown = 0;
    bool seenLater = false;
    std::vector<ThreadedBalanceRow> balances;
    balances.reserve(records.size());
    std::vector<ThreadedRow> out;
    out.reserve(2048);
    for (size_t i = 0; i < built.size(); ++i) {
        if (!shown[i])
            continue;
        BuiltRow& b = built[i];
        // Finds the row after which the current-date line belongs. With days 1, 5 and 9 and a
        // reference on day 6, oldest first stores the ID of day 5 on reaching 9; newest first
        // notes 9 as later and stores its ID on reaching 5. If no shown row is later, the value
        // stays -1.
        if (AddedFuturesLineID.load() == -1 && b.sortKey >= 0) {
            const bool later = b.sortKey > referenceKey;
            const bool earlier = b.sortKey < referenceKey;
            if (oldestFirst) {
                if (later)
                    AddedFuturesLineID.store(lastShown);
            } else if (!seenLater) {
                if (later)
                    seenLater = true;
            } else if (earlier) {
                AddedFuturesLineID.store(lastShown);
            }
        }
        // Set after the test above, which needs the row before this one. If the very first row is
        // already later, oldest first stores 0.
        lastShown = b.id;
        if (startKey >= 0 && b.sortKey >= startKey) {
            ThreadedBalanceRow bal;
            bal.forID = b.id;
            bal.valueToAdd = b.balanceValue;
            balances.push_back(bal);
        }
        ThreadedRow row;
        row.SetupColumns(int(MyColumnCount));
        row.cells = std::move(b.cells);
        out.push_back(std::move(row));
        // Filing in batches lets the timer show the first rows while the rest are still being
        // filed, without a lock for each row.
        if (out.size() >= 2048)
            file(out);
    }
    if (isCancelled())
        return;
    {
        // Stored before the last batch is filed and before run sets HasFinishedLoading, so whoever
        // sees the load finished finds the balance records complete.
        QMutexLocker lock(&m_mutex);
        m_balanceRows = std::move(balances);
    }
    file(out);
    lastBuiltMs = clock.elapsed();
    readyAtMs.store(clock.msecsSinceReference() + clock.elapsed());
    if (timing)
        std::fprintf(stderr, "loader: read %lld ms (%zu lines), built and sorted %lld ms, filed %lld ms\n", readMs,
                     lines.size(), lastReadMs, lastBuiltMs);
}

// ---- the load timer ---------------------------------------------------------------------------------

int ThreadedLoadTimer::SliceRows = 4000;
// Read when a timer is constructed, so a change affects only timers made later; SliceRows is read
// afresh for each slice.
int ThreadedLoadTimer::Interval = 250;

ThreadedLoadTimer::ThreadedLoadTimer(LBTransactionViewer* list, MyTransLoadThread* thread)
    : QTimer(list), MyLB(list), MyThread(thread)
{
    setInterval(Interval);
    setSingleShot(false);
    connect(this, &QTimer::timeout, this, &ThreadedLoadTimer::Event_Action);
}

// Starts a chain of slices. While one is under way further ticks do nothing, so two chains never
// take rows side by side.
void ThreadedLoadTimer::Event_Action()
{
    if (!MyLB || !MyThread || m_draining)
        return;
    m_draining = true;
    slice();
}

// Takes one slice and queues itself again until the queue is empty. With 9000 rows waiting and
// slices of 4000 it writes 4000, 4000 and 1000, and a fourth, empty pass ends the chain.
void ThreadedLoadTimer::slice()
{
    // A different generation means the list has moved on from this load, so its remaining rows
    // must not be appended.
    if (!MyLB || !MyThread || MyLB->m_generation != Generation) {
        m_draining = false;
        stop();
        return;
    }
    // The flag is read before the rows are looked at: a run that finished before this moment
    // has filed everything it will file.
    const bool finished = MyThread->HasFinishedLoading.load();
    // At least one row is asked for: a slice of 0 would come back empty with rows still waiting
    // and be taken for the end of the load.
    std::vector<ThreadedRow> rows = MyThread->TakePendingRows(size_t(std::max(1, SliceRows)));
    if (!rows.empty()) {
        QElapsedTimer sliceClock;
        sliceClock.start();
        const qint64 total = MyThread->TotalRows.load();
        // The total also counts further lines that are not shown, so the room may exceed the need;
        // the extra 1 is for the blank line.
        if (total > 0 && !m_reserved) {
            // Room for the whole load at once, so appending never moves the rows again.
            MyLB->model()->Reserve(size_t(MyLB->ListCount()) + size_t(total) + 1);
            m_reserved = true;
        }
        std::vector<RegisterRow> plain;
        plain.reserve(rows.size());
        auto flush = [&] {
            if (!plain.empty())
                MyLB->model()->AppendRows(std::move(plain));
            plain.clear();
        };
        for (ThreadedRow& r : rows) {
            if (!r.IsBlankRow) {
                plain.push_back(std::move(r.cells));
                continue;
            }
            // Rows gathered ahead of the blank line must be in the list first, or it would land
            // above them.
            flush();
            MyLB->AddBlankLine();
            if (r.EditThatBlank && MyLB->ListCount() > 0) {
                MyLB->ChangedCurrent = false;
                // The blank line is the last row with DisplayOrder 0 and the first otherwise.
                const int at = MyThread->DisplayOrder == 0 ? MyLB->ListCount() - 1 : 0;
                MyLB->SetListIndex(at);
                MyLB->EditRecord(-1, at, 1, false);
            }
        }
        flush();
        if (qEnvironmentVariableIsSet("QM_REGISTER_TIMING"))
            std::fprintf(stderr, "slice: %zu rows in %lld ms\n", rows.size(), sliceClock.elapsed());
        // The rest of this tick's rows follow on the next turn of the event loop, so painting
        // and input go on in between.
        QTimer::singleShot(0, this, &ThreadedLoadTimer::slice);
        return;
    }
    // The queue is empty. If the run is still going the timer keeps ticking and a later tick
    // starts a new chain.
    m_draining = false;
    if (finished) {
        // Stopped before finishLoad is called, so no further tick can close the same load again.
        stop();
        MyLB->finishLoad(MyThread);
    }
}
