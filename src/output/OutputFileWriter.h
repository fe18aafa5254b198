#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "output/OutputStore.h"
#include "platform/FileReplacement.h"

class TerminalDecoder;

// Saves the pane's text (as shown: every line, "\n" between them) to a
// file, in time-boxed steps, so a gigabyte does not freeze the window. It writes to a temporary file beside the target, flushes it
// to disk and renames it over the target, so the target is either the old
// file or the whole new text, never half of it. It saves the text there was
// when it was made; what arrives while it writes is not included.
class OutputFileWriter
{
public:
    OutputFileWriter(const OutputStore &store, const TerminalDecoder &decoder, std::string path);
    ~OutputFileWriter();
    OutputFileWriter(const OutputFileWriter &) = delete;
    OutputFileWriter &operator=(const OutputFileWriter &) = delete;

    // Writes on for about `budget`; true when done (saved, failed or
    // cancelled).
    bool Step(std::chrono::nanoseconds budget);
    // 0..1
    double Progress() const;
    // A failure: the temporary file is gone, any existing file intact.
    std::optional<std::string> Error() const { return m_error; }
    // Stops and removes the temporary file; the target stays as it was.
    void Cancel();

    // How long every save waits before each piece of text it writes: none
    // in use. A test sets a delay to stand for a slow disk, so that a save
    // is still under way when it cancels it.
    static void SetPieceDelay(std::chrono::microseconds delay);

private:
    bool Start();
    bool Write(std::string_view text);
    bool Finish();
    void Fail(const std::string &what, int error);
    void Discard();

    const OutputStore &m_store;
    std::string m_path;   // the file to replace (a link's target when it is a link)
    std::string m_shown;  // the name in messages: what the user chose
    wixen::files::FileReplacement m_replacement;
    std::uint64_t m_generation = 0;
    std::uint64_t m_indexShift = 0;
    std::uint64_t m_lineCount = 0; // lines of the store to save
    OutputStore::TextPosition m_position; // where the next step goes on
    std::uint64_t m_totalBytes = 0;
    std::uint64_t m_writtenBytes = 0;
    std::uint64_t m_openLineBytes = 0; // of the store's open line, when saving began
    std::string m_liveText;        // the live lines when saving began
    std::optional<std::string> m_error;
    bool m_bStarted = false;
    bool m_bDone = false;
};
