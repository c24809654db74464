#pragma once
#include <QDate>
#include <QDateTime>
#include <QtGlobal>

// Dates of the fiscal quarter, fiscal year and tax year that contain today, and of the ones
// before them, from the company settings FiscalYearStartDate and TaxYearStartDate (only their
// month and day count; an unset or unreadable setting means January 1). Every routine reads
// its setting afresh and takes today from Clock::instance(). Results are local dates at
// 00:00:00; a Stop routine returns the last day of its period at 00:00:00.
namespace FiscalDates {

QDateTime thisFiscalQuarterStart();
QDateTime thisFiscalQuarterStop();
QDateTime thisFiscalYearStart();
QDateTime thisFiscalYearStop();
QDateTime lastFiscalYearStart();
QDateTime lastFiscalYearStop();
QDateTime lastFiscalQuarterStart();
QDateTime lastFiscalQuarterStop();
QDateTime thisTaxYearStart();
QDateTime thisTaxYearStop();
QDateTime lastTaxYearStart();
QDateTime lastTaxYearStop();

// Sets year to the fiscal year containing `date`, named by the calendar year in which that
// fiscal year STARTS, and quarter to 1..4 (by months only). An invalid date leaves both as
// they were.
void fiscalQuarterAndYear(qint64& year, qint64& quarter, const QDateTime& date);

// ---- the arithmetic underneath, free of the company file --------------------------------

// Month and day of a year start. A day the month lacks runs on into the next month.
struct YearStartDay {
    int month = 1;
    int day = 1;
};

// Reads the month and day of a start setting ("FiscalYearStartDate" or "TaxYearStartDate");
// January 1 when the setting is unset, empty or unreadable, or no company file is open.
YearStartDay readYearStartSetting(const char* settingName);

// Calendar date with each field settable on its own, carrying values outside a field's
// range into the larger fields: month 13 is January of the next year, month 0 December of
// the year before, day 0 the last day of the month before, and a day the month lacks runs on
// into the next month (February 29 of a common year is March 1). Qt's addMonths clamps
// instead, which gives other quarter and year boundaries.
QDate dateRollingOver(int year, int month, int day);
QDate withYearRolled(const QDate& d, int year);
QDate withMonthRolled(const QDate& d, int month);
QDate withDayRolled(const QDate& d, int day);

// Start of the year (fiscal or tax) that contains `today`, for the given start day.
QDate yearStartContaining(const YearStartDay& start, const QDate& today);

struct Periods {
    QDate thisQuarterStart, thisQuarterStop, lastQuarterStart, lastQuarterStop;
    QDate thisYearStart, thisYearStop, lastYearStart, lastYearStop;
};
// All the period dates for a start day and a day taken as today.
Periods computePeriods(const YearStartDay& start, const QDate& today);

// Fiscal year (named by the year it starts in) and quarter of the month `month` of `year`.
void quarterAndYearFor(int startMonth, int year, int month, qint64& outYear, qint64& outQuarter);

} // namespace FiscalDates
