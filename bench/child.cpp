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
#include <poll.h>
#include <unistd.h>

#include "MixedLines.h"
#include "MonotonicClock.h"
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

int Echo(int argc, char **argv)
{
    const bool flood = argc == 3 && std::strcmp(argv[2], "flood") == 0;
    if (argc != 3 || (!flood && std::strcmp(argv[2], "quiet") != 0)) {
        std::fprintf(stderr, "usage: wixen_bench_child echo quiet|flood\n");
        return 2;
    }
    std::string block;
    for (int line = 0; line < 4096; ++line) {
        block += "y\n";
    }
    std::string pending;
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
            pending.append(input, std::size_t(got));
            std::string echoes;
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                echoes += "echo:" + pending.substr(0, end) + "\n";
            }
            if (!echoes.empty()) {
                if (!WriteAll(STDOUT_FILENO, echoes.data(), echoes.size())) {
                    return 1;
                }
                floodFrom = MonotonicNs() + 50'000'000;
            }
            continue;
        }
        if (flooding && !WriteAll(STDOUT_FILENO, block.data(), block.size())) {
            return 1;
        }
    }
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
    std::fprintf(stderr,
                 "usage: wixen_bench_child stamp FILE [PROGRAM ARGS...] | text BYTES | mixed BYTES | yes SECONDS"
                 " | echo quiet|flood\n");
    return 2;
}
