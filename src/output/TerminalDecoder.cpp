/*
 * Turns the bytes a program writes into calls on the live screen, and passes what leaves that
 * screen on to the store. Control goes round in a loop: Feed gives bytes to the parser, which
 * calls back into the Print, Execute and Dispatch overrides here; these act on the screen, which
 * calls back RowLeft, LinesLeft and ScreenCleared as lines leave or a clear happens. The decoder
 * itself keeps little between calls: the last printed character, for repeats, and the line at
 * which the last cleared screen began.
 */
#include "output/TerminalDecoder.h"

#include <algorithm>

#include "output/OutputStore.h"

namespace {

// Counts and positions are at most this, so a huge parameter cannot make a
// loop run for long.
constexpr std::uint32_t kMaxCount = 4096;

int CountOf(const CsiSequence &sequence, std::size_t index)
{
    // The cap comes before the cast, so a parameter of 4294967295 becomes 4096 and not a negative
    // int.
    return int(std::min(sequence.CountAt(index), kMaxCount));
}

// A one-based position, zero-based.
int PositionOf(const CsiSequence &sequence, std::size_t index)
{
    // Capped first, then lowered by one: 5 becomes 4, and the largest result is 4095.
    return int(std::min(sequence.CountAt(index), kMaxCount)) - 1;
}

// Both callers let through no parameter above 2, so the default case stands for 0.
TerminalScreen::Erase EraseOf(std::uint32_t parameter)
{
    switch (parameter) {
    case 1:
        return TerminalScreen::Erase::ToStart;
    case 2:
        return TerminalScreen::Erase::All;
    default:
        return TerminalScreen::Erase::ToEnd;
    }
}

} // namespace

// The decoder passes itself to both members, to the screen as its sink and to the parser as its
// performer. The store is held by reference, so it must outlive the decoder.
TerminalDecoder::TerminalDecoder(OutputStore &store) : m_store(store), m_screen(*this), m_parser(*this) { }

void TerminalDecoder::Feed(const char *data, std::size_t size)
{
    m_parser.Feed(data, size);
}

void TerminalDecoder::Reset()
{
    // A sequence the old session left unfinished must not swallow the first bytes of the new one.
    m_parser.Reset();
    m_screen.Clear();
    m_lastCharacter = 0;
    // Set after the screen's Clear, so that 0 stands even if clearing reports back through
    // ScreenCleared.
    m_freshScreenLine = 0;
}

void TerminalDecoder::SetScreenSize(int columns, int rows)
{
    m_screen.SetSize(columns, rows);
}

void TerminalDecoder::ScreenCleared()
{
    // This is the index of the first live line, made independent of later drops by adding the
    // shift. With 100 lines stored and a shift of 20 it keeps 120; once the shift is 50,
    // FreshScreenLine returns 70. Lines pushed out by the clear must be in the store before this
    // call, or they would count as part of the fresh screen.
    m_freshScreenLine = m_store.LineCount() + m_store.IndexShift();
}

std::uint64_t TerminalDecoder::FreshScreenLine() const
{
    const std::uint64_t shift = m_store.IndexShift();
    // The comparison keeps the unsigned subtraction from wrapping once the marked line itself has
    // been dropped.
    return m_freshScreenLine > shift ? m_freshScreenLine - shift : 0;
}

void TerminalDecoder::WriteNotice(std::string_view line)
{
    // The child's style is put aside and restored at the end, so a notice in the middle of
    // coloured output changes none of its colours. The last character is left alone too, so a
    // later REP does not repeat the notice's text.
    const TextStyle style = m_screen.Style();
    m_screen.SetStyle(TextStyle{});
    m_screen.MoveBelowText();
    Utf8Decoder utf8;
    for (std::size_t i = 0; i < line.size();) {
        bool bAgain = false;
        const char32_t code = utf8.Feed(static_cast<unsigned char>(line[i]), bAgain);
        // When the decoder asks for the byte again, the index stays, so a byte that breaks off a
        // malformed character is still read for itself.
        if (!bAgain) {
            ++i;
        }
        if (code != Utf8Decoder::kNone && code >= 0x20 && code != 0x7F && !(code >= 0x80 && code < 0xA0)) {
            m_screen.WriteCharacter(code);
        }
    }
    // Moves on once more, so the child's next output does not continue the notice's row.
    m_screen.MoveBelowText();
    m_screen.SetStyle(style);
}

