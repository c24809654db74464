#pragma once
#include <QDateTime>
#include <QVector>

class QWidget;

namespace Globals {

// A row dated before the start date of one of the accounts does not count in its balance:
// asks (Save / Cancel) whether to save it all the same; true to go on (also when no account
// starts after the date). The stored row `storedRow` (> 0) that keeps its day is asked about
// no more, only a new row (0) or a new date is.
bool confirmDateBeforeStart(const QDateTime& date, const QVector<qint64>& accounts, qint64 storedRow,
                            QWidget* parent);

} // namespace Globals
