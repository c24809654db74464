#include "TestCompany.h"
#include "TestSupport.h"

#include "platform/BackgroundJob.h"
#include "platform/Db.h"
#include "platform/Memory.h"
#include "platform/WorkerThread.h"
#include "platform/WorkerWait.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>
#if defined(__linux__)
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// The worker base on its own: replacement by a new start, rollbacks, failures, the
// hand-over and joining before the connection closes.
class TestJobs : public QObject {
    Q_OBJECT

    struct Recorder {
        QStringList results;
        QList<BackgroundJobOutcome> outcomes;
        QStringList errors;
        void attach(BackgroundJob<QString>& job)
        {
            job.onResult = [this](QString& r) { results << r; };
            job.onFinished = [this](BackgroundJobOutcome o, const QString& e) {
                outcomes << o;
                errors << e;
            };
        }
    };

private slots:
    void init()
    {
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
    }
    void cleanup() { TestEnv::closeCompany(); }

    // A run replaced by a new start hands nothing over, even when it posts after the new one.
    void newStartDropsTheOldRun()
    {
        BackgroundJob<QString> job;
        Recorder rec;
        rec.attach(job);
        QSemaphore gate;
        job.start([&gate](JobRun<QString>& run) {
            gate.acquire();
            run.post(QStringLiteral("old"));
        });
        const quint64 first = job.generation();
        job.start([](JobRun<QString>& run) { run.post(QStringLiteral("new")); });
        QVERIFY(job.generation() > first);
        gate.release();
        QTRY_COMPARE(rec.outcomes.size(), 1);
        QCOMPARE(rec.results, QStringList{QStringLiteral("new")});
        QCOMPARE(rec.outcomes.first(), BackgroundJobOutcome::Done);
        QTest::qWait(50);
        QCOMPARE(rec.results, QStringList{QStringLiteral("new")});
        QVERIFY(!job.isActive());
    }

    // A rollback on the connection while the run reads makes it cancelled, and the view is
    // asked to load again; the results it posted are not trusted.
    void rollbackDuringRunAsksToLoadAgain()
    {
        BackgroundJob<QString> job;
        Recorder rec;
        rec.attach(job);
        QSemaphore started, gate;
        bool sawCancel = false;
        job.start([&](JobRun<QString>& run) {
            SQLite::Statement q(Db::conn(), "SELECT COUNT(*) FROM Accounts");
            q.executeStep();
            started.release();
            gate.acquire();
            sawCancel = run.cancelled();
        });
        started.acquire();
        QVERIFY(!Db::runWrite([] { Db::conn().exec("INSERT INTO NoSuchTable VALUES (1)"); }, false));
        gate.release();
        QTRY_COMPARE(rec.outcomes.size(), 1);
        QCOMPARE(rec.outcomes.first(), BackgroundJobOutcome::LoadAgain);
        QVERIFY(sawCancel);
    }

    // An exception inside the work ends the run: the error is shown once on the user-interface
    // thread, the view hears "failed" and the job is no longer active.
    void exceptionEndsRunWithErrorShown_data()
    {
        QTest::addColumn<bool>("sqlite");
        QTest::newRow("SQLite failure") << true;
        QTest::newRow("other exception") << false;
    }
    void exceptionEndsRunWithErrorShown()
    {
        QFETCH(bool, sqlite);
        BackgroundJob<QString> job;
        Recorder rec;
        rec.attach(job);
        job.start([sqlite](JobRun<QString>& run) {
            run.post(QStringLiteral("before"));
            if (sqlite)
                SQLite::Statement(Db::conn(), "SELECT * FROM NoSuchTable").executeStep();
            throw std::runtime_error("job broke");
        });
        QTRY_COMPARE(rec.outcomes.size(), 1);
        QCOMPARE(rec.outcomes.first(), BackgroundJobOutcome::Failed);
        QVERIFY(rec.errors.first().contains(sqlite ? QStringLiteral("NoSuchTable") : QStringLiteral("job broke")));
        QCOMPARE(rec.results, QStringList{QStringLiteral("before")});
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        QVERIFY(TestEnv::prompter().lastMessage().contains(rec.errors.first()));
        QVERIFY(!job.isActive());
    }

