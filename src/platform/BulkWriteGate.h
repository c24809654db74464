#pragma once
// What the rest of the program does while a long group of writes (an import, see
// Db::runBulkWrite) is open on a worker. The user-interface thread reads through the same
// connection, so a read there would see the group's rows before they are committed: a view
// keeps what it shows and refreshes once the group has committed or rolled back. Work on a
// thread that is not one of the program's worker threads waits at the same gate as they do.
// Long work never runs on Qt's shared thread pool: painting hands parts of its work to that
// pool and waits for them, so a long task there would hold the window up.
#include <QObject>
#include <functional>

namespace BulkWriteGate {

// On the user-interface thread while another thread's long group of writes is open: keeps
// `refresh` to run on the user-interface thread once that group has ended (committed or rolled
// back) and answers true; the caller reads nothing now and leaves its view as it is. One
// refresh is kept per `owner` and `what` (a later one replaces it); it is dropped when `owner`
// is destroyed. Otherwise (no such group, or another thread) false: the caller reads now.
bool deferRead(QObject* owner, const char* what, std::function<void()> refresh);

// `work` for a thread that is no WorkerThread (a std::thread of a caller's own): it waits while
// another thread's long group of writes is open and counts as reading while it runs
// (Db::ReaderScope), as the work of a WorkerThread does.
std::function<void()> gated(std::function<void()> work);

// Called by Db when a long group of writes has ended: the kept refreshes run on the
// user-interface thread.
void groupEnded();

} // namespace BulkWriteGate
