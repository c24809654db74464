#pragma once

class QDate;
class QString;
class QWidget;

// After a window refuses what was typed into a field (a date or an amount that does not
// read, a name that is no row of its list), the focus goes back to that field with its whole
// text selected, so that the next keys replace it.
namespace RefusedInput {

// Focuses the field (a line edit, an editable combo box's text, a spin box) and selects all
// of its text; other widgets only take the focus.
void focusField(QWidget* field);

// Tells why a typed date was refused, in the same words in every field: a date whose day or
// month does not exist ("2/30/2025") says so; a date whose year lies outside the years a date
// may have says so and names those years; any other text gets the window's own message.
void refuseDate(const QString& typed, const QString& unreadableMessage, const QString& unreadableExplanation,
                QWidget* parent);

// refuseDate for a date typed into a list's cell: text that is no date is "cannot be read",
// with `example` shown as a date to type.
void refuseCellDate(const QString& typed, const QDate& example, QWidget* parent);

// Tells why a typed check number was refused: it is negative, or it is no whole number.
void refuseCheckNumber(const QString& typed, bool negative, QWidget* parent);

// A typed exchange rate outside ValueRanges::rateInRange: the message names the limits.
void refuseRate(const QString& explanation, QWidget* parent);

} // namespace RefusedInput
