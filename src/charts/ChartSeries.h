#pragma once
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

namespace CurrencyRates {
class Snapshot;
}

// The series of a chart, window-free: for one income or expense account, a group of them,
// or taxable expenses against taxable income, every transaction row of those accounts
// (converted into the default currency and signed by the direction of the money) and their
// historical figures, summed into month, fiscal-quarter, fiscal-year or calendar-year
// buckets, with the value range, the axis step and the number of columns. The chart worker
// runs load(); the chart canvas draws what it gives.
namespace ChartSeries {

// The group words of a chart choice; any other choice is an account ID.
inline const QString ExpenseVsIncome = QStringLiteral("expensevsincome");

// Display modes.
enum Mode : qint64 {
    MonthYearToYear = 0,
    MonthContinuous = 1,
    QuarterYearToYear = 2,
    QuarterContinuous = 3,
    FiscalYear = 4,
    CalendarYear = 5,
};

// What a chart holds: the choice it was computed for and what the computation gave. The
// canvas hands its own copy to the worker before a load and takes the worker's back after it.
struct ChartData {
    QVector<double> firstAmounts, secondAmounts, netAmounts;
    QVector<QString> firstKeys, secondKeys, netKeys;
    double maxAmount = 0.0;
    double minAmount = 0.0;
    QVariant chartChoice;        // a group word (text) or an account ID (integer)
    qint64 chartAccountType = 0;       // 4 expense group, 3 income group, -2 expensevsincome, else the account's type
    QDateTime oldestDate, newestDate; // clock fields, no time zone; invalid: none
    qint64 axisStep = 0;
    qint64 columnCount = 0;
    qint64 displayMode = 0;
    int keysFiscalStartMonth = 1;     // month of the fiscal-year start the keys were made with
    qint64 unreadableLeftOut = 0;     // rows of the charted accounts whose date does not read
};

// The interval key of the month (year, month) in `mode`; empty for a mode outside 0 to 5.
// Fiscal years are named by the calendar year in which they start.
QString keyFor(int year, int month, qint64 mode, int fiscalStartMonth);

// Widens [min, max] to whole multiples of the axis step chosen from the top and sets the
// step. Both end equal only when both are 0, which becomes 0 to 100000.
void fitValueRange(double& min, double& max, qint64& scale);
// Sets `columns` from the date range in `mode` (a range inside one month first widened to
// January 1 to December 1 of its year); nothing changes while a date is missing.
void countColumns(QDateTime& oldest, QDateTime& newest, qint64 mode, int fiscalStartMonth, qint64& columns);

// The account type a chart choice is drawn with: 4, 3, -2 for the group words; otherwise
// the type of the account whose ID the choice holds (0 when there is none).
qint64 accountTypeFor(const QVariant& choice);

// How a load ended.
enum class Outcome {
    Done,        // the series are complete
    Cancelled,   // stopped on request: nothing to hand over
    RolledBack,  // a transaction was rolled back while the rows were read: load again
    Failed,      // a read failed: `error` holds the database's message
    Busy,        // another program's lock refused a read: load again once the file is free
};

struct LoadInput {
    int fiscalStartMonth = 1;      // month of FiscalYearStartDate
    int historicalDataMode = 0;    // company setting HistoricalDataMode
    QDateTime now;                 // dates historical figures of an unknown form... see load()
};

// Reads the input the worker needs from the company file (on the user-interface thread).
LoadInput readInput();

// Computes `data` for its chartChoice, chartAccountType and displayMode: the first pass into
// series a (and, for expensevsincome, the second pass into series b and the net series c),
// the range, the step and the column count. Reads every transaction row of the charted
// accounts in one unsorted pass and their historical figures in one query. `stop` is asked
// now and then; when it answers true the load ends Cancelled. Never throws.
Outcome load(ChartData& data, const LoadInput& input, const CurrencyRates::Snapshot& currencies,
             const std::function<bool()>& stop, QString& error);

} // namespace ChartSeries
