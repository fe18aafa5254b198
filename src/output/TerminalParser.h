#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "output/Utf8Decoder.h"

// A control sequence as read: "ESC [", an optional private marker ("?", ">",
// "=", "<"), parameters separated by ";" (sub-parameters by ":"),
// intermediates (0x20-0x2F) and the final byte.
struct CsiSequence
{
    static constexpr std::size_t kMaxParameters = 32;

    std::uint32_t parameters[kMaxParameters] = {};
    bool subParameter[kMaxParameters] = {}; // parameter i followed a ":"
    std::size_t count = 0;                  // at least 1 when dispatched
    unsigned char privateMarker = 0;
    unsigned char intermediate = 0;         // the first intermediate, if any
    unsigned char final = 0;

    // Parameter i, or `fallback` when it is missing or 0 (as for counts and
    // positions, where 0 means 1).
    std::uint32_t CountAt(std::size_t i, std::uint32_t fallback = 1) const
    {
        return i < count && parameters[i] != 0 ? parameters[i] : fallback;
    }
};

// What the parser finds, handed on in order. Text comes as whole lines of
// printable ASCII, runs of it, or single characters (invalid UTF-8 as U+FFFD); C1
// controls and the contents of strings (OSC, DCS and the others) are
// consumed by the parser itself.
class TerminalPerformer
{
public:
    virtual void Print(std::string_view asciiRun) = 0;
    // Whole lines of printable ASCII, each ended by "\n" or "\r\n": what
    // most output is, in one call.
    virtual void PrintLines(std::string_view asciiLines) = 0;
    virtual void PrintCharacter(char32_t code) = 0;
    // A C0 control other than ESC, CAN and SUB, or DEL.
    virtual void Execute(char32_t control) = 0;
    virtual void CsiDispatch(const CsiSequence &sequence) = 0;
    // ESC, at most one intermediate (0 when none), the final byte.
    virtual void EscDispatch(unsigned char intermediate, unsigned char final) = 0;

protected:
    ~TerminalPerformer() = default;
};

// The byte-level state machine of a terminal (after the DEC VT500 parser,
// as alacritty's vte and libvterm read it): it decides only what the bytes
// are and hands each finding to its performer, which decides what they do.
// State is kept between chunks, so a sequence split anywhere reads as if it
// came whole.
class TerminalParser
{
public:
    explicit TerminalParser(TerminalPerformer &performer) : m_performer(performer) { }

    void Feed(const char *data, std::size_t size);
    // The ground state, no character half read.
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
    void Control(unsigned char code);
    void Escape(unsigned char byte);
    void CsiByte(unsigned char byte);

    TerminalPerformer &m_performer;
    Utf8Decoder m_utf8;
    State m_state = State::Ground;
    bool m_bStringEndsWithBell = false; // OSC may also end with BEL
    unsigned char m_escapeIntermediate = 0;
    bool m_bCsiIgnored = false;         // too many parameters: consumed only
    CsiSequence m_csi;
};
