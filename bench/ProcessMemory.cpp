#include "ProcessMemory.h"

#include <fstream>
#include <sstream>
#include <string>

MemoryReading ReadOwnMemory()
{
    MemoryReading reading;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string name;
        long kilobytes = 0;
        fields >> name >> kilobytes;
        if (name == "VmRSS:") {
            reading.residentKb = kilobytes;
        } else if (name == "VmHWM:") {
            reading.peakKb = kilobytes;
        }
    }
    return reading;
}
