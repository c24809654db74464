#pragma once
#include <QtGlobal>

// Rebuilds every balance account's year-start balances and cached balance (Accounts.
// YearStartBalances and CurrentBalance) after a committed change of how amounts convert
// between currencies: a rate, the rate page, the Brackenwell table, the default currency, a
// removed currency or the per-item rate option. The figures are read on a worker outside the
// write lock, in one pass over the transactions, and stored in one short group; once the run
// has ended the open views reload their totals, no longer flagged as being computed unless
// another rebuild is on its way. A rebuild of every account (another program's rows) also
// gives each row whose fiscal year is missing or not that of its date the year of its date,
// found in the same pass and stored in the same group, before the year-start balances that
// count it in that year.
//
// Requests within QuietMs of each other make one run. Accounts whose balances were marked as
// not computed between the run's read and its store (rows of theirs changed meanwhile) keep
// the mark and get their year-start balances marked, and every other figure is stored; a
// change of every account (the rates) makes it read again. A run that saw a rollback of rows
// it may have read starts again; a request during a run starts it anew. A failed run stays
// silent: the balances it would have stored keep their "not computed" marks and are computed
// when next read; a run for every account, whose figures nothing marked, is asked for again a
// few times (after RetryMs, doubled each time).
namespace BalanceRebuild {

// The quiet period after a request before the run starts (milliseconds).
inline int QuietMs = 400;
// The first wait before a run for every account that stored nothing is tried again.
inline int RetryMs = 2000;

// Asks for a rebuild (any thread; the run is started from the user-interface thread).
void request();
// The same, with the year-start balances of income and expense accounts too (another program
// may have changed any row).
void requestEveryAccount();
// True while a requested rebuild (asked for on any thread) has not stored its figures yet: the
// balances shown are the stored ones, being computed again.
bool isPending();
// Rebuilds stored since the program started.
quint64 completedRuns();
// Of those, the rebuilds of every account (requestEveryAccount), counted once their figures
// are committed.
quint64 storedEveryAccountRuns();
// Drops a waiting or running rebuild (its figures are not stored).
void cancel();

} // namespace BalanceRebuild
