#include "prefs/BackupPruneJob.h"

#include "platform/MethodTrail.h"

#include <QFile>
#include <QRegularExpression>
#include <ctime>
#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace BackupPruning {

bool isBackupName(const QString& name)
{
    return name.size() >= 9 && name.startsWith(QLatin1String("QMKD"), Qt::CaseInsensitive)
           && name.endsWith(QLatin1String(".qmkb"), Qt::CaseInsensitive);
}

namespace {

struct Backup {
    fs::path path;
    QString name;
    qint64 bytes = 0;
    qint64 modifiedNs = 0;
};

constexpr double kMegabyte = 1048576.0;

QString pathText(const fs::path& p) { return QFile::decodeName(p.c_str()); }

// Whether `a` is the file at `other` (also through another spelling or a link).
bool sameFile(const fs::path& a, const QString& other)
{
    if (other.isEmpty())
        return false;
    std::error_code ec;
    return fs::equivalent(a, fs::path(QFile::encodeName(other).toStdString()), ec);
}

// The paths of `backups` in use as company files.
QStringList pathsInUse(const std::vector<Backup>& backups, const Request& request)
{
    QStringList paths;
    QStringList inUse;
    paths.reserve(qsizetype(backups.size()));
    for (const Backup& b : backups) {
        paths.append(pathText(b.path));
        if (sameFile(b.path, request.openCompanyPath))
            inUse.append(paths.last());
    }
    if (request.filesInUse && !paths.isEmpty())
        inUse += request.filesInUse(paths);
    return inUse;
}

// The backups directly in `dir` that are not in use, newest first (equal times in name order).
std::vector<Backup> gatherBackups(const fs::path& dir, const Request& request)
{
    std::vector<Backup> found;
    std::error_code ec;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    const uid_t me = ::geteuid();
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        const QString name = QFile::decodeName(p.filename().c_str());
        if (!isBackupName(name))
            continue;
        struct stat st {};
        // lstat: a link named like a backup is no backup, whatever it points at.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        Backup b;
        b.path = p;
        b.name = name;
        b.bytes = static_cast<qint64>(st.st_size);
        b.modifiedNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        found.push_back(std::move(b));
    }
    // A backup opened as a company file (to carry on from it) is one no longer.
    const QStringList inUse = pathsInUse(found, request);
    std::erase_if(found, [&inUse](const Backup& b) { return inUse.contains(pathText(b.path)); });
    std::stable_sort(found.begin(), found.end(), [](const Backup& a, const Backup& b) {
        if (a.modifiedNs != b.modifiedNs)
            return a.modifiedNs > b.modifiedNs;
        return a.name < b.name;
    });
    return found;
}

// Bytes of every regular file under `dir`, sub-folders included, links not followed. An entry
// that cannot be read (or vanished meanwhile) counts nothing.
qint64 folderBytes(const fs::path& dir)
{
    qint64 total = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            total += static_cast<qint64>(st.st_size);
    }
    return total;
}

} // namespace

bool isTemporaryBackupName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.qmkb\\.[A-Za-z0-9]{6}(-journal)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

int removeStaleTemporaryCopies(const QString& folder, qint64 olderThanSeconds)
{
    if (folder.isEmpty())
        return 0;
    const fs::path dir(QFile::encodeName(folder).toStdString());
    const qint64 now = static_cast<qint64>(::time(nullptr));
    const uid_t me = ::geteuid();
    std::vector<fs::path> stale;
    std::error_code ec;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        if (!isTemporaryBackupName(QFile::decodeName(p.filename().c_str())))
            continue;
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        if (now - static_cast<qint64>(st.st_mtim.tv_sec) > olderThanSeconds)
            stale.push_back(p);
    }
    int removed = 0;
    for (const fs::path& p : stale) {
        std::error_code rmEc;
        if (fs::remove(p, rmEc) && !rmEc)
            ++removed;
    }
    return removed;
}

int pruneFolder(const Request& request, const std::function<bool()>& stop)
{
    // Leftovers of killed backups go whatever the mode; they are no backups and never counted.
    removeStaleTemporaryCopies(request.folder);
    if ((request.mode != 0 && request.mode != 1) || request.amount < 1 || request.folder.isEmpty())
        return 0;
    const fs::path dir(QFile::encodeName(request.folder).toStdString());
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return 0;

    std::size_t firstToDelete = 0;
    std::vector<Backup> backups;
    if (request.mode == 0) {
        if (!(folderBytes(dir) / kMegabyte > static_cast<double>(request.amount)))
            return 0;
        backups = gatherBackups(dir, request);
        double running = 0;
        firstToDelete = backups.size();
        for (std::size_t i = 0; i < backups.size(); ++i) {
            running += backups[i].bytes / kMegabyte;
            if (running > static_cast<double>(request.amount)) {
                firstToDelete = std::max<std::size_t>(i, 1); // the newest always stays
                break;
            }
        }
    } else {
        backups = gatherBackups(dir, request);
        if (static_cast<qint64>(backups.size()) <= request.amount)
            return 0;
        firstToDelete = static_cast<std::size_t>(request.amount);
    }

    // Opened since they were gathered: left as well.
    const std::vector<Backup> toDelete(backups.begin() + std::ptrdiff_t(std::min(firstToDelete, backups.size())),
                                       backups.end());
    const QStringList openedSince = pathsInUse(toDelete, request);
    int deleted = 0;
    for (const Backup& backup : toDelete) {
        if (stop && stop())
            break;
        if (sameFile(backup.path, request.keepPath) || openedSince.contains(pathText(backup.path)))
            continue;
        std::error_code rmEc;
        if (fs::remove(backup.path, rmEc) && !rmEc)
            ++deleted;
    }
    return deleted;
}

} // namespace BackupPruning

void BackupPruneJob::work()
{
    MethodTrail::note(QStringLiteral("1904101"));
    // A pass that fails leaves the folder as far as it got; the next backup prunes again.
    deleted = BackupPruning::pruneFolder(request, [this] { return stopRequested(); });
}
