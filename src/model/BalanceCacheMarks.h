#pragma once
#include <QVector>
#include <QtGlobal>

// Marks of the balance cache kept in the Accounts rows.
namespace BalanceCache {

// Sets the cached current balance of each account to the value that means "not computed"
// (0: the next read computes it again). Call inside the caller's open write group: the mark is
// stored with the writes that made the cached figure stale, or rolled back with them.
void markNotComputed(const QVector<qint64>& accountIDs);

} // namespace BalanceCache
