#include "platform/KeyRouter.h"

#include "platform/Beeper.h"
#include "platform/ConnectionLocks.h"
#include "platform/MenuCommands.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QWidget>

#ifdef QM_HAS_XCB
#include <QAbstractNativeEventFilter>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace {
KeyRouter* g_instance = nullptr;
const QEvent::Type deliveryEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type menuClosedEvent = QEvent::Type(QEvent::registerEventType()); // a menu closed
int g_keyTurns = 0;  // keys being handled on the user-interface thread
int g_holdDepth = 0; // open HoldScopes (user-interface thread)

// The keys a typist sends on to a question: text, Return, Escape and the keys that move in a
// field or between buttons. Each with the text its key event carries.
struct CatchableKey {
    QKeyCombination combination;
    QString text;
};

QList<CatchableKey> catchableKeys()
{
    QList<CatchableKey> keys;
    const auto add = [&keys](Qt::KeyboardModifiers modifiers, int key, const QString& text) {
        keys.append({QKeyCombination(modifiers, Qt::Key(key)), text});
    };
    add(Qt::NoModifier, Qt::Key_Return, QStringLiteral("\r"));
    add(Qt::KeypadModifier, Qt::Key_Enter, QStringLiteral("\r"));
    add(Qt::NoModifier, Qt::Key_Escape, QString(QChar(27)));
    add(Qt::NoModifier, Qt::Key_Tab, QStringLiteral("\t"));
    add(Qt::ShiftModifier, Qt::Key_Backtab, QString());
    add(Qt::NoModifier, Qt::Key_Backspace, QStringLiteral("\b"));
    add(Qt::NoModifier, Qt::Key_Delete, QString(QChar(127)));
    for (const int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End})
        add(Qt::NoModifier, key, QString());
    for (int key = Qt::Key_Space; key <= Qt::Key_AsciiTilde; ++key) {
        const QChar c(key);
        if (c.isLetter()) {
            add(Qt::NoModifier, key, QString(c.toLower()));
            add(Qt::ShiftModifier, key, QString(c));
        } else if (c.isDigit() || key == Qt::Key_Space) {
            add(Qt::NoModifier, key, QString(c));
        } else {
            // A symbol: typed with or without Shift, depending on the keyboard.
            add(Qt::NoModifier, key, QString(c));
            add(Qt::ShiftModifier, key, QString(c));
        }
    }
    return keys;
}

// The visible modal window of the program that blocks `window`, if any: Qt delivers no input
// to a window blocked so, and neither does the router.
QWidget* blockingModal(const QWidget* window)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!window || !modal || !modal->isVisible() || modal == window || modal->isAncestorOf(window))
        return nullptr;
    if (modal->windowModality() == Qt::WindowModal)
        return window->isAncestorOf(modal) ? modal : nullptr;
    return modal;
}

// `window`, or the modal window that blocks it: the window in front of it.
QWidget* unblocked(QWidget* window)
{
    QWidget* modal = blockingModal(window);
    return modal ? modal->window() : window;
}

#ifdef QM_HAS_XCB
xcb_connection_t* x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The program's top-level window that is the X window `id`, if any.
const QWidget* ownWindow(xcb_window_t id)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows)
        if (window->windowHandle() && xcb_window_t(window->windowHandle()->winId()) == id)
            return window;
    return nullptr;
}

// Whether the X server's keyboard focus is on a window of the program, by the focus changes it
// reported last (Qt's own account lags behind when the focus leaves the program: it waits for a
// while for the focus to come back to another of its windows).
bool g_xFocusOnProgram = false;

// Keys the X server sent to a window of the program that has closed since, or to one that a
// modal window opened since blocks (the window system has not made the modal window the focus
// yet): Qt delivers none of them, so they go on as keys of the window that takes the keys now,
// where the router hands them on in their order.
class ClosedWindowKeys : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) {
            // Changes within one window, and the focus of a grab, leave it where it is.
            const auto* change = reinterpret_cast<const xcb_focus_in_event_t*>(event);
            if (change->mode != XCB_NOTIFY_MODE_GRAB && change->mode != XCB_NOTIFY_MODE_UNGRAB
                && change->detail != XCB_NOTIFY_DETAIL_POINTER
                && !(type == XCB_FOCUS_OUT && change->detail == XCB_NOTIFY_DETAIL_INFERIOR))
                g_xFocusOnProgram = type == XCB_FOCUS_IN;
            return false;
        }
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        const QWidget* window = ownWindow(key->event);
        if (window && window->isVisible() && !blockingModal(window))
            return false; // a window on screen: Qt delivers the key as it is
        // A window hidden, already gone with its widget, or blocked by a modal window that the
        // window system has not made the active one yet (Qt drops a key sent there).
        KeyRouter* router = KeyRouter::instance();
        QWidget* to = router ? router->windowForKeysOfClosedWindow() : nullptr;
        if (to && to->windowHandle()) {
            key->event = xcb_window_t(to->windowHandle()->winId());
            key->child = XCB_NONE;
        }
        return false;
    }
};

