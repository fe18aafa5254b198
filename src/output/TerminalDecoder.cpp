#include "output/TerminalDecoder.h"

#include "output/OutputStore.h"
#include "output/Utf8Encoding.h"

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

// The length of the "\n" or "\r\n" at `p`, 0 when there is none (or not yet
// all of it).
std::size_t LineEndAt(const char *p, const char *end)
{
    if (p < end && *p == '\n') {
        return 1;
    }
    if (end - p >= 2 && p[0] == '\r' && p[1] == '\n') {
        return 2;
    }
    return 0;
}

} // namespace

TerminalDecoder::TerminalDecoder(OutputStore &store) : m_store(store) { }

void TerminalDecoder::Reset()
{
    m_line.Clear();
    m_utf8.Reset();
    m_style = TextStyle{};
    m_state = State::Ground;
}

void TerminalDecoder::Feed(const char *data, std::size_t size)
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
            m_state = State::Ground;
            continue;
        }
        ++p;
        switch (m_state) {
        case State::Escape:
            Escape(byte);
            break;
        case State::EscapeIntermediate:
            if (byte >= 0x30 && byte < 0x7F) {
                m_state = State::Ground;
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
                Escape(byte);
            }
            break;
        case State::Ground:
            break;
        }
    }
}

// Text up to the next escape sequence: runs of plain ASCII go to the line
// whole; other bytes one character at a time.
const char *TerminalDecoder::FeedText(const char *p, const char *end)
{
    while (p < end && m_state == State::Ground) {
        if (!m_utf8.Pending() && IsPrintableAscii(static_cast<unsigned char>(*p))) {
            const char *runEnd = p;
            std::size_t room = kOpenLineLimit;
            if (m_line.CursorAtEnd()) {
                room = kOpenLineLimit - std::min(kOpenLineLimit - 1, m_line.Line().text.size());
            }
            const char *limit = end - p > std::ptrdiff_t(room) ? p + room : end;
            while (runEnd < limit && IsPrintableAscii(static_cast<unsigned char>(*runEnd))) {
                ++runEnd;
            }
            // The common case: a whole plain line goes to the store as it is.
            if (m_line.Empty() && m_style.IsDefault()) {
                const std::size_t lineEnd = LineEndAt(runEnd, end);
                if (lineEnd > 0) {
                    m_store.AppendPlainLine(std::string_view(p, std::size_t(runEnd - p)));
                    p = runEnd + lineEnd;
                    continue;
                }
            }
            m_line.Write(std::string_view(p, std::size_t(runEnd - p)), std::size_t(runEnd - p), m_style);
            LimitOpenLine();
            p = runEnd;
            continue;
        }
        bool bAgain = false;
        const char32_t code = m_utf8.Feed(static_cast<unsigned char>(*p), bAgain);
        if (!bAgain) {
            ++p;
        }
        if (code == Utf8Decoder::kNone) {
            continue;
        }
        if (code < 0x20 || code == 0x7F) {
            Control(code);
        } else if (code >= 0x80 && code < 0xA0) {
            // C1 controls are consumed like the C0 ones.
        } else {
            char bytes[4];
            m_line.Write(std::string_view(bytes, EncodeUtf8(code, bytes)), 1, m_style);
            LimitOpenLine();
        }
    }
    return p;
}

void TerminalDecoder::Control(char32_t code)
{
    switch (code) {
    case '\n':
        EndLine();
        break;
    case '\r':
        m_line.CarriageReturn();
        break;
    case '\b':
        m_line.Backspace();
        break;
    case '\t':
        m_line.Tab();
        LimitOpenLine();
        break;
    case kEscape:
        m_state = State::Escape;
        break;
    case kCancel:
    case kSubstitute:
        m_state = State::Ground;
        break;
    default:
        break; // NUL, BEL and the rest show nothing
    }
}

void TerminalDecoder::Escape(unsigned char byte)
{
    switch (byte) {
    case '[':
        m_state = State::Csi;
        m_parameters[0] = 0;
        m_subParameter[0] = false;
        m_parameterCount = 0;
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
    } else if (byte >= 0x30 && byte < 0x7F) {
        m_state = State::Ground;
    } else if (byte < 0x20) {
        Control(byte); // ESC stays ESC; CAN and SUB abandon it
    }
}

void TerminalDecoder::CsiByte(unsigned char byte)
{
    if (byte >= '0' && byte <= '9') {
        if (m_parameterCount == 0) {
            m_parameterCount = 1;
        }
        std::uint32_t &value = m_parameters[m_parameterCount - 1];
        value = std::min(kMaxParameterValue, value * 10 + (byte - '0'));
    } else if (byte == ';' || byte == ':') {
        if (m_parameterCount == 0) {
            m_parameterCount = 1;
        }
        if (m_parameterCount == kMaxParameters) {
            m_bCsiIgnored = true;
            return;
        }
        m_parameters[m_parameterCount] = 0;
        m_subParameter[m_parameterCount] = byte == ':';
        ++m_parameterCount;
    } else if (byte >= 0x3C && byte <= 0x3F) {
        // A private marker ("?25h" and the like): none of ours.
        m_bCsiIgnored = true;
    } else if (byte >= 0x20 && byte < 0x30) {
        m_bCsiIgnored = true; // intermediates: none of ours either
    } else if (byte >= 0x40 && byte < 0x7F) {
        m_state = State::Ground;
        if (!m_bCsiIgnored) {
            CsiFinal(byte);
        }
    } else if (byte < 0x20) {
        Control(byte); // carried out in the middle, as terminals do
    }
}

