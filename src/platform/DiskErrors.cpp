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
    const bool full = errno == ENOSPC || systemText.contains(QString::fromUtf8(std::strerror(ENOSPC)), Qt::CaseInsensitive) ||
                      (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < bytes + 4096);
    if (full)
        return QStringLiteral("The disk is full: there is not enough free space in %1 to write %2. Free some space "
                              "on that disk, or choose another place, and try again.")
            .arg(folder, file.fileName());
    const QString reason = systemText.trimmed();
    if (reason.isEmpty() || reason.compare(QLatin1String("Unknown error"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("The file %1 could not be written in %2. Check that the folder exists and that you may "
                              "write in it.")
            .arg(file.fileName(), folder);
    return reason;
}

} // namespace DiskErrors
