#include "platform/Profile.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ProfileBatch.h"
#include "platform/ProfileDocument.h"
#include "platform/ProfileFile.h"

namespace {

std::mutex &KeyMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string &RegistryKey()
{
    static std::string key = kDefaultRegistryKey;
    return key;
}

std::string CurrentKey()
{
    std::lock_guard lock(KeyMutex());
    return RegistryKey();
}

BOOL WriteValue(const char *section, const char *entry, std::string_view value)
{
    if (!section || !entry || !ProfileDocument::IsValidName(section)
        || !ProfileDocument::IsValidName(entry)) {
        return FALSE;
    }
    ProfileChange change{section, entry, std::string(value)};
    if (ProfileBatch *batch = ProfileBatch::Current()) {
        batch->Add(std::move(change));
        return TRUE;
    }
    return ProfileFile::Store(GetProfilePath(), {change}).stored() ? TRUE : FALSE;
}

std::optional<std::string> ReadValue(const char *section, const char *entry)
{
    if (!section || !entry) {
        return std::nullopt;
    }
    ProfileDocument document = ProfileFile::Read(GetProfilePath());
    // What this thread has written into an open batch counts as stored.
    if (const ProfileBatch *batch = ProfileBatch::Current()) {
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
    return UINT(defaultValue);
}

BOOL WriteProfileInt(const char *section, const char *entry, int value)
{
    return WriteValue(section, entry, std::to_string(value));
}

CString GetProfileString(const char *section, const char *entry, const char *defaultValue)
{
    return ReadValue(section, entry).value_or(defaultValue ? defaultValue : "");
}

BOOL WriteProfileString(const char *section, const char *entry, const char *value)
{
    return WriteValue(section, entry, value ? value : "");
}
