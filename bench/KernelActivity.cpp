/*
 * Takes snapshots of kernel counters from getrusage and /proc, and turns them into rates per MiB
 * for a result record. The counters run from the start of the process or thread, so a stretch of
 * work is measured by subtracting an earlier snapshot from a later one. The readers for this
 * process and this thread share FromUsage; another process is read through /proc alone, its
 * switches one thread at a time.
 */
#include "KernelActivity.h"

#include <dirent.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

#include "ResultRecord.h"
#include "Workload.h"

namespace {

// The value of the line "NAME value" (io) or "NAME:\tvalue" (status) of a
// /proc file; 0 when the file or the line is missing.
long long ProcField(const std::string &path, const std::string &name)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // The name must stand at the start of the line, so "voluntary_ctxt_switches:" does not
        // also pick the "nonvoluntary_ctxt_switches:" line.
        if (line.compare(0, name.size(), name) == 0) {
            return std::stoll(line.substr(name.size()));
        }
    }
    return 0;
}

KernelActivity FromUsage(int who, const std::string &io)
{
    rusage usage{};
    ::getrusage(who, &usage);
    return {ProcField(io, "syscr:"), usage.ru_nvcsw, usage.ru_nivcsw};
}

} // namespace

KernelActivity ReadOwnActivity()
{
    return FromUsage(RUSAGE_SELF, "/proc/self/io");
}

KernelActivity ReadThreadActivity()
{
    return FromUsage(RUSAGE_THREAD, "/proc/thread-self/io");
}

KernelActivity ReadProcessActivity(pid_t pid)
{
    const std::string process = "/proc/" + std::to_string(pid);
    KernelActivity activity;
    activity.reads = ProcField(process + "/io", "syscr:");
    DIR *tasks = ::opendir((process + "/task").c_str());
    if (tasks == nullptr) {
        return {};
    }
    while (const dirent *entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        // A thread that ends during the walk has no status file left to open, and ProcField then
        // adds 0 for it.
        const std::string status = process + "/task/" + entry->d_name + "/status";
        activity.voluntarySwitches += ProcField(status, "voluntary_ctxt_switches:");
        activity.involuntarySwitches += ProcField(status, "nonvoluntary_ctxt_switches:");
    }
    ::closedir(tasks);
    return activity;
}

void AddKernelActivity(ResultRecord &record, const std::string &prefix, const KernelActivity &activity, double bytes)
{
    const double mebibytes = bytes / kBytesPerMiB;
    // Without bytes there is no rate: the record gets none of the three fields, and nothing is
    // divided by zero.
    if (mebibytes <= 0) {
        return;
    }
    record.Set(prefix + "reads_per_mib", double(activity.reads) / mebibytes)
        .Set(prefix + "vcsw_per_mib", double(activity.voluntarySwitches) / mebibytes)
        .Set(prefix + "ivcsw_per_mib", double(activity.involuntarySwitches) / mebibytes);
}
