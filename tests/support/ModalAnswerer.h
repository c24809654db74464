#pragma once
#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

// Answers the modal windows that come up while a test's keys run, as a user at the keyboard
// does: each new window (a message box, or a window such as the account window) gets the next
// entry's keys at its focused widget, once it is the active window. A window that comes back
// (after a message shown over it has gone) counts as a new one. Once the entries run out, each
// further window gets Return. What each window was (a message box's text, else its class
// name) is recorded in `seen`, in order. The key closeBoxKey in an entry closes its window as
// the window manager's close box asks it.
class ModalAnswerer : public QObject {
public:
    explicit ModalAnswerer(QList<QList<QKeyCombination>> keysPerWindow = {});
    ~ModalAnswerer() override;

    QStringList seen;

private:
    void answer();

    QList<QList<QKeyCombination>> m_keys;
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

// Stands for a click on the window's close box among a window's keys (ModalAnswerer).
inline constexpr QKeyCombination closeBoxKey{Qt::Key_Close};

// The keys that choose Accounts Payable in an account window opened for a name typed in a row
// (it opens on Expense, the name field focused; the Type pop-up comes right after the name)
// and save it: a type a payment or bill cannot go to.
inline const QList<QKeyCombination> accountWindowPayableKeys{Qt::Key_Tab, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return};

// The keys that answer "Don't Save" in the question asked before typed work is dropped (Save /
// Don't Save / Cancel, the focus on Save): Tab to the next button, Space presses it.
inline const QList<QKeyCombination> unsavedQuestionDontSaveKeys{Qt::Key_Tab, Qt::Key_Space};
