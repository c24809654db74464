#include "model/FiscalDates.h"

#include "model/CompanySettings.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/LocalDays.h"

#include <QVariant>

namespace FiscalDates {

namespace {

int floorDiv(int a, int b) { return (a >= 0) ? a / b : -((-a + b - 1) / b); }

// The first moment of the day (00:00:00 unless the clocks skipped midnight that day).
QDateTime midnight(const QDate& d) { return LocalDays::start(d); }

QDate today() { return Clock::instance().today(); }

} // namespace

QDate dateRollingOver(int year, int month, int day)
{
    // Months first (they carry into years), then the day counted from the first of that month,
    // so day 0 is the last day of the month before and day 31 of April is May 1.
    const int m0 = month - 1;
    const int carry = floorDiv(m0, 12);
    year += carry;
    month = m0 - carry * 12 + 1;
    return QDate(year, month, 1).addDays(day - 1);
}

QDate withYearRolled(const QDate& d, int year) { return dateRollingOver(year, d.month(), d.day()); }
QDate withMonthRolled(const QDate& d, int month) { return dateRollingOver(d.year(), month, d.day()); }
QDate withDayRolled(const QDate& d, int day) { return dateRollingOver(d.year(), d.month(), day); }

YearStartDay readYearStartSetting(const char* settingName)
{
    YearStartDay start;
    if (!Db::isOpen())
        return start;
    const QVariant v = Globals::readCompanySetting(QString::fromLatin1(settingName), QStringLiteral("date"), 0);
    QDate d;
    if (v.typeId() == QMetaType::QDateTime)
        d = v.toDateTime().date();
    else if (v.typeId() == QMetaType::QDate)
        d = v.toDate();
    if (d.isValid()) {
        start.month = d.month();
        start.day = d.day();
    }
    return start;
}

QDate yearStartContaining(const YearStartDay& start, const QDate& today)
{
    // The stored month and day in today's year (at once, so a stored day 29-31 does not
    // depend on the length of today's month), a year earlier when that is still ahead.
    QDate candidate = dateRollingOver(today.year(), start.month, start.day);
    if (candidate > today)
        candidate = withYearRolled(candidate, candidate.year() - 1);
    return candidate;
}

Periods computePeriods(const YearStartDay& start, const QDate& today)
{
    Periods p;
    const QDate y = yearStartContaining(start, today);
    p.thisYearStart = y;
    p.thisYearStop = withDayRolled(withYearRolled(y, y.year() + 1), withYearRolled(y, y.year() + 1).day() - 1);
    p.lastYearStart = withYearRolled(y, y.year() - 1);
    {
        const QDate a = withYearRolled(y, y.year() - 1);
        const QDate b = withYearRolled(a, a.year() + 1);
        p.lastYearStop = withDayRolled(b, b.day() - 1);
    }

    // Quarters step three months on the month field from the year start.
    QDate q = y;
    QDate e;
    for (int pass = 0; pass < 5; ++pass) {
        const QDate plus3 = withMonthRolled(q, q.month() + 3);
        e = withDayRolled(plus3, plus3.day() - 1);
        if (q <= today && today <= e)
            break;
        q = withMonthRolled(q, q.month() + 3);
    }
    p.thisQuarterStart = q;
    p.thisQuarterStop = e;
    const QDate lq = withMonthRolled(q, q.month() - 3);
    p.lastQuarterStart = lq;
    const QDate lqPlus3 = withMonthRolled(lq, lq.month() + 3);
    p.lastQuarterStop = withDayRolled(lqPlus3, lqPlus3.day() - 1);
    return p;
}

namespace {
Periods fiscal() { return computePeriods(readYearStartSetting("FiscalYearStartDate"), today()); }
Periods tax() { return computePeriods(readYearStartSetting("TaxYearStartDate"), today()); }
} // namespace

QDateTime thisFiscalQuarterStart() { return midnight(fiscal().thisQuarterStart); }
QDateTime thisFiscalQuarterStop() { return midnight(fiscal().thisQuarterStop); }
QDateTime thisFiscalYearStart() { return midnight(fiscal().thisYearStart); }
QDateTime thisFiscalYearStop() { return midnight(fiscal().thisYearStop); }
QDateTime lastFiscalYearStart() { return midnight(fiscal().lastYearStart); }
QDateTime lastFiscalYearStop() { return midnight(fiscal().lastYearStop); }
QDateTime lastFiscalQuarterStart() { return midnight(fiscal().lastQuarterStart); }
QDateTime lastFiscalQuarterStop() { return midnight(fiscal().lastQuarterStop); }
QDateTime thisTaxYearStart() { return midnight(tax().thisYearStart); }
QDateTime thisTaxYearStop() { return midnight(tax().thisYearStop); }
QDateTime lastTaxYearStart() { return midnight(tax().lastYearStart); }
QDateTime lastTaxYearStop() { return midnight(tax().lastYearStop); }

void quarterAndYearFor(int startMonth, int year, int month, qint64& outYear, qint64& outQuarter)
{
    if (month >= startMonth) {
        outYear = year;
    } else {
        outYear = year - 1;
    }
    const int k = ((month - startMonth) % 12 + 12) % 12;
    outQuarter = k / 3 + 1;
}

void fiscalQuarterAndYear(qint64& year, qint64& quarter, const QDateTime& date)
{
    if (!date.isValid())
        return;
    const YearStartDay start = readYearStartSetting("FiscalYearStartDate");
    quarterAndYearFor(start.month, date.date().year(), date.date().month(), year, quarter);
}

} // namespace FiscalDates
