/*
 * Tests the scheduled backup from the due decision through naming, folder choice and copying to
 * pruning. A scheduled test sets the public fields of Preferences, calls checkScheduledBackup,
 * which starts the work and returns, and then waitForBackup before it looks at the folder, the
 * stored time or the messages. That wait covers the pruning as well as the copy. The fields, the
 * preferences file, the test clock and the recording prompter are shared by the whole process, so
 * init resets them before a test runs. Pruning rules are mostly tested by calling
 * BackupPruning::pruneFolder directly on folders of dummy files with set sizes and ages.
 */
#include "TestCompany.h"
#include "TestSupport.h"
#include "Fixtures.h"

#include "app/App.h"
#include "app/AppCommands.h"
#include "app/CompanyFile.h"
#include "app/FileSafety.h"
#include "model/Globals.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"
#include "prefs/ScheduledBackup.h"
#include "prefs/BackupPruneJob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QScopeGuard>
#include <QLocale>
#include <QStandardPaths>
#include <QThread>
#include <SQLiteCpp/SQLiteCpp.h>
#include <atomic>
#include <functional>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

// The fixed time that init gives the test clock. A successful scheduled backup stores it as
// "2026-05-06 09:05:00". It does not affect file times, which follow the real clock.
const QDateTime kNow(QDate(2026, 5, 6), QTime(9, 5, 0));

// Yields an empty string when the preferences file is missing or can't be read, so a test that
// looks for a tag in it fails instead of passing by accident.
QString prefsFileText()
{
    QFile f(Preferences::preferencesFilePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Every entry of a folder, hidden ones included.
QStringList entries(const QString& folder)
{
    // Hidden and System matter for the checks that nothing is left behind: without them a
    // dot-named temporary file or a broken link would not be listed. The names come sorted, so
    // callers can compare with a list in a fixed order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives the file at `path` the modification time `minutesAgo` before now.
void age(const QString& path, int minutesAgo)
{
    // setFileTime needs an open file, and ReadWrite opens it without truncating; WriteOnly would
    // empty the file and lose the size that makeFile gave it.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Counts back from the real clock, not from kNow, because a backup written during a test gets
    // a real modification time and has to come out newer than these files. The QVERIFYs here
    // return from this helper alone; the calling test runs on with its failure recorded.
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-60LL * minutesAgo), QFileDevice::FileModificationTime));
}

// A file of `bytes` bytes with its modification time `minutesAgo` before now.
void makeFile(const QString& path, qint64 bytes, int minutesAgo)
{
    // Creates the parent folders too, which lets a prune row name a file such as "sub/big.bin".
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    // resize sets the length without writing content, so files of 60 MB or more cost little time
    // to make.
    QVERIFY(f.resize(bytes));
    f.close();
    // The age is set last because creating and resizing the file change its modification time.
    age(path, minutesAgo);
}

// 1024 * 1024 bytes. The prune rows build files of whole multiples of it, so they can land exactly
// on a size limit.
constexpr qint64 MB = 1048576;

// A new empty folder in the test folder, chosen for daily backups.
QString useBackupFolder(const QString& name)
{
    // `name` has to begin with a slash, as it is appended to the test folder's path as it stands.
    const QString folder = TestEnv::tempDir() + name;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    Preferences::backupFolder = folder;
    // Interval 1 is daily. With no stored time, as after init, the next checkScheduledBackup finds
    // a backup due at once.
    Preferences::backupInterval = 1;
    return folder;
}

// Fills the open company with about 2 MB of people, more than a disk limited by
// withFileSizeLimit holds.
void fillCompany()
{
    // The thousand inserts share one runWrite call and one prepared statement. 1000 rows of 2000
    // characters give 2,000,000 bytes of notes, about eight times the 262,144 bytes that
    // withFileSizeLimit allows.
    Db::runWrite([&] {
        SQLite::Statement ins(Db::conn(), "INSERT INTO People (FirstName, Notes) VALUES ('x', ?)");
        const std::string notes(2000, 'n');
        for (int i = 0; i < 1000; ++i) {
            ins.bind(1, notes);
            ins.exec();
            // A statement that has been stepped must be reset before SQLite accepts new bindings
            // for the next row.
            ins.reset();
        }
    });
}

// Runs `write` while no file this process writes may grow past 256 KB: a disk that fills up.
bool withFileSizeLimit(const std::function<void()>& write)
{
    // The old limit is kept so it can be put back. The limit belongs to the process, not to a
    // thread, so it also binds a backup worker, and `write` has to wait for such a worker before
    // it returns.
    struct rlimit old {};
    if (::getrlimit(RLIMIT_FSIZE, &old) != 0)
        return false;
    // Passing the limit raises SIGXFSZ, whose default action ends the process. When it is ignored,
    // the write fails with an error instead, which the backup code can report.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Lowers just the soft limit. The hard limit stays as it was, which is what permits raising
    // the soft one again afterwards.
    small.rlim_cur = 256 * 1024;
    const bool limited = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    // When the limit can't be set, `write` does not run and the result is false, so the caller's
    // QVERIFY fails rather than testing a disk with room on it.
    if (limited)
        write();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    return limited;
}

} // namespace

