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
//  - a transaction without a currency whose accounts are all in the old default gets the old
//    default's ID and the rate 1 / k;
//  - a transaction in any other currency of the table keeps it, and its own stored rate (when
//    it has one) is divided by k as the table's are, so it converts into the new default at
//    the worth it had; a change back to the old default gives every such rate back;
//  - a transaction whose currency the table lacks converted at its own rate when it has one
//    and the per-item option is on (that rate is divided by k), else it counted as the old
//    default (it is given that ID and 1 / k).
// Two kinds of rows cannot keep every figure, and are counted before anything is written:
//  - rows in the new default stored at a rate of their own other than k, with the per-item
//    option on: in the default currency a row counts at its own amount, so they count at k
//    from now on;
//  - rows without a currency that belong to an account in another currency than the old
//    default: each account counts them in its own currency, totals in the default one, which
//    changes under them (they are left as they are).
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
    qint64 ownRateRows = 0;    // rows in the new default at a rate of their own other than k
    qint64 noCurrencyRows = 0; // rows without a currency in an account of another currency
    bool any() const { return ownRateRows > 0 || noCurrencyRows > 0; }
};

// Reads every transaction (any thread) and counts the rows that cannot keep every figure.
// False when `stop` ended the read; a failed read throws SQLite::Exception.
bool survey(const Change& change, Risks& risks, const std::function<bool()>& stop = {});

// The question's explanation for `risks`, naming the currencies.
QString risksText(const Change& change, const Risks& risks);

struct Outcome {
    qint64 transactionsChanged = 0;
    qint64 accountsChanged = 0;
    bool risksGrew = false; // rows written since the survey would lose worth: nothing was written
};

// Writes the change as one long group of writes (Db::runBulkWrite; call it on a worker): the
// rows and accounts, the marks of every cached balance, the rebased table and the new default
// in the company settings, and the shared currency state, which changes with the commit (it is
// put back when the group fails). The rows are rewritten range by range in ID order, so no
// single step holds the shared connection for long. Rows up to `done` are counted as they are
// looked at. When
// more rows would lose worth than `accepted` counts, nothing is written and `risksGrew` is set.
// False on failure, with the error in `error` (not reported: the caller shows it).
bool apply(const Change& change, const Risks& accepted, Outcome& outcome, Db::WriteError* error,
           std::atomic<qint64>* done = nullptr);

} // namespace DefaultCurrencyChange
