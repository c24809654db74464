#pragma once
#include <QEvent>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <utility>

class QShortcut;
class QTimer;
class QWidget;

// Keys typed ahead of the windows. A fast typist presses Return to finish a row and Return
// again to answer the question that follows, or types on right after pressing OK: such keys
// reach the program before the window they are meant for is the active one, or while the
// window they reached is going away.
//
// Installed once by the application, it watches windows being shown and hidden:
//  - From the moment a question is announced (expectQuestion), or a window is shown while a
//    key is being handled (the key opened it), until that window is the active one with its
//    focus widget, every key typed into a window on screen is held, and then given to that
//    focus widget in the order typed. While a modal question waits to become active, the
//    window system still sends keys to the window the user typed in, which the question
//    blocks: those keys are caught before Qt would throw them away.
//  - When the active window (or one still waited for) is hidden, keys that reach it are held
//    until another window is active, and go to its focus widget: the window the closing one
//    hands back to. A question, or a window a key opened, asks the window it was opened over
//    to be the active one at once.
//  - A click in another window ends the wait: keys after it are the user's for that window.
// Nothing is held longer than the windows take to settle (at most `longestHold` ms).
class KeyHandOver : public QObject {
public:
    // Installs the application-wide watcher (once; later calls do nothing).
    static void install();
    static KeyHandOver* instance(); // nullptr until installed

    // The program is about to ask a question: keys typed from now on are held for the next
    // window shown, until it is active.
    static void expectQuestion();
    // The question announced last has its answer: the code that asked it acts on it before
    // any key typed after the answer is handed on (a Return that answered Save, then Escape,
    // must not reach the row being saved before it is written).
    static void questionAnswered();

    // Deletes `window` (hidden) once keys can no longer be on their way to it: a key the window
    // system sent to it before it closed must still find it to be handed on.
    static void deleteWhenHandedOver(QWidget* window);

    // True while keys are held or waiting to be handed on.
    bool isHolding() const;

    static constexpr int longestHold = 500;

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
    };

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Wait { None, ForWindow, ForHandBack };
    struct HeldKey {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool isAutoRepeat;
    };

    KeyHandOver();
    ~KeyHandOver() override;

    void onWindowShown(QWidget* window);
    void onWindowHidden(QWidget* window);
    bool onKey(QWidget* receiver, QEvent* event);
    void onClick(QWidget* receiver);
    void holdKey(const HeldKey& key);
    // Ends the wait when its window is ready and gives it the held keys, in order.
    void deliverWhenReady();
    // Gives the held keys to `receiver` while the wait stays as it is.
    void deliverTo(QWidget* receiver);
    // Sends the first held key, press and release; false when this object went with it.
    bool sendHeldKey(QWidget* receiver);
    bool isReady() const;
    static QWidget* keyReceiver();
    void stopWaiting();
    void startDeadline();
    void onDeadline();
    void catchBlockedKeys(QWidget* modal);
    void stopCatchingBlockedKeys();
    void deleteClosedWindows();
    // A question is open, or its asker is still acting on the answer: keys typed after the
    // answer wait, whatever window is active meanwhile.
    bool isAnswerSettling() const { return m_wait == Wait::ForHandBack && (m_questionsOpen > 0 || m_answerSettling); }
    bool isClosedWindow(const QWidget* window);
    QWidget* takeOpenedFrom(const QWidget* window);

    Wait m_wait = Wait::None;
    QPointer<QWidget> m_window;      // the window waited for, or the one that closed
    QPointer<QWidget> m_askedFrom;   // the window active when a question was announced
    // Each window waited for, with the window that was active when it was shown.
    QList<std::pair<QPointer<QWidget>, QPointer<QWidget>>> m_openedFrom;
    QPointer<QWidget> m_lastActive;  // the window last made the active one
    QList<HeldKey> m_keys;
    QList<QPointer<QShortcut>> m_catchers;
    QList<QPointer<QWidget>> m_windowsToDelete;
    QList<QPointer<QWidget>> m_closedWindows; // closed while active: their keys go on elsewhere

    const QEvent* m_sending = nullptr; // a held key being handed on
    const QEvent* m_passedKey = nullptr; // the last key let through, and where it went
    QEvent::Type m_passedKeyType = QEvent::None;
    int m_passedKeyCode = 0;
    QPointer<QWidget> m_passedKeyReceiver;
    QTimer* m_deadline = nullptr;
    QTimer* m_settle = nullptr;  // hands the keys on once focus and activation have settled
    int m_questionsOpen = 0;     // questions announced and not yet answered
    bool m_answerSettling = false; // an answer given, its asker not yet back in the event loop
};
