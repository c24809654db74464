#pragma once
#include "model/CurrencyRates.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

namespace Db {
struct WriteError;
}

// Making another currency the company's default without changing what the books are worth:
// only the currency that totals and reports are counted in changes.
//
// A rate is the worth of one unit in the default currency, so the table is rebased on the new
// default: every rate is divided by the new default's rate, k (its own becomes 1). What the
// file holds is made to say the same money under the new default, in one group of writes:
//  - an account without a currency of its own (empty, "none", or an ID the table lacks) was
//    counted in the old default: it is given the old default's ID, so its starting balance,
//    year-start balances and figures stay in that currency;
//  - a transaction in the old default gets that currency's rate in the new one, 1 / k;
//  - a transaction without a currency is in the currency its accounts keep (the rule of
//    CurrencyRates::currencyOfRow under the old default): it is given that currency's ID, and
//    is then brought over as a row stored in it; when its accounts keep none, that is the old
//    default's ID and the rate 1 / k;
//  - a transaction in any other currency of the table keeps it, and its own stored rate (when
//    it has one) is divided by k as the table's are, so it converts into the new default at
//    the worth it had; a change back to the old default gives every such rate back;
//  - a transaction whose currency the table lacks counted as the old default (at 1, whatever
//    rate it carries): it is given that ID and 1 / k.
// One kind of row cannot keep every figure: rows in the new default stored at a rate of their
// own other than k, with the per-item option on (in the default currency a row counts at its
// own amount, so they count at k from now on). The change counts them as it goes, and writes
// nothing when more of them turn up than the caller accepted.
namespace DefaultCurrencyChange {

struct Change {
    QString oldDefault;
    QString newDefault;
    double newDefaultRate = 1;          // k: the new default's rate in the old default
    CurrencyRates::CurrencyTable table; // rebased on the new default
    bool usesItemRates = false;
};

// The change to `newDefault` from the shared currency state, or nothing with the message and
// explanation that say why not: the new default has no usable rate, or a rebased rate falls
// outside the limits (named as an exchange-rate update names them).
std::optional<Change> prepare(const QString& newDefault, QString* message, QString* explanation);

// `table` rebased on its row `defaultIndex`: every usable rate divided by that row's rate, the
// row's own rate 1. A rebased rate outside the limits is not stored but named in `outside`
// ("EUR 0.00000000002"); the table is unchanged when the default's rate is not usable.
CurrencyRates::CurrencyTable rebasedTable(const CurrencyRates::CurrencyTable& table, qint64 defaultIndex,
                                          QStringList* outside);

struct Risks {
    qint64 ownRateRows = 0; // rows in the new default at a rate of their own other than k
    bool any() const { return ownRateRows > 0; }
};

// The question's explanation for `risks`, naming the currencies.
QString risksText(const Change& change, const Risks& risks);

struct Outcome {
    qint64 transactionsChanged = 0;
    qint64 accountsChanged = 0;
    // More rows would lose worth than were accepted: nothing was written, and `found` counts
    // them all (ask, then apply again with them accepted).
    bool risksGrew = false;
    Risks found;
};

// Writes the change as one long group of writes (Db::runBulkWrite; call it on a worker): the
// rows and accounts, the marks of every cached balance, the rebased table and the new default
// in the company settings, and the shared currency state, which changes with the commit (it is
// put back when the group fails). The rows are gone over once, range by range in ID order, so
// no single step holds the shared connection for long; only rows whose values change are
// written. Rows up to `done` are counted as they are looked at. When more rows would lose worth
// than `accepted` counts, nothing is written and `risksGrew` is set (the rest of the rows are
// only counted).
// False on failure, with the error in `error` (not reported: the caller shows it).
bool apply(const Change& change, const Risks& accepted, Outcome& outcome, Db::WriteError* error,
           std::atomic<qint64>* done = nullptr);

} // namespace DefaultCurrencyChange
