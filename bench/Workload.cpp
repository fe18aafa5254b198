#include "Workload.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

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
    return std::nullopt;
}

std::string Workload::Label() const
{
    if (m_kind == Kind::Numbers) {
        return "seq 1 " + std::to_string(m_count);
    }
    char label[64];
    std::snprintf(label, sizeof label, "%.1f MiB of 76-char lines", double(Bytes()) / kBytesPerMiB);
    return label;
}

unsigned long long Workload::Lines() const
{
    return m_kind == Kind::Numbers ? m_count : m_count / kTextLineBytes;
}

unsigned long long Workload::Bytes() const
{
    if (m_kind == Kind::Text) {
        return Lines() * kTextLineBytes;
    }
    // Each number and its line end: 9 of one digit, 90 of two, ...
    unsigned long long bytes = 0;
    unsigned long long first = 1;
    for (unsigned long long digits = 1; first <= m_count; ++digits, first *= 10) {
        const unsigned long long last = std::min(m_count, first * 10 - 1);
        bytes += (last - first + 1) * (digits + 1);
    }
    return bytes;
}

std::string Workload::Output() const
{
    std::string output;
    output.reserve(std::size_t(Bytes()));
    if (m_kind == Kind::Numbers) {
        for (unsigned long long number = 1; number <= m_count; ++number) {
            output += std::to_string(number);
            output += '\n';
        }
        return output;
    }
    TextLines text;
    for (unsigned long long line = 0; line < Lines(); ++line) {
        text.AppendLine(output);
    }
    return output;
}

std::vector<std::string> Workload::Arguments(const std::string &childProgram) const
{
    if (m_kind == Kind::Numbers) {
        return {"seq", "1", std::to_string(m_count)};
    }
    return {childProgram, "text", std::to_string(m_count)};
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
