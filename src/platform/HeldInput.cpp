#include "platform/HeldInput.h"

#include "platform/MenuCommands.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <memory>

namespace HeldInput {
namespace {

int g_depth = 0;           // open scopes (user-interface thread only)
bool g_delivering = false; // the held keys are being handed on
const QEvent* g_own = nullptr; // the event being handed on now (passes the holder)
std::deque<std::unique_ptr<QKeyEvent>> g_keys; // held, in the order typed

bool isDroppedInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
        return true;
    default:
        return false;
    }
}

// Sees every event while a scope is open.
class Holder : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event == g_own || !watched->isWidgetType())
            return false;
        const QEvent::Type type = event->type();
        if (type == QEvent::ShortcutOverride) {
            // No menu shortcut now: the key is held like any other, and chooses its item when
            // it is handed on.
            event->accept();
            return true;
        }
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && event->spontaneous()) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            g_keys.push_back(std::make_unique<QKeyEvent>(type, key->key(), key->modifiers(), key->nativeScanCode(),
                                                         key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                                                         key->isAutoRepeat(), key->count()));
            return true;
        }
        return isDroppedInput(type);
    }
};

QPointer<Holder> g_holder;

// One key to the control that has the focus now (the active window when none has).
void deliver(QKeyEvent& key)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        return;
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key.type() == QEvent::KeyPress && (key.modifiers() & commands)) {
        // As the shortcut map does: a control that wants the key gets it, otherwise a menu
        // item whose shortcut it is.
        QKeyEvent asked(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                        ushort(key.count()));
        asked.ignore();
        g_own = &asked;
        QCoreApplication::sendEvent(target, &asked);
        g_own = nullptr;
        if (!asked.isAccepted() && MenuCommands::triggerShortcut(&key))
            return;
    }
    g_own = &key;
    QCoreApplication::sendEvent(target, &key);
    g_own = nullptr;
}

void deliverHeld()
{
    if (g_delivering || g_depth > 0)
        return; // handed on where the holding ends
    g_delivering = true;
    struct Done {
        ~Done() { g_delivering = false; }
    } done;
    while (!g_keys.empty()) {
        std::unique_ptr<QKeyEvent> key = std::move(g_keys.front());
        g_keys.pop_front();
        deliver(*key);
        if (g_depth > 0)
            break; // a key began another wait: the rest follow once it is over, after its own
    }
}

} // namespace

Scope::Scope()
{
    if (g_depth++ > 0 || !qApp)
        return;
    if (!g_holder)
        g_holder = new Holder(qApp);
    qApp->installEventFilter(g_holder);
}

Scope::~Scope()
{
    if (--g_depth > 0)
        return;
    if (g_holder)
        qApp->removeEventFilter(g_holder);
    // Once the work that waited has returned to the event loop.
    if (!g_keys.empty() && qApp)
        QTimer::singleShot(0, qApp, [] { deliverHeld(); });
}

bool isHolding() { return g_depth > 0; }

int pendingKeys() { return int(g_keys.size()); }

} // namespace HeldInput
