#include "ResultTable.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "Workload.h"

namespace {

constexpr double kBarMaxTimeRatio = 1.0 / 3.0;
constexpr double kBarMinLinesPerSecond = 250000;
constexpr double kBarMaxP99Ms = 50;
constexpr double kBarMaxStallMs = 100;
constexpr char kNone[] = "-";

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
    return key.ends_with("_max_ms") || key == "stall_ms" || key == "key_lost";
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Field(const std::optional<ResultRecord> &record, const std::string &key, const char *format)
{
    if (!record) {
        return kNone;
    }
    const std::optional<double> value = record->Number(key);
    return value ? Format(format, *value) : kNone;
}

std::string Mebibytes(const std::optional<ResultRecord> &record, const std::string &key)
{
    const std::optional<double> kilobytes = record ? record->Number(key) : std::nullopt;
    return kilobytes ? Format("%.1f", *kilobytes / 1024.0) : kNone;
}

std::string Percentiles(const std::optional<ResultRecord> &record, const std::string &prefix)
{
    if (!record || !record->Number(prefix + "_p50_ms")) {
        return kNone;
    }
    return Field(record, prefix + "_p50_ms", "%.1f") + " / " + Field(record, prefix + "_p99_ms", "%.1f") + " / "
        + Field(record, prefix + "_max_ms", "%.1f");
}

std::string Ratio(const std::optional<ResultRecord> &wixen, const std::optional<ResultRecord> &xterm,
                  const std::string &key)
{
    const std::optional<double> mine = wixen ? wixen->Number(key) : std::nullopt;
    const std::optional<double> theirs = xterm ? xterm->Number(key) : std::nullopt;
    if (!mine || !theirs || *theirs <= 0) {
        return kNone;
    }
    return Format("%.2f", *mine / *theirs);
}

std::string Verdict(std::optional<bool> met)
{
    return !met ? std::string("?") : *met ? std::string("yes") : std::string("NO");
}

} // namespace

ResultTable::ResultTable(std::vector<ResultRecord> records, std::optional<std::string> barWorkload)
    : m_records(std::move(records))
    , m_barWorkload(std::move(barWorkload))
{
}

std::optional<ResultRecord> ResultTable::Summary(const std::string &tool, const std::string &workload) const
{
    std::map<std::string, std::vector<double>> numbers;
    std::vector<std::string> order;
    bool complete = true;
    int runs = 0;
    for (const ResultRecord &record : m_records) {
        if (record.Text("tool") != tool || record.Text("workload") != workload) {
            continue;
        }
        ++runs;
        complete = complete && record.Text("complete") != "no";
        for (const auto &[key, text] : record.Fields()) {
            if (const std::optional<double> value = record.Number(key)) {
                if (!numbers.contains(key)) {
                    order.push_back(key);
                }
                numbers[key].push_back(*value);
            }
        }
    }
    if (runs == 0) {
        return std::nullopt;
    }
    ResultRecord summary;
    summary.Set("runs", double(runs)).Set("complete", complete ? "yes" : "no");
    for (const std::string &key : order) {
        const std::vector<double> &values = numbers[key];
        summary.Set(key, IsWorstCase(key) ? *std::max_element(values.begin(), values.end()) : Median(values));
    }
    return summary;
}

std::vector<std::string> ResultTable::ThroughputWorkloads() const
{
    std::vector<std::string> workloads;
    for (const ResultRecord &record : m_records) {
        const std::string workload = record.Text("workload").value_or("");
        if (workload != "startup" && !workload.empty()
            && std::find(workloads.begin(), workloads.end(), workload) == workloads.end()) {
            workloads.push_back(workload);
        }
    }
    return workloads;
}

