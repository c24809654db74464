#pragma once

class QApplication;

// Return and Enter press the push button or tool button that holds the keyboard focus, as
// Space does, in every window: Qt presses a focused button on Return only in a dialog, and
// there only an auto-default one, so a button reached by Tab in the main window or the about
// box did nothing. A dialog's default button still answers Return pressed anywhere else, and
// Return in a field or a list cell stays theirs.
namespace ButtonReturnKey {

// Installs the key handling on the application (once).
void install(QApplication* app);

} // namespace ButtonReturnKey
