/*
 * Filters key presses for the whole application and swallows those that Alt would turn into typed
 * text. install() hangs one filter object on the application, and a true answer from
 * isStrayAltText() ends the delivery of that key.
 */
#include "controls/AltLetterKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

// Whether `event`, sent to `receiver`, is an Alt+key that would type its character.
bool isStrayAltText(const QObject* receiver, const QKeyEvent* event)
{
#ifdef Q_OS_MACOS
    // Option (Alt) types characters there.
    Q_UNUSED(receiver);
    Q_UNUSED(event);
    return false;
#else
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    const QString text = event->text();
    // Alt+F carries "f" and goes on to the checks below; Alt+Left carries no text and is
    // delivered.
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;
    // The filter also sees the key on its way to the window object, which passes it on to a
    // widget. Dropping it there would keep it from open menus too.
    if (!receiver || !receiver->isWidgetType())
        return false;
    if (qobject_cast<const QMenu*>(receiver) || qobject_cast<const QMenuBar*>(receiver))
        return false;
    return true;
#endif
}

class DropStrayAltText : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        return isStrayAltText(watched, static_cast<QKeyEvent*>(event));
    }
};

} // namespace

namespace AltLetterKeys {

void install(QApplication* app)
{
    // Turns null when the application deletes its child filter, so a later application object can
    // get one of its own.
    static QPointer<QObject> installed;
    if (!app || installed)
        return;
    installed = new DropStrayAltText(app);
    app->installEventFilter(installed);
}

} // namespace AltLetterKeys
