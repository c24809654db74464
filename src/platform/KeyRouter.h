#pragma once
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <utility>

class QKeyEvent;
class QShortcut;
class QTimer;
class QWidget;

// The one way typed keys reach the program's controls. A fast typist presses Return to finish a
// row and Return again to answer the question that follows, or types on right after OK: such
// keys reach the program before the window they are meant for is the active one, while a window
// closes, or while the program waits for the company file. The router delivers every key in the
// order pressed, each to the control that has the focus once every earlier key has been handled,
// by the program's own account of which window is in front:
//  - a window shown while a key is handled (the key opened it), and a question the program asks,
//    is in front at once: keys typed from then on go to its focus widget, whether or not the
//    window system has made it the active window yet (keys the window system still sends to the
//    window the question blocks are caught for it);
//  - a window in front that closes hands the keys back to the window it was opened over (a
//    modal window to its parent), which is asked to be the active one; keys that still reach
//    the closed window go there. After a modal window closes, keys wait until the code that
//    opened it has acted on its answer (a Return that answered Save, then Escape, must not reach
//    the row being saved before it is written);
//  - while the program waits in a local loop that must not start anything new (HoldScope: a
//    group of writes waiting for the company file), keys are held and mouse input is dropped;
//  - a question that reports a failure or warns (Asking::Message) takes only keys pressed once
//    it is the active window: keys typed before it are dropped with one beep, never given to it
//    nor to the edit that was not saved. A question asked for by the typist's own key in the
//    flow of typing (Asking::FlowQuestion) takes the keys typed ahead, in order;
//  - a click in another window: keys after it are the user's for that window.
// No key waits on a clock: a key is handed on when its window is there, and is never thrown
// away but by a message's rule above.
class KeyRouter : public QObject {
public:
    // Installs the application-wide router (once; later calls do nothing).
    static void install();
    static KeyRouter* instance(); // nullptr until installed

    // A message takes a key only when the user could have read it first: the key is pressed
    // once the message is the active window, after a pause of at least this long since the key
    // before it. A typist who has not looked up from the keyboard types on at their pace, and
    // each of those keys is typed ahead: dropped, with one beep.
    static constexpr int answerPauseMs = 400;

    enum class Asking {
        // Asked for by the typist's own key in the flow of typing (the save question, Quick Add,
        // setting up an account named in a row, a line of text): it takes the keys typed ahead.
        FlowQuestion,
        // Reports a failure or warns: it takes only keys pressed once it is on screen.
        Message,
    };
    // The program is about to show a modal question of the given kind.
    static void expectQuestion(Asking asking);
    // The question announced last has its answer (its window closed).
    static void questionAnswered();

    // Deletes `window` (hidden) once keys can no longer be on their way to it: a key the window
    // system sent to it before it closed must still find it to be handed on.
    static void deleteWhenHandedOver(QWidget* window);

    // True while keys are held or waiting to be handed on, a wait is open, or the code that
    // closed a modal window has not yet acted on it.
    bool isHolding() const;
    // True while a message is on screen that no key has answered: it takes a key pressed after
    // a pause (answerPauseMs).
    bool waitsForReader() const;
    int heldKeyCount() const { return int(m_keys.size()); }

    // Holds the user's input from construction to destruction (user-interface thread): keys are
    // kept, in order, and handed on once the wait is over and the event loop runs again (a key
    // with Ctrl or Alt still chooses its menu item then); mouse buttons, the wheel and
    // context-menu requests meanwhile are dropped (a click would land where the user saw
    // something that may be gone by then). Scopes nest.
    class HoldScope {
    public:
        HoldScope();
        ~HoldScope();
        HoldScope(const HoldScope&) = delete;
        HoldScope& operator=(const HoldScope&) = delete;
    };
    static bool isInHoldScope();

    // Marks the handling of a key (its press, Qt's shortcut check before it, a shortcut it
    // triggers) for as long as it lasts: a window shown meanwhile is one the key opened. The
    // application makes one around each event it delivers.
    class KeyTurn {
    public:
        KeyTurn(const QObject* receiver, const QEvent* event);
        ~KeyTurn();
        KeyTurn(const KeyTurn&) = delete;
        KeyTurn& operator=(const KeyTurn&) = delete;

    private:
        bool m_counted = false;
        const QEvent* m_event = nullptr;
    };

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

