#include "platform/KeyHandOver.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

namespace {
KeyHandOver* g_instance = nullptr;
int g_keyTurns = 0; // keys being handled on the user-interface thread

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

bool isKeyEvent(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

// A window the user works in: not a menu, tooltip or splash, and one that takes the focus.
bool takesKeys(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    return (type == Qt::Window || type == Qt::Dialog) && !window->testAttribute(Qt::WA_ShowWithoutActivating)
           && !(window->windowFlags() & Qt::WindowDoesNotAcceptFocus) && !window->testAttribute(Qt::WA_DontShowOnScreen);
}
} // namespace

KeyHandOver::KeyHandOver() : QObject(qApp)
{
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] { onDeadline(); });
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(0);
    connect(m_settle, &QTimer::timeout, this, [this] { deliverWhenReady(); });
}

KeyHandOver::~KeyHandOver()
{
    if (g_instance == this)
        g_instance = nullptr;
}

void KeyHandOver::install()
{
    if (g_instance || !qApp)
        return;
    g_instance = new KeyHandOver;
    qApp->installEventFilter(g_instance);
}

KeyHandOver* KeyHandOver::instance() { return g_instance; }

KeyHandOver::KeyTurn::KeyTurn(const QObject* receiver, const QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride || type == QEvent::Shortcut) && qApp
        && receiver->thread() == qApp->thread()) {
        m_counted = true;
        ++g_keyTurns;
    }
}

KeyHandOver::KeyTurn::~KeyTurn()
{
    if (m_counted)
        --g_keyTurns;
}

void KeyHandOver::expectQuestion()
{
    KeyHandOver* self = g_instance;
    if (!self)
        return;
    ++self->m_questionsOpen;
    self->m_askedFrom = QApplication::activeWindow();
    self->stopCatchingBlockedKeys();
    self->m_wait = Wait::ForWindow;
    self->m_window = nullptr;
    qApp->installEventFilter(self);
    self->startDeadline();
}

void KeyHandOver::questionAnswered()
{
    KeyHandOver* self = g_instance;
    if (!self || self->m_questionsOpen == 0)
        return;
    --self->m_questionsOpen;
    self->m_answerSettling = true;
    // Runs once the asker has returned to the event loop: after the row is written and the
    // register has opened its next row, which is where the keys go.
    QTimer::singleShot(0, self, [self] {
        if (self->m_questionsOpen > 0)
            return;
        self->m_answerSettling = false;
        if (self->isHolding())
            self->m_settle->start();
    });
}

bool KeyHandOver::isHolding() const { return m_wait != Wait::None || !m_keys.isEmpty(); }

void KeyHandOver::deleteWhenHandedOver(QWidget* window)
{
    if (!window)
        return;
    if (g_instance && g_instance->isHolding()) {
        g_instance->m_windowsToDelete.append(window);
        return;
    }
    delete window;
}

bool KeyHandOver::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (isKeyEvent(type))
        return onKey(widget, event);
    switch (type) {
    case QEvent::Show:
        if (widget->isWindow() && !event->spontaneous())
            onWindowShown(widget);
        break;
    case QEvent::Hide:
        if (widget->isWindow() && !event->spontaneous())
            onWindowHidden(widget);
        break;
    case QEvent::WindowActivate:
        if (widget->isWindow())
            m_lastActive = widget;
        [[fallthrough]];
    case QEvent::FocusIn:
        if (isHolding())
            m_settle->start();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (m_wait != Wait::None && event->spontaneous())
            onClick(widget);
        break;
    default:
        break;
    }
    return false;
}

void KeyHandOver::onWindowShown(QWidget* window)
{
    m_closedWindows.removeAll(window);
    // Only a window that a key opens, or the question announced: a window the program shows
    // by itself gets the keys once the window system activates it.
    const bool asked = m_wait == Wait::ForWindow && !m_window;
    if (!takesKeys(window) || (g_keyTurns == 0 && !asked))
        return;
    if (m_wait == Wait::ForWindow && m_window == window)
        return;
    QWidget* from = asked ? m_askedFrom.data() : QApplication::activeWindow();
    if (from && from != window) {
        takeOpenedFrom(window);
        m_openedFrom.append(std::make_pair(QPointer<QWidget>(window), QPointer<QWidget>(from)));
    }
    stopCatchingBlockedKeys();
    m_wait = Wait::ForWindow;
    m_window = window;
    // First among the application's filters, ahead of any installed since.
    qApp->installEventFilter(this);
    if (window->isModal())
        catchBlockedKeys(window);
    startDeadline();
}

