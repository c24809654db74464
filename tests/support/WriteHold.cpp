/*
 * Makes a writer pause inside its own SQL statement by having a temporary trigger call a C
 * function that blocks. The function signals one semaphore and waits on the other; a timer on the
 * user-interface thread sees the signal, runs the test's code and lets the writer go. The state
 * they share is owned by the registered SQL function, whose destructor frees it.
 */
#include "WriteHold.h"

#include "Fixtures.h"
#include "platform/Db.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <sqlite3.h>

struct WriteHold::Shared {
    QSemaphore held, release;
    std::atomic<int> fired{0};
    std::atomic<bool> onUiThread{false};
};

namespace {
void holdHere(sqlite3_context* c, int, sqlite3_value**)
{
    auto* shared = static_cast<WriteHold::Shared*>(sqlite3_user_data(c));
    ++shared->fired;
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        shared->onUiThread = true; // nothing could run meanwhile: not held
    } else {
        shared->held.release();
        shared->release.tryAcquire(1, 20000); // the test fails rather than hangs
    }
    sqlite3_result_null(c);
}
} // namespace

WriteHold::WriteHold(const QString& event, const QString& when, std::function<void()> whileHeld)
{
    m_shared = new Shared;
    sqlite3_create_function_v2(Db::conn().getHandle(), "qm_test_hold", 0, SQLITE_UTF8, m_shared, &holdHere, nullptr,
                               nullptr, [](void* p) { delete static_cast<Shared*>(p); });
    Fixture::exec(QStringLiteral("CREATE TEMP TRIGGER qm_test_hold AFTER %1 WHEN %2 BEGIN SELECT qm_test_hold(); END")
                      .arg(event, when)
                      .toStdString());
    m_poll.setInterval(10);
    connect(&m_poll, &QTimer::timeout, this, [this, whileHeld] {
        // Tries without blocking: the user-interface thread must stay free between the polls.
        if (!m_shared->held.tryAcquire())
            return;
        m_happened = true;
        whileHeld();
        m_shared->release.release();
    });
    m_poll.start();
}

bool WriteHold::heldOnWorker() const { return m_shared->fired.load() > 0 && !m_shared->onUiThread.load(); }

WriteHold::~WriteHold()
{
    m_poll.stop();
    // Spare permits let a writer that waits now, or fires the trigger before it is dropped, pass
    // at once.
    m_shared->release.release(100);
    Fixture::exec("DROP TRIGGER IF EXISTS temp.qm_test_hold");
    // Drops the function, and with it the shared state, once no statement uses it.
    sqlite3_create_function_v2(Db::conn().getHandle(), "qm_test_hold", 0, SQLITE_UTF8, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
}