// Gives the window system's keyboard focus to `window` at once. Asking the window manager to
// activate it takes a round trip through another program (longer on a busy machine), and a
// window that closes leaves the keyboard focus with no window of the program meanwhile: keys
// typed then would reach nothing. On X11 the program sets the focus itself, ahead of any later
// key; the window manager's activation follows.
void moveInputFocus(QWidget* window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window->isVisible() || window->isMinimized() || !window->windowHandle())
        return;
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window->windowHandle()->winId()),
                        XCB_CURRENT_TIME);
    xcb_flush(connection);
}

#else
void moveInputFocus(QWidget*) {}
#endif

bool isKeyEvent(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

// Input dropped while a HoldScope is open.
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

// A window the user works in: not a menu, tooltip or splash, and one that takes the focus.
bool takesKeys(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    return (type == Qt::Window || type == Qt::Dialog) && !window->testAttribute(Qt::WA_ShowWithoutActivating)
           && !(window->windowFlags() & Qt::WindowDoesNotAcceptFocus) && !window->testAttribute(Qt::WA_DontShowOnScreen);
}

// The control that takes a window's keys when none has the focus yet: the first one Tab
// reaches, as the window system's activation would choose it.
QWidget* firstFocusable(QWidget* window)
{
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (w->window() == window && w->isVisibleTo(window) && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            return w;
    }
    return nullptr;
}

int loopLevel() { return QThread::currentThread()->loopLevel(); }

// Whether the window system gives the keyboard to a window of the program. A window closing
// while the user works in another program gives the focus to no window of the program: its
// keys are that program's.
bool hasKeyboard()
{
#ifdef QM_HAS_XCB
    if (x11Connection())
        return g_xFocusOnProgram;
#endif
    return QGuiApplication::focusWindow() != nullptr;
}

// Qt moves the focus inside a window that is not the active one without telling the controls:
// no focus-out for the one left, no focus-in for the one reached. A date field reached by Tab
// would not select its text (the typed date would be added to the one shown), a field left
// would not finish its edit. While the window in front is not yet the active one, the controls
// a key moved the focus between are told as the active window tells them.
void tellFocusMoved(QWidget* window, QWidget* from, int key)
{
    if (!window->isVisible() || window->isActiveWindow())
        return; // the active window told them itself
    QWidget* to = window->focusWidget();
    if (to == from)
        return;
    const Qt::FocusReason reason = key == Qt::Key_Tab       ? Qt::TabFocusReason
                                   : key == Qt::Key_Backtab ? Qt::BacktabFocusReason
                                                            : Qt::OtherFocusReason;
    const QPointer<QWidget> reached(to);
    if (from && from->window() == window) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(from, &out);
    }
    if (reached && reached->isVisible() && window->focusWidget() == reached) {
        QFocusEvent in(QEvent::FocusIn, reason);
        QApplication::sendEvent(reached, &in);
    }
}

// A key's handling begins and ends; while one is under way the shared connection is the window's.
void beginKeyTurn()
{
    if (g_keyTurns++ == 0)
        ConnectionLocks::setWindowHandlesKey(true);
}

void endKeyTurn()
{
    if (--g_keyTurns == 0)
        ConnectionLocks::setWindowHandlesKey(false);
}

// Counts a key's handling that does not pass through the application's notify (a menu item
// chosen for a held key).
struct CountedKeyTurn {
    CountedKeyTurn() { beginKeyTurn(); }
    ~CountedKeyTurn() { endKeyTurn(); }
};
} // namespace

KeyRouter::KeyRouter() : QObject(qApp)
{
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    connect(m_settle, &QTimer::timeout, this, [this] { deliver(); });
}

KeyRouter::~KeyRouter()
{
    if (g_instance == this)
        g_instance = nullptr;
}

void KeyRouter::install()
{
    if (g_instance || !qApp)
        return;
    g_instance = new KeyRouter;
    qApp->installEventFilter(g_instance);
#ifdef QM_HAS_XCB
    if (x11Connection()) {
        static ClosedWindowKeys closedWindowKeys;
        qApp->installNativeEventFilter(&closedWindowKeys);
    }
#endif
}

