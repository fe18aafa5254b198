#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class TerminalGrid;

// Feeds a full-screen program's bytes to its grid on a thread of its own, so
// that the library's parsing (the costly part of a flood) never holds up the
// user-interface thread, which only hands the bytes over and paints.
//
// At most kMaxUnparsed bytes wait unparsed: Feed waits for room beyond that,
// so a flood is held back in the terminal instead of piling up here, and a
// key's echo is never queued behind more than that much work. After each
// batch `parsed` runs on the worker's thread (to wake the painter).
//
// A few bytes that find the worker idle (a key's echo, a status line) are
// parsed at once on the feeding thread instead: handing them over and
// back would cost two thread wake-ups, more than the parsing.
class TerminalGridWorker
{
public:
    static constexpr std::size_t kMaxUnparsed = 32 * 1024;
    static constexpr std::size_t kMaxParsedAtOnce = 4096;

    TerminalGridWorker(TerminalGrid &grid, std::function<void()> parsed);
    ~TerminalGridWorker();
    TerminalGridWorker(const TerminalGridWorker &) = delete;
    TerminalGridWorker &operator=(const TerminalGridWorker &) = delete;

    // One thread feeds. True when the bytes were parsed on it, before the
    // return (`parsed` is not called for them).
    bool Feed(const char *data, std::size_t size);
    // Returns once everything fed so far is in the grid.
    void Flush();
    // Drops what is not parsed yet; returns once no batch is being parsed.
    void Discard();

private:
    void Run();
    std::size_t Unparsed() const { return m_pending.size() + m_batchLeft; }

    TerminalGrid &m_grid;
    const std::function<void()> m_parsed;
    std::mutex m_mutex;
    std::condition_variable m_work;  // bytes came, or the worker is to stop
    std::condition_variable m_room;  // unparsed bytes went below half the cap, or all were parsed
    std::string m_pending;           // fed, not taken by the worker yet
    std::size_t m_batchLeft = 0;     // the bytes of the batch being parsed not parsed yet
    bool m_bParsing = false;         // a batch is being parsed
    bool m_bDropBatch = false;       // Discard: the batch's remainder is not to be parsed
    bool m_bWaiting = false;         // a Feed or Flush waits for m_room
    bool m_bStop = false;
    std::thread m_thread;
};
