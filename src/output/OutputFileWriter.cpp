#include "output/OutputFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output/OutputStore.h"
#include "output/OutputTranscript.h"
#include "platform/FileWrites.h"
#include "platform/Syscall.h"

namespace {

// Text is written in pieces of about this size.
constexpr std::size_t kBufferBytes = 1 << 20;

std::string FolderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

OutputFileWriter::OutputFileWriter(const OutputStore &store, const TerminalDecoder &decoder, std::string path)
    : m_store(store),
      m_shown(std::move(path)),
      m_generation(store.Generation()),
      m_lineCount(store.LineCount())
{
    // The live lines may change while the stored ones are written: what is
    // saved is what there was now.
    const OutputTranscript transcript(store, decoder);
    transcript.VisitLineTexts(m_lineCount, [&](std::uint64_t index, std::string_view text) {
        if (index > m_lineCount) {
            m_liveText.push_back('\n');
        }
        m_liveText.append(text);
        return true;
    });
    m_totalBytes = store.TextBytes() + m_liveText.size();
}

OutputFileWriter::~OutputFileWriter()
{
    if (!m_bDone) {
        Discard();
    }
}

double OutputFileWriter::Progress() const
{
    if (m_totalBytes == 0) {
        return m_bDone ? 1.0 : 0.0;
    }
    return std::min(1.0, double(m_writtenBytes) / double(m_totalBytes));
}

void OutputFileWriter::Cancel()
{
    if (!m_bDone) {
        Discard();
        m_bDone = true;
    }
}

bool OutputFileWriter::Step(std::chrono::nanoseconds budget)
{
    if (m_bDone) {
        return true;
    }
    if (!m_bStarted && !Start()) {
        return true;
    }
    if (m_store.Generation() != m_generation) {
        Fail("the output was cleared while it was being saved", 0);
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + budget;
    bool bFailed = false;
    bool bOutOfTime = false;
    m_store.VisitLineTexts(m_nextLine, [&](std::uint64_t index, std::string_view text) {
        if (index >= m_lineCount) {
            return false;
        }
        m_buffer.append(text);
        m_buffer.push_back('\n');
        ++m_nextLine;
        if (m_buffer.size() >= kBufferBytes) {
            if (!WriteBuffer()) {
                bFailed = true;
                return false;
            }
            bOutOfTime = std::chrono::steady_clock::now() >= deadline;
            return !bOutOfTime;
        }
        return true;
    });
    if (bFailed) {
        return true;
    }
    if (m_nextLine < m_lineCount) {
        return false;
    }
    m_buffer.append(m_liveText);
    if (!WriteBuffer()) {
        return true;
    }
    Finish();
    return true;
}

bool OutputFileWriter::Start()
{
    m_bStarted = true;
    // Saving through a symbolic link replaces the file it points to.
    m_path = wixen::files::ThroughLink(m_shown);
    struct stat existing {};
    const bool bExists = ::stat(m_path.c_str(), &existing) == 0;
    if (bExists && !S_ISREG(existing.st_mode)) {
        Fail("it is not a regular file", 0);
        return false;
    }
    // A new name beside the target, so the rename stays on one file system.
    // Made with O_EXCL: an existing file (or a link planted there) is never
    // opened.
    std::random_device random;
    const std::string stem = FolderOf(m_path) + "/." + NameOf(m_path) + ".";
    for (int attempt = 0; attempt < 100 && !m_file; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", unsigned(random()));
        m_temporaryPath = stem + suffix;
        m_file.reset(wixen::kernel::retryOnInterrupt([&] {
            return ::open(m_temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        }));
        if (!m_file && errno != EEXIST) {
            const int error = errno;
            m_temporaryPath.clear();
            Fail("", error);
            return false;
        }
    }
    if (!m_file) {
        m_temporaryPath.clear();
        Fail("", EEXIST);
        return false;
    }
    if (bExists) {
        // The new file takes the place of the old one with its permissions.
        ::fchmod(m_file.get(), existing.st_mode & 07777);
    }
    m_buffer.reserve(kBufferBytes + 64 * 1024);
    return true;
}

bool OutputFileWriter::WriteBuffer()
{
    if (!wixen::files::WriteAll(m_file.get(), m_buffer)) {
        Fail("", errno);
        return false;
    }
    m_writtenBytes += m_buffer.size();
    m_buffer.clear();
    return true;
}

bool OutputFileWriter::Finish()
{
    if (::fsync(m_file.get()) != 0) {
        Fail("", errno);
        return false;
    }
    if (!m_file.reset()) {
        Fail("", errno);
        return false;
    }
    if (::rename(m_temporaryPath.c_str(), m_path.c_str()) != 0) {
        Fail("", errno);
        return false;
    }
    m_temporaryPath.clear();
    // The rename itself reaches the disk with the folder.
    UniqueFd folder(::open(FolderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) {
        ::fsync(folder.get());
    }
    m_bDone = true;
    return true;
}

// `what` says why in words when there is no system error to name.
void OutputFileWriter::Fail(const std::string &what, int error)
{
    m_error = "Cannot save the output to " + m_shown + ": " + (error != 0 ? std::strerror(error) : what);
    Discard();
    m_bDone = true;
}

void OutputFileWriter::Discard()
{
    m_file.reset();
    if (!m_temporaryPath.empty()) {
        ::unlink(m_temporaryPath.c_str());
        m_temporaryPath.clear();
    }
    m_buffer.clear();
}
