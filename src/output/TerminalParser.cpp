/*
 * Sorts a stream of terminal bytes into text, control codes and escape sequences and hands each to
 * the performer in the order read. Feed drives it: in the ground state it passes the bytes to
 * FeedText, which returns at the end of the chunk or once an ESC has changed the state; in the
 * other states it takes one byte at a time. Control serves both text and unfinished sequences, so
 * ESC restarts and CAN and SUB abandon in either. All progress is kept in members, so a chunk may
 * end at any byte.
 */
#include "output/TerminalParser.h"

#include <algorithm>

namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kCancel = 0x18;     // CAN: abandons a sequence
constexpr unsigned char kSubstitute = 0x1A; // SUB: likewise
constexpr unsigned char kBell = 0x07;
constexpr std::uint32_t kMaxParameterValue = 65535;

bool IsPrintableAscii(unsigned char byte)
{
    return byte >= 0x20 && byte < 0x7F;
}

} // namespace

void TerminalParser::Reset()
{
    m_utf8.Reset();
    m_state = State::Ground;
}

void TerminalParser::Feed(const char *data, std::size_t size)
{
    const char *p = data;
    const char *end = data + size;
    while (p < end) {
        if (m_state == State::Ground) {
            p = FeedText(p, end);
            continue;
        }
        const auto byte = static_cast<unsigned char>(*p);
        // Escape sequences are ASCII: a byte from 0x80 up ends one and is
        // text again (strings, such as a title, may hold UTF-8).
        if (byte >= 0x80 && m_state != State::String) {
            // The byte is not consumed: p stays where it is, and the next pass gives it to
            // FeedText as the start of a character.
            m_state = State::Ground;
            continue;
        }
        ++p;
        switch (m_state) {
        case State::Escape:
            Escape(byte);
            break;
        case State::EscapeIntermediate:
            // The first byte from 0x30 to 0x7E ends the sequence: "ESC ( B" is dispatched as '('
            // and 'B'. Further intermediates and DEL match neither branch and are dropped.
            if (byte >= 0x30 && byte < 0x7F) {
                m_state = State::Ground;
                m_performer.EscDispatch(m_escapeIntermediate, byte);
            } else if (byte < 0x20) {
                Control(byte);
            }
            break;
        case State::Csi:
            CsiByte(byte);
            break;
        case State::String:
            if (byte == kEscape) {
                m_state = State::StringEscape;
            } else if ((byte == kBell && m_bStringEndsWithBell) || byte == kCancel || byte == kSubstitute) {
                m_state = State::Ground;
            }
            break;
        case State::StringEscape:
            if (byte == '\\') {
                m_state = State::Ground;
            } else {
                // Any other escape ends the string and starts anew.
                m_state = State::Escape;
                // The state is set beforehand because Escape leaves it alone for DEL and for most
                // controls, after which the next byte must still be read as the one after ESC.
                Escape(byte);
            }
            break;
        case State::Ground:
            break;
        }
    }
}

// Text up to the next escape sequence: whole lines of plain ASCII go on
// together, other runs of plain ASCII whole, other bytes one character at
// a time.
const char *TerminalParser::FeedText(const char *p, const char *end)
{
    while (p < end && m_state == State::Ground) {
        // Runs bypass the decoder, so they are taken only when it holds no half-read character;
        // otherwise that character would be overtaken.
        if (!m_utf8.Pending()) {
            const char *runEnd = p;
            const char *linesEnd = p;
            while (runEnd < end) {
                const auto byte = static_cast<unsigned char>(*runEnd);
                if (IsPrintableAscii(byte)) {
                    ++runEnd;
                } else if (byte == '\n') {
                    // For "ab\ncd" linesEnd stops after the newline while runEnd goes on to the
                    // end: "ab\n" goes out as lines, and the next pass prints "cd".
                    linesEnd = ++runEnd;
                } else if (byte == '\r' && runEnd + 1 < end && runEnd[1] == '\n') {
                    // A "\r" that is the chunk's last byte does not get here: it goes out through
                    // Control, and a "\n" opening the next chunk is then a line of its own.
                    runEnd += 2;
                    linesEnd = runEnd;
                } else {
                    break;
                }
            }
            if (linesEnd > p) {
                m_performer.PrintLines(std::string_view(p, std::size_t(linesEnd - p)));
                p = linesEnd;
                continue;
            }
            if (runEnd > p) {
                m_performer.Print(std::string_view(p, std::size_t(runEnd - p)));
                p = runEnd;
                continue;
            }
        }
        bool bAgain = false;
        // With bAgain set the byte stays unread and comes round again, after the code returned for
        // this call has been carried out.
        const char32_t code = m_utf8.Feed(static_cast<unsigned char>(*p), bAgain);
        if (!bAgain) {
            ++p;
        }
        if (code == Utf8Decoder::kNone) {
            continue;
        }
        if (code < 0x20 || code == 0x7F) {
            Control(static_cast<unsigned char>(code));
        } else if (code >= 0x80 && code < 0xA0) {
            // C1 controls are consumed like the unknown C0 ones.
        } else {
            m_performer.PrintCharacter(code);
        }
    }
    return p;
}