void TerminalDecoder::CsiFinal(unsigned char final)
{
    if (m_parameterCount == 0) {
        m_parameterCount = 1;
        m_parameters[0] = 0;
        m_subParameter[0] = false;
    }
    if (final == 'm') {
        Sgr();
    } else if (final == 'K') {
        EraseInLine();
    }
}

void TerminalDecoder::EraseInLine()
{
    switch (m_parameters[0]) {
    case 0:
        m_line.EraseToEnd();
        break;
    case 1:
        m_line.EraseToStart();
        break;
    case 2:
        m_line.EraseAll();
        break;
    default:
        break;
    }
}

void TerminalDecoder::Sgr()
{
    const std::size_t count = m_parameterCount;
    std::size_t i = 0;
    // The parameters after i that are its sub-parameters (":" form).
    auto subCount = [&](std::size_t at) {
        std::size_t n = 0;
        while (at + 1 + n < count && m_subParameter[at + 1 + n]) {
            ++n;
        }
        return n;
    };
    // 38 and 48: "5;n" or "2;r;g;b", or the same with ":" (where "2" may be
    // followed by a colour space before r:g:b). Returns how many parameters
    // after `at` it took.
    auto extendedColor = [&](std::size_t at, TextColor &color) -> std::size_t {
        const std::size_t subs = subCount(at);
        const bool bColon = subs > 0;
        const std::size_t available = bColon ? subs : count - at - 1;
        if (available == 0) {
            return bColon ? subs : 0;
        }
        const std::uint32_t mode = m_parameters[at + 1];
        if (mode == 5 && available >= 2) {
            if (m_parameters[at + 2] <= 255) {
                color = {TextColor::Kind::Indexed, m_parameters[at + 2]};
            }
            return bColon ? subs : 2;
        }
        if (mode == 2) {
            const std::size_t first = bColon && subs >= 5 ? at + 3 : at + 2;
            if (available >= 4) {
                const std::uint32_t r = m_parameters[first];
                const std::uint32_t g = m_parameters[first + 1];
                const std::uint32_t b = m_parameters[first + 2];
                if (r <= 255 && g <= 255 && b <= 255) {
                    color = {TextColor::Kind::Rgb, (r << 16) | (g << 8) | b};
                }
            }
            return bColon ? subs : std::min<std::size_t>(4, available);
        }
        return bColon ? subs : 1;
    };

    while (i < count) {
        const std::uint32_t code = m_parameters[i];
        std::size_t taken = subCount(i);
        if (code == 0) {
            m_style = TextStyle{};
        } else if (code == 1) {
            m_style.flags |= TextStyle::Bold;
        } else if (code == 3) {
            m_style.flags |= TextStyle::Italic;
        } else if (code == 4) {
            // "4:0" is no underline; "4:1" to "4:5" are kinds of it.
            if (taken > 0 && m_parameters[i + 1] == 0) {
                m_style.flags &= std::uint8_t(~TextStyle::Underline);
            } else {
                m_style.flags |= TextStyle::Underline;
            }
        } else if (code == 7) {
            m_style.flags |= TextStyle::Inverse;
        } else if (code == 22) {
            m_style.flags &= std::uint8_t(~TextStyle::Bold);
        } else if (code == 23) {
            m_style.flags &= std::uint8_t(~TextStyle::Italic);
        } else if (code == 24) {
            m_style.flags &= std::uint8_t(~TextStyle::Underline);
        } else if (code == 27) {
            m_style.flags &= std::uint8_t(~TextStyle::Inverse);
        } else if (code >= 30 && code <= 37) {
            m_style.foreground = {TextColor::Kind::Indexed, code - 30};
        } else if (code == 38) {
            taken = extendedColor(i, m_style.foreground);
        } else if (code == 39) {
            m_style.foreground = TextColor{};
        } else if (code >= 40 && code <= 47) {
            m_style.background = {TextColor::Kind::Indexed, code - 40};
        } else if (code == 48) {
            taken = extendedColor(i, m_style.background);
        } else if (code == 49) {
            m_style.background = TextColor{};
        } else if (code >= 90 && code <= 97) {
            m_style.foreground = {TextColor::Kind::Indexed, code - 90 + 8};
        } else if (code >= 100 && code <= 107) {
            m_style.background = {TextColor::Kind::Indexed, code - 100 + 8};
        }
        i += 1 + taken;
    }
}

void TerminalDecoder::EndLine()
{
    m_store.AppendLine(m_line.Line());
    m_line.Clear();
}

// A line that grows without a line end goes to the store once it is long,
// so memory stays bounded; what follows starts a new line. Tabs count too,
// by the blanks they would add.
void TerminalDecoder::LimitOpenLine()
{
    if (m_line.CursorAtEnd() && m_line.Line().text.size() + m_line.Padding() >= kOpenLineLimit) {
        EndLine();
    }
}
