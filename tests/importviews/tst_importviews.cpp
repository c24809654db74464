/*
 * Drives real imports against a fresh test company and compares what the windows display before,
 * during and after the write. The central test parks the writing thread through a hook and two
 * semaphores while a timer on the user-interface thread stirs the windows, records their SQL and
 * takes a snapshot; only then is the writer let go. A second test checks that the open people list
 * and sidebar pick up stored data, and a third that gated pool work waits for a bulk write. The
 * tests share global windows and hooks, so cleanup has to undo them before the company closes.
 */
#include "Fixtures.h"
#include "ImportWizards.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "accounts/AccountWindows.h"
#include "app/App.h"
#include "app/AppCommands.h"
#include "controls/AlternatingListBox.h"
#include "controls/LocalizedPushButton.h"
#include "import/AddressBookImportWindow.h"
#include "import/DelimitedImportWindow.h"
#include "import/ImportFileWindows.h"
#include "mainwindow/SidebarView.h"
#include "mainwindow/MainWindow.h"
#include "model/Globals.h"
#include "model/GlobalsInternal.h"
#include "register/RegisterRows.h"
#include "model/FiscalYearSplit.h"
#include "platform/BulkWriteGate.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"
#include "register/RegisterView.h"
#include "register/AccountRegisterWindow.h"

#include <QFile>
#include <QStackedWidget>
#include <QMutex>
#include <QPushButton>
#include <QSemaphore>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>
#include <thread>
#include <sqlite3.h>

namespace {

// Records every statement the user-interface thread starts on the connection while it is on.
class UiStatements {
public:
    UiStatements()
    {
        // The trace belongs to the connection, not to a thread, so statements of worker threads
        // reach the callback as well and are filtered out there. SQLite keeps the raw pointer to
        // this object.
        sqlite3_trace_v2(Db::conn().getHandle(), SQLITE_TRACE_STMT, &UiStatements::trace, this);
    }
    // An empty event mask removes the callback. Without it SQLite would go on calling with a
    // pointer to a destroyed object.
    ~UiStatements() { sqlite3_trace_v2(Db::conn().getHandle(), 0, nullptr, nullptr); }
    void setOn(bool on)
    {
        QMutexLocker lock(&m_mutex);
        m_on = on;
    }
    QStringList taken() const
    {
        QMutexLocker lock(&m_mutex);
        return m_sql;
    }

private:
    static int trace(unsigned, void* self, void* stmt, void*)
    {
        auto* me = static_cast<UiStatements*>(self);
        // The import writes from another thread and is expected to run statements; only those of
        // the user-interface thread would mean that a view read the database meanwhile.
        if (QThread::currentThread() != qApp->thread())
            return 0;
        QMutexLocker lock(&me->m_mutex);
        // sqlite3_sql gives the statement's text with its parameters unfilled, enough to tell in a
        // failure message which query ran.
        if (me->m_on)
            me->m_sql << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
        return 0;
    }
    // Guards the flag and the list, since the callback runs on whichever thread steps a statement;
    // mutable so that taken() can lock it while const.
    mutable QMutex m_mutex;
    bool m_on = false;
    QStringList m_sql;
};

} // namespace

// What the main window shows while an import writes: nothing of the rows, accounts or people
// written before the commit, whatever its timers and repaints do meanwhile; all of them once
// the import has committed, none after a Cancel.
class TestImportViews : public QObject {
    Q_OBJECT

    struct Shown {
        QStringList sidebar;  // names and balances
        QStringList register_; // the register's rows (date, payee, amount)
        bool operator==(const Shown& o) const { return sidebar == o.sidebar && register_ == o.register_; }
    };

