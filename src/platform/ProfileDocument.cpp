/*
 * Splits a profile text into lines that keep their original text, and tags each with its kind,
 * name and value position. Lookups and edits walk these tagged lines in order, tracking which
 * section they are in, and an edit replaces or inserts a single line. Writing the text back joins
 * the stored lines, so untouched ones come out with their own spelling and spacing. Values are
 * escaped on the way in and unescaped on the way out, which keeps each on one line.
 */
#include "platform/ProfileDocument.h"

#include <cstdint>

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Cuts spaces and tabs only. A carriage return is no blank here, so callers drop it before they
// trim.
std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

ProfileDocument::ProfileDocument(std::string_view text)
{
    m_bByteOrderMark = text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    if (m_bByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    // A final line break adds no empty line: the rest is empty and the loop ends. Text() ends each
    // line with a break, so a last line without one gains it when written.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        m_lines.push_back(ParseLine(std::string(text.substr(0, end))));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
}

ProfileDocument::Line ProfileDocument::ParseLine(std::string text)
{
    Line line;
    line.text = std::move(text);
    // Only this view loses the carriage return; line.text keeps it, so Text() gives back untouched
    // CRLF lines as they were.
    std::string_view content = line.text;
    if (!content.empty() && content.back() == '\r') {
        content.remove_suffix(1);
    }
    const std::string_view trimmed = Trimmed(content);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') {
        return line;
    }
    if (trimmed.front() == '[') {
        // The kind is set before the bracket is checked, so a damaged header still ends the
        // section above it.
        line.kind = Kind::Section;
        line.readable = trimmed.size() >= 2 && trimmed.back() == ']';
        if (line.readable) {
            line.name = Trimmed(trimmed.substr(1, trimmed.size() - 2));
        }
        return line;
    }
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) {
        return line;
    }
    const std::string_view name = Trimmed(content.substr(0, equals));
    if (name.empty()) {
        return line;
    }
    line.kind = Kind::Entry;
    line.name = name;
    // An offset into line.text, which holds because content starts at the same character. For "a =
    // 5" the sign is at 2 and the value starts at 3, with its blank still to be trimmed.
    line.valueStart = equals + 1;
    return line;
}

std::optional<std::string> ProfileDocument::Value(std::string_view section,
                                                  std::string_view entry) const
{
    bool inSection = false;
    for (const Line &line : m_lines) {
        if (line.kind == Kind::Section) {
            inSection = line.readable && SameName(line.name, section);
        } else if (inSection && line.kind == Kind::Entry && SameName(line.name, entry)) {
            std::string_view value = std::string_view(line.text).substr(line.valueStart);
            if (!value.empty() && value.back() == '\r') {
                value.remove_suffix(1);
            }
            // Trimming must come before unescaping: blanks that were stored escaped at the edges
            // would otherwise be cut off again.
            return UnescapeProfileValue(Trimmed(value));
        }
    }
    return std::nullopt;
}

void ProfileDocument::SetValue(std::string_view section, std::string_view entry,
                               std::string_view value)
{
    bool inSection = false;
    std::optional<std::size_t> insertAfter; // last line of the first matching section's entries
    bool firstSectionSeen = false;
    bool inFirstSection = false;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        Line &line = m_lines[i];
        if (line.kind == Kind::Section) {
            inSection = line.readable && SameName(line.name, section);
            // Repeated sections are searched for an existing entry too, but a new one goes into
            // the first. With "[A]", "x=1", "; note", "[B]", insertAfter ends at 1, so a new entry
            // of A lands at index 2, above the comment.
            inFirstSection = inSection && !firstSectionSeen;
            if (inFirstSection) {
                firstSectionSeen = true;
                insertAfter = i;
            }
        } else if (inSection && line.kind == Kind::Entry) {
            if (SameName(line.name, entry)) {
                // The key keeps its spelling and spacing; only the value changes.
                std::string_view key = std::string_view(line.text).substr(0, line.valueStart - 1);
                // The key is a view into line.text. EntryText copies it into a new string before
                // the assignment replaces that text.
                line = ParseLine(EntryText(key, value));
                return;
            }
            if (inFirstSection) {
                insertAfter = i;
            }
        }
    }
    if (insertAfter) {
        m_lines.insert(m_lines.begin() + std::ptrdiff_t(*insertAfter + 1),
                       ParseLine(EntryText(entry, value)));
        return;
    }
    // Puts one blank line before the new section unless the text is empty or already ends in a
    // blank line. The carriage return is tested apart because Trimmed leaves it in place.
    if (!m_lines.empty() && !Trimmed(m_lines.back().text).empty()
        && m_lines.back().text != "\r") {
        m_lines.push_back(Line{});
    }
    m_lines.push_back(ParseLine("[" + std::string(section) + "]"));
    m_lines.push_back(ParseLine(EntryText(entry, value)));
}

