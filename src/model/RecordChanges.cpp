#include "model/RecordChanges.h"

#include "platform/Db.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <vector>

namespace Globals {

namespace {

struct Listener {
    QPointer<QObject> owner;
    std::function<void(RecordKinds)> heard;
};

constexpr int kGroupPollMs = 20;

// Touched on the user-interface thread only.
std::vector<Listener> g_listeners;

void tellListeners(RecordKinds kinds)
{
    // A listener may add or remove listeners (a window opened or closed while it loads): the
    // ones present now are told, each only while its owner lives.
    const std::vector<Listener> listeners = g_listeners;
    for (const Listener& l : listeners)
        if (l.owner && l.heard)
            l.heard(kinds);
}

// Tells the listeners now when no group of writes is open on any thread; else asks again
// shortly (a worker's long write, or one waiting in a local loop), not at once, so the wait
// does not spin.
void tellOnceNoGroupOpen(RecordKinds kinds)
{
    if (Db::WriteGroup::openDepth() > 0) {
        QTimer::singleShot(kGroupPollMs, QCoreApplication::instance(), [kinds] { tellOnceNoGroupOpen(kinds); });
        return;
    }
    tellListeners(kinds);
}

} // namespace

void announceRecordsChanged(RecordKinds kinds)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !kinds)
        return;
    const bool onInterfaceThread = QThread::currentThread() == app->thread();
    // Within an open group the lists would read rows that may still be rolled back.
    if (onInterfaceThread && Db::WriteGroup::openDepth() == 0) {
        tellListeners(kinds);
        return;
    }
    QMetaObject::invokeMethod(app, [kinds] { tellOnceNoGroupOpen(kinds); }, Qt::QueuedConnection);
}

void listenForRecordChanges(QObject* owner, std::function<void(RecordKinds)> listener)
{
    if (!owner)
        return;
    g_listeners.push_back({owner, std::move(listener)});
    QObject::connect(owner, &QObject::destroyed, [owner] {
        std::erase_if(g_listeners, [owner](const Listener& l) { return l.owner.isNull() || l.owner == owner; });
    });
}

} // namespace Globals
