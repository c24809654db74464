#include "model/BalanceRebuild.h"

#include "model/BalanceCacheMarks.h"
#include "model/Globals.h"
#include "model/FiscalYearSplit.h"
#include "model/YearStartMarks.h"
#include "model/YearStartRefresh.h"
#include "platform/BackgroundJob.h"
#include "platform/QuietJob.h"
#include "platform/Db.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <optional>
#include <utility>
#include <sqlite3.h>

namespace BalanceRebuild {

namespace {

// What a run hands over: whether it stored its figures (every account's, or those of the
// balance accounts) or its write failed, the accounts it stored, and whether it left some
// marked.
struct Stored {
    bool stored = false;
    bool everyAccount = false;
    bool writeFailed = false;
    QVector<qint64> accounts;
    bool leftMarked = false;
};

std::atomic<quint64> g_completed{0};
std::atomic<quint64> g_everyAccountStored{0};

// A run for every account (another program's rows) that could not store is tried again this
// many times, after RetryMs, then twice that, and so on.
constexpr int kRetries = 5;

// Stores the figures of `set` inside the caller's group, but not those of accounts marked as
// not computed since `marks` (rows of theirs changed after the figures were read): those keep
// the mark, so they are computed when next read, and their year-start balances are marked to
// be rebuilt. The rows the figures counted in the year of their date get that year first.
// Returns the accounts stored; nothing when every account was marked meanwhile (the rates
// changed) or the fiscal-year start changed: the figures are read again.
std::optional<QVector<qint64>> storeUnchanged(FiscalYearSplit::YearStartBalanceSet set, quint64 marks)
{
    QSet<qint64> changed;
    if (BalanceCache::markCount() != marks) {
        bool all = false;
        changed = BalanceCache::markedSince(marks, &all);
        if (all)
            return std::nullopt;
    }
    // A write of rows, not of the figures beside them (it is not counted as a cache write):
    // a computation under way that read the old years then stores nothing.
    if (!FiscalYearSplit::storeRowYears(set.rowYears))
        return std::nullopt;
    QVector<qint64> left;
    std::erase_if(set.accounts, [&](const FiscalYearSplit::YearStartBalanceSet::Account& a) {
        if (!changed.contains(a.id))
            return false;
        left.append(a.id);
        return true;
    });
    sqlite3* handle = Db::conn().getHandle();
    const sqlite3_int64 before = sqlite3_total_changes64(handle);
    FiscalYearSplit::storeYearStartBalances(set);
    YearStartMarks::add(left);
    // What the cache write and the marks changed is no write that makes other figures stale.
    BalanceCache::noteCacheWrite(int(sqlite3_total_changes64(handle) - before));
    // Rows another program stored in a year the list lacks: the year joins the list, which
    // marks every account's year-start balances to be computed again with it.
    FiscalYearSplit::addListedYears(set.rowYears.years);
    QVector<qint64> stored;
    stored.reserve(qsizetype(set.accounts.size()));
    for (const auto& a : set.accounts)
        stored.append(a.id);
    return stored;
}

class Rebuilder : public QObject {
public:
    explicit Rebuilder(QObject* parent) : QObject(parent), m_job(this)
    {
        m_quiet.setSingleShot(true);
        connect(&m_quiet, &QTimer::timeout, this, [this] { startRun(); });
        m_job.setPollInterval(250);
        // A failure leaves the "not computed" marks in place; the balances are computed on
        // their next read, so there is nothing for the user to act on. Figures of every account
        // (another program's rows, which nothing marked) are asked for again a few times.
        m_job.reportErrors = false;
        m_job.onResult = [this](Stored& stored) {
            if (!stored.stored) {
                m_writeFailed = stored.writeFailed;
                retryLater(stored.everyAccount);
                return;
            }
            m_retries = 0;
            for (qint64 id : stored.accounts)
                BalanceCache::noteComputed(id);
            ++g_completed;
            if (stored.leftMarked)
                YearStartRefresh::request(); // the year-start balances of the accounts left marked
            m_storedFigures = true;
        };
        m_job.onFinished = [this](BackgroundJobOutcome outcome, const QString&) {
            // The rollback of its own write that failed is no reason to read again at once.
            const bool writeFailed = std::exchange(m_writeFailed, false);
            if (outcome == BackgroundJobOutcome::LoadAgain && !writeFailed) {
                m_everyAccount = m_everyAccount || m_runEveryAccount;
                startRun(); // a rollback may have taken rows it read
            } else if (outcome == BackgroundJobOutcome::Failed) {
                retryLater(m_runEveryAccount);
            }
            showInViews();
        };
    }