void ResultTable::AddThroughputRows(const std::string &workload, std::vector<Row> &rows) const
{
    const std::optional<ResultRecord> wixen = Summary("wixen", workload);
    const std::optional<ResultRecord> xterm = Summary("xterm", workload);
    const std::optional<Workload> parsed = Workload::Parse(workload);
    const std::string label = parsed ? parsed->Label() : workload;
    const bool judged = m_barWorkload == workload && wixen;

    Row time{label + ": time (s)", Field(wixen, "seconds", "%.2f"), Field(xterm, "seconds", "%.2f"),
             Ratio(wixen, xterm, "seconds"), "", ""};
    if (judged) {
        time.bar = "ratio <= 0.33";
        const std::optional<double> mine = wixen->Number("seconds");
        const std::optional<double> theirs = xterm ? xterm->Number("seconds") : std::nullopt;
        time.met = Verdict(mine && theirs ? std::optional(*mine <= *theirs * kBarMaxTimeRatio) : std::nullopt);
    }
    rows.push_back(time);

    Row lines{label + ": lines/s", wixen ? Grouped(*wixen->Number("lines_per_s")) : kNone,
              xterm ? Grouped(*xterm->Number("lines_per_s")) : kNone, "", "", ""};
    if (judged) {
        lines.bar = ">= " + Grouped(kBarMinLinesPerSecond);
        lines.met = Verdict(*wixen->Number("lines_per_s") >= kBarMinLinesPerSecond);
    }
    rows.push_back(lines);
    rows.push_back({label + ": MiB/s", Field(wixen, "mib_per_s", "%.1f"), Field(xterm, "mib_per_s", "%.1f"), "",
                    "", ""});
    rows.push_back({label + ": all output in the pane", wixen ? *wixen->Text("complete") : kNone, "", "",
                    wixen ? "yes" : "", wixen ? Verdict(wixen->Text("complete") == "yes") : ""});

    Row timer{label + ": 10 ms timer late p50/p99/max (ms)", Percentiles(wixen, "timer"), kNone, "", "", ""};
    Row handled{label + ": key handled by the box p50/p99/max (ms)", Percentiles(wixen, "handled"), kNone, "",
                "", ""};
    Row key{label + ": key shown in the box p50/p99/max (ms)", Percentiles(wixen, "key"), kNone, "", "", ""};
    Row stall{label + ": longest gap between timer firings (ms)", Field(wixen, "stall_ms", "%.1f"), kNone, "",
              "", ""};
    Row keysArrived{label + ": keys lost on the way (worst run)", Field(wixen, "key_lost", "%.0f"), kNone, "", "",
                    ""};
    if (wixen) {
        keysArrived.bar = "0";
        keysArrived.met = Verdict(wixen->Number("key_lost").value_or(0) == 0);
    }
    if (judged) {
        timer.bar = key.bar = "p99 <= 50";
        timer.met = Verdict(*wixen->Number("timer_p99_ms") <= kBarMaxP99Ms);
        const std::optional<double> keyP99 = wixen->Number("key_p99_ms");
        const bool keysShown = wixen->Number("key_n").value_or(0) > 0;
        key.met = Verdict(keysShown && keyP99 ? std::optional(*keyP99 <= kBarMaxP99Ms) : std::nullopt);
        stall.bar = "<= 100";
        stall.met = Verdict(*wixen->Number("stall_ms") <= kBarMaxStallMs);
    }
    rows.push_back(timer);
    rows.push_back(handled);
    rows.push_back(key);
    rows.push_back(keysArrived);
    rows.push_back(stall);

    rows.push_back({label + ": peak RSS (MiB)", Mebibytes(wixen, "peak_kb"), Mebibytes(xterm, "peak_kb"),
                    Ratio(wixen, xterm, "peak_kb"), "", ""});
    rows.push_back({label + ": RSS per MiB kept in the pane", Field(wixen, "rss_per_mib_kept", "%.2f"),
                    xterm ? "(keeps 1024 lines)" : kNone, "", "", ""});
}

void ResultTable::AddStartUpRows(std::vector<Row> &rows) const
{
    const std::optional<ResultRecord> wixen = Summary("wixen", "startup");
    const std::optional<ResultRecord> xterm = Summary("xterm", "startup");
    if (!wixen && !xterm) {
        return;
    }
    rows.push_back({"start-up: until the child has started (ms)", Field(wixen, "child_ms", "%.1f"),
                    Field(xterm, "child_ms", "%.1f"), Ratio(wixen, xterm, "child_ms"), "", ""});
    rows.push_back({"start-up: until the first prompt is in the pane (ms)", Field(wixen, "prompt_ms", "%.1f"),
                    kNone, "", "", ""});
    rows.push_back({"start-up: peak RSS (MiB)", Mebibytes(wixen, "peak_kb"), Mebibytes(xterm, "peak_kb"),
                    Ratio(wixen, xterm, "peak_kb"), "", ""});
}

bool ResultTable::Print(std::ostream &out) const
{
    std::vector<Row> rows;
    for (const std::string &workload : ThroughputWorkloads()) {
        AddThroughputRows(workload, rows);
    }
    AddStartUpRows(rows);

    const Row heading{"measure", "Wixen", "xterm", "Wixen/xterm", "bar", "met"};
    std::size_t widths[6] = {};
    const auto widen = [&widths](const Row &row) {
        const std::string *cells[6] = {&row.measure, &row.wixen, &row.xterm, &row.ratio, &row.bar, &row.met};
        for (int column = 0; column < 6; ++column) {
            widths[column] = std::max(widths[column], cells[column]->size());
        }
    };
    widen(heading);
    for (const Row &row : rows) {
        widen(row);
    }
    const auto print = [&](const Row &row) {
        const std::string *cells[6] = {&row.measure, &row.wixen, &row.xterm, &row.ratio, &row.bar, &row.met};
        std::string line;
        for (int column = 0; column < 6; ++column) {
            std::string cell = *cells[column];
            cell.resize(widths[column], ' ');
            line += (column == 0 ? "" : " | ") + cell;
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out << line << "\n";
    };
    print(heading);
    std::size_t total = 3 * 5;
    for (const std::size_t width : widths) {
        total += width;
    }
    out << std::string(total, '-') << "\n";

    int judged = 0;
    int failed = 0;
    for (const Row &row : rows) {
        print(row);
        judged += row.met.empty() ? 0 : 1;
        failed += row.met == "yes" || row.met.empty() ? 0 : 1;
    }
    if (judged > 0) {
        out << "\n" << (m_barWorkload ? "The bar and the checks: " : "The checks: ")
            << (failed == 0 ? "all met" : std::to_string(failed) + " of " + std::to_string(judged) + " not met")
            << "\n";
    }
    return failed == 0;
}
