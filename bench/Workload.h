#pragma once

#include <optional>
#include <string>
#include <vector>

inline constexpr double kBytesPerMiB = 1024.0 * 1024.0;

// What the child of a throughput run writes:
//   "seq:N"      the output of `seq 1 N`;
//   "text:BYTES" whole 76-character lines of varied text, as many as fit in
//                BYTES (written by wixen_bench_child).
class Workload
{
public:
    static std::optional<Workload> Parse(const std::string &name);

    const std::string &Name() const { return m_name; }
    // For people: "seq 1 2000000", "20.0 MiB of 76-char lines".
    std::string Label() const;
    unsigned long long Lines() const;
    unsigned long long Bytes() const;

    // Everything the child writes.
    std::string Output() const;

    // The child's argument vector; `childProgram` is wixen_bench_child.
    std::vector<std::string> Arguments(const std::string &childProgram) const;

private:
    enum class Kind { Numbers, Text };
    Workload(std::string name, Kind kind, unsigned long long count);

    std::string m_name;
    Kind m_kind;
    unsigned long long m_count; // lines of numbers, or bytes of text asked for
};

// A command line that the program's WIXEN_SHELL splits back into `words`
// (the Windows rules: a word with blanks or quotes is quoted).
std::string JoinCommandLine(const std::vector<std::string> &words);
