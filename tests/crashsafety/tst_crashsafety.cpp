// Figures that stay right after a crash, with another program on the company file and with a
// damaged file: stored year-start rebuild marks, another connection's changes, waiting for
// another program's lock, the damage notice, database errors in words and the leftovers of a
// killed backup.
#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "app/App.h"
#include "app/CompanyFile.h"
#include "app/AppCommands.h"
#include "app/FileSafety.h"
#include "company/CompanySettingsWindow.h"
#include "controls/LocalizedPushButton.h"
#include "controls/SelectAllEditField.h"
#include "import/ImportFileWindows.h"
#include "entry/SplitLineList.h"
#include "entry/TransactionWindow.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SidebarView.h"
#include "model/AccountInfo.h"
#include "model/BalanceRebuild.h"
#include "model/BalanceCacheMarks.h"
#include "model/CompanySettings.h"
#include "model/Globals.h"
#include "model/Formatters.h"
#include "model/ValueText.h"
#include "model/FiscalYearSplit.h"
#include "model/ShownBalances.h"
#include "model/YearStartMarks.h"
#include "model/YearStartRefresh.h"
#include "platform/DiskErrors.h"
#include "platform/Db.h"
#include "platform/DbFileState.h"
#include "platform/Prompter.h"
#include "prefs/Preferences.h"
#include "prefs/ScheduledBackup.h"
#include "prefs/BackupPruneJob.h"
#include "register/RegisterView.h"
#include "register/AccountRegisterWindow.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QFile>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <sqlite3.h>
#include <thread>

class TestCrashSafety : public QObject {
    Q_OBJECT
    // A view that counts how often it was asked to read its figures again.
    struct CountingView : Globals::RegisterObserver {
        qint64 account = 0;
        int reloads = 0;
        qint64 registerAccount() const override { return account; }
        void reloadTransaction(qint64) override {}
        void reloadTotals() override { ++reloads; }
    };

    static QDateTime day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)); }
    static QString money(double v) { return Formatters::formatMoney(ValueText::formatAmount(v)); }
    static qint64 addAccount(const QString& name, int type, double opening = 0)
    {
        return Fixture::addAccount(name, type,
                                   {{"StartDate", QDateTime(QDate(2020, 1, 1), {})},
                                    {"StartingBalance", opening},
                                    {"Currency", QStringLiteral("")}});
    }
    static qint64 addTx(qint64 from, qint64 to, double amount, const QDateTime& date)
    {
        return Fixture::addTransaction(from, to, amount, date,
                                       {{"FiscalYear", FiscalYearSplit::fiscalYearForDate(date)},
                                        {"ExchangeRate", 1},
                                        {"Currency", QStringLiteral("")}});
    }
    static QString storedYearStart(qint64 account)
    {
        return Fixture::accountColumn(account, "YearStartBalances").toString();
    }
    // The company file's path, closed through the program's own close.
    static QString closeThroughProgram()
    {
        const QString path = App().companyFilePath;
        Globals::waitForBalanceWorkers(-1);
        CompanyFile::closeConnection();
        return path;
    }
    // The program ends by its main window's close: the window goes, and the application closes
    // the company file as it ends.
    static void closeThroughMainWindow()
    {
        MainWindow::instance()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Globals::waitForBalanceWorkers(-1);
        CompanyFile::closeConnection();
    }
    // A company file of `rows` transactions, closed again; amounts start at `first`, so two
    // such companies hold different rows under the same IDs.
    static QString companyWithRows(int rows, double first)
    {
        const QString path = TestEnv::newPath();
        if (!App().loadCompanyFile(path, false, false))
            return {};
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        Db::runWrite([&] {
            for (int i = 0; i < rows; ++i)
                Fixture::addTransaction(bank, bank, first + i, day(2026, 1, 1 + i % 28),
                                        {{"Memo", QString(60, QLatin1Char('a' + i % 26))}});
        });
        closeThroughProgram();
        return path;
    }
    // Opens the company file at `path` as a user who may not write it does: for viewing only.
    static bool openForViewingOnly(const QString& path)
    {
        // A user who may write every file stands for one who may not write this one.
        FileSafety::writeCheck = [](const QString&) { return false; };
        const bool opened = App().loadCompanyFile(path, false, false);
        FileSafety::writeCheck = nullptr;
        return opened && Db::isReadOnly();
    }
    // Damage of one kind in the closed company file at `path`.
    static quint32 pageSizeOf(const QByteArray& bytes)
    {
        const quint32 size = (quint32(uchar(bytes[16])) << 8) | uchar(bytes[17]);
        return size == 1 ? 65536 : size;
    }
    static qint64 rootPageOf(const QString& path, const char* name)
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement q(db, "SELECT rootpage FROM sqlite_master WHERE name = ?");
        q.bind(1, name);
        return q.executeStep() ? q.getColumn(0).getInt64() : 0;
    }
    static void damageIn(const QString& path, const QString& kind)
    {
        const qint64 transactionsRoot = rootPageOf(path, "Transactions");
        const qint64 indexRoot = rootPageOf(path, "TransactionsByAccountTo");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        const quint32 pageSize = pageSizeOf(bytes);
        auto garble = [&](qint64 page) {
            QRandomGenerator rng(11);
            for (qint64 i = (page - 1) * pageSize; i < page * pageSize; ++i)
                bytes[i] = char(rng.bounded(256));
        };
        auto be = [&](qint64 at, int n) {
            quint32 v = 0;
            for (int i = 0; i < n; ++i)
                v = (v << 8) | uchar(bytes[at + i]);
            return v;
        };
        if (kind == QLatin1String("first Transactions page")) {
            // Down the left edge of the table's tree to its first leaf.
            qint64 page = transactionsRoot;
            while (uchar(bytes[(page - 1) * pageSize]) == 0x05) {
                const qint64 start = (page - 1) * pageSize;
                page = be(start + be(start + 12, 2), 4);
            }
            QVERIFY(page != transactionsRoot);
            garble(page);
        } else if (kind == QLatin1String("an index page")) {
            garble(indexRoot);
        } else if (kind == QLatin1String("Transactions unreadable")) {
            garble(transactionsRoot);
        } else if (kind == QLatin1String("the header")) {
            bytes.replace(0, 100, QByteArray(100, '\0'));
        } else if (kind == QLatin1String("truncated")) {
            bytes.truncate(bytes.size() * 7 / 10 / pageSize * pageSize);
        } else if (kind == QLatin1String("cut mid-page")) {
            bytes.truncate(bytes.size() * 7 / 10 / pageSize * pageSize + 1234);
        } else if (kind == QLatin1String("cut after a few pages")) {
            bytes.truncate(3 * pageSize + 100);
        } else if (kind == QLatin1String("first page zeroed")) {
            bytes.replace(0, pageSize, QByteArray(pageSize, '\0'));
        } else if (kind == QLatin1String("People page")) {
            garble(rootPageOf(path, "People"));
        }
        QVERIFY(f.resize(0));
        QVERIFY(f.seek(0));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    static void nameCompany(const QString& path, const QString& name)
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("DELETE FROM CompanySettings WHERE SettingName = 'CompanyName'");
        SQLite::Statement ins(db, "INSERT INTO CompanySettings (SettingName, SettingStringValue) VALUES ('CompanyName', ?)");
        ins.bind(1, name.toStdString());
        ins.exec();
    }
    // Another program (a connection of its own) books 75 from `from` to `to` and marks the
    // balance of `to` as not computed, as this program's writers do.
    static void otherProgramAdds75(const QString& path, qint64 from, qint64 to)
    {
        SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
        other.setBusyTimeout(5000); // waits for the program's brief reads, as the sqlite3 shell does
        other.exec("BEGIN");
        SQLite::Statement ins(other, "INSERT INTO Transactions (AccountFrom, AccountTo, Amount, DateCreated, "
                                     "FiscalYear, TransactionAttachedTo) VALUES (?, ?, 75, '2026-03-01 12:00:00', 2026, 0)");
        ins.bind(1, static_cast<int64_t>(from));
        ins.bind(2, static_cast<int64_t>(to));
        ins.exec();
        SQLite::Statement mark(other, "UPDATE Accounts SET CurrentBalance = 0 WHERE ID = ?");
        mark.bind(1, static_cast<int64_t>(to));
        mark.exec();
        other.exec("COMMIT");
    }
    // Random bytes over the middle of the file.
    static void damage(const QString& path)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 at = (f.size() / 2) & ~qint64(4095);
        QByteArray noise(32 * 1024, '\0');
        QRandomGenerator rng(7);
        for (char& c : noise)
            c = char(rng.bounded(256));
        QVERIFY(f.seek(at));
        QCOMPARE(f.write(noise), noise.size());
    }
    static void setAge(const QString& file, int secondsAgo)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
    }
    static QByteArray md5(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex()
                                           : QByteArray();
    }
    static void clearBackupFolder()
    {
        const QDir folder(Preferences::automaticBackupFolder());
        for (const QString& old : folder.entryList({QStringLiteral("*.qmkb")}, QDir::Files))
            QVERIFY(QFile::remove(folder.filePath(old)));
    }
    // A prompter that runs `onAsk` before it answers (to look at the file while a question is
    // on screen).
    struct WatchingPrompter : ScriptedPrompter {
        std::function<void(const Request&)> onAsk;
        QString ask(const Request& request) override
        {
            if (onAsk)
                onAsk(request);
            return ScriptedPrompter::ask(request);
        }
    };
    static int damageMessages()
    {
        int n = 0;
        for (const QString& m : TestEnv::prompter().messages())
            if (m.contains(QStringLiteral("damaged")))
                ++n;
        return n;
    }

