/*
 * Splits a terminal's output between the normal and the alternate screen by watching for private
 * mode sequences that switch them. Feed runs a small state machine over each chunk, Finish decides
 * what a complete sequence does, and Emit hands bytes to the receiver for the current screen. A
 * sequence cut off by the end of a chunk waits in m_held, so its bytes go out later but still in
 * order. Modes set on the normal screen are remembered along the way, and NormalScreenModes writes
 * them out again as sequences.
 */
#include "output/ScreenSwitch.h"

#include <cstring>
#include <iterator>

namespace {

constexpr unsigned char kEscape = 0x1B;
// Parameters beyond this are no screen switch; the cap keeps them from overflowing.
constexpr std::uint32_t kParameterCap = 100000;

bool IsSwitchParameter(std::uint32_t parameter)
{
    return parameter == 1049 || parameter == 1047 || parameter == 47;
}

// The private modes that are the terminal's, not a screen's: how keys,
// pastes and the mouse are sent.
constexpr std::uint32_t kKeptModes[] = {1, 2004, 1000, 1002, 1003, 1006};

// The bit is the mode's place in kKeptModes, which NormalScreenModes relies on to turn bits back
// into numbers: 2004 is at place 1 and gives 2. The result has room for eight modes.
std::uint8_t KeptModeBit(std::uint32_t parameter)
{
    for (std::size_t i = 0; i < std::size(kKeptModes); ++i) {
        if (kKeptModes[i] == parameter) {
            return std::uint8_t(1u << i);
        }
    }
    return 0;
}

} // namespace

void ScreenSwitch::Emit(const char *data, std::size_t size)
{
    if (size == 0) {
        return;
    }
    if (m_screen == Screen::Normal) {
        m_receiver.OnNormalBytes(data, size);
    } else {
        m_receiver.OnAlternateBytes(data, size);
    }
}

// Gives up on the sequence being read and treats it as ordinary output. Only the bytes held from
// earlier chunks are emitted here; those in the current chunk are still in Feed's pending run and
// follow with it.
void ScreenSwitch::Abandon()
{
    m_state = State::Ground;
    if (!m_held.empty()) {
        Emit(m_held.data(), m_held.size());
        m_held.clear();
    }
}

ScreenSwitch::Switch ScreenSwitch::Finish(unsigned char final)
{
    // The last parameter has no ";" after it, so it is taken into account here rather than in
    // Feed.
    if (IsSwitchParameter(m_parameter)) {
        m_bSwitchParameter = true;
    }
    m_sequenceModes |= KeptModeBit(m_parameter);
    // m_screen is still the screen before the switch, so modes in the sequence that enters the
    // alternate screen count for the normal one, and those in the sequence that leaves it do not.
    if (m_screen == Screen::Normal) {
        m_normalModes = final == 'h' ? (m_normalModes | m_sequenceModes) : (m_normalModes & ~m_sequenceModes);
    }
    if (!m_bSwitchParameter) {
        return Switch::None;
    }
    if (final == 'h' && m_screen == Screen::Normal) {
        return Switch::Enter;
    }
    if (final == 'l' && m_screen == Screen::Alternate) {
        return Switch::Leave;
    }
    // Entering the alternate screen twice, or leaving it while on the normal one, is no change;
    // Feed then passes the sequence on as output.
    return Switch::None;
}

