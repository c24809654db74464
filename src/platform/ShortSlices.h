#pragma once

// On a busy machine every thread of the program waits its turn on a processor behind other
// programs' threads. Linux (6.12 and later) lets a thread ask for shorter turns: it then runs
// as soon as it wakes, ahead of a thread that has been running, and gets no more processor time
// over all than before. The user-interface thread wakes for each answer of the window system
// and each key, and each wake waited for the end of another thread's turn (a few milliseconds
// on a busy machine); a worker switched out while it holds the shared connection keeps the
// window waiting until its next turn. Shorter turns cut the first wait to a fraction of a
// millisecond and bring a switched-out worker back sooner.
namespace ShortSlices {

// How long a turn the program's threads ask for.
constexpr int SliceMicroseconds = 300;

// Asks for short turns for the calling thread, and so for every thread it starts afterwards (a
// new thread takes its starter's). The program does it first thing in main, before any thread
// is started. False where the system keeps its own turns (another system, an older kernel).
bool useForThisThread();

// The system's own turns for the calling thread (a thread that stands for another program).
void useDefaultForThisThread();

// The turn the calling thread runs with, in microseconds (the system's own when it asked for
// none); 0 where the system does not tell.
int thisThreadSliceMicroseconds();

} // namespace ShortSlices