QWidget* KeyRouter::windowForKeysOfClosedWindow() const
{
    if (QWidget* front = frontWindow())
        return front;
    // A modal window open now blocks every other: a key sent to another would be dropped.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal->window();
    if (m_handedBackTo && m_handedBackTo->isVisible())
        return unblocked(m_handedBackTo);
    QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible())
        return unblocked(active);
    return m_lastActive && m_lastActive->isVisible() ? unblocked(m_lastActive) : nullptr;
}

KeyRouter* KeyRouter::instance() { return g_instance; }

void KeyRouter::putFirstAmongFilters() { qApp->installEventFilter(this); }

// ---- scopes ---------------------------------------------------------------------------------

KeyRouter::KeyTurn::KeyTurn(const QObject* receiver, const QEvent* event) : m_event(event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride || type == QEvent::Shortcut) && qApp
        && receiver->thread() == qApp->thread()) {
        m_counted = true;
        beginKeyTurn();
    }
}

KeyRouter::KeyTurn::~KeyTurn()
{
    if (m_counted)
        endKeyTurn();
    // The next key event may be made at the same address.
    if (g_instance) {
        if (g_instance->m_notedPress == m_event)
            g_instance->m_notedPress = nullptr;
        g_instance->forgetPassedKey(m_event);
    }
}

void KeyRouter::forgetPassedKey(const QEvent* event)
{
    m_passedKeys.removeIf([event](const PassedKey& passed) { return passed.event == event; });
}

KeyRouter::HoldScope::HoldScope()
{
    if (g_holdDepth++ == 0 && g_instance)
        g_instance->putFirstAmongFilters(); // ahead of any filter installed since
}

KeyRouter::HoldScope::~HoldScope()
{
    // Once the work that waited has returned to the event loop.
    if (--g_holdDepth == 0 && g_instance && !g_instance->m_keys.isEmpty())
        g_instance->scheduleDelivery();
}

bool KeyRouter::isInHoldScope() { return g_holdDepth > 0; }

KeyRouter::ProgressScope::ProgressScope(QWidget* window) : m_window(window)
{
    if (g_instance && window) {
        g_instance->m_progressWindows.append(window);
        g_instance->putFirstAmongFilters();
    }
}

KeyRouter::ProgressScope::~ProgressScope()
{
    KeyRouter* self = g_instance;
    if (!self)
        return;
    self->m_progressWindows.removeIf([](const QPointer<QWidget>& w) { return !w; });
    if (m_window)
        self->m_progressWindows.removeOne(m_window);
    // The keys held for the window behind go on once the event loop runs again (where the
    // window has closed, if it closes now).
    if (!self->m_keys.isEmpty())
        self->scheduleDelivery();
}

bool KeyRouter::isProgressWindow(const QWidget* window) const
{
    return window && window->isVisible() && m_progressWindows.contains(window);
}

bool KeyRouter::progressInFront() const { return !m_progressWindows.isEmpty() && isProgressWindow(keyWindow()); }

// ---- questions ------------------------------------------------------------------------------

void KeyRouter::expectQuestion(Asking asking)
{
    KeyRouter* self = g_instance;
    if (!self)
        return;
    Question question;
    question.asking = asking;
    question.takesKeys = asking == Asking::FlowQuestion;
    self->m_questions.append(question);
    // Keys typed before a message shows are none of its business, nor of what it reports on.
    if (asking == Asking::Message)
        self->dropHeldKeys(self->m_questions.last());
    self->putFirstAmongFilters();
}

void KeyRouter::questionAnswered()
{
    KeyRouter* self = g_instance;
    if (!self || self->m_questions.isEmpty())
        return;
    self->m_questions.removeLast();
    if (!self->m_keys.isEmpty())
        self->scheduleDelivery();
}

KeyRouter::Question* KeyRouter::pendingQuestion()
{
    if (m_questions.isEmpty() || m_questions.last().shown)
        return nullptr;
    return &m_questions.last();
}

KeyRouter::Question* KeyRouter::refusingMessage()
{
    if (m_questions.isEmpty())
        return nullptr;
    Question& q = m_questions.last();
    return q.asking == Asking::Message && !q.takesKeys ? &q : nullptr;
}

void KeyRouter::dropHeldKeys(Question& message)
{
    if (m_keys.isEmpty())
        return;
    m_keys.clear();
    if (!std::exchange(message.beeped, true))
        Beeper::beep();
}