void TerminalDecoder::RowLeft(std::string_view text, const std::vector<StyleSpan> &spans, bool bContinues)
{
    // A line of 200 narrow characters on 80 columns leaves as two pieces of 80 that keep the
    // store's line open, then a last row of 40 that ends it.
    if (bContinues) {
        m_store.AppendLinePiece(text, spans);
    } else {
        m_store.AppendLine(text, spans);
    }
}

void TerminalDecoder::LinesLeft(std::string_view lines)
{
    m_store.AppendPlainLines(lines);
}

void TerminalDecoder::Print(std::string_view asciiRun)
{
    m_screen.Write(asciiRun);
    // The run must not be empty, since back() on an empty view is undefined.
    m_lastCharacter = char32_t(asciiRun.back());
}

void TerminalDecoder::PrintLines(std::string_view asciiLines)
{
    m_screen.WriteLines(asciiLines);
    // Line ends are not characters to repeat: "ab\r\n" leaves 'b', and a run of nothing but line
    // ends keeps the earlier character.
    const std::size_t last = asciiLines.find_last_not_of("\r\n");
    if (last != std::string_view::npos) {
        m_lastCharacter = char32_t(asciiLines[last]);
    }
}

void TerminalDecoder::PrintCharacter(char32_t code)
{
    m_screen.WriteCharacter(code);
    m_lastCharacter = code;
}

void TerminalDecoder::Execute(char32_t control)
{
    switch (control) {
    case '\n':
    case 0x0B: // VT
    case 0x0C: // FF
        m_screen.LineFeed();
        break;
    case '\r':
        m_screen.CarriageReturn();
        break;
    case '\b':
        m_screen.Backspace();
        break;
    case '\t':
        m_screen.Tab();
        break;
    default:
        break; // NUL, BEL and the rest show nothing
    }
}

void TerminalDecoder::EscDispatch(unsigned char intermediate, unsigned char final)
{
    // The intermediate changes what the final means: ESC # 8 is an alignment test and must not
    // restore the cursor as ESC 8 does.
    if (intermediate != 0) {
        return; // charset selections and the like
    }
    switch (final) {
    case '7':
        m_screen.SaveCursor();
        break;
    case '8':
        m_screen.RestoreCursor();
        break;
    case 'D': // IND
        m_screen.Index();
        break;
    case 'E': // NEL
        m_screen.LineFeed();
        break;
    case 'M': // RI
        m_screen.ReverseIndex();
        break;
    case 'H': // HTS
        m_screen.SetTabStop();
        break;
    case 'c': // RIS: a fresh screen, everything on it kept
        // Flush comes first, while the text is still on the screen to be kept. The cursor is sent
        // home separately because SoftReset also serves DECSTR, which does not move it.
        m_screen.Flush();
        m_screen.MoveTo(0, 0);
        m_screen.SoftReset();
        break;
    default:
        break;
    }
}

void TerminalDecoder::PrivateMode(const CsiSequence &sequence, bool bSet)
{
    // One sequence can carry several modes: ESC [ ? 7 ; 25 l turns autowrap off and passes over
    // the 25.
    for (std::size_t i = 0; i < sequence.count; ++i) {
        if (sequence.parameters[i] == 7) { // DECAWM
            m_screen.SetAutowrap(bSet);
        }
        // The rest (the alternate screen, the cursor's look, mouse reports,
        // bracketed paste) are not the normal screen's to carry out.
    }
}

