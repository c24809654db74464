#pragma once

// The user-interface thread's turn on a SQLite connection shared with workers.
//
// A connection opened with SQLITE_OPEN_FULLMUTEX is serialised by one mutex, and workers that
// read row by row take it again right after giving it back. That mutex is not fair: a thread
// waiting for it is woken when it is given back, but a busy worker usually takes it again
// before the woken thread runs, so the user-interface thread could wait through thousands of
// rows (a tenth of a second and more on a busy machine) for one short statement. Installed,
// this gives that thread the next turn: while it waits for a mutex, other threads that want
// the same mutex (and do not hold it already) wait until it has taken it, at most 50 ms.
namespace ConnectionTurns {

// Wraps SQLite's mutexes; the calling thread becomes the one served first. Must run before
// SQLite is first used (it does nothing, and returns false, once a connection was opened).
bool install();

// Whether install() took effect.
bool installed();

// Whether the served thread is waiting for a mutex now.
bool servedThreadWaiting();

} // namespace ConnectionTurns