void KeyRouter::deleteWhenHandedOver(QWidget* window)
{
    if (!window)
        return;
    if (g_instance && g_instance->isHolding()) {
        g_instance->m_windowsToDelete.append(window);
        g_instance->scheduleDelivery();
        return;
    }
    window->deleteLater();
}

bool KeyRouter::isHolding() const
{
    return !m_keys.isEmpty() || g_holdDepth > 0 || isSettling()
           || (!m_questions.isEmpty() && !m_questions.last().shown);
}

bool KeyRouter::waitsForReader() const
{
    if (m_questions.isEmpty())
        return false;
    const Question& q = m_questions.last();
    return q.asking == Asking::Message && !q.takesKeys;
}

bool KeyRouter::isSettling() const { return m_settleLevel > 0 && loopLevel() >= m_settleLevel; }

// ---- events ---------------------------------------------------------------------------------

bool KeyRouter::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    // Back in an event loop below the one a window its opener waited for closed in: the opener
    // has acted.
    if (m_settleLevel > 0 && loopLevel() < m_settleLevel)
        m_settleLevel = 0;
    auto* widget = static_cast<QWidget*>(watched);
    const QEvent::Type type = event->type();
    if (isKeyEvent(type))
        return onKey(widget, event);
    if (g_holdDepth > 0 && isDroppedInput(type))
        return true;
    switch (type) {
    case QEvent::Show:
        if (widget->isWindow() && !event->spontaneous())
            onWindowShown(widget);
        break;
    case QEvent::ShowToParent:
        // Sent once the window's own show handling is done (which may choose its first control).
        // A window shown with no control of its focus yet gets one now, as activation would
        // give it: the window system may send it keys before the program has made it the active
        // one, and Qt hands such a key to the window's focus control, else to the window itself,
        // which drops it.
        if (widget->isWindow() && takesKeys(widget)) {
            if (QWidget* focus = widget->focusWidget(); !focus || !focus->isVisibleTo(widget)) {
                if (QWidget* first = firstFocusable(widget))
                    first->setFocus(Qt::ActiveWindowFocusReason);
            }
        }
        break;
    case QEvent::Hide:
        if (qobject_cast<QMenu*>(widget) && !std::exchange(m_menuClosed, true))
            QCoreApplication::postEvent(this, new QEvent(menuClosedEvent)); // ahead of the next key
        if (widget->isWindow() && !event->spontaneous())
            onWindowHidden(widget);
        break;
    case QEvent::WindowActivate:
        if (widget->isWindow())
            onWindowActivated(widget);
        break;
    case QEvent::Close:
        if (widget->isWindow())
            onWindowClosing(widget);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (event->spontaneous())
            onClick(widget);
        break;
    default:
        break;
    }
    return false;
}

// The window in front by the program's account while the window system has not caught up.
QWidget* KeyRouter::frontWindow() const
{
    return m_front && m_front->isVisible() ? unblocked(m_front) : nullptr;
}

// Whether a key that reached `window` is the router's to hand on, rather than Qt's to deliver
// where it is. `typed`: the key comes from the keyboard, not from a control passing on a key
// it was given (a list open over a field gives the field the keys it does not take).
bool KeyRouter::routesKeyFor(const QWidget* window, bool typed) const
{
    if (g_holdDepth > 0)
        return true;
    if (!window->isVisible()) {
        // A window closed while in front: the key goes where the keys went on. Keys sent to a
        // window never shown are none of the router's.
        for (const QPointer<QWidget>& closed : m_closedWindows)
            if (closed == window)
                return true;
        return false;
    }
    // A window that a modal window blocks takes no key: the modal window is in front.
    if (blockingModal(window))
        return true;
    if (!m_keys.isEmpty() || isSettling() || (!m_questions.isEmpty() && !m_questions.last().shown))
        return true;
    if (progressInFront() && window->windowType() != Qt::Popup)
        return true;
    if (!m_questions.isEmpty() && m_questions.last().asking == Asking::Message && !m_questions.last().takesKeys)
        return true;
    if (window->windowType() == Qt::Popup)
        return false; // a list or menu open over the window in front
    // Every key while the window system has not yet made the window in front the active one:
    // Qt gives a window that is not active its keys without its shortcuts (Ctrl+N would type an
    // "n") and moves the focus in it without telling the controls (see tellFocusMoved).
    const QWidget* front = frontWindow();
    return front && (window != front || typed);
}

