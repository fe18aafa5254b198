#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include <QByteArray>

// A text offered as an X selection, read in parts: each Read appends what
// it makes in about the time it is given, so a text of gigabytes is never
// made whole and never holds the user-interface thread for long.
class SelectionReader
{
public:
    enum class Progress { More, Done, Lost };

    virtual ~SelectionReader() = default;

    // The bytes the whole text takes, as UTF-8.
    virtual std::uint64_t Size() const = 0;
    // Appends the next part to `out` (UTF-8), stopping once `out` holds
    // `limit` bytes (it may go a little past) or the time is up. Lost when
    // the text went away meanwhile (the pane was cleared).
    virtual Progress Read(std::chrono::nanoseconds budget, QByteArray &out, qsizetype limit) = 0;
};

// Opens a reader of the text on offer, one for each request; null when the
// text is gone.
using SelectionSource = std::function<std::unique_ptr<SelectionReader>()>;
