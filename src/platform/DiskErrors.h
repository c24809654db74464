#pragma once
#include <QString>

namespace DiskErrors {

// Why writing `bytes` bytes to the file at `path` failed, in words: "the disk is full" when the
// disk holding its folder has less free space than that (or the system said so), else the
// system's reason (or a plain "could not be written" when the system gave none).
QString writeFailure(const QString& path, qint64 bytes, const QString& systemText);
// Those words for a write into `path` that the system or SQLite (SQLITE_FULL) refused for want of space.
QString diskFull(const QString& path);
// Why writing the file at `path` failed, in words, from SQLite's result code and the system's
// error number of the failure (sqlite3_system_errno): a full disk, a file grown past what the
// disk or this process may write, or else `fallback`.
QString sqliteWriteFailure(const QString& path, int sqliteCode, int systemError, const QString& fallback);
// Whether SQLite's result code and the system's error number say the disk is full.
bool isDiskFull(int sqliteCode, int systemError);

} // namespace DiskErrors