bool KeyRouter::onKey(QWidget* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (event == m_sending)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress && event->spontaneous() && !key->isAutoRepeat())
        notePress(event, key->timestamp());
    if (m_sending && !event->spontaneous()) {
        // Qt asks about shortcuts before a key that is sent on, and a control may pass the key
        // to another: part of handing it on.
        const auto* sending = static_cast<const QKeyEvent*>(m_sending);
        if (key->keyCombination() == sending->keyCombination()) {
            // The shortcuts that catch keys for a modal window not yet active must not take
            // the key handed on to it.
            if (type == QEvent::ShortcutOverride && !m_catchers.isEmpty()
                && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
                event->accept();
            return false;
        }
    }
    // A key for the menu bar once its menu has closed: the keys are the control's it took them
    // from (see leaveMenuBar).
    if (auto* bar = qobject_cast<QMenuBar*>(receiver); bar && !QApplication::activePopupWidget()) {
        if (m_menuClosed)
            leaveMenuBar();
        if (QApplication::focusWidget() != bar && (type == QEvent::KeyPress || type == QEvent::ShortcutOverride)) {
            if (type == QEvent::ShortcutOverride) {
                event->accept(); // no shortcut of the menu bar: the key is routed instead
            } else {
                takeKey({key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->nativeScanCode(),
                         key->nativeVirtualKey(), key->nativeModifiers()});
            }
            return true;
        }
    }
    // A key its widget left to its parent: it was let through already (perhaps before a window
    // it opened, with keys of its own, closed).
    for (const PassedKey& passed : m_passedKeys)
        if (passed.event == event && passed.type == type && passed.code == key->key() && passed.receiver
            && receiver->isAncestorOf(passed.receiver))
            return false;
    // A key the window system sent to a window that a modal window not yet active blocks: the
    // shortcuts that catch keys for it take the key (Qt delivers none to a blocked window).
    if (type == QEvent::ShortcutOverride && m_catchingFor && !m_catchers.isEmpty()
        && receiver->window() != m_catchingFor)
        return false;
    const bool typed = event->spontaneous() || type == QEvent::ShortcutOverride;
    if (!routesKeyFor(receiver->window(), typed)) {
        // A key typed into the open modal window itself is its own at once: the catchers are
        // for the windows it blocks.
        if (type == QEvent::ShortcutOverride && m_catchingFor && receiver->window() == m_catchingFor
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            event->accept();
        forgetPassedKey(event);
        if (m_passedKeys.size() >= 16)
            m_passedKeys.removeFirst(); // delivered by no notify that ends its turn (a bare application)
        m_passedKeys.append({event, type, key->key(), receiver});
        return false;
    }
    forgetPassedKey(event);
    if (type == QEvent::KeyPress) {
        const HeldKey held{key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->nativeScanCode(),
                           key->nativeVirtualKey(), key->nativeModifiers()};
        QWidget* progress = progressInFront() ? keyWindow() : nullptr;
        if (progress && g_holdDepth == 0 && key->key() == Qt::Key_Escape
            && !(key->modifiers() & ~Qt::KeypadModifier)) {
            // Escape typed while a window that ends on its own is in front cancels it, ahead of
            // the keys held for the window behind.
            m_keys.prepend(held);
            QWidget* focus = progress->focusWidget();
            sendHeldKey(focus && focus->isVisible() ? focus : progress);
        } else if (progress) {
            takeKey(held); // for the window behind, once it has ended
        } else if (m_keys.isEmpty() && receiver->window() == frontWindow() && g_holdDepth == 0 && !isSettling()
            && !pendingQuestion() && !refusingMessage()) {
            // The window in front got the key itself, with none before it to wait for: it goes
            // on at once to the control it reached, as in the active window.
            m_keys.append(held);
            sendHeldKey(receiver);
        } else {
            takeKey(held);
        }
    } else if (type == QEvent::ShortcutOverride) {
        event->accept(); // no shortcut of the window it reached: the key is routed instead
    }
    return true;
}

void KeyRouter::notePress(const QEvent* event, quint64 serverMs)
{
    if (event && event == m_notedPress)
        return;
    m_notedPress = event;
    const bool sameClock = serverMs != 0 && m_lastPressServerMs != 0 && serverMs >= m_lastPressServerMs;
    const qint64 since = sameClock ? qint64(serverMs - m_lastPressServerMs)
                                   : (m_lastPressAt.isValid() ? m_lastPressAt.elapsed() : qint64(answerPauseMs));
    m_pressAfterPause = since >= answerPauseMs;
    m_lastPressServerMs = serverMs;
    m_lastPressAt.start();
}

void KeyRouter::takeKey(const HeldKey& key)
{
    if (Question* message = refusingMessage()) {
        if (message->onScreen && m_pressAfterPause) {
            // The user read the message: this key and the ones after it are its answer.
            message->takesKeys = true;
        } else {
            // Typed before the message was on screen, or on at the typist's pace since.
            if (!std::exchange(message->beeped, true))
                Beeper::beep();
            return;
        }
    }
    m_keys.append(key);
    scheduleDelivery();
}


void KeyRouter::scheduleDelivery(int ms)
{
    if (ms == 0) {
        m_settle->stop();
        if (!std::exchange(m_deliveryPosted, true))
            QCoreApplication::postEvent(this, new QEvent(deliveryEvent));
        return;
    }
    if (!m_settle->isActive() && !m_deliveryPosted)
        m_settle->start(ms);
}

bool KeyRouter::event(QEvent* event)
{
    if (event->type() == menuClosedEvent) {
        leaveMenuBar();
        return true;
    }
    if (event->type() != deliveryEvent)
        return QObject::event(event);
    m_deliveryPosted = false;
    deliver();
    return true;
}

void KeyRouter::onWindowShown(QWidget* window)
{
    m_closedWindows.removeAll(window);
    if (takesKeys(window)) {
        m_settleLevel = 0; // the opener of the window that closed has acted: it opened another
        // Every window that takes keys notes the one it was opened over (a click, a menu item or
        // the program itself opened it as well as a key): closing, it hands the keys back there.
        QWidget* over = frontWindow() ? frontWindow() : QApplication::activeWindow();
        takeShownWindow(window);
        m_shownWindows.append({window, over != window ? over : nullptr, loopLevel()});
    }
    Question* asked = pendingQuestion();
    // A window that a key opens, a question, and a modal window that blocks the window the keys
    // go to, whoever showed it, are in front at once; any other window the program shows by
    // itself gets the keys once the window system activates it.
    if (!takesKeys(window) || (g_keyTurns == 0 && !asked && !blocksKeyWindow(window)))
        return;
    if (asked) {
        asked->window = window;
        asked->shown = true;
    }
    m_front = window;
    m_frontSince.start();
    m_settleLevel = 0; // the opener has acted: what follows is this window's
    ++m_windowChanges;
    putFirstAmongFilters();
    stopCatchingBlockedKeys();
    if (window->isModal())
        catchBlockedKeys(window);
    if (QApplication::activeWindow() == window)
        onWindowActivated(window);
    if (!m_keys.isEmpty())
        scheduleDelivery();
}

bool KeyRouter::blocksKeyWindow(const QWidget* window) const
{
    if (window->windowModality() == Qt::ApplicationModal)
        return true;
    if (window->windowModality() != Qt::WindowModal)
        return false;
    // A window-modal window blocks the windows it was opened over, one inside another.
    const QWidget* keys = keyWindow();
    for (const QWidget* over = window->parentWidget(); keys && over; over = over->parentWidget())
        if (over->window() == keys)
            return true;
    return false;
}

bool KeyRouter::isInFront(const QWidget* window) const
{
    for (const Question& q : m_questions)
        if (q.window == window)
            return true;
    return window == m_front || QApplication::activeWindow() == window || (!frontWindow() && m_lastActive == window);
}

// The window a closing window hands the keys back to: the one it was opened over (a modal one
// its parent), else the active one.
QWidget* KeyRouter::handBackTarget(const QWidget* window) const
{
    QWidget* to = window->isModal() && window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!to || !to->isVisible() || to == window) {
        to = nullptr;
        for (const ShownWindow& shown : m_shownWindows)
            if (shown.window == window)
                to = shown.openedOver;
    }
    if (!to || !to->isVisible() || to == window) {
        QWidget* active = QApplication::activeWindow();
        to = active && active != window && active->isVisible() ? active : nullptr;
    }
    return to;
}

