/*
 * Registers a thread's outermost batch in a thread-local pointer, so that writes can find it, and
 * passes the gathered changes to ProfileFile::Store in one call on commit or destruction.
 */
#include "platform/ProfileBatch.h"

#include <utility>

#include "platform/Profile.h"

namespace {

// The batch that gathers this thread's writes.
thread_local ProfileBatch *t_pCurrent = nullptr;

} // namespace

ProfileBatch::ProfileBatch() : m_pOuter(t_pCurrent)
{
    if (!m_pOuter) {
        t_pCurrent = this;
    }
}

ProfileBatch::~ProfileBatch()
{
    // After an explicit Commit, m_bOpen is already false, so this stores nothing twice.
    Commit();
}

ProfileStoreResult ProfileBatch::Commit(ProfileFile::LockPatience lockPatience)
{
    if (!m_bOpen || m_pOuter) {
        m_bOpen = false;
        return ProfileStoreResult{ProfileStoreResult::Status::Stored, 0};
    }
    m_bOpen = false;
    // Cleared before the store, so Current() stops offering this closed batch.
    t_pCurrent = nullptr;
    const std::vector<ProfileChange> changes = std::exchange(m_changes, {});
    if (changes.empty()) {
        return ProfileStoreResult{ProfileStoreResult::Status::Stored, 0};
    }
    return ProfileFile::Store(GetProfilePath(), changes, lockPatience);
}

ProfileBatch *ProfileBatch::Current()
{
    return t_pCurrent;
}

void ProfileBatch::Add(ProfileChange change)
{
    m_changes.push_back(std::move(change));
}
