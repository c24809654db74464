#include "ImportHold.h"

#include "Fixtures.h"
#include "import/ImportFileWindows.h"
#include "platform/Db.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <sqlite3.h>

namespace {
void holdHere(sqlite3_context* c, int, sqlite3_value**)
{
    auto* hold = static_cast<std::pair<QSemaphore*, QSemaphore*>*>(sqlite3_user_data(c));
    hold->first->release();
    hold->second->tryAcquire(1, 20000); // the test fails rather than hangs
    sqlite3_result_null(c);
}
} // namespace

ImportHold::ImportHold(const QString& table, const QString& when, std::function<void(ImportProgressDialog*)> whileHeld)
{
    auto* pair = new std::pair<QSemaphore*, QSemaphore*>(&m_held, &m_release);
    sqlite3_create_function_v2(
        Db::conn().getHandle(), "qm_test_hold", 0, SQLITE_UTF8, pair, &holdHere, nullptr, nullptr,
        [](void* p) { delete static_cast<std::pair<QSemaphore*, QSemaphore*>*>(p); });
    Fixture::exec(QStringLiteral("CREATE TEMP TRIGGER qm_test_hold AFTER INSERT ON main.%1 WHEN %2 "
                                 "BEGIN SELECT qm_test_hold(); END")
                      .arg(table, when)
                      .toStdString());
    m_poll.setInterval(10);
    connect(&m_poll, &QTimer::timeout, this, [this, whileHeld] {
        if (!m_held.tryAcquire())
            return;
        m_happened = true;
        ImportProgressDialog* shown = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<ImportProgressDialog*>(top); p && p->isVisible())
                shown = p;
        whileHeld(shown);
        m_release.release();
    });
    m_poll.start();
}

QString ImportHold::countShown(ImportProgressDialog* progress, const QString& expected)
{
    (void)QTest::qWaitFor([progress, &expected] { return progress->captionLabel->text() == expected; }, 10000);
    return progress->captionLabel->text();
}

ImportHold::~ImportHold()
{
    m_poll.stop();
    m_release.release(100);
    Fixture::exec("DROP TRIGGER IF EXISTS temp.qm_test_hold");
    sqlite3_create_function_v2(Db::conn().getHandle(), "qm_test_hold", 0, SQLITE_UTF8, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
}
