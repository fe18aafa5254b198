// The bench's own small child, without Qt so that it starts in a moment.
//
//   wixen_bench_child stamp FILE [PROGRAM ARGS...]
//       writes the monotonic clock's reading (ns) and what its standard
//       output is ("terminal" or "pipe") to FILE, then runs PROGRAM in its
//       place: it marks the moment a terminal's child has started, and
//       which transport it got.
//   wixen_bench_child text BYTES
//       writes as many whole 76-character lines (77 bytes with the line
//       end) of varied printable text as fit in BYTES, the same text at
//       every run.
//   wixen_bench_child mixed BYTES
//       the same with lines of mixed lengths (MixedLines.h).
//   wixen_bench_child yes SECONDS
//       writes "y" lines as fast as they are taken, for SECONDS.
//   wixen_bench_child screen BYTES
//       a full-screen program: the alternate screen, text at cursor
//       addresses (ScreenLines.h), the normal screen again, BYTES in all.
//   wixen_bench_child grid-echo quiet|flood
//       on the alternate screen in raw mode, draws "key N" on its first row
//       for the Nth byte it reads, until its input ends; "flood" redraws
//       the other rows with cursor-addressed text as fast as it is taken
//       meanwhile, pausing for 50 ms after each echo.
//   wixen_bench_child echo quiet|flood
//       writes "echo:LINE" for each line it reads, until its input ends;
//       "flood" writes "y" lines as fast as they are taken meanwhile, and
//       pauses them for 50 ms after each echo, so that the echo stays at
//       the end of the text while it is looked for.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <termios.h>
#include <poll.h>
#include <unistd.h>

#include "MixedLines.h"
#include "MonotonicClock.h"
#include "ScreenLines.h"
#include "TextLines.h"