void KeyHandOver::onWindowHidden(QWidget* window)
{
    const bool waitedFor = m_wait != Wait::None && m_window == window;
    if (!waitedFor && QApplication::activeWindow() != window && m_lastActive != window)
        return;
    stopCatchingBlockedKeys();
    m_wait = Wait::ForHandBack;
    m_window = window;
    if (!m_closedWindows.contains(window))
        m_closedWindows.append(window);
    qApp->installEventFilter(this);
    startDeadline();
    // A question, or a window a key opened, hands back to the window it was opened over: that
    // window is asked to be the active one at once, before the window system picks one (or
    // none), so that what is typed next goes there.
    QWidget* from = takeOpenedFrom(window);
    QWidget* to = window->isModal() && window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!to || !to->isVisible())
        to = from;
    QWidget* active = QApplication::activeWindow();
    if (to && to != window && to->isVisible() && (!active || active == window))
        to->activateWindow();
}

QWidget* KeyHandOver::takeOpenedFrom(const QWidget* window)
{
    QWidget* from = nullptr;
    m_openedFrom.removeIf([&](const std::pair<QPointer<QWidget>, QPointer<QWidget>>& entry) {
        if (entry.first == window)
            from = entry.second;
        return !entry.first || entry.first == window;
    });
    return from;
}

bool KeyHandOver::isClosedWindow(const QWidget* window)
{
    m_closedWindows.removeAll(nullptr);
    for (const QPointer<QWidget>& closed : std::as_const(m_closedWindows))
        if (closed == window)
            return !window->isVisible();
    return false;
}

bool KeyHandOver::onKey(QWidget* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (event == m_sending)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (m_sending && !event->spontaneous()) {
        // Qt asks about shortcuts before a key that is sent on: part of handing it on.
        const auto* sending = static_cast<const QKeyEvent*>(m_sending);
        if (key->keyCombination() == sending->keyCombination())
            return false;
    }
    // A key its widget left to its parent: it was let through already.
    if (event == m_passedKey && type == m_passedKeyType && key->key() == m_passedKeyCode && m_passedKeyReceiver
        && receiver->isAncestorOf(m_passedKeyReceiver))
        return false;
    m_passedKey = event;
    m_passedKeyType = type;
    m_passedKeyCode = key->key();
    m_passedKeyReceiver = receiver;
    QWidget* window = receiver->window();
    // A key that reaches a window closed while it was active belongs to the window the user
    // works in now. Keys for a window not on screen otherwise are none of this.
    const bool closed = isClosedWindow(window);
    if (!closed && (!isHolding() || !window->isVisible()))
        return false;
    if (!closed && isAnswerSettling()) {
        // A key that reaches the window handed back to while the code that asked is still
        // acting on the answer (the question's own loop may deliver it): it waits behind the
        // keys held.
    } else if (!closed && m_wait != Wait::ForWindow) {
        // The window system already sends keys to a window on screen: the keys held (those
        // that reached the closing window) go there first, then this one.
        deliverTo(receiver);
        if (m_wait != Wait::ForWindow && m_keys.isEmpty())
            return false;
    } else if (!closed && isReady()) {
        deliverWhenReady();
        if (!isHolding())
            return false;
    }
    m_passedKey = nullptr;
    if (type == QEvent::KeyPress) {
        holdKey({key->key(), key->modifiers(), key->text(), key->isAutoRepeat()});
        if (closed)
            deliverWhenReady();
    } else if (type == QEvent::ShortcutOverride) {
        event->accept(); // no shortcut of the window it reached: the key is held instead
    }
    return true;
}

void KeyHandOver::onClick(QWidget* receiver)
{
    QWidget* clicked = receiver->window();
    if (!clicked->isVisible() || clicked == m_window || (m_window && m_window->isAncestorOf(clicked)))
        return;
    // The user went to another window: keys from here on are theirs for it. Those typed before
    // are still the window's that was waited for.
    QWidget* owner = m_wait == Wait::ForWindow && m_window && m_window->isVisible() ? m_window.data() : nullptr;
    stopWaiting();
    if (owner)
        deliverTo(owner->focusWidget() ? owner->focusWidget() : owner);
    else
        deliverWhenReady();
}

void KeyHandOver::holdKey(const HeldKey& key)
{
    m_keys.append(key);
    if (!m_deadline->isActive())
        startDeadline();
}

