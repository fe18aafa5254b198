#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

// Tells input that waits for its program from input on its way: every
// command passes through the session's input queue for an instant, so only
// input queued for a while, without the queue once running empty, counts as
// waiting. Without this the status bar would flash at every command.
class InputWaitWatch
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kPatience{250};

    // Takes the queue's size at `now`; true when input has been queued since
    // kPatience or longer.
    bool IsWaiting(std::size_t queuedBytes, Clock::time_point now);

private:
    // When the queue was last seen going from empty to not empty.
    std::optional<Clock::time_point> m_queuedSince;
};
