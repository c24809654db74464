#pragma once
#include <QSet>
#include <QVector>
#include <QtGlobal>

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

} // namespace BalanceCache
