#pragma once

class QApplication;
class QWidget;

// Return and Enter press the push button or tool button that holds the keyboard focus, as
// Space does, in every window: Qt presses a focused button on Return only in a dialog, and
// there only an auto-default one, so a button reached by Tab in the main window or the about
// box did nothing. A dialog's default button still answers Return pressed anywhere else, and
// Return in a field or a list cell stays theirs.
namespace ButtonReturnKey {

// Installs the key handling on the application (once).
void install(QApplication* app);

// Within `area` (while `on`), Return on a focused button goes to the window's default button
// instead, as in a wizard, where Return always goes on: the buttons of a setup assistant's
// pages. Space still presses the focused button.
void leaveToDefaultButton(QWidget* area, bool on);

} // namespace ButtonReturnKey
