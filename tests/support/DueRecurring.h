#pragma once
// A recurring item due once, created from the main window as a user creates it.
#include <QDate>
#include <QString>

class MainWindow;

namespace DueRecurring {

// Stores a recurring item of `amount` from `from` to `to` that is due once, on `date` (every
// ten years, the last time ten years before), then creates it from the main window's review
// button and the reminder's Create. Fails the running test when a step does not come.
void createOnce(MainWindow* w, qint64 from, qint64 to, double amount, const QDate& date, const QString& memo);

} // namespace DueRecurring
