#include "platform/WindowStacking.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace WindowStacking {

namespace {
// Marks a window made a child of a modal window here, with the modality it had before.
constexpr const char* kAttached = "quillmarkAttachedModality";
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
        if (!window->property(kAttached).isValid())
            window->setProperty(kAttached, int(window->windowModality()));
        window->setParent(modal, flags);
        window->setWindowModality(Qt::WindowModal);
    } else if (const QVariant before = window->property(kAttached); before.isValid() && !window->isVisible()
               && !QApplication::activeModalWidget()) {
        // The modal window it was attached to has ended: a plain window again.
        window->setParent(nullptr, flags);
        window->setWindowModality(Qt::WindowModality(before.toInt()));
        window->setProperty(kAttached, QVariant());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace WindowStacking
