#pragma once
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <optional>

// What the program knows about the balances cached in Accounts.CurrentBalance.
//
// A cached balance of 0 means "not computed": the next reader computes it. Every group of
// writes that adds, changes or removes transaction rows (or changes an exchange rate) marks
// the accounts it touches so, inside that same group: a crash after the commit and before
// the recalculation then leaves a figure that is computed again, never an old one.
//
// Beside the file, the program remembers which balances it computed since the company file
// was opened, so a balance that really is 0 is not computed again on every ask (the file
// keeps 0 as "compute me" for every other reader).
namespace BalanceCache {

// Marks the accounts' cached balances as not computed (CurrentBalance 0). Call inside the
// caller's open write group; IDs of 0 or less are skipped.
// Throws SQLite::Exception on failure, so the caller's group rolls back.
void markNotComputed(const QVector<qint64>& accountIDs);

// Marks every account (after a change of exchange rates). Same contract.
void markAllNotComputed();

// How many times balances were marked since the program started (either call above). Every
// write that changes what a balance sums marks it, so a computation of many balances that
// finds this count unchanged under the write lock knows its figures are still those of the
// file (other writes, a setting say, do not count).
quint64 markCount();
// The accounts marked since markCount() gave `count`: those whose figures a computation that
// read its rows after that may no longer hold. `all` (when given) turns true when every account
// was marked since; the list is then empty. Call under the write lock, as the marks are made.
QSet<qint64> markedSince(quint64 count, bool* all = nullptr);

// The memory of balances computed since the file was opened.
void noteComputed(qint64 accountID);
bool wasComputed(qint64 accountID);
// On closing or switching the company file.
void forgetAll();
// Forgets every memory above when another connection (a second copy of the program, a
// command-line tool) committed to the file since the last look, and asks for the year-start
// balances it may have marked to be rebuilt. Returns whether it had. wasComputed looks first.
// `looked` as Db::changedElsewhere gives it: false when it could not look now.
bool forgetIfChangedElsewhere(bool* looked = nullptr);
// What forgetIfChangedElsewhere does once it found such a change (also called at opening for
// a file another program committed to while it was closed).
void noteChangedElsewhere();
// How many times forgetIfChangedElsewhere found a change by another connection since the
// program started (whoever asked): a view that compares it with the count it saw last knows
// it must read its figures again.
quint64 changesSeenElsewhere();

// While a company file that may be damaged is being checked after its opening, computed
// balances are shown but not stored (nothing is written into a damaged file before the user
// was told), and views do not ask for computations of their own.
void holdCacheWrites(bool held);
bool cacheWritesHeld();

// A stamp of the writes made on the connection, other than the balance caches themselves.
// A computation takes it before it reads the rows and stores its figure only while the stamp
// is unchanged (checked under the write lock): a figure of rows that changed meanwhile is
// never stored over a mark.
qint64 writeStamp();
// Counts rows changed by a balance cache write (call under the write lock, after the write).
void noteCacheWrite(int changedRows);

// The running total of a large account's rows in date order, as the last computation that
// read them all in that order found it: from the opening figure, the total after the last
// row and the highest and lowest totals on the way. The high and the low of an account are
// then told again without reading its rows once more (the totals bar asks for both after an
// import whose balances were just rebuilt, while the register holds every row).
struct DateOrderTotals {
    double total = 0;
    double high = 0;
    double low = 0;
};
// What such totals were computed for: the account, the dates its rows were taken from, the
// currency they were summed in, the sign of its balance and the opening figure.
struct DateOrderKey {
    qint64 accountID = 0;
    QDateTime windowStart;
    QDateTime windowEnd;
    QString currency;
    int sign = 1;
    double opening = 0;
    bool operator==(const DateOrderKey& other) const = default;
};
// Keeps the totals of `key` a computation found, when nothing was written, marked or rolled
// back since it began (`rollbacksBeforeReading`, `stampBeforeReading`, `marksBeforeReading`)
// and no import is being written.
void rememberDateOrderTotals(const DateOrderKey& key, const DateOrderTotals& totals, quint64 rollbacksBeforeReading,
                             qint64 stampBeforeReading, quint64 marksBeforeReading);
// The totals kept for `key`, while nothing was written, marked or rolled back since they were
// read; none otherwise. forgetAll forgets them too.
std::optional<DateOrderTotals> dateOrderTotals(const DateOrderKey& key);

} // namespace BalanceCache
