#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr double kBytesPerMiB = 1024.0 * 1024.0;

// What the child of a run writes:
//   "seq:N"       the output of `seq 1 N`;
//   "text:BYTES"  whole 76-character lines of varied text, as many as fit in
//                 BYTES (written by wixen_bench_child);
//   "mixed:BYTES" whole lines of mixed lengths, as many as fit in BYTES;
//   "yes:SECONDS" "y" lines, as fast as they are taken, for SECONDS;
//   "screen:BYTES" a full-screen program: the alternate screen, then text
//                 lines at cursor addresses (ScreenLines.h) as many as fit
//                 in BYTES with the switches, then the normal screen again;
//   "find:PATH"   the output of `find PATH` (an absolute path): a real
//                 program's lines, written a line at a time on a terminal.
//                 What it writes is learnt by running it once in the
//                 harness before the measurement (Prepare).
class Workload
{
public:
    static std::optional<Workload> Parse(const std::string &name);

    const std::string &Name() const { return m_name; }
    // For people: "seq 1 2000000", "20.0 MiB of 76-char lines".
    std::string Label() const;

    // A workload that runs for a time writes as much as is taken: its
    // lines and bytes are known only from what arrived.
    bool IsTimed() const { return m_kind == Kind::Yes; }
    unsigned long long Seconds() const { return IsTimed() ? m_count : 0; }
    // Whether it runs on the alternate screen, leaving nothing in the transcript.
    bool IsFullScreen() const { return m_kind == Kind::Screen; }
    // 0 for a timed workload; the lines the transcript gets.
    unsigned long long Lines() const;
    unsigned long long Bytes() const;

    // Everything the child writes; only for a workload that is not timed.
    std::string Output() const;
    // Line `index` (from 0) without its line end. For text, made by running
    // through the lines before it.
    std::string Line(unsigned long long index) const;

    // Runs, before the measured run, what the workload's figures need from
    // outside the run: find's output. Running find here also brings the
    // tree into the file system's caches, so that every tool's timed find
    // meets the same warm caches instead of the first run after other
    // workloads paying for reading the folders from disk.
    void Prepare() const;

    // The child's argument vector; `childProgram` is wixen_bench_child.
    std::vector<std::string> Arguments(const std::string &childProgram) const;

private:
    enum class Kind { Numbers, Text, Mixed, Yes, Screen, Find };
    Workload(std::string name, Kind kind, unsigned long long count);
    // What `find` writes, run once on the first call.
    const std::string &FoundOutput() const;

    std::string m_name;
    Kind m_kind;
    unsigned long long m_count; // lines of numbers, bytes asked for, or seconds
    unsigned long long m_lines = 0;
    unsigned long long m_bytes = 0;
    std::string m_path; // what find looks through
    // find's output once it has run; shared by the copies of this workload.
    std::shared_ptr<std::optional<std::string>> m_pFound = std::make_shared<std::optional<std::string>>();
};

// A command line that the program's WIXEN_SHELL splits back into `words`
// (the Windows rules: a word with blanks or quotes is quoted).
std::string JoinCommandLine(const std::vector<std::string> &words);
