#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

// The one way the program replaces a whole file: the profile, Save Output As
// and the kept history all go through it.
//
// The new content goes to a temporary file beside the target (so the rename
// stays on one file system), is flushed to disk and renamed over the target
// in one step: a reader sees the whole old file or the whole new one, and a
// failure at any point leaves the old file as it was. A symbolic link is
// followed to the file it names, so the link stays a link; a link that names
// a missing file is written through, making that file.
//
// Where the file system allows it the temporary file has no name while it is
// written (O_TMPFILE): a writer killed half-way leaves nothing at all. It is
// given its name NAME.XXXXXX only for the rename; elsewhere it has that name
// from the start. Each writer holds a lock on its temporary file until the
// rename. A writer killed while the file has its name leaves a file that
// nobody holds; the next replacement of the same target removes such files
// and keeps those a live writer holds.
namespace wixen::files {

// Writes all of `data` to `descriptor`, retrying short writes and
// interruptions. False with errno set on failure (ENOSPC for a write that
// took nothing).
bool WriteAll(int descriptor, std::string_view data);

// The file that `path` stands for: the end of its chain of symbolic links
// (relative links taken from the folder of the link), which need not exist;
// `path` itself when it is no link. Empty with errno ELOOP for a chain that
// goes round.
std::string ThroughLinks(const std::string &path);

// How long to wait for a lock that another process holds: without end, or
// at most a while.
using LockPatience = std::optional<std::chrono::milliseconds>;
inline constexpr LockPatience kWaitForLock = std::nullopt;

// An advisory lock that several writers of one file take around their
// read-change-write, kept in a file of its own (the file itself is replaced
// by every write, and a lock on a replaced file would exclude nobody).
class FileLock
{
public:
    enum class Status {
        Held,     // this process holds the lock
        TimedOut, // another holder kept it past the patience
        Failed,   // the lock file could not be made or locked; errno tells why
    };

    // Takes the lock kept in `lockPath` (made 0600 when missing).
    FileLock(const std::string &lockPath, LockPatience patience);

    Status status() const { return m_status; }
    bool held() const { return m_status == Status::Held; }

private:
    // Blocks in the kernel until the lock is free or `patience` has passed,
    // on the caller's own thread: nothing is left waiting once it gave up.
    Status WaitAtMost(std::chrono::milliseconds patience);

    UniqueFd m_file;
    Status m_status = Status::Failed;
};

// Whether the folder holding the new name is flushed to disk after the
// rename, so that the rename itself survives a crash. Without it a crash
// may undo the rename, which leaves the old file whole.
enum class FolderSync { Skip, Sync };

// Which permissions the new file gets.
enum class ModeRule {
    KeepExisting, // the old file's; `mode` (less the umask) for a new one
    Exactly,      // `mode`, whatever the old file had and the umask say
};

struct ReplaceOptions {
    mode_t mode = 0600;
    ModeRule modeRule = ModeRule::KeepExisting;
    FolderSync folderSync = FolderSync::Skip;
};

// One replacement in progress: Begin, Write as often as needed, then Commit;
// anything short of a successful Commit (Discard, a failure, destruction)
// removes the temporary file and leaves the target untouched.
class FileReplacement
{
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // Starts replacing `path`. False with errno set when the target cannot
    // be replaced (ENOENT for a missing folder, EISDIR or EINVAL for a
    // folder or another kind of file that is not a regular file, ELOOP) or
    // the temporary file cannot be made (EACCES, EROFS, ...).
    bool Begin(const std::string &path, const ReplaceOptions &options = {});
    bool Write(std::string_view data);
    // Appends bytes [offset, offset + length) of the file open as
    // `descriptor`, copied by the kernel (no pass through this process's
    // memory where the file systems allow it). False with errno set, EIO
    // when the source ends early.
    bool CopyFrom(int descriptor, std::uint64_t offset, std::uint64_t length);
    // Once a few megabytes more are written: asks the kernel to write them
    // out, and waits for those it was asked for the time before. A large
    // file then never piles up in memory to be written, and Commit's flush
    // waits for a few megabytes, not for all of them; this may wait for
    // the disk itself.
    void WriteBack();
    // Flushes, renames over the target and, when asked, syncs its folder.
    bool Commit();
    void Discard();

    // The file being replaced: the target of `path`'s links.
    const std::string &Target() const { return m_target; }

private:
    bool Fail();

    // How much is written between two requests to write it out.
    static constexpr std::uint64_t kWriteBackBytes = std::uint64_t(8) << 20;

    bool NameTemporary();
    bool KernelCopy(int descriptor, std::uint64_t offset, std::uint64_t length);
    bool Carry(int descriptor, std::uint64_t offset, std::uint64_t length);
    bool WriteCarry();

    static constexpr std::uint64_t kPageBytes = 4096;

    std::string m_target;
    std::string m_temporary; // empty while the temporary file has no name
    UniqueFd m_file;
    ReplaceOptions m_options;
    std::string m_carry; // copied bytes short of a page, written with what comes next
    std::uint64_t m_written = 0;
    std::uint64_t m_writeBackFrom = 0;  // asked to be written out up to here
    std::uint64_t m_writtenBackTo = 0;  // and waited for up to here
};

// Removes the temporary files that writers killed half-way left beside the
// file `path` stands for, keeping those a live writer holds; what every
// replacement does first, for a program to do as it starts.
void RemoveAbandonedTemporaries(const std::string &path);

// The whole replacement at once. False with errno set on failure.
bool ReplaceFile(const std::string &path, std::string_view content, const ReplaceOptions &options = {});

} // namespace wixen::files
