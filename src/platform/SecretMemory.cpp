/*
 * Counts the live NotDumpable objects under a mutex, so the process is made non-dumpable by the
 * first and gets its earlier setting back from the last, and wipes memory with a call the compiler
 * does not optimize away.
 */
#include "platform/SecretMemory.h"

#include <cstring>
#include <mutex>

#include <sys/prctl.h>

namespace wixen::secrets {

namespace {

std::mutex &ShieldMutex()
{
    static std::mutex mutex;
    return mutex;
}

int g_shields = 0;
int g_dumpableBefore = 1;

} // namespace

NotDumpable::NotDumpable()
{
    const std::lock_guard lock(ShieldMutex());
    if (g_shields++ == 0) {
        const int before = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
        g_dumpableBefore = before < 0 ? 1 : before;
        ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    }
}

NotDumpable::~NotDumpable()
{
    const std::lock_guard lock(ShieldMutex());
    if (--g_shields == 0) {
        ::prctl(PR_SET_DUMPABLE, g_dumpableBefore, 0, 0, 0);
    }
}

void Wipe(void *data, std::size_t size)
{
    if (data != nullptr && size > 0) {
        ::explicit_bzero(data, size);
    }
}

} // namespace wixen::secrets
