// The automatic backup of a large company file: how long until the copy is in place, how long
// the user-interface thread and its writes wait meanwhile, and the pruning of a folder of
// 2,000 backups.
//
//   bench_backup COMPANY_FILE      (works on a copy; the file itself is not changed)
#include "BenchSupport.h"
#include "app/CompanyFile.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"
#include "prefs/ScheduledBackup.h"
#include "prefs/BackupPruneJob.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <vector>

using Bench::figure;

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "COMPANY_FILE"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    Preferences::resetToDefaults();

    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;
    QTemporaryDir backups(QFileInfo(copy.path()).absolutePath() + QStringLiteral("/backups-XXXXXX"));
    Preferences::backupFolder = backups.path();
    Preferences::backupInterval = 1;
    Preferences::limitBackups = false;

    // A small group of writes, as a user's save makes it. `lockWait` gets how long it waited
    // for the write lock; the result is the whole group, its commit's sync to the disk included.
    const qint64 accountID = Db::conn().execAndGet("SELECT MIN(ID) FROM Accounts").getInt64();
    int saves = 0;
    double lockWait = 0;
    auto smallWrite = [&] {
        QElapsedTimer t;
        t.start();
        std::lock_guard<std::recursive_mutex> lock(Db::writeLock());
        lockWait = t.nsecsElapsed() / 1e6;
        Db::runWrite([&] {
            SQLite::Statement st(Db::conn(), "UPDATE Accounts SET Description = ? WHERE ID = ?");
            st.bind(1, std::to_string(++saves));
            st.bind(2, static_cast<int64_t>(accountID));
            st.exec();
        });
        return t.nsecsElapsed() / 1e6;
    };

    // The same writes while no backup runs.
    {
        std::vector<double> idle;
        for (int i = 0; i < 20; ++i)
            idle.push_back(smallWrite());
        figure("write_idle_ms", Bench::median(idle), "ms");
        figure("write_idle_max_ms", *std::max_element(idle.begin(), idle.end()), "ms");
    }

    std::vector<double> plain, backup, stalls, waits, groups;
    for (int run = 0; run < 5; ++run) {
        // Baseline: the whole copy in one step on this thread (the backup command's way).
        {
            QElapsedTimer t;
            t.start();
            CompanyFile::writeBackup(backups.path() + QStringLiteral("/plain.qmkb"));
            plain.push_back(t.nsecsElapsed() / 1e6);
        }
        double waitMax = 0, groupMax = 0;
        Bench::StallProbe probe(100, [&] {
            groupMax = std::max(groupMax, smallWrite());
            waitMax = std::max(waitMax, lockWait);
        });
        Preferences::lastBackupDate.clear();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!Preferences::isBackupRunning())
                loop.quit();
        });
        probe.start();
        QElapsedTimer t;
        t.start();
        Preferences::checkScheduledBackup();
        poll.start(1);
        loop.exec();
        backup.push_back(t.nsecsElapsed() / 1e6);
        // a few more ticks of the probe after the copy, as the UI goes on
        stalls.push_back(probe.stop());
        waits.push_back(waitMax);
        groups.push_back(groupMax);
        if (Preferences::lastBackupDate.isEmpty()) {
            std::fprintf(stderr, "the backup failed\n");
            return 1;
        }
    }
    figure("plain_backup_ms", Bench::median(plain), "ms");
    figure("backup_ms", Bench::median(backup), "ms");
    figure("backup_vs_plain", Bench::median(plain) > 0 ? Bench::median(backup) / Bench::median(plain) : 0, "x");
    figure("ui_longest_stall_ms", *std::max_element(stalls.begin(), stalls.end()), "ms");
    figure("write_wait_max_ms", *std::max_element(waits.begin(), waits.end()), "ms");
    figure("write_group_max_ms", *std::max_element(groups.begin(), groups.end()), "ms");

    // Pruning a folder of 2,000 backups down to 10 (count) and to 1 MB (size).
    QTemporaryDir pruneDir(QFileInfo(copy.path()).absolutePath() + QStringLiteral("/prune-XXXXXX"));
    std::vector<double> pruneCount, pruneSize;
    for (int run = 0; run < 3; ++run) {
        for (int mode = 0; mode < 2; ++mode) {
            QDir(pruneDir.path()).removeRecursively();
            QDir().mkpath(pruneDir.path());
            const QDateTime base = QDateTime::currentDateTime();
            for (int i = 0; i < 2000; ++i) {
                QFile f(pruneDir.path() + QStringLiteral("/QMKD%1.qmkb").arg(i, 4, 10, QLatin1Char('0')));
                f.open(QIODevice::WriteOnly);
                f.resize(2048);
                f.setFileTime(base.addSecs(-60LL * i), QFileDevice::FileModificationTime);
            }
            QElapsedTimer t;
            t.start();
            const int deleted = BackupPruning::pruneFolder({pruneDir.path(), mode == 0 ? 1 : 0, mode == 0 ? 10 : 1, QString()});
            (mode == 0 ? pruneCount : pruneSize).push_back(t.nsecsElapsed() / 1e6);
            if (deleted < 1000) {
                std::fprintf(stderr, "pruning deleted only %d\n", deleted);
                return 1;
            }
        }
    }
    figure("prune_ms", Bench::median(pruneCount), "ms");
    figure("prune_size_mode_ms", Bench::median(pruneSize), "ms");
    return 0;
}
