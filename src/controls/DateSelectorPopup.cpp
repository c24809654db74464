#include "controls/DateSelectorPopup.h"

#include "app/App.h"
#include "controls/SelectAllEditField.h"
#include "model/ValueText.h"
#include "model/FiscalDates.h"
#include "platform/CalendarDay.h"
#include "platform/Clock.h"

#include <QSignalBlocker>

namespace {

QDate sundayOnOrBefore(QDate d)
{
    while (d.dayOfWeek() != Qt::Sunday)
        d = d.addDays(-1);
    return d;
}

} // namespace

DateSelectorPopup::DateSelectorPopup(QWidget* parent)
    : LocalizedPopupMenu(parent)
{
    const QSignalBlocker quiet(this); // filling the rows writes nothing
    for (const QString& row : presetRows())
        addRow(row);
    setCurrentIndex(0);
    CalendarDay::onChange(this, [this] { followTheDay(); });
}

void DateSelectorPopup::followTheDay()
{
    // "All Dates" and "Custom" hold no day of their own; a field changed since the choice keeps
    // what it holds.
    if (currentIndex() < 2 || !boundFromField || !boundToField)
        return;
    if (boundFromField->text() != m_wroteFrom || boundToField->text() != m_wroteTo)
        return;
    onChange();
}

QStringList DateSelectorPopup::presetRows()
{
    return {QStringLiteral("All Dates"),
            QStringLiteral("Custom"),
            QStringLiteral("Today"),
            QStringLiteral("This Week"),
            QStringLiteral("This Month"),
            QStringLiteral("This Fiscal Quarter"),
            QStringLiteral("This Calendar Year"),
            QStringLiteral("This Tax Year to Date"),
            QStringLiteral("This Tax Year"),
            QStringLiteral("This Fiscal Year to Date"),
            QStringLiteral("This Fiscal Year"),
            QStringLiteral("Yesterday"),
            QStringLiteral("Last Week"),
            QStringLiteral("Last Month"),
            QStringLiteral("Last Fiscal Quarter"),
            QStringLiteral("Last Calendar Year"),
            QStringLiteral("Last Tax Year"),
            QStringLiteral("Last Fiscal Year")};
}

void DateSelectorPopup::bindDateFields(SelectAllEditField* from, SelectAllEditField* to)
{
    disconnect(m_fromWatch);
    disconnect(m_toWatch);
    boundFromField = from;
    boundToField = to;
    if (from)
        m_fromWatch = connect(from, &SelectAllEditField::keyReported, this, &DateSelectorPopup::fieldKeyTyped);
    if (to && to != from)
        m_toWatch = connect(to, &SelectAllEditField::keyReported, this, &DateSelectorPopup::fieldKeyTyped);
}

void DateSelectorPopup::fieldKeyTyped()
{
    // "Custom" keeps what the fields hold, so selecting it never touches the typed text.
    if (listIndex() != 1 && listCount() > 1)
        setListIndex(1);
}

void DateSelectorPopup::raiseChange()
{
    onChange(); // handled here; the window gets no Change
}

void DateSelectorPopup::onChange()
{
    if (localizing)
        return;
    const QDate today = Clock::instance().now().date();
    App().addToMethodTrail(QStringLiteral("00501-0029"));

    // A field not bound (yet) is skipped: the choice never fails half-way.
    auto writeFrom = [this](const QString& text) {
        if (boundFromField)
            boundFromField->setText(text);
    };
    auto writeTo = [this](const QString& text) {
        if (boundToField)
            boundToField->setText(text);
    };
    auto from = [&](const QDate& d) { writeFrom(ValueText::formatDate(d)); };
    auto to = [&](const QDate& d) { writeTo(ValueText::formatDate(d)); };
    // The routine giving the from date runs (and its date is written) before the one giving
    // the to date: each reads its company setting afresh.
    auto fromTo = [&](QDateTime (*start)(), QDateTime (*stop)()) {
        from(start().date());
        to(stop().date());
    };

    switch (currentIndex()) {
    case 0: // All Dates
        writeFrom(QString());
        writeTo(QString());
        break;
    case 1: // Custom: the fields keep what they hold
        break;
    case 2: // Today
        from(today);
        to(today);
        break;
    case 3: { // This Week
        const QDate sunday = sundayOnOrBefore(today);
        from(sunday);
        to(sunday.addDays(6));
        break;
    }
    case 4: // This Month
        from(QDate(today.year(), today.month(), 1));
        to(QDate(today.year(), today.month(), today.daysInMonth()));
        break;
    case 5:
        fromTo(&FiscalDates::thisFiscalQuarterStart, &FiscalDates::thisFiscalQuarterStop);
        break;
    case 6: // This Calendar Year
        from(QDate(today.year(), 1, 1));
        to(QDate(today.year(), 12, 31));
        break;
    case 7: // This Tax Year to Date
        from(FiscalDates::thisTaxYearStart().date());
        to(today);
        break;
    case 8:
        fromTo(&FiscalDates::thisTaxYearStart, &FiscalDates::thisTaxYearStop);
        break;
    case 9: // This Fiscal Year to Date
        from(FiscalDates::thisFiscalYearStart().date());
        to(today);
        break;
    case 10:
        fromTo(&FiscalDates::thisFiscalYearStart, &FiscalDates::thisFiscalYearStop);
        break;
    case 11: // Yesterday
        from(today.addDays(-1));
        to(today.addDays(-1));
        break;
    case 12: { // Last Week
        const QDate sunday = sundayOnOrBefore(today.addDays(-7));
        from(sunday);
        to(sunday.addDays(6));
        break;
    }
    case 13: { // Last Month
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        from(first);
        to(QDate(first.year(), first.month(), first.daysInMonth()));
        break;
    }
    case 14:
        fromTo(&FiscalDates::lastFiscalQuarterStart, &FiscalDates::lastFiscalQuarterStop);
        break;
    case 15: // Last Calendar Year
        from(QDate(today.year() - 1, 1, 1));
        to(QDate(today.year() - 1, 12, 31));
        break;
    case 16:
        fromTo(&FiscalDates::lastTaxYearStart, &FiscalDates::lastTaxYearStop);
        break;
    case 17:
        fromTo(&FiscalDates::lastFiscalYearStart, &FiscalDates::lastFiscalYearStop);
        break;
    default: // no row selected: the fields keep what they hold
        break;
    }
    m_wroteFrom = boundFromField ? boundFromField->text() : QString();
    m_wroteTo = boundToField ? boundToField->text() : QString();
}
