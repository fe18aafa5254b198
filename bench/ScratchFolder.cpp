/*
 * Ties a uniquely named folder's life to the object's.
 */
#include "ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <unistd.h>

ScratchFolder::ScratchFolder()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/wixen-bench-XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern becomes the real path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    }
    m_path = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // With an error code, a failed removal does not throw from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}