std::string ProfileDocument::EntryText(std::string_view key, std::string_view value)
{
    return std::string(key) + "=" + EscapeProfileValue(value);
}

std::string ProfileDocument::Text() const
{
    std::string text(m_bByteOrderMark ? kByteOrderMark : std::string_view());
    for (const Line &line : m_lines) {
        text += line.text;
        text += '\n';
    }
    return text;
}

bool ProfileDocument::IsValidName(std::string_view name)
{
    if (name.empty() || Trimmed(name).size() != name.size()) {
        return false;
    }
    if (name.front() == '[' || name.front() == ';' || name.front() == '#') {
        return false;
    }
    for (const char c : name) {
        // Compared unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not turn negative
        // where char is signed and get refused as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '=' || c == ']') {
            return false;
        }
    }
    return true;
}

std::optional<UINT> ParseProfileInteger(std::string_view text)
{
    text = Trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    constexpr std::uint64_t kLargest = 0xFFFFFFFFu;
    constexpr std::uint64_t kLargestNegative = 0x80000000u;
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + std::uint64_t(c - '0');
        // Tested after each digit, so the magnitude is at most 4294967295 before the next step and
        // the 64-bit product cannot overflow, however long the text is.
        if (magnitude > kLargest) {
            return std::nullopt;
        }
    }
    if (negative) {
        if (magnitude > kLargestNegative) {
            return std::nullopt;
        }
        // Unsigned subtraction wraps to the two's complement pattern: "-1" gives 4294967295 and
        // "-2147483648" gives 0x80000000.
        return UINT(0u - UINT(magnitude));
    }
    return UINT(magnitude);
}

std::string EscapeProfileValue(std::string_view value)
{
    std::string stored;
    stored.reserve(value.size());
    const std::size_t first = value.find_first_not_of(kBlanks);
    const std::size_t last = value.find_last_not_of(kBlanks);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // For " a b " first is 1 and last is 3, so the blanks at 0 and 4 are escaped and the one
        // at 2 stays. In a value of blanks alone, each one counts as an edge.
        const bool atEdge = first == std::string_view::npos || i < first || i > last;
        switch (c) {
        case '\\':
            stored += "\\\\";
            break;
        case '\n':
            stored += "\\n";
            break;
        case '\r':
            stored += "\\r";
            break;
        case '\t':
            stored += "\\t";
            break;
        case ' ':
            stored += atEdge ? "\\s" : " ";
            break;
        default:
            stored += c;
            break;
        }
    }
    return stored;
}

std::string UnescapeProfileValue(std::string_view stored)
{
    std::string value;
    value.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // A backslash that ends the text has nothing to escape and stays as it is.
        if (stored[i] != '\\' || i + 1 == stored.size()) {
            value += stored[i];
            continue;
        }
        switch (stored[i + 1]) {
        case '\\':
            value += '\\';
            break;
        case 'n':
            value += '\n';
            break;
        case 'r':
            value += '\r';
            break;
        case 't':
            value += '\t';
            break;
        case 's':
            value += ' ';
            break;
        default:
            // Not one of ours: both characters stand as written.
            value += stored[i];
            value += stored[i + 1];
            break;
        }
        // Steps over the second character of the pair, so the second of two backslashes cannot
        // start another escape with what follows.
        ++i;
    }
    return value;
}