void TerminalParser::Control(unsigned char code)
{
    switch (code) {
    case kEscape:
        m_state = State::Escape;
        break;
    case kCancel:
    case kSubstitute:
        m_state = State::Ground;
        break;
    default:
        m_performer.Execute(code);
        break;
    }
}

void TerminalParser::Escape(unsigned char byte)
{
    switch (byte) {
    case '[':
        // Only slot 0 needs clearing: CsiByte clears each further slot when a separator opens it,
        // so old values past count do no harm.
        m_state = State::Csi;
        m_csi.parameters[0] = 0;
        m_csi.subParameter[0] = false;
        m_csi.count = 0;
        m_csi.privateMarker = 0;
        m_csi.intermediate = 0;
        m_bCsiIgnored = false;
        return;
    case ']':
        m_state = State::String;
        m_bStringEndsWithBell = true;
        return;
    case 'P': // DCS
    case 'X': // SOS
    case '^': // PM
    case '_': // APC
        m_state = State::String;
        m_bStringEndsWithBell = false;
        return;
    default:
        break;
    }
    if (byte >= 0x20 && byte < 0x30) {
        m_state = State::EscapeIntermediate;
        m_escapeIntermediate = byte;
    } else if (byte >= 0x30 && byte < 0x7F) {
        m_state = State::Ground;
        m_performer.EscDispatch(0, byte);
    } else if (byte < 0x20) {
        Control(byte); // ESC stays ESC; CAN and SUB abandon it
    }
}

// Collects one control sequence: "ESC [ 38;5m" ends as parameters 38 and 5, count 2, final 'm'. A
// sequence marked as ignored is still read to its final byte, or the rest of it would show up as
// text.
void TerminalParser::CsiByte(unsigned char byte)
{
    CsiSequence &csi = m_csi;
    if (byte >= '0' && byte <= '9') {
        if (csi.intermediate != 0) {
            m_bCsiIgnored = true; // a parameter after an intermediate
            return;
        }
        if (csi.count == 0) {
            csi.count = 1;
        }
        std::uint32_t &value = csi.parameters[csi.count - 1];
        // Clamping at each digit keeps the sum in range: at most 65535 * 10 + 9 = 655359, far
        // below the 32-bit limit, however many digits come.
        value = std::min(kMaxParameterValue, value * 10 + (byte - '0'));
    } else if (byte == ';' || byte == ':') {
        if (csi.intermediate != 0) {
            m_bCsiIgnored = true;
            return;
        }
        if (csi.count == 0) {
            // A separator with nothing before it stands for an empty first parameter: "ESC [ ;5H"
            // gives 0 and 5.
            csi.count = 1;
        }
        if (csi.count == CsiSequence::kMaxParameters) {
            m_bCsiIgnored = true;
            return;
        }
        csi.parameters[csi.count] = 0;
        csi.subParameter[csi.count] = byte == ':';
        ++csi.count;
    } else if (byte >= 0x3C && byte <= 0x3F) {
        // A private marker belongs before the parameters.
        if (csi.count == 0 && csi.privateMarker == 0 && csi.intermediate == 0) {
            csi.privateMarker = byte;
        } else {
            m_bCsiIgnored = true;
        }
    } else if (byte >= 0x20 && byte < 0x30) {
        if (csi.intermediate == 0) {
            csi.intermediate = byte;
        }
    } else if (byte >= 0x40 && byte < 0x7F) {
        m_state = State::Ground;
        if (!m_bCsiIgnored) {
            if (csi.count == 0) {
                csi.count = 1;
                csi.parameters[0] = 0;
                csi.subParameter[0] = false;
            }
            csi.final = byte;
            m_performer.CsiDispatch(csi);
        }
    } else if (byte < 0x20) {
        Control(byte); // carried out in the middle, as terminals do
    }
}
