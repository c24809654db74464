/*
 * Turns a failed file write into words for the user. One path starts from the system's error text
 * and measures free space itself; the other starts from SQLite's result code and a system error
 * number. Both test for a full disk first and share one message for it.
 */
#include "platform/DiskErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <cstring>

namespace DiskErrors {

QString writeFailure(const QString& path, qint64 bytes, const QString& systemText)
{
    const QFileInfo file(path);
    const QString folder = QDir::toNativeSeparators(file.absolutePath());
    const QStorageInfo disk(file.absolutePath());
    // Free space counts only if the volume could be read. Writing 10000 bytes with 12000 free is
    // reported as full, since 12000 < 14096.
    const bool full = errno == ENOSPC || systemText.contains(QString::fromUtf8(std::strerror(ENOSPC)), Qt::CaseInsensitive) ||
                      (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < bytes + 4096);
    if (full)
        return diskFull(path);
    const QString reason = systemText.trimmed();
    // Neither text tells the user anything, so a message naming file and folder replaces it.
    if (reason.isEmpty() || reason.compare(QLatin1String("Unknown error"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("The file %1 could not be written in %2. Check that the folder exists and that you may "
                              "write in it.")
            .arg(file.fileName(), folder);
    return reason;
}

QString diskFull(const QString& path)
{
    const QFileInfo file(path);
    return QStringLiteral("The disk is full: there is not enough free space in %1 to write %2. Free some space "
                          "on that disk, or choose another place, and try again.")
        .arg(QDir::toNativeSeparators(file.absolutePath()), file.fileName());
}

bool isDiskFull(int sqliteCode, int systemError)
{
    constexpr int sqliteFull = 13; // SQLITE_FULL
    // Extended result codes keep the primary code in the low byte: 269 & 0xff is 13.
    return (sqliteCode & 0xff) == sqliteFull || systemError == ENOSPC;
}

QString sqliteWriteFailure(const QString& path, int sqliteCode, int systemError, const QString& fallback)
{
    if (isDiskFull(sqliteCode, systemError))
        return diskFull(path);
    if (systemError == EFBIG) {
        const QFileInfo file(path);
        return QStringLiteral("The file %1 grew larger than the disk that holds %2 allows a file to be (a disk "
                              "formatted for other systems may allow 4 GB at most). Choose another place, and try "
                              "again.")
            .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
    }
    // Neither cause matched, so the caller's text passes through unchanged.
    return fallback;
}

} // namespace DiskErrors
