#pragma once
#include "platform/WorkerThread.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

// The pruning of the backup folder after an automatic backup.
namespace BackupPruning {

// A backup the pass may count or delete: a name "QMKD*.qmkb" (letter case ignored).
bool isBackupName(const QString& name);

// What one pass is given: the folder, the mode (0 total megabytes, 1 number of backups, any
// other value: nothing), the limit, and the backup just made, which is never deleted.
// Backups in use as company files are left out of the pass, neither counted nor deleted: the
// file open here (`openCompanyPath`), and those `filesInUse` names (when set), asked on the
// pass's thread, once for the backups found and again for those about to be deleted (a
// running copy of the program that has one open).
struct Request {
    QString folder;
    qint64 mode = 0;
    qint64 amount = 0;
    QString keepPath;
    QString openCompanyPath;
    std::function<QStringList(const QStringList& paths)> filesInUse;
};

// One pass over the folder. Only regular files of this user lying directly in the folder and
// named as backups, and not in use, are counted or deleted; links, sub-folders and other files
// stay. Backups
// are ordered newest first by modification time (equal times in name order).
//  - number mode keeps the `amount` newest backups and deletes the others;
//  - megabyte mode acts only when every regular file under the folder (sub-folders included,
//    links not followed) makes more than `amount` megabytes (bytes / 1,048,576): it keeps the
//    newest backups whose running total stays within the limit, the newest always;
//  - a limit below 1 deletes nothing.
// A deletion that fails, an entry that vanishes and an unreadable folder are passed over.
// `stop` is asked between deletions. Returns the number of backups deleted.
int pruneFolder(const Request& request, const std::function<bool()>& stop = {});

// The temporary copy a backup writes before renaming it into place is named "." + the
// backup's name + "." + six letters or digits (and "-journal" after that for its journal).
bool isTemporaryBackupName(const QString& name);
// Removes such temporary copies lying directly in `folder` that were last written more than
// `olderThanSeconds` ago: the leftovers of a backup that was killed half-way (a backup under
// way writes its copy continually). Only regular files of this user. Returns how many went.
int removeStaleTemporaryCopies(const QString& folder, qint64 olderThanSeconds = 60);

} // namespace BackupPruning

// The worker that makes one pruning pass off the user-interface thread. A failure ends the
// pass quietly; it hands nothing back but the count of backups deleted.
class BackupPruneJob : public WorkerThread {
    Q_OBJECT
public:
    explicit BackupPruneJob(QObject* parent = nullptr) : WorkerThread(parent) {}

    BackupPruning::Request request; // set before start(); backupfolder is request.folder
    std::atomic<int> deleted{0};

protected:
    void work() override;
};
