#include "platform/ShortSlices.h"

#if defined(__linux__)
#include <cstdint>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace ShortSlices {

#if defined(__linux__) && defined(SYS_sched_setattr) && defined(SYS_sched_getattr)
namespace {

// The kernel's struct sched_attr (its first version, 48 bytes); the C library has no wrapper.
struct SchedAttr {
    std::uint32_t size = sizeof(SchedAttr);
    std::uint32_t policy = 0; // SCHED_OTHER
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 0; // for SCHED_OTHER: the turn asked for, in ns (0: the system's)
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
};
static_assert(sizeof(SchedAttr) == 48);

bool readAttr(SchedAttr& attr)
{
    return syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0;
}

// Keeps the thread's policy and niceness; only the turn changes.
bool setSlice(std::uint64_t ns)
{
    SchedAttr attr;
    if (!readAttr(attr) || attr.policy != 0)
        return false;
    attr.size = sizeof attr;
    attr.flags = 0;
    attr.runtime = ns;
    attr.deadline = attr.period = 0;
    return syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
}

} // namespace

bool useForThisThread()
{
    return setSlice(std::uint64_t(SliceMicroseconds) * 1000) && thisThreadSliceMicroseconds() == SliceMicroseconds;
}

void useDefaultForThisThread() { setSlice(0); }

int thisThreadSliceMicroseconds()
{
    SchedAttr attr;
    return readAttr(attr) ? int(attr.runtime / 1000) : 0;
}
#else
bool useForThisThread() { return false; }
void useDefaultForThisThread() {}
int thisThreadSliceMicroseconds() { return 0; }
#endif

} // namespace ShortSlices
