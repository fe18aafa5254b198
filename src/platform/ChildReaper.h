#pragma once

#include <sys/types.h>

namespace wixen::kernel {

// Reaps children that nobody holds a handle on any more, whenever they end:
// one background thread polls their pidfds and collects each exit status,
// so no zombie is left behind by a child that outlives its handles.
class ChildReaper
{
public:
    // Takes over `pidfd` (closed once the child is reaped). Never throws.
    static void adopt(pid_t pid, int pidfd);
};

} // namespace wixen::kernel
