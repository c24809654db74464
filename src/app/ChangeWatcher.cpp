#include "app/ChangeWatcher.h"

#include "app/FileSafety.h"
#include "model/BalanceCacheMarks.h"
#include "model/Globals.h"
#include "platform/Db.h"

#include <QFileInfo>

ChangeWatcher::ChangeWatcher(QObject* parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
}

void ChangeWatcher::start(const QString& path)
{
    m_path = path;
    m_stamp = stampOf(path);
    m_seen = BalanceCache::changesSeenElsewhere();
    m_timer.start(FileSafety::changeLookIntervalMs);
}

ChangeWatcher::Stamp ChangeWatcher::stampOf(const QString& path)
{
    const QFileInfo f(path);
    return {f.size(), f.lastModified()};
}

void ChangeWatcher::look()
{
    if (!Db::isOpen() || Db::WriteGroup::openDepth() > 0)
        return;
    const Stamp now = stampOf(m_path);
    if (!(now == m_stamp)) {
        if (QFileInfo::exists(m_path + QStringLiteral("-journal")))
            return; // a write in progress: looked at again once it is over
        bool looked = false;
        BalanceCache::forgetIfChangedElsewhere(&looked);
        if (looked) // else (a worker holds the connection) looked at again next time
            m_stamp = now;
    }
    const quint64 seen = BalanceCache::changesSeenElsewhere();
    if (seen == m_seen)
        return;
    m_seen = seen;
    // The main window's register, sidebar balances, totals bar and overview, then every
    // other open register.
    Globals::reloadAllTotals();
}
