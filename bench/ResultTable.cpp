/*
 * Turns the records of many benchmark runs into one text table and judges the figures against
 * fixed limits. Print chooses the columns and workloads and has WorkloadRows build a block of rows
 * for each workload. For a block, Summary folds the runs of one column into a single record,
 * RowsFor says which figures are shown and how, and Judge adds the limits and verdicts that
 * BarsAndChecks supplies. Rows and bars meet through the field name alone, so a bar whose field
 * has no row for its workload is never judged. The result of Print tells the caller whether each
 * verdict given was a yes.
 */
#include "ResultTable.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include "Workload.h"

namespace {

using Bar = ResultTable::Bar;
using Test = ResultTable::Bar::Test;

// Stands for a figure that is not there. WorkloadRows also compares cells with it to find out
// whether a row has anything to show, so a cell function must return exactly this text when it has
// no value.
constexpr char kNone[] = "-";
// Fields ending in _kb hold kilobytes; the table shows them, and the bars name them, in MiB.
constexpr double kKbPerMiB = 1024;

// The columns in the order they are shown, when they have results.
const std::vector<ResultTable::Column> &KnownColumns()
{
    // The keys must match what ColumnOf builds from a record. A key that is not listed here still
    // gets a column, after these and with the key as its title.
    static const std::vector<ResultTable::Column> columns = {
        {"wixen/pipes", "Wixen pipes"},
        {"wixen/terminal", "Wixen terminal"},
        {"pty-65536", "pty, 64 KiB reads"},
        {"pty-255", "pty, 255-byte reads"},
        {"xterm", "xterm"},
        {"konsole", "Konsole"},
        {"xfce4-terminal", "xfce4-terminal"},
    };
    return columns;
}

// The bars of this round, on the full run's workloads: over pipes the pane
// is the limit; over a terminal the kernel's tty layer is, so the terminal
// is judged against the bare reader in the same run.
std::vector<Bar> RoundBars()
{
    // BarsAndChecks compares these names as plain text with a record's workload field, so a run of
    // another size, such as seq:1000, gets none of these bars.
    const std::string seq = "seq:2000000";
    const std::string text = "text:20971520";
    const std::string yes = "yes:60";
    const std::string scale = "mixed:4294967296";
    const std::string pipes = "wixen/pipes";
    const std::string terminal = "wixen/terminal";
    const std::string reader = "pty-65536";
    // Each entry gives the workload, the column judged, the field, the test, the limit, a
    // reference column, an expected text and the wording shown. With a reference the limit is a
    // factor on that column's figure: 0.9 against a pty reader at 300 MiB/s asks for at least 270.
    // Without one it is the limit itself, in the unit of the field, hence the kKbPerMiB factors.
    std::vector<Bar> bars = {
        {seq, pipes, "mib_per_s", Test::AtLeast, 80, "", "", "pipes >= 80"},
        {seq, terminal, "mib_per_s", Test::AtLeast, 0.9, reader, "", "terminal >= 0.9 x pty"},
        {seq, pipes, "lines_per_s", Test::AtLeast, 250000, "", "", "pipes >= 250 000"},
        {seq, pipes, "seconds", Test::AtMost, 1.0 / 3.0, "xterm", "", "pipes <= xterm / 3"},
        {seq, pipes, "timer_p99_ms", Test::AtMost, 50, "", "", "pipes p99 <= 50"},
        {seq, pipes, "key_p99_ms", Test::AtMost, 50, "", "", "pipes p99 <= 50"},
        {seq, pipes, "stall_ms", Test::AtMost, 100, "", "", "pipes <= 100"},
        {text, pipes, "mib_per_s", Test::AtLeast, 150, "", "", "pipes >= 150"},
        {text, terminal, "mib_per_s", Test::AtLeast, 0.9, reader, "", "terminal >= 0.9 x pty"},
        {"text:200000000", terminal, "mib_per_s", Test::AtLeast, 0.9, reader, "", "terminal >= 0.9 x pty"},
        {yes, pipes, "rss_mark_kb", Test::AtMost, 150 * kKbPerMiB, "", "", "pipes <= 150"},
        {yes, pipes, "key_p99_ms", Test::AtMost, 16, "", "", "pipes p99 <= 16"},
        {yes, pipes, "timer_p99_ms", Test::AtMost, 8, "", "", "pipes p99 <= 8"},
        {yes, pipes, "stall_ms", Test::AtMost, 25, "", "", "pipes <= 25"},
        {scale, pipes, "failed", Test::AtMost, 0, "", "", "pipes 0"},
        {scale, pipes, "after_kb", Test::AtMost, 150 * kKbPerMiB, "", "", "pipes <= 150"},
    };
    // A line a write, as programs write to a terminal: well ahead of Konsole.
    for (const std::string &workload : {seq, std::string("find:/usr")}) {
        for (const std::string &column : {pipes, terminal}) {
            // These are times, so being 1.2 times as fast means taking at most 1 / 1.2 of the
            // time: with Konsole at 6 s the limit is 5 s. The wording drops the part up to the
            // slash, wixen/pipes becoming pipes.
            bars.push_back({workload, column, "seconds", Test::AtMost, 1 / 1.2, "konsole", "",
                            column.substr(column.find('/') + 1) + " <= Konsole / 1.2"});
        }
    }
    const std::string scroll = "scroll:mixed:1073741824";
    bars.push_back({scroll, pipes, "scroll_p99_ms", Test::AtMost, 8, "", "", "p99 <= 8"});
    bars.push_back({scroll, pipes, "resize_max_ms", Test::AtMost, 50, "", "", "max <= 50"});
    for (const std::string &column : {pipes, terminal}) {
        const std::string name = column.substr(column.find('/') + 1);
        bars.push_back({"echo:quiet", column, "echo_p99_ms", Test::AtMost, 3, "", "", name + " p99 <= 3"});
        bars.push_back({"echo:flood", column, "echo_p99_ms", Test::AtMost, 16, "", "", name + " p99 <= 16"});
    }
    // Full screen: ahead of the other terminals on the same workload, and
    // a key's glyph on the grid within a frame, quiet or flooded.
    const std::string screen = "screen:20971520";
    for (const char *peer : {"konsole", "xfce4-terminal"}) {
        // A factor of 1 makes the peer's own throughput the limit, so a tie still meets the bar.
        bars.push_back({screen, terminal, "mib_per_s", Test::AtLeast, 1, peer, "", std::string("terminal >= ") + peer});
    }
    bars.push_back({"grid-echo:quiet", terminal, "echo_p99_ms", Test::AtMost, 16, "", "", "terminal p99 <= 16"});
    bars.push_back({"grid-echo:flood", terminal, "echo_p99_ms", Test::AtMost, 16, "", "", "terminal p99 <= 16"});
    const std::string stored = ":stored:4294967296";
    // Two ways to leave, each with and without stored output, on two transports: eight bars. Label
    // takes these same names apart again to build the headings.
    for (const std::string &way : {std::string("exit:menu"), std::string("exit:close"), "exit:menu" + stored, "exit:close" + stored}) {
        for (const std::string &column : {pipes, terminal}) {
            bars.push_back({way, column, "exit_max_ms", Test::AtMost, 200, "", "",
                            column.substr(column.find('/') + 1) + " <= 200"});
        }
    }
    // Ctrl+C with all of the text selected: the window answers, and the
    // memory it takes beyond the text on the clipboard stays bounded.
    for (const char *copy : {"copy:mixed:1073741824", "copy:mixed:209715200"}) {
        bars.push_back({copy, pipes, "stall_ms", Test::AtMost, 50, "", "", "<= 50"});
        bars.push_back({copy, pipes, "over_text_kb", Test::AtMost, 150 * kKbPerMiB, "", "", "<= 150"});
    }
    // Another program reading 1 GiB as the primary selection: the window
    // answers, and the text is streamed, never held whole.
    bars.push_back({"primary:mixed:1073741824", pipes, "stall_ms", Test::AtMost, 50, "", "", "<= 50"});
    bars.push_back({"primary:mixed:1073741824", pipes, "over_before_kb", Test::AtMost, 150 * kKbPerMiB, "", "", "<= 150"});
    return bars;
}

// The format must hold one conversion for a double. A result of more than 63 characters is cut
// off.
std::string Format(const char *format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// 1234567 -> "1 234 567"
std::string Grouped(double value)
{
    const std::string digits = Format("%.0f", value);
    std::string grouped;
    for (std::size_t at = 0; at < digits.size(); ++at) {
        const std::size_t left = digits.size() - at;
        // A space goes in wherever the digits still to come make whole groups of three: for
        // 1234567 that is before the 2, with six left, and before the 5, with three left. The last
        // test keeps -123456 from becoming "- 123 456".
        if (at > 0 && left % 3 == 0 && digits[at - 1] != '-') {
            grouped += ' ';
        }
        grouped += digits[at];
    }
    return grouped;
}

// Fields whose summary is the worst run rather than the median one.
bool IsWorstCase(const std::string &key)
{
    // Summary takes the largest value of these over the runs. Three exits with an exit_max_ms of
    // 90, 100 and 180 are shown, and judged, as 180, where the median would give 100.
    return key.ends_with("_max_ms") || key == "stall_ms" || key == "key_lost" || key == "echo_lost" || key == "failed";
}

// Takes a copy, as sorting must not disturb the caller's list. The list must hold at least one
// value, which Summary ensures by creating a list just when it has a number to put in it. An even
// count gives the mean of the middle two: 1, 2, 4, 9 gives 3.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Wixen's runs are split by transport, pipes being assumed when a record names none; for the other
// tools the transport plays no part. Grouping, judging and column choice go through this key, so
// it has to agree with the keys in KnownColumns and the bars.
std::string ColumnOf(const ResultRecord &record)
{
    const std::string tool = record.Text("tool").value_or("");
    return tool == "wixen" ? tool + "/" + record.Text("transport").value_or("pipes") : tool;
}

// How one row shows a summary's figures.
using CellText = std::function<std::string(const ResultRecord &)>;

// The returned function runs long after this call has ended, so it holds copies of its arguments.
// Of the format it copies just the pointer, which therefore has to point to a string literal or
// something else that lives as long. The divisor converts units: 153600 with 1024 and "%.1f" gives
// "150.0".
CellText Number(const std::string &key, const char *format, double divisor = 1)
{
    return [=](const ResultRecord &record) {
        const std::optional<double> value = record.Number(key);
        return value ? Format(format, *value / divisor) : std::string(kNone);
    };
}

CellText Mebibytes(const std::string &key)
{
    return Number(key, "%.1f", kKbPerMiB);
}

CellText GroupedNumber(const std::string &key)
{
    return [=](const ResultRecord &record) {
        const std::optional<double> value = record.Number(key);
        return value ? Grouped(*value) : std::string(kNone);
    };
}

// The prefix echo reads echo_p50_ms, echo_p99_ms and echo_max_ms. Without a median the cell is a
// single dash, so that WorkloadRows sees it as empty; "- / - / -" would count as a figure.
CellText Percentiles(const std::string &prefix)
{
    return [=](const ResultRecord &record) {
        if (!record.Number(prefix + "_p50_ms")) {
            return std::string(kNone);
        }
        return Number(prefix + "_p50_ms", "%.1f")(record) + " / " + Number(prefix + "_p99_ms", "%.1f")(record)
            + " / " + Number(prefix + "_max_ms", "%.1f")(record);
    };
}

// "12 / 3": two whole numbers side by side.
CellText NumberPair(const std::string &first, const std::string &second)
{
    // As in Percentiles, a missing first number empties the whole cell. If just the second is
    // missing, the cell reads "12 / -".
    return [=](const ResultRecord &record) {
        if (!record.Number(first)) {
            return std::string(kNone);
        }
        return Number(first, "%.0f")(record) + " / " + Number(second, "%.0f")(record);
    };
}

CellText Text(const std::string &key)
{
    return [=](const ResultRecord &record) { return record.Text(key).value_or(kNone); };
}

// One line of a workload's block before any figures are filled in. The cell may show more than the
// judged field: an echo row prints three percentiles while its bars look at echo_p99_ms.
struct RowDefinition {
    std::string measure;
    std::string field; // the figure that bars judge
    CellText cell;
};

// Picks the rows by the kind of workload, told by the start of its name. The lists may name
// figures that a run does not have, since WorkloadRows drops a row that has neither a value nor a
// bar. Renaming a field here also cuts it off from its bars and checks.
std::vector<RowDefinition> RowsFor(const std::string &workload)
{
    if (workload == "startup") {
        return {
            {"until the child has started (ms)", "child_ms", Number("child_ms", "%.1f")},
            {"until the first prompt is in the pane (ms)", "prompt_ms", Number("prompt_ms", "%.1f")},
            {"peak RSS (MiB)", "peak_kb", Mebibytes("peak_kb")},
        };
    }
    if (workload.starts_with("grid-echo:")) {
        return {
            {"key to its glyph on the grid p50/p99/max (ms)", "echo_p99_ms", Percentiles("echo")},
            {"glyphs never shown (worst run)", "echo_lost", Number("echo_lost", "%.0f")},
            {"the child's transport", "transport_seen", Text("transport_seen")},
        };
    }
    if (workload.starts_with("scroll:")) {
        return {
            {"lines in the pane", "lines", GroupedNumber("lines")},
            {"mouse wheel: frame time p50/p99/max (ms)", "scroll_p99_ms", Percentiles("scroll")},
            {"resize: time to the next frame p50/p99/max (ms)", "resize_max_ms", Percentiles("resize")},
            {"RSS (MiB)", "resident_kb", Mebibytes("resident_kb")},
        };
    }
    if (workload.starts_with("copy:")) {
        return {
            {"selected and copied (MiB)", "selected_mib", Number("selected_mib", "%.0f")},
            {"where the text went (offered to be saved)", "copied_where", Text("copied_where")},
            {"Ctrl+C until the clipboard or the file has it (s)", "seconds", Number("seconds", "%.2f")},
            {"longest gap between timer firings (ms)", "stall_ms", Number("stall_ms", "%.1f")},
            {"RSS before Ctrl+C (MiB)", "before_kb", Mebibytes("before_kb")},
            {"peak RSS (MiB)", "peak_kb", Mebibytes("peak_kb")},
            {"peak RSS beyond the text on the clipboard (MiB)", "over_text_kb", Mebibytes("over_text_kb")},
        };
    }
    if (workload.starts_with("primary:")) {
        return {
            {"read by xclip as the primary selection (MiB)", "selected_mib", Number("selected_mib", "%.0f")},
            {"until xclip has all of it (s)", "seconds", Number("seconds", "%.2f")},
            {"MiB/s", "mib_per_s", Number("mib_per_s", "%.0f")},
            {"longest gap between timer firings (ms)", "stall_ms", Number("stall_ms", "%.1f")},
            {"RSS before the transfer (MiB)", "before_kb", Mebibytes("before_kb")},
            {"peak RSS (MiB)", "peak_kb", Mebibytes("peak_kb")},
            {"peak RSS beyond what it was before (MiB)", "over_before_kb", Mebibytes("over_before_kb")},
        };
    }
    if (workload.starts_with("echo:")) {
        return {
            {"key to the child's echo on screen p50/p99/max (ms)", "echo_p99_ms", Percentiles("echo")},
            {"echoes never shown (worst run)", "echo_lost", Number("echo_lost", "%.0f")},
            {"the child's transport", "transport_seen", Text("transport_seen")},
        };
    }
    if (workload.starts_with("exit:")) {
        // Both rows come from the same runs: Summary takes the median of exit_ms and, because of
        // its ending, the maximum of exit_max_ms.
        return {
            {"to the process's exit, median (ms)", "exit_ms", Number("exit_ms", "%.1f")},
            {"to the process's exit, worst (ms)", "exit_max_ms", Number("exit_max_ms", "%.1f")},
            {"the child's transport", "transport_seen", Text("transport_seen")},
        };
    }
    // A name that does not parse still gets the general rows, just without the adjustments for
    // full-screen and timed workloads.
    const std::optional<Workload> parsed = Workload::Parse(workload);
    std::vector<RowDefinition> rows = {
        {"time (s)", "seconds", Number("seconds", "%.2f")},
        {"MiB/s", "mib_per_s", Number("mib_per_s", "%.1f")},
        {"lines/s", "lines_per_s", GroupedNumber("lines_per_s")},
        {"all output in the pane (lines read back)", "complete", Text("complete")},
        {"runs that failed or were stopped", "failed", Number("failed", "%.0f")},
        {"stopped: resident memory over 2 GiB after (s)", "stopped_s", Number("stopped_s", "%.1f")},
        {"the child's transport", "transport_seen", Text("transport_seen")},
        {"10 ms timer late p50/p99/max (ms)", "timer_p99_ms", Percentiles("timer")},
        {"key handled by the box p50/p99/max (ms)", "handled_p99_ms", Percentiles("handled")},
        {"key shown in the box p50/p99/max (ms)", "key_p99_ms", Percentiles("key")},
        {"keys lost on the way (worst run)", "key_lost", Number("key_lost", "%.0f")},
        {"longest gap between timer firings (ms)", "stall_ms", Number("stall_ms", "%.1f")},
        {"peak RSS (MiB)", "peak_kb", Mebibytes("peak_kb")},
    };
    // BarsAndChecks leaves out the key_lost check on the same condition, so the two belong
    // together.
    if (parsed && parsed->IsFullScreen()) {
        // The command box is off while the grid shows: the keys go to the program.
        std::erase_if(rows, [](const RowDefinition &row) {
            return row.field == "handled_p99_ms" || row.field == "key_p99_ms" || row.field == "key_lost";
        });
    }
    if (parsed && parsed->IsTimed()) {
        rows.push_back({"RSS at " + std::to_string(parsed->Seconds()) + " s (MiB)", "rss_mark_kb",
                        Mebibytes("rss_mark_kb")});
    }
    rows.push_back({"RSS at the end (MiB)", "after_kb", Mebibytes("after_kb")});
    rows.push_back({"RSS growth per MiB of output", "rss_per_mib_kept", Number("rss_per_mib_kept", "%.2f")});
    rows.push_back({"CPU per MiB, interface thread (ms)", "ui_cpu_ms_per_mib", Number("ui_cpu_ms_per_mib", "%.2f")});
    rows.push_back({"CPU per MiB, reader and other threads (ms)", "other_cpu_ms_per_mib",
                    Number("other_cpu_ms_per_mib", "%.2f")});
    // Wixen's reader and its other threads, the bare reader, or a terminal's
    // whole process; Wixen's interface thread on rows of its own.
    rows.push_back({"read calls per MiB, the reading threads", "reads_per_mib", Number("reads_per_mib", "%.0f")});
    // Judge would look at the first of the pair; the second is for display.
    rows.push_back({"context switches per MiB, the reading threads (vol. / invol.)", "vcsw_per_mib",
                    NumberPair("vcsw_per_mib", "ivcsw_per_mib")});
    rows.push_back({"read calls per MiB, interface thread", "ui_reads_per_mib", Number("ui_reads_per_mib", "%.0f")});
    rows.push_back({"context switches per MiB, interface thread (vol. / invol.)", "ui_vcsw_per_mib",
                    NumberPair("ui_vcsw_per_mib", "ui_ivcsw_per_mib")});
    return rows;
}

// Gives the heading of a workload's block. Compound names have their prefix cut off and the rest
// parsed as a workload of its own, so the number given to substr must equal the length of the
// prefix. Where parsing fails, the raw text takes the place of the label.
std::string Label(const std::string &workload)
{
    if (workload == "startup") {
        return "start-up";
    }
    if (workload.starts_with("scroll:")) {
        // Cutting the 7 characters of "scroll:" from scroll:mixed:1073741824 leaves
        // mixed:1073741824 to be parsed.
        const std::optional<Workload> parsed = Workload::Parse(workload.substr(7));
        return "scrolling and resizing with " + (parsed ? parsed->Label() : workload.substr(7)) + " stored";
    }
    if (workload == "echo:quiet") {
        return "echo of a command, quiet";
    }
    if (workload == "echo:flood") {
        return "echo of a command while yes floods";
    }
    if (workload == "grid-echo:quiet") {
        return "key to glyph on the full-screen grid, quiet";
    }
    if (workload == "grid-echo:flood") {
        return "key to glyph on the full-screen grid while the program floods it";
    }
    if (workload.starts_with("copy:")) {
        const std::optional<Workload> parsed = Workload::Parse(workload.substr(5));
        return "Ctrl+C with " + (parsed ? parsed->Label() : workload.substr(5)) + " selected";
    }
    if (workload.starts_with("primary:")) {
        const std::optional<Workload> parsed = Workload::Parse(workload.substr(8));
        return "the primary selection of " + (parsed ? parsed->Label() : workload.substr(8)) + " read by xclip";
    }
    if (workload.starts_with("exit:")) {
        const std::string way = workload.starts_with("exit:menu") ? "File > Exit" : "close box";
        const std::size_t stored = workload.find(":stored:");
        if (stored == std::string::npos) {
            return way;
        }
        // The exit names carry just a size after ":stored:", which is 8 characters long, so the
        // kind is put back in front: exit:menu:stored:4294967296 is parsed as mixed:4294967296.
        const std::optional<Workload> parsed = Workload::Parse("mixed:" + workload.substr(stored + 8));
        return way + " with " + (parsed ? parsed->Label() : workload.substr(stored + 8)) + " stored";
    }
    const std::optional<Workload> parsed = Workload::Parse(workload);
    return parsed ? parsed->Label() : workload;
}

} // namespace

// Without bars the table still judges Wixen by the completeness and lost-key checks.
ResultTable::ResultTable(std::vector<ResultRecord> records, bool withBars)
    : m_records(std::move(records))
    , m_bWithBars(withBars)
{
}

// Folds the runs of one column on one workload into a single record, or returns nothing if there
// are none. Numbers become a median or a worst case, and differing texts are joined with a slash,
// so runs over two transports can show both. WorkloadRows uses the result for the cells and Judge
// for the verdicts, which keeps the two in agreement.
std::optional<ResultRecord> ResultTable::Summary(const std::string &column, const std::string &workload) const
{
    std::map<std::string, std::vector<double>> numbers;
    std::map<std::string, std::string> texts;
    std::vector<std::string> order;
    bool bComplete = true;
    int runs = 0;
    int failed = 0;
    for (const ResultRecord &record : m_records) {
        if (ColumnOf(record) != column || record.Text("workload") != workload) {
            continue;
        }
        ++runs;
        // A run that was stopped keeps the figures it has (the time until
        // it was stopped, its memory then); a failed one has none.
        if (record.Text("failed") == "yes" || record.Text("aborted")) {
            // A record that is both failed and aborted counts once.
            ++failed;
        }
        // A run that says nothing about completeness does not spoil the result; an explicit no or
        // a failure does.
        bComplete = bComplete && record.Text("complete") != "no" && record.Text("failed") != "yes";
        for (const auto &[key, text] : record.Fields()) {
            // A key is sorted by its value in each record, so the same key may have numbers from
            // one run and text from another. The number then wins, as it is set last.
            if (const std::optional<double> value = record.Number(key)) {
                if (!numbers.contains(key)) {
                    order.push_back(key);
                }
                numbers[key].push_back(*value);
            } else if (texts[key].find(text) == std::string::npos) {
                texts[key] += texts[key].empty() ? text : "/" + text;
            }
        }
    }
    if (runs == 0) {
        return std::nullopt;
    }
    ResultRecord summary;
    for (const auto &[key, text] : texts) {
        summary.Set(key, text);
    }
    // These follow the texts on purpose: the count has to replace a failed=yes taken over from a
    // record, so that the row and its bar find a number.
    summary.Set("runs", double(runs)).Set("failed", double(failed));
    // Replaces a joined "yes/no" by one word. If no run mentions completeness and none failed or
    // was stopped, the field stays absent and the cell shows a dash.
    if (texts.contains("complete") || failed > 0) {
        summary.Set("complete", bComplete ? "yes" : "no");
    }
    for (const std::string &key : order) {
        const std::vector<double> &values = numbers[key];
        summary.Set(key, IsWorstCase(key) ? *std::max_element(values.begin(), values.end()) : Median(values));
    }
    return summary;
}

// Known columns come first in their fixed order, whatever the order of the records. Other tools
// follow in the order they first appear.
std::vector<ResultTable::Column> ResultTable::ShownColumns() const
{
    std::vector<Column> columns;
    const auto hasResults = [this](const std::string &key) {
        return std::any_of(m_records.begin(), m_records.end(),
                           [&key](const ResultRecord &record) { return ColumnOf(record) == key; });
    };
    for (const Column &column : KnownColumns()) {
        if (hasResults(column.key)) {
            columns.push_back(column);
        }
    }
    for (const ResultRecord &record : m_records) {
        const std::string key = ColumnOf(record);
        if (std::none_of(columns.begin(), columns.end(), [&key](const Column &column) { return column.key == key; })) {
            columns.push_back({key, key});
        }
    }
    return columns;
}

// The blocks of the table follow the order in which workloads first appear in the records. Records
// without a workload name get no block.
std::vector<std::string> ResultTable::Workloads() const
{
    std::vector<std::string> workloads;
    for (const ResultRecord &record : m_records) {
        const std::string workload = record.Text("workload").value_or("");
        if (!workload.empty() && std::find(workloads.begin(), workloads.end(), workload) == workloads.end()) {
            workloads.push_back(workload);
        }
    }
    return workloads;
}

// The bars depend on the table's setting, the checks do not. What is returned here may still go
// unused: Judge passes over a column without runs, and is called just for fields that RowsFor
// lists.
std::vector<Bar> ResultTable::BarsAndChecks(const std::string &workload) const
{
    std::vector<Bar> bars;
    if (m_bWithBars) {
        for (const Bar &bar : RoundBars()) {
            if (bar.workload == workload) {
                bars.push_back(bar);
            }
        }
    }
    // Whatever the workload: Wixen shows all of it and loses no key (on a
    // full-screen program's grid the probe's keys are the program's).
    if (workload != "startup" && !workload.starts_with("exit:")) {
        const std::optional<Workload> parsed = Workload::Parse(workload);
        const bool fullScreen = parsed && parsed->IsFullScreen();
        for (const char *column : {"wixen/pipes", "wixen/terminal"}) {
            const std::string transport = std::string(column).substr(6);
            // For an Is test the expected text decides and the limit of 0 is not looked at. The
            // substr above removes "wixen/", 6 characters.
            bars.push_back({workload, column, "complete", Test::Is, 0, "", "yes", transport + " yes"});
            if (!fullScreen) {
                bars.push_back({workload, column, "key_lost", Test::AtMost, 0, "", "", transport + " 0"});
            }
        }
    }
    return bars;
}

// Adds the wording and the verdict of each bar on this field to the row. Both texts grow in step,
// joined by "; ", so the second verdict belongs to the second bar, and Print relies on that
// separator to count them.
void ResultTable::Judge(const std::string &workload, const std::string &field, Row &row) const
{
    for (const Bar &bar : BarsAndChecks(workload)) {
        const std::optional<ResultRecord> judged = Summary(bar.column, workload);
        // A column with no runs of this workload leaves no trace, so a partial benchmark is not
        // marked down for what was not run.
        if (bar.field != field || !judged) {
            continue;
        }
        std::optional<bool> met;
        if (bar.test == Test::Is) {
            // An absent text is unequal to the expected one, so it gives NO rather than a question
            // mark.
            met = judged->Text(bar.field) == bar.expected;
        } else {
            double limit = bar.limit;
            bool bHasLimit = true;
            if (!bar.reference.empty()) {
                const std::optional<ResultRecord> reference = Summary(bar.reference, workload);
                const std::optional<double> figure = reference ? reference->Number(bar.field) : std::nullopt;
                // Without a figure from the reference the limit becomes 0, which must not be
                // compared against; the flag leaves the verdict open instead. With one, a factor
                // of 1/3 and xterm at 9 s give a limit of 3 s.
                bHasLimit = figure.has_value();
                limit *= figure.value_or(0);
            }
            const std::optional<double> value = judged->Number(bar.field);
            if (value && bHasLimit) {
                met = bar.test == Test::AtMost ? *value <= limit : *value >= limit;
            }
        }
        // The question mark means that the judged figure or its reference is missing. Print counts
        // it as not met.
        const std::string verdict = !met ? "?" : *met ? "yes" : "NO";
        row.bar += (row.bar.empty() ? "" : "; ") + bar.text;
        row.met += (row.met.empty() ? "" : "; ") + verdict;
    }
}

std::vector<ResultTable::Row> ResultTable::WorkloadRows(const std::string &workload,
                                                        const std::vector<Column> &columns) const
{
    std::vector<std::optional<ResultRecord>> summaries;
    for (const Column &column : columns) {
        summaries.push_back(Summary(column.key, workload));
    }
    // The workload's name heads its rows.
    std::vector<Row> rows = {{Label(workload), std::vector<std::string>(columns.size()), "", ""}};
    for (const RowDefinition &definition : RowsFor(workload)) {
        Row row{"  " + definition.measure, {}, "", ""};
        bool bAny = false;
        for (const std::optional<ResultRecord> &summary : summaries) {
            row.cells.push_back(summary ? definition.cell(*summary) : std::string(kNone));
            bAny = bAny || row.cells.back() != kNone;
        }
        // "Nothing failed" needs no row of its own.
        if (definition.field == "failed" && std::all_of(row.cells.begin(), row.cells.end(),
                                                  [](const std::string &cell) { return cell == "0" || cell == kNone; })) {
            bAny = false;
        }
        // Judging has to come before the decision to keep the row: a row without figures stays if
        // it has a bar, so that its verdict is seen and counted.
        Judge(workload, definition.field, row);
        if (bAny || !row.bar.empty()) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// Works in two passes, as the column widths are known just when the rows are complete. Returns
// true if no verdict was other than yes, which includes the case that nothing was judged.
bool ResultTable::Print(std::ostream &out) const
{
    const std::vector<Column> columns = ShownColumns();
    Row heading{"measure", {}, "bar", "met"};
    for (const Column &column : columns) {
        heading.cells.push_back(column.title);
    }
    std::vector<Row> rows;
    for (const std::string &workload : Workloads()) {
        for (Row &row : WorkloadRows(workload, columns)) {
            rows.push_back(std::move(row));
        }
    }

    // Lines up a row's parts as the columns of the output. The pointers lead into the row itself,
    // so they are good just while it exists unchanged; both users finish with them before they
    // return.
    const auto cellsOf = [](const Row &row) {
        std::vector<const std::string *> cells = {&row.measure};
        for (const std::string &cell : row.cells) {
            cells.push_back(&cell);
        }
        cells.push_back(&row.bar);
        cells.push_back(&row.met);
        return cells;
    };
    // The three extra columns are the measure, the bar and the verdict.
    std::vector<std::size_t> widths(columns.size() + 3, 0);
    const auto widen = [&](const Row &row) {
        const std::vector<const std::string *> cells = cellsOf(row);
        for (std::size_t column = 0; column < cells.size(); ++column) {
            widths[column] = std::max(widths[column], cells[column]->size());
        }
    };
    widen(heading);
    for (const Row &row : rows) {
        widen(row);
    }
    const auto print = [&](const Row &row) {
        const std::vector<const std::string *> cells = cellsOf(row);
        std::string line;
        for (std::size_t column = 0; column < cells.size(); ++column) {
            std::string cell = *cells[column];
            // The width is the largest in its column, so this pads and never cuts.
            cell.resize(widths[column], ' ');
            line += (column == 0 ? "" : " | ") + cell;
        }
        // Rows without a bar would otherwise end in a run of blanks; their last separator stays.
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out << line << "\n";
    };
    print(heading);
    // Each gap between columns is the 3 characters of " | ": widths of 10, 5, 3 and 3 make a rule
    // of 21 + 9 = 30 dashes.
    std::size_t total = 3 * (widths.size() - 1);
    for (const std::size_t width : widths) {
        total += width;
    }
    out << std::string(total, '-') << "\n";

    int judged = 0;
    int failed = 0;
    for (const Row &row : rows) {
        print(row);
        std::size_t at = 0;
        // Takes the joined verdicts apart: "yes; NO; ?" is read from positions 0, 5 and 9, giving
        // three judged and two not met. Rows without a verdict skip the loop.
        while (!row.met.empty() && at != std::string::npos) {
            const std::size_t next = row.met.find("; ", at);
            const std::string verdict = row.met.substr(at, next == std::string::npos ? next : next - at);
            ++judged;
            failed += verdict == "yes" ? 0 : 1;
            at = next == std::string::npos ? next : next + 2;
        }
    }
    // With nothing judged there is no closing line, as "all met" would say too much.
    if (judged > 0) {
        out << "\n" << (m_bWithBars ? "The bars and the checks: " : "The checks: ")
            << (failed == 0 ? "all met" : std::to_string(failed) + " of " + std::to_string(judged) + " not met")
            << "\n";
    }
    return failed == 0;
}
