#pragma once

#include <string>

#include <sys/types.h>

// A fresh empty folder under $TMPDIR (else /tmp), removed with all it holds
// when the object goes, so that a test leaves nothing behind.
class TempFolder
{
public:
    // `prefix` names the folder: <prefix>-XXXXXX. Throws when it cannot be made.
    explicit TempFolder(const std::string &prefix = "wixen-test");
    // The same inside `parent` instead.
    TempFolder(const std::string &prefix, const std::string &parent);
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    // Ends a test's child process at once (std::_Exit, as a death test's
    // child must), first removing the folders that this process made and
    // that are still live: they would outlast it otherwise.
    [[noreturn]] static void ExitChild(int code);

    const std::string &Path() const { return m_path; }
    // `name` inside the folder.
    std::string File(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
    pid_t m_owner = 0;
};
