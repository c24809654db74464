#pragma once

class QButtonGroup;

// A set of radio buttons is one stop of Tab and Shift+Tab, and that stop is its checked
// button (the first one while none is checked): Space there changes nothing, and the arrow
// keys move the choice within the set. Qt itself only keeps the button focused last as the
// stop, so Tab entering a set for the first time would land on its first button, checked or not.
namespace RadioTabStop {

// Keeps `group`'s Tab stop on its checked button from now on, whichever way the check moves.
// Called again (after a button was added), it places the stop anew.
void follow(QButtonGroup* group);

} // namespace RadioTabStop
