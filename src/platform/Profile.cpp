/*
 * Reads and writes single settings as text, with the integer functions converting on top of the
 * string path. Writes go through StoreValue, which checks the names and then either adds to the
 * thread's open batch or stores to the file at once. Reads go through ReadValue, which loads the
 * file anew and lays the open batch's changes over it. The registry key, guarded by a mutex, and
 * the lock patience, an atomic, are the state shared between threads here.
 */
#include "platform/Profile.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileReplacement.h"
#include "platform/ProfileBatch.h"
#include "platform/ProfileDocument.h"
#include "platform/ProfileFile.h"

namespace {

// A local static is built on first use, so the key can be used even while other static objects are
// still being initialised.
std::mutex &KeyMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hand this reference out only while KeyMutex is held; the string itself has no protection.
std::string &RegistryKey()
{
    static std::string key = kDefaultRegistryKey;
    return key;
}

std::atomic<std::chrono::milliseconds::rep> &RunningPatience()
{
    static std::atomic<std::chrono::milliseconds::rep> patience{ProfileFile::kRunningLockPatience.count()};
    return patience;
}

// Returns a copy made under the lock, so no caller holds the mutex during file work.
std::string CurrentKey()
{
    std::lock_guard lock(KeyMutex());
    return RegistryKey();
}

ProfileStoreResult StoreValue(const char *section, const char *entry, std::string_view value)
{
    // Names are checked before the batch is consulted, so a bad one fails at the call and not at
    // the commit.
    if (!section || !entry || !ProfileDocument::IsValidName(section)
        || !ProfileDocument::IsValidName(entry)) {
        return ProfileStoreResult{ProfileStoreResult::Status::Failed, EINVAL};
    }
    ProfileChange change{section, entry, std::string(value)};
    // Stored here means accepted into the batch; the file has not been touched yet.
    if (ProfileBatch *batch = ProfileBatch::Current()) {
        batch->Add(std::move(change));
        return ProfileStoreResult{ProfileStoreResult::Status::Stored, 0};
    }
    // Writes happen on the user-interface thread: a writer that keeps the
    // lock must not freeze the window.
    return ProfileFile::Store(GetProfilePath(), {change}, RunningLockPatience());
}

BOOL WriteValue(const char *section, const char *entry, std::string_view value)
{
    return StoreValue(section, entry, value).stored() ? TRUE : FALSE;
}

std::optional<std::string> ReadValue(const char *section, const char *entry)
{
    if (!section || !entry) {
        return std::nullopt;
    }
    ProfileDocument document = ProfileFile::Read(GetProfilePath());
    // What this thread has written into an open batch counts as stored.
    if (const ProfileBatch *batch = ProfileBatch::Current()) {
        // Changes are applied in the order listed, so a later write to the same entry wins: after
        // 1 and then 2, the read gives 2. Only the local document is altered.
        for (const ProfileChange &change : batch->Changes()) {
            document.SetValue(change.section, change.entry, change.value);
        }
    }
    return document.Value(section, entry);
}

} // namespace

void SetRegistryKey(const char *key)
{
    if (!key) {
        return;
    }
    const std::string_view name = key;
    // The key must be a single folder name: "a/b" or ".." would lead to another directory. A
    // refused key leaves the previous one in force.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
        return;
    }
    std::lock_guard lock(KeyMutex());
    RegistryKey() = name;
}

CString GetProfilePath()
{
    return ProfileFile::PathFor(CurrentKey());
}

UINT GetProfileInt(const char *section, const char *entry, int defaultValue)
{
    if (const std::optional<std::string> value = ReadValue(section, entry)) {
        if (const std::optional<UINT> number = ParseProfileInteger(*value)) {
            return *number;
        }
    }
    // Missing entries and unparsable text both end here. A negative default wraps, so -1 comes
    // back as the largest UINT and the caller has to convert it back to int.
    return UINT(defaultValue);
}

BOOL WriteProfileInt(const char *section, const char *entry, int value)
{
    return WriteValue(section, entry, std::to_string(value));
}

ProfileStoreResult StoreProfileInt(const char *section, const char *entry, int value)
{
    return StoreValue(section, entry, std::to_string(value));
}

// Works beside the path of the current key, so a program with its own key must call SetRegistryKey
// first.
void RemoveAbandonedProfileTemporaries()
{
    wixen::files::RemoveAbandonedTemporaries(GetProfilePath());
}

CString GetProfileString(const char *section, const char *entry, const char *defaultValue)
{
    // An entry stored as empty text returns empty text; the default stands in only for an absent
    // entry.
    return ReadValue(section, entry).value_or(defaultValue ? defaultValue : "");
}

BOOL WriteProfileString(const char *section, const char *entry, const char *value)
{
    return WriteValue(section, entry, value ? value : "");
}

std::chrono::milliseconds RunningLockPatience()
{
    return std::chrono::milliseconds(RunningPatience().load());
}

void SetRunningLockPatience(std::chrono::milliseconds patience)
{
    // Takes effect from the next store outside a batch, since each one loads the value afresh.
    RunningPatience().store(patience.count());
}
