// The bench's own small child, without Qt so that it starts in a moment.
//
//   wixen_bench_child stamp FILE [PROGRAM ARGS...]
//       writes the monotonic clock's reading (ns) to FILE, then runs PROGRAM
//       in its place: it marks the moment a terminal's child has started.
//   wixen_bench_child text BYTES
//       writes as many whole 76-character lines (77 bytes with the line
//       end) of varied printable text as fit in BYTES, the same text at
//       every run.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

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
    const std::string reading = std::to_string(MonotonicNs()) + "\n";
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

int Text(int argc, char **argv)
{
    char *end = nullptr;
    const unsigned long long total = argc == 3 ? std::strtoull(argv[2], &end, 10) : 0;
    if (argc != 3 || end == argv[2] || *end != '\0') {
        std::fprintf(stderr, "usage: wixen_bench_child text BYTES\n");
        return 2;
    }
    TextLines text;
    std::string block;
    block.reserve(TextLines::kLineBytes * 1024);
    unsigned long long lines = total / TextLines::kLineBytes;
    while (lines > 0) {
        block.clear();
        for (int line = 0; line < 1024 && lines > 0; ++line, --lines) {
            text.AppendLine(block);
        }
        if (!WriteAll(STDOUT_FILENO, block.data(), block.size())) {
            return 1;
        }
    }
    return 0;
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
    std::fprintf(stderr, "usage: wixen_bench_child stamp FILE [PROGRAM ARGS...] | text BYTES\n");
    return 2;
}
