/*
 * Puts a day counted from today into a line edit and moves it along when the calendar day changes,
 * while the text is still the one put there. The state lives in dynamic properties on the field:
 * propose writes them and registers the day-change listener, and follow reads them at each change.
 * An optional wrapper around the text change lets the window stay clean.
 */
#include "controls/TodayField.h"

#include "model/ValueText.h"
#include "platform/CalendarDay.h"

#include <QDate>
#include <QLineEdit>
#include <QPointer>

namespace {

// The day the field proposes (invalid once it no longer follows the calendar), the offset
// from today, and whether the field already listens for the day's turn.
const char* const kProposedDay = "todayFieldProposedDay";
const char* const kDaysAhead = "todayFieldDaysAhead";
const char* const kFollows = "todayFieldFollows";

void follow(QLineEdit* field, const TodayField::Quietly& quietly)
{
    const QDate proposed = field->property(kProposedDay).toDate();
    if (!proposed.isValid())
        return;
    const QDate day = CalendarDay::instance().shownDay().addDays(field->property(kDaysAhead).toInt());
    if (day == proposed)
        return;
    // Both tests are needed: isModified catches typing, and the comparison catches a setText by
    // the window, which clears that flag. The invalid day ends the following until propose is
    // called again.
    if (field->isModified() || field->text() != ValueText::formatDate(proposed)) {
        field->setProperty(kProposedDay, QDate()); // the user's date, or one the window put in
        return;
    }
    const auto change = [&] {
        const bool focused = field->hasFocus();
        const bool wholeSelected = field->selectedText() == field->text();
        field->setText(ValueText::formatDate(day));
        field->setModified(false);
        if (focused && wholeSelected)
            field->selectAll();
    };
    if (quietly)
        quietly(change);
    else
        change();
    field->setProperty(kProposedDay, day);
}

} // namespace

TodayField::Quietly TodayField::keepingClean(QObject* window, std::function<bool()> hasUnsavedWork,
                                             std::function<void()> markClean)
{
    return [guard = QPointer<QObject>(window), hasUnsavedWork = std::move(hasUnsavedWork),
            markClean = std::move(markClean)](const std::function<void()>& change) {
        // Asked before the change, because afterwards the new date itself could count as unsaved
        // work.
        const bool wasClean = guard && !hasUnsavedWork();
        change();
        if (guard && wasClean)
            markClean();
    };
}

void TodayField::propose(QLineEdit* field, int daysAhead, const Quietly& quietly)
{
    if (!field)
        return;
    const QDate day = CalendarDay::instance().check().addDays(daysAhead);
    field->setText(ValueText::formatDate(day));
    field->setModified(false);
    field->setProperty(kProposedDay, day);
    field->setProperty(kDaysAhead, daysAhead);
    // One listener per field: a later propose replaces day and offset, but the first quietly stays
    // in use.
    if (!field->property(kFollows).toBool()) {
        field->setProperty(kFollows, true);
        CalendarDay::onChange(field, [field, quietly] { follow(field, quietly); });
    }
}
