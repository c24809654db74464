/*
 * An application-wide event filter turns a plain Return or Enter press on the focused push button
 * or tool button into a click. install puts one filter on the application; leaveToDefaultButton
 * marks an area with a dynamic property, which the filter looks up through the button's parents at
 * each key press.
 */
#include "controls/ButtonReturnKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

const char* const kReturnToDefault = "returnGoesToDefaultButton";

// Whether the button lies in an area whose Return belongs to the window's default button.
bool leavesReturnToDefault(const QWidget* button)
{
    // The walk ends at the window without testing it, so the mark must be set on a widget inside
    // the window to count.
    for (const QWidget* w = button; w && !w->isWindow(); w = w->parentWidget())
        if (w->property(kReturnToDefault).toBool())
            return true;
    return false;
}

class ReturnOnFocusedButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the events of every object, and an unaccepted key press travels on to
        // the parent widgets; the focus test limits the handling to the button itself.
        if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, so that one is masked out; Ctrl+Return or
        // Shift+Return passes through.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button))
            || !button->isEnabled() || !button->isVisible() || leavesReturnToDefault(button))
            return false;
        // A held key presses the button once.
        if (!key->isAutoRepeat())
            button->click();
        // Repeats are consumed too, so a held key does not go on to the dialog's default button.
        return true;
    }
};

} // namespace

namespace ButtonReturnKey {

void install(QApplication* app)
{
    // The application owns the filter; the QPointer turns null when the filter is destroyed, so a
    // later application object can get a new one.
    static QPointer<QObject> installed;
    if (!app || installed)
        return;
    installed = new ReturnOnFocusedButton(app);
    app->installEventFilter(installed);
}

void leaveToDefaultButton(QWidget* area, bool on)
{
    if (area)
        area->setProperty(kReturnToDefault, on);
}

} // namespace ButtonReturnKey
