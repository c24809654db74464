#include "TestCompany.h"
#include "TestSupport.h"
#include "app/LockWaitNotice.h"
#include "platform/ConnectionLocks.h"
#include "platform/Db.h"
#include "platform/DbFileState.h"
#include "platform/Memory.h"
#include "platform/ShortSlices.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QTimer>
#include <QtConcurrent>
#include <sqlite3.h>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

// A worker reading through the shared connection until it is stopped.
class EndlessReader : public QThread {
    Q_OBJECT
public:
    std::atomic<bool> started{false};
    std::atomic<int> errorCode{0};

protected:
    void run() override
    {
        try {
            SQLite::Statement q(Db::conn(), "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                            "SELECT COUNT(*) FROM c");
            started = true;
            q.executeStep();
        } catch (const SQLite::Exception& e) {
            errorCode = e.getErrorCode();
        }
    }
};

namespace {

// A worker that takes the shared connection every millisecond, as a reader between its
// rows does, and notes when it first has it after a key's handling began (keyStartedNs, set
// by the control the key goes to).
struct ConnectionWorker {
    std::atomic<bool> stop{false};
    std::atomic<qint64> keyStartedNs{0}, inNs{0};
    QElapsedTimer clock;
    std::thread thread;
    ConnectionWorker()
    {
        clock.start();
        thread = std::thread([this] {
            sqlite3_mutex* lock = sqlite3_db_mutex(Db::conn().getHandle());
            while (!stop.load()) {
                sqlite3_mutex_enter(lock);
                if (keyStartedNs.load() != 0 && inNs.load() == 0)
                    inNs = clock.nsecsElapsed();
                sqlite3_mutex_leave(lock);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~ConnectionWorker()
    {
        stop = true;
        thread.join();
    }
    // Types a key into `control`: how long after the key began the worker had the connection
    // (-1: it never had).
    qint64 msAfterKeyTo(QWidget& control)
    {
        control.setFocusPolicy(Qt::StrongFocus);
        control.show();
        if (!QTest::qWaitForWindowExposed(&control))
            return -1;
        control.setFocus();
        QTest::keyClick(&control, Qt::Key_A);
        if (!QTest::qWaitFor([this] { return inNs.load() != 0; }, 5000))
            return -1;
        return (inNs.load() - keyStartedNs.load()) / 1000000;
    }
};

} // namespace

// The write group: nesting joins the outer group, failure rolls back, and a worker's short
// write waits for the user interface's open group instead of mixing with it.
class TestDb : public QObject {
    Q_OBJECT
private:
    void openScratch()
    {
        App().companyDb = std::make_unique<SQLite::Database>(
            TestEnv::newPath().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX);
        App().companyDb->exec("CREATE TABLE T (ID INTEGER, V TEXT)");
        Db::addTextFunctions(*App().companyDb);
    }
    int count(const char* where = "1")
    {
        SQLite::Statement q(Db::conn(), std::string("SELECT COUNT(*) FROM T WHERE ") + where);
        q.executeStep();
        return q.getColumn(0).getInt();
    }

private slots:
    void init() { openScratch(); TestEnv::prompter().reset(); }
    void cleanup() { App().companyDb.reset(); }

    void nestedGroupJoinsOuter()
    {
        {
            Db::WriteGroup outer;
            Db::conn().exec("INSERT INTO T VALUES (1, 'a')");
            {
                Db::WriteGroup inner;
                QVERIFY(!inner.isOutermost());
                Db::conn().exec("INSERT INTO T VALUES (2, 'b')");
                inner.commit();
            }
            // the inner commit did not end the transaction: rolling back the outer drops both
        }
        QCOMPARE(count(), 0);
    }

    // A transaction opened without a group is joined as a savepoint; once the joining group
    // ends, the next group after that transaction is the outermost again.
    void groupJoiningForeignTransactionLeavesNoDepth()
    {
        Db::conn().exec("BEGIN");
        {
            Db::WriteGroup joined;
            QVERIFY(!joined.isOutermost());
            Db::conn().exec("INSERT INTO T VALUES (1, 'a')");
            joined.commit();
        }
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
        {
            Db::WriteGroup dropped;
            Db::conn().exec("INSERT INTO T VALUES (2, 'b')");
        }
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
        Db::conn().exec("ROLLBACK");
        QCOMPARE(count(), 0);

        Db::WriteGroup next;
        QVERIFY(next.isOutermost());
        Db::conn().exec("INSERT INTO T VALUES (3, 'c')");
        next.commit();
        QCOMPARE(count(), 1);
    }

    // Before the connection closes, a worker still reading is interrupted and waited for.
    void workersStopBeforeConnectionCloses()
    {
        EndlessReader reader;
        reader.start();
        QTRY_VERIFY(reader.started);
        QTest::qWait(50);
        QVERIFY(reader.isRunning());
        Db::waitForWorkers();
        QVERIFY(reader.isFinished());
        QCOMPARE(reader.errorCode.load(), SQLITE_INTERRUPT);
        // the connection still works for the user interface afterwards
        QCOMPARE(count(), 0);

        // A pool thread that has read through the connection stays idle in its pool and is
        // not waited for.
        QThreadPool pool;
        pool.setExpiryTimeout(-1);
        QFuture<int> f = QtConcurrent::run(&pool, [] {
            SQLite::Statement q(Db::conn(), "SELECT 1");
            return q.executeStep() ? q.getColumn(0).getInt() : 0;
        });
        QCOMPARE(f.result(), 1);
        QElapsedTimer t;
        t.start();
        Db::waitForWorkers();
        QVERIFY(t.elapsed() < 5000);
    }

    void innerRollbackKeepsOuter()
    {
        Db::WriteGroup outer;
        Db::conn().exec("INSERT INTO T VALUES (1, 'a')");
        {
            Db::WriteGroup inner;
            Db::conn().exec("INSERT INTO T VALUES (2, 'b')");
            inner.rollback();
        }
        outer.commit();
        QCOMPARE(count(), 1);
    }

    void runWriteReportsAndRollsBack()
    {
        const bool ok = Db::runWrite([] {
            Db::conn().exec("INSERT INTO T VALUES (1, 'a')");
            Db::conn().exec("INSERT INTO NoSuchTable VALUES (1)");
        });
        QVERIFY(!ok);
        QCOMPARE(count(), 0);
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QVERIFY(Db::runWrite([] { Db::conn().exec("INSERT INTO T VALUES (3, 'c')"); }));
        QCOMPARE(count(), 1);
    }

    // SQLite rolls a whole transaction back by itself on some errors (a full disk, an I/O
    // error, a trigger's rollback). When a part of the group handles that failure and lets the
    // group go on, the group's later statements must not be committed one by one, and the
    // group must not report success: nothing of it is stored.
    void groupRolledBackUnderneathFails_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("nested");
        QTest::newRow("rollback, handled in the group") << QStringLiteral("rollback") << false;
        QTest::newRow("rollback, in a nested group") << QStringLiteral("rollback") << true;
        QTest::newRow("disk full, handled in the group") << QStringLiteral("full") << false;
        QTest::newRow("disk full, in a nested group") << QStringLiteral("full") << true;
    }
    void groupRolledBackUnderneathFails()
    {
        QFETCH(QString, failure);
        QFETCH(bool, nested);
        Db::conn().exec("INSERT INTO T VALUES (0, 'before')");
        std::string failing;
        if (failure == QLatin1String("rollback")) {
            Db::conn().exec("CREATE TABLE Doomed (V TEXT)");
            Db::conn().exec("CREATE TRIGGER doom BEFORE INSERT ON Doomed BEGIN SELECT RAISE(ROLLBACK, 'gone'); END");
            failing = "INSERT INTO Doomed VALUES ('x')";
        } else {
            // no room for one page more: the next write that needs pages finds the disk full
            SQLite::Statement pages(Db::conn(), "PRAGMA page_count");
            QVERIFY(pages.executeStep());
            Db::conn().exec("PRAGMA max_page_count = " + std::to_string(pages.getColumn(0).getInt()));
            failing = "INSERT INTO T VALUES (9, zeroblob(200000))";
        }
        int failedWith = 0;
        auto failingPart = [&] {
            try {
                Db::conn().exec(failing);
            } catch (const SQLite::Exception& e) {
                failedWith = e.getErrorCode();
                throw;
            }
        };
        const bool ok = Db::runWrite([&] {
            Db::conn().exec("INSERT INTO T VALUES (1, 'first')");
            if (nested) {
                Db::runWrite(failingPart); // reported there; its caller goes on
            } else {
                try {
                    failingPart();
                } catch (const SQLite::Exception&) {
                }
            }
            Db::conn().exec("INSERT INTO T VALUES (2, 'second')");
        });
        QVERIFY(failedWith != 0);
        QVERIFY(!ok);
        QCOMPARE(count(), 1);
        QCOMPARE(count("V = 'before'"), 1);
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));

        // the next group runs as usual
        Db::conn().exec("PRAGMA max_page_count = 1000000");
        QVERIFY(Db::runWrite([] { Db::conn().exec("INSERT INTO T VALUES (3, 'next')"); }));
        QCOMPARE(count(), 2);
    }

