#pragma once
#include <QDateTime>
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace SQLite {
class Statement;
}

// Fiscal-year numbering of the company file. A fiscal year runs from the month and day of the
// company setting FiscalYearStartDate (January 1 when unset) to the day before the next such
// day, and is numbered by the calendar year of its LAST day (with a July 1 start, July 1, 2024
// to June 30, 2025 is 2025). Transactions.FiscalYear carries that number, the table
// FiscalYears lists the years in use and Accounts.YearStartBalances holds each balance-
// carrying account's opening balance per year.
namespace FiscalYearSplit {

// The fiscal year the user views: > 0 limits transaction lists to that year; 0 (none chosen)
// and -1 ("All Time") show every year. Read and written directly (the preferences keep it);
// this module reads and writes it through std::atomic_ref, since workers read it too.
inline qint64 selectedFiscalYear = 0;

// Number of the fiscal year containing the calendar day of `date`; 0 for an invalid date.
// Reads FiscalYearStartDate on every call.
qint64 fiscalYearForDate(const QDateTime& date);
qint64 fiscalYearForDate(const QDate& date);

// Renumbers Transactions.FiscalYear of every dated transaction. Reads only ID and DateCreated.
// One group of writes (joins the caller's group when one is open). Returns false on failure,
// after rolling back; the failure is reported through Db's error sink when `report`.
bool assignFiscalYears(bool report = true);

// Rebuilds FiscalYears from the distinct fiscal years of the transactions plus the current
// fiscal year, then the year-start balances of every account (updateAllYearStartBalances).
// With makeCurrentSelected, the current fiscal year becomes selectedFiscalYear (only
// when the rebuild succeeded). One group of writes; false on failure (rolled back, reported
// when `report`).
bool splitFiscalYears(bool makeCurrentSelected, bool report = true);

// Recomputes YearStartBalances and CurrentBalance of every account that is neither income (3)
// nor expense (4), by the rules of AccountInfo::calculateBalance with period 0 and fiscal
// year -2 (same figures), in one pass over the transactions. One group of writes.
bool updateAllYearStartBalances(bool report = true);

// Transactions whose FiscalYear is missing or is not the fiscal year of their date (rows
// another program wrote), as a pass read them, each with the year of its date.
struct RowYears {
    struct Row {
        qint64 id = 0;
        qint64 year = 0;
        // DateCreated as it was read (SQLite's storage class and value; a text or BLOB lies in
        // `dates`): the row gets its year only while its date is still this one.
        int storage = 0;
        qint64 integer = 0;
        double real = 0;
        quint32 offset = 0;
        quint32 length = 0;
    };
    std::vector<Row> rows;
    std::string dates;
    // The fiscal years of every row whose date reads, each once (the year list must hold them).
    QVector<qint64> years;
    // The fiscal-year start the years were found by.
    int startMonth = 1;
    int startDay = 1;
    bool isEmpty() const { return rows.empty(); }
};

// The same figures in two steps, so a worker reads outside the write lock and stores in one
// short group: Compute reads (no write; `stop`, when given, is asked now and then and ends
// the read early with `stopped` set), Store writes them inside the caller's group (throws
// SQLite::Exception on failure) and returns the number of rows changed.
struct YearStartBalanceSet {
    struct Account {
        qint64 id = 0;
        QString yearStartText; // YearStartBalances
        double total = 0;      // CurrentBalance
    };
    std::vector<Account> accounts;
    bool stopped = false;
    // With RowYearRule::OfDates: the rows the figures counted in another year than the one
    // stored with them (storeRowYears gives them that year).
    RowYears rowYears;
};
// Which fiscal year a row counts in: the one stored with it, or that of its date (a row whose
// date does not read keeps its stored year either way).
enum class RowYearRule { AsStored, OfDates };
YearStartBalanceSet computeAllYearStartBalances(const std::function<bool()>& stop = {});
// The same figures for the named accounts only, of any type (income and expense accounts
// count every row, as their balance has no start date), with the rules of
// AccountInfo::calculateBalance with period 0 and fiscal year -2. With RowYearRule::OfDates
// every transaction is looked at (in the same pass), and the rows whose stored year is missing
// or wrong are counted in the year of their date and listed in the set's rowYears.
YearStartBalanceSet computeYearStartBalances(const QVector<qint64>& accountIDs,
                                                       const std::function<bool()>& stop = {},
                                                       RowYearRule rule = RowYearRule::AsStored);
int storeYearStartBalances(const YearStartBalanceSet& set);
// Inside the caller's group (throws SQLite::Exception on failure): stores the years of
// `rows` as FiscalYear, each only while the row's date is still the one read. False, writing
// nothing, when the fiscal-year start is no longer the one they were found by (every row was
// numbered again meanwhile: the figures must be read again).
bool storeRowYears(const RowYears& rows);

// The whole renumbering as ONE group of writes: assignFiscalYears, then
// splitFiscalYears(true). Safe to run on a worker thread when report is false (the
// failure text is then given in *errorText / *errorCode for the user-interface thread to show).
// With a valid newFiscalStart, the company setting FiscalYearStartDate is stored first in the
// same group, so the new start and the numbers made from it are kept together or not at all.
bool renumberFiscalYears(bool report = true, QString* errorText = nullptr, int* errorCode = nullptr,
                         const QDateTime& newFiscalStart = QDateTime());

// Years of FiscalYears ascending, each once; with fill, every year from the first to the last
// (unfilled when they lie 100000 or more years apart: a damaged year is not spread out).
QVector<qint64> listFiscalYears(bool fill);

// Inside the caller's group of writes (throws SQLite::Exception on failure): adds to
// FiscalYears each of `years` it lacks (0 never). Returns the years added.
QVector<qint64> addListedYears(const QVector<qint64>& years);
// Lists the fiscal year of the clock's today when FiscalYears lacks it (one group of writes;
// false when the write failed, reported when `report`).
bool listCurrentFiscalYear(bool report = true);

// Highest year of FiscalYears; 0 when there is none.
qint64 maxFiscalYear();

// FiscalYear of the transaction with that ID; 0 when there is no such row or it is empty.
qint64 fiscalYearOfTransaction(qint64 transactionID);

// First day of fiscal year `year` at 00:00:00 and its last day at 23:59:59.
void fiscalYearDateRange(qint64 year, QDateTime& startDate, QDateTime& endDate);

// The opening balance of each listed year, found while an account's rows are added up in date
// order: a year opens with the total carried into its first row or into the first row of a
// later year, so every row of an earlier year counts in it, also a row of a year before the
// first listed one. A year no row reaches opens with the final total.
class YearOpenings {
public:
    explicit YearOpenings(const QVector<qint64>& years) : m_years(years), m_balances(years.size(), 0.0) {}
    // Before a row of fiscal year `rowYear` is added to `total`.
    void beforeRow(qint64 rowYear, double total)
    {
        while (m_next < m_years.size() && m_years[m_next] <= rowYear)
            m_balances[m_next++] = total;
    }
    // After the last row: the stored text of the openings (combinedYearStartBalanceText).
    QString finish(double total);

private:
    QVector<qint64> m_years;
    QVector<double> m_balances;
    qsizetype m_next = 0; // the first year whose opening is not known yet
};

// ---- year-start balance text: rows "<year><colSep><balance>" joined by "<rowsep>" -----------

// Resizes `balances` to the length of `years` (extra dropped, missing ones 0) and writes the
// text; balances are written so that they read back exactly, with '.' as decimal point.
QString combinedYearStartBalanceText(const QVector<qint64>& years, QVector<double>& balances);
// The balance stored for `year` (separators matched in any letter case); 0 when absent.
double yearStartBalanceFromText(const QString& text, qint64 year);

// ---- the viewed-year condition of transaction queries ------------------------------------
// The condition is a bound parameter: append `sql` to the WHERE clause of a Transactions
// query, prepare the statement, bind your own values, then call bind(statement). `sql` is
// empty (and bind() does nothing) when every year is viewed.
struct FiscalYearFilter {
    QString sql;      // " AND FiscalYear = :fiscalyear " or empty
    qint64 year = 0;  // the year bound
    bool isEmpty() const { return sql.isEmpty(); }
    void bind(SQLite::Statement& statement) const;
};
// For selectedFiscalYear (read once, so the text and the bound value agree).
FiscalYearFilter fiscalYearFilter();
FiscalYearFilter fiscalYearFilter(qint64 year);

// ---- the arithmetic underneath -------------------------------------------------------------
// Fiscal-year number of a calendar day for a start of month/day (a day the month lacks runs on
// into the next month).
qint64 fiscalYearOf(const QDate& day, int startMonth, int startDay);
// First and last day of fiscal year `year` for a start of month/day.
void fiscalYearDays(qint64 year, int startMonth, int startDay, QDate& first, QDate& last);

// A stored date text of the usual forms "yyyy-MM-dd HH:mm:ss" and "yyyy-MM-dd" as one number
// that orders as the text's bytes do (a bare date before every time of its day); -1 for any
// other text. unpackDateKey writes the text back into `out` (19 bytes room) and gives its length.
qint64 packedDateKey(const char* p, size_t n);
size_t unpackDateKey(qint64 key, char* out);

} // namespace FiscalYearSplit
