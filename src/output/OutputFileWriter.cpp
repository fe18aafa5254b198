#include "output/OutputFileWriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#include "output/OutputStore.h"
#include "output/TerminalDecoder.h"
#include "platform/FileReplacement.h"
#include "platform/FileWriterThread.h"

namespace {

std::atomic<std::chrono::microseconds::rep> g_pieceDelay{0};

// Bytes from memory are handed over in chunks of about this size.
constexpr std::size_t kChunkBytes = std::size_t(1) << 20;

void PieceDelay()
{
    if (const auto delay = g_pieceDelay.load(); delay > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
    }
}

} // namespace

void OutputFileWriter::SetPieceDelay(std::chrono::microseconds delay)
{
    g_pieceDelay.store(delay.count());
}

OutputFileWriter::OutputFileWriter(const OutputStore &store, const TerminalDecoder &decoder, std::string path)
    : m_store(store),
      m_shown(std::move(path)),
      m_generation(store.Generation()),
      m_indexShift(store.IndexShift()),
      m_lineCount(store.LineCount())
{
    // The live lines may change while the stored ones are written: what is
    // saved is what there was now. The open line's start in the store only
    // grows, so its first bytes are read when they are written.
    m_openLineBytes = store.OpenLineBytes();
    for (std::size_t live = 0; live < decoder.LiveLineCount(); ++live) {
        if (live > 0) {
            m_liveText.push_back('\n');
        }
        m_liveText.append(decoder.LiveLine(live).text);
    }
    m_totalBytes = store.TextBytes() + m_openLineBytes + m_liveText.size();
}

// Dropped before it is done, the thread stops and its temporary file goes.
OutputFileWriter::~OutputFileWriter() = default;

double OutputFileWriter::Progress() const
{
    if (m_bDone) {
        return m_error ? 0.0 : 1.0;
    }
    if (!m_pThread || m_totalBytes == 0) {
        return 0.0;
    }
    return std::min(1.0, double(m_pThread->Written()) / double(m_totalBytes));
}

void OutputFileWriter::Cancel()
{
    if (!m_bDone) {
        m_pThread.reset();
        m_bDone = true;
    }
}

void OutputFileWriter::Wait(std::chrono::nanoseconds most) const
{
    if (m_pThread && !m_bDone) {
        m_pThread->Wait(most);
    }
}

