// wixen_bench: the benchmark harness that bench/run.sh drives. Each command
// makes one measurement and prints it as a "RESULT ..." line; `table`
// turns the collected lines into the table.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "EventTimingApplication.h"
#include "ExitRuns.h"
#include "PtyReaderRuns.h"
#include "ResultTable.h"
#include "WixenRuns.h"
#include "Workload.h"
#include "TerminalRuns.h"

namespace {

// Goes through the same text parsing as a --timeout given by the user, so it must stay within what
// PositiveNumber accepts.
constexpr int kDefaultTimeoutSeconds = 600;

// The workload forms listed at the end are repeated in main's --workload error, so a new form has
// to be added in both places.
constexpr char kUsage[] =
    "usage: wixen_bench COMMAND [OPTIONS]\n"
    "  wixen --workload WORKLOAD [--transport pipes|terminal] [--timeout SECONDS]\n"
    "        [--keys x11|posted] [--trace-events yes]\n"
    "                              the program under the workload over that transport, typed\n"
    "                              into through the X server or Qt's queue, and what the UI\n"
    "                              thread spent its time on\n"
    "  peer --terminal xterm|konsole|xfce4-terminal --workload WORKLOAD [--timeout SECONDS]\n"
    "                              another terminal under the workload\n"
    "  pty-reader --workload WORKLOAD [--read-bytes N] [--timeout SECONDS]\n"
    "                              a bare reader of a pseudo-terminal under the workload\n"
    "  wixen-echo [--while quiet|flood] [--samples N] [--transport pipes|terminal]\n"
    "                              key to the child's echo on screen, quiet or while it floods\n"
    "  wixen-grid-echo [--while quiet|flood] [--samples N]\n"
    "                              key to glyph on the full-screen grid, quiet or while it floods\n"
    "  wixen-scroll --workload WORKLOAD\n"
    "                              wheel and resize frame times with its output in the pane\n"
    "  wixen-copy --workload WORKLOAD\n"
    "                              Ctrl+C with all of its output selected: time, gaps, memory\n"
    "  wixen-primary --workload WORKLOAD\n"
    "                              xclip reading all of its output as the primary selection\n"
    "  wixen-startup               the program's start-up\n"
    "  peer-startup --terminal NAME   another terminal's start-up\n"
    "  wixen-exit --program WIXEN --how menu|close [--transport pipes|terminal] [--stored BYTES]\n"
    "                              the time the program takes to end (with BYTES of mixed\n"
    "                              lines in its pane)\n"
    "  table FILE [--bars yes]     the table of FILE's RESULT lines, judged against the bars\n"
    "WORKLOAD is seq:N (the output of seq 1 N), text:BYTES (76-character lines),\n"
    "mixed:BYTES (lines of mixed lengths), yes:SECONDS, screen:BYTES (a full-screen\n"
    "program's cursor-addressed text) or find:PATH (the output of find PATH).\n"
    "Every run but table needs an\n"
    "X server (DISPLAY).\n";

// Prints the problem before the full usage text. Status 2 marks a wrong call; failures found
// later, such as a child that cannot be run, give 1.
int Usage(const char *problem)
{
    std::fprintf(stderr, "wixen_bench: %s\n%s", problem, kUsage);
    return 2;
}

// readlink does not end the path with a null, so the string is built from the returned length. If
// the link cannot be read the result is empty.
std::string OwnProgram()
{
    char path[PATH_MAX];
    const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return size > 0 ? std::string(path, std::size_t(size)) : std::string();
}

// Looks for the child beside the harness: for /opt/b/wixen_bench the last slash is at 6, so the
// first 7 characters, "/opt/b/", are kept. Without a slash, npos + 1 wraps to 0 and only the bare
// name remains.
std::string DefaultChildProgram()
{
    const std::string own = OwnProgram();
    return own.substr(0, own.rfind('/') + 1) + "wixen_bench_child";
}

// "--name value" pairs after the command (and its positional arguments).
std::optional<std::map<std::string, std::string>> ParseOptions(int argc, char **argv, int first)
{
    std::map<std::string, std::string> options;
    // Takes two arguments at a time, so "--samples 50" stores "50" under "samples". A name without
    // a value fails the whole parse. A repeated name keeps its last value, and names are not
    // checked against a list, so an unknown one is stored and simply not looked up.
    for (int index = first; index < argc; index += 2) {
        if (std::strncmp(argv[index], "--", 2) != 0 || index + 1 >= argc) {
            return std::nullopt;
        }
        options[argv[index] + 2] = argv[index + 1];
    }
    return options;
}

// Accepts digits alone, so signs, blanks and suffixes such as "10s" are refused. The limit of nine
// digits keeps the value at 999,999,999 or less, which fits an int and makes atoi's lack of
// overflow checking harmless. "0" gives nullopt.
std::optional<int> PositiveNumber(const std::string &text)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int value = std::atoi(text.c_str());
    return value > 0 ? std::optional(value) : std::nullopt;
}

