/*
 * Turns listed occurrences of recurring items into transactions. confirmStartDates checks the
 * dates beforehand and collects start-date moves; write stores the transactions, each item's
 * LastRecur and those moves, either directly or through writeOnWorker; announce then passes the
 * Result of a successful write on to the rest of the program. The first two each read the items
 * afresh, so an item deleted in between is skipped.
 */
#include "recurring/RecurringCreate.h"

#include "model/Globals.h"
#include "model/ConfirmStartDate.h"
#include "model/FiscalYearSplit.h"
#include "model/Localization.h"
#include "model/TransactionWriter.h"
#include "platform/Db.h"
#include "platform/WorkerWait.h"

#include <QHash>
#include <atomic>
#include <SQLiteCpp/SQLiteCpp.h>

namespace {

// What a created transaction takes from its item.
struct Item {
    qint64 from = 0;
    qint64 to = 0;
    qint64 payee = 0;
    QString memo;
    QDateTime lastRecur; // invalid: none stored
    QDateTime newLast;   // the latest date created in this batch past lastRecur
};

// Wall-clock order of two local moments, without a local-time conversion each.
bool earlier(const QDateTime& a, const QDateTime& b)
{
    // The date decides first and the time only on equal dates: the 3rd at 23:00 is earlier than
    // the 4th at 01:00, and equal moments are not earlier.
    return a.date() < b.date() || (a.date() == b.date() && a.time() < b.time());
}

QHash<qint64, Item> readItems()
{
    QHash<qint64, Item> items;
    SQLite::Statement q(Db::conn(),
                        "SELECT ID, AccountFrom, AccountTo, Payee, Memo, LastRecur FROM RecurringTransactions");
    while (q.executeStep()) {
        Item item;
        item.from = q.getColumn(1).getInt64();
        item.to = q.getColumn(2).getInt64();
        item.payee = q.getColumn(3).getInt64();
        item.memo = Db::readText(q.getColumn(4));
        item.lastRecur = Db::readDate(q.getColumn(5));
        items.insert(q.getColumn(0).getInt64(), item);
    }
    return items;
}

// Set only around the work of writeOnWorker, so a direct call of write leaves it false; atomic so
// that other threads can read it.
std::atomic<bool> g_writing{false};

} // namespace

namespace RecurringCreate {

bool write(const QVector<Occurrence>& occurrences, Result& result, bool report, Db::WriteError* error,
           const QHash<qint64, QDate>& startDateMoves)
{
    Result out;
    const bool ok = Db::runWrite(
        [&] {
            // Each run of this body starts with an empty Result, so a repeated run would not list
            // rows twice.
            out = Result();
            QHash<qint64, Item> items = readItems();
            QHash<qint64, qint64> yearOfDay; // fiscal year by Julian day: read the start setting once a day
            TransactionWriter writer;
            for (const Occurrence& o : occurrences) {
                auto it = items.find(o.itemID);
                if (it == items.end()) {
                    ++out.skipped; // the item was deleted after it was listed
                    continue;
                }
                Item& item = it.value();
                const qint64 day = o.date.date().toJulianDay();
                // Occurrences on the same day share one lookup: thirty on one day call
                // fiscalYearForDate once.
                auto y = yearOfDay.find(day);
                if (y == yearOfDay.end())
                    y = yearOfDay.insert(day, FiscalYearSplit::fiscalYearForDate(o.date));
                TransactionLine line;
                line.Memo = item.memo;
                line.AccountFrom = item.from;
                line.AccountTo = item.to;
                line.Payee = item.payee;
                line.Amount = o.amount;
                // The writer stores it in the currency its accounts name (the From account's
                // when both name one), as a register row entered from that account.
                line.DateCreated = o.date;
                line.FiscalYear = y.value();
                if (!out.fiscalYears.contains(y.value()))
                    out.fiscalYears.append(y.value());
                // LastRecur only moves forward.
                const QDateTime& latest = item.newLast.isValid() ? item.newLast : item.lastRecur;
                // With LastRecur on the 10th and a batch of the 5th, 20th and 15th, only the 20th
                // passes this test and becomes newLast; all three transactions are still written.
                if (!latest.isValid() || earlier(latest, o.date))
                    item.newLast = o.date;
                out.transactionIDs.append(writer.writeLine(line));
            }
            SQLite::Statement move(Db::conn(), "UPDATE RecurringTransactions SET LastRecur = ? WHERE ID = ?");
            for (auto it = items.cbegin(); it != items.cend(); ++it) {
                // Items that got no date later than their stored one keep LastRecur untouched.
                if (!it.value().newLast.isValid())
                    continue;
                Db::bindDate(move, 1, it.value().newLast);
                move.bind(2, static_cast<int64_t>(it.key()));
                move.exec();
                // SQLite refuses new bindings on a statement that has been stepped until it is
                // reset.
                move.reset();
            }
            out.touchedAccounts = writer.touchedAccounts();
            Globals::writeStartDates(startDateMoves);
            out.startDateMoves = startDateMoves;
        },
        report, error);
    // On failure the caller's result keeps its former content.
    if (ok)
        result = out;
    return ok;
}

bool confirmStartDates(const QVector<Occurrence>& occurrences, QWidget* parent, QHash<qint64, QDate>* startDateMoves)
{
    // Cleared before anything can return, so the early true below leaves no moves from an earlier
    // call.
    if (startDateMoves)
        startDateMoves->clear();
    QHash<qint64, Item> items;
    try {
        items = readItems();
    } catch (const SQLite::Exception&) {
        return true; // the write that follows reads them again and shows what failed
    }
    QVector<Globals::DatedRow> rows;
    rows.reserve(occurrences.size());
    for (const Occurrence& o : occurrences) {
        const auto it = items.constFind(o.itemID);
        // Occurrences of deleted items are left out, as write skips them too.
        if (it != items.constEnd())
            rows.append({o.date.date(), it->from, it->to});
    }
    return Globals::confirmRowsBeforeStart(rows, parent, startDateMoves);
}

bool writeOnWorker(const QVector<Occurrence>& occurrences, Result& result, QWidget* parent,
                   const QHash<qint64, QDate>& startDateMoves)
{
    bool ok = false;
    Db::WriteError error;
    g_writing.store(true);
    WorkerWait::run(
        [&] {
            try {
                // The report argument is false here: the failure is kept in error and reported
                // after the wait, by the calling thread instead of the worker.
                ok = write(occurrences, result, false, &error, startDateMoves);
            } catch (const std::exception& e) {
                ok = false;
                error = Db::WriteError{-1, QString::fromUtf8(e.what())};
            }
        },
        Localization::localText(QStringLiteral("Creating transactions...")), parent);
    g_writing.store(false);
    if (!ok)
        Db::reportError(error.code, error.message);
    return ok;
}

bool isWriting() { return g_writing.load(); }

void announce(const Result& result, int broadcastLimit)
{
    // With a limit of 50, 50 new rows are broadcast one by one and 51 are not; the recalculation
    // below runs in both cases.
    if (result.transactionIDs.size() <= broadcastLimit) {
        for (qint64 id : result.transactionIDs)
            Globals::broadcastTransaction(id);
        Globals::showSavedRows(result.transactionIDs);
    }
    // A single fiscal year is passed on as it is; with none or several, -2 goes in its place.
    Globals::recalculateAfterRows(result.startDateMoves, result.touchedAccounts,
                                  result.fiscalYears.size() == 1 ? result.fiscalYears.first() : -2);
}

} // namespace RecurringCreate
