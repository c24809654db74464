#pragma once
#include <QDateTime>
#include <QVector>
#include <QtGlobal>

class QWidget;

namespace Globals {

// A row dated before the start date of one of the accounts does not count in its balance:
// asks (Save / Cancel) whether to save it all the same; true to go on (also when no account
// starts after the date). The stored row `storedRow` (> 0) that keeps its day is asked about
// no more, only a new row (0) or a new date is.
bool confirmDateBeforeStart(const QDateTime& date, const QVector<qint64>& accounts, qint64 storedRow,
                            QWidget* parent);

// A row about to be stored: its day and the accounts it falls in (0: none).
struct DatedRow {
    QDate date;
    qint64 from = 0;
    qint64 to = 0;
};

// Before a batch of rows is stored: when some are dated before the start date of one of their
// accounts, asks once (Save / Cancel), naming how many rows fall before which account's start
// date; true to go on (also when none do).
bool confirmRowsBeforeStart(const QVector<DatedRow>& rows, QWidget* parent);

} // namespace Globals
