#pragma once

#include <cstddef>
#include <cstdint>

#include "output/CursorLine.h"
#include "output/StyledLine.h"
#include "output/Utf8Decoder.h"

class OutputStore;

// Turns what programs write for a terminal into lines with styles: SGR
// colours and attributes, "\r" back to the line's start, "\b", tabs every 8
// columns and erase in line (ESC [ K) are carried out; every other escape
// sequence (CSI, OSC, DCS and the other strings, charset selections) and
// every other control character is consumed. "\r\n" and "\n" end a line.
// Text is UTF-8; bytes that are not show as U+FFFD. State is kept between
// chunks, so a sequence split anywhere decodes as if it came whole.
class TerminalDecoder
{
public:
    // A line without a line end is handed to the store once it holds this
    // many bytes, so the open line stays bounded.
    static constexpr std::size_t kOpenLineLimit = 64 * 1024;

    explicit TerminalDecoder(OutputStore &store);

    // Completed lines go to the store, in order.
    void Feed(const char *data, std::size_t size);
    // The line the cursor is on, not yet ended (shown last).
    const StyledLine &OpenLine() const { return m_line.Line(); }
    // A new session: empty open line, default style, ground state.
    void Reset();

private:
    enum class State : std::uint8_t {
        Ground,
        Escape,             // after ESC
        EscapeIntermediate, // ESC followed by 0x20-0x2F (charset selections and the like)
        Csi,                // ESC [
        String,             // OSC, DCS, SOS, PM, APC: consumed up to their end
        StringEscape,       // ESC inside a string: "\" ends it
    };

    const char *FeedText(const char *data, const char *end);
    void Control(char32_t code);
    void Escape(unsigned char byte);
    void CsiByte(unsigned char byte);
    void CsiFinal(unsigned char final);
    void Sgr();
    void EraseInLine();
    void EndLine();
    void LimitOpenLine();

    OutputStore &m_store;
    CursorLine m_line;
    Utf8Decoder m_utf8;
    TextStyle m_style;
    State m_state = State::Ground;
    bool m_bStringEndsWithBell = false; // OSC may also end with BEL

    // The CSI being read: parameters separated by ";" (sub-parameters by
    // ":"), a private marker ("?" and the like) or intermediates make it
    // one that is only consumed.
    static constexpr std::size_t kMaxParameters = 32;
    std::uint32_t m_parameters[kMaxParameters] = {};
    bool m_subParameter[kMaxParameters] = {}; // parameter i followed a ":"
    std::size_t m_parameterCount = 0;
    bool m_bCsiIgnored = false;
};