void KeyRouter::onWindowClosing(QWidget* window)
{
    // The window system takes the keyboard focus from a window as it goes off the screen and
    // gives it to the window manager's frame around it until another window is given the focus:
    // keys typed in between reach no window of the program. The window the keys are handed back
    // to takes the focus now, while the closing window is still on the screen; keys the window
    // system sends there meanwhile still go to the closing window while it is open (it blocks
    // the one behind it) and on from there once it has gone.
    if (!window->isVisible() || !takesKeys(window) || !isInFront(window) || !hasKeyboard())
        return;
    if (QWidget* to = handBackTarget(window)) {
        moveInputFocus(to);
        // A window that refuses to close keeps the focus.
        QTimer::singleShot(0, this, [window = QPointer<QWidget>(window)] {
            if (window && window->isVisible() && !QApplication::activeModalWidget() && hasKeyboard())
                moveInputFocus(window);
        });
    }
}

void KeyRouter::onWindowHidden(QWidget* window)
{
    const bool inFront = isInFront(window);
    QWidget* to = inFront ? handBackTarget(window) : nullptr;
    // The event loop that ran when the window was shown: a loop started since and still
    // running is the one its opener waits in for its answer (exec() or a local loop).
    const ShownWindow shown = takeShownWindow(window);
    const int shownAt = shown.window ? shown.loopLevel : loopLevel();
    if (!inFront)
        return;
    if (m_catchingFor == window)
        stopCatchingBlockedKeys();
    m_front = to;
    m_frontSince.start();
    ++m_windowChanges;
    m_closedWindows.removeAll(nullptr);
    if (!m_closedWindows.contains(window))
        m_closedWindows.append(window);
    // Keys wait for the opener only where one waits for the answer: a window only shown has
    // no opener left to act on it, and its keys go on at once; nor do they wait while another
    // modal window is open (the loop running is that window's, and so are the keys).
    const QWidget* modal = QApplication::activeModalWidget();
    if (loopLevel() > shownAt && !(modal && modal != window && modal->isVisible()))
        m_settleLevel = loopLevel();
    // Asked also when it is still the active one: a question answered by keys typed ahead
    // closes before the window system has even made it active, and that late activation must
    // not be the last word.
    m_handedBackTo = to;
    if (to && hasKeyboard()) {
        moveInputFocus(to);
        to->activateWindow();
    }
    if (!m_keys.isEmpty())
        scheduleDelivery();
}

