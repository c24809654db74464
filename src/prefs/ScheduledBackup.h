#pragma once
#include <QDateTime>
#include <QString>

// The automatic backup of the open company file, checked every ten minutes by the main
// window (MainWindow::hooks().checkScheduledBackup), and the pruning of the backup folder after it.
namespace Preferences {

// Makes a backup when one is due (isBackupDue on the Clock's now): a consistent copy of the
// open company file made by a worker into the backup folder, named backupFileName(now). Once
// the copy is in place, lastBackupDate becomes now (saved) and, with limitBackups on,
// the folder is pruned. A failure stores no time, so the next check tries again; it is shown
// once through the Prompter until a backup succeeds. Does nothing while no company file is
// open or while a backup is still being made.
void checkScheduledBackup();

// Whether a backup is due at `now`: interval 1, 2 or 3 (86,400, 604,800 or 2,592,000 s) when
// more than that has passed since the stored time; any interval above 0 when no time is stored
// (an empty text or one that is no "yyyy-MM-dd HH:mm:ss" date-time); never with an interval
// of 0 or less, nor with another interval while a time is stored.
bool isBackupDue(qint64 interval, const QString& lastBackupDate, const QDateTime& now);

// "QMKD" + the locale's short date + "(" + its short time + ")" + ".qmkb", every ":", "/" and
// "\" turned into ".".
QString backupFileName(const QDateTime& now);

// Starts one pruning pass over `folder` on a worker (backupLimitMode, backupLimit);
// `keepPath`, the backup just made, is never deleted. A request while a pass runs is dropped.
void pruneBackupFolder(const QString& folder, const QString& keepPath = QString());

// Whether a backup copy or a pruning pass is under way.
bool isBackupRunning();
bool isPruningRunning();
// Waits for the backup copy under way and finishes it here (stores the time, starts the
// pruning, or reports the failure); then waits for the pruning pass. For tests and the end of
// the program.
void waitForBackup();

} // namespace Preferences
