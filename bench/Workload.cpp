#include "Workload.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "MixedLines.h"
#include "ScreenLines.h"
#include "TextLines.h"

namespace {

constexpr unsigned long long kTextLineBytes = TextLines::kLineBytes;

std::optional<unsigned long long> ParseCount(const std::string &text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned long long count = std::strtoull(text.c_str(), nullptr, 10);
    return count > 0 ? std::optional(count) : std::nullopt;
}

} // namespace

Workload::Workload(std::string name, Kind kind, unsigned long long count)
    : m_name(std::move(name))
    , m_kind(kind)
    , m_count(count)
{
    switch (m_kind) {
    case Kind::Numbers: {
        // Each number and its line end: 9 of one digit, 90 of two, ...
        m_lines = m_count;
        unsigned long long first = 1;
        for (unsigned long long digits = 1; first <= m_count; ++digits, first *= 10) {
            const unsigned long long last = std::min(m_count, first * 10 - 1);
            m_bytes += (last - first + 1) * (digits + 1);
        }
        break;
    }
    case Kind::Text:
        m_lines = m_count / kTextLineBytes;
        m_bytes = m_lines * kTextLineBytes;
        break;
    case Kind::Mixed:
        // As the child does: whole lines while the next one fits.
        for (;;) {
            const unsigned long long next = MixedLines::Length(m_lines) + 1;
            if (m_bytes + next > m_count) {
                break;
            }
            m_bytes += next;
            ++m_lines;
        }
        break;
    case Kind::Yes:
        break;
    case Kind::Screen: {
        // As the child does: whole lines while the next one and the switch
        // back still fit. The transcript gets no line.
        m_bytes = ScreenLines::kEnter.size() + ScreenLines::kLeave.size();
        for (unsigned long long line = 0; m_bytes + ScreenLines::LineBytes(line) <= m_count; ++line) {
            m_bytes += ScreenLines::LineBytes(line);
        }
        break;
    }
    }
}

std::optional<Workload> Workload::Parse(const std::string &name)
{
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    const std::string kind = name.substr(0, colon);
    const std::optional<unsigned long long> count = ParseCount(name.substr(colon + 1));
    if (!count) {
        return std::nullopt;
    }
    if (kind == "seq") {
        return Workload(name, Kind::Numbers, *count);
    }
    if (kind == "text" && *count >= kTextLineBytes) {
        return Workload(name, Kind::Text, *count);
    }
    if (kind == "mixed") {
        return Workload(name, Kind::Mixed, *count);
    }
    if (kind == "yes") {
        return Workload(name, Kind::Yes, *count);
    }
    if (kind == "screen" && *count >= ScreenLines::kEnter.size() + ScreenLines::kLeave.size()) {
        return Workload(name, Kind::Screen, *count);
    }
    return std::nullopt;
}

std::string Workload::Label() const
{
    char label[64];
    switch (m_kind) {
    case Kind::Numbers:
        return "seq 1 " + std::to_string(m_count);
    case Kind::Text:
        std::snprintf(label, sizeof label, "%.1f MiB of 76-char lines", double(m_bytes) / kBytesPerMiB);
        return label;
    case Kind::Mixed:
        if (m_bytes >= (1ull << 30)) {
            std::snprintf(label, sizeof label, "%.1f GiB of mixed lines", double(m_bytes) / kBytesPerMiB / 1024);
        } else {
            std::snprintf(label, sizeof label, "%.1f MiB of mixed lines", double(m_bytes) / kBytesPerMiB);
        }
        return label;
    case Kind::Screen:
        std::snprintf(label, sizeof label, "%.1f MiB full screen, cursor-addressed", double(m_bytes) / kBytesPerMiB);
        return label;
    case Kind::Yes:
        break;
    }
    return std::to_string(m_count) + " s of yes";
}

std::string Workload::Output() const
{
    std::string output;
    output.reserve(std::size_t(m_bytes));
    switch (m_kind) {
    case Kind::Numbers:
        for (unsigned long long number = 1; number <= m_count; ++number) {
            output += std::to_string(number);
            output += '\n';
        }
        break;
    case Kind::Text: {
        TextLines text;
        for (unsigned long long line = 0; line < m_lines; ++line) {
            text.AppendLine(output);
        }
        break;
    }
    case Kind::Mixed:
        for (unsigned long long line = 0; line < m_lines; ++line) {
            MixedLines::AppendLine(line, output);
        }
        break;
    case Kind::Screen: {
        TextLines text;
        output += ScreenLines::kEnter;
        for (unsigned long long line = 0; output.size() + ScreenLines::LineBytes(line) + ScreenLines::kLeave.size()
                                          <= m_bytes;
             ++line) {
            ScreenLines::AppendLine(line, text, output);
        }
        output += ScreenLines::kLeave;
        break;
    }
    case Kind::Yes:
        break;
    }
    return output;
}

std::string Workload::Line(unsigned long long index) const
{
    std::string line;
    switch (m_kind) {
    case Kind::Numbers:
        return std::to_string(index + 1);
    case Kind::Text: {
        TextLines text;
        for (unsigned long long at = 0; at <= index; ++at) {
            line.clear();
            text.AppendLine(line);
        }
        break;
    }
    case Kind::Mixed:
        MixedLines::AppendLine(index, line);
        break;
    case Kind::Yes:
        return "y";
    case Kind::Screen:
        return std::string(); // the transcript has none of it
    }
    line.pop_back();
    return line;
}

std::vector<std::string> Workload::Arguments(const std::string &childProgram) const
{
    switch (m_kind) {
    case Kind::Numbers:
        return {"seq", "1", std::to_string(m_count)};
    case Kind::Text:
        return {childProgram, "text", std::to_string(m_count)};
    case Kind::Mixed:
        return {childProgram, "mixed", std::to_string(m_count)};
    case Kind::Screen:
        return {childProgram, "screen", std::to_string(m_count)};
    case Kind::Yes:
        break;
    }
    return {childProgram, "yes", std::to_string(m_count)};
}

std::string JoinCommandLine(const std::vector<std::string> &words)
{
    std::string line;
    for (const std::string &word : words) {
        if (!line.empty()) {
            line += ' ';
        }
        if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
            line += word;
            continue;
        }
        // Quoted, with every quote doubled: the bench's own paths and
        // arguments hold no backslash before a quote.
        line += '"';
        for (const char c : word) {
            line += c;
            if (c == '"') {
                line += '"';
            }
        }
        line += '"';
    }
    return line;
}