void KeyRouter::onWindowActivated(QWidget* window)
{
    m_lastActive = window;
    for (Question& q : m_questions)
        if (q.window == window)
            q.onScreen = true; // a key pressed after a pause from now on is the user's answer
    // The catchers stay while the modal window is open: the window system may still make the
    // window it blocks the active one for a moment, and send keys there.
    // The window system agrees with the program: it delivers to the window in front from now
    // on. Another window made active just after the program put a window in front (or the
    // window that closed) is the window system catching up late with what the program did
    // before: the program's account stands. Later, the window system's choice is the user's
    // (or the program's own, by activateWindow) and the keys follow it.
    if (window == frontWindow() || !frontWindow())
        m_front = nullptr;
    else if (window->isVisible() && !(m_frontSince.isValid() && m_frontSince.elapsed() < lateFocusChangeMs))
        m_front = nullptr;
    if (!m_keys.isEmpty())
        scheduleDelivery();
}

void KeyRouter::leaveMenuBar()
{
    // A menu of the menu bar closed by Escape leaves the menu bar taking the keys (its titles
    // chosen by arrows and letters): the keys the user types next are for the control they
    // were typing into. The menu bar's own Escape gives it the focus back.
    auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget());
    if (QApplication::activePopupWidget())
        return; // a menu is still open (the one a submenu closed back to)
    m_menuClosed = false;
    if (!bar)
        return;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    const QEvent* before = std::exchange(m_sending, &escape);
    QApplication::sendEvent(bar, &escape);
    m_sending = before;
    if (!m_keys.isEmpty())
        scheduleDelivery();
}

void KeyRouter::onClick(QWidget* receiver)
{
    QWidget* clicked = receiver->window();
    const QWidget* front = frontWindow();
    if (!front || clicked == front || !clicked->isVisible() || clicked->windowType() == Qt::Popup)
        return;
    // The user went to another window: keys from here on are theirs for it. Those typed before
    // are still the front window's.
    deliver();
    if (m_keys.isEmpty())
        m_front = nullptr;
}

KeyRouter::ShownWindow KeyRouter::takeShownWindow(const QWidget* window)
{
    ShownWindow taken;
    m_shownWindows.removeIf([&](const ShownWindow& shown) {
        if (shown.window == window)
            taken = shown;
        return !shown.window || shown.window == window;
    });
    return taken;
}

// ---- delivery -------------------------------------------------------------------------------

// Where the next key goes: the focus widget of the window in front (of an open list or menu
// over it first), else of the active window. While the window system has made no window of
// the program the active one, of the window the keys of a closed window go to (the one they
// were handed back to).
QWidget* KeyRouter::keyWindow() const
{
    QWidget* window = frontWindow();
    if (QWidget* active = QApplication::activeWindow(); !window && active && active->isVisible())
        window = unblocked(active);
    return window ? window : windowForKeysOfClosedWindow();
}