void TerminalDecoder::CsiDispatch(const CsiSequence &sequence)
{
    if (sequence.privateMarker == '?' && sequence.intermediate == 0
        && (sequence.final == 'h' || sequence.final == 'l')) {
        PrivateMode(sequence, sequence.final == 'h');
        return;
    }
    if (sequence.privateMarker == 0 && sequence.intermediate == '!' && sequence.final == 'p') {
        m_screen.SoftReset(); // DECSTR
        return;
    }
    // Past this point the final byte alone decides. Without the check, xterm's keyboard setting
    // ESC [ > 4 ; 2 m would be taken for SGR and underline the text.
    if (sequence.privateMarker != 0 || sequence.intermediate != 0) {
        return;
    }
    TerminalScreen &screen = m_screen;
    switch (sequence.final) {
    case 'm':
        Sgr(sequence);
        break;
    case 'A': // CUU
        screen.MoveUp(CountOf(sequence, 0));
        break;
    case 'B': // CUD
    case 'e': // VPR
        screen.MoveDown(CountOf(sequence, 0));
        break;
    case 'C': // CUF
    case 'a': // HPR
        screen.MoveForward(CountOf(sequence, 0));
        break;
    case 'D': // CUB
        screen.MoveBack(CountOf(sequence, 0));
        break;
    case 'E': // CNL
        screen.MoveDown(CountOf(sequence, 0));
        screen.CarriageReturn();
        break;
    case 'F': // CPL
        screen.MoveUp(CountOf(sequence, 0));
        screen.CarriageReturn();
        break;
    case 'G': // CHA
    case '`': // HPA
        screen.MoveToColumn(PositionOf(sequence, 0));
        break;
    case 'd': // VPA
        screen.MoveToRow(PositionOf(sequence, 0));
        break;
    case 'H': // CUP
    case 'f': // HVP
        // Row first, then column: ESC [ 5 ; 10 H becomes MoveTo(4, 9).
        screen.MoveTo(PositionOf(sequence, 0), PositionOf(sequence, 1));
        break;
    case 'I': // CHT
        screen.TabForward(CountOf(sequence, 0));
        break;
    case 'Z': // CBT
        screen.TabBackward(CountOf(sequence, 0));
        break;
    case 'g': // TBC: 0 the stop at the cursor, 3 all of them
        // Read raw, since 0 has a meaning of its own here; with no parameter given, the parser
        // must leave 0 in the first place. The same holds for J and K below.
        if (sequence.parameters[0] == 0) {
            screen.ClearTabStop();
        } else if (sequence.parameters[0] == 3) {
            screen.ClearAllTabStops();
        }
        break;
    case 'J': // ED; 3 (the scrollback) keeps the transcript
        if (sequence.parameters[0] <= 2) {
            screen.EraseInDisplay(EraseOf(sequence.parameters[0]));
        }
        break;
    case 'K': // EL
        if (sequence.parameters[0] <= 2) {
            screen.EraseInLine(EraseOf(sequence.parameters[0]));
        }
        break;
    case '@': // ICH
        screen.InsertCharacters(CountOf(sequence, 0));
        break;
    case 'P': // DCH
        screen.DeleteCharacters(CountOf(sequence, 0));
        break;
    case 'X': // ECH
        screen.EraseCharacters(CountOf(sequence, 0));
        break;
    case 'L': // IL
        screen.InsertLines(CountOf(sequence, 0));
        break;
    case 'M': // DL
        screen.DeleteLines(CountOf(sequence, 0));
        break;
    case 'S': // SU
        screen.ScrollUp(CountOf(sequence, 0));
        break;
    case 'T': // SD
        screen.ScrollDown(CountOf(sequence, 0));
        break;
    case 'b': // REP: the last character again
        if (m_lastCharacter >= 0x20 && m_lastCharacter != 0x7F) {
            // At most one screenful is repeated: on 80 by 24 a count of 4096 becomes 1920. The
            // check above also covers the 0 that means nothing has been printed yet.
            const int count = std::min(CountOf(sequence, 0), screen.Columns() * screen.Rows());
            for (int i = 0; i < count; ++i) {
                screen.WriteCharacter(m_lastCharacter);
            }
        }
        break;
    case 'r': // DECSTBM
        // A bottom that is absent or 0 means the last row: on 24 rows, ESC [ 5 r sets rows 4 to
        // 23, counted from zero.
        screen.SetScrollRegion(PositionOf(sequence, 0),
                               sequence.count > 1 && sequence.parameters[1] != 0 ? PositionOf(sequence, 1)
                                                                                 : screen.Rows() - 1);
        break;
    case 's': // SCOSC
        screen.SaveCursor();
        break;
    case 'u': // SCORC
        screen.RestoreCursor();
        break;
    default:
        break;
    }
}

