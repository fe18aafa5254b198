#include "support/TestProfile.h"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace TestProfile {

std::string IsolateConfigHome()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/wixen-test-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary configuration folder");
    }
    setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
    return pattern;
}

std::string ProfilePath()
{
    return std::string(std::getenv("XDG_CONFIG_HOME"))
        + "/Local AppWizard-Generated Applications/Wixen.ini";
}

} // namespace TestProfile