    // Background work runs behind the window (a higher nice value than the window's thread);
    // work the user waits for in front of a wait window (WorkerWait) runs at the window's own.
    void workWaitedForRunsAtTheWindowsPriority()
    {
#if defined(__linux__)
        const auto niceOfThisThread = [] {
            errno = 0;
            return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
        };
        const int windowNice = niceOfThisThread();
        if (windowNice >= BackgroundNice)
            QSKIP("the test runs at a nice value that background work does not raise");
        BackgroundJob<QString> job;
        Recorder rec;
        rec.attach(job);
        std::atomic<int> behind{-100};
        job.start([&](JobRun<QString>&) { behind = niceOfThisThread(); });
        QTRY_COMPARE_WITH_TIMEOUT(rec.outcomes.size(), 1, 5000);
        QCOMPARE(behind.load(), BackgroundNice);
        int waited = -100;
        WorkerWait::runAndWait([&] { waited = niceOfThisThread(); });
        QCOMPARE(waited, windowNice);
#else
        QSKIP("thread nice values are Linux's");
#endif
    }

    // A result reaches the view at once, long before the polling timer would take it.
    void resultArrivesBeforeThePollingInterval()
    {
        BackgroundJob<QString> job;
        job.setPollInterval(60000);
        Recorder rec;
        rec.attach(job);
        QSemaphore gate;
        job.start([&gate](JobRun<QString>& run) {
            run.post(QStringLiteral("first"));
            gate.acquire(); // still running while the first result is handed over
        });
        QElapsedTimer t;
        t.start();
        QTRY_COMPARE_WITH_TIMEOUT(rec.results, QStringList{QStringLiteral("first")}, 5000);
        QVERIFY(t.elapsed() < 5000);
        QVERIFY(rec.outcomes.isEmpty());
        gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(rec.outcomes.size(), 1, 5000);
    }

    // Many results are handed over in order across several turns of the event loop.
    void manyResultsArriveInOrderInSlices()
    {
        const int saved = BackgroundJobCore::SliceMs;
        BackgroundJobCore::SliceMs = 0; // one result per turn
        BackgroundJob<QString> job;
        Recorder rec;
        rec.attach(job);
        job.start([](JobRun<QString>& run) {
            for (int i = 0; i < 200; ++i)
                run.post(QString::number(i));
        });
        QTRY_COMPARE(rec.outcomes.size(), 1);
        BackgroundJobCore::SliceMs = saved;
        QCOMPARE(rec.results.size(), 200);
        for (int i = 0; i < 200; ++i)
            QCOMPARE(rec.results.at(i), QString::number(i));
    }