bool OutputFileWriter::Step(std::chrono::nanoseconds budget)
{
    m_bWaiting = false;
    if (m_bDone) {
        return true;
    }
    if (!m_bStarted && !Start()) {
        return true;
    }
    int error = 0;
    const FileWriterThread::State state = m_pThread->Poll(&error);
    if (state == FileWriterThread::State::Failed) {
        Fail("", error);
        return true;
    }
    if (state == FileWriterThread::State::Done) {
        m_pThread.reset();
        m_bDone = true;
        return true;
    }
    if (m_phase != Phase::Committing && StoreChanged()) {
        return true;
    }
    if (m_phase == Phase::Reading) {
        const auto deadline = std::chrono::steady_clock::now() + budget;
        auto inTime = [&] { return std::chrono::steady_clock::now() < deadline; };
        bool bRoom = HandOver();
        int failure = 0;
        // The stored lines as the store keeps them, a block at a time: they
        // already end in "\n". Blocks in the spill file go as ranges of it.
        if (bRoom && m_position.line < m_lineCount) {
            m_store.VisitText(m_position, m_lineCount,
                              [&](const OutputStore::TextChunk &chunk, OutputStore::TextPosition next) {
                                  PieceDelay();
                                  if (chunk.InFile()) {
                                      if (!HandOver()) {
                                          bRoom = false;
                                          return false;
                                      }
                                      UniqueFd source(::fcntl(chunk.spillDescriptor, F_DUPFD_CLOEXEC, 0));
                                      if (!source) {
                                          failure = errno;
                                          return false;
                                      }
                                      if (!m_pThread->Copy(source, chunk.spillOffset, chunk.size)) {
                                          bRoom = false;
                                          return false;
                                      }
                                      m_position = next;
                                  } else {
                                      // Copied: the store's blocks change as output arrives.
                                      bRoom = Gather(chunk.bytes);
                                      m_position = next;
                                  }
                                  return bRoom && inTime();
                              });
        }
        if (failure != 0) {
            Fail("", failure);
            return true;
        }
        // Then the open line's start as it was, then the live lines.
        if (bRoom && m_position.line >= m_lineCount && m_openLineTaken < m_openLineBytes) {
            m_store.VisitLinePieces(m_lineCount, m_openLineTaken, [&](std::string_view piece, std::uint64_t offset) {
                if (offset >= m_openLineBytes) {
                    return false;
                }
                PieceDelay();
                const std::string_view text =
                    piece.substr(0, std::size_t(std::min<std::uint64_t>(piece.size(), m_openLineBytes - offset)));
                m_openLineTaken = offset + text.size();
                bRoom = Gather(text);
                return bRoom && inTime();
            });
        }
        if (bRoom && m_position.line >= m_lineCount && m_openLineTaken >= m_openLineBytes) {
            Gather(m_liveText);
            std::string().swap(m_liveText);
            if (HandOver()) {
                m_phase = Phase::Draining;
            }
        }
        m_bWaiting = !bRoom;
    }
    if (m_phase == Phase::Draining) {
        // Every piece is in the file before the store is looked at once
        // more: output dropped meanwhile may have been read as a hole.
        if (!m_pThread->Drained()) {
            m_bWaiting = true;
            return false;
        }
        if (StoreChanged()) {
            return true;
        }
        m_pThread->Commit();
        m_phase = Phase::Committing;
    }
    if (m_phase == Phase::Committing) {
        m_bWaiting = true;
    }
    return false;
}

bool OutputFileWriter::Start()
{
    m_bStarted = true;
    // Saving through a symbolic link replaces the file it points to.
    const std::string path = wixen::files::ThroughLinks(m_shown);
    if (path.empty()) {
        Fail("", errno);
        return false;
    }
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        Fail("it is not a regular file", 0);
        return false;
    }
    // A new file is made as any other (0666 less the umask); one that is
    // replaced keeps its permissions. The folder is synced after the rename:
    // the user asked for this file and expects it to survive a crash.
    const wixen::files::ReplaceOptions options{0666, wixen::files::ModeRule::KeepExisting,
                                               wixen::files::FolderSync::Sync};
    m_pThread = std::make_unique<FileWriterThread>();
    if (!m_pThread->Begin(path, options)) {
        Fail("", errno);
        return false;
    }
    return true;
}

// The lines it counted are gone (a new session) or moved (the oldest
// dropped on a full disk): the save fails rather than write other text.
bool OutputFileWriter::StoreChanged()
{
    if (m_store.IndexShift() != m_indexShift) {
        Fail("the oldest output was dropped while it was being saved (the disk and memory are full)", 0);
        return true;
    }
    if (m_store.Generation() != m_generation) {
        Fail("the output was cleared while it was being saved", 0);
        return true;
    }
    return false;
}

bool OutputFileWriter::HandOver()
{
    return m_chunk.empty() || m_pThread->Write(m_chunk);
}

bool OutputFileWriter::Gather(std::string_view text)
{
    if (m_chunk.empty()) {
        m_chunk.reserve(kChunkBytes + std::min(text.size(), kChunkBytes));
    }
    m_chunk.append(text);
    return m_chunk.size() < kChunkBytes || HandOver();
}

// `what` says why in words when there is no system error to name.
void OutputFileWriter::Fail(const std::string &what, int error)
{
    m_error = "Cannot save the output to " + m_shown + ": " + (error != 0 ? std::strerror(error) : what);
    m_pThread.reset();
    m_bDone = true;
}
