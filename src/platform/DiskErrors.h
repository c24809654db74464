#pragma once
#include <QString>

namespace DiskErrors {

// Why writing `bytes` bytes to the file at `path` failed, in words: "the disk is full" when the
// disk holding its folder has less free space than that (or the system said so), else the
// system's reason (or a plain "could not be written" when the system gave none).
QString writeFailure(const QString& path, qint64 bytes, const QString& systemText);

} // namespace DiskErrors
