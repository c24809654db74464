#pragma once
#include <QtGlobal>

// The locks SQLite takes (each connection's lock, which a thread holds for every call on the
// connection, and SQLite's few locks of its own), made so that the user-interface thread goes
// first on the shared connection.
//
// A plain lock keeps no queue: a worker that steps rows one at a time lets the lock go after
// each row and takes it again at once, before a waiting thread has even woken, so the window's
// thread, waiting for one short read, could wait as long as the worker's whole read (on one
// processor, until the worker happens to be switched out between two rows). With these locks:
//  - a worker that lets a lock go while the window's thread waits for it (and the worker holds
//    no other lock of SQLite's) waits until the window's thread has taken it;
//  - once the window's thread has had to wait for a lock, that lock is the window's for a short
//    turn (TurnMicroseconds): a worker that would take it holding nothing else waits for the
//    end of the turn, so the window's few statements in a row do not each wait again.
// Workers are not held up otherwise: without a waiting window a lock costs what SQLite's own
// costs. Nothing changes in what any thread reads or writes, only who goes first.
namespace ConnectionLocks {

// Gives SQLite these locks. It must run before SQLite is first used (a connection opened, a
// statement prepared); the program does it as it starts (Db). False when it came too late and
// SQLite keeps its own locks.
bool install();
bool isInstalled();

// How long the window's turn on a lock lasts after it had to wait for it.
constexpr int TurnMicroseconds = 2000;
// How long a worker waits at most for the window's thread to take a lock it let go.
constexpr int GiveWayMicroseconds = 5000;

// While the window's thread handles a key the user typed, the shared connection is the
// window's: a worker about to take it, holding no lock of SQLite's, waits until the key is
// handled. The window's statements for one key (a save with its questions and windows) come in
// short bursts between the window system's answers; on a busy machine a worker switched out
// while it holds the connection would make each burst wait for the worker's next turn on a
// processor, and the keys typed after it with them. The wait ends early:
//  - once the window's thread has not used the connection for KeyQuietMicroseconds (it waits
//    for something else: the window system, the user, or a worker's end);
//  - KeyLongestMilliseconds after the key's handling began (a key that opened a window the user
//    works in for a while);
//  - while a WindowWaitsForWorkers scope is open (the window waits for workers to end).
// Set by the key router as each key's handling begins and ends.
void setWindowHandlesKey(bool handles);
constexpr int KeyQuietMicroseconds = 30000;
constexpr int KeyLongestMilliseconds = 1000;

// Open while the window's thread waits for workers to end (a cancelled read, the balances):
// no worker stays out for the window's key meanwhile.
class WindowWaitsForWorkers {
public:
    WindowWaitsForWorkers();
    ~WindowWaitsForWorkers();
    WindowWaitsForWorkers(const WindowWaitsForWorkers&) = delete;
    WindowWaitsForWorkers& operator=(const WindowWaitsForWorkers&) = delete;
};

// Open while a thread holds the program's write lock (a worker's group of writes): the window
// may be waiting for the group to end, so the thread never stays out for a key meanwhile.
class ThreadWrites {
public:
    ThreadWrites();
    ~ThreadWrites();
    ThreadWrites(const ThreadWrites&) = delete;
    ThreadWrites& operator=(const ThreadWrites&) = delete;
};

// Counts since the start, for benchmarks and tests: how often the window's thread had to wait
// for a lock, and how often a worker let it go first.
quint64 windowWaits();
quint64 givenWays();

} // namespace ConnectionLocks