    // Lists the payee of each row that has a positive transaction ID, skipping the others. Date
    // and amount are not compared, so rows with the same payee look alike here.
    static QStringList rowsOf(RegisterView* list)
    {
        QStringList rows;
        for (int r = 0; r < list->listCount(); ++r)
            if (list->transactionIDAt(r) > 0)
                rows << list->cellText(r, RegisterColumns::Payee);
        return rows;
    }
    // Builds the snapshot from what the widgets hold, not from the database. A sidebar entry is
    // the name and the balance text joined by a bar, as in "New Bank 5|100.00".
    static Shown shown(MainWindow* w)
    {
        Shown s;
        SidebarView* side = w->sidebar;
        for (qint64 r = 0; r < side->listCount(); ++r)
            s.sidebar << side->cellText(r, 0) + QLatin1Char('|') + side->balanceTexts.value(int(r));
        s.register_ = rowsOf(w->registerView);
        return s;
    }
    static void settle()
    {
        // Workers first, event loop second: what the finished workers queued for the windows is
        // delivered during the 50 ms wait.
        Globals::waitForBalanceWorkers();
        QTest::qWait(50);
    }
    // The main window shown, the account chosen in its sidebar.
    static MainWindow* mainWindowOn(qint64 account)
    {
        // This is static state that outlives a test, so it is set again before each window is
        // used.
        FiscalYearSplit::selectedFiscalYear = 0;
        return TestEnv::mainWindowOn(account);
    }
    static void closeWindow()
    {
        if (MainWindow* w = MainWindow::existing())
            w->close();
        // Closing may only schedule a deletion through deleteLater. Delivering those events here
        // makes the window go now and not in the middle of the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void initTestCase()
    {
        ImportFileWindows::registerImportFileWindows();
        DelimitedImportWindows::registerDelimitedImport();
        registerAccountWindows();
        registerRegisterWindows();
    }
    void cleanup()
    {
        // The hook captures local variables of the test by reference. It is cleared here, and not
        // at the end of the test, because a failed check returns early and would leave it pointing
        // at dead variables.
        ImportFileWindows::beforeRowHook = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* own = qobject_cast<AccountRegisterWindow*>(top))
                own->close();
        if (DelimitedImportWindow* wizard = DelimitedImportWindow::existing())
            delete wizard;
        if (AddressBookImportWindow* book = AddressBookImportWindow::existing())
            delete book;
        closeWindow();
        // Balance workers must be done before the company is closed below, and the windows are
        // gone by now, so they cannot ask for more.
        settle();
        TestEnv::closeCompany();
    }

