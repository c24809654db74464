#pragma once
#include <QVector>
#include <QtGlobal>
#include <functional>

// The background recalculation of cached account balances (Accounts.CurrentBalance and
// YearStartBalances) after writes.
//
// One worker takes every waiting request in turn, so recalculations never queue on the shared
// connection behind one another. It takes all requests waiting at that moment as one batch:
// a few accounts are computed one by one (each reads its own rows through the account
// indexes); a batch of many accounts (after an import or a bulk payment) is computed in one
// unsorted pass over the transactions, summed per account, and stored in one short group.
// A request for an account already waiting joins that request.
namespace BalanceRecalcQueue {

// Batches of more accounts than this are read in one pass over every transaction.
inline int OnePassAccounts = 12;

// Queues the recalculation of the account for the fiscal-year selection (as
// AccountInfo::calculateBalance takes it) and starts the worker when none runs.
void request(qint64 accountID, qint64 fiscalYearSelection);

// True while the account waits for its recalculation or is being recalculated.
bool isPending(qint64 accountID);

// Waits until no request waits and the worker has ended (-1: no limit); false on time-out.
bool waitIdle(int msecs);
// True while requests wait or the worker runs (any thread; does not wait).
bool busy();

// The recalculation of many accounts in one pass (what the worker runs for a large batch):
// the figures are read outside the write lock and stored only when no write changed rows or
// rates meanwhile; stored accounts are remembered as computed and queued for the main
// window. `stop`, when given, is asked now and then. Returns the accounts stored (empty when
// the file changed under every attempt, or on failure: their "not computed" marks stay).
QVector<qint64> recalculateInOnePass(const QVector<qint64>& accountIDs, const std::function<bool()>& stop = {});

} // namespace BalanceRecalcQueue
