#pragma once
// Creating the transactions of due recurring occurrences, without any window: one group of
// writes for every occurrence and every LastRecur move, then the broadcast and the balance
// recalculation after the commit.
#include <QDateTime>
#include <QHash>
#include <QVector>
#include "platform/Db.h"

class QWidget;

namespace RecurringCreate {

// One occurrence to create: the item it comes from, the date and amount of its transaction.
struct Occurrence {
    qint64 itemID = 0;
    QDateTime date;
    double amount = 0;
};

struct Result {
    QVector<qint64> transactionIDs;  // in the order of the occurrences created
    QVector<qint64> touchedAccounts; // AccountFrom, then AccountTo of each row, first met first
    QVector<qint64> fiscalYears;     // each once, first met first
    qint64 skipped = 0;              // occurrences of items that no longer exist
    QHash<qint64, QDate> startDateMoves; // start dates moved in the same group (account -> day)
};

// Writes one Transactions row per occurrence (memo, accounts and payee from its item, the
// fiscal year of its date; between accounts of two currencies, the From account's currency
// and its rate now, as the register stores such a row) and moves each item's LastRecur
// forward to the latest date created for it (never back), and stores `startDateMoves`, all in
// one group of writes joining the caller's group. An occurrence whose item is gone is passed
// over. On failure nothing is stored (no start date moved either), the error is shown (unless
// !report) and the answer is false.
bool write(const QVector<Occurrence>& occurrences, Result& result, bool report = true,
           Db::WriteError* error = nullptr, const QHash<qint64, QDate>& startDateMoves = {});

// When some occurrences fall before the start date of their item's accounts, asks once
// (Move Start Dates / Save / Cancel), naming how many fall before which account's start date;
// true to go on. The start dates a move chose go to `startDateMoves`, to be stored by the
// write of the rows.
bool confirmStartDates(const QVector<Occurrence>& occurrences, QWidget* parent,
                       QHash<qint64, QDate>* startDateMoves);

// The same group of writes on a worker, behind a progress window over `parent` while the
// user-interface thread keeps painting; returns once it has ended. A failure is shown here
// after the window closed (nothing stored, the answer false).
bool writeOnWorker(const QVector<Occurrence>& occurrences, Result& result, QWidget* parent = nullptr,
                   const QHash<qint64, QDate>& startDateMoves = {});

// True while writeOnWorker's group is open: a scan for due occurrences then finds none (the
// items' LastRecur move only at the end of the group).
bool isWriting();

// After the commit: announces the new rows (up to `broadcastLimit` one by one; a larger batch
// relies on the full reload of the last recalculation), then recalculates every touched
// account for the one fiscal year the rows fall in (-2 for several or none, or when a start
// date moved: the moved accounts count their rows anew in every year), reloading the open
// registers and totals once, with the last account.
void announce(const Result& result, int broadcastLimit = 200);

} // namespace RecurringCreate
