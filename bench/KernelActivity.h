#pragma once

#include <string>

#include <sys/types.h>

class ResultRecord;

// How much a process or thread has asked of the kernel so far: its read
// calls (syscr of /proc/.../io, which counts every read, an empty one
// included) and its context switches, voluntary (it slept: a wait, a
// blocking read) and involuntary (it was preempted).
struct KernelActivity {
    long long reads = 0;
    long long voluntarySwitches = 0;
    long long involuntarySwitches = 0;

    KernelActivity operator-(const KernelActivity &earlier) const
    {
        return {reads - earlier.reads, voluntarySwitches - earlier.voluntarySwitches,
                involuntarySwitches - earlier.involuntarySwitches};
    }
    long long Switches() const { return voluntarySwitches + involuntarySwitches; }
};

// This process, all its threads together (those that have ended included).
KernelActivity ReadOwnActivity();
// The calling thread alone.
KernelActivity ReadThreadActivity();
// Another process, the threads it has now (its ended threads' switches are
// lost; its reads are not). All zero once it has gone.
KernelActivity ReadProcessActivity(pid_t pid);

// Sets PREFIXreads_per_mib, PREFIXvcsw_per_mib and PREFIXivcsw_per_mib of
// `record`: `activity` for each MiB of `bytes`.
void AddKernelActivity(ResultRecord &record, const std::string &prefix, const KernelActivity &activity, double bytes);
