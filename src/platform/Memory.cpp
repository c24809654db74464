#include "platform/Memory.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace Memory {

void setUpAllocator()
{
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    constexpr int LargeBuffer = 1024 * 1024;
    // Setting the threshold also turns off its automatic raising. That raising, if it already
    // happened while the program started, also raised how much free memory a heap keeps at its
    // top before giving any back: that is set to the same size.
    mallopt(M_MMAP_THRESHOLD, LargeBuffer);
    mallopt(M_TRIM_THRESHOLD, LargeBuffer);
#endif
}

void giveBackFreed()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace Memory