// State carries over between calls, so chunks may be cut anywhere. On the normal screen,
// "ab\x1b[?10" emits "ab" and holds the rest; "49hcd" then completes the switch, and the whole
// sequence and "cd" go to the alternate screen.
void ScreenSwitch::Feed(const char *data, std::size_t size)
{
    // [runStart, i) is ordinary output not yet handed on; a sequence being
    // read started at sequenceStart in this chunk, or before it (m_held).
    std::size_t runStart = 0;
    std::size_t sequenceStart = 0;
    std::size_t i = 0;
    while (i < size) {
        const unsigned char byte = static_cast<unsigned char>(data[i]);
        switch (m_state) {
        case State::Ground: {
            const void *escape = std::memchr(data + i, kEscape, size - i);
            if (escape == nullptr) {
                i = size;
                continue;
            }
            i = std::size_t(static_cast<const char *>(escape) - data);
            sequenceStart = i;
            m_state = State::Escape;
            m_length = 1;
            ++i;
            continue;
        }
        case State::Escape:
            if (byte != '[') {
                Abandon();
                continue; // the byte is looked at again as ordinary output
            }
            m_state = State::Csi;
            break;
        case State::Csi:
            if (byte != '?') {
                Abandon();
                continue;
            }
            m_state = State::Private;
            m_parameter = 0;
            m_bSwitchParameter = false;
            m_sequenceModes = 0;
            break;
        case State::Private:
            if (byte >= '0' && byte <= '9') {
                // After 99999 another 9 gives 999999, and the next digit brings it back to the
                // cap, which matches no mode.
                m_parameter = m_parameter >= kParameterCap ? kParameterCap : m_parameter * 10 + (byte - '0');
                break;
            }
            if (byte == ';') {
                m_bSwitchParameter = m_bSwitchParameter || IsSwitchParameter(m_parameter);
                m_sequenceModes |= KeptModeBit(m_parameter);
                m_parameter = 0;
                break;
            }
            if (byte == 'h' || byte == 'l') {
                const Switch change = Finish(byte);
                if (change == Switch::None) {
                    // The final byte belongs to the sequence, so it is stepped over; the whole
                    // sequence stays in the pending run.
                    Abandon();
                    ++i;
                    continue;
                }
                // What came before the sequence belongs to the screen being left.
                if (m_held.empty()) {
                    Emit(data + runStart, sequenceStart - runStart);
                }
                m_state = State::Ground;
                m_screen = change == Switch::Enter ? Screen::Alternate : Screen::Normal;
                m_receiver.OnScreenChanged(m_screen);
                // The entering sequence is passed to the alternate screen, after the receiver has
                // been told of the change. A leaving one is dropped and reaches neither screen.
                if (change == Switch::Enter) {
                    Emit(m_held.data(), m_held.size());
                    // With held bytes the sequence began in an earlier chunk, so its part here
                    // starts at byte 0.
                    const std::size_t inChunk = m_held.empty() ? sequenceStart : 0;
                    Emit(data + inChunk, i + 1 - inChunk);
                }
                m_held.clear();
                runStart = i + 1;
                ++i;
                continue;
            }
            // The byte is looked at again from the ground state, so an escape in the middle of a
            // sequence can start a new one.
            Abandon();
            continue;
        }
        ++i;
        // The length counts across chunks, which bounds what m_held can grow to when a sequence
        // does not end.
        if (++m_length > kMaxHeld) {
            Abandon();
        }
    }
    if (m_state == State::Ground) {
        Emit(data + runStart, size - runStart);
        return;
    }
    // The chunk ends inside a sequence: hold its part of this chunk.
    if (m_held.empty()) {
        Emit(data + runStart, sequenceStart - runStart);
        m_held.assign(data + sequenceStart, size - sequenceStart);
    } else {
        // Held bytes left at this point mean the sequence has run through the entire chunk, so all
        // of it is added.
        m_held.append(data, size);
    }
}

void ScreenSwitch::LeaveAlternate()
{
    if (m_screen != Screen::Alternate) {
        return;
    }
    // Has to come before the change of screen, so that a half-read sequence still goes to the
    // alternate screen.
    Abandon();
    m_screen = Screen::Normal;
    m_receiver.OnScreenChanged(m_screen);
}

std::string ScreenSwitch::NormalScreenModes() const
{
    std::string sequences;
    for (std::size_t i = 0; i < std::size(kKeptModes); ++i) {
        if (m_normalModes & (1u << i)) {
            sequences += "\x1b[?" + std::to_string(kKeptModes[i]) + "h";
        }
    }
    return sequences;
}

// Held bytes are discarded, not emitted, and the receiver is not told of the change.
void ScreenSwitch::Reset()
{
    m_screen = Screen::Normal;
    m_normalModes = 0;
    m_state = State::Ground;
    m_held.clear();
}

// Returns what follows the last complete sequence ending in H, f or J, as a view into the caller's
// bytes: "ab\x1b[2Jcd\x1b[1;1Hef" gives "ef". Without such a sequence everything is returned, and
// one cut off at the end does not count.
std::string_view AfterLastScreenDrawing(std::string_view bytes)
{
    std::size_t from = 0;
    for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';' || bytes[end] == '?')) {
            ++end;
        }
        if (end < bytes.size() && (bytes[end] == 'H' || bytes[end] == 'f' || bytes[end] == 'J')) {
            from = end + 1;
        }
    }
    return bytes.substr(from);
}