    void workerWriteWaitsForOpenGroup()
    {
        std::atomic<bool> workerDone{false};
        QFuture<void> f;
        {
            Db::WriteGroup ui;
            Db::conn().exec("INSERT INTO T VALUES (1, 'ui')");
            f = QtConcurrent::run([&] {
                Db::runWrite([] { Db::conn().exec("INSERT INTO T VALUES (2, 'worker')"); }, false);
                workerDone = true;
            });
            QTest::qWait(100);
            QVERIFY(!workerDone); // blocked on the write lock while the UI group is open
            ui.rollback();
        }
        f.waitForFinished();
        QVERIFY(workerDone);
        QCOMPARE(count("V = 'ui'"), 0);
        QCOMPARE(count("V = 'worker'"), 1);
    }

    // A group of the user-interface thread that meets a long group of the program's own worker
    // waits for it in a loop that keeps the window painting (a 10 ms timer keeps ticking), never
    // inside the worker's group: stored after the worker's rows when the worker ends in time,
    // refused with its own words and nothing written after BusyTimeoutMs. A worker that comes
    // for the lock while the window waits lets the window go first.
    void windowWaitsPaintingForOwnLongWrite_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("stored");
        QTest::newRow("ends in time") << 800 << true;
        QTest::newRow("past the time limit") << Db::BusyTimeoutMs + 800 << false;
    }
    void windowWaitsPaintingForOwnLongWrite()
    {
        QFETCH(int, holdMs);
        QFETCH(bool, stored);
        std::atomic<bool> holding{false};
        QFuture<void> owner = QtConcurrent::run([&] {
            Db::runWrite(
                [&] {
                    Db::conn().exec("INSERT INTO T VALUES (1, 'long')");
                    holding = true;
                    QThread::msleep(holdMs);
                    Db::conn().exec("INSERT INTO T VALUES (2, 'long')");
                },
                false);
        });
        QTRY_VERIFY(holding);
        // Another worker asks for the lock while the window waits.
        std::atomic<bool> lateWorkerDone{false};
        QFuture<void> late;
        QTimer::singleShot(200, [&] {
            late = QtConcurrent::run([&] {
                Db::runWrite([] { Db::conn().exec("INSERT INTO T VALUES (4, 'late')"); }, false);
                lateWorkerDone = true;
            });
        });
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer probe;
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.restart());
        });
        sinceTick.start();
        probe.start();
        QElapsedTimer waited;
        waited.start();
        const bool ok = Db::runWrite([] { Db::conn().exec("INSERT INTO T VALUES (3, 'window')"); });
        const qint64 waitedMs = waited.elapsed();
        probe.stop();
        owner.waitForFinished();
        QTRY_VERIFY(lateWorkerDone);
        QCOMPARE(ok, stored);
        // A wait that blocked would leave one gap as long as the hold (800 ms or more); a busy
        // machine may hold back a tick or two of a loop that runs, never half the hold.
        QVERIFY2(longestGap < 400, qPrintable(QString::number(longestGap)));
        QCOMPARE(count("V = 'long'"), 2);
        QCOMPARE(count("V = 'late'"), 1);
        if (stored) {
            QVERIFY(waitedMs >= holdMs - 250);
            // After the whole long group, before the worker that came later.
            QCOMPARE(Db::conn().execAndGet("SELECT group_concat(ID, ',') FROM (SELECT ID FROM T ORDER BY rowid)")
                         .getString(),
                     std::string("1,2,3,4"));
            QVERIFY(TestEnv::prompter().asked.isEmpty());
        } else {
            QVERIFY(waitedMs >= Db::BusyTimeoutMs && waitedMs < holdMs);
            QCOMPARE(count("V = 'window'"), 0);
            QCOMPARE(TestEnv::prompter().messages(), QStringList{Db::ownWriteBusyMessage()});
        }
        QCOMPARE(Db::WriteGroup::openDepth(), 0);
    }

    // A save that finds the file held by another program says so at once, in a notice that
    // takes neither the focus nor the keys, and waits: the keys typed meanwhile reach nothing
    // while the group is not yet made, and once the wait is over each goes, in order, where
    // the focus is then (a Tab among them moves on to the next field first). The notice goes
    // when the wait ends, stored or refused.
    void windowWaitingForAnotherProgramSaysSoAndKeepsTheKeys_data()
    {
        QTest::addColumn<bool>("releasedInTime");
        QTest::newRow("the other program lets go") << true;
        QTest::newRow("past the time limit") << false;
    }
    void windowWaitingForAnotherProgramSaysSoAndKeepsTheKeys()
    {
        QFETCH(bool, releasedInTime);
        QWidget window;
        auto* first = new QLineEdit(&window);
        auto* second = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(first));

        auto other = std::make_unique<TestEnv::OtherProgramLock>();
        QString noticeText;
        QWidget* focusWhileWaiting = nullptr;
        QString typedWhileWaiting = QStringLiteral("-");
        QTimer::singleShot(150, [&] {
            if (QWidget* notice = LockWaitNotice::shown())
                noticeText = static_cast<QLabel*>(notice)->text();
            for (const Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_Tab, Qt::Key_C})
                QTest::keyClick(TestEnv::focused(), key);
            focusWhileWaiting = QApplication::focusWidget();
            typedWhileWaiting = first->text() + second->text();
            if (releasedInTime)
                QTimer::singleShot(150, [&] { other->release(); });
        });
        const bool stored = Db::runWrite([] { Db::conn().exec("INSERT INTO T VALUES (1, 'waited')"); });
        other.reset();
        QCOMPARE(stored, releasedInTime);
        QCOMPARE(count("V = 'waited'"), releasedInTime ? 1 : 0);
        QVERIFY2(noticeText.contains(QStringLiteral("in use by another program")), qPrintable(noticeText));
        QCOMPARE(focusWhileWaiting, static_cast<QWidget*>(first));
        QCOMPARE(typedWhileWaiting, QString());
        QVERIFY(!LockWaitNotice::shown());
        QTRY_COMPARE(first->text(), QStringLiteral("ab"));
        QCOMPARE(second->text(), QStringLiteral("c"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(second));
        QCOMPARE(TestEnv::prompter().messages().size(), releasedInTime ? 0 : 1);
    }

    void rollbackCountMovesOnlyOnRollback()
    {
        const quint64 before = Db::rollbackCount();
        QVERIFY(Db::runWrite([] { Db::conn().exec("INSERT INTO T VALUES (1, 'a')"); }));
        QCOMPARE(Db::rollbackCount(), before);
        QVERIFY(!Db::runWrite([] { Db::conn().exec("INSERT INTO Missing VALUES (1)"); }, false));
        QVERIFY(Db::rollbackCount() > before);
    }

    // folded_like: LIKE with every letter's case ignored, over one value or several (one call
    // for the columns of a row: true when one matches, NULL when none does and one is NULL).
    void foldedLikeMatches_data()
    {
        QTest::addColumn<QVariant>("pattern");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QVariant>("expected"); // 1, 0, or an invalid QVariant for NULL
        const QVariant null;
        QTest::newRow("contains, ASCII case") << QVariant("%RENT%") << QVariantList{"Office rent"} << QVariant(1);
        QTest::newRow("contains, Cyrillic case") << QVariant("%москва%") << QVariantList{"МОСКВА аренда"} << QVariant(1);
        QTest::newRow("contains, umlaut case") << QVariant("%ÜBER%") << QVariantList{"Zahlung überweisung"} << QVariant(1);
        QTest::newRow("no match") << QVariant("%zz%") << QVariantList{"rent"} << QVariant(0);
        QTest::newRow("other letter, same base") << QVariant("%ü%") << QVariantList{"u"} << QVariant(0);
        QTest::newRow("match after a long value") << QVariant("%RENT%") << QVariantList{QString(300, QLatin1Char('a')) + "Rent"}
                                                 << QVariant(1);
        QTest::newRow("long non-ASCII value") << QVariant("%ärzte%") << QVariantList{QString(300, QChar(0x00E9)) + "ÄRZTE"}
                                              << QVariant(1);
        QTest::newRow("underscore, one character") << QVariant("%r_nt%") << QVariantList{"RENT"} << QVariant(1);
        QTest::newRow("underscore needs a character") << QVariant("%r_nt%") << QVariantList{"rnt"} << QVariant(0);
        QTest::newRow("percent inside") << QVariant("%r%T%") << QVariantList{"Rabbit"} << QVariant(1);
        QTest::newRow("percent alone, empty text") << QVariant("%") << QVariantList{""} << QVariant(1);
        QTest::newRow("two percents, empty text") << QVariant("%%") << QVariantList{""} << QVariant(1);
        QTest::newRow("begins with") << QVariant("RENT%") << QVariantList{"rent due"} << QVariant(1);
        QTest::newRow("begins with, not inside") << QVariant("rent%") << QVariantList{"my rent"} << QVariant(0);
        QTest::newRow("whole text") << QVariant("ærø") << QVariantList{"ÆRØ"} << QVariant(1);
        QTest::newRow("third value matches") << QVariant("%fuel%") << QVariantList{"rent", null, "FUEL"} << QVariant(1);
        QTest::newRow("NULL and no match") << QVariant("%fuel%") << QVariantList{"rent", null} << null;
        QTest::newRow("NULL alone") << QVariant("%") << QVariantList{null} << null;
        QTest::newRow("NULL pattern") << null << QVariantList{"rent"} << null;
    }
    void foldedLikeMatches()
    {
        QFETCH(QVariant, pattern);
        QFETCH(QVariantList, values);
        QFETCH(QVariant, expected);
        QString sql = QStringLiteral("SELECT folded_like(?");
        for (int i = 0; i < values.size(); ++i)
            sql += QStringLiteral(", ?");
        SQLite::Statement q(Db::conn(), (sql + QLatin1Char(')')).toStdString());
        // Twice on one statement: the folded pattern kept from the first row serves the second.
        for (int pass = 0; pass < 2; ++pass) {
            Db::bindValue(q, 1, pattern);
            for (int i = 0; i < values.size(); ++i)
                Db::bindValue(q, i + 2, values[i]);
            QVERIFY(q.executeStep());
            if (expected.isValid())
                QCOMPARE(q.getColumn(0).getInt(), expected.toInt());
            else
                QVERIFY(q.getColumn(0).isNull());
            q.reset();
        }
    }

    void datesRoundTrip()
    {
        const QDateTime dt(QDate(1999, 12, 31), QTime(23, 59, 58));
        SQLite::Statement ins(Db::conn(), "INSERT INTO T VALUES (1, ?)");
        Db::bindDate(ins, 1, dt);
        ins.exec();
        SQLite::Statement q(Db::conn(), "SELECT V FROM T");
        QVERIFY(q.executeStep());
        QCOMPARE(Db::readText(q.getColumn(0)), QStringLiteral("1999-12-31 23:59:58"));
        QCOMPARE(Db::readDate(q.getColumn(0)), dt);
    }

    // Large passes over an account's rows take turns on workers: a second waits for the first,
    // a thread that holds the turn takes it again at once, a small pass and the user-interface
    // thread never wait, and a stop ends the wait without the turn.
    void largePassesTakeTurns()
    {
        using Memory::LargePass;
        std::atomic<bool> firstHolds{false}, releaseFirst{false}, secondHeld{false}, stopThird{false},
            thirdGaveUp{false};
        std::thread first([&] {
            LargePass turn(LargePass::LargeRows);
            LargePass again(LargePass::LargeRows); // the same thread: at once
            firstHolds = true;
            while (!releaseFirst)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        QTRY_VERIFY(firstHolds.load());
        std::thread second([&] {
            LargePass turn(LargePass::LargeRows);
            secondHeld = true;
        });
        std::thread third([&] {
            LargePass turn(LargePass::LargeRows, [&] { return stopThird.load(); });
            thirdGaveUp = true;
        });
        {
            LargePass small(LargePass::LargeRows - 1); // no turn
            LargePass onUiThread(LargePass::LargeRows); // the user-interface thread never waits
        }
        QTest::qWait(100);
        QVERIFY(!secondHeld.load());
        QVERIFY(!thirdGaveUp.load());
        stopThird = true;
        QTRY_VERIFY(thirdGaveUp.load());
        QVERIFY(!secondHeld.load());
        releaseFirst = true;
        QTRY_VERIFY(secondHeld.load());
        first.join();
        second.join();
        third.join();
    }

    // A worker that lets the shared connection go while the window's thread waits for it does
    // not take it again before the window has had its turn: a reader stepping rows one at a
    // time would otherwise take it back row after row (it is free for a few nanoseconds, the
    // waiting thread takes microseconds to wake), the window waiting for the whole read.
    void windowGoesFirstOnConnection()
    {
        QVERIFY(ConnectionLocks::isInstalled());
        sqlite3* handle = Db::conn().getHandle();
        std::atomic<bool> windowRan{false};
        sqlite3_create_function(
            handle, "window_mark", 0, SQLITE_UTF8, &windowRan,
            [](sqlite3_context* context, int, sqlite3_value**) {
                static_cast<std::atomic<bool>*>(sqlite3_user_data(context))->store(true);
                sqlite3_result_int(context, 1);
            },
            nullptr, nullptr);
        SQLite::Statement windowRead(Db::conn(), "SELECT window_mark()"); // prepared before the worker holds
        std::atomic<bool> holding{false}, windowRanWhenTakenAgain{false};
        const quint64 waitsBefore = ConnectionLocks::windowWaits();
        std::thread worker([&] {
            sqlite3_mutex* lock = sqlite3_db_mutex(handle);
            sqlite3_mutex_enter(lock);
            holding = true;
            // until the window waits for the lock (and a little longer: it is asleep by then)
            QElapsedTimer clock;
            clock.start();
            while (ConnectionLocks::windowWaits() == waitsBefore && clock.elapsed() < 300)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // the next row
            sqlite3_mutex_leave(lock);
            sqlite3_mutex_enter(lock);
            windowRanWhenTakenAgain = windowRan.load();
            sqlite3_mutex_leave(lock);
        });
        QTRY_VERIFY(holding.load());
        QVERIFY(windowRead.executeStep()); // waits for the worker's lock
        worker.join();
        QVERIFY(windowRanWhenTakenAgain.load());
    }

    // While the window's thread handles a typed key (a save, its questions and windows),
    // workers stay out of the shared connection: a worker switched out while it holds the
    // connection would hold up every statement of the key, and the keys typed after it. The
    // worker goes on once the key is handled, once the window has not used the connection for
    // a while, once the key has taken a second, or while the window waits for workers.
    void workersStayOutWhileWindowHandlesKey_data()
    {
        QTest::addColumn<int>("readEveryMs"); // 0: the key's handling uses no connection
        QTest::addColumn<int>("handlingMs");
        QTest::addColumn<bool>("waitsForWorkers");
        QTest::addColumn<int>("workerInAfterMsMin"); // when the worker first has the connection
        QTest::addColumn<int>("workerInAfterMsMax");
        QTest::newRow("reads all along: out until handled") << 5 << 300 << false << 300 << 2000;
        QTest::newRow("no reads: in after the quiet")
            << 0 << 300 << false << 0 << ConnectionLocks::KeyQuietMicroseconds / 1000 + 170;
        QTest::newRow("reads while waiting for workers") << 5 << 300 << true << 0 << 200;
        QTest::newRow("a long key: in after a second") << 5 << 1600 << false << 800 << 1500;
    }

    void workersStayOutWhileWindowHandlesKey()
    {
        QFETCH(int, readEveryMs);
        QFETCH(int, handlingMs);
        QFETCH(bool, waitsForWorkers);
        QFETCH(int, workerInAfterMsMin);
        QFETCH(int, workerInAfterMsMax);
        QVERIFY(ConnectionLocks::isInstalled());
        ConnectionWorker worker;

        // A control whose key reads the company file every few milliseconds, for a while.
        struct KeyReader : QWidget {
            int everyMs = 0, forMs = 0;
            bool waits = false;
            std::atomic<qint64>* startedNs = nullptr;
            QElapsedTimer* clock = nullptr;
            void keyPressEvent(QKeyEvent*) override
            {
                // The key's handling has begun: the worker may be inside the connection right
                // now, and leaves it at the end of its turn.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                startedNs->store(clock->nsecsElapsed());
                std::optional<ConnectionLocks::WindowWaitsForWorkers> waiting;
                if (waits)
                    waiting.emplace();
                QElapsedTimer handling;
                handling.start();
                while (handling.elapsed() < forMs) {
                    if (everyMs > 0) {
                        SQLite::Statement q(Db::conn(), "SELECT 1");
                        q.executeStep();
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(everyMs > 0 ? everyMs : 5));
                }
            }
        } reader;
        reader.everyMs = readEveryMs;
        reader.forMs = handlingMs;
        reader.waits = waitsForWorkers;
        reader.startedNs = &worker.keyStartedNs;
        reader.clock = &worker.clock;
        const qint64 afterMs = worker.msAfterKeyTo(reader);
        QVERIFY2(afterMs >= workerInAfterMsMin && afterMs <= workerInAfterMsMax,
                 qPrintable(QStringLiteral("the worker had the connection %1 ms after the key").arg(afterMs)));
    }

    // The short turns the program asks for as it starts reach every thread started afterwards
    // (Qt's own, the workers'), and a thread can give them back.
    void shortSlicesReachThreadsStartedAfter()
    {
        if (!ShortSlices::useForThisThread())
            QSKIP("this system keeps its own turns on the processor");
        int startedAfter = 0, givenBack = 0;
        std::thread([&] { startedAfter = ShortSlices::thisThreadSliceMicroseconds(); }).join();
        std::thread([&] {
            ShortSlices::useDefaultForThisThread();
            givenBack = ShortSlices::thisThreadSliceMicroseconds();
        }).join();
        ShortSlices::useDefaultForThisThread();
        QCOMPARE(startedAfter, ShortSlices::SliceMicroseconds);
        QVERIFY2(givenBack > ShortSlices::SliceMicroseconds, qPrintable(QString::number(givenBack)));
        QCOMPARE(ShortSlices::thisThreadSliceMicroseconds(), givenBack);
    }

    // A worker in the middle of a group of writes goes on while the window handles a key: the
    // key's own save waits for that group to end, with the window reading meanwhile (painting).
    void workerWritingGoesOnWhileWindowHandlesKey()
    {
        std::atomic<bool> groupOpen{false};
        std::thread worker([&] {
            Db::WriteGroup group(Db::conn());
            groupOpen = true;
            for (int i = 0; i < 10; ++i) {
                SQLite::Statement insert(Db::conn(), "INSERT INTO T (ID, V) VALUES (?, 'worker')");
                insert.bind(1, i);
                insert.exec();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            group.commit();
        });
        QTRY_VERIFY(groupOpen.load());

        struct KeySaver : QWidget {
            qint64 savedAfterMs = -1;
            void keyPressEvent(QKeyEvent*) override
            {
                // The window reads every few milliseconds while its save waits for the lock.
                QTimer reads;
                QObject::connect(&reads, &QTimer::timeout, [] {
                    SQLite::Statement q(Db::conn(), "SELECT COUNT(*) FROM T");
                    q.executeStep();
                });
                reads.start(3);
                QElapsedTimer clock;
                clock.start();
                const bool saved = Db::runWrite([] { Db::conn().exec("INSERT INTO T (ID, V) VALUES (99, 'key')"); });
                savedAfterMs = saved ? clock.elapsed() : -1;
            }
        } saver;
        saver.setFocusPolicy(Qt::StrongFocus);
        saver.show();
        QVERIFY(QTest::qWaitForWindowExposed(&saver));
        saver.setFocus();
        QTest::keyClick(&saver, Qt::Key_Return);
        worker.join();
        QVERIFY(saver.savedAfterMs >= 0);
        QVERIFY2(saver.savedAfterMs < ConnectionLocks::KeyLongestMilliseconds / 2,
                 qPrintable(QStringLiteral("the key's save waited %1 ms").arg(saver.savedAfterMs)));
        SQLite::Statement count(Db::conn(), "SELECT COUNT(*) FROM T");
        QVERIFY(count.executeStep());
        QCOMPARE(count.getColumn(0).getInt(), 11);
    }
};

QM_TEST_MAIN(TestDb)
#include "tst_db.moc"
