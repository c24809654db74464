#pragma once
#include <QDateTime>
#include <QVector>

class QWidget;

namespace Globals {

// Globals::ConfirmDateBeforeStart for a row being saved: the stored row `storedRow` (> 0)
// that keeps its day is asked about no more, only a new row or a new date is.
bool ConfirmDateBeforeStart(const QDateTime& date, const QVector<qint64>& accounts, qint64 storedRow,
                            QWidget* parent);

} // namespace Globals
