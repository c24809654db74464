#pragma once

class QWidget;

// A window or control that can hold typed work not yet stored (a register row being edited,
// a transaction window with changes). Before the open company file is left (File > Open, New
// Company, a document handed over by a second start) and before the program ends, each one
// on screen is asked to settle its work.
class UnsavedWork {
public:
    virtual ~UnsavedWork() = default;
    // Settles typed work: asks Save / Don't Save / Cancel (or saves, by the window's own
    // rules). True when the program may go on (the work was stored or dropped, or there was
    // none); false to stop what was asked, with everything typed kept.
    virtual bool settleUnsavedWork() = 0;

    // Asks every window and control on screen that holds unsaved work, front window first;
    // false as soon as one answers Cancel (or its save fails).
    static bool settleAll();
    // The same for one window on screen (before it is hidden or shows something else): the
    // window itself and its controls on screen.
    static bool settleWindow(QWidget* window);
};
