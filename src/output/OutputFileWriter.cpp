#include "output/OutputFileWriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/stat.h>

#include "output/OutputStore.h"
#include "output/TerminalDecoder.h"
#include "platform/FileReplacement.h"

namespace {

std::atomic<std::chrono::microseconds::rep> g_pieceDelay{0};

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
    if (m_store.IndexShift() != m_indexShift) {
        Fail("the oldest output was dropped while it was being saved (the disk and memory are full)", 0);
        return true;
    }
    if (m_store.Generation() != m_generation) {
        Fail("the output was cleared while it was being saved", 0);
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + budget;
    // The stored lines go to the file as the store keeps them, a block at a
    // time: they already end in "\n".
    bool bFailed = false;
    m_store.VisitText(m_position, m_lineCount, [&](std::string_view chunk, OutputStore::TextPosition next) {
        if (!Write(chunk)) {
            bFailed = true;
            return false;
        }
        m_position = next;
        return std::chrono::steady_clock::now() < deadline;
    });
    if (bFailed) {
        return true;
    }
    if (m_position.line < m_lineCount) {
        return false;
    }
    // The open line's start as it was, then the live lines.
    bool bWritten = true;
    m_store.VisitLinePieces(m_lineCount, 0, [&](std::string_view piece, std::uint64_t offset) {
        if (offset >= m_openLineBytes) {
            return false;
        }
        bWritten = Write(piece.substr(0, std::size_t(std::min<std::uint64_t>(piece.size(), m_openLineBytes - offset))));
        return bWritten;
    });
    if (bWritten && Write(m_liveText)) {
        Finish();
    }
    return true;
}

bool OutputFileWriter::Start()
{
    m_bStarted = true;
    // Saving through a symbolic link replaces the file it points to.
    m_path = wixen::files::ThroughLinks(m_shown);
    if (m_path.empty()) {
        Fail("", errno);
        return false;
    }
    struct stat existing {};
    const bool bExists = ::stat(m_path.c_str(), &existing) == 0;
    if (bExists && !S_ISREG(existing.st_mode)) {
        Fail("it is not a regular file", 0);
        return false;
    }
    // A new file is made as any other (0666 less the umask); one that is
    // replaced keeps its permissions. The folder is synced after the rename:
    // the user asked for this file and expects it to survive a crash.
    const wixen::files::ReplaceOptions options{0666, wixen::files::ModeRule::KeepExisting,
                                               wixen::files::FolderSync::Sync};
    if (!m_replacement.Begin(m_path, options)) {
        Fail("", errno);
        return false;
    }
    return true;
}

bool OutputFileWriter::Write(std::string_view text)
{
    if (const auto delay = g_pieceDelay.load(); delay > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
    }
    if (!m_replacement.Write(text)) {
        Fail("", errno);
        return false;
    }
    m_writtenBytes += text.size();
    return true;
}

bool OutputFileWriter::Finish()
{
    if (!m_replacement.Commit()) {
        Fail("", errno);
        return false;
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
    m_replacement.Discard();
}
