/*
 * Runs the steps from a zero-delay timer inside a local event loop, which quits when they return
 * or throw.
 */
#include "InEventLoop.h"

#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>

namespace TestEnv {

void inEventLoop(const std::function<void()>& steps)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        const auto quitting = qScopeGuard([&loop] { loop.quit(); });
        steps();
    });
    loop.exec();
}

} // namespace TestEnv
