/*
 * Scans a /proc status file line by line and picks out two of its fields.
 */
#include "ProcessMemory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

MemoryReading ReadStatus(const std::string &path)
{
    MemoryReading reading;
    std::ifstream status(path);
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string name;
        long kilobytes = 0;
        // "VmRSS:   1234 kB" gives "VmRSS:" and 1234; the unit stays unread.
        fields >> name >> kilobytes;
        if (name == "VmRSS:") {
            reading.residentKb = kilobytes;
        } else if (name == "VmHWM:") {
            reading.peakKb = kilobytes;
        }
    }
    // A file that cannot be opened yields no lines, leaving both values 0.
    return reading;
}

} // namespace

MemoryReading ReadOwnMemory()
{
    return ReadStatus("/proc/self/status");
}

MemoryReading ReadProcessMemory(pid_t pid)
{
    return ReadStatus("/proc/" + std::to_string(pid) + "/status");
}
