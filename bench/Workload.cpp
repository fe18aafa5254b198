/*
 * Turns a workload name such as "seq:1000" into a description of some terminal output: the command
 * that prints it, its size and line count, and the text itself. Parse checks the name and picks
 * the kind, and the constructor works out the sizes by arithmetic, so no output has to be built
 * for them. Output and Line rebuild the text in this process, and it matches the child's only
 * while both apply the same line generators and cut-off rules. A find workload has no formula: its
 * answers come from one run of find, whose output is kept.
 */
#include "Workload.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "MixedLines.h"
#include "ScreenLines.h"
#include "TextLines.h"

namespace {

constexpr unsigned long long kTextLineBytes = TextLines::kLineBytes;

// Accepts digits only, because strtoull by itself would also take leading blanks and a sign, and
// would wrap "-1" round to a huge count. Zero gives nothing, and a number too large for the type
// becomes its largest value.
std::optional<unsigned long long> ParseCount(const std::string &text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned long long count = std::strtoull(text.c_str(), nullptr, 10);
    return count > 0 ? std::optional(count) : std::nullopt;
}

// The standard output of `words`, run without a shell; nothing when it
// cannot be run or fails.
std::optional<std::string> OutputOf(std::vector<std::string> words)
{
    // Both ends close on exec, so the child keeps only the copy that adup2 makes on its standard
    // output, which does not inherit the flag.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    std::vector<char *> argv;
    // The pointers lead into the strings of `words`, taken by value so that they are writable and
    // live until the spawn.
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // The parent's write end must be closed by now, or the read below would never see the end of
    // the output.
    std::string output;
    char buffer[65536];
    // Reads to the end before waiting: a child with more output than the pipe holds would block in
    // its write and never exit. A failed spawn skips the loop.
    for (ssize_t got; spawned == 0 && (got = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0) {
            output.append(buffer, std::size_t(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(ends[0]);
    int status = 0;
    // A non-zero exit discards even complete-looking output; find exits that way when it merely
    // meets a directory it cannot read.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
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
        // For a count of 12, the first round adds 9 numbers of 2 bytes, the second 3 numbers (10
        // to 12) of 3 bytes: 27 bytes in all.
        unsigned long long first = 1;
        for (unsigned long long digits = 1; first <= m_count; ++digits, first *= 10) {
            const unsigned long long last = std::min(m_count, first * 10 - 1);
            m_bytes += (last - first + 1) * (digits + 1);
        }
        break;
    }
    case Kind::Text:
        // A remainder shorter than a line is dropped, so the size may be below the count asked
        // for.
        m_lines = m_count / kTextLineBytes;
        m_bytes = m_lines * kTextLineBytes;
        break;
    case Kind::Mixed:
        // As the child does: whole lines while the next one fits.
        for (;;) {
            // The added byte is the line end. Lengths vary by line, so the loop has to visit each
            // one.
            const unsigned long long next = MixedLines::Length(m_lines) + 1;
            if (m_bytes + next > m_count) {
                break;
            }
            m_bytes += next;
            ++m_lines;
        }
        break;
    case Kind::Yes:
    case Kind::Find: // known once find has run
        break;
    case Kind::Screen: {
        // As the child does: whole lines while the next one and the switch
        // back still fit. The transcript gets no line.
        m_bytes = ScreenLines::kEnter.size() + ScreenLines::kLeave.size();
        // `m_bytes` already includes the switch back, so a line is taken only if that still fits
        // after it. `m_lines` is left alone.
        for (unsigned long long line = 0; m_bytes + ScreenLines::LineBytes(line) <= m_count; ++line) {
            m_bytes += ScreenLines::LineBytes(line);
        }
        break;
    }
    }
}

// The number after the colon means the last number for seq, seconds for yes, and a byte limit for
// text, mixed and screen. Unknown kinds and bad counts give nothing.
std::optional<Workload> Workload::Parse(const std::string &name)
{
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    const std::string kind = name.substr(0, colon);
    if (kind == "find") {
        // Only an absolute path passes, which also keeps find from reading it as an option.
        // Further colons belong to the path.
        if (name.size() == colon + 1 || name[colon + 1] != '/') {
            return std::nullopt;
        }
        Workload workload(name, Kind::Find, 0);
        workload.m_path = name.substr(colon + 1);
        return workload;
    }
    const std::optional<unsigned long long> count = ParseCount(name.substr(colon + 1));
    if (!count) {
        return std::nullopt;
    }
    if (kind == "seq") {
        return Workload(name, Kind::Numbers, *count);
    }
    // At least one whole line must fit, or the workload would be empty.
    if (kind == "text" && *count >= kTextLineBytes) {
        return Workload(name, Kind::Text, *count);
    }
    if (kind == "mixed") {
        return Workload(name, Kind::Mixed, *count);
    }
    if (kind == "yes") {
        return Workload(name, Kind::Yes, *count);
    }
    // A smaller limit could not hold even the two screen switches, which the constructor counts
    // unconditionally.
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
        // From 1 GiB up the unit changes: 1610612736 bytes are 1536 MiB, shown as 1.5 GiB.
        if (m_bytes >= (1ull << 30)) {
            std::snprintf(label, sizeof label, "%.1f GiB of mixed lines", double(m_bytes) / kBytesPerMiB / 1024);
        } else {
            std::snprintf(label, sizeof label, "%.1f MiB of mixed lines", double(m_bytes) / kBytesPerMiB);
        }
        return label;
    case Kind::Screen:
        std::snprintf(label, sizeof label, "%.1f MiB full screen, cursor-addressed", double(m_bytes) / kBytesPerMiB);
        return label;
    case Kind::Find:
        return "find " + m_path;
    case Kind::Yes:
        break;
    }
    return std::to_string(m_count) + " s of yes";
}

// The whole text in memory, line ends included; empty for yes, whose length depends on time.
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
        // One generator serves all the lines, since it carries its state from one to the next.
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
        // Measured against `m_bytes`, not the limit asked for, this stops after the same line as
        // the constructor's loop.
        for (unsigned long long line = 0; output.size() + ScreenLines::LineBytes(line) + ScreenLines::kLeave.size()
                                          <= m_bytes;
             ++line) {
            ScreenLines::AppendLine(line, text, output);
        }
        output += ScreenLines::kLeave;
        break;
    }
    case Kind::Find:
        return FoundOutput();
    case Kind::Yes:
        break;
    }
    return output;
}

