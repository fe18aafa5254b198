#include "support/TempFolder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <map>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace {

// The live folders and the process that made each, for ExitChild. A forked
// child inherits its parent's entries; those are not its to remove. Both
// are never destroyed: folders held in static objects go at exit, in an
// order that could come after these.
std::mutex &LiveMutex()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}

std::map<std::string, pid_t> &LiveFolders()
{
    static auto *folders = new std::map<std::string, pid_t>;
    return *folders;
}

} // namespace

namespace {

std::string TemporaryParent()
{
    const char *tmp = std::getenv("TMPDIR");
    return tmp && *tmp == '/' ? tmp : "/tmp";
}

} // namespace

TempFolder::TempFolder(const std::string &prefix) : TempFolder(prefix, TemporaryParent())
{
}

TempFolder::TempFolder(const std::string &prefix, const std::string &parent)
{
    std::string pattern = parent + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    }
    m_path = pattern;
    m_owner = ::getpid();
    std::lock_guard lock(LiveMutex());
    LiveFolders().emplace(m_path, m_owner);
}

TempFolder::~TempFolder()
{
    // A forked child that runs its exit handlers leaves the folder to the
    // process that made it.
    if (::getpid() != m_owner) {
        return;
    }
    {
        std::lock_guard lock(LiveMutex());
        LiveFolders().erase(m_path);
    }
    // A child that is still ending (a shell hung up a moment ago, saving its
    // history) may add a file while the folder is being removed: try again
    // until the folder is gone, for a moment at most.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
        if (!std::filesystem::exists(m_path, ignored)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TempFolder::ExitChild(int code)
{
    {
        std::lock_guard lock(LiveMutex());
        for (const auto &[folder, owner] : LiveFolders()) {
            if (owner == ::getpid()) {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
        }
    }
    std::_Exit(code);
}
