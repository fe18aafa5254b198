#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "output/OutputStore.h"

class FileWriterThread;
class TerminalDecoder;

// Saves the pane's text (as shown: every line, "\n" between them) to a
// file, so that a gigabyte does not freeze the window. The store is read on
// the caller's thread in time-boxed steps (it is not thread-safe); the
// writing and the flush run on a FileWriterThread. Blocks in memory are
// handed over as copies, blocks in the spill file as ranges of it, which the
// kernel copies without reading them into this process. It writes to a
// temporary file beside the target, flushes it to disk and renames it over
// the target, so the target is either the old file or the whole new text,
// never half of it. It saves the text there was when it was made; what
// arrives while it writes is not included.
class OutputFileWriter
{
public:
    OutputFileWriter(const OutputStore &store, const TerminalDecoder &decoder, std::string path);
    ~OutputFileWriter();
    OutputFileWriter(const OutputFileWriter &) = delete;
    OutputFileWriter &operator=(const OutputFileWriter &) = delete;

    // Reads on for about `budget`, handing the text to the writer's thread
    // as fast as it takes it; true when done (saved, failed or cancelled).
    // It never waits for the disk.
    bool Step(std::chrono::nanoseconds budget);
    // Whether the last step stopped because the writer's thread has enough
    // to do: the next step may as well come a little later.
    bool Waiting() const { return m_bWaiting; }
    // Waits at most `most` for the writer's thread to get on: for a caller
    // with nothing else to do between steps.
    void Wait(std::chrono::nanoseconds most) const;
    // 0..1, of what is in the file.
    double Progress() const;
    // A failure: the temporary file is gone, any existing file intact.
    std::optional<std::string> Error() const { return m_error; }
    // Stops and drops the temporary file; the target stays as it was.
    void Cancel();

    // How long every save waits before each piece of text it hands over:
    // none in use. A test sets a delay to stand for a slow save, so that a
    // save is still under way when it cancels it.
    static void SetPieceDelay(std::chrono::microseconds delay);

private:
    enum class Phase { Reading, Draining, Committing };

    bool Start();
    bool StoreChanged();
    // Hands the gathered bytes over; false while the thread has no room.
    bool HandOver();
    // Gathers `text`, handing it over in chunks; false when the thread has
    // no room for the chunk that is full (the text is gathered anyway).
    bool Gather(std::string_view text);
    void Fail(const std::string &what, int error);

    const OutputStore &m_store;
    std::string m_shown;  // the name in messages: what the user chose
    std::unique_ptr<FileWriterThread> m_pThread;
    std::uint64_t m_generation = 0;
    std::uint64_t m_indexShift = 0;
    std::uint64_t m_lineCount = 0; // lines of the store to save
    OutputStore::TextPosition m_position; // where the next step goes on
    std::uint64_t m_openLineBytes = 0; // of the store's open line, when saving began
    std::uint64_t m_openLineTaken = 0; // of those, gathered so far
    std::string m_liveText;        // the live lines when saving began
    std::string m_chunk;           // bytes gathered for the thread
    std::uint64_t m_totalBytes = 0;
    Phase m_phase = Phase::Reading;
    std::optional<std::string> m_error;
    bool m_bStarted = false;
    bool m_bDone = false;
    bool m_bWaiting = false;
};