QWidget* KeyRouter::keyTarget()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    QWidget* window = keyWindow();
    if (!window)
        return nullptr; // no window of the program on screen
    QWidget* focus = window->focusWidget();
    if (!focus || !focus->isVisible() || !focus->isEnabled()) {
        focus = firstFocusable(window);
        if (focus)
            focus->setFocus(Qt::ActiveWindowFocusReason);
    }
    return focus ? focus : window;
}

void KeyRouter::deliver()
{
    while (!m_keys.isEmpty()) {
        if (g_holdDepth > 0)
            return; // handed on where the wait ends
        if (isSettling()) {
            scheduleDelivery(5); // the opener is still at work on the closed window's answer
            return;
        }
        m_settleLevel = 0;
        if (pendingQuestion())
            return; // the question shows in a moment
        if (Question* message = refusingMessage()) {
            dropHeldKeys(*message);
            return;
        }
        if (progressInFront() && !QApplication::activePopupWidget())
            return; // for the window behind it, once it has ended
        QWidget* to = keyTarget();
        if (!to) {
            m_keys.clear(); // no window of the program is on screen to take them
            return;
        }
        const quint64 changes = m_windowChanges;
        if (!sendHeldKey(to))
            return;
        if (m_windowChanges != changes) {
            // The key opened or closed a window: the next one goes once it has settled.
            scheduleDelivery();
            return;
        }
    }
    if (!m_windowsToDelete.isEmpty()) {
        if (isHolding())
            scheduleDelivery(5);
        else
            deleteClosedWindows();
    }
}

bool KeyRouter::sendHeldKey(QWidget* receiver)
{
    const QPointer<QWidget> to(receiver);
    const QPointer<KeyRouter> self(this);
    const HeldKey key = m_keys.takeFirst();
    const QEvent* before = m_sending;
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key.modifiers & commands) {
        // As the shortcut map does: a control that wants the key gets it, otherwise a menu item
        // whose shortcut it is.
        QKeyEvent asked(QEvent::ShortcutOverride, key.key, key.modifiers, key.scanCode, key.virtualKey,
                        key.nativeModifiers, key.text, key.isAutoRepeat);
        asked.ignore();
        m_sending = &asked;
        QApplication::sendEvent(to, &asked);
        if (!self)
            return false;
        m_sending = before;
        if (!asked.isAccepted()) {
            QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers, key.scanCode, key.virtualKey,
                            key.nativeModifiers, key.text, key.isAutoRepeat);
            const CountedKeyTurn turn;
            if (MenuCommands::triggerShortcut(&press))
                return bool(self);
        }
        if (!to)
            return true;
    }
    const QPointer<QWidget> window(to->window());
    const QPointer<QWidget> focusBefore(window->focusWidget());
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        if (!to)
            break;
        QKeyEvent event(type, key.key, key.modifiers, key.scanCode, key.virtualKey, key.nativeModifiers, key.text,
                        key.isAutoRepeat);
        m_sending = &event;
        QApplication::sendEvent(to, &event);
        if (!self)
            return false;
        m_sending = before;
    }
    if (window)
        tellFocusMoved(window, focusBefore, key.key);
    return true;
}

void KeyRouter::catchBlockedKeys(QWidget* modal)
{
    // While a modal window is not yet the active one, the window system still sends the keys to
    // the window the user typed in, which the modal window blocks, and Qt throws them away
    // there. Shortcuts are still matched for such keys: shortcuts of the modal window itself,
    // valid application-wide, catch them for it while it is open.
    static const QList<CatchableKey> keys = catchableKeys();
    m_catchingFor = modal;
    m_catchers.reserve(keys.size());
    for (const CatchableKey& k : keys) {
        auto* catcher = new QShortcut(QKeySequence(k.combination), modal);
        catcher->setContext(Qt::ApplicationShortcut);
        catcher->setAutoRepeat(true);
        const HeldKey held{int(k.combination.key()), k.combination.keyboardModifiers(), k.text, false, 0, 0, 0};
        const auto take = [this, held] {
            notePress(nullptr, 0);
            takeKey(held);
        };
        connect(catcher, &QShortcut::activated, this, take);
        connect(catcher, &QShortcut::activatedAmbiguously, this, take);
        m_catchers.append(catcher);
    }
}

void KeyRouter::stopCatchingBlockedKeys()
{
    m_catchingFor = nullptr;
    for (const QPointer<QShortcut>& catcher : std::exchange(m_catchers, {}))
        delete catcher.data();
}

void KeyRouter::deleteClosedWindows()
{
    for (const QPointer<QWidget>& window : std::exchange(m_windowsToDelete, {}))
        if (window)
            window->deleteLater();
}