// Where held keys go now: the focus widget, else the active window itself (a window without
// a focus widget takes its keys so).
QWidget* KeyHandOver::keyReceiver()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        focus = QApplication::activeWindow();
    return focus && focus->isVisible() ? focus : nullptr;
}

bool KeyHandOver::isReady() const
{
    QWidget* to = keyReceiver();
    if (!to)
        return false;
    QWidget* active = QApplication::activeWindow();
    switch (m_wait) {
    case Wait::None:
        return true;
    case Wait::ForWindow:
        return m_window && m_window->isVisible() && active == m_window && to->window() == m_window;
    case Wait::ForHandBack:
        if (isAnswerSettling())
            return false;
        return active && active != m_window && active->isVisible() && to->window() == active;
    }
    return false;
}

void KeyHandOver::stopWaiting()
{
    m_wait = Wait::None;
    m_window = nullptr;
    m_deadline->stop();
    stopCatchingBlockedKeys();
}

void KeyHandOver::deliverWhenReady()
{
    if (m_wait != Wait::None) {
        if (!isReady())
            return;
        stopWaiting();
    }
    while (!m_keys.isEmpty() && m_wait == Wait::None) {
        QWidget* to = keyReceiver();
        if (!to)
            return; // the next window to take the focus gets them
        if (!sendHeldKey(to))
            return;
    }
    if (!isHolding())
        deleteClosedWindows();
}

void KeyHandOver::deliverTo(QWidget* receiver)
{
    const QPointer<QWidget> to(receiver);
    const Wait wait = m_wait;
    const QPointer<QWidget> window = m_window;
    while (!m_keys.isEmpty() && to && m_wait == wait && m_window == window)
        if (!sendHeldKey(to))
            return;
}

bool KeyHandOver::sendHeldKey(QWidget* receiver)
{
    const QPointer<QWidget> to(receiver);
    const QPointer<KeyHandOver> self(this);
    const HeldKey key = m_keys.takeFirst();
    const QEvent* before = m_sending;
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        if (!to)
            break;
        QKeyEvent event(type, key.key, key.modifiers, key.text, key.isAutoRepeat);
        m_sending = &event;
        QApplication::sendEvent(to, &event);
        if (!self)
            return false;
        m_sending = before;
    }
    return true;
}

void KeyHandOver::startDeadline() { m_deadline->start(longestHold); }

void KeyHandOver::onDeadline()
{
    if (isAnswerSettling()) {
        // The asker is still at work on the answer (a save waiting for the file): the keys
        // wait for it, not for the clock.
        startDeadline();
        return;
    }
    // The window never became the active one (or none did after a window closed): the keys go
    // to the window they were meant for as it is, else to where the focus is.
    QWidget* owner = m_wait == Wait::ForWindow && m_window && m_window->isVisible() ? m_window.data() : nullptr;
    stopWaiting();
    if (owner)
        deliverTo(owner->focusWidget() ? owner->focusWidget() : owner);
    deliverWhenReady();
    if (m_wait == Wait::None && !keyReceiver()) {
        // No window of the program took the focus: the user is in another program.
        m_keys.clear();
    }
    if (!isHolding())
        deleteClosedWindows();
}

void KeyHandOver::catchBlockedKeys(QWidget* modal)
{
    // While a modal window waits to become active, the window system still sends the keys to
    // the window the user typed in, which the modal window blocks, and Qt throws them away
    // there. Shortcuts are still matched for such keys: shortcuts of the modal window itself,
    // valid application-wide, catch them for it until it is active.
    static const QList<CatchableKey> keys = catchableKeys();
    m_catchers.reserve(keys.size());
    for (const CatchableKey& k : keys) {
        auto* catcher = new QShortcut(QKeySequence(k.combination), modal);
        catcher->setContext(Qt::ApplicationShortcut);
        catcher->setAutoRepeat(true);
        const HeldKey held{int(k.combination.key()), k.combination.keyboardModifiers(), k.text, false};
        const auto hold = [this, held] { holdKey(held); };
        connect(catcher, &QShortcut::activated, this, hold);
        connect(catcher, &QShortcut::activatedAmbiguously, this, hold);
        m_catchers.append(catcher);
    }
}

void KeyHandOver::stopCatchingBlockedKeys()
{
    for (const QPointer<QShortcut>& catcher : std::exchange(m_catchers, {}))
        delete catcher.data();
}

void KeyHandOver::deleteClosedWindows()
{
    for (const QPointer<QWidget>& window : std::exchange(m_windowsToDelete, {}))
        if (window)
            window->deleteLater();
}