    // A due timer (a repaint, the caret, a user's key repeat) gets its turn between every two
    // slices of a long hand-over, not only when the hand-over is done.
    void dueTimersRunBetweenSlices()
    {
        constexpr int Slices = 12;
        int ticks = 0, slices = 0, longestRun = 0, run = 0;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            ++ticks;
            run = 0;
        });
        probe.start();
        QObject context;
        std::function<void()> slice = [&] {
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < 4) {
            }
            longestRun = std::max(longestRun, ++run);
            if (++slices < Slices)
                BackgroundJobCore::afterWaitingEvents(&context, slice);
        };
        BackgroundJobCore::afterWaitingEvents(&context, slice);
        QTRY_COMPARE(slices, Slices);
        QCOMPARE(longestRun, 1);
        QVERIFY(ticks >= Slices - 1);

        // Nothing runs for a context that is gone.
        bool ran = false;
        {
            QObject gone;
            BackgroundJobCore::afterWaitingEvents(&gone, [&] { ran = true; });
        }
        QTest::qWait(20);
        QVERIFY(!ran);
    }

    // Closing the connection waits for a run still reading through it.
    void closingTheConnectionWaitsForARunningJob()
    {
        BackgroundJob<QString> job;
        Recorder rec;
        rec.attach(job);
        QSemaphore started;
        std::atomic<bool> left{false};
        job.start([&](JobRun<QString>&) {
            started.release();
            try {
                SQLite::Statement q(Db::conn(), "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                                "SELECT COUNT(*) FROM c");
                q.executeStep();
            } catch (...) {
                QThread::msleep(100); // still working after the interruption
                left = true;
                throw;
            }
        });
        started.acquire();
        Db::waitForWorkers();
        QVERIFY(left.load());
        QCoreApplication::processEvents();
        QVERIFY(rec.outcomes.isEmpty() || rec.outcomes.first() != BackgroundJobOutcome::Failed);
        QVERIFY(TestEnv::prompter().asked.isEmpty()); // an interruption is no error to show
    }

    // A worker started again after an earlier run, whose thread has not reached its first
    // statement yet, is waited for too: its statement never outlives the connection.
    void closingWaitsForAWorkerBeforeItsFirstStatement()
    {
        struct LateReader : WorkerThread {
            std::atomic<bool> ended{false};
            ~LateReader() override { release(); }
            void restart()
            {
                ended = false;
                prepareRun();
                start();
            }
            void work() override
            {
                QThread::msleep(100); // not at its first statement when the close begins
                try {
                    // The close interrupts it, or it reads: either way it ends before the close.
                    SQLite::Statement q(Db::conn(), "SELECT COUNT(*) FROM Accounts");
                    q.executeStep();
                } catch (const SQLite::Exception&) {
                }
                ended = true;
            }
        } worker;
        worker.restart();
        QVERIFY(worker.wait(5000));
        QVERIFY(worker.ended.load());
        Db::waitForWorkers(); // the finished run is forgotten here
        worker.restart();
        Db::waitForWorkers();
        QVERIFY(worker.isFinished());
        QVERIFY(worker.ended.load());
    }

    // What is handed to the freeing thread goes there, in the order given, on a thread that is
    // neither the caller's nor one of Qt's shared pool; the caller never waits for it, not even
    // while that thread is busy.
    void freeingThreadLetsGoWithoutTheCaller()
    {
        struct Log {
            std::mutex mutex;
            std::vector<std::pair<int, std::thread::id>> entries;
            bool onPool = false;
            void note(int what)
            {
                const std::lock_guard<std::mutex> lock(mutex);
                entries.emplace_back(what, std::this_thread::get_id());
                onPool = onPool || QThreadPool::globalInstance()->contains(QThread::currentThread());
            }
        };
        struct Noted {
            Log* log = nullptr;
            int what = 0;
            Noted(Log* l, int w) : log(l), what(w) {}
            Noted(Noted&& other) noexcept : log(std::exchange(other.log, nullptr)), what(other.what) {}
            ~Noted()
            {
                if (log)
                    log->note(what);
            }
        };
        Log log;
        QSemaphore started, go;
        Memory::onFreeingThread([&] {
            started.release();
            go.acquire();
            log.note(1);
        });
        QVERIFY(started.tryAcquire(1, 5000));
        std::vector<Noted> doomed;
        doomed.emplace_back(&log, 2);
        Memory::freeLater(std::move(doomed));
        Memory::giveBackFreed();
        Memory::giveBackFreed(); // asked twice before it began: done once
        Memory::freeLater(std::make_unique<Noted>(&log, 3));
        QVERIFY(doomed.empty());
        QVERIFY(!Memory::waitUntilFreed(50)); // still held by the first task
        {
            const std::lock_guard<std::mutex> lock(log.mutex);
            QVERIFY(log.entries.empty()); // nothing went on this thread meanwhile
        }
        go.release();
        QVERIFY(Memory::waitUntilFreed(5000));
        QCOMPARE(log.entries.size(), size_t(3));
        for (size_t i = 0; i < log.entries.size(); ++i) {
            QCOMPARE(log.entries[i].first, int(i) + 1);
            QVERIFY(log.entries[i].second != std::this_thread::get_id());
            QVERIFY(log.entries[i].second == log.entries[0].second);
        }
        QVERIFY(!log.onPool);
    }
};

QM_TEST_MAIN(TestJobs)
#include "tst_jobs.moc"
