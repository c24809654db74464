#pragma once
class QWidget;

// The small notice that says a save waits for the company file while another program holds
// it: shown over the front window as soon as the first try finds the file in use, gone when
// the wait is over. It asks nothing and takes neither the focus nor the mouse, so the keys
// typed meanwhile stay with the window (they are held and go on once the wait is over).
namespace LockWaitNotice {

// Has every wait of a group of writes on the user-interface thread shown and hidden the
// notice (QuillmarkApp does it at start-up); remove() undoes it and deletes the notice.
void install();
void remove();

// The notice while it is shown, else nullptr (object name "lockWaitNotice").
QWidget* shown();

} // namespace LockWaitNotice
