#pragma once
#include <QString>

// What the program does about the company file as a file: another copy of the program using
// it, a file damaged on the disk, and database failures told in words.
namespace FileSafety {

// A database failure in words: what happened and what the user can do (by SQLite's result
// code; the message of SQLite is kept as a detail line).
struct Explained {
    QString message;     // "The disk is full." ...
    QString explanation; // the advice, then the detail
};
Explained explainDatabaseError(int code, const QString& sqliteMessage);
// SQLITE_CORRUPT (any extended code): parts of an open company file cannot be read.
bool isDamageCode(int code);

// Right after a company file has been opened (the main window may not be shown yet): tells the
// user at once when another copy of Quillmark has the file open (the user goes on), starts the
// rebuild of year-start balances left marked and the integrity check on a worker.
void afterOpen(const QString& path);
// When the file closes: lets another copy open it without the notice.
void beforeClose();

// The notice for a damaged file, at most once per opening: "the file is damaged", the newest
// backup in the backup folder named when there is one, with a button to open a copy of it.
// `detail` is SQLite's message. Returns false when the notice was already shown.
bool showDamageNotice(const QString& detail);

// Whether the integrity check of the current opening has finished, and what it found.
bool integrityCheckRunning();
bool integrityCheckFoundDamage();

// The newest file named as a backup ("*.qmkb") in the backup folder; empty when none.
QString newestBackup();

// The lock that tells other copies of the program that this file is open. True when this
// process holds it; false when another live process does (the holder is then left alone).
bool takeOpenLock(const QString& path);
// Where that lock lives for the company file at `path` (one per file, in the user's runtime
// folder).
QString openLockPath(const QString& path);
void releaseOpenLock();

} // namespace FileSafety
