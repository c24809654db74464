#pragma once
#include "model/CurrencyRates.h"

#include <QString>
#include <functional>
#include <optional>

namespace Db {
struct WriteError;
}

// Removing a currency from the table. Its question says that what uses the currency will count
// as the default currency's; the removal makes the file say so, so that every reader counts it
// alike, in one group of writes with the table:
//  - a transaction or recurring transaction counted in the removed currency (its own Currency,
//    or for one stored without a currency the one its accounts keep, by the rule of
//    CurrencyRates::currencyOfRow) is given the default currency's ID, and a transaction the
//    rate 1: its amount, as typed, is the default currency's from then on;
//  - an account that keeps the removed currency is given the default currency's ID;
//  - a row stored without a currency that its accounts would name another currency for once
//    they keep the default's is given the currency it counted in before.
// Removing the default currency makes the first currency left the default, as the question
// says: what counted in the removed default (its ID, no currency, "none", an ID the table
// lacks) counts in the new default at 1, the amounts as typed; the table is rebased on the new
// default (every rate divided by its rate, k), and a transaction's own rate in any other
// currency is divided by k as the table's are, so those rows keep their worth.
namespace CurrencyRemoval {

struct Removal {
    QString removed;    // the table's ID of the currency removed
    QString oldDefault;
    QString newDefault; // the old default, or the first currency left when the default goes
    double newDefaultRate = 1; // k: the new default's rate in the old default (1: it stays)
    bool usesItemRates = false;
    CurrencyRates::CurrencyTable tableBefore;
    CurrencyRates::CurrencyTable table; // without the removed currency, on the new default
};

// The removal of `id` from the shared currency state. Nothing when nothing is to be done (the
// table lacks it, or it is the only currency; `message` stays empty), or with the message and
// explanation that say why not: the new default has no usable rate, or a rebased rate falls
// outside the limits.
std::optional<Removal> prepare(const QString& id, QString* message, QString* explanation);

// What counts in a currency now, by the rule every reader follows.
struct Uses {
    qint64 accounts = 0;
    qint64 transactions = 0;
    qint64 recurring = 0;
};
// Counts what counts in `removed` under `rates`, reading through the shared connection (call
// it on a worker). Nothing when `cancelled` answered true.
std::optional<Uses> countUses(const CurrencyRates::Snapshot& rates, const QString& removed,
                              const std::function<bool()>& cancelled);

struct Outcome {
    qint64 transactionsChanged = 0;
    qint64 recurringChanged = 0;
    qint64 accountsChanged = 0;
};

// Writes the removal as one long group of writes (Db::runBulkWrite; call it on a worker): the
// rows, the accounts, the marks of every cached balance and year-start balance, the table and
// default in the company settings, and the shared currency state, which changes with the commit
// (it is put back when the group fails). False on failure, with the error in `error` (not
// reported: the caller shows it); the file and the table are then as they were.
bool apply(const Removal& removal, Outcome& outcome, Db::WriteError* error);

} // namespace CurrencyRemoval
