#include "app/App.h"
#include "platform/Db.h"
#include "platform/KeyRouter.h"

#include <QDebug>
#include <QThread>
#include <mutex>

namespace {
thread_local int t_notifyDepth = 0; // nesting of event dispatch (modal loops inside handlers)
bool g_reporting = false;           // an unhandled-error report is on screen (user-interface thread)

// Rolls back the transaction an abandoned operation left open. At the outermost level every
// write group has been unwound, so whatever is still open belongs to nobody. Inside a nested
// event loop the groups of the frames below are still alive and finish (or roll back)
// themselves; only a transaction that no group holds is rolled back there.
void rollBackAbandonedWrites(bool outermost)
{
    if (!Db::isOpen())
        return;
    std::unique_lock<std::recursive_mutex> lock(Db::writeLock(), std::try_to_lock);
    if (!lock.owns_lock())
        return; // a worker's short write; it finishes that itself
    if (outermost || Db::WriteGroup::openDepth() == 0)
        Db::rollbackOpenTransaction();
}
} // namespace

bool QuillmarkApp::notify(QObject* receiver, QEvent* event)
{
    struct Depth {
        Depth() { ++t_notifyDepth; }
        ~Depth() { --t_notifyDepth; }
    } depth;
    const KeyRouter::KeyTurn keyTurn(receiver, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportEscapedError(std::current_exception(), t_notifyDepth == 1);
        return true;
    }
}

void QuillmarkApp::reportEscapedError(std::exception_ptr error, bool outermost)
{
    if (QThread::currentThread() != thread()) {
        // An event loop of a worker: the report shows on the user-interface thread; the
        // worker's own write group has rolled back as the error left it.
        QMetaObject::invokeMethod(
            this, [this, error] { onUnhandledException(error); }, Qt::QueuedConnection);
        return;
    }
    rollBackAbandonedWrites(outermost);
    if (g_reporting) {
        qWarning("Quillmark: an error was raised while an error report was open");
        return;
    }
    g_reporting = true;
    try {
        onUnhandledException(error);
    } catch (...) {
    }
    g_reporting = false;
}