    void request(bool everyAccount)
    {
        m_everyAccount = m_everyAccount || everyAccount;
        if (everyAccount)
            m_retries = 0;
        m_quiet.setInterval(QuietMs);
        m_quiet.start();
    }
    bool pending() const { return m_quiet.isActive() || m_job.isActive(); }
    void cancel()
    {
        m_quiet.stop();
        m_job.cancel();
        m_everyAccount = m_runEveryAccount = false;
        m_retries = 0;
        m_storedFigures = false;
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
        // A run that replaces one for every account (a new request while it ran) is one too.
        const bool everyAccount = m_everyAccount || (m_job.isActive() && m_runEveryAccount);
        m_everyAccount = false;
        m_runEveryAccount = everyAccount;
        m_job.start([everyAccount](JobRun<Stored>& run) {
            // Rows changed between reading and storing are the user's own writes, which mark
            // the accounts they touch: those keep their marks and every other figure is stored.
            // Only a change of every account (the rates) makes it read again (a few times, then
            // it is asked for again later).
            for (int attempt = 0; attempt < 4; ++attempt) {
                if (run.cancelled())
                    return;
                const quint64 marks = BalanceCache::markCount();
                const auto cancelled = [&run] { return run.cancelled(); };
                const FiscalYearSplit::YearStartBalanceSet set =
                    everyAccount ? FiscalYearSplit::computeYearStartBalances(everyAccountID(), cancelled,
                                                                             FiscalYearSplit::RowYearRule::OfDates)
                                 : FiscalYearSplit::computeAllYearStartBalances(cancelled);
                if (set.stopped || run.cancelled())
                    return;
                std::optional<QVector<qint64>> stored;
                if (!Db::runWrite(
                        [&] {
                            if (!run.cancelled())
                                stored = storeUnchanged(set, marks);
                        },
                        false)) {
                    run.post(Stored{false, everyAccount, true, {}, false});
                    return;
                }
                if (stored) {
                    if (everyAccount)
                        ++g_everyAccountStored;
                    const bool leftMarked = qsizetype(set.accounts.size()) != stored->size();
                    run.post(Stored{true, everyAccount, false, std::move(*stored), leftMarked});
                    return;
                }
            }
            run.post(Stored{false, everyAccount, false, {}, false});
        });
    }

    // The open views read their figures again once a run has ended (its result handed over and
    // the job no longer current), so a figure they read is flagged as being computed only while
    // another rebuild is on its way (isPending). They read when the run stored figures, or when
    // nothing more is coming: a run that stored nothing leaves its "not computed" marks, which
    // the views' next read hands to the background recalculation.
    void showInViews()
    {
        const bool stored = std::exchange(m_storedFigures, false);
        if (stored || !pending())
            Globals::reloadAllTotals();
    }

    // After a run that stored nothing: one for every account is asked for again, a while later.
    void retryLater(bool everyAccount)
    {
        if (!everyAccount || m_retries >= kRetries)
            return;
        m_everyAccount = true;
        m_quiet.setInterval(RetryMs << m_retries++);
        m_quiet.start();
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
    bool m_everyAccount = false;    // asked for, not started yet
    bool m_runEveryAccount = false; // the run started last
    int m_retries = 0;
    bool m_writeFailed = false; // the run's own write failed (its result came before its end)
    bool m_storedFigures = false; // the run stored figures the views have not read yet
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

PostedRequests g_requests;

void requestOnAppThread(bool everyAccount)
{
    g_requests.post([everyAccount] {
        if (Rebuilder* r = rebuilder())
            r->request(everyAccount);
    });
}

} // namespace

void request() { requestOnAppThread(false); }

void requestEveryAccount() { requestOnAppThread(true); }

bool isPending() { return g_requests.any() || (g_rebuilder && g_rebuilder->pending()); }

quint64 completedRuns() { return g_completed.load(); }

quint64 storedEveryAccountRuns() { return g_everyAccountStored.load(); }

void cancel()
{
    if (g_rebuilder)
        g_rebuilder->cancel();
}

} // namespace BalanceRebuild
