#pragma once

// Small tools for tests that run real children: scoped
// environment variables, waiting for a condition, and counting what the
// test process holds (descriptors, zombie children). Header-only, so that
// the platform and session tests can both use it.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "support/TempFolder.h"

namespace ChildTesting {

// How long a wait for something that should happen at once may last before
// the test fails instead of hanging.
inline constexpr std::chrono::seconds kPatience{20};

// Waits, within kPatience, until `settled()` holds.
template<typename Condition>
bool Eventually(Condition settled)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!settled()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::string ReadWholeFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The path of a helper program built for the area's tests.
inline std::string Helper(const std::string &name)
{
    return std::string(WIXEN_TEST_HELPER_DIR) + "/" + name;
}

// `path` in double quotes, as a command line word.
inline std::string Quoted(const std::string &path)
{
    return "\"" + path + "\"";
}

// Sets (or, with no value, removes) an environment variable for the life of
// the object and then puts the old value back.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, std::optional<std::string> value) : m_name(name)
    {
        if (const char *old = std::getenv(name)) {
            m_old = old;
        }
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedVariable()
    {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *m_name;
    std::optional<std::string> m_old;
};

inline int OpenDescriptorCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count - 1; // the iterator's own
}

// What /proc/<pid>/stat tells of a process.
struct ProcessEntry {
    pid_t pid = 0;
    std::string name; // comm
    char state = 0;   // 'Z' for a zombie
    pid_t parent = 0;
    pid_t group = 0;
};

// The process `pid`; nothing once it is gone.
inline std::optional<ProcessEntry> ReadProcess(const std::string &pid)
{
    std::ifstream file("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(file, line)) {
        return std::nullopt;
    }
    // "pid (comm) state ppid pgrp ...": comm may hold blanks and parentheses.
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    ProcessEntry entry;
    entry.pid = pid_t(std::atoi(pid.c_str()));
    entry.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    rest >> entry.state >> entry.parent >> entry.group;
    return entry;
}

// Every process there is, as far as it can be read.
inline std::vector<ProcessEntry> AllProcesses()
{
    std::vector<ProcessEntry> processes;
    for (const auto &folder : std::filesystem::directory_iterator("/proc")) {
        if (std::optional<ProcessEntry> entry = ReadProcess(folder.path().filename().string())) {
            processes.push_back(*entry);
        }
    }
    return processes;
}

// Whether a process named `name` runs (not a zombie) below `ancestor`: its
// child, or further down.
inline bool DescendantRuns(pid_t ancestor, const std::string &name)
{
    const std::vector<ProcessEntry> processes = AllProcesses();
    const auto parentOf = [&](pid_t pid) {
        for (const ProcessEntry &entry : processes) {
            if (entry.pid == pid) {
                return entry.parent;
            }
        }
        return pid_t(0);
    };
    for (const ProcessEntry &entry : processes) {
        if (entry.name != name || entry.state == 'Z') {
            continue;
        }
        for (pid_t up = entry.parent; up > 1; up = parentOf(up)) {
            if (up == ancestor) {
                return true;
            }
        }
    }
    return false;
}

// Children of this process that have ended and have not been reaped.
inline int ZombieChildCount()
{
    int count = 0;
    for (const ProcessEntry &entry : AllProcesses()) {
        if (entry.parent == ::getpid() && entry.state == 'Z') {
            ++count;
        }
    }
    return count;
}

} // namespace ChildTesting
