/*
 * Replaces any open main window with a new one and polls the caller's reader until it yields text
 * or the time is up.
 */
#include "ShownFigures.h"
#include "TestSupport.h"

#include "mainwindow/MainWindow.h"

#include <QCoreApplication>
#include <QEvent>

namespace TestEnv {

QString textOnNewMainWindow(qint64 account, const std::function<QString(MainWindow*)>& read, int timeoutMs)
{
    if (MainWindow* old = MainWindow::existing()) {
        old->close();
        old->deleteLater();
        // deleteLater only posts the deletion; sending it here destroys the old window before the
        // new one is made.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    App().hasOpenedMainWindow = true;
    MainWindow* w = mainWindowOn(account);
    QString text;
    const bool shown = QTest::qWaitFor(
        [&] {
            text = read(w);
            return !text.isEmpty();
        },
        timeoutMs);
    return shown ? text : QString();
}

} // namespace TestEnv
