#pragma once
#include <QString>
#include <QtGlobal>

// Saving an account with another currency without changing what any row is worth.
//
// A row stored without a currency of its own (an earlier file, another program) is in the
// currency its accounts keep (CurrencyRates::currencyOfRow). When an account starts to keep
// another currency, such rows of its would be read in that one: their worth, and with it the
// figures of every account on their other side, would move although no one edited them. So the
// save gives each of those rows, in its own group of writes, the currency it is read in now and
// the rate it converts at now; the rows of the account that carry a currency, and those whose
// currency the change does not move, stay as they are. What the change does move is the
// account's opening balance, a figure in the account's own currency: the window says so first.
namespace AccountCurrencyChange {

// Whether an account stored with Currency `before` keeps another currency once stored with
// `after` (no currency, "none", an ID the table lacks and the default's all keep the default).
bool changesCurrency(const QString& before, const QString& after);

// Whether any transaction row has the account on either side (two index look-ups).
// Throws SQLite::Exception when the file cannot be read.
bool hasRows(qint64 accountID);

// Whether saving the account with Currency `after` may give some of its rows a currency
// (keepRowsWorth has rows to look at): the currency its stored Currency names for its rows
// changes, and it has rows. One read of the account and two index look-ups; false when no such
// account is stored. Throws SQLite::Exception when the file cannot be read.
bool mayGiveRowsCurrency(qint64 accountID, const QString& after);

// Inside the caller's open group of writes: every row without a currency of its own (Currency
// NULL or empty) that has the account on either side and would be read in another currency once
// the account's Currency is `after` instead of `before` is given the currency it is read in now;
// its ExchangeRate becomes the rate it converts at now (1 for the default currency; with
// per-item rates on, a rate of its own above 0 is kept). Returns the number of rows given one.
// Throws SQLite::Exception on failure, so the caller's group rolls back.
qint64 keepRowsWorth(qint64 accountID, const QString& before, const QString& after);

} // namespace AccountCurrencyChange
