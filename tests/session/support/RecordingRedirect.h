#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/support/ChildTesting.h"
#include "session/CChildRedirect.h"

// What a sink received, in order, and on which thread.
struct SinkText {
    enum class Kind { Out, Error };
    Kind kind;
    std::string text;
    bool onReader; // delivered by the session's reader thread
};

// A session engine whose sink records every text, and which tells when the
// reader has run its own Close (which ends the session unless the owner is
// already ending it). The waits give up after a
// generous bound so that a fault fails the test instead of hanging it.
class RecordingRedirect : public CChildRedirect
{
public:
    explicit RecordingRedirect(DWORD stopBoundMs = 5000) : CChildRedirect(stopBoundMs) { }
    ~RecordingRedirect() override;

    void WriteStdOut(const char *text) override;
    void WriteStdError(const char *text) override;
    void Close() override;

    // Forgets what was received and whether the reader closed.
    void Forget();
    // Everything received so far.
    std::vector<SinkText> Texts() const;
    // All standard-output text so far, joined.
    std::string Output() const;
    // Waits until the joined output contains `part`; false on giving up.
    bool WaitForOutput(const std::string &part);
    // Waits until the reader has run its own Close.
    bool WaitForReaderClose();
    // Whether the reader has run its own Close, without waiting.
    bool ReaderClosed() const;

    // Whether the engine holds nothing of a session any more.
    bool AllReleased() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SinkText> m_texts;
    bool m_bReaderClosed = false;
    // The reader is inside its own Close: its session may already be
    // released while it still records here, so destruction waits for it.
    bool m_bReaderClosing = false;
};