// The automatic backup: when it is due, what it is named, where it goes, what it holds, and
// the pruning of the backup folder after it.
class TestBackup : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and before each data row. The wait comes first,
    // so no worker of an earlier test is still busy while the preferences and the prompter are
    // reset. Removing the preferences file lets a test prove that nothing wrote one.
    void init()
    {
        Preferences::waitForBackup();
        QFile::remove(Preferences::preferencesFilePath());
        Preferences::resetToDefaults();
        TestEnv::prompter().reset();
        TestEnv::clock().set(kNow);
    }

    // Runs after a failed test too, where a QVERIFY may have returned before the test's own wait.
    // The worker is waited for before the company it may be copying is closed.
    void cleanup()
    {
        Preferences::waitForBackup();
        TestEnv::closeCompany();
    }

    // ---- when a backup is due ---------------------------------------------------------------
    void due_data()
    {
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("due");
        // The interval has to be exceeded, not just reached: 86400 seconds after the stored time a
        // daily backup is not yet due, at 86401 it is.
        const QString day = kNow.addSecs(-86400).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString dayAndOne = kNow.addSecs(-86401).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // An hour ahead of now, as when the computer's clock was set back after a backup.
        const QString future = kNow.addSecs(3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QTest::newRow("never, none stored") << qint64(0) << QString() << false;
        QTest::newRow("never, long ago") << qint64(0) << QStringLiteral("2000-01-01 00:00:00") << false;
        QTest::newRow("negative interval") << qint64(-1) << QString() << false;
        QTest::newRow("daily, none stored") << qint64(1) << QString() << true;
        QTest::newRow("daily, exactly a day") << qint64(1) << day << false;
        QTest::newRow("daily, a day and a second") << qint64(1) << dayAndOne << true;
        QTest::newRow("daily, in the future") << qint64(1) << future << false;
        // The weekly rows lie a day to either side of seven days, so unlike the daily and monthly
        // rows they don't pin the exact second.
        QTest::newRow("weekly, six days") << qint64(2) << kNow.addDays(-6).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << false;
        QTest::newRow("weekly, eight days") << qint64(2) << kNow.addDays(-8).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << true;
        // A month counts as 30 days of 86400 seconds, 2592000 in all, whatever the calendar month.
        QTest::newRow("monthly, exactly 30 days") << qint64(3) << kNow.addSecs(-2592000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << false;
        QTest::newRow("monthly, 30 days and a second") << qint64(3) << kNow.addSecs(-2592001).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << true;
        // For an interval outside 1 to 3 a missing time still makes a backup due, but no stored
        // time does, not even one from the year 2000.
        QTest::newRow("interval 4, none stored") << qint64(4) << QString() << true;
        QTest::newRow("interval 4, time stored") << qint64(4) << QStringLiteral("2000-01-01 00:00:00") << false;
        // Text that is no date counts like no stored time, so a damaged preference leads to a
        // backup rather than blocking it.
        QTest::newRow("garbage text") << qint64(1) << QStringLiteral("yesterday") << true;
        // 2026-05-01 is five days before kNow, so the row expects a backup whether the text is
        // read as that date or taken as no time.
        QTest::newRow("date without time") << qint64(1) << QStringLiteral("2026-05-01") << true;
    }
    void due()
    {
        QFETCH(qint64, interval);
        QFETCH(QString, last);
        QFETCH(bool, due);
        // Now is passed in as an argument, so these rows don't depend on the test clock.
        QCOMPARE(Preferences::isBackupDue(interval, last, kNow), due);
    }

    // A stored time in the future is due once now has passed it by the interval.
    void futureTimeDueAfterInterval()
    {
        const QString future = kNow.addSecs(3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The stored time is 3600 seconds after kNow. At 3600 + 86400 exactly one day has passed
        // since it, which is not enough; one second more is.
        QVERIFY(!Preferences::isBackupDue(1, future, kNow.addSecs(3600 + 86400)));
        QVERIFY(Preferences::isBackupDue(1, future, kNow.addSecs(3600 + 86401)));
    }

    void fileNameFollowsLocale()
    {
        const QLocale locale;
        QString expected = QStringLiteral("QMKD") + locale.toString(kNow.date(), QLocale::ShortFormat) + QStringLiteral("(")
                           + locale.toString(kNow.time(), QLocale::ShortFormat) + QStringLiteral(").qmkb");
        // Neither separator may stay in the name: a slash would split it into folders, and a colon
        // is not allowed in file names on every platform. With en_US, 5/6/26 becomes 5.6.26 and
        // 9:05 becomes 9.05.
        expected.replace(QLatin1Char('/'), QLatin1Char('.')).replace(QLatin1Char(':'), QLatin1Char('.'));
        QCOMPARE(Preferences::backupFileName(kNow), expected);
        // en_US: 5/6/26 and 9:05 AM
        QVERIFY(Preferences::backupFileName(kNow).startsWith(QStringLiteral("QMKD5.6.26(9.05")));
        // Asked separately from the comparison above, so the two characters are ruled out whatever
        // the locale's short formats contain.
        QVERIFY(!Preferences::backupFileName(kNow).contains(QLatin1Char(':')));
        QVERIFY(!Preferences::backupFileName(kNow).contains(QLatin1Char('/')));
    }

    // ---- where the backup goes --------------------------------------------------------------
    void folderChoice()
    {
        const QString defaultFolder =
            QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("Quillmark Backups"));
        // Removed first, so the checks below show that asking for the folder also creates it.
        QDir(defaultFolder).removeRecursively();
        QCOMPARE(Preferences::automaticBackupFolder(), defaultFolder);
        QVERIFY(QFileInfo(defaultFolder).isDir());

        // A space and umlauts in the path test that it survives the conversion to file system
        // encoding.
        const QString chosen = TestEnv::tempDir() + QStringLiteral("/Sicherungen \u00e4\u00f6\u00fc");
        QVERIFY(QDir().mkpath(chosen));
        Preferences::backupFolder = chosen;
        QCOMPARE(Preferences::automaticBackupFolder(), chosen);

        // a chosen folder that was deleted: the default folder, the preference keeps its path
        QDir(chosen).removeRecursively();
        // The fallback applies to this call alone. Because the preference is not overwritten, the
        // chosen folder is used again once it is back, for example a drive that was unplugged.
        QCOMPARE(Preferences::automaticBackupFolder(), defaultFolder);
        QCOMPARE(Preferences::backupFolder, chosen);
    }

    // ---- the backup itself ------------------------------------------------------------------
    void backupMadeStoredAndPruned()
    {
        TestEnv::openNewCompany();
        Fixture::addAccount(QStringLiteral("Checking"), 0);
        // Non-ASCII characters take the path through the copy, the rename into place and the
        // pruning as well as through SQLite.
        const QString folder = TestEnv::tempDir() + QStringLiteral("/bk \u65e5\u672c");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        // three older backups; count mode keeps two
        makeFile(folder + QStringLiteral("/QMKDold1.qmkb"), 10, 300);
        makeFile(folder + QStringLiteral("/QMKDold2.qmkb"), 10, 200);
        // At 100 minutes this is the newest of the three older files, so it is the one that keeps
        // the second place beside the new backup.
        makeFile(folder + QStringLiteral("/QMKDold3.qmkb"), 10, 100);
        Preferences::backupFolder = folder;
        Preferences::backupInterval = 1;
        Preferences::backupLimitMode = 1;
        Preferences::backupLimit = 2;
        Preferences::limitBackups = true;

        Preferences::checkScheduledBackup();
        // The check returns while the work is still going on; the empty stored time below holds
        // for the same reason.
        QVERIFY(Preferences::isBackupRunning());
        // no time is stored before the copy is in place
        QCOMPARE(Preferences::lastBackupDate, QString());
        Preferences::waitForBackup();
        QCOMPARE(Preferences::lastBackupDate, QStringLiteral("2026-05-06 09:05:00"));
        // The time must reach the preferences file as well as the field, or a restart would make
        // the same backup due again.
        QVERIFY(prefsFileText().contains(QStringLiteral("<ModPrefs.BackupLastBackupDate>2026-05-06 09:05:00<")));
        const QString name = Preferences::backupFileName(kNow);
        // Four backups meet a limit of two: the new one and QMKDold3 stay, QMKDold2 and QMKDold1
        // go. The new name sorts first because the digit after QMKD comes before a letter. The
        // exact list also shows that no temporary file is left.
        QCOMPARE(entries(folder), (QStringList{name, QStringLiteral("QMKDold3.qmkb")}));
        QVERIFY(TestEnv::prompter().asked.isEmpty());

        // the copy opens as a company file with the account
        SQLite::Database copy(QFile::encodeName(folder + QLatin1Char('/') + name).toStdString(), SQLite::OPEN_READONLY);
        // Finding the account proves that the copy holds the company's data and is not just a file
        // of the right name.
        QCOMPARE(copy.execAndGet("SELECT COUNT(*) FROM Accounts WHERE Name = 'Checking'").getInt(), 1);

        // not due again until a day has passed
        Preferences::checkScheduledBackup();
        // The clock still stands at kNow, the time just stored, so no part of the interval has
        // passed.
        QVERIFY(!Preferences::isBackupRunning());
    }

    // The backup command is a separate copy: it leaves the schedule as it was.
    void backupCommandLeavesSchedule()
    {
        TestEnv::openNewCompany();
        Preferences::backupInterval = 1;
        // Five days old at a daily interval, so a scheduled backup would be due. The command must
        // neither take this as its cue nor move the time forward.
        Preferences::lastBackupDate = QStringLiteral("2026-05-01 08:00:00");
        QVERIFY(AppCommands::backupTo(TestEnv::newPath(QStringLiteral(".qmkb"))));
        QCOMPARE(Preferences::lastBackupDate, QStringLiteral("2026-05-01 08:00:00"));
        // init deleted the file, so its absence shows that the command did not save the
        // preferences at all.
        QVERIFY(!QFile::exists(Preferences::preferencesFilePath()));
    }

    void noCompanyFileNoBackup()
    {
        TestEnv::closeCompany();
        // By interval and stored time a backup would be due here, so the missing company file is
        // the one thing that holds it back, and it does so without a message.
        Preferences::backupInterval = 1;
        Preferences::lastBackupDate = QString();
        Preferences::checkScheduledBackup();
        QVERIFY(!Preferences::isBackupRunning());
        QCOMPARE(Preferences::lastBackupDate, QString());
        QVERIFY(TestEnv::prompter().asked.isEmpty());
    }

    void neverLeavesTimeUnchanged()
    {
        TestEnv::openNewCompany();
        Preferences::backupInterval = 0;
        // With a daily interval this text would make a backup due. Interval 0 has to win, and the
        // text must not be tidied up or replaced.
        Preferences::lastBackupDate = QStringLiteral("garbage");
        Preferences::checkScheduledBackup();
        QVERIFY(!Preferences::isBackupRunning());
        QCOMPARE(Preferences::lastBackupDate, QStringLiteral("garbage"));
    }

    // A folder that is a file: one message, no stored time, a retry at the next check, and no
    // temporary file left anywhere.
    void failureShownOnceAndRetried()
    {
        TestEnv::openNewCompany();
        const QString blocker = TestEnv::tempDir() + QStringLiteral("/blocker");
        QFile::remove(blocker);
        {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The path exists but is no folder. That counts as a failure, unlike a folder that was
        // deleted, for which the default folder is used.
        Preferences::backupFolder = blocker;
        Preferences::backupInterval = 1;

        // Each pass finds the backup due again because no time was stored, so the copy is tried
        // three times while the user is told once.
        for (int attempt = 0; attempt < 3; ++attempt) {
            Preferences::checkScheduledBackup();
            Preferences::waitForBackup();
            QCOMPARE(Preferences::lastBackupDate, QString());
        }
        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("The automatic backup could not be saved.")});

        // once the folder can be used the backup is made, and a later failure is shown again
        QFile::remove(blocker);
        // The same path is now a real folder, so the preference needs no change for the next check
        // to succeed.
        QVERIFY(QDir().mkpath(blocker));
        Preferences::checkScheduledBackup();
        Preferences::waitForBackup();
        QCOMPARE(Preferences::lastBackupDate, QStringLiteral("2026-05-06 09:05:00"));
        QCOMPARE(entries(blocker), QStringList{Preferences::backupFileName(kNow)});
        QCOMPARE(TestEnv::prompter().messages().size(), 1);

        // Without write permission no file can be created in the folder, while reading still
        // works.
        QVERIFY(QFile::setPermissions(blocker, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Two days later the time stored by the successful backup is more than a day old, so the
        // next check tries again.
        TestEnv::clock().set(kNow.addDays(2));
        Preferences::checkScheduledBackup();
        Preferences::waitForBackup();
        // Write permission is given back before any check that could return early, so that later
        // runs can clear the folder.
        QFile::setPermissions(blocker, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Root may write despite the permission bits, so for root the attempt succeeds and these
        // expectations don't apply.
        if (::geteuid() != 0) {
            QCOMPARE(TestEnv::prompter().messages().size(), 2);
            QCOMPARE(Preferences::lastBackupDate, QStringLiteral("2026-05-06 09:05:00"));
            QCOMPARE(entries(blocker), QStringList{Preferences::backupFileName(kNow)});
        }
    }

    // A disk that fills up during the copy (here: a limit on the size of files this process
    // writes): one message, no stored time, no backup and no temporary file left.
    void fullDiskDuringCopy()
    {
        TestEnv::openNewCompany();
        // Filled before the limit is in force, as the company file itself would otherwise fail to
        // grow past 256 KB.
        fillCompany();
        const QString folder = useBackupFolder(QStringLiteral("/full"));
        // The wait has to be inside the lambda: once it returns the limit is lifted, and a copy
        // still running could then succeed.
        QVERIFY(withFileSizeLimit([] {
            Preferences::checkScheduledBackup();
            Preferences::waitForBackup();
        }));

        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("The automatic backup could not be saved.")});
        QCOMPARE(Preferences::lastBackupDate, QString());
        // entries lists hidden files too, so an abandoned partial copy would show up here.
        QCOMPARE(entries(folder), QStringList());
    }

    // A backup is the company file's kind of file: whoever may read the company may read its
    // backups (not only this user, as a fresh temporary file would have it).
    void backupGetsTheCompanyFilesPermissions_data()
    {
        // The modes are octal: 0644 lets everyone read, 0640 only the owner and the group. A
        // temporary file made for its owner alone would have 0600 and fail both rows.
        QTest::addColumn<int>("mode");
        QTest::newRow("0644") << 0644;
        QTest::newRow("0640") << 0640;
    }
    void backupGetsTheCompanyFilesPermissions()
    {
        QFETCH(int, mode);
        const QString company = TestEnv::openNewCompany();
        // The mode is set on the company file before the backup, since that is where the backup
        // has to take it from.
        QCOMPARE(::chmod(QFile::encodeName(company).constData(), mode_t(mode)), 0);
        const QString target = TestEnv::newPath(QStringLiteral(".qmkb"));
        QVERIFY(AppCommands::backupTo(target));
        struct stat made {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &made), 0);
        // st_mode also holds the file type, so the mask keeps the nine permission bits for the
        // comparison.
        QCOMPARE(int(made.st_mode & 0777), mode);
    }

    // Backup Data… onto a disk that fills up says so in words, as saves and exports do, and
    // leaves no file behind.
    void backupCommandOntoFullDisk()
    {
        TestEnv::openNewCompany();
        fillCompany();
        const QString folder = useBackupFolder(QStringLiteral("/fullcommand"));
        // Starts as true, so the later check fails unless the command ran and returned false.
        bool made = true;
        QVERIFY(withFileSizeLimit([&] { made = AppCommands::backupTo(folder + QStringLiteral("/Company Backup.qmkb")); }));
        QVERIFY(!made);
        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("The backup could not be saved.")});
        // Here the limit is one on the size of files this process writes, which a disk formatted
        // for small files sets as well; a full disk is told as "The disk is full".
        const QString explanation = TestEnv::prompter().asked.last().explanation;
        QVERIFY2(explanation.startsWith(QStringLiteral("The disk is full")) ||
                     explanation.contains(QStringLiteral("grew larger than the disk")),
                 qPrintable(explanation));
        QCOMPARE(entries(folder), QStringList());
    }

    // A backup made while another thread commits groups of writes holds whole groups only.
    void backupDuringWritesHoldsWholeGroups()
    {
        TestEnv::openNewCompany();
        const qint64 from = Fixture::addAccount(QStringLiteral("From"), 0);
        const qint64 to = Fixture::addAccount(QStringLiteral("To"), 4);
        // enough rows that the copy takes many steps
        Db::runWrite([&] {
            // 20000 memos of 400 characters make about 8 MB to copy. Amount 1 marks these rows,
            // and the writer thread below uses Amount 2, so the two sets can be counted apart in
            // the copy.
            SQLite::Statement ins(Db::conn(), "INSERT INTO Transactions (AccountFrom, AccountTo, Amount, Memo, "
                                              "TransactionAttachedTo) VALUES (?, ?, 1, ?, 0)");
            const std::string memo(400, 'x');
            for (int i = 0; i < 20000; ++i) {
                ins.bind(1, static_cast<int64_t>(from));
                ins.bind(2, static_cast<int64_t>(to));
                ins.bind(3, memo);
                ins.exec();
                ins.reset();
            }
        });
        const QString folder = useBackupFolder(QStringLiteral("/concurrent"));
        // With pruning off, the folder's content is the result of the copy alone.
        Preferences::limitBackups = false;

        // each group adds ten rows of one batch number
        std::atomic<bool> stop{false};
        std::atomic<int> groups{0};
        // The thread uses the test's local variables by reference, so it has to be joined before
        // they go out of scope.
        std::thread writer([&] {
            int batch = 1;
            while (!stop) {
                const bool ok = Db::runWrite(
                    [&] {
                        SQLite::Statement ins(Db::conn(), "INSERT INTO Transactions (AccountFrom, AccountTo, Amount, "
                                                          "CheckNumber, TransactionAttachedTo) VALUES (?, ?, 2, ?, 0)");
                        for (int i = 0; i < 10; ++i) {
                            ins.bind(1, static_cast<int64_t>(from));
                            ins.bind(2, static_cast<int64_t>(to));
                            // A batch's ten rows share one CheckNumber, such as "B7", which lets
                            // the query on the copy put a group back together.
                            ins.bind(3, QStringLiteral("B%1").arg(batch).toStdString());
                            ins.exec();
                            ins.reset();
                        }
                    },
                    false);
                if (ok)
                    ++groups;
                // The number moves on even when a write failed, so no two attempts share one. A
                // CheckNumber with other than ten rows in the copy can therefore only come from a
                // split group.
                ++batch;
            }
        });
        // The backup starts only after three groups are committed, so the writer is known to be at
        // work by then.
        while (groups < 3)
            QThread::msleep(1);
        Preferences::checkScheduledBackup();
        Preferences::waitForBackup();
        stop = true;
        writer.join();
        // More than the three groups waited for, so the writer was not stopped at its start.
        QVERIFY(groups > 3);

        const QString path = folder + QLatin1Char('/') + Preferences::backupFileName(kNow);
        QCOMPARE(entries(folder), QStringList{Preferences::backupFileName(kNow)});
        SQLite::Database copy(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        // A copy of pages from different moments could be damaged inside and still open, so SQLite
        // checks its structure before the rows are counted.
        QCOMPARE(QString::fromStdString(copy.execAndGet("PRAGMA integrity_check").getString()), QStringLiteral("ok"));
        // Counts the batch numbers that don't have exactly ten rows. A backup that caught a group
        // after its fourth insert would list that number with 4 and give 1 instead of 0.
        SQLite::Statement partial(copy, "SELECT COUNT(*) FROM (SELECT CheckNumber FROM Transactions WHERE Amount = 2 "
                                        "GROUP BY CheckNumber HAVING COUNT(*) <> 10)");
        QVERIFY(partial.executeStep());
        QCOMPARE(partial.getColumn(0).getInt(), 0);
        // These rows were committed before the backup began, so every one of them has to be in the
        // copy.
        QCOMPARE(copy.execAndGet("SELECT COUNT(*) FROM Transactions WHERE Amount = 1").getInt(), 20000);
    }

    // Closing the company file while a backup is being made waits for it and leaves no
    // temporary file.
    void closingWaitsForBackup()
    {
        TestEnv::openNewCompany();
        const QString folder = useBackupFolder(QStringLiteral("/closing"));
        Preferences::checkScheduledBackup();
        // Closes with the backup possibly still under way; the company's connection must not
        // vanish beneath the copy.
        TestEnv::closeCompany();
        Preferences::waitForBackup();
        const QStringList left = entries(folder);
        // How far the copy gets is a matter of timing, so either no file or the finished backup is
        // accepted. A temporary name or a second file is not.
        QVERIFY2(left.isEmpty() || left == QStringList{Preferences::backupFileName(kNow)}, qPrintable(left.join(',')));
        QVERIFY(TestEnv::prompter().asked.isEmpty());
    }

    // ---- pruning ----------------------------------------------------------------------------
    void prune_data()
    {
        QTest::addColumn<qint64>("mode");
        QTest::addColumn<qint64>("amount");
        // files: name:size in bytes:minutes ago, newest first is not required
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("left");

        // 60, 50 and 40 MB add up to 150, with QMKDa the newest and QMKDc the oldest.
        const QStringList sized{QStringLiteral("QMKDa.qmkb:%1:10").arg(60 * MB), QStringLiteral("QMKDb.qmkb:%1:20").arg(50 * MB),
                                QStringLiteral("QMKDc.qmkb:%1:30").arg(40 * MB)};
        // Going from new to old, 60 fits, 60 + 50 = 110 is over 100 and QMKDb goes. QMKDc goes
        // too, although 60 + 40 would just fit: a backup past the cut is not kept to fill the gap.
        QTest::newRow("size 100: 60, 50, 40 keeps 60") << qint64(0) << qint64(100) << sized << QStringList{"QMKDa.qmkb"};
        QTest::newRow("size 150: at the limit, nothing") << qint64(0) << qint64(150) << sized
                                                         << QStringList{"QMKDa.qmkb", "QMKDb.qmkb", "QMKDc.qmkb"};
        // The newest backup stays even when it alone is over the limit, so pruning by size can't
        // empty the folder of backups.
        QTest::newRow("size 100: newest alone over") << qint64(0) << qint64(100)
                                                     << QStringList{QStringLiteral("QMKDa.qmkb:%1:10").arg(120 * MB),
                                                                    QStringLiteral("QMKDb.qmkb:%1:20").arg(MB),
                                                                    QStringLiteral("QMKDc.qmkb:%1:30").arg(MB)}
                                                     << QStringList{"QMKDa.qmkb"};
        // The folder holds 110 MB, over the limit, but the backups alone reach only 30 + 30 = 60,
        // so none of them is deleted to make up for a foreign file.
        QTest::newRow("size 100: over only by other files")
            << qint64(0) << qint64(100)
            << QStringList{QStringLiteral("QMKDa.qmkb:%1:10").arg(30 * MB), QStringLiteral("QMKDb.qmkb:%1:20").arg(30 * MB),
                           QStringLiteral("other.bin:%1:5").arg(50 * MB)}
            << QStringList{"QMKDa.qmkb", "QMKDb.qmkb", "other.bin"};
        // 30 + 10 + 20 = 60 MB in the folder is over 50, while the backups add up to 40, so both
        // stay.
        QTest::newRow("size 50: a sub-folder counts toward the total")
            << qint64(0) << qint64(50)
            << QStringList{QStringLiteral("QMKDa.qmkb:%1:10").arg(30 * MB), QStringLiteral("QMKDb.qmkb:%1:20").arg(10 * MB),
                           QStringLiteral("sub/big.bin:%1:5").arg(20 * MB)}
            << QStringList{"QMKDa.qmkb", "QMKDb.qmkb", "sub"};
        // 20 + 20 + 1 = 41 MB is over 30, and the second backup brings the running total to 40, so
        // it goes. The file in the sub-folder stays though it is named like a backup and is the
        // oldest: deletion does not reach below the folder itself.
        QTest::newRow("size 30: sub-folder total, running total cuts")
            << qint64(0) << qint64(30)
            << QStringList{QStringLiteral("QMKDa.qmkb:%1:10").arg(20 * MB), QStringLiteral("QMKDb.qmkb:%1:20").arg(20 * MB),
                           QStringLiteral("sub/QMKDz.qmkb:%1:50").arg(MB)}
            << QStringList{"QMKDa.qmkb", "sub"};
        // Zero and negative amounts switch pruning off; they don't mean that nothing may be kept.
        QTest::newRow("size 0: nothing") << qint64(0) << qint64(0) << sized
                                         << QStringList{"QMKDa.qmkb", "QMKDb.qmkb", "QMKDc.qmkb"};
        QTest::newRow("size -3: nothing") << qint64(0) << qint64(-3) << sized
                                          << QStringList{"QMKDa.qmkb", "QMKDb.qmkb", "QMKDc.qmkb"};

        QStringList seven;
        // QMKD1 is 10 minutes old and QMKD7 is 70, so the number gives the order from new to old.
        for (int i = 1; i <= 7; ++i)
            seven << QStringLiteral("QMKD%1.qmkb:10:%2").arg(i).arg(i * 10);
        QTest::newRow("count 5 of 5") << qint64(1) << qint64(5) << seven.mid(0, 5)
                                      << QStringList{"QMKD1.qmkb", "QMKD2.qmkb", "QMKD3.qmkb", "QMKD4.qmkb", "QMKD5.qmkb"};
        QTest::newRow("count 5 of 7") << qint64(1) << qint64(5) << seven
                                      << QStringList{"QMKD1.qmkb", "QMKD2.qmkb", "QMKD3.qmkb", "QMKD4.qmkb", "QMKD5.qmkb"};
        QTest::newRow("count 0: nothing") << qint64(1) << qint64(0) << seven.mid(0, 3)
                                          << QStringList{"QMKD1.qmkb", "QMKD2.qmkb", "QMKD3.qmkb"};
        QTest::newRow("count -3: nothing") << qint64(1) << qint64(-3) << seven.mid(0, 3)
                                           << QStringList{"QMKD1.qmkb", "QMKD2.qmkb", "QMKD3.qmkb"};
        // Modes other than 0 for size and 1 for count delete nothing.
        QTest::newRow("mode 2: nothing") << qint64(2) << qint64(1) << seven.mid(0, 3)
                                         << QStringList{"QMKD1.qmkb", "QMKD2.qmkb", "QMKD3.qmkb"};
        QTest::newRow("count 1: equal times in name order")
            << qint64(1) << qint64(1) << QStringList{"QMKDb.qmkb:10:10", "QMKDa.qmkb:10:10", "QMKDc.qmkb:10:20"}
            << QStringList{"QMKDa.qmkb"};
        // A backup needs both the QMKD beginning and the .qmkb ending, in any case. qmkdNew.QMKB
        // takes the single place, so QMKDold.qmkb goes. The others miss one or both and neither
        // count nor get deleted: a.qmkb lacks the beginning, QMKDx.qmkb.old the ending.
        QTest::newRow("count 1: case ignored, foreign names stay")
            << qint64(1) << qint64(1)
            << QStringList{"qmkdNew.QMKB:10:10", "QMKDold.qmkb:10:20", "xqmkb:10:30", "a.qmkb:10:40",
                           "Notes.txt:10:50", "QMKDx.qmkb.old:10:60", "mine.qmkb:10:70"}
            << QStringList{"a.qmkb", "mine.qmkb", "Notes.txt", "QMKDx.qmkb.old", "qmkdNew.QMKB", "xqmkb"};
        QTest::newRow("count 1: sub-folder named like a backup stays")
            << qint64(1) << qint64(1) << QStringList{"QMKDa.qmkb:10:10", "QMKDdir.qmkb/inner.txt:10:90", "QMKDb.qmkb:10:20"}
            << QStringList{"QMKDa.qmkb", "QMKDdir.qmkb"};
    }
    void prune()
    {
        QFETCH(qint64, mode);
        QFETCH(qint64, amount);
        QFETCH(QStringList, files);
        QFETCH(QStringList, left);
        const QString folder = TestEnv::tempDir() + QStringLiteral("/prune");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        for (const QString& f : files) {
            // A row's text splits into name, bytes and minutes, so "QMKDa.qmkb:10:20" is a 10-byte
            // file that is 20 minutes old.
            const QStringList parts = f.split(QLatin1Char(':'));
            makeFile(folder + QLatin1Char('/') + parts[0], parts[1].toLongLong(), parts[2].toInt());
        }
        // The fields are the folder, the mode, the amount and the path of a backup to spare; none
        // is spared here. The call does its work before it returns, so no wait is needed.
        BackupPruning::pruneFolder({folder, mode, amount, QString()});
        QStringList expected = left;
        // Both lists are sorted the same way, so a row may name its files in any order and mixed
        // case does not matter.
        expected.sort(Qt::CaseInsensitive);
        QStringList actual = entries(folder);
        actual.sort(Qt::CaseInsensitive);
        QCOMPARE(actual, expected);
    }

    // A backup opened as a company file (to carry on from it) is no backup to prune, whoever
    // has it open: the open company here, or another running copy of the program (its mark
    // beside the file). It is the oldest backup, so the pass would take it first; it stays, the
    // other old backups go, and the company open here still saves.
    void pruningSparesBackupsInUse_data()
    {
        QTest::addColumn<qint64>("mode");
        QTest::addColumn<bool>("chosenFolder");
        QTest::addColumn<bool>("openHere");
        for (const qint64 mode : {qint64(1), qint64(0)}) {
            for (const bool chosen : {false, true}) {
                for (const bool here : {true, false}) {
                    // Two modes, two folders and two ways to be in use give eight rows, each with
                    // its own name for the report.
                    QTest::addRow("%s, %s folder, open %s", mode == 1 ? "by count" : "by size",
                                  chosen ? "chosen" : "automatic", here ? "here" : "in another copy")
                        << mode << chosen << here;
                }
            }
        }
    }
    void pruningSparesBackupsInUse()
    {
        QFETCH(qint64, mode);
        QFETCH(bool, chosenFolder);
        QFETCH(bool, openHere);
        QString folder;
        if (chosenFolder) {
            folder = useBackupFolder(QStringLiteral("/in use"));
        } else {
            folder = Preferences::automaticBackupFolder();
            // The first call tells where the default folder is. After it is removed with its old
            // content, the second call creates it again, empty.
            QDir(folder).removeRecursively();
            folder = Preferences::automaticBackupFolder();
            Preferences::backupInterval = 1;
        }
        Preferences::limitBackups = true;
        Preferences::backupLimitMode = mode;
        // The new backup fills the limit in both modes. By count it takes the one place; by size
        // its own bytes plus the next file's full megabyte are over one megabyte. So every older
        // backup is up for deletion.
        Preferences::backupLimit = 1; // one backup, or one megabyte
        // The oldest backup, a company file; two newer ones of a megabyte each.
        TestEnv::openNewCompany();
        const QString inUse = QDir(folder).filePath(QStringLiteral("QMKD5.3.26(9.05 AM).qmkb"));
        // A real company file is needed here, since the test opens it later; the two newer files
        // are never opened and can be dummies.
        QVERIFY(CompanyFile::writeBackup(inUse));
        TestEnv::closeCompany();
        // 3 * 24 * 60 = 4320 minutes. The date in the name plays no part in the order: the
        // modification time decides.
        age(inUse, 3 * 24 * 60);
        makeFile(QDir(folder).filePath(QStringLiteral("QMKD5.4.26(9.05 AM).qmkb")), MB, 2 * 24 * 60);
        makeFile(QDir(folder).filePath(QStringLiteral("QMKD5.5.26(9.05 AM).qmkb")), MB, 24 * 60);

        // Stands for the other running copy. The lock lasts as long as this object, which is to
        // the end of the test, so it covers the whole pruning pass.
        QLockFile otherCopy(FileSafety::besideLockPath(inUse));
        // Either the old backup itself is opened as the company, or its lock is taken and a
        // different company is opened, because without an open company no backup would be made.
        // tryLock(0) fails at once instead of waiting.
        if (openHere)
            QVERIFY(App().loadCompanyFile(inUse, false, false));
        else
            QVERIFY(otherCopy.tryLock(0) && App().loadCompanyFile(TestEnv::newPath(), false, false));
        // Closes the connection even when a check below returns early. It is declared after the
        // lock, so it runs before the lock is released.
        const auto close = qScopeGuard([] { CompanyFile::closeConnection(); });
        Preferences::checkScheduledBackup();
        Preferences::waitForBackup();

        // Both newer dummies are gone while the oldest file stays. The filter takes just the .qmkb
        // files, so marks with other endings beside them don't disturb the comparison.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.qmkb")}, QDir::Files, QDir::Name),
                 (QStringList{QFileInfo(inUse).fileName(), Preferences::backupFileName(kNow)}));
        if (openHere) {
            QVERIFY(Globals::saveCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("Carried on")));
            // Read back through a second connection by path. On Unix an open file that was deleted
            // still accepts writes, so a successful save alone would not prove that the file is
            // still in the folder.
            SQLite::Database file(QFile::encodeName(inUse).toStdString(), SQLite::OPEN_READONLY);
            QCOMPARE(QString::fromStdString(file.execAndGet("SELECT SettingStringValue FROM CompanySettings "
                                                            "WHERE SettingName = 'CompanyName'")
                                                .getString()),
                     QStringLiteral("Carried on"));
        }
        QVERIFY(TestEnv::prompter().asked.isEmpty());
    }

    // Links named like backups are neither followed nor deleted; a read-only backup is
    // deleted like any other (the folder is the user's); the backup just made always stays.
    void pruneLinksReadOnlyAndKept()
    {
        const QString folder = TestEnv::tempDir() + QStringLiteral("/prune-links");
        const QString outside = TestEnv::tempDir() + QStringLiteral("/outside");
        QDir(folder).removeRecursively();
        QDir(outside).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        makeFile(outside + QStringLiteral("/target.qmkb"), 10, 500);
        makeFile(folder + QStringLiteral("/QMKDa.qmkb"), 10, 10);
        makeFile(folder + QStringLiteral("/QMKDb.qmkb"), 10, 20);
        makeFile(folder + QStringLiteral("/QMKDjust.qmkb"), 10, 300); // oldest by time
        // On Unix deleting a file needs write permission for its folder, not for the file, so this
        // does not protect it from pruning.
        QVERIFY(QFile::setPermissions(folder + QStringLiteral("/QMKDb.qmkb"), QFileDevice::ReadOwner));
        QVERIFY(QFile::link(outside + QStringLiteral("/target.qmkb"), folder + QStringLiteral("/QMKDlink.qmkb")));
        QVERIFY(QFile::link(outside, folder + QStringLiteral("/QMKDdirlink.qmkb")));

        // Keeps one by count and spares QMKDjust by its path. QMKDa is the newest and takes the
        // place, QMKDb is next and goes, and QMKDjust would go as well if it were not named. The
        // result is the number of files deleted.
        const int deleted =
            BackupPruning::pruneFolder({folder, 1, 1, folder + QStringLiteral("/QMKDjust.qmkb")});
        QCOMPARE(deleted, 1);
        QCOMPARE(entries(folder), (QStringList{"QMKDa.qmkb", "QMKDdirlink.qmkb", "QMKDjust.qmkb", "QMKDlink.qmkb"}));
        // The oldest file of all, and reachable through both links, so it would be lost if pruning
        // followed either of them.
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/target.qmkb")));
    }

    void pruneMissingFolderOrFile()
    {
        // A folder that is not there is no error: nothing is deleted and the count is 0.
        QCOMPARE(BackupPruning::pruneFolder({TestEnv::tempDir() + QStringLiteral("/no such folder"), 1, 1, QString()}), 0);
        const QString file = TestEnv::tempDir() + QStringLiteral("/a file");
        makeFile(file, 1, 1);
        // A path to a plain file must not be mistaken for its own content and removed; it also
        // gives 0.
        QCOMPARE(BackupPruning::pruneFolder({file, 0, 1, QString()}), 0);
        QVERIFY(QFileInfo::exists(file));
    }

    // One pass at a time: a second request while one runs is dropped; the worker survives a
    // folder whose entries vanish under it.
    void oneWorkerAtATime()
    {
        // 3000 files give the worker enough to do that the second request and the removals below
        // can fall into its pass.
        const QString folder = TestEnv::tempDir() + QStringLiteral("/many");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/deep/deeper")));
        for (int i = 0; i < 3000; ++i)
            makeFile(folder + QStringLiteral("/QMKD%1.qmkb").arg(i, 5, 10, QLatin1Char('0')), 1, i % 500);
        Preferences::backupLimitMode = 1;
        Preferences::backupLimit = 10;
        Preferences::pruneBackupFolder(folder);
        QVERIFY(Preferences::isPruningRunning());
        // Lowered before the second request so the outcome tells which one counted: ten files left
        // means the first, five would mean the second had run.
        Preferences::backupLimit = 5;
        Preferences::pruneBackupFolder(folder); // dropped
        // files vanish while it runs
        for (int i = 2999; i >= 2900; --i)
            QFile::remove(folder + QStringLiteral("/QMKD%1.qmkb").arg(i, 5, 10, QLatin1Char('0')));
        // waitForBackup also waits for a pruning pass that was started without a backup.
        Preferences::waitForBackup();
        QVERIFY(!Preferences::isPruningRunning());
        // Counts files only, so the empty sub-folders made above don't add to the ten.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 10);
    }
};

QM_TEST_MAIN(TestBackup)
#include "tst_backup.moc"
