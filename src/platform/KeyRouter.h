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

// The one way typed keys reach the program's controls. A fast typist types on right after OK,
// or presses Return to finish a row and Return again to answer the question that follows:
// such keys reach the program before the window they are meant for is the active one. The
// router hands every key on in the order pressed, each to the control that has the focus once
// every key before it was handled, in the window in front by the program's own account: a
// window a key opened (at once, before the window system makes it the active one), the window
// a closing window hands the keys back to (the one it was opened over; a modal window's
// parent), else the active window. While the window system has made no window of the program
// the active one, keys go to the window they were last handed back to. Keys the window system
// still sends to a closed window, or to a window that a new modal window blocks, go on to the
// window in front the same way. The program moves the window system's keyboard focus only
// from one of its windows to another, while the window system gives it the keyboard.
//
// The window in front: a window of the program on screen that takes keys gets them once it is
// in front, however it was opened (a key, a click, a timer, a job's result, a question's
// answer). A modal window that blocks the window the keys go to is in front as it shows,
// whoever showed it, and stays in front of every window it blocks while it is on screen: no
// key is delivered into a window that a visible modal window of the program blocks, by the
// router or by Qt; such a key goes to the modal window's focused control. Any other window is
// in front once a key opened it or the window system made it the active one. A menu closed
// by Escape leaves the keys with the control they were typed into, not with the menu bar.
//
// What each kind of window holds, and what lets the keys go:
//  - A window only shown, with no event loop of its own (show(): New Account's editor, the
//    person and recurring-item editors, the export window): holds nothing. As it closes, the
//    keys go at once to the window it hands them back to.
//  - A window run by its own event loop (exec(), or a local loop its opener waits in): as it
//    closes, keys wait for the opener to act on its answer, until that loop has ended and the
//    one below it runs again, or another window opens. A Return that answered Save, then
//    Escape: the Escape must not reach the row before it is written.
//  - A flow question (Asking::FlowQuestion): keys typed between the key that asks it and its
//    showing are held, and go to it in order once it shows.
//  - A message (Asking::Message): holds nothing. Keys typed before it is the active window,
//    or typed on at the typist's pace after, are dropped with one beep; a key pressed after a
//    pause (answerPauseMs) once it is the active window answers it.
//  - A wait for the company file (HoldScope): keys are held and mouse input is dropped until
//    the wait ends and the event loop runs again.
//  - A window that ends on its own (announced by ProgressScope: the progress of an export, an
//    import, a long write): the keys typed while it is in front are for the window behind it.
//    They are held, in order, and go on once it has ended (closed, or no longer announced);
//    a letter, a digit or a space never presses its Cancel. Only Escape typed while it is in
//    front reaches it (and cancels it), as does a click.
// A window of any other kind holds nothing. No key waits on a clock. A click in another window
// ends the program's account: keys after it are the user's for that window.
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

    // True while keys are held or waiting to be handed on, a wait is open, a flow question is
    // about to show, or the opener of a window run by its own event loop has not yet acted on
    // its answer.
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

    // Announces `window` as one that ends on its own, from construction until destruction or
    // until the window closes, whichever comes first. Scopes for one window may nest.
    class ProgressScope {
    public:
        explicit ProgressScope(QWidget* window);
        ~ProgressScope();
        ProgressScope(const ProgressScope&) = delete;
        ProgressScope& operator=(const ProgressScope&) = delete;

    private:
        QPointer<QWidget> m_window;
    };
    // Whether `window` is announced as one that ends on its own and is on screen.
    bool isProgressWindow(const QWidget* window) const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

    // The window that takes the keys the window system still sends to a window that has
    // closed: the one in front by the program's account, else a modal window open now, else
    // the one the keys were handed back to, else the active window, else the one last active.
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
    // Whether the modal `window`, as it shows, blocks the window the keys go to.
    bool blocksKeyWindow(const QWidget* window) const;
    QWidget* handBackTarget(const QWidget* window) const;
    void onWindowActivated(QWidget* window);
    void onClick(QWidget* receiver);
    // Once a menu has closed: a menu bar left with the focus gives it back.
    void leaveMenuBar();
    // Hands the held keys on, one at a time, while their window is there.
    void deliver();
    // Sends the first held key, press and release; false when this object went with it.
    bool sendHeldKey(QWidget* receiver);
    QWidget* frontWindow() const;
    // The window the next key goes to (see keyTarget), before its control is chosen.
    QWidget* keyWindow() const;
    QWidget* keyTarget();
    // Whether the window the keys go to now ends on its own: keys wait for it to end.
    bool progressInFront() const;
    Question* pendingQuestion();
    Question* refusingMessage();
    void dropHeldKeys(Question& message);
    bool isSettling() const;
    void scheduleDelivery(int ms = 0);
    void catchBlockedKeys(QWidget* modal);
    void stopCatchingBlockedKeys();
    void deleteClosedWindows();
    void forgetPassedKey(const QEvent* event);

    QList<HeldKey> m_keys;
    QList<Question> m_questions;   // open questions, innermost last
    QPointer<QWidget> m_handedBackTo; // where the window that closed last handed the keys
    QPointer<QWidget> m_front;     // in front by the program's account, not yet by the window system's
    QElapsedTimer m_frontSince;    // when the program put it in front
    // Another window made active sooner than this after the program put a window in front is
    // the window system catching up late; later, its choice is the user's.
    static constexpr int lateFocusChangeMs = 1000;
    // Each window on screen that takes keys: the window it was opened over and the event loop
    // level it was shown in.
    struct ShownWindow {
        QPointer<QWidget> window;
        QPointer<QWidget> openedOver;
        int loopLevel = 0;
    };
    QList<ShownWindow> m_shownWindows;
    // The entry of `window`, taken out of the list (an empty one when it has none).
    ShownWindow takeShownWindow(const QWidget* window);
    QPointer<QWidget> m_lastActive; // the window last made the active one
    QList<QPointer<QShortcut>> m_catchers;
    QPointer<QWidget> m_catchingFor;
    QList<QPointer<QWidget>> m_windowsToDelete;
    QList<QPointer<QWidget>> m_closedWindows; // closed while in front: their keys go on elsewhere
    QList<QPointer<QWidget>> m_progressWindows; // announced by a ProgressScope, once per open scope
    bool m_menuClosed = false; // a menu closed, and what it leaves the focus on is yet to be seen
    // A window closed in an event loop of this level that was started after it was shown (its
    // own, or its opener's): keys wait until the loop below that level runs (the opener acted
    // on the answer) or another window opens.
    int m_settleLevel = 0;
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
