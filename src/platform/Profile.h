#pragma once

#include "platform/ProfileFile.h"
#include "platform/WinTypes.h"

// The application's profile: the settings it keeps between runs, addressed
// by section and entry. It is the INI file
//     $XDG_CONFIG_HOME/<key>/Wixen.ini   (~/.config/<key>/Wixen.ini when
//                                         XDG_CONFIG_HOME is unset)
// where <key> is what SetRegistryKey was given. The location is worked out
// afresh at every call, so a change of XDG_CONFIG_HOME takes effect at once.
//
// Section and entry names are matched without regard to case. Integers are
// stored as decimal text. Every write re-reads the file and replaces it
// atomically under an advisory lock, keeping all the other sections, entries
// and comments it finds, so two programs writing at once lose nothing and a
// reader never sees half a file. A file that cannot be read or parsed reads
// as missing entries; a write that fails leaves the old file as it was.
// Writes made while a ProfileBatch is open on the thread are gathered and
// stored together when it is committed (ProfileBatch.h).
//
// These stand in for the CWinApp members of the same names.

// The application's name, the file's base name.
inline constexpr char kProfileApplicationName[] = "Wixen";
// The key the program registers; also the one in use until SetRegistryKey.
inline constexpr char kDefaultRegistryKey[] = "Local AppWizard-Generated Applications";

// Sets the folder below the configuration home that holds the profile. An
// empty key, or one that is not a single folder name, is ignored.
void SetRegistryKey(const char *key);

// The full path of the profile file as it would be used now.
CString GetProfilePath();

// The stored integer, or `defaultValue` when the entry is missing or does not
// hold a 32-bit decimal number.
UINT GetProfileInt(const char *section, const char *entry, int defaultValue);

// Stores `value` as signed decimal text. FALSE when the file could not be
// written or a name cannot be stored (see ProfileDocument::IsValidName);
// inside a batch, FALSE only for such a name. Outside a batch a write waits
// for another writer's lock at most RunningLockPatience(), then writes
// without it.
BOOL WriteProfileInt(const char *section, const char *entry, int value);

// How long a write outside a batch waits for another writer's lock:
// ProfileFile::kRunningLockPatience, unless a test that holds the lock set
// a shorter bound so as not to wait the whole of it.
std::chrono::milliseconds RunningLockPatience();
void SetRunningLockPatience(std::chrono::milliseconds patience);

// WriteProfileInt that tells how the store went, so that a caller can say
// that it was made without the lock (inside a batch: Stored).
ProfileStoreResult StoreProfileInt(const char *section, const char *entry, int value);

// Removes the temporary files beside the profile that writers killed during
// a store left behind (each store does so as well); for the program's start.
void RemoveAbandonedProfileTemporaries();

// The stored text, or `defaultValue` (empty text for null) when the entry is
// missing.
CString GetProfileString(const char *section, const char *entry,
                         const char *defaultValue = nullptr);

// Stores `value` (null stores empty text). FALSE as for WriteProfileInt.
BOOL WriteProfileString(const char *section, const char *entry, const char *value);
