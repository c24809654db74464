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

QDate SetFields(int year, int month, int day)
{
    // Months first (they carry into years), then the day counted from the first of that month,
    // so day 0 is the last day of the month before and day 31 of April is May 1.
    const int m0 = month - 1;
    const int carry = floorDiv(m0, 12);
    year += carry;
    month = m0 - carry * 12 + 1;
    return QDate(year, month, 1).addDays(day - 1);
}

QDate WithYear(const QDate& d, int year) { return SetFields(year, d.month(), d.day()); }
QDate WithMonth(const QDate& d, int month) { return SetFields(d.year(), month, d.day()); }
QDate WithDay(const QDate& d, int day) { return SetFields(d.year(), d.month(), day); }

YearStartDay ReadYearStartSetting(const char* settingName)
{
    YearStartDay start;
    if (!Db::isOpen())
        return start;
    const QVariant v = Globals::GetCompanySetting(QString::fromLatin1(settingName), QStringLiteral("date"), 0);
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

QDate YearStartContaining(const YearStartDay& start, const QDate& today)
{
    // The stored month and day in today's year (at once, so a stored day 29-31 does not
    // depend on the length of today's month), a year earlier when that is still ahead.
    QDate candidate = SetFields(today.year(), start.month, start.day);
    if (candidate > today)
        candidate = WithYear(candidate, candidate.year() - 1);
    return candidate;
}

Periods ComputePeriods(const YearStartDay& start, const QDate& today)
{
    Periods p;
    const QDate y = YearStartContaining(start, today);
    p.thisYearStart = y;
    p.thisYearStop = WithDay(WithYear(y, y.year() + 1), WithYear(y, y.year() + 1).day() - 1);
    p.lastYearStart = WithYear(y, y.year() - 1);
    {
        const QDate a = WithYear(y, y.year() - 1);
        const QDate b = WithYear(a, a.year() + 1);
        p.lastYearStop = WithDay(b, b.day() - 1);
    }

    // Quarters step three months on the month field from the year start.
    QDate q = y;
    QDate e;
    for (int pass = 0; pass < 5; ++pass) {
        const QDate plus3 = WithMonth(q, q.month() + 3);
        e = WithDay(plus3, plus3.day() - 1);
        if (q <= today && today <= e)
            break;
        q = WithMonth(q, q.month() + 3);
    }
    p.thisQuarterStart = q;
    p.thisQuarterStop = e;
    const QDate lq = WithMonth(q, q.month() - 3);
    p.lastQuarterStart = lq;
    const QDate lqPlus3 = WithMonth(lq, lq.month() + 3);
    p.lastQuarterStop = WithDay(lqPlus3, lqPlus3.day() - 1);
    return p;
}

namespace {
Periods fiscal() { return ComputePeriods(ReadYearStartSetting("FiscalYearStartDate"), today()); }
Periods tax() { return ComputePeriods(ReadYearStartSetting("TaxYearStartDate"), today()); }
} // namespace

QDateTime ThisFiscalQuarterStart() { return midnight(fiscal().thisQuarterStart); }
QDateTime ThisFiscalQuarterStop() { return midnight(fiscal().thisQuarterStop); }
QDateTime ThisFiscalYearStart() { return midnight(fiscal().thisYearStart); }
QDateTime ThisFiscalYearStop() { return midnight(fiscal().thisYearStop); }
QDateTime LastFiscalYearStart() { return midnight(fiscal().lastYearStart); }
QDateTime LastFiscalYearStop() { return midnight(fiscal().lastYearStop); }
QDateTime LastFiscalQuarterStart() { return midnight(fiscal().lastQuarterStart); }
QDateTime LastFiscalQuarterStop() { return midnight(fiscal().lastQuarterStop); }
QDateTime ThisTaxYearStart() { return midnight(tax().thisYearStart); }
QDateTime ThisTaxYearStop() { return midnight(tax().thisYearStop); }
QDateTime LastTaxYearStart() { return midnight(tax().lastYearStart); }
QDateTime LastTaxYearStop() { return midnight(tax().lastYearStop); }

void QuarterAndYearFor(int startMonth, int year, int month, qint64& outYear, qint64& outQuarter)
{
    if (month >= startMonth) {
        outYear = year;
    } else {
        outYear = year - 1;
    }
    const int k = ((month - startMonth) % 12 + 12) % 12;
    outQuarter = k / 3 + 1;
}

void GetFiscalQuarterAndYear(qint64& year, qint64& quarter, const QDateTime& date)
{
    if (!date.isValid())
        return;
    const YearStartDay start = ReadYearStartSetting("FiscalYearStartDate");
    QuarterAndYearFor(start.month, date.date().year(), date.date().month(), year, quarter);
}

} // namespace FiscalDates
