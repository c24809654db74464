#pragma once
#include <QString>
#include <functional>

// Operations on the open company file as a whole: a consistent copy of it (backup), and the
// steps that leave it when another file is opened.
namespace CompanyFile {

// Writes a consistent copy of the open company file to `targetPath` with SQLite's backup API:
// into a temporary file in the target's folder (created when missing), then renamed over the
// target, so a failure leaves any earlier file at `targetPath` as it was. Holds the write lock
// for the copy. Returns false (with the reason in *errorText) on failure; shows nothing.
//
// How the pages are copied: all at once (the default), or in steps of `pagesPerStep` pages,
// each under the write lock, so a writer waits one step at most and the copy still holds whole
// groups of writes only (a change made through the connection between two steps reaches the
// copy too). `cancelled` is asked between steps; when it answers true the copy stops, its
// temporary file is removed and false is returned. Callable from a worker thread.
struct BackupSteps {
    int pagesPerStep = -1;
    std::function<bool()> cancelled;
};
bool writeBackup(const QString& targetPath, QString* errorText = nullptr, const BackupSteps& steps = {});

// Gives the file `to` the permissions of the file `from` (a backup, or a company made from one,
// those of the company file). Nothing when `from` does not exist.
void copyPermissions(const QString& from, const QString& to);

// The backup on command: writeBackup, and a failure is shown to the user. Returns success.
bool backupCompanyFile(const QString& targetPath);

// The name proposed for a backup on command: the company's name (the company file's name
// when it has none, "Quillmark" when neither gives one), " Backup ", today's date
// (yyyy-MM-dd) and ".qmkb".
QString suggestedBackupName();

// `base` + `suffix` in `folder` when no file has that name, else the first free one of
// `base` + " 2" + `suffix`, " 3", ... (a full path).
QString unusedFileName(const QString& folder, const QString& base, const QString& suffix);

// Copies a file that is not open here, byte for byte, to `targetPath`: into a temporary file
// in the target's folder (created when missing), flushed to the disk, then renamed over the
// target, with the permissions of the file it copies. False (with the reason in *errorText) on
// failure, leaving no copy behind.
bool copyFile(const QString& sourcePath, const QString& targetPath, QString* errorText = nullptr);

// Before the open file is left: commits a transaction left open on the connection. When the
// commit fails, the error is shown and false is returned (the switch must not go on). True
// when no file is open or nothing was pending.
bool commitPending();

// Closes every window of the program, from the last of the window list to the first; a window
// whose close check refuses stays open.
void closeAllWindows();
// True while closeAllWindows closes the windows (the company file left, the program ending):
// a window that would ask about work only this session keeps can tell that close from the
// user's.
bool closingAllWindows();

// Stops the balance workers and every other worker still reading, then closes the connection
// (App().companyDb is left empty).
void closeConnection();

// Adds a step that closeConnection runs first, before the workers stop (a connection to
// another program that must not deliver into the next file, ...). Called at start-up.
void whenClosing(std::function<void()> step);

} // namespace CompanyFile
