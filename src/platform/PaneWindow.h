#pragma once

#include <cstddef>
#include <vector>

#include "platform/StopSignal.h"

// What a window that shows the child's output offers the reader thread: the
// stand-in for sending the edit control its "append at the end" messages.
// The output pane implements it; the session engine only knows this.
class CPaneWindow
{
public:
    virtual ~CPaneWindow() = default;

    // Appends `text` (zero-terminated, UTF-8 bytes) at the end of the window
    // and scrolls it into view. Callable from any thread; text from one
    // thread arrives in the order it was sent, none is lost. When the
    // window's buffer is full the caller waits for room; it gives up and
    // returns false once `stop` (may be null) is raised, so a stopping
    // reader never hangs on a delivery.
    virtual bool AppendText(const char *text, const StopSignal *stop) = 0;
    // The same for the first `size` bytes of `block` (any bytes, NUL
    // included), taken without a copy where the window can: `block` may
    // come back as another buffer of the same size, for the caller to fill
    // next. On false `block` is as it was.
    virtual bool AppendBlock(std::vector<char> &block, std::size_t size, const StopSignal *stop) = 0;
};
