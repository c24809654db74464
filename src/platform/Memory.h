#pragma once

namespace Memory {

// Sets how the process's allocator treats large buffers; called once at start-up.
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
// small buffers was freed), so the process's size follows what it really holds.
void giveBackFreed();

} // namespace Memory
