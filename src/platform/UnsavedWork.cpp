/*
 * Finds the widgets that implement UnsavedWork by casting a window and its descendants, and lets
 * the visible ones settle in turn; the first refusal ends the walk with false.
 */
#include "platform/UnsavedWork.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

bool UnsavedWork::settleWindow(QWidget* window)
{
    if (!window || !window->isVisible())
        return true;
    const QPointer<QWidget> guard(window);
    QList<QWidget*> candidates{window};
    candidates += window->findChildren<QWidget*>();
    for (QWidget* w : candidates) {
        auto* work = dynamic_cast<UnsavedWork*>(w);
        if (work && w->isVisible() && !work->settleUnsavedWork())
            return false;
        if (!guard)
            break; // the window went while it settled
    }
    return true;
}

bool UnsavedWork::settleAll()
{
    // The front window first, then the others in the order the system keeps them.
    QList<QPointer<QWidget>> windows;
    if (QWidget* front = QApplication::activeWindow())
        windows.append(front);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != QApplication::activeWindow())
            windows.append(w);
    // Settling one window can destroy others, so the list holds QPointers and a window gone by its
    // turn is passed over.
    for (const QPointer<QWidget>& window : windows) {
        if (window && !settleWindow(window.data()))
            return false;
    }
    return true;
}