// The line at `index`, counted from 0, without its line end.
std::string Workload::Line(unsigned long long index) const
{
    std::string line;
    switch (m_kind) {
    case Kind::Numbers:
        return std::to_string(index + 1);
    case Kind::Text: {
        TextLines text;
        // The generator has no way here to jump to a line, so it is replayed from the start; the
        // cost grows with `index`.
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
    case Kind::Find: {
        const std::string &found = FoundOutput();
        std::size_t begin = 0;
        // Steps past `index` line ends. In "/a\n/a/b\n", index 1 begins at 3 and yields "/a/b";
        // index 2 begins at 8, the size, and yields an empty string.
        for (unsigned long long at = 0; at < index && begin != std::string::npos; ++at) {
            begin = found.find('\n', begin);
            begin = begin == std::string::npos ? begin : begin + 1;
        }
        if (begin == std::string::npos || begin >= found.size()) {
            return std::string();
        }
        return found.substr(begin, found.find('\n', begin) - begin);
    }
    }
    // Only text and mixed lines get here, and both were appended with their line end.
    line.pop_back();
    return line;
}

// Passes the count as asked for, not the rounded `m_bytes`: the child does its own rounding down
// to whole lines.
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
    case Kind::Find:
        return {"find", m_path};
    case Kind::Yes:
        break;
    }
    return {childProgram, "yes", std::to_string(m_count)};
}

unsigned long long Workload::Lines() const
{
    if (m_kind == Kind::Find) {
        const std::string &found = FoundOutput();
        return std::count(found.begin(), found.end(), '\n');
    }
    return m_lines;
}

// Runs find ahead of time, so that later calls for its lines or bytes do not wait for it. Other
// kinds need nothing.
void Workload::Prepare() const
{
    if (m_kind == Kind::Find) {
        FoundOutput();
    }
}

unsigned long long Workload::Bytes() const
{
    return m_kind == Kind::Find ? FoundOutput().size() : m_bytes;
}

const std::string &Workload::FoundOutput() const
{
    // Run once at most for this stored result: a failure is kept as an empty string, not retried,
    // and later changes on disk go unseen.
    if (!m_pFound->has_value()) {
        std::optional<std::string> found = OutputOf({"find", m_path});
        if (!found) {
            std::fprintf(stderr, "wixen_bench: find %s failed; the workload counts as empty\n", m_path.c_str());
        }
        *m_pFound = std::move(found).value_or(std::string());
    }
    return **m_pFound;
}

std::string JoinCommandLine(const std::vector<std::string> &words)
{
    std::string line;
    for (const std::string &word : words) {
        // Works as a test for the first word because even an empty word leaves two quotes in
        // `line`.
        if (!line.empty()) {
            line += ' ';
        }
        // An empty word needs quotes to survive as an argument. The words `a b` and `c` become `"a
        // b" c`.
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
