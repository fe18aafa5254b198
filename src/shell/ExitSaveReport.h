#pragma once

#include <chrono>

#include <QString>

#include "platform/ProfileFile.h"

// The settings the windows save as they close reach the profile in one
// store, which waits this long for another writer's lock before it stores
// anyway: closing never hangs on a stuck writer.
inline constexpr std::chrono::milliseconds kExitLockPatience = ProfileFile::kRunningLockPatience;

// What the program says on standard error about the store at exit of the
// profile at `path`; empty when all went well.
QString ExitSaveReport(const ProfileStoreResult &result, const QString &path);
