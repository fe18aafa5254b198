#pragma once

#include <chrono>
#include <vector>

#include "platform/ProfileFile.h"

// Gathers the profile writes that this thread makes while the batch is
// open (WriteProfileInt, WriteProfileString), and stores them all in one
// replacement of the file when it is committed: a program killed during
// the store leaves either every old value or every new one, never a mix.
// Reads on this thread see the gathered values meanwhile.
//
// A batch opened while another one is open on the same thread joins it: its
// writes go into the outer batch, which stores them.
class ProfileBatch
{
public:
    ProfileBatch();
    // Stores what is still gathered, waiting for the lock without end.
    ~ProfileBatch();
    ProfileBatch(const ProfileBatch &) = delete;
    ProfileBatch &operator=(const ProfileBatch &) = delete;

    // Stores what was gathered and closes the batch: later writes are
    // stored one by one again. Waits for the lock at most `lockPatience`,
    // then stores without it. A batch that joined another one stores
    // nothing here (Stored).
    ProfileStoreResult Commit(ProfileFile::LockPatience lockPatience = ProfileFile::kWaitForLock);

    // The open batch of this thread that gathers writes, or none.
    static ProfileBatch *Current();
    // Adds a write to the batch.
    void Add(ProfileChange change);
    const std::vector<ProfileChange> &Changes() const { return m_changes; }

private:
    ProfileBatch *m_pOuter = nullptr;
    bool m_bOpen = true;
    std::vector<ProfileChange> m_changes;
};
