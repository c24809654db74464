/*
 * Runs one piece of work at a time on a worker thread and hands its results over in the thread of
 * the owning object. launch drops the previous run and starts a thread that records its outcome in
 * a shared JobContext, then queues a call to deliver. deliver takes results in short slices and,
 * once the work has ended and nothing is left, calls finish. m_current marks the run whose results
 * still count; threads of dropped runs stay in m_threads until they have ended and can be deleted.
 */
#include "platform/BackgroundJob.h"

#include "platform/BusyFile.h"
#include "platform/ConnectionLocks.h"
#include "platform/Db.h"

#include <QPointer>
#include <QThread>
#include <sqlite3.h>

int BackgroundJobCore::SliceMs = 8;

bool JobContext::cancelled() const
{
    if (m_cancel.load())
        return true;
    if (QThread::currentThread()->isInterruptionRequested())
        return true;
    // A rollback since the launch also stops the work, as what it has read may no longer hold.
    return Db::rollbackCount() != m_rollbacksAtStart;
}

BackgroundJobCore::BackgroundJobCore(QObject* parent) : QObject(parent)
{
    m_poll.setInterval(250);
    // The timer calls deliver every 250 ms in addition to the calls queued by the worker.
    connect(&m_poll, &QTimer::timeout, this, &BackgroundJobCore::deliver);
}

BackgroundJobCore::~BackgroundJobCore() { cancelAndWait(); }

// Doesn't wait: the old thread runs on until it notices the flag, but with m_current empty its
// results are no longer taken.
void BackgroundJobCore::cancel()
{
    if (m_current)
        m_current->m_cancel.store(true);
    m_current.reset();
    m_poll.stop();
    reap();
}

void BackgroundJobCore::cancelAndWait()
{
    cancel();
    const ConnectionLocks::WindowWaitsForWorkers waiting;
    for (QThread* t : m_threads) {
        // Reaches threads of earlier, replaced runs too. Each must have ended before its delete,
        // because destroying a running QThread is fatal.
        t->requestInterruption();
        t->wait();
        delete t;
    }
    m_threads.clear();
}

void BackgroundJobCore::reap()
{
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        if ((*it)->isFinished()) {
            delete *it;
            it = m_threads.erase(it);
        } else {
            ++it;
        }
    }
}

void BackgroundJobCore::launch(std::shared_ptr<JobContext> run, std::function<void()> work)
{
    cancel();
    run->m_generation = ++m_generation;
    // Read before the thread starts, so that any rollback during the work shows as a difference.
    run->m_rollbacksAtStart = Db::rollbackCount();
    QPointer<BackgroundJobCore> self(this);
    auto notify = [self] {
        if (self)
            QMetaObject::invokeMethod(self.data(), &BackgroundJobCore::deliver, Qt::QueuedConnection);
    };
    run->m_notify = notify;
    JobContext* ctx = run.get();
    // The thread keeps the run alive until it has ended, also after the view let it go.
    auto* thread = new TaskThread([run, ctx, work = std::move(work), notify] {
        try {
            work();
            // A cancelled run stays cancelled even when a rollback happened as well; with none of
            // these conditions the outcome is left untouched.
            if (ctx->m_cancel.load())
                ctx->m_outcome = BackgroundJobOutcome::Cancelled;
            else if (Db::rollbackCount() != ctx->m_rollbacksAtStart)
                ctx->m_outcome = BackgroundJobOutcome::LoadAgain;
            else if (QThread::currentThread()->isInterruptionRequested())
                ctx->m_outcome = BackgroundJobOutcome::Cancelled;
        } catch (const SQLite::Exception& e) {
            // Tested first, because an error that follows a rollback calls for loading again and
            // not for an error message. SQLITE_ABORT_ROLLBACK is an extended code, which
            // getErrorCode would not show.
            if (e.getExtendedErrorCode() == SQLITE_ABORT_ROLLBACK || Db::rollbackCount() != ctx->m_rollbacksAtStart) {
                ctx->m_outcome = BackgroundJobOutcome::LoadAgain;
            } else if (ctx->m_cancel.load() || e.getErrorCode() == SQLITE_INTERRUPT ||
                       QThread::currentThread()->isInterruptionRequested()) {
                ctx->m_outcome = BackgroundJobOutcome::Cancelled;
            } else {
                ctx->m_outcome = BackgroundJobOutcome::Failed;
                ctx->m_errorCode = e.getErrorCode();
                ctx->m_error = QString::fromUtf8(e.what());
            }
        } catch (const std::exception& e) {
            ctx->m_outcome = BackgroundJobOutcome::Failed;
            ctx->m_errorCode = -1;
            ctx->m_error = QString::fromUtf8(e.what());
        } catch (...) {
            ctx->m_outcome = BackgroundJobOutcome::Failed;
            ctx->m_errorCode = -1;
            ctx->m_error = QStringLiteral("The background work stopped on an unknown error.");
        }
        // Set last, after outcome and error text, because the other thread reads those once it
        // sees this flag.
        ctx->m_finished.store(true);
        notify();
    });
    m_current = std::move(run);
    m_threads.push_back(thread);
    thread->setRunsAtWindowPriority(runsAtWindowPriority);
    thread->start(); // counted as a worker of the connection from here (WorkerThread::start)
    m_poll.start();
}

