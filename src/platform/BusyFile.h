#pragma once
// A read refused because another program holds the company file (an import of its own, a
// command-line tool inside BEGIN EXCLUSIVE). Nothing was being saved, so no message box: the
// view that asked says in its own place that the file is busy, keeps what it showed, and reads
// again by itself once the other program lets go.
#include <QString>
#include <functional>

class QWidget;

namespace BusyFile {

// SQLITE_BUSY or SQLITE_LOCKED, any extended form: another program holds the file.
bool isBusyCode(int code);

// The words shown over a view while the file is busy.
QString noticeText();

// A read for `where` was refused by another program's lock: shows the notice over `where`
// (a label covering it, object name "busyNotice") and keeps `again`. Once a read of the file
// succeeds (looked at every checkIntervalMs on the user-interface thread), the notice goes and
// `again` runs there. One read is kept per `where` and `what` (a later one replaces it); it is
// dropped with `where`. User-interface thread only.
void readAgainWhenFree(QWidget* where, const char* what, std::function<void()> again);
// The read for `where` and `what` was started afresh (and will say for itself if it is refused):
// the kept one is dropped, and the notice goes when `where` waits for nothing else.
void forget(QWidget* where, const char* what);
// Whether `where` waits for the file (its notice shows).
bool isWaiting(const QWidget* where);

// The notice for reads that wait for `where` shows over `place` instead: a field the user types
// in stays in sight and keeps taking the typing while a line of its window (a status or
// explanation text) says the file is busy. Several views may share one place; its notice goes
// when none of them waits. Kept while both live.
void showNoticeIn(QWidget* where, QWidget* place);

// Says the file is busy where the user asked for something it had to read (a save) and another
// program's lock refused the read: as a refused statement is reported, through Db's error sink.
void reportRefusedRead();

// Before a save the user asked for reads the file: waits while another program holds it, as a
// group of writes waits for the lock (the window painting, the keys held, the lock-wait notice
// showing), up to Db::BusyTimeoutMs. True once a read can begin; false when the file is still
// held then, after saying so through Db's error sink as a group that waited its time says it
// (the change was not saved). User-interface thread only.
bool waitToSave();

// A read of the file can begin now: false while another program's lock refuses it.
bool fileIsFree();

// Runs `read` (user-interface thread) unless the file is busy; when the lock refuses it, before
// or during (a read that carries on past a refused statement counts too), keeps `again` as
// readAgainWhenFree does and answers false. `read` reports its own other failures.
bool readOrWait(QWidget* where, const char* what, const std::function<void()>& read, std::function<void()> again);

extern int checkIntervalMs;

} // namespace BusyFile
