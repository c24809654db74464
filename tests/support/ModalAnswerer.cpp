#include "ModalAnswerer.h"

#include "platform/KeyRouter.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <QWindow>

ModalAnswerer::ModalAnswerer(QList<QList<QKeyCombination>> keysPerWindow) : m_keys(std::move(keysPerWindow))
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
    m_timer.start();
}

ModalAnswerer::~ModalAnswerer() { m_timer.stop(); }

void ModalAnswerer::answer()
{
    QWidget* modal = QApplication::activeModalWidget();
    // The window on top gets the keys, as the window manager gives them to a window that comes
    // up or is left on top when a message over it has gone (the offscreen platform does not
    // always activate it by itself).
    if (modal && QApplication::activeWindow() != modal)
        modal->activateWindow();
    QWidget* focus = QApplication::focusWidget();
    if (!modal || modal == m_last || !focus || focus->window() != modal)
        return;
    m_last = modal;
    auto* box = qobject_cast<QMessageBox*>(modal);
    seen << (box ? box->text() : QString::fromLatin1(modal->metaObject()->className()));
    const QList<QKeyCombination> keys =
        m_keys.isEmpty() ? QList<QKeyCombination>{QKeyCombination(Qt::Key_Return)} : m_keys.takeFirst();
    // Sent from a timer of their own: a key that opens a further window waits in that window's
    // loop, and this timer must go on answering meanwhile.
    QTimer::singleShot(0, this, [keys] {
        // A message takes only keys pressed once the user has paused to read it.
        if (KeyRouter::instance() && KeyRouter::instance()->waitsForReader())
            QTest::qWait(KeyRouter::answerPauseMs + 50);
        for (const QKeyCombination& key : keys) {
            QWidget* target = QApplication::focusWidget();
            if (!target)
                return;
            if (key == closeBoxKey && target->window()->windowHandle())
                target->window()->windowHandle()->close(); // as the window manager's close box asks it
            else
                QTest::keyClick(target, key.key(), key.keyboardModifiers());
        }
    });
}