// A timer of 0 ms fires after the events already waiting, so input and painting get a turn. It
// belongs to context: if that is destroyed first, next is never called.
void BackgroundJobCore::afterWaitingEvents(QObject* context, std::function<void()> next)
{
    auto* timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, context, [timer, next = std::move(next)] {
        // Deferred, since the timer is still in its own signal and owns the running lambda.
        timer->deleteLater();
        next();
    });
    timer->start();
}

void BackgroundJobCore::deliver()
{
    // A result handler may run an event loop that calls deliver again; the outer call goes on
    // taking.
    if (m_delivering)
        return;
    // This copy keeps the run alive when a handler cancels or replaces it during take.
    const std::shared_ptr<JobContext> run = m_current;
    if (!run) {
        m_poll.stop();
        reap();
        return;
    }
    m_delivering = true;
    QElapsedTimer budget;
    budget.start();
    // Read before taking: when the work had ended by now, this pass sees all of its results.
    const bool ended = run->m_finished.load();
    // If ended were read after this, results added between the two steps would be lost in finish.
    const bool more = take(*run, budget);
    m_delivering = false;
    if (m_current != run)
        return; // replaced or cancelled from a result handler
    if (more) {
        // Notifications and the poll can call deliver while a slice is waiting; the flag keeps it
        // to one queued slice.
        if (!m_sliceQueued) {
            m_sliceQueued = true;
            afterWaitingEvents(this, [this] {
                m_sliceQueued = false;
                deliver();
            });
        }
        return;
    }
    if (ended)
        finish();
}

void BackgroundJobCore::finish()
{
    // Emptied before any callback, so onFinished may launch the next run without it being cleared
    // here.
    const std::shared_ptr<JobContext> run = std::move(m_current);
    m_current.reset();
    m_poll.stop();
    reap();
    if (run->m_outcome == BackgroundJobOutcome::Cancelled)
        return;
    // A busy file is not reported as an error: onFinished gets LoadAgain later, when the file is
    // free, provided the object still exists then.
    if (run->m_outcome == BackgroundJobOutcome::Failed && busyWhere && BusyFile::isBusyCode(run->m_errorCode)) {
        const QPointer<BackgroundJobCore> self(this);
        BusyFile::readAgainWhenFree(busyWhere, "job", [self] {
            if (self && self->onFinished)
                self->onFinished(BackgroundJobOutcome::LoadAgain, QString());
        });
        return;
    }
    // Reporting doesn't replace the callback: onFinished still receives Failed with the text.
    if (run->m_outcome == BackgroundJobOutcome::Failed && reportErrors)
        Db::reportError(run->m_errorCode, run->m_error);
    if (onFinished)
        onFinished(run->m_outcome, run->m_error);
}
