/*
 * Runs the automatic backup as a chain across threads. checkScheduledBackup decides whether to
 * start, fills g_run and starts a copy worker; the worker's end is queued back to the
 * application's thread, where finishBackup stores the time or reports the failure and may start a
 * pruning worker. g_run.thread doubles as the busy flag until finishBackup takes it. Quitting asks
 * both workers to stop, then waits for them.
 */
#include "prefs/ScheduledBackup.h"

#include "app/App.h"
#include "app/CompanyFile.h"
#include "app/FileSafety.h"
#include "model/Localization.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/MethodTrail.h"
#include "platform/Prompter.h"
#include "platform/WorkerThread.h"
#include "prefs/Preferences.h"
#include "prefs/BackupPruneJob.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QThread>
#include <memory>

namespace {

// The copy of the company file, made off the user-interface thread in steps. (Q_OBJECT: the
// connection's worker list counts only the program's own thread classes.)
class BackupCopyJob : public WorkerThread {
    Q_OBJECT
public:
    QString target;
    bool ok = false;
    bool cancelled = false;
    QString error = QStringLiteral("An unexpected error.");

protected:
    void work() override
    {
        if (stopRequested()) {
            cancelled = true;
            return;
        }
        try {
            CompanyFile::BackupSteps steps;
            steps.pagesPerStep = 256;
            steps.cancelled = [this] { return stopRequested(); };
            ok = CompanyFile::writeBackup(target, &error, steps);
            // A stop request that comes too late to prevent a finished copy still leaves a
            // success; only a failed copy with a stop requested counts as cancelled.
            cancelled = !ok && stopRequested();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }
};

struct BackupRun {
    std::unique_ptr<BackupCopyJob> thread;
    // The time of the check, not of the copy's end: it names the file and becomes lastBackupDate,
    // so the next interval counts from here.
    QDateTime now;
    QString folder;
};

BackupRun g_run;
std::unique_ptr<BackupPruneJob> g_pruner;
bool g_failureShown = false;
bool g_quitHooked = false;

void hookQuit()
{
    if (g_quitHooked || !QCoreApplication::instance())
        return;
    g_quitHooked = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        if (g_run.thread)
            g_run.thread->requestStop();
        if (g_pruner)
            g_pruner->requestStop();
        Preferences::waitForBackup();
    });
}

void reportFailure(const QString& why)
{
    // finishBackup clears the flag after a good copy; until then a missing folder or a failing
    // copy does not raise a message at each check.
    if (g_failureShown)
        return;
    g_failureShown = true;
    prompter().showMessageBox(Localization::localText(QStringLiteral("The automatic backup could not be saved.")),
                      why + QStringLiteral("\n\n")
                          + Localization::localText(
                              QStringLiteral("Quillmark will try again at the next check.")));
}

// The end of a copy, on the user-interface thread.
void finishBackup()
{
    if (!g_run.thread)
        return;
    // Taking the job out of g_run first makes a second call return at once, such as the queued one
    // that arrives after waitForBackup has already finished the copy.
    std::unique_ptr<BackupCopyJob> thread = std::move(g_run.thread);
    // The finished signal is emitted shortly before the thread really ends, and a QThread must not
    // be destroyed while it runs.
    thread->wait();
    // A cancelled copy takes neither branch: no time is stored and no message is shown, so the
    // backup stays due.
    if (thread->ok) {
        g_failureShown = false;
        Preferences::lastBackupDate = Db::dateText(g_run.now);
        Preferences::savePreferences();
        if (Preferences::limitBackups)
            Preferences::pruneBackupFolder(g_run.folder, thread->target);
    } else if (!thread->cancelled) {
        reportFailure(thread->error);
    }
}

} // namespace

namespace Preferences {

bool isBackupDue(qint64 interval, const QString& lastBackupDate, const QDateTime& now)
{
    if (interval <= 0)
        return false;
    const QDateTime last = QDateTime::fromString(lastBackupDate.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!last.isValid())
        return true;
    qint64 length = 0;
    switch (interval) {
    case 1: length = 86400; break;
    case 2: length = 604800; break;
    case 3: length = 2592000; break;
    default: return false;
    }
    // With interval 1 and a time stored at 08:00:00, the next day's 08:00:00 gives 86400 > 86400,
    // not due, and 08:00:01 is due. A stored time in the future gives a negative difference and is
    // not due.
    return last.secsTo(now) > length;
}

QString backupFileName(const QDateTime& now)
{
    // The backups are named in the user's own short date and time.
    const QLocale locale;
    QString name = QStringLiteral("QMKD") + locale.toString(now.date(), QLocale::ShortFormat) + QStringLiteral("(")
                   + locale.toString(now.time(), QLocale::ShortFormat) + QStringLiteral(").qmkb");
    // These characters would act as path separators or are refused in Windows file names: 03/05/24
    // and 14:07 give QMKD03.05.24(14.07).qmkb.
    for (QChar& c : name)
        if (c == QLatin1Char(':') || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            c = QLatin1Char('.');
    return name;
}

void checkScheduledBackup()
{
    if (g_run.thread)
        return; // a backup is still being made
    const QDateTime now = Clock::instance().now();
    if (!isBackupDue(backupInterval, lastBackupDate, now))
        return;
    if (!Db::isOpen())
        return;
    QString why;
    const QString folder = automaticBackupFolder(&why);
    if (folder.isEmpty()) {
        reportFailure(why);
        return;
    }
    hookQuit();
    g_run.now = now;
    g_run.folder = folder;
    g_run.thread = std::make_unique<BackupCopyJob>();
    g_run.thread->target = QDir(folder).filePath(backupFileName(now));
    QObject::connect(g_run.thread.get(), &QThread::finished, QCoreApplication::instance(), [] { finishBackup(); },
                     Qt::QueuedConnection);
    g_run.thread->start(); // a close of the company file from now on waits for the copy
}

void pruneBackupFolder(const QString& folder, const QString& keepPath)
{
    MethodTrail::note(QStringLiteral("1903102"));
    if (g_pruner && g_pruner->isRunning())
        return; // one pass at a time: the running one sees this backup's folder too
    hookQuit();
    g_pruner = std::make_unique<BackupPruneJob>();
    g_pruner->request.folder = folder;
    g_pruner->request.mode = backupLimitMode;
    g_pruner->request.amount = backupLimit;
    g_pruner->request.keepPath = keepPath;
    // A backup opened as a company file, here or in another running copy, is left alone.
    g_pruner->request.openCompanyPath = App().companyFilePath;
    g_pruner->request.filesInUse = [](const QStringList& paths) { return FileSafety::filesOpenInAnyCopy(paths); };
    g_pruner->start();
}

bool isBackupRunning() { return g_run.thread != nullptr; }
bool isPruningRunning() { return g_pruner && g_pruner->isRunning(); }

// finishBackup comes before the second wait because it may itself start a pruning pass, which is
// then waited for too.
void waitForBackup()
{
    if (g_run.thread) {
        g_run.thread->wait();
        finishBackup();
    }
    if (g_pruner)
        g_pruner->wait();
}

} // namespace Preferences

#include "ScheduledBackup.moc"
