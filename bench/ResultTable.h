#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ResultRecord.h"

// The bench's one table: for each workload every figure of Wixen over both
// transports beside those of the bare pseudo-terminal reader and the other
// terminals, and with the bars on, beside each figure that has a bar the
// bar and whether it is met. Repeated runs of one tool and workload are
// summarised by their median, their worst for the maxima.
class ResultTable
{
public:
    ResultTable(std::vector<ResultRecord> records, bool withBars);

    // Prints the table; returns whether every bar and check that could be
    // judged was met.
    bool Print(std::ostream &out) const;

    // A column: one tool (and for Wixen one transport).
    struct Column {
        std::string key;   // "wixen/pipes", "pty-65536", "xterm", ...
        std::string title; // "Wixen pipes", ...
    };
    // What a figure must be: the figure of `column` on `workload` is at
    // most / at least `limit`, or `limit` times the figure of `reference`,
    // or the text `expected`.
    struct Bar {
        enum class Test { AtMost, AtLeast, Is };
        std::string workload;
        std::string column;
        std::string field;
        Test test;
        double limit = 0;
        std::string reference;
        std::string expected;
        std::string text; // as the table shows it
    };

private:
    struct Row {
        std::string measure;
        std::vector<std::string> cells;
        std::string bar;
        std::string met;
    };

    std::optional<ResultRecord> Summary(const std::string &column, const std::string &workload) const;
    std::vector<Column> ShownColumns() const;
    std::vector<std::string> Workloads() const;
    std::vector<Row> WorkloadRows(const std::string &workload, const std::vector<Column> &columns) const;
    // Adds the bars and checks on `field` of `workload` to `row`.
    void Judge(const std::string &workload, const std::string &field, Row &row) const;
    std::vector<Bar> BarsAndChecks(const std::string &workload) const;

    std::vector<ResultRecord> m_records;
    bool m_bWithBars;
};