void TerminalDecoder::Sgr(const CsiSequence &sequence)
{
    const std::uint32_t *parameters = sequence.parameters;
    const bool *subParameter = sequence.subParameter;
    const std::size_t count = sequence.count;
    // The codes change a copy of the current style, which is set once at the end.
    TextStyle style = m_screen.Style();
    std::size_t i = 0;
    // The parameters after i that are its sub-parameters (":" form).
    auto subCount = [&](std::size_t at) {
        std::size_t n = 0;
        while (at + 1 + n < count && subParameter[at + 1 + n]) {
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
        // The colon form is bounded by its own sub-parameters, and all of them are taken even when
        // the colour is not valid. The semicolon form has no such bound, so whatever remains of
        // the sequence counts as available.
        const std::size_t available = bColon ? subs : count - at - 1;
        if (available == 0) {
            return bColon ? subs : 0;
        }
        const std::uint32_t mode = parameters[at + 1];
        if (mode == 5 && available >= 2) {
            // An index above 255 leaves the colour as it was, but is still taken, so it is not
            // read as a code.
            if (parameters[at + 2] <= 255) {
                color = {TextColor::Kind::Indexed, parameters[at + 2]};
            }
            return bColon ? subs : 2;
        }
        if (mode == 2) {
            // 38:2:10:20:30 has four sub-parameters and 38:2:0:10:20:30 has five; both give
            // 0x0A141E.
            const std::size_t first = bColon && subs >= 5 ? at + 3 : at + 2;
            if (available >= 4) {
                const std::uint32_t r = parameters[first];
                const std::uint32_t g = parameters[first + 1];
                const std::uint32_t b = parameters[first + 2];
                if (r <= 255 && g <= 255 && b <= 255) {
                    color = {TextColor::Kind::Rgb, (r << 16) | (g << 8) | b};
                }
            }
            // A cut-off "38;2;10" takes the two that are there, so the 10 is not read as a code.
            return bColon ? subs : std::min<std::size_t>(4, available);
        }
        return bColon ? subs : 1;
    };

    // With a count of 0 the style stays unchanged, so a bare ESC [ m resets only if the parser
    // reports it as one parameter of 0.
    while (i < count) {
        const std::uint32_t code = parameters[i];
        std::size_t taken = subCount(i);
        if (code == 0) {
            style = TextStyle{};
        } else if (code == 1) {
            style.flags |= TextStyle::Bold;
        } else if (code == 3) {
            style.flags |= TextStyle::Italic;
        } else if (code == 4) {
            // "4:0" is no underline; "4:1" to "4:5" are kinds of it.
            if (taken > 0 && parameters[i + 1] == 0) {
                style.flags &= std::uint8_t(~TextStyle::Underline);
            } else {
                style.flags |= TextStyle::Underline;
            }
        } else if (code == 7) {
            style.flags |= TextStyle::Inverse;
        } else if (code == 22) {
            style.flags &= std::uint8_t(~TextStyle::Bold);
        } else if (code == 23) {
            style.flags &= std::uint8_t(~TextStyle::Italic);
        } else if (code == 24) {
            style.flags &= std::uint8_t(~TextStyle::Underline);
        } else if (code == 27) {
            style.flags &= std::uint8_t(~TextStyle::Inverse);
        } else if (code >= 30 && code <= 37) {
            style.foreground = {TextColor::Kind::Indexed, code - 30};
        } else if (code == 38) {
            taken = extendedColor(i, style.foreground);
        } else if (code == 39) {
            style.foreground = TextColor{};
        } else if (code >= 40 && code <= 47) {
            style.background = {TextColor::Kind::Indexed, code - 40};
        } else if (code == 48) {
            taken = extendedColor(i, style.background);
        } else if (code == 49) {
            style.background = TextColor{};
        } else if (code >= 90 && code <= 97) {
            // The bright colours follow the eight standard ones: 91 becomes index 9.
            style.foreground = {TextColor::Kind::Indexed, code - 90 + 8};
        } else if (code >= 100 && code <= 107) {
            style.background = {TextColor::Kind::Indexed, code - 100 + 8};
        }
        // In "38;5;208;1" the colour takes two, so the next code read is the 1 for bold. Codes not
        // handled above are skipped together with their sub-parameters.
        i += 1 + taken;
    }
    m_screen.SetStyle(style);
}