    // The window that takes the keys the window system still sends to a window that has
    // closed: the one in front by the program's account, else a modal window open now, else
    // the one it handed back to.
    QWidget* windowForKeysOfClosedWindow() const;

private:
    struct HeldKey {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool isAutoRepeat = false;
        quint32 scanCode = 0;
        quint32 virtualKey = 0;
        quint32 nativeModifiers = 0;
    };
    struct Question {
        Asking asking = Asking::Message;
        QPointer<QWidget> window; // once shown
        bool takesKeys = false;   // a message: once a key answers it (see answerPauseMs)
        bool onScreen = false;    // the active window: the user may have seen it
        bool shown = false;
        bool beeped = false;      // keys typed before it were dropped, with one beep
    };

    KeyRouter();
    ~KeyRouter() override;

    void putFirstAmongFilters();
    bool onKey(QWidget* receiver, QEvent* event);
    bool routesKeyFor(const QWidget* window, bool typed) const;
    void takeKey(const HeldKey& key);
    // Notes the press of a key the user typed; `serverMs` is the window system's time of the
    // press (0 when unknown: then the time the program got it counts).
    void notePress(const QEvent* event, quint64 serverMs);
    void onWindowShown(QWidget* window);
    void onWindowClosing(QWidget* window);
    void onWindowHidden(QWidget* window);
    bool isInFront(const QWidget* window) const;
    QWidget* handBackTarget(const QWidget* window) const;
    void onWindowActivated(QWidget* window);
    void onClick(QWidget* receiver);
    // Hands the held keys on, one at a time, while their window is there.
    void deliver();
    // Sends the first held key, press and release; false when this object went with it.
    bool sendHeldKey(QWidget* receiver);
    QWidget* frontWindow() const;
    QWidget* keyTarget();
    Question* pendingQuestion();
    Question* refusingMessage();
    void dropHeldKeys(Question& message);
    bool isSettling() const;
    void scheduleDelivery(int ms = 0);
    void catchBlockedKeys(QWidget* modal);
    void stopCatchingBlockedKeys();
    void deleteClosedWindows();
    QWidget* takeOpenedFrom(const QWidget* window);
    void forgetPassedKey(const QEvent* event);

    QList<HeldKey> m_keys;
    QList<Question> m_questions;   // open questions, innermost last
    QPointer<QWidget> m_handedBackTo; // where the window that closed last handed the keys
    QPointer<QWidget> m_front;     // in front by the program's account, not yet by the window system's
    QElapsedTimer m_frontSince;    // when the program put it in front
    // Another window made active sooner than this after the program put a window in front is
    // the window system catching up late; later, its choice is the user's.
    static constexpr int lateFocusChangeMs = 1000;
    QList<std::pair<QPointer<QWidget>, QPointer<QWidget>>> m_openedFrom; // window, the one it was opened over
    QPointer<QWidget> m_lastActive; // the window last made the active one
    QList<QPointer<QShortcut>> m_catchers;
    QPointer<QWidget> m_catchingFor;
    QList<QPointer<QWidget>> m_windowsToDelete;
    QList<QPointer<QWidget>> m_closedWindows; // closed while in front: their keys go on elsewhere
    // A modal window closed in an event loop of this level: keys wait until code below that
    // level runs the event loop (the opener acted on the answer) or opens another window.
    int m_settleLevel = 0;
    QList<std::pair<QPointer<QWidget>, int>> m_shownAtLevel; // window, the event loop level it was shown in
    quint64 m_windowChanges = 0; // windows shown or closed in front

    const QEvent* m_sending = nullptr; // a held key being handed on
    // Keys let through whose delivery has not ended, and where each went: a key its control
    // leaves to the control's parent passes again (after the window it opened closed, perhaps).
    struct PassedKey {
        const QEvent* event = nullptr;
        QEvent::Type type = QEvent::None;
        int code = 0;
        QPointer<QWidget> receiver;
    };
    QList<PassedKey> m_passedKeys;
    QTimer* m_settle = nullptr; // hands the keys on from the event loop after a pause
    // A hand-on asked for at once: a posted event, so that the keys go ahead of the repaint
    // that is waiting (a window's repaint is posted behind every other event), and the
    // repaint shows them.
    bool m_deliveryPosted = false;
    // The user's last key press (a key event passes the router once for each widget it
    // reaches), and whether it came after a pause in the typing.
    const QEvent* m_notedPress = nullptr;
    quint64 m_lastPressServerMs = 0;
    QElapsedTimer m_lastPressAt;
    bool m_pressAfterPause = true;
};
