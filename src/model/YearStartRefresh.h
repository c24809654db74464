#pragma once
#include <QtGlobal>

// Rebuilds, on a worker, the year-start balances of the accounts marked in the company file
// (YearStartMarks): after the file is opened, after a group of writes added marks, and when a
// view asks for an account it is about to show by fiscal year. Each marked account is
// recomputed from its first row (the rules of AccountInfo::calculateBalance with fiscal
// year -2), which stores its figures and removes its mark in one group; many marked balance
// accounts are read in one pass over the transactions instead. The open views reload their
// totals once figures were stored.
namespace YearStartRefresh {

// Quiet period after a request before the run starts (milliseconds).
inline int QuietMs = 300;

// Asks for a run (any thread; the run is started from the user-interface thread).
void request();
// True from a request (made on any thread) until its run has ended: while the request is on its
// way to the user-interface thread, while the run waits for its quiet period, and while it runs.
bool isPending();
// Runs that ended since the program started.
quint64 completedRuns();
// Drops a waiting or running rebuild.
void cancel();

// For a view about to show `accountID` within fiscal year `fiscalYear` (>= 1): true when the
// account's year-start balances are marked and a run was started or is under way for them; the
// view then shows its figures when the run has stored them (the views reload their totals).
// False when the stored figures can be used: no year chosen, no mark, or a run already tried
// the account since it was last marked and could not store it.
bool mustWaitFor(qint64 accountID, qint64 fiscalYear);

// On a worker thread (never the user-interface thread): rebuilds the account's year-start
// balances at once when they are marked. Returns true when they are (now) unmarked.
bool ensureFresh(qint64 accountID);

} // namespace YearStartRefresh