private slots:
    void initTestCase()
    {
        registerRegisterWindows();
        YearStartRefresh::QuietMs = 20;
    }

    void init()
    {
        Preferences::resetToDefaults();
        FiscalYearSplit::selectedFiscalYear = 0;
        TestEnv::prompter().reset();
    }

    void cleanup()
    {
        Globals::waitForBalanceWorkers(-1);
        CompanyFile::closeConnection();
        TestEnv::closeCompany();
        FiscalYearSplit::selectedFiscalYear = 0;
    }

    // ---- year-start balances after a crash ------------------------------------------------

    // A group of writes changes a row of an earlier year and the program dies before the
    // recalculation after the commit: the stored mark makes the next opening rebuild the
    // year-start balances before the register shows the year.
    void crashAfterCommitRebuiltAtOpen()
    {
        TestEnv::openNewCompany();
        Fixture::setFiscalYears({2024, 2025, 2026});
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, 100);
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        addTx(sales, bank, 50, day(2024, 5, 1));
        const qint64 last = addTx(bank, sales, 30, day(2026, 2, 1));
        QVERIFY(FiscalYearSplit::updateAllYearStartBalances(false));
        // Sales (income) is left to the rebuild of marked accounts.
        QTRY_VERIFY_WITH_TIMEOUT(!YearStartRefresh::isPending() && YearStartMarks::read().isEmpty(), 10000);
        const QString before = storedYearStart(bank);

        // A row of 2025 and one of the last year: only the first moves opening balances.
        QVERIFY(Db::runWrite([&] { addTx(bank, sales, 5, day(2026, 3, 1)); }));
        QVERIFY(YearStartMarks::read().isEmpty());
        QVERIFY(Db::runWrite([&] {
            addTx(sales, bank, 1000, day(2025, 3, 1));
            BalanceCache::markNotComputed({bank, sales});
        }));
        YearStartRefresh::cancel(); // the program dies here, before any recalculation
        QCOMPARE(YearStartMarks::read(), (QSet<qint64>{bank, sales}));
        QCOMPARE(storedYearStart(bank), before);

        const QString path = App().companyFilePath;
        TestEnv::closeCompany();
        QVERIFY(App().loadCompanyFile(path, false, false));

        FiscalYearSplit::selectedFiscalYear = 2026;
        auto list = std::make_unique<RegisterView>();
        list->registerAsView(false);
        list->resize(900, 500);
        list->show();
        QSignalSpy shown(list.get(), &RegisterView::balancesShown);
        list->setUpForAccount(bank);
        list->loadAccount(bank, true, false);
        QTRY_VERIFY_WITH_TIMEOUT(!YearStartRefresh::isPending() && shown.count() > 0, 10000);
        QVERIFY(YearStartMarks::read().isEmpty());
        const FiscalYearSplit::YearStartBalanceSet fresh = FiscalYearSplit::computeAllYearStartBalances();
        for (const auto& a : fresh.accounts)
            QCOMPARE(storedYearStart(a.id), a.yearStartText);
        // Opening of 2026: 100 + 50 + 1000; then -30 and -5 in 2026.
        QCOMPARE(AccountInfo(bank).startingBalance(QString(), 2026), 1150.0);
        const auto balanceOfLast = [&] {
            const int row = list->model()->rowOfTransaction(last);
            return row >= 0 ? list->cellText(row, 9) : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(balanceOfLast(), money(1120), 10000);
        list.reset();
    }

    // A new fiscal start renumbers the years: income and expense accounts' year-start
    // balances follow the new boundaries too, not only the balance accounts'.
    void fiscalStartChangeRebuildsIncomeAndExpense()
    {
        TestEnv::openNewCompany();
        Fixture::setFiscalYears({2025, 2026});
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        addTx(bank, rent, 40, day(2025, 3, 1));
        addTx(bank, rent, 60, day(2025, 9, 1));
        QVERIFY(FiscalYearSplit::renumberFiscalYears(false, nullptr, nullptr, QDateTime(QDate(2000, 7, 1), QTime())));
        QTRY_VERIFY_WITH_TIMEOUT(!YearStartRefresh::isPending() && YearStartMarks::read().isEmpty(), 10000);
        const FiscalYearSplit::YearStartBalanceSet fresh = FiscalYearSplit::computeAllYearStartBalances();
        for (const auto& a : fresh.accounts)
            QCOMPARE(storedYearStart(a.id), a.yearStartText);
        // July starts: 2025-03 lies in 2025, 2025-09 in 2026, so Rent opens 2026 with the 40
        // of March only (not with both rows, as under the January start).
        QCOMPARE(qAbs(FiscalYearSplit::yearStartBalanceFromText(storedYearStart(rent), 2026)), 40.0);
    }

    // Saves that come while the rebuild reads a marked account (here a name changed again and
    // again, which marks nothing) keep that run from storing the account's figures: the
    // account is read again once they stop, never left marked with no run to come.
    void yearStartRebuildOutlastsWritesDuringIt()
    {
        TestEnv::openNewCompany();
        Fixture::setFiscalYears({2024, 2025, 2026});
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        const qint64 renamed = addAccount(QStringLiteral("Renamed"), 0);
        QVERIFY(Db::runWrite([&] {
            for (int i = 0; i < 20000; ++i)
                addTx(sales, bank, 1, day(2024 + i % 3, 1 + i % 12, 1 + i % 28));
        }));
        QVERIFY(FiscalYearSplit::updateAllYearStartBalances(false));
        QTRY_VERIFY_WITH_TIMEOUT(!YearStartRefresh::isPending() && YearStartMarks::read().isEmpty(), 20000);
        const QString stored = storedYearStart(sales);
        QVERIFY(Db::runWrite([&] {
            YearStartMarks::add({sales});
            Fixture::exec("UPDATE Accounts SET YearStartBalances = NULL WHERE ID = ?", {sales});
        }));
        YearStartRefresh::request();

        // Saves until the first run has ended.
        const quint64 runs = YearStartRefresh::completedRuns();
        QElapsedTimer saving;
        saving.start();
        int saves = 0;
        while (YearStartRefresh::completedRuns() == runs && saving.elapsed() < 20000) {
            QVERIFY(Db::runWrite(
                [&] { Fixture::exec("UPDATE Accounts SET Name = ? WHERE ID = ?", {QString::number(++saves), renamed}); }));
            QTest::qWait(1);
        }
        QVERIFY(YearStartRefresh::completedRuns() > runs);
        QTRY_VERIFY_WITH_TIMEOUT(!YearStartRefresh::isPending() && YearStartMarks::read().isEmpty(), 20000);
        QCOMPARE(storedYearStart(sales), stored);
    }

    // ---- another connection ----------------------------------------------------------------

    // A balance computed as 0 is remembered; another program that adds a row and marks the
    // account's cache as not computed makes this program compute it again.
    void otherConnectionsMarkSeen()
    {
        const QString path = TestEnv::openNewCompany();
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        QCOMPARE(AccountInfo(bank).balanceText(QDateTime(), QString()), money(0));
        QVERIFY(BalanceCache::wasComputed(bank));

        otherProgramAdds75(path, sales, bank);

        QCOMPARE(AccountInfo(bank).balanceText(QDateTime(), QString()), money(75));
    }

    // A company file that cannot be written opens for viewing: one notice says saves are off,
    // balances are shown (none of them stored), nothing claims a change was refused until the
    // user saves one, and the file stays byte for byte as it was.
    void readOnlyFileOpensForViewing()
    {
        const QString path = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(path, false, false));
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, 100);
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        addTx(sales, bank, 50, day(2026, 2, 1));
        Db::conn().exec("UPDATE Accounts SET CurrentBalance = 0"); // left to be computed
        closeThroughProgram();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        TestEnv::prompter().reset();
        QVERIFY(openForViewingOnly(path));
        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("This company file is open for viewing only.")});
        QCOMPARE(AccountInfo(bank).balanceText(QDateTime(), QString()), money(150));
        Globals::recalculateAccountBalance(bank, -2, true);
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        // A save the user makes is refused in those words.
        QVERIFY(!Globals::saveCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("Changed")));
        QCOMPARE(TestEnv::prompter().lastMessage(),
                 QStringLiteral("Database Error: The company file is open for viewing only."));
        QCOMPARE(TestEnv::prompter().asked.size(), 2);
        closeThroughProgram();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == bytes);
    }

    // A file open for viewing only was announced once at its opening. After that, nothing asks
    // for input that could only be refused: the settings take no keys (and say nothing per
    // key), and every import refuses, in one message, before choosing a file or asking about it.
    void viewingOnlyRefusesBeforeAsking_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("company settings, typing") << "settings";
        QTest::newRow("QIF import command") << "qif command";
        QTest::newRow("QIF file handed over") << "qif file";
        QTest::newRow("IIF file handed over") << "iif file";
    }
    void viewingOnlyRefusesBeforeAsking()
    {
        QFETCH(QString, what);
        const QString path = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(path, false, false));
        addAccount(QStringLiteral("Bank"), 0);
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("Harbor")));
        closeThroughProgram();
        QVERIFY(openForViewingOnly(path));
        TestEnv::prompter().reset();
        // A file whose dates leave their order open: a writable file would be asked about it.
        const QString qif = TestEnv::newPath(QStringLiteral(".qif"));
        const QString iif = TestEnv::newPath(QStringLiteral(".iif"));
        for (const auto& [file, text] : {std::pair{qif, QByteArray("!Type:Bank\nD03/04/2026\nT-10.00\nPRent\n^\n")},
                                         std::pair{iif, QByteArray("!ACCNT\tNAME\tACCNTTYPE\nACCNT\tCash\tBANK\n")}}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        const QString viewingOnly = QStringLiteral("This company file is open for viewing only.");
        if (what == QLatin1String("settings")) {
            CompanySettingsWindow::openSettingsEditor(0);
            CompanySettingsWindow* w = CompanySettingsWindow::existing();
            QVERIFY(w);
            QVERIFY(QTest::qWaitForWindowActive(w));
            w->companyNameField->setFocus();
            QTRY_COMPARE(TestEnv::focused(), static_cast<QWidget*>(w->companyNameField));
            QTest::keyClicks(TestEnv::focused(), QStringLiteral("New name"));
            QVERIFY(w->companyNameField->isReadOnly());
            QCOMPARE(w->companyNameField->text(), QStringLiteral("Harbor"));
            QVERIFY2(TestEnv::prompter().asked.isEmpty(), qPrintable(TestEnv::prompter().lastMessage()));
            w->close();
        } else {
            if (what == QLatin1String("qif command")) {
                AppCommands::hooks().importQIF = [](const QString& file) { ValueText::importQIFFile(file); };
                TestEnv::prompter().files = {qif};
                AppCommands::run(QStringLiteral("QIFFileTransactionsfromQIFFile"));
                AppCommands::hooks().importQIF = nullptr;
                QVERIFY(TestEnv::prompter().fileCaptions.isEmpty()); // no file was asked for
            } else if (what == QLatin1String("qif file")) {
                ValueText::importQIFFile(qif);
            } else {
                ValueText::importQuickBooksFile(iif, QStringLiteral("accounts"));
            }
            QCOMPARE(TestEnv::prompter().messages(), QStringList{viewingOnly});
        }
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts WHERE Name = 'Cash'"), 0);
        closeThroughProgram();
    }

    // A worker holds the shared connection (a long read takes it row by row) when the watch
    // looks for other programs' commits: the user-interface thread does not wait for it, and
    // another program's commit made meanwhile still reaches the views once the worker lets go.
    void otherProgramsCommitFoundAfterWorkerLetsGo()
    {
        FileSafety::changeLookIntervalMs = 50;
        const auto restoreInterval = qScopeGuard([] { FileSafety::changeLookIntervalMs = 1500; });
        const QString path = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(path, false, false));
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        QCOMPARE(AccountInfo(bank).balanceText(QDateTime(), QString()), money(0));
        QTRY_VERIFY_WITH_TIMEOUT(!FileSafety::integrityCheckRunning() && !FileSafety::holdingWritesUntilSound()
                                     && !YearStartRefresh::isPending() && Globals::waitForBalanceWorkers(0),
                                 10000);
        CountingView view;
        view.account = bank;
        Globals::registerView(&view);
        const auto unregister = qScopeGuard([&view] { Globals::unregisterView(&view); });

        std::atomic<bool> holding{false};
        sqlite3_mutex* connectionLock = sqlite3_db_mutex(Db::conn().getHandle());
        std::thread worker([&] {
            sqlite3_mutex_enter(connectionLock);
            holding = true;
            QThread::msleep(600); // a dozen looks of the watch
            sqlite3_mutex_leave(connectionLock);
        });
        while (!holding)
            QThread::msleep(1);
        otherProgramAdds75(path, sales, bank);
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0, longestGap = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, clock.elapsed() - lastTick);
            lastTick = clock.elapsed();
        });
        tick.start(10);
        QTest::qWait(700);
        worker.join();
        tick.stop();
        QVERIFY2(longestGap < 250, qPrintable(QStringLiteral("the thread waited %1 ms").arg(longestGap)));
        QTRY_VERIFY_WITH_TIMEOUT(view.reloads > 0, 5000);
        QCOMPARE(AccountInfo(bank).balanceText(QDateTime(), QString()), money(75));
    }

    // When another program commits to the open file, the open views read their figures again
    // within a few seconds; the program's own commits do not count. The data version noted at
    // the opening makes a balance computed before that first commit count as out of date.
    void otherProgramsCommitRefreshesViews()
    {
        FileSafety::changeLookIntervalMs = 100;
        const QString path = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(path, false, false));
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        QCOMPARE(AccountInfo(bank).balanceText(QDateTime(), QString()), money(0));
        CountingView view;
        view.account = bank;
        Globals::registerView(&view);
        // Own commits are no other program's.
        const quint64 seen = BalanceCache::changesSeenElsewhere();
        QVERIFY(Db::runWrite([&] { addTx(sales, bank, 0, day(2026, 1, 1)); }));
        QTest::qWait(500);
        QCOMPARE(BalanceCache::changesSeenElsewhere(), seen);
        view.reloads = 0;

        otherProgramAdds75(path, sales, bank);
        QTRY_VERIFY_WITH_TIMEOUT(view.reloads > 0, 5000);
        QCOMPARE(AccountInfo(bank).balanceText(QDateTime(), QString()), money(75));
        Globals::unregisterView(&view);
        FileSafety::changeLookIntervalMs = 1500;
    }

    // Another program adds a row without touching the figures stored beside the accounts (as
    // any SQLite tool does) and stores 0 over a balance this program had computed: within a few
    // seconds the sidebar shows both accounts' balances of their rows, and so does the file.
    void otherProgramsRowsReachTheSidebar()
    {
        FileSafety::changeLookIntervalMs = 100;
        const QString path = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(path, false, false));
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, 100);
        const qint64 reserve = addAccount(QStringLiteral("Reserve"), 0);
        const qint64 viewed = addAccount(QStringLiteral("Viewed"), 0);
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        addTx(sales, reserve, 40, day(2026, 2, 1));
        for (qint64 account : {bank, reserve, viewed})
            Globals::recalculateAccountBalance(account, -2, true);
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        const bool wasOpen = App().hasOpenedMainWindow;
        App().hasOpenedMainWindow = true;
        MainWindow* w = MainWindow::instance();
        w->reloadAccountList();
        // The register shows another account (it computes its own account's figure anyway).
        w->selectAccountRow(viewed);
        QCOMPARE(w->registerAccount(), viewed);
        auto shown = [w](qint64 account) {
            SidebarView* list = w->sidebar;
            for (qint64 r = 0; r < list->listCount(); ++r)
                if (list->rowTag(r).toString().isEmpty()
                    && SidebarTag::toText(list->cellTag(r, 0)) != QLatin1String("association")
                    && SidebarTag::toNumber(list->cellTag(r, 0)) == account)
                    return list->balanceTexts.value(r);
            return QStringLiteral("(no row)");
        };
        QTRY_COMPARE_WITH_TIMEOUT(shown(bank), money(100), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(shown(reserve), money(40), 5000);
        auto otherProgram = [&path](const std::string& sql) {
            SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
            other.setBusyTimeout(5000);
            other.exec(sql);
        };
        otherProgram("INSERT INTO Transactions (AccountFrom, AccountTo, Amount, DateCreated, FiscalYear, "
                     "TransactionAttachedTo, ExchangeRate, Currency) VALUES (" + std::to_string(sales) + ", " +
                     std::to_string(bank) + ", 75, '2026-03-01 12:00:00', 2026, 0, 1, '')");
        QTRY_COMPARE_WITH_TIMEOUT(shown(bank), money(175), 8000);
        otherProgram("UPDATE Accounts SET CurrentBalance = 0 WHERE ID = " + std::to_string(reserve));
        QTRY_COMPARE_WITH_TIMEOUT(shown(reserve), money(40), 8000);
        // The shown figures were right before the change was noticed: the stored ones are
        // waited for themselves (the rebuild starts once the watcher has looked).
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::accountColumn(reserve, "CurrentBalance").toDouble(), 40.0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!BalanceRebuild::isPending(), 8000);
        QCOMPARE(Fixture::accountColumn(bank, "CurrentBalance").toDouble(), 175.0);
        QCOMPARE(Fixture::accountColumn(reserve, "CurrentBalance").toDouble(), 40.0);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        App().hasOpenedMainWindow = wasOpen;
        FileSafety::changeLookIntervalMs = 1500;
    }

    // ---- another program's lock ------------------------------------------------------------

    // A save made while another program holds the file for a second goes through.
    void saveWaitsForOtherProgram_data()
    {
        QTest::addColumn<QString>("otherHolds");
        QTest::newRow("a write in progress") << "BEGIN IMMEDIATE; INSERT INTO People (Type, FirstName) VALUES (0, 'Other')";
        QTest::newRow("a long read") << "BEGIN; SELECT COUNT(*) FROM Accounts";
    }
    void saveWaitsForOtherProgram()
    {
        QFETCH(QString, otherHolds);
        const QString path = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(path, false, false));
        std::atomic<bool> holding{false};
        std::thread other([&] {
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
            db.setBusyTimeout(5000); // the other program waits for the program's brief reads
            for (const QString& sql : otherHolds.split(QStringLiteral("; "))) {
                SQLite::Statement st(db, sql.toStdString());
                while (st.executeStep()) {
                }
            }
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            db.exec("COMMIT");
        });
        while (!holding)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QElapsedTimer waited;
        waited.start();
        const bool saved = Globals::saveCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("After the wait"));
        const qint64 ms = waited.elapsed();
        other.join();
        QVERIFY2(saved, qPrintable(TestEnv::prompter().lastMessage()));
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QVERIFY(ms >= 500);
        QCOMPARE(Globals::readCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("string"), 1).toString(),
                 QStringLiteral("After the wait"));
    }

    // While another program holds the file longer than the busy time (an import of its own),
    // nothing on the user-interface thread waits in a statement: a read fails at once, and a
    // save waits with the window's timers running, then says the file is locked and stores
    // nothing.
    void otherProgramHoldingTheFileFreezesNothing()
    {
        const QString path = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(path, false, false));
        const QString before = Fixture::snapshot({"CompanySettings"});
        std::atomic<bool> holding{false}, release{false};
        std::thread other([&] {
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
            db.setBusyTimeout(5000); // the other program waits for the program's brief reads
            db.exec("BEGIN EXCLUSIVE");
            db.exec("INSERT INTO People (Type, FirstName) VALUES (0, 'Other')");
            holding = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            db.exec("ROLLBACK");
        });
        while (!holding)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));

        QElapsedTimer clock;
        clock.start();
        bool readFailed = false;
        try {
            SQLite::Statement q(Db::conn(), "SELECT COUNT(*) FROM Accounts");
            q.executeStep();
        } catch (const SQLite::Exception& e) {
            readFailed = (e.getErrorCode() & 0xff) == SQLITE_BUSY;
        }
        QVERIFY(readFailed);
        QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));

        int ticks = 0;
        qint64 lastTick = 0, longestGap = 0;
        QTimer painter;
        painter.setInterval(20);
        connect(&painter, &QTimer::timeout, [&] {
            ++ticks;
            longestGap = std::max(longestGap, clock.elapsed() - lastTick);
            lastTick = clock.elapsed();
        });
        painter.start();
        TestEnv::prompter().reset();
        clock.restart();
        const bool saved = Globals::saveCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("Not now"));
        const qint64 ms = clock.elapsed();
        painter.stop();
        release = true;
        other.join();
        QVERIFY(!saved);
        QVERIFY2(ms >= Db::BusyTimeoutMs - 100 && ms < Db::BusyTimeoutMs + 2000, qPrintable(QString::number(ms)));
        // Timers ran throughout (a frozen window would count none): no long gap, and many
        // ticks even on a loaded machine.
        QVERIFY2(ticks > Db::BusyTimeoutMs / 20 / 5, qPrintable(QString::number(ticks)));
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("locked by another program")));
        QCOMPARE(Fixture::snapshot({"CompanySettings"}), before);
    }

    // Opening a file that another copy of the program has open says so, and the file opens.
    void anotherCopyHasTheFileOpen()
    {
        const QString path = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(path, false, false));
        closeThroughProgram();
        {
            // Beside the file, where a copy run by another user or session looks too.
            QCOMPARE(FileSafety::openLockPath(path), FileSafety::besideLockPath(path));
            QCOMPARE(QFileInfo(FileSafety::openLockPath(path)).absolutePath(), QFileInfo(path).absolutePath());
            QLockFile otherCopy(FileSafety::openLockPath(path));
            QVERIFY(otherCopy.tryLock(0));
            QVERIFY(App().loadCompanyFile(path, false, false));
            QCOMPARE(TestEnv::prompter().messages(),
                     QStringList{QStringLiteral("Another copy of Quillmark has this company file open.")});
            QVERIFY(Db::isOpen());
            closeThroughProgram();
        }
        TestEnv::prompter().reset();
        QVERIFY(App().loadCompanyFile(path, false, false));
        QVERIFY(TestEnv::prompter().asked.isEmpty());
    }

    // Copies A, B and C of the program on one file; A, the first, is killed (its mark stays,
    // naming a process that is gone). C is still told that another copy has the file open, as
    // B does; A's dead mark is cleared, and once B is gone too nobody is told.
    void anotherCopyNoticeSurvivesACrash_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("plain name") << QStringLiteral(".qmkd");
        // the marks are found by the name as text, not as a pattern
        QTest::newRow("name with wildcard characters") << QStringLiteral(" Books [2024] *.qmkd");
    }
    void anotherCopyNoticeSurvivesACrash()
    {
        QFETCH(QString, suffix);
        const QString path = TestEnv::newPath(suffix);
        QVERIFY(App().loadCompanyFile(path, false, false));
        closeThroughProgram();
        const QString first = FileSafety::besideLockPath(path);
        QProcess a;
        a.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(a.waitForStarted());
        const qint64 killed = a.processId();
        {
            // A's mark, as a copy leaves it: made by a lock file, then naming A.
            QLockFile made(first);
            QVERIFY(made.tryLock(0));
            QFile f(first);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QByteArray content = f.readAll();
            f.close();
            made.unlock();
            content.replace(0, content.indexOf('\n'), QByteArray::number(killed));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        a.kill(); // kill -9
        QVERIFY(a.waitForFinished());
        // B: alive, with a mark of its own.
        QString stem = first;
        stem.chop(5);
        QLockFile b(stem + QStringLiteral(".424242.lock"));
        QVERIFY(b.tryLock(0));

        TestEnv::prompter().reset();
        QVERIFY(App().loadCompanyFile(path, false, false)); // C
        QCOMPARE(TestEnv::prompter().messages(),
                 QStringList{QStringLiteral("Another copy of Quillmark has this company file open.")});
        qint64 holder = 0;
        QString host, app;
        QLockFile seen(first);
        QVERIFY(seen.getLockInfo(&holder, &host, &app));
        QCOMPARE(holder, QCoreApplication::applicationPid()); // A's mark taken over
        QVERIFY(FileSafety::isOpenInAnotherCopy(path));
        closeThroughProgram();
        QVERIFY(!QFile::exists(first));

        b.unlock();
        QVERIFY(!FileSafety::isOpenInAnotherCopy(path));
        TestEnv::prompter().reset();
        QVERIFY(App().loadCompanyFile(path, false, false));
        QVERIFY(TestEnv::prompter().asked.isEmpty());
    }

    // ---- a damaged file ---------------------------------------------------------------------

    // Bytes overwritten in the middle of the file: after opening, one notice names the newest
    // backup; later failures of the same opening show nothing more. Opening the backup opens a
    // copy of it.
    void damagedFileOneNotice_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("go on") << "Go On at My Own Risk";
        QTest::newRow("open the backup") << "Open Newest Backup";
    }
    void damagedFileOneNotice()
    {
        QFETCH(QString, answer);
        const QString path = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(path, false, false));
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        QVERIFY(Db::runWrite([&] {
            for (int i = 0; i < 4000; ++i)
                Fixture::addTransaction(bank, bank, i, day(2026, 1, 1 + i % 28),
                                        {{"Memo", QString(60, QLatin1Char('a' + i % 26))}});
        }));
        closeThroughProgram();
        const QString backup = QDir(Preferences::automaticBackupFolder()).filePath(QStringLiteral("QMKD1.1.26(9.00 AM).qmkb"));
        QFile::remove(backup);
        QVERIFY(QFile::copy(path, backup));
        damage(path);
        TestEnv::prompter().reset();
        TestEnv::prompter().answers = {answer};
        QVERIFY(App().loadCompanyFile(path, false, false));
        QTRY_VERIFY_WITH_TIMEOUT(!FileSafety::integrityCheckRunning(), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(damageMessages() == 1,
                                  qPrintable(TestEnv::prompter().messages().join(QLatin1Char('|')) +
                                             QString::number(FileSafety::integrityCheckFoundDamage())),
                                  5000);
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("The company file is damaged.")));
        QVERIFY(TestEnv::prompter().asked.last().explanation.contains(QDir::toNativeSeparators(backup)));
        if (answer == QStringLiteral("Open Newest Backup")) {
            QTRY_VERIFY_WITH_TIMEOUT(App().companyFilePath.endsWith(QStringLiteral("(from backup).qmkd")), 5000);
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 4000);
            QVERIFY(QFileInfo(backup).exists());
            return;
        }
        // Failed reads of the same opening: no second notice.
        for (int i = 0; i < 3; ++i) {
            try {
                SQLite::Statement q(Db::conn(), "SELECT SUM(length(Memo)), COUNT(*) FROM Transactions");
                while (q.executeStep()) {
                }
            } catch (const SQLite::Exception& e) {
                App().showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
            }
        }
        QCOMPARE(damageMessages(), 1);
    }

    // Backups of every company share one folder. A damaged file is offered the newest backup
    // of its own company, known by what the backup holds (another company's newer backup is
    // passed over), or told that there is none. After "Go On at My Own Risk" each save that
    // fails on the damage says so once; reads that fail stay quiet.
    void damagedFileOffersItsOwnBackup_data()
    {
        QTest::addColumn<bool>("ownBackup");
        QTest::addColumn<QString>("answer");
        QTest::newRow("own backup, opened") << true << "Open Newest Backup";
        QTest::newRow("own backup, go on") << true << "Go On at My Own Risk";
        QTest::newRow("only another company's") << false << "";
    }
    void damagedFileOffersItsOwnBackup()
    {
        QFETCH(bool, ownBackup);
        QFETCH(QString, answer);
        const QString path = companyWithRows(4000, 1);
        const QString otherCompany = companyWithRows(300, 5000);
        const QDir folder(Preferences::automaticBackupFolder());
        for (const QString& old : folder.entryList({QStringLiteral("*.qmkb")}, QDir::Files))
            QVERIFY(QFile::remove(folder.filePath(old)));
        const QString own = folder.filePath(QStringLiteral("QMKD1.1.26(9.00 AM).qmkb"));
        const QString others = folder.filePath(QStringLiteral("QMKD1.2.26(9.00 AM).qmkb"));
        if (ownBackup) {
            QVERIFY(QFile::copy(path, own));
            setAge(own, 7200);
        }
        QVERIFY(QFile::copy(otherCompany, others));
        setAge(others, 60); // the newest file of the folder
        damage(path);

        TestEnv::prompter().reset();
        TestEnv::prompter().answers = {answer};
        QVERIFY(App().loadCompanyFile(path, false, false));
        QTRY_VERIFY_WITH_TIMEOUT(!FileSafety::integrityCheckRunning(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(damageMessages(), 1, 5000);
        const Prompter::Request notice = TestEnv::prompter().asked.last();
        QCOMPARE(notice.message, QStringLiteral("The company file is damaged."));
        QVERIFY(!notice.explanation.contains(QDir::toNativeSeparators(others)));
        if (!ownBackup) {
            QVERIFY(notice.explanation.contains(QStringLiteral("No backup of this company was found in the backup folder.")));
            QVERIFY(!notice.buttons.contains(QStringLiteral("Open Newest Backup")));
            return;
        }
        QVERIFY(notice.explanation.contains(QDir::toNativeSeparators(own)));
        if (answer == QStringLiteral("Open Newest Backup")) {
            QTRY_VERIFY_WITH_TIMEOUT(App().companyFilePath.endsWith(QStringLiteral("(from backup).qmkd")), 5000);
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 4000);
            QCOMPARE(Fixture::count("SELECT MIN(Amount) FROM Transactions"), 1);
            return;
        }
        // Go on: two saves that fail on the damage, two messages; a failed read, none.
        for (int save = 1; save <= 2; ++save) {
            QVERIFY(!Db::runWrite([] { Db::conn().exec("UPDATE Transactions SET Memo = 'changed'"); }));
            QCOMPARE(TestEnv::prompter().asked.size(), 1 + save);
            QCOMPARE(TestEnv::prompter().lastMessage(),
                     QStringLiteral("This change was not saved: the company file is damaged."));
        }
        try {
            SQLite::Statement q(Db::conn(), "SELECT SUM(length(Memo)), COUNT(*) FROM Transactions");
            while (q.executeStep()) {
            }
        } catch (const SQLite::Exception& e) {
            App().showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
        }
        QCOMPARE(TestEnv::prompter().asked.size(), 3);
    }

    // A company file damaged in an unlucky place, with the backups of two companies of one name
    // in the folder (the other company's the newest): each is offered its own company's backup,
    // known by what can still be read of it (the transactions that can, or once its header is
    // put right); where nothing that can be read tells the two companies apart, the backup
    // folder is shown instead of a file.
    void damagedCopiesFindTheirOwnBackup_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("known");
        QTest::newRow("first Transactions page") << "first Transactions page" << true;
        QTest::newRow("an index page") << "an index page" << true;
        QTest::newRow("the header") << "the header" << true;
        QTest::newRow("truncated") << "truncated" << true;
        QTest::newRow("cut mid-page") << "cut mid-page" << true;
        QTest::newRow("first page zeroed") << "first page zeroed" << true;
        QTest::newRow("cut after a few pages") << "cut after a few pages" << false;
        QTest::newRow("Transactions unreadable, companies alike") << "Transactions unreadable" << false;
    }
    void damagedCopiesFindTheirOwnBackup()
    {
        QFETCH(QString, damage);
        QFETCH(bool, known);
        const QString path = companyWithRows(4000, 1);
        const QString otherCompany = companyWithRows(300, 5000);
        nameCompany(path, QStringLiteral("Harbor Supplies"));
        nameCompany(otherCompany, QStringLiteral("Harbor Supplies"));
        const QDir folder(Preferences::automaticBackupFolder());
        for (const QString& old : folder.entryList({QStringLiteral("*.qmkb")}, QDir::Files))
            QVERIFY(QFile::remove(folder.filePath(old)));
        const QString own = folder.filePath(QStringLiteral("QMKD1.1.26(9.00 AM).qmkb"));
        const QString others = folder.filePath(QStringLiteral("QMKD1.2.26(9.00 AM).qmkb"));
        QVERIFY(QFile::copy(path, own));
        setAge(own, 7200);
        QVERIFY(QFile::copy(otherCompany, others));
        setAge(others, 60);
        damageIn(path, damage);
        const QByteArray damaged = md5(path);

        TestEnv::prompter().reset();
        TestEnv::urlOpener().opened.clear();
        const QString openBackup = QStringLiteral("Open Newest Backup");
        const QString showFolder = QStringLiteral("Show Backup Folder");
        TestEnv::prompter().answers = {known ? openBackup : showFolder};
        App().loadCompanyFile(path, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(!FileSafety::integrityCheckRunning(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(damageMessages(), 1, 5000);
        Prompter::Request notice;
        for (const Prompter::Request& r : TestEnv::prompter().asked)
            if (r.message == QStringLiteral("The company file is damaged."))
                notice = r;
        QVERIFY(!notice.explanation.contains(QDir::toNativeSeparators(others)));
        QCOMPARE(md5(path), damaged); // looked at, never written
        if (!known) {
            QVERIFY2(notice.explanation.contains(QStringLiteral("No backup of this company could be identified")),
                     qPrintable(notice.explanation));
            QVERIFY(!notice.buttons.contains(openBackup));
            QVERIFY(notice.buttons.contains(showFolder));
            QCOMPARE(TestEnv::urlOpener().opened, QStringList{QUrl::fromLocalFile(Preferences::automaticBackupFolder()).toString()});
            return;
        }
        QVERIFY2(notice.explanation.contains(QDir::toNativeSeparators(own)), qPrintable(notice.explanation));
        QVERIFY(notice.buttons.contains(openBackup));
        QTRY_VERIFY_WITH_TIMEOUT(App().companyFilePath.endsWith(QStringLiteral("(from backup).qmkd")), 5000);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 4000);
        QCOMPARE(Fixture::count("SELECT MIN(Amount) FROM Transactions"), 1);
        // The copy opened as the company is the company file's kind of file, not a private one.
        QCOMPARE(QFile::permissions(App().companyFilePath), QFile::permissions(own));
    }

    // A damaged file whose year-start balances were left to be rebuilt (as the first opening in
    // a new year leaves them): nothing is written into it while the damage notice waits for
    // the answer; Go On lets the rebuild write, opening the backup leaves the file as it was.
    void damagedFileUntouchedUntilAnswered_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("go on") << "Go On at My Own Risk";
        QTest::newRow("open the backup") << "Open Newest Backup";
    }
    void damagedFileUntouchedUntilAnswered()
    {
        QFETCH(QString, answer);
        const QString path = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(path, false, false));
        Fixture::setFiscalYears({2024, 2025, 2026});
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, 100);
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        QVERIFY(Db::runWrite([&] {
            for (int i = 0; i < 2000; ++i)
                addTx(sales, bank, 1 + i, day(2024 + i % 3, 1 + i % 12, 1 + i % 28));
        }));
        QVERIFY(Db::runWrite([&] {
            YearStartMarks::add({bank, sales});
            BalanceCache::markNotComputed({bank});
        }));
        YearStartRefresh::cancel(); // left for the next opening
        closeThroughProgram();
        clearBackupFolder();
        QVERIFY(QFile::copy(path, QDir(Preferences::automaticBackupFolder()).filePath(QStringLiteral("QMKD1.1.26(9.00 AM).qmkb"))));
        damageIn(path, QStringLiteral("People page")); // a page the rebuild never reads
        const QByteArray damaged = md5(path);

        WatchingPrompter watching;
        QByteArray atNotice;
        watching.onAsk = [&](const Prompter::Request& r) {
            if (r.message != QStringLiteral("The company file is damaged."))
                return;
            QTest::qWait(YearStartRefresh::QuietMs + 1500); // the user reads the notice
            atNotice = md5(path);
        };
        watching.answers = {answer};
        Prompter::install(&watching);
        const auto restore = qScopeGuard([] { Prompter::install(&TestEnv::prompter()); });
        const quint64 runs = YearStartRefresh::completedRuns();
        QVERIFY(App().loadCompanyFile(path, false, false));
        ShownBalances::read({bank}, {}); // the sidebar shows the bank's balance, not yet computed
        QTRY_VERIFY_WITH_TIMEOUT(!atNotice.isEmpty(), 20000);
        QCOMPARE(atNotice, damaged);
        if (answer == QStringLiteral("Open Newest Backup")) {
            QTRY_VERIFY_WITH_TIMEOUT(App().companyFilePath.endsWith(QStringLiteral("(from backup).qmkd")), 5000);
            QTest::qWait(YearStartRefresh::QuietMs + 500);
            QCOMPARE(md5(path), damaged);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(YearStartRefresh::completedRuns() > runs && !YearStartRefresh::isPending(), 10000);
        QVERIFY(!FileSafety::holdingWritesUntilSound());
        QVERIFY(YearStartMarks::read().isEmpty());
    }

    // Another program (the sqlite3 tool) adds a row of an earlier year and leaves a wrong
    // balance stored while the program is closed, or the file comes from where this program
    // never closed it (copied from another computer): at the next opening, through the main
    // window, every balance and year-start balance is computed again, flagged as being computed
    // from the start until stored, and then equals a fresh computation from the rows. The
    // program ends by its main window's close; what it left in the file is read with SQL. A
    // computation that could not store before the close (another program held the file when it
    // read) is made again at the next opening. Saves made while it reads keep the accounts they
    // touch marked, and every other figure is stored. A file nobody changed is taken as it is;
    // one computed is taken as it is the next time.
    void changesUnseenComputedAtOpening_data()
    {
        QTest::addColumn<QString>("history");
        QTest::newRow("changed while closed") << "changed";
        QTest::newRow("never closed here") << "copied";
        QTest::newRow("computation kept out by another program") << "locked";
        QTest::newRow("the user saves while it computes") << "saving";
        QTest::newRow("unchanged") << "unchanged";
    }
    void changesUnseenComputedAtOpening()
    {
        QFETCH(QString, history);
        QString path = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(path, false, false));
        Fixture::setFiscalYears({2024, 2025, 2026});
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, 100);
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        addTx(sales, bank, 50, day(2024, 5, 1));
        addTx(bank, sales, 30, day(2026, 2, 1));
        const qint64 cash = addAccount(QStringLiteral("Cash"), 0);
        if (history == QLatin1String("saving")) // enough rows that a computation takes a while
            QVERIFY(Db::runWrite([&] {
                for (int i = 0; i < 20000; ++i)
                    addTx(sales, cash, 1, day(2024 + i % 3, 1 + i % 12, 1 + i % 28));
            }));
        QVERIFY(FiscalYearSplit::updateAllYearStartBalances(false));
        QTRY_VERIFY_WITH_TIMEOUT(!YearStartRefresh::isPending() && YearStartMarks::read().isEmpty(), 10000);
        Globals::recalculateAccountBalance(bank, -2, true);
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        QCOMPARE(Fixture::accountColumn(bank, "CurrentBalance").toDouble(), 120.0);
        closeThroughProgram();
        if (history != QLatin1String("unchanged")) {
            SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
            other.exec("INSERT INTO Transactions (AccountFrom, AccountTo, Amount, DateCreated, FiscalYear, "
                       "TransactionAttachedTo, ExchangeRate, Currency) VALUES (" + std::to_string(sales) + ", " +
                       std::to_string(bank) + ", 1000, '2025-03-01 12:00:00', 2025, 0, 1, '')");
            other.exec("UPDATE Accounts SET CurrentBalance = 999 WHERE ID = " + std::to_string(bank));
        }
        if (history == QLatin1String("copied")) {
            const QString copy = TestEnv::newPath();
            QVERIFY(QFile::copy(path, copy));
            path = copy;
        }
        // What the file holds once the program has ended, read with SQL: the bank's balance
        // and its opening balance of 2026.
        const auto stored = [&path, bank] {
            SQLite::Database file(path.toStdString(), SQLite::OPEN_READONLY);
            SQLite::Statement q(file, "SELECT CurrentBalance, YearStartBalances FROM Accounts WHERE ID = ?");
            q.bind(1, static_cast<int64_t>(bank));
            return q.executeStep() ? QPair<double, double>(q.getColumn(0).getDouble(),
                                                           FiscalYearSplit::yearStartBalanceFromText(
                                                               QString::fromStdString(q.getColumn(1).getString()), 2026))
                                   : QPair<double, double>(-1, -1);
        };
        const quint64 runs = BalanceRebuild::completedRuns();
        QVERIFY(App().loadCompanyFile(path, true, false));
        if (history == QLatin1String("unchanged")) {
            QTest::qWait(BalanceRebuild::QuietMs + 500);
            QCOMPARE(BalanceRebuild::completedRuns(), runs);
            closeThroughMainWindow();
            QCOMPARE(stored(), (QPair<double, double>(120, 150)));
            return;
        }
        QVERIFY(BalanceRebuild::isPending());
        QVERIFY(ShownBalances::read({bank}, {}).value(bank).computing);
        if (history == QLatin1String("locked")) {
            // Once the file is known sound, another program takes it for writing until the
            // computation has come and gone; the program then ends.
            QTRY_VERIFY_WITH_TIMEOUT(!FileSafety::holdingWritesUntilSound(), 10000);
            {
                SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE, 2000);
                other.exec("BEGIN EXCLUSIVE");
                QTest::qWait(BalanceRebuild::QuietMs + 1500);
                other.exec("ROLLBACK");
            }
            QCOMPARE(BalanceRebuild::completedRuns(), runs);
            closeThroughMainWindow();
            QCOMPARE(stored(), (QPair<double, double>(999, 150)));
            QVERIFY(App().loadCompanyFile(path, true, false));
            QVERIFY(ShownBalances::read({bank}, {}).value(bank).computing);
        }
        if (history == QLatin1String("saving")) {
            // A sale paid in cash saved every few milliseconds until the figures are stored.
            QTRY_VERIFY_WITH_TIMEOUT(!FileSafety::holdingWritesUntilSound(), 10000);
            QElapsedTimer saving;
            saving.start();
            while (BalanceRebuild::completedRuns() == runs && saving.elapsed() < 10000) {
                QVERIFY(Db::runWrite([&] {
                    addTx(sales, cash, 1, day(2026, 4, 1));
                    BalanceCache::markNotComputed({cash, sales});
                }));
                QTest::qWait(2);
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(BalanceRebuild::completedRuns() > runs && !BalanceRebuild::isPending()
                                     && !YearStartRefresh::isPending(),
                                 10000);
        QVector<qint64> every;
        {
            SQLite::Statement ids(Db::conn(), "SELECT ID FROM Accounts");
            while (ids.executeStep())
                every.append(ids.getColumn(0).getInt64());
        }
        // The accounts the saves left marked are computed when read (the sidebar reads them).
        const auto mismatches = [&every] {
            QStringList wrong;
            const FiscalYearSplit::YearStartBalanceSet fresh = FiscalYearSplit::computeYearStartBalances(every);
            if (qsizetype(fresh.accounts.size()) != every.size())
                wrong << QStringLiteral("%1 of %2 accounts computed").arg(fresh.accounts.size()).arg(every.size());
            for (const auto& a : fresh.accounts)
                if (storedYearStart(a.id) != a.yearStartText || Fixture::accountColumn(a.id, "CurrentBalance").toDouble() != a.total)
                    wrong << QString::number(a.id);
            return wrong;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(mismatches().isEmpty(), qPrintable(mismatches().join(QLatin1Char(','))), 10000);
        const ShownBalances::Figure shown = ShownBalances::read({bank}, {}).value(bank);
        QVERIFY(!shown.computing);
        QCOMPARE(shown.text, money(1120));
        closeThroughMainWindow();
        QCOMPARE(stored(), (QPair<double, double>(1120, 1150)));
        // Remembered once computed: the next opening computes nothing more.
        const quint64 after = BalanceRebuild::completedRuns();
        QVERIFY(App().loadCompanyFile(path, true, false));
        QVERIFY(!BalanceRebuild::isPending());
        QTest::qWait(BalanceRebuild::QuietMs + 500);
        QCOMPARE(BalanceRebuild::completedRuns(), after);
        closeThroughMainWindow();
    }

    // Another program adds rows as any SQLite tool does, with no fiscal year or with one that is
    // not that of their date: at a year's first moment (before the account's first row of that
    // year) and mid-year. The computation that follows (at the next opening, or when the change
    // is seen while the file is open) gives them the year of their date and counts each in its
    // own year's opening balance: what the program leaves in the file is what the renumbering
    // behind Refresh Year List gives. A row whose date does not read keeps its year.
    void rowsWrittenElsewhereGetTheirYear_data()
    {
        QTest::addColumn<bool>("whileOpen");
        QTest::newRow("written while closed") << false;
        QTest::newRow("written while open") << true;
    }
    void rowsWrittenElsewhereGetTheirYear()
    {
        QFETCH(bool, whileOpen);
        FileSafety::changeLookIntervalMs = 100;
        const auto restoreInterval = qScopeGuard([] { FileSafety::changeLookIntervalMs = 1500; });
        const QString path = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(path, true, false));
        // Fiscal years start on July 1: 2025 runs from July 1, 2024 to June 30, 2025.
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("FiscalYearStartDate"), QDateTime(QDate(2020, 7, 1), {})));
        Fixture::setFiscalYears({2024, 2025, 2026});
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, 100);
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        const qint64 other = addAccount(QStringLiteral("Other"), 0);
        addTx(sales, bank, 50, day(2023, 9, 1));
        addTx(bank, sales, 30, day(2024, 8, 1));
        addTx(sales, bank, 20, day(2025, 10, 1));
        QVERIFY(FiscalYearSplit::updateAllYearStartBalances(false));
        QTRY_VERIFY_WITH_TIMEOUT(!FileSafety::holdingWritesUntilSound() && !YearStartRefresh::isPending()
                                     && !BalanceRebuild::isPending(),
                                 10000);
        if (!whileOpen)
            closeThroughMainWindow();
        const quint64 runs = BalanceRebuild::storedEveryAccountRuns();
        {
            SQLite::Database tool(path.toStdString(), SQLite::OPEN_READWRITE);
            tool.setBusyTimeout(5000);
            SQLite::Statement add(tool, "INSERT INTO Transactions (AccountFrom, AccountTo, Amount, DateCreated, "
                                        "TransactionAttachedTo, ExchangeRate, Currency) VALUES (?, ?, ?, ?, 0, 1, '')");
            const auto insert = [&add](qint64 from, qint64 to, double amount, const char* date) {
                add.bind(1, static_cast<int64_t>(from));
                add.bind(2, static_cast<int64_t>(to));
                add.bind(3, amount);
                add.bind(4, date);
                add.exec();
                add.reset();
            };
            tool.exec("BEGIN");
            insert(sales, bank, 1000, "2024-07-01 00:00:00");
            insert(sales, bank, 200, "2025-03-10 12:00:00");
            tool.exec("UPDATE Transactions SET FiscalYear = 2026 WHERE ID = last_insert_rowid()");
            insert(bank, sales, 70, "2026-02-01 09:00:00");
            insert(sales, other, 5, "garbage");
            tool.exec("UPDATE Transactions SET FiscalYear = 2024 WHERE ID = last_insert_rowid()");
            tool.exec("COMMIT");
        }
        if (!whileOpen)
            QVERIFY(App().loadCompanyFile(path, true, false));
        QTRY_VERIFY_WITH_TIMEOUT(BalanceRebuild::storedEveryAccountRuns() > runs && !BalanceRebuild::isPending()
                                     && !YearStartRefresh::isPending(),
                                 10000);
        closeThroughMainWindow();

        // The rows' years and the bank's figures, read with SQL from the file the program left.
        const auto stored = [&path] {
            SQLite::Database file(path.toStdString(), SQLite::OPEN_READONLY);
            QStringList rows;
            SQLite::Statement years(file, "SELECT ID, DateCreated, FiscalYear FROM Transactions ORDER BY ID");
            while (years.executeStep())
                rows << QStringLiteral("%1 %2: %3").arg(years.getColumn(0).getInt64())
                            .arg(QString::fromStdString(years.getColumn(1).getString()),
                                 years.getColumn(2).isNull() ? QStringLiteral("none")
                                                             : QString::number(years.getColumn(2).getInt64()));
            SQLite::Statement figures(file, "SELECT ID, YearStartBalances, CurrentBalance FROM Accounts ORDER BY ID");
            while (figures.executeStep())
                rows << QStringLiteral("account %1: %2, %3").arg(figures.getColumn(0).getInt64())
                            .arg(QString::fromStdString(figures.getColumn(1).getString()))
                            .arg(figures.getColumn(2).getDouble());
            return rows;
        };
        const QStringList left = stored();
        const auto yearOfRow = [&left](const QString& date) {
            for (const QString& row : left)
                if (row.contains(QLatin1Char(' ') + date + QLatin1Char(':')))
                    return row.section(QStringLiteral(": "), 1);
            return QStringLiteral("(no row)");
        };
        QCOMPARE(yearOfRow(QStringLiteral("2024-07-01 00:00:00")), QStringLiteral("2025"));
        QCOMPARE(yearOfRow(QStringLiteral("2025-03-10 12:00:00")), QStringLiteral("2025"));
        QCOMPARE(yearOfRow(QStringLiteral("2026-02-01 09:00:00")), QStringLiteral("2026"));
        QCOMPARE(yearOfRow(QStringLiteral("garbage")), QStringLiteral("2024"));
        // 2025 opens before the 1000 of its first moment; 2026 after the 200 of March 2025.
        QVector<double> openings = {100, 150, 1320};
        const QString bankFigures = QStringLiteral("account %1: %2, %3")
                                        .arg(bank)
                                        .arg(FiscalYearSplit::combinedYearStartBalanceText({2024, 2025, 2026}, openings))
                                        .arg(1270.0);
        QVERIFY2(left.contains(bankFigures), qPrintable(left.join(QLatin1Char('\n'))));

        // A fresh computation: the renumbering over every row changes nothing.
        QVERIFY(App().loadCompanyFile(path, false, false));
        QVERIFY(FiscalYearSplit::renumberFiscalYears(false));
        CompanyFile::closeConnection();
        QCOMPARE(stored(), left);
    }

    // The integrity check at opening ends within its time whatever happens: here its copy finds
    // no room in the temporary folder, so it reads the file itself, and a write every few
    // milliseconds keeps making it step aside. It gives up (noted), and what waited for it is
    // written.
    void integrityCheckEndsInBoundedTime()
    {
        const QString path = companyWithRows(20000, 1);
        FileSafety::checkCopyPageLimit = 1;
        FileSafety::checkTimeLimitMs = 1500;
        const auto restore = qScopeGuard([] {
            FileSafety::checkCopyPageLimit = 0;
            FileSafety::checkTimeLimitMs = 180000;
        });
        QVERIFY(App().loadCompanyFile(path, false, false));
        QElapsedTimer elapsed;
        elapsed.start();
        int writes = 0;
        while (FileSafety::integrityCheckRunning() && elapsed.elapsed() < 15000) {
            QVERIFY(Globals::saveCompanySetting(QStringLiteral("CompanyName"), QString::number(++writes)));
            QTest::qWait(2);
        }
        QVERIFY2(!FileSafety::integrityCheckRunning(), qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY2(elapsed.elapsed() < 1500 + 5000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(!FileSafety::integrityCheckFoundDamage());
        QVERIFY(FileSafety::integrityCheckGaveUp());
        QTRY_VERIFY_WITH_TIMEOUT(!FileSafety::holdingWritesUntilSound(), 2000);
    }

    // After "Go On at My Own Risk" on a file whose index is damaged, each OK in the transaction
    // window that cannot save says so once, in words, and the window keeps what was typed.
    void damagedIndexRefusesEachSaveInWords()
    {
        const QString path = companyWithRows(4000, 1);
        const QDir folder(Preferences::automaticBackupFolder());
        for (const QString& old : folder.entryList({QStringLiteral("*.qmkb")}, QDir::Files))
            QVERIFY(QFile::remove(folder.filePath(old)));
        QVERIFY(QFile::copy(path, folder.filePath(QStringLiteral("QMKD1.1.26(9.00 AM).qmkb"))));
        damageIn(path, QStringLiteral("an index page"));
        TestEnv::prompter().reset();
        TestEnv::prompter().answers = {QStringLiteral("Go On at My Own Risk")};
        QVERIFY(App().loadCompanyFile(path, false, false));
        QTRY_VERIFY_WITH_TIMEOUT(!FileSafety::integrityCheckRunning(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(damageMessages(), 1, 5000);
        const qint64 bank = Fixture::count("SELECT ID FROM Accounts WHERE Name = 'Bank'");
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        TransactionWindow w;
        w.loadBlankTransaction(false);
        w.loadToAccountMenu(bank);
        w.lineList->addBlankLine(true);
        w.lineList->currentEditRow = 0;
        w.lineList->currentEditColumn = SplitLineList::ColAccount;
        w.lineList->takeEditorText(QStringLiteral("Sales"), sales);
        w.lineList->currentEditColumn = SplitLineList::ColAmount;
        w.lineList->takeEditorText(QStringLiteral("12"), -1);
        w.show();
        const QString refused = QStringLiteral("This change was not saved: the company file is damaged.");
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const int before = int(TestEnv::prompter().asked.size());
            w.okButton->click();
            QCOMPARE(int(TestEnv::prompter().asked.size()), before + 1);
            QCOMPARE(TestEnv::prompter().lastMessage(), refused);
            QVERIFY(w.isVisible());
            QCOMPARE(w.lineList->cellText(0, SplitLineList::ColAmount).isEmpty(), false);
        }
        w.close();
    }

    // What tells two companies apart, whatever their backups are named.
    void companyMarks_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("backup");
        QTest::addColumn<bool>("same");
        // rows: "id:date:amount" separated by blanks; the company name after "|"
        QTest::newRow("same rows") << "1:2026-01-01:5 2:2026-01-02:6|A" << "1:2026-01-01:5|A" << true;
        QTest::newRow("same rows, renamed since") << "1:2026-01-01:5 2:2026-01-02:6|B" << "1:2026-01-01:5|A" << true;
        QTest::newRow("one row edited since") << "1:2026-01-01:5 2:2026-01-02:7|A" << "1:2026-01-01:5 2:2026-01-02:6|A" << true;
        QTest::newRow("other rows, same name") << "1:2026-01-01:5|A" << "1:2026-03-01:9|A" << false;
        QTest::newRow("no rows in common") << "5:2026-01-01:5|A" << "1:2026-01-01:5|A" << false;
        QTest::newRow("backup before any row") << "1:2026-01-01:5|A" << "|A" << true;
        QTest::newRow("backup before any row, other name") << "1:2026-01-01:5|A" << "|B" << false;
        QTest::newRow("neither has rows") << "|A" << "|a" << true;
    }
    void companyMarks()
    {
        QFETCH(QString, company);
        QFETCH(QString, backup);
        QFETCH(bool, same);
        auto mark = [](const QString& text) {
            FileSafety::CompanyMark m;
            m.read = m.rowsRead = true;
            m.name = text.section(QLatin1Char('|'), 1);
            for (const QString& row : text.section(QLatin1Char('|'), 0, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QStringList f = row.split(QLatin1Char(':'));
                m.rows.insert(f[0].toLongLong(), {f[1], f[2].toDouble(), 1, 1});
            }
            return m;
        };
        QCOMPARE(FileSafety::holdsSameCompany(mark(company), mark(backup)), same);
    }

    // ---- database errors in words ------------------------------------------------------------

    void databaseErrorsInWords_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("advice");
        QTest::newRow("disk full") << SQLITE_FULL << "Database Error: The disk is full." << "Free some space";
        QTest::newRow("read-only") << SQLITE_READONLY << "Database Error: The company file cannot be written."
                                   << "read-only";
        QTest::newRow("read-only, extended") << (SQLITE_READONLY | (3 << 8))
                                             << "Database Error: The company file cannot be written." << "writable";
        QTest::newRow("locked, save waited") << SQLITE_BUSY_TIMEOUT
                                             << "Database Error: The company file is locked by another program."
                                             << "the change was not saved";
        QTest::newRow("busy, read refused") << SQLITE_BUSY << "Database Error: The company file is busy."
                                            << "Nothing was changed";
        QTest::newRow("locked, read refused") << SQLITE_LOCKED << "Database Error: The company file is busy."
                                              << "Nothing was changed";
        QTest::newRow("damaged") << SQLITE_CORRUPT << "Database Error: The company file is damaged." << "newest backup";
        QTest::newRow("disk error") << SQLITE_IOERR << "Database Error: The company file could not be read or written."
                                    << "disk is connected";
        QTest::newRow("another kind") << SQLITE_CONSTRAINT << "Database Error: 19" << "the message";
    }
    void databaseErrorsInWords()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, advice);
        const FileSafety::Explained e = FileSafety::explainDatabaseError(code, QStringLiteral("the message"));
        QCOMPARE(e.message, message);
        QVERIFY2(e.explanation.contains(advice), qPrintable(e.explanation));
        QVERIFY(e.explanation.contains(QStringLiteral("the message")));
    }

    // A save onto a full disk says so in words, and nothing of it is stored.
    void saveOntoFullDisk()
    {
        const QString path = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(path, false, false));
        const qint64 pages = Fixture::count("PRAGMA page_count");
        Db::conn().exec("PRAGMA max_page_count = " + std::to_string(pages));
        QVERIFY(!Globals::saveCompanySetting(QStringLiteral("CompanyName"), QString(20000, QLatin1Char('x'))));
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: The disk is full.")));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM CompanySettings WHERE SettingName = 'CompanyName'"), 0);
    }

    // A file SQLite writes (a backup) that fails for want of room says so in words.
    void sqliteWriteFailuresInWords_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("systemError");
        QTest::addColumn<QString>("words");
        QTest::newRow("SQLite's full disk") << SQLITE_FULL << 0 << "The disk is full";
        QTest::newRow("no space left") << SQLITE_IOERR_WRITE << ENOSPC << "The disk is full";
        QTest::newRow("file too large") << SQLITE_IOERR_WRITE << EFBIG << "grew larger than the disk";
        QTest::newRow("another failure") << SQLITE_IOERR_WRITE << EIO << "disk I/O error";
    }
    void sqliteWriteFailuresInWords()
    {
        QFETCH(int, code);
        QFETCH(int, systemError);
        QFETCH(QString, words);
        const QString text = DiskErrors::sqliteWriteFailure(QStringLiteral("/backups/Company.qmkb"), code, systemError,
                                                            QStringLiteral("disk I/O error"));
        QVERIFY2(text.contains(words), qPrintable(text));
    }

    // A file written onto a full disk says the disk is full, not "Unknown error".
    void exportOntoFullDisk()
    {
        QFile full(QStringLiteral("/dev/full"));
        if (!full.open(QIODevice::WriteOnly))
            QSKIP("/dev/full is not available here");
        const QByteArray bytes(8192, 'x');
        errno = 0;
        const bool wrote = full.write(bytes) == bytes.size() && full.flush();
        QVERIFY(!wrote);
        const QString text = DiskErrors::writeFailure(QStringLiteral("/dev/full"), bytes.size(), full.errorString());
        QVERIFY2(text.startsWith(QStringLiteral("The disk is full")), qPrintable(text));
    }

    // ---- a backup killed half-way ------------------------------------------------------------

    void killedBackupLeftoversRemoved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("removed");
        QTest::newRow("old temporary copy") << ".QMKD5.6.24(9.05 AM).qmkb.AbC123" << 300 << true;
        QTest::newRow("old temporary journal") << ".QMKD5.6.24(9.05 AM).qmkb.AbC123-journal" << 300 << true;
        QTest::newRow("copy on command") << ".Acme Backup 2026-06-15.qmkb.x1Y2z3" << 120 << true;
        QTest::newRow("copy being written") << ".QMKD5.6.24(9.05 AM).qmkb.Zz9Zz9" << 5 << false;
        QTest::newRow("a backup") << "QMKD5.6.24(9.05 AM).qmkb" << 300 << false;
        QTest::newRow("another hidden file") << ".notes.txt.abcdef" << 300 << false;
    }
    void killedBackupLeftoversRemoved()
    {
        QFETCH(QString, name);
        QFETCH(int, ageSeconds);
        QFETCH(bool, removed);
        const QString folder = QDir(TestEnv::tempDir()).filePath(QStringLiteral("backups-%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(name);
        auto make = [&] {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("SQLite format 3");
            f.close();
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        };
        // The pruning pass after a backup, and the next backup itself.
        make();
        BackupPruning::pruneFolder({folder, 1, 10, QString()});
        QCOMPARE(QFileInfo::exists(file), !removed);
        make();
        TestEnv::openNewCompany();
        QVERIFY(CompanyFile::writeBackup(QDir(folder).filePath(QStringLiteral("QMKDnew.qmkb"))));
        QCOMPARE(QFileInfo::exists(file), !removed);
    }
};

QM_TEST_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"
