#pragma once

#include <cstddef>

// Keeping a secret out of reach while the program holds it.
namespace wixen::secrets {

// While one of these lives, the process is not dumpable: it leaves no core
// file, and no other process of the user (a debugger, a reader of
// /proc/PID/mem) may look into its memory. When the last one goes, the
// process is as dumpable as it was before the first.
class NotDumpable
{
public:
    NotDumpable();
    ~NotDumpable();
    NotDumpable(const NotDumpable &) = delete;
    NotDumpable &operator=(const NotDumpable &) = delete;
};

// Overwrites `size` bytes at `data` with zeros in a way the compiler may
// not leave out, though nothing reads them afterwards.
void Wipe(void *data, std::size_t size);

} // namespace wixen::secrets
