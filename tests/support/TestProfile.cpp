#include "support/TestProfile.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "support/TempFolder.h"

namespace TestProfile {

namespace {

// The folders handed out so far; each is removed when the test program ends.
std::vector<std::unique_ptr<TempFolder>> &Folders()
{
    static std::vector<std::unique_ptr<TempFolder>> folders;
    return folders;
}

} // namespace

std::string IsolateConfigHome()
{
    Folders().push_back(std::make_unique<TempFolder>("wixen-test-config"));
    const std::string &path = Folders().back()->Path();
    setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    return path;
}

std::string ProfilePath()
{
    return std::string(std::getenv("XDG_CONFIG_HOME"))
        + "/Local AppWizard-Generated Applications/Wixen.ini";
}

} // namespace TestProfile
