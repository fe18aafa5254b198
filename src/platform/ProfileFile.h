#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileReplacement.h"
#include "platform/ProfileDocument.h"

// One entry to store: a section, an entry and its new value.
struct ProfileChange {
    std::string section;
    std::string entry;
    std::string value;
};

// How a store of the profile went.
struct ProfileStoreResult {
    enum class Status {
        Stored,            // written under the lock
        StoredWithoutLock, // another writer kept the lock past the patience
        Failed,            // nothing was changed; `error` tells why
    };
    Status status = Status::Failed;
    int error = 0; // errno of the failure
    bool stored() const { return status != Status::Failed; }
};

// The profile file on disk: where it lives, reading it, and replacing it.
//
// A store re-reads the file under an advisory lock (Wixen.ini.lock beside
// it), applies its changes and replaces the file in one atomic step
// (wixen::files::ReplaceFile), keeping everything else it finds, so a
// reader sees either the whole old file or the whole new one.
namespace ProfileFile {

// The full path of the profile file as it would be used now: the
// configuration home (XDG_CONFIG_HOME when it is absolute, else
// ~/.config), then `key`, then Wixen.ini.
std::string PathFor(const std::string &key);

// The file's text; an empty document when it is missing or unreadable.
ProfileDocument Read(const std::string &path);

// How long a store waits for the lock: without end, or at most a while
// before it stores anyway.
using LockPatience = wixen::files::LockPatience;
inline constexpr LockPatience kWaitForLock = wixen::files::kWaitForLock;
// The longest the program waits for another writer's lock, while it runs
// and as it exits; then it stores anyway, so no window ever hangs on a
// stuck writer.
inline constexpr std::chrono::milliseconds kRunningLockPatience{2000};

// Applies `changes`, in order, to the file at `path` in one replacement.
// The names must pass ProfileDocument::IsValidName. A file that is there
// but cannot be read is left alone (Failed), as is the file after any
// other failure.
ProfileStoreResult Store(const std::string &path, const std::vector<ProfileChange> &changes,
                         LockPatience patience = kWaitForLock);

} // namespace ProfileFile
