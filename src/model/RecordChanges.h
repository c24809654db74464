#pragma once
// The announcement of changed people, accounts and transactions to the open lists that show
// them.
#include <QFlags>
#include <functional>

class QObject;

namespace Globals {

// A writer that added or changed people, accounts or transactions outside the windows that
// show them (an import, the sync client) announces once, after its commit, which kinds it
// changed; every open list of those kinds (the main window's people pane, sidebar and search
// results, the company settings window's pages) then loads again by itself. Listeners run on
// the user-interface thread: an announcement made on another thread, or while a group of
// writes is still open, reaches them from the event loop.
// FiscalYears: the list of fiscal years grew (a row was stored in a year it lacked).
// Currencies: the currency table or the default currency changed (a currency added, removed,
// renamed or given another rate, another default); CurrencyRates announces it itself.
enum class RecordKind : unsigned { People = 1, Accounts = 2, Transactions = 4, FiscalYears = 8, Currencies = 16 };
Q_DECLARE_FLAGS(RecordKinds, RecordKind)
void announceRecordsChanged(RecordKinds kinds);
// `listener` hears every announcement until `owner` is destroyed.
void listenForRecordChanges(QObject* owner, std::function<void(RecordKinds)> listener);

} // namespace Globals

Q_DECLARE_OPERATORS_FOR_FLAGS(Globals::RecordKinds)
