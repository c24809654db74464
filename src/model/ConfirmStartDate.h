#pragma once
#include <QDateTime>
#include <QHash>
#include <QVector>
#include <QtGlobal>

class QWidget;

namespace Globals {

// A row dated before the start date of one of the accounts does not count in its balance:
// asks (Move Start Date / Save / Cancel, Cancel the default) whether to move the start date
// of each such account back to the row's day or to save the row all the same; true to go on
// (also when no account starts after the date). The stored row `storedRow` (> 0) that keeps
// its day is asked about no more, only a new row (0) or a new date is.
// A move is stored and the accounts' figures recalculated at once, unless `movesToStore` is
// given: then it only receives the new start dates, for the caller to write in the same group
// as the row (writeStartDates), after its last question, so that a row not stored moves
// nothing; the caller recalculates those accounts for every fiscal year after the commit.
bool confirmDateBeforeStart(const QDateTime& date, const QVector<qint64>& accounts, qint64 storedRow,
                            QWidget* parent, QHash<qint64, QDate>* movesToStore = nullptr);

// Rows about to be stored: their day and the accounts they fall in (0: none); `count` rows of
// the same day and accounts may be given as one.
struct DatedRow {
    QDate date;
    qint64 from = 0;
    qint64 to = 0;
    qint64 count = 1;
};

// Before a batch of rows is stored: when some are dated before the start date of one of their
// accounts, asks once (Move Start Date(s) / Save / Cancel), naming how many rows fall before
// which account's start date; a move takes each such account's start date back to its
// earliest row. True to go on (also when none do). A move is stored at once unless
// `movesToStore` is given, as for confirmDateBeforeStart.
bool confirmRowsBeforeStart(const QVector<DatedRow>& rows, QWidget* parent,
                            QHash<qint64, QDate>* movesToStore = nullptr);

// New start dates (account ID -> its first day), written inside the caller's group of writes.
void writeStartDates(const QHash<qint64, QDate>& startDates);
// The same as a group of writes of its own (joining one that is open), then the accounts'
// figures recalculated; false when the write failed (reported).
bool moveStartDates(const QHash<qint64, QDate>& startDates);
// Once the group that moved these start dates has committed: each such account's figures
// recalculated for every fiscal year (rows that counted nowhere count now, in whichever year
// they fall, and so do the openings of the years after them); the views reload after the
// last unless `reloadLater` (the caller's own last recalculation reloads them).
void recalculateMovedStartDates(const QHash<qint64, QDate>& startDates, bool reloadLater = false);
// Once a group that stored rows (touching `touched`) and moved `movedStartDates` has committed:
// each account whose start date moved recalculated for every year, every other touched account
// for `year` (-2: every year); the views reload once, after the last.
void recalculateAfterRows(const QHash<qint64, QDate>& movedStartDates, const QVector<qint64>& touched, qint64 year);

} // namespace Globals