namespace {

bool WriteAll(int descriptor, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

int Stamp(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: wixen_bench_child stamp FILE [PROGRAM ARGS...]\n");
        return 2;
    }
    const std::string reading
        = std::to_string(MonotonicNs()) + (::isatty(STDOUT_FILENO) ? " terminal\n" : " pipe\n");
    const int file = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0 || !WriteAll(file, reading.data(), reading.size()) || ::close(file) != 0) {
        std::fprintf(stderr, "wixen_bench_child: cannot write %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    if (argc == 3) {
        return 0;
    }
    ::execvp(argv[3], argv + 3);
    std::fprintf(stderr, "wixen_bench_child: cannot run %s: %s\n", argv[3], std::strerror(errno));
    return 127;
}

std::optional<unsigned long long> Count(int argc, char **argv)
{
    char *end = nullptr;
    const unsigned long long count = argc == 3 ? std::strtoull(argv[2], &end, 10) : 0;
    if (argc != 3 || end == argv[2] || *end != '\0') {
        std::fprintf(stderr, "usage: wixen_bench_child %s COUNT\n", argv[1]);
        return std::nullopt;
    }
    return count;
}

// Writes blocks of about 64 KiB, each made by `appendLine(block)` calls
// while `more()` holds.
template <typename More, typename AppendLine>
int WriteLines(More more, AppendLine appendLine)
{
    constexpr std::size_t kBlockBytes = 64 * 1024;
    std::string block;
    block.reserve(kBlockBytes + MixedLines::kLongestLine + 1);
    while (more()) {
        block.clear();
        while (block.size() < kBlockBytes && more()) {
            appendLine(block);
        }
        if (!WriteAll(STDOUT_FILENO, block.data(), block.size())) {
            return 1;
        }
    }
    return 0;
}

int Text(int argc, char **argv)
{
    const std::optional<unsigned long long> total = Count(argc, argv);
    if (!total) {
        return 2;
    }
    TextLines text;
    unsigned long long lines = *total / TextLines::kLineBytes;
    return WriteLines([&lines] { return lines > 0; },
                      [&](std::string &block) {
                          text.AppendLine(block);
                          --lines;
                      });
}

int Mixed(int argc, char **argv)
{
    const std::optional<unsigned long long> total = Count(argc, argv);
    if (!total) {
        return 2;
    }
    unsigned long long line = 0;
    unsigned long long written = 0;
    return WriteLines([&] { return written + MixedLines::Length(line) + 1 <= *total; },
                      [&](std::string &block) {
                          written += MixedLines::Length(line) + 1;
                          MixedLines::AppendLine(line++, block);
                      });
}

int Yes(int argc, char **argv)
{
    const std::optional<unsigned long long> seconds = Count(argc, argv);
    if (!seconds) {
        return 2;
    }
    // As yes(1) does: one buffer of lines, written again and again.
    std::string block;
    for (int line = 0; line < 4096; ++line) {
        block += "y\n";
    }
    const std::int64_t end = MonotonicNs() + std::int64_t(*seconds) * 1000000000;
    while (MonotonicNs() < end) {
        if (!WriteAll(STDOUT_FILENO, block.data(), block.size())) {
            return 1;
        }
    }
    return 0;
}

// Answers what arrives on standard input with `answer(bytes)` (nothing
// when it returns nothing) until the input ends. With `flood`, writes what
// `appendFlood` makes as fast as it is taken meanwhile, pausing for 50 ms
// after each answer, so that the answer stays where it is looked for.
template <typename Answer, typename AppendFlood>
int AnswerInput(bool flood, Answer answer, AppendFlood appendFlood)
{
    std::string block;
    char input[4096];
    std::int64_t floodFrom = 0;
    for (;;) {
        const bool flooding = flood && MonotonicNs() >= floodFrom;
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int timeout = !flood ? -1 : flooding ? 0 : int((floodFrom - MonotonicNs()) / 1000000 + 1);
        const int ready = ::poll(&in, 1, timeout);
        if (ready < 0 && errno != EINTR) {
            return 1;
        }
        if (ready > 0) {
            const ssize_t got = ::read(STDIN_FILENO, input, sizeof input);
            if (got <= 0) {
                return got == 0 ? 0 : 1;
            }
            const std::string reply = answer(input, std::size_t(got));
            if (!reply.empty()) {
                if (!WriteAll(STDOUT_FILENO, reply.data(), reply.size())) {
                    return 1;
                }
                floodFrom = MonotonicNs() + 50'000'000;
            }
            continue;
        }
        if (flooding) {
            block.clear();
            appendFlood(block);
            if (!WriteAll(STDOUT_FILENO, block.data(), block.size())) {
                return 1;
            }
        }
    }
}

int Screen(int argc, char **argv)
{
    const std::optional<unsigned long long> total = Count(argc, argv);
    if (!total || *total < ScreenLines::kEnter.size() + ScreenLines::kLeave.size()) {
        return 2;
    }
    TextLines text;
    unsigned long long line = 0;
    unsigned long long written = ScreenLines::kEnter.size() + ScreenLines::kLeave.size();
    if (!WriteAll(STDOUT_FILENO, ScreenLines::kEnter.data(), ScreenLines::kEnter.size())) {
        return 1;
    }
    const int status = WriteLines([&] { return written + ScreenLines::LineBytes(line) <= *total; },
                                  [&](std::string &block) {
                                      written += ScreenLines::LineBytes(line);
                                      ScreenLines::AppendLine(line++, text, block);
                                  });
    if (status != 0 || !WriteAll(STDOUT_FILENO, ScreenLines::kLeave.data(), ScreenLines::kLeave.size())) {
        return 1;
    }
    return 0;
}

int GridEcho(int argc, char **argv)
{
    const bool flood = argc == 3 && std::strcmp(argv[2], "flood") == 0;
    if (argc != 3 || (!flood && std::strcmp(argv[2], "quiet") != 0)) {
        std::fprintf(stderr, "usage: wixen_bench_child grid-echo quiet|flood\n");
        return 2;
    }
    termios mode{};
    if (::tcgetattr(STDIN_FILENO, &mode) != 0) {
        std::fprintf(stderr, "wixen_bench_child: grid-echo needs a terminal\n");
        return 1;
    }
    ::cfmakeraw(&mode);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    if (!WriteAll(STDOUT_FILENO, ScreenLines::kEnter.data(), ScreenLines::kEnter.size())) {
        return 1;
    }
    TextLines text;
    unsigned long long line = 0;
    unsigned long long keys = 0;
    return AnswerInput(
        flood,
        [&](const char *, std::size_t size) {
            keys += size;
            return "\x1b[1;1H\x1b[2Kkey " + std::to_string(keys);
        },
        [&](std::string &block) {
            // The rows below the first, so the answer stays where it is looked for.
            for (int row = 0; row < 64; ++row, ++line) {
                ScreenLines::AppendLine(line % (ScreenLines::kRows - 1) + 1, text, block);
            }
        });
}

int Echo(int argc, char **argv)
{
    const bool flood = argc == 3 && std::strcmp(argv[2], "flood") == 0;
    if (argc != 3 || (!flood && std::strcmp(argv[2], "quiet") != 0)) {
        std::fprintf(stderr, "usage: wixen_bench_child echo quiet|flood\n");
        return 2;
    }
    std::string yes;
    for (int line = 0; line < 4096; ++line) {
        yes += "y\n";
    }
    std::string pending;
    return AnswerInput(
        flood,
        [&](const char *input, std::size_t size) {
            pending.append(input, size);
            std::string echoes;
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                echoes += "echo:" + pending.substr(0, end) + "\n";
            }
            return echoes;
        },
        [&](std::string &block) { block += yes; });
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "stamp") == 0) {
        return Stamp(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "text") == 0) {
        return Text(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "mixed") == 0) {
        return Mixed(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "yes") == 0) {
        return Yes(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "echo") == 0) {
        return Echo(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "screen") == 0) {
        return Screen(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "grid-echo") == 0) {
        return GridEcho(argc, argv);
    }
    std::fprintf(stderr,
                 "usage: wixen_bench_child stamp FILE [PROGRAM ARGS...] | text BYTES | mixed BYTES | yes SECONDS"
                 " | echo quiet|flood | screen BYTES | grid-echo quiet|flood\n");
    return 2;
}
