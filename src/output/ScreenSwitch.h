#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Splits the child's output between the two screens of an xterm: the normal
// screen (the transcript) and the alternate screen that full-screen
// programs switch to with ESC [ ? 1049 h (or ? 1047 h, ? 47 h) and leave
// with the same ending in "l". Only those sequences are looked at; every
// other byte goes on, in order, to the screen that is current.
//
// The sequence that enters goes to the alternate screen with what follows
// (the screen may act on its other parameters); the one that leaves goes
// nowhere, so the transcript sees nothing of what the program drew. A
// sequence cut by a chunk boundary is held until it is known, so the split
// is the same however the output is cut. Ordinary text is handed on in runs
// as long as the chunk, without copying.
class ScreenSwitch
{
public:
    enum class Screen : std::uint8_t { Normal, Alternate };

    class Receiver
    {
    public:
        virtual void OnNormalBytes(const char *data, std::size_t size) = 0;
        virtual void OnAlternateBytes(const char *data, std::size_t size) = 0;
        // Called between the bytes of the screen left and those of the one entered.
        virtual void OnScreenChanged(Screen screen) = 0;

    protected:
        ~Receiver() = default;
    };

    explicit ScreenSwitch(Receiver &receiver) : m_receiver(receiver) { }

    void Feed(const char *data, std::size_t size);
    Screen Current() const { return m_screen; }
    // The input modes a program set on the normal screen before it switched
    // (nano asks for bracketed paste first): cursor keys, bracketed paste,
    // mouse reports. As sequences for the alternate screen, which starts
    // afresh; empty when all are off.
    std::string NormalScreenModes() const;
    // Back to the normal screen without the program's word (it died there):
    // what is held goes to the alternate screen first. Nothing when normal.
    void LeaveAlternate();
    // A new session: normal screen, nothing held, no change reported.
    void Reset();

private:
    enum class State : std::uint8_t { Ground, Escape, Csi, Private };
    enum class Switch : std::uint8_t { None, Enter, Leave };

    void Emit(const char *data, std::size_t size);
    // After a byte that cannot continue the sequence: the held part (from
    // an earlier chunk) is ordinary output after all.
    void Abandon();
    Switch Finish(unsigned char final);

    Receiver &m_receiver;
    Screen m_screen = Screen::Normal;
    State m_state = State::Ground;
    // The sequence's bytes from earlier chunks (an escape sequence is short;
    // one that grows past kMaxHeld is no switch and is let go).
    std::string m_held;
    static constexpr std::size_t kMaxHeld = 64;
    std::size_t m_length = 0; // bytes of the sequence read so far
    std::uint32_t m_parameter = 0;
    bool m_bSwitchParameter = false; // one of its parameters is 1049, 1047 or 47
    // The kept modes among the sequence's parameters, and those set on the
    // normal screen (bits in the order of kKeptModes).
    std::uint8_t m_sequenceModes = 0;
    std::uint8_t m_normalModes = 0;
};

// The end of `bytes` after the last sequence that addresses the cursor or
// erases the display (CSI ... H, f or J): what a full-screen program drew
// ends there, and a shell's few lines after it (its notice of the program's
// death, its prompt) need no addressing. All of `bytes` when there is none.
std::string_view AfterLastScreenDrawing(std::string_view bytes);