    void viewsShowOnlyCommittedRows_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("transactions") << QStringLiteral("TransactionsIIF") << false;
        QTest::newRow("transactions cancelled") << QStringLiteral("TransactionsIIF") << true;
        QTest::newRow("accounts") << QStringLiteral("AccountsIIF") << false;
        QTest::newRow("accounts cancelled") << QStringLiteral("AccountsIIF") << true;
        QTest::newRow("people") << QStringLiteral("PeopleIIF") << false;
    }
    // Runs one import of six records with the write stopped halfway, and takes three snapshots:
    // before, while it is held, and after the commit or the cancel.
    void viewsShowOnlyCommittedRows()
    {
        QFETCH(QString, command);
        QFETCH(bool, cancel);
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        const qint64 checking = Fixture::addAccount("Checking", 0);
        const qint64 food = Fixture::addAccount("Food", 4);
        Fixture::addTransaction(checking, food, -5, QStringLiteral("2021-01-01 00:00:00"),
                                {{"FiscalYear", 2021}, {"Payee", Fixture::addPerson("Old Payee")}});
        QByteArray file;
        if (command == QLatin1String("TransactionsIIF")) {
            // Each of the six transactions takes 1 from Checking and puts it on Food, under a
            // payee of its own, so every imported row can be told from "Old Payee" in the
            // register.
            file = "!TRNS\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\r\n!SPL\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\r\n!ENDTRNS\r\n";
            for (int i = 0; i < 6; ++i)
                file += "TRNS\t1/2/2021\tChecking\tNew Payee " + QByteArray::number(i) +
                        "\t-1\nSPL\t\tFood\t\t1\nENDTRNS\n";
        } else if (command == QLatin1String("AccountsIIF")) {
            file = "!ACCNT\tNAME\tACCNTTYPE\tOBAMOUNT\n";
            for (int i = 0; i < 6; ++i)
                file += "ACCNT\tNew Bank " + QByteArray::number(i) + "\tBANK\t100\n";
        } else {
            file = "!OTHERNAME\tNAME\n";
            for (int i = 0; i < 6; ++i)
                file += "OTHERNAME\tNew Person " + QByteArray::number(i) + "\n";
        }
        const QString path = TestEnv::newPath(QStringLiteral(".iif"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
        // Closing flushes the buffered bytes, so the import finds the whole file on disk.
        out.close();

        MainWindow* w = mainWindowOn(checking);
        QTRY_COMPARE(w->registerView->listCount() > 1, true);
        settle();
        QTRY_VERIFY(!w->registerView->IsLoading());
        // The account's register in a window of its own, too.
        AccountRegisterWindow* own = AccountRegisterWindow::openFor(checking, QStringLiteral("Checking"));
        QVERIFY(own);
        QTRY_COMPARE(rowsOf(own->registerView), QStringList{"Old Payee"});
        QTRY_VERIFY(!own->registerView->IsLoading());
        // What opening the window started (its balances, their refreshes) ends before the import.
        settle();
        QTRY_VERIFY(!own->registerView->IsLoading() && !w->registerView->IsLoading());
        QTRY_COMPARE(rowsOf(own->registerView), QStringList{"Old Payee"});
        // The baseline for all later comparisons. It is taken only once no load or balance refresh
        // is pending, or a late one would look like a change caused by the import.
        const Shown before = shown(w);
        QCOMPARE(before.register_, QStringList{"Old Payee"});

        UiStatements statements;
        // "held" tells the user-interface thread that the writer has stopped; "release" lets the
        // writer go on.
        QSemaphore held, release;
        // Called on the writing thread, which blocks at row 3 while the event loop keeps turning.
        // The 20 second limit lets the import continue even if nobody releases it.
        ImportFileWindows::beforeRowHook = [&](qint64 row) {
            if (row == 3) {
                held.release();
                release.tryAcquire(1, 20000);
            }
        };
        Shown during;
        int beepsBefore = 0, beepsDuring = 0;
        QStringList ownDuring;
        bool paused = false;
        QTimer poll;
        poll.setInterval(10);
        // The import command does not return until the import is over, so the checks made during
        // the write have to run from a timer inside its event loop.
        connect(&poll, &QTimer::timeout, this, [&] {
            // The waits below turn the event loop again and this timer fires within them. The
            // flag, set before the first wait, keeps the body from being entered twice; tryAcquire
            // does not block, so the import's own events go on.
            if (paused || !held.tryAcquire())
                return;
            paused = true;
            statements.setOn(true);
            // What goes on while the write is held: a balance worker that had been asked before
            // hands in its account, every timer of the main window fires, windows repaint.
            Globals::queueUpdatedAccounts({checking});
            Globals::announceBalanceUpdates();
            Globals::reloadAllTotals();
            // Another IIF file handed over by the desktop waits its turn: a beep, no second import.
            beepsBefore = TestEnv::beeper().count;
            App().onOpenDocument(path);
            beepsDuring = TestEnv::beeper().count - beepsBefore;
            // Long enough for timers with an interval of up to about a second to fire at least
            // once.
            QTest::qWait(1300);
            w->repaint();
            // Renders the window into a pixmap, which runs the paint code even where repaint()
            // would have nothing to do on screen.
            w->grab();
            QTest::qWait(100);
            // Recording stops before the snapshot is read, so that only the windows' own activity
            // counts and not the reading done by the test.
            statements.setOn(false);
            during = shown(w);
            ownDuring = rowsOf(own->registerView);
            // The click comes while the writer is still held, so the cancel is in place before it
            // can go on to the next row and commit.
            if (cancel)
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* p = qobject_cast<ImportProgressDialog*>(top); p && p->isVisible())
                        QTest::mouseClick(p->cancelButton, Qt::LeftButton);
            release.release();
        });
        poll.start();
        // The path has to be waiting in the prompter before the command runs, since the command
        // takes its file from there.
        TestEnv::prompter().files = QStringList{path};
        AppCommands::run(command);
        poll.stop();
        // Without this the test could pass for nothing: had the writer never been held, no
        // statement would have been recorded.
        QVERIFY(paused);
        QCOMPARE(beepsDuring, 1);
        QVERIFY2(statements.taken().isEmpty(), qPrintable(statements.taken().join(QLatin1Char('\n'))));
        QCOMPARE(during.sidebar, before.sidebar);
        // The registers show no row they did not show before. (On a busy machine a load begun
        // just before the import may still be waiting for it to end, its register empty.)
        for (const QStringList* rows : {&during.register_, &ownDuring})
            for (const QString& row : *rows)
                QVERIFY2(before.register_.contains(row), qPrintable(row));
        // An empty register passes the loop above, as it has no foreign row, so the case is at
        // least noted in the log.
        if (during.register_.isEmpty() || ownDuring.isEmpty())
            qInfo("a register was empty while the import wrote: its load waited for the import");

        settle();
        if (cancel) {
            // Gives late timers the chance to bring in rolled-back rows before the views are
            // compared with the baseline.
            QTest::qWait(1200);
            QCOMPARE(shown(w).sidebar, before.sidebar);
            QCOMPARE(shown(w).register_, before.register_);
            QCOMPARE(rowsOf(own->registerView), before.register_);
            own->close();
            return;
        }
        // After the commit every view shows what was written.
        if (command == QLatin1String("TransactionsIIF")) {
            // Seven rows are the old transaction plus the six imported. The people import has no
            // check in this chain; the next test looks at the people list.
            QTRY_COMPARE(shown(w).register_.size(), 7);
            QTRY_COMPARE(rowsOf(own->registerView).size(), 7);
            QTRY_VERIFY2(shown(w).sidebar.contains(QStringLiteral("Checking|-1.00")), qPrintable(shown(w).sidebar.join(QLatin1Char(','))));
        } else if (command == QLatin1String("AccountsIIF")) {
            QTRY_VERIFY2(shown(w).sidebar.contains(QStringLiteral("New Bank 5|100.00")), qPrintable(shown(w).sidebar.join(QLatin1Char(','))));
        }
        own->close();
    }

    // With People chosen in the sidebar, an import that stores people or accounts shows them at
    // once: the pane lists the new people, the sidebar the new accounts, and People stays chosen.
    void openListsShowWhatAnImportStored_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("people"); // listed after the import
        QTest::addColumn<QString>("account");    // in the sidebar after the import
        QTest::newRow("IIF people") << QStringLiteral("PeopleIIF") << QStringList{"Bea Bold", "Cy Cole"} << QString();
        QTest::newRow("delimited people") << QStringLiteral("delimited people")
                                          << QStringList{"Dee Dunn", "Eve East"} << QString();
        QTest::newRow("address book") << QStringLiteral("address book") << QStringList{"Flo Fern"} << QString();
        QTest::newRow("IIF transactions") << QStringLiteral("TransactionsIIF") << QStringList{"Gus Gray"} << QString();
        QTest::newRow("IIF accounts") << QStringLiteral("AccountsIIF") << QStringList() << QStringLiteral("New Bank");
    }
    void openListsShowWhatAnImportStored()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, people);
        QFETCH(QString, account);
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        const qint64 checking = Fixture::addAccount("Checking", 0);
        Fixture::addAccount("Food", 4);
        Fixture::addPerson("Ann", "Lee");
        MainWindow* w = mainWindowOn(checking);
        qint64 peopleRow = -1;
        // The row is found by its tag, as its position depends on how many accounts are listed
        // above or below it.
        for (qint64 r = 0; r < w->sidebar->listCount(); ++r)
            if (SidebarTag::toText(w->sidebar->rowTag(r)) == QLatin1String("PEOPLE"))
                peopleRow = r;
        w->sidebar->setListIndex(peopleRow);
        // Reads the list afresh at each call, which lets QTRY_COMPARE repeat it until the pane has
        // caught up.
        const auto listed = [w] {
            QStringList names;
            for (int r = 0; r < w->peopleList->listCount(); ++r)
                names << w->peopleList->cellText(r, 0);
            return names;
        };
        QTRY_COMPARE(listed(), QStringList{"Ann Lee"});

        const auto writeFile = [](const QByteArray& bytes, const char* suffix) {
            const QString path = TestEnv::newPath(QString::fromLatin1(suffix));
            QFile out(path);
            // QVERIFY returns without a value and so cannot be used in a lambda that returns a
            // path; a failed write gives an empty path instead.
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                return QString();
            return path;
        };
        if (kind == QLatin1String("delimited people")) {
            // The QPointer turns null when the wizard is deleted, which is how the test below sees
            // that the import has finished and closed its window.
            QPointer<DelimitedImportWindow> wizard = ImportWizards::delimitedOnLabels(
                "Name\nDee Dunn\nEve East\n", 3, {QStringLiteral("Full Name")});
            QVERIFY(wizard);
            QTest::mouseClick(wizard->nextButton, Qt::LeftButton); // Import
            QTRY_VERIFY(!wizard);
            QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Imported 2 People."));
        } else if (kind == QLatin1String("address book")) {
            AppCommands::hooks().showAddressBookImport(false);
            QPointer<AddressBookImportWindow> book = AddressBookImportWindow::existing();
            QVERIFY(book);
            TestEnv::prompter().files = QStringList{writeFile("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Fern;Flo;;;\r\n"
                                                              "FN:Flo Fern\r\nEND:VCARD\r\n", ".vcf")};
            // The three clicks follow each other without a wait, so each must have done its work
            // on return: the card is read, then selected, then imported.
            QTest::mouseClick(book->continueButton, Qt::LeftButton);
            QTest::mouseClick(book->selectAllButton, Qt::LeftButton);
            QTest::mouseClick(book->importButton, Qt::LeftButton);
            QTRY_VERIFY(!book);
            QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("1 person imported, 0 updated"));
        } else {
            // In the transactions file the name stands on the split line and the first line leaves
            // it blank, so "Gus Gray" is listed only if names on splits are stored as people too.
            QByteArray file;
            if (kind == QLatin1String("PeopleIIF"))
                file = "!OTHERNAME\tNAME\nOTHERNAME\tBea Bold\nOTHERNAME\tCy Cole\n";
            else if (kind == QLatin1String("AccountsIIF"))
                file = "!ACCNT\tNAME\tACCNTTYPE\tOBAMOUNT\nACCNT\tNew Bank\tBANK\t100\n";
            else
                file = "!TRNS\tDATE\tACCNT\tNAME\tAMOUNT\n!SPL\tDATE\tACCNT\tNAME\tAMOUNT\n!ENDTRNS\n"
                       "TRNS\t1/2/2021\tChecking\t\t-1\nSPL\t\tFood\tGus Gray\t1\nENDTRNS\n";
            TestEnv::prompter().files = QStringList{writeFile(file, ".iif")};
            // For the IIF kinds the test's label is also the name of the command.
            AppCommands::run(kind);
        }
        settle();
        QStringList expected = QStringList{"Ann Lee"} + people;
        // The pane is expected in alphabetical order, whatever the order in the file. For the
        // accounts import nothing is added and "Ann Lee" remains alone.
        expected.sort();
        QTRY_COMPARE(listed(), expected);
        // Compared by tag and not by row number, because new accounts can move the People row.
        QCOMPARE(SidebarTag::toText(w->sidebar->rowTag(w->sidebar->listIndex())), QStringLiteral("PEOPLE"));
        QCOMPARE(w->pages->currentIndex(), 3);
        if (!account.isEmpty())
            QTRY_VERIFY(shown(w).sidebar.contains(account + QStringLiteral("|100.00")));
    }

    // Work on a thread of Qt's pool that reads the file waits while an import writes, and
    // then reads what was committed; a rolled-back import leaves it reading the file as it was.
    void poolWorkWaitsForTheImport_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("committed") << true;
        QTest::newRow("rolled back") << false;
    }
    void poolWorkWaitsForTheImport()
    {
        QFETCH(bool, commit);
        TestEnv::openNewCompany();
        QSemaphore held, release;
        std::thread importer([&] {
            Db::runBulkWrite(
                [&] {
                    Fixture::addAccount("Imported", 0);
                    held.release();
                    release.tryAcquire(1, 20000);
                    // Makes the bulk write roll back. The exception must not get past
                    // runBulkWrite: one that leaves a thread's function ends the program.
                    if (!commit)
                        throw std::runtime_error("stop");
                },
                false);
        });
        // The pool work may start only after the account has been inserted but not committed;
        // started earlier, it could read before the write began.
        QVERIFY(held.tryAcquire(1, 20000));
        QFuture<qint64> read = QtConcurrent::run([] {
            qint64 n = -1;
            // gated() returns a callable, run at once by the trailing parentheses. If the count
            // never ran, n would stay -1, which matches neither expected result.
            BulkWriteGate::gated([&n] { n = Fixture::count("SELECT COUNT(*) FROM Accounts WHERE Name = 'Imported'"); })();
            return n;
        });
        QTest::qWait(300);
        // Noted now but checked only after the join: a failing check returns at once, and
        // destroying a thread that is still joinable ends the program.
        const bool readDuring = read.isFinished();
        release.release();
        importer.join();
        read.waitForFinished();
        QVERIFY(!readDuring);
        // The read sees the finished state in both cases: one account after the commit, none after
        // the rollback.
        QCOMPARE(read.result(), commit ? 1 : 0);
    }
};

QM_TEST_MAIN(TestImportViews)
#include "tst_importviews.moc"