int PrintTable(const std::string &file, bool withBars)
{
    std::ifstream in(file);
    if (!in) {
        return Usage(("cannot read " + file).c_str());
    }
    std::vector<ResultRecord> records;
    std::string line;
    while (std::getline(in, line)) {
        // Lines that do not parse as a record are skipped, so the file may hold other output
        // between the results.
        if (std::optional<ResultRecord> record = ResultRecord::Parse(line)) {
            records.push_back(std::move(*record));
        }
    }
    // Has to be checked before the records are moved into the table.
    if (records.empty()) {
        std::fprintf(stderr, "wixen_bench: %s holds no results\n", file.c_str());
        return 1;
    }
    ResultTable(std::move(records), withBars).Print(std::cout);
    return 0;
}

} // namespace

// Checks the arguments shared by the commands first, then handles the commands that need no Qt
// application in this process, and creates the application only for the rest. The order matters:
// each later block relies on `terminal`, `workload` or `timeout` having been filled in above for
// its command.
int main(int argc, char **argv)
{
    if (argc < 2) {
        return Usage("no command");
    }
    const std::string command = argv[1];
    // table takes its file as argv[2], so its options start at index 3 instead of 2.
    const bool hasPositional = command == "table";
    if (hasPositional && argc < 3) {
        return Usage("table needs the results file");
    }
    const std::optional<std::map<std::string, std::string>> options
        = ParseOptions(argc, argv, hasPositional ? 3 : 2);
    if (!options) {
        return Usage("options come as --name value");
    }
    // Gives nullopt for an option that was not passed, so that each use can choose its own default
    // or report it as missing.
    const auto option = [&options](const char *name) -> std::optional<std::string> {
        const auto found = options->find(name);
        return found == options->end() ? std::nullopt : std::optional(found->second);
    };
    // A --child option replaces the program found beside the harness.
    const std::string child = option("child").value_or(DefaultChildProgram());
    // Without its child a run's session cannot start, and the harness would
    // wait for an end notice until its timeout.
    if (command != "table" && ::access(child.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "wixen_bench: the child program %s cannot be run: %s\n", child.c_str(),
                     std::strerror(errno));
        return 1;
    }
    // Checked here whatever the command, so a wrong value is refused even by commands that do not
    // use a transport.
    const std::string transport = option("transport").value_or("pipes");
    if (transport != "pipes" && transport != "terminal") {
        return Usage("--transport must be pipes or terminal");
    }
    // Filled only for the two peer commands; their branches below dereference it without another
    // check.
    std::optional<Terminal> terminal;
    if (command == "peer" || command == "peer-startup") {
        terminal = Terminal::Named(option("terminal").value_or(""));
        if (!terminal) {
            return Usage("--terminal must be xterm, konsole or xfce4-terminal");
        }
    }

    // Comes after the child check, which exempts table, so a results file can be printed where the
    // child program is not installed.
    if (command == "table") {
        return PrintTable(argv[2], option("bars").value_or("no") == "yes");
    }
    if (command == "peer-startup") {
        return RunTerminalStartUp(*terminal, child);
    }
    // Hands over the harness's own path along with the child's, and returns before this process
    // makes an application object.
    if (command == "wixen-startup") {
        return RunWixenStartUp(OwnProgram(), child);
    }
    if (command == "wixen-exit") {
        const std::optional<std::string> program = option("program");
        if (!program) {
            return Usage("wixen-exit needs --program");
        }
        const std::string stored = option("stored").value_or("0");
        char *end = nullptr;
        // `end` stops at the first character that is not part of the number: for "12k" it points
        // at the k, and the value is refused.
        const unsigned long long storedBytes = std::strtoull(stored.c_str(), &end, 10);
        if (stored.empty() || *end != '\0') {
            return Usage("--stored must be a number of bytes");
        }
        // `how` is passed on as given, or empty when missing; it is not checked here.
        return RunWixenExit(*program, child, option("how").value_or(""), transport, storedBytes);
    }

    // Set only for the commands listed here. A new command that dereferences it must be added to
    // this condition.
    std::optional<Workload> workload;
    if (command == "wixen" || command == "peer" || command == "pty-reader" || command == "wixen-scroll"
        || command == "wixen-copy" || command == "wixen-primary") {
        workload = Workload::Parse(option("workload").value_or(""));
        if (!workload) {
            return Usage("--workload must be seq:N, text:BYTES, mixed:BYTES, yes:SECONDS, screen:BYTES or find:PATH");
        }
        workload->Prepare();
    }
    // Parsed before the command name is checked, so a bad --timeout is reported first even when
    // the command is unknown as well.
    const std::optional<int> timeout = PositiveNumber(option("timeout").value_or(std::to_string(kDefaultTimeoutSeconds)));
    if (!timeout) {
        return Usage("--timeout must be a number of seconds");
    }
    if (command == "peer") {
        return RunTerminalThroughput(*terminal, *workload, child, *timeout);
    }
    if (command == "pty-reader") {
        // Without the option each read may take up to 65536 bytes.
        const std::optional<int> readBytes = PositiveNumber(option("read-bytes").value_or("65536"));
        if (!readBytes) {
            return Usage("--read-bytes must be a number of bytes");
        }
        return RunPtyReader(*workload, child, std::size_t(*readBytes), *timeout);
    }
    // Refuses unknown names before the application is created, so a mistyped command gets its
    // usage message without needing an X server. Past this point the command is one of these
    // seven.
    if (command != "wixen" && command != "startup-child" && command != "wixen-echo" && command != "wixen-grid-echo"
        && command != "wixen-scroll" && command != "wixen-copy" && command != "wixen-primary") {
        return Usage(("unknown command " + command).c_str());
    }

    // Only the program name is passed on, which keeps the harness's own options out of Qt's
    // argument handling. Both variables live in main's frame because Qt goes on referring to them
    // while the application exists.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    EventTimingApplication application(qtArgc, qtArgv, option("trace-events").value_or("no") == "yes");
    // Takes no transport: the child's grid-echo mode sets its input to raw mode and gives up when
    // that input is not a terminal.
    if (command == "wixen-grid-echo") {
        const std::string while_ = option("while").value_or("quiet");
        const std::optional<int> samples = PositiveNumber(option("samples").value_or("100"));
        if ((while_ != "quiet" && while_ != "flood") || !samples) {
            return Usage("wixen-grid-echo takes --while quiet|flood and --samples N");
        }
        return RunWixenGridEcho(child, while_ == "flood", *samples);
    }
    if (command == "wixen-scroll") {
        return RunWixenScroll(*workload, child);
    }
    if (command == "wixen-copy") {
        return RunWixenCopy(*workload, child);
    }
    if (command == "wixen-primary") {
        return RunWixenPrimary(*workload, child);
    }
    // Unlike the grid variant this one passes the transport on, as the child's echo mode only
    // reads lines and works over pipes too.
    if (command == "wixen-echo") {
        const std::string while_ = option("while").value_or("quiet");
        const std::optional<int> samples = PositiveNumber(option("samples").value_or("100"));
        if ((while_ != "quiet" && while_ != "flood") || !samples) {
            return Usage("wixen-echo takes --while quiet|flood and --samples N");
        }
        return RunWixenEcho(child, transport, while_ == "flood", *samples);
    }
    if (command == "wixen") {
        // Keys go through the X server unless "posted" asks for Qt's own event queue.
        const std::string keys = option("keys").value_or("x11");
        if (keys != "x11" && keys != "posted") {
            return Usage("--keys must be x11 or posted");
        }
        return RunWixenThroughput(*workload, child,
                                  keys == "x11" ? LatencyProbe::KeySource::XServer
                                                : LatencyProbe::KeySource::PostedEvents,
                                  transport, *timeout);
    }
    // Only startup-child is left here. It needs the starting process's clock reading in
    // nanoseconds, as a start-up time has to count from before this process existed.
    char *end = nullptr;
    const std::string spawned = option("spawned-ns").value_or("");
    const long long spawnedAt = std::strtoll(spawned.c_str(), &end, 10);
    // Refuses a missing value and one with anything after the digits, since either would give a
    // false starting point.
    if (spawned.empty() || *end != '\0') {
        return Usage("startup-child needs --spawned-ns");
    }
    return RunWixenStartUpChild(spawnedAt, child);
}
