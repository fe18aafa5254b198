#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

TempFolder::TempFolder(const std::string &prefix)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    }
    m_path = pattern;
    m_owner = ::getpid();
}

TempFolder::~TempFolder()
{
    // A forked child that runs its exit handlers leaves the folder to the
    // process that made it.
    if (::getpid() != m_owner) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}
