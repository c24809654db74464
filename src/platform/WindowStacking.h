#pragma once

class QWidget;

// Bringing a window the user asked for to the front, where it takes keys and clicks.
namespace WindowStacking {

// While a modal window runs (the setup assistant, a modal dialog), a window shown without
// a parent opens behind it and stays blocked until it closes. A window opened then becomes
// a window-modal child of the running modal window instead, on top of it; once no modal
// window runs, a window made so earlier is a plain window again the next time it is shown.
// Shows the window, raises it and activates it.
void showInFront(QWidget* window);

// The window `window` is attached to for being shown in front, or nullptr when no modal
// window blocks it (showInFront shows it as it is then).
QWidget* blockingModal(const QWidget* window);

} // namespace WindowStacking
