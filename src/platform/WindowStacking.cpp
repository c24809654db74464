#include "platform/WindowStacking.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace WindowStacking {

namespace {
// Marks a window made a child of a modal window here, with the modality it had before.
constexpr const char* kAttached = "quillmarkAttachedModality";
constexpr const char* kAttachedFlags = "quillmarkAttachedFlags";
} // namespace

QWidget* blockingModal(const QWidget* window)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !window || modal == window)
        return nullptr;
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (w == modal)
            return nullptr; // a window of the modal one: reachable as it is
    return modal;
}

void showInFront(QWidget* window)
{
    if (!window)
        return;
    const Qt::WindowFlags flags = window->windowFlags();
    if (QWidget* modal = blockingModal(window)) {
        if (window->isVisible())
            window->hide(); // modality changes only while hidden
        if (!window->property(kAttached).isValid()) {
            window->setProperty(kAttached, int(window->windowModality()));
            window->setProperty(kAttachedFlags, int(flags));
        }
        // A dialog-type window carries the transient-for hint to the window manager, which
        // then keeps it above the modal window whenever that one is clicked.
        window->setParent(modal, (flags & ~Qt::WindowType_Mask) | Qt::Dialog);
        window->setWindowModality(Qt::WindowModal);
    } else if (const QVariant before = window->property(kAttached); before.isValid() && !window->isVisible()
               && !QApplication::activeModalWidget()) {
        // The modal window it was attached to has ended: a plain window again.
        window->setParent(nullptr, Qt::WindowFlags(window->property(kAttachedFlags).toInt()));
        window->setWindowModality(Qt::WindowModality(before.toInt()));
        window->setProperty(kAttached, QVariant());
        window->setProperty(kAttachedFlags, QVariant());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace WindowStacking
