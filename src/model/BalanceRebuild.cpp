#include "model/BalanceRebuild.h"

#include "model/BalanceCacheMarks.h"
#include "model/Globals.h"
#include "model/FiscalYearSplit.h"
#include "platform/BackgroundJob.h"
#include "platform/Db.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <stdexcept>

namespace BalanceRebuild {

namespace {

// What a run hands over: the accounts it stored.
struct Stored {
    QVector<qint64> accounts;
};

std::atomic<quint64> g_completed{0};

class Rebuilder : public QObject {
public:
    explicit Rebuilder(QObject* parent) : QObject(parent), m_job(this)
    {
        m_quiet.setSingleShot(true);
        connect(&m_quiet, &QTimer::timeout, this, [this] { startRun(); });
        m_job.setPollInterval(250);
        // A failure leaves the "not computed" marks in place; the balances are computed on
        // their next read, so there is nothing for the user to act on.
        m_job.reportErrors = false;
        m_job.onResult = [this](Stored& stored) {
            m_everyAccount = false;
            for (qint64 id : stored.accounts)
                BalanceCache::noteComputed(id);
            ++g_completed;
            Globals::reloadAllTotals();
        };
        m_job.onFinished = [this](BackgroundJobOutcome outcome, const QString&) {
            if (outcome == BackgroundJobOutcome::LoadAgain)
                startRun(); // a rollback may have taken rows it read
        };
    }

    void request(bool everyAccount)
    {
        m_everyAccount = m_everyAccount || everyAccount;
        m_quiet.setInterval(QuietMs);
        m_quiet.start();
    }
    bool pending() const { return m_quiet.isActive() || m_job.isActive(); }
    void cancel()
    {
        m_quiet.stop();
        m_job.cancel();
        m_everyAccount = false;
    }

private:
    void startRun()
    {
        if (!Db::isOpen())
            return;
        if (BalanceCache::cacheWritesHeld()) { // the file is being checked: asked again later
            m_quiet.setInterval(QuietMs);
            m_quiet.start();
            return;
        }
        // Until a run stores its figures: a run started again (a rollback, a new request) keeps it.
        const bool everyAccount = m_everyAccount;
        m_job.start([everyAccount](JobRun<Stored>& run) {
            // Balances marked between reading and storing (rows or rates changed meanwhile):
            // read again (a few times, then leave the marks for the readers). Other writes,
            // such as settings stored while the user types, do not make the figures stale.
            for (int attempt = 0; attempt < 4; ++attempt) {
                if (run.cancelled())
                    return;
                const quint64 marks = BalanceCache::markCount();
                const auto cancelled = [&run] { return run.cancelled(); };
                const FiscalYearSplit::YearStartBalanceSet set =
                    everyAccount ? FiscalYearSplit::computeYearStartBalances(everyAccountID(), cancelled)
                                 : FiscalYearSplit::computeAllYearStartBalances(cancelled);
                if (set.stopped || run.cancelled())
                    return;
                bool stored = false;
                Db::WriteError error;
                const bool ok = Db::runWrite(
                    [&] {
                        if (run.cancelled() || BalanceCache::markCount() != marks)
                            return;
                        BalanceCache::noteCacheWrite(FiscalYearSplit::storeYearStartBalances(set));
                        stored = true;
                    },
                    false, &error);
                if (!ok)
                    throw SQLite::Exception(error.message.toStdString(), error.code);
                if (stored) {
                    Stored result;
                    result.accounts.reserve(qsizetype(set.accounts.size()));
                    for (const auto& a : set.accounts)
                        result.accounts.append(a.id);
                    run.post(std::move(result));
                    return;
                }
            }
        });
    }

    static QVector<qint64> everyAccountID()
    {
        QVector<qint64> ids;
        SQLite::Statement q(Db::conn(), "SELECT ID FROM Accounts");
        while (q.executeStep())
            ids.append(q.getColumn(0).getInt64());
        return ids;
    }

    QTimer m_quiet;
    BackgroundJob<Stored> m_job;
    bool m_everyAccount = false;
};

QPointer<Rebuilder> g_rebuilder;

Rebuilder* rebuilder()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (!g_rebuilder)
        g_rebuilder = new Rebuilder(app);
    return g_rebuilder;
}

} // namespace

namespace {

void requestOnAppThread(bool everyAccount)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [everyAccount] { requestOnAppThread(everyAccount); }, Qt::QueuedConnection);
        return;
    }
    if (Rebuilder* r = rebuilder())
        r->request(everyAccount);
}

} // namespace

void request() { requestOnAppThread(false); }

void requestEveryAccount() { requestOnAppThread(true); }

bool isPending() { return g_rebuilder && g_rebuilder->pending(); }

quint64 completedRuns() { return g_completed.load(); }

void cancel()
{
    if (g_rebuilder)
        g_rebuilder->cancel();
}

} // namespace BalanceRebuild
