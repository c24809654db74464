#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

namespace Memory {

// Sets how the process's allocator treats large buffers and starts the freeing thread (below);
// called once at start-up.
//
// A register of a hundred thousand rows builds its rows in buffers of several megabytes on
// worker threads and frees them once the rows are shown. By default the C library raises its
// threshold for serving a buffer straight from the system each time such a buffer is freed,
// after which later ones come from its heaps, one heap per thread that allocates; freed there,
// they mostly stay with the process, and every further load on another thread keeps more
// (twenty loads of a 100,000-row register left some 40 MB of it free but held). With the
// threshold held at 1 MiB, a large buffer goes back to the system when it is freed, while the
// many small ones keep being reused from the heaps.
void setUpAllocator();

// Hands the free memory the allocator's heaps hold back to the system (after a large set of
// small buffers was freed), so the process's size follows what it really holds. Returns at
// once: the program's freeing thread does it (after what it was given to free by then), since
// it takes tens of milliseconds on a large heap and holds each heap's lock meanwhile. Asked
// again while it has not begun yet, it is done once.
void giveBackFreed();

// Runs `task` on the program's freeing thread, after the tasks given before it: work that only
// lets memory go (the records of a closed list, a large table nobody reads any more), so the
// thread that gave it up goes on at once. The task must touch nothing another thread may use.
void onFreeingThread(std::function<void()> task);

// Lets `doomed` (a large container, or a pointer holding one) go on the freeing thread; the
// caller's object is left empty.
template <class T>
void freeLater(T&& doomed)
{
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(doomed));
    onFreeingThread([held]() mutable { held.reset(); });
}

// Waits (at most `ms`) until every task given to the freeing thread so far, and every giving
// back asked for, has been done; false when the time ran out first. For tests and benchmarks.
bool waitUntilFreed(int ms);

// Work that holds every row of a large account in memory at once (a register's load, a balance
// computation over its rows) takes turns with other such work, so the process never holds two
// of them at once: an import's last rows set off several (the shown register, the recalculated
// balances, the totals) at the same moment. Taken on workers only: the user-interface thread
// never waits for a turn. A thread that holds the turn takes it again at once. A turn is never
// waited for longer than MaxWaitMs: past that the pass goes on without it, so work that holds a
// lock another pass needs cannot hold everything up for good.
class LargePass {
public:
    // Rows below this are no large pass: they take no turn.
    static constexpr size_t LargeRows = 100000;
    static constexpr int MaxWaitMs = 15000;
    // Waits for the turn when `rows` is large and this is a worker thread; `stop` (may be empty)
    // ends the wait early, and then the turn is not held.
    explicit LargePass(size_t rows, const std::function<bool()>& stop = {});
    ~LargePass();
    LargePass(const LargePass&) = delete;
    LargePass& operator=(const LargePass&) = delete;
    // Lets the turn go before the end of the scope.
    void release();

private:
    bool m_held = false;
};

} // namespace Memory
