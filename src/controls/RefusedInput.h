#pragma once

class QWidget;

// After a window refuses what was typed into a field (a date or an amount that does not
// read, a name that is no row of its list), the focus goes back to that field with its whole
// text selected, so that the next keys replace it.
namespace RefusedInput {

// Focuses the field (a line edit, an editable combo box's text, a spin box) and selects all
// of its text; other widgets only take the focus.
void focusField(QWidget* field);

} // namespace RefusedInput
