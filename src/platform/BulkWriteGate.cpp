#include "platform/BulkWriteGate.h"

#include "platform/Db.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <vector>

namespace BulkWriteGate {

namespace {
struct Kept {
    QPointer<QObject> owner;
    const char* what;
    std::function<void()> refresh;
};
std::vector<Kept> g_kept; // user-interface thread only

bool onUserInterfaceThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void runKept()
{
    // A refresh may find another group open by now (the next import): it is kept again.
    std::vector<Kept> due;
    due.swap(g_kept);
    for (Kept& k : due)
        if (k.owner && k.refresh)
            k.refresh();
}
} // namespace

bool deferRead(QObject* owner, const char* what, std::function<void()> refresh)
{
    if (!onUserInterfaceThread() || !Db::bulkWriteOpen())
        return false;
    for (auto it = g_kept.begin(); it != g_kept.end();) {
        if (!it->owner)
            it = g_kept.erase(it);
        else if (it->owner == owner && qstrcmp(it->what, what) == 0)
            it = g_kept.erase(it);
        else
            ++it;
    }
    g_kept.push_back(Kept{QPointer<QObject>(owner), what, std::move(refresh)});
    // The group may have ended between the check and here: its notice then came too early.
    if (!Db::bulkWriteOpen())
        groupEnded();
    return true;
}

std::function<void()> gated(std::function<void()> work)
{
    return [work = std::move(work)] {
        const Db::ReaderScope reading({});
        work();
    };
}

void groupEnded()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app)
        QMetaObject::invokeMethod(app, [] { runKept(); }, Qt::QueuedConnection);
}

} // namespace BulkWriteGate
