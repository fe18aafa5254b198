#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ResultRecord.h"

// The bench's one table: every figure of Wixen beside xterm's, the ratio of
// the times, and for the flood workload the bar each figure must meet.
// Repeated runs of one tool and workload are summarised by their median,
// their worst for the maxima.
class ResultTable
{
public:
    ResultTable(std::vector<ResultRecord> records, std::optional<std::string> barWorkload);

    // Prints the table; returns whether every bar that could be judged was
    // met (true when there is no bar to judge).
    bool Print(std::ostream &out) const;

private:
    struct Row {
        std::string measure;
        std::string wixen;
        std::string xterm;
        std::string ratio;
        std::string bar;
        std::string met;
    };

    std::optional<ResultRecord> Summary(const std::string &tool, const std::string &workload) const;
    std::vector<std::string> ThroughputWorkloads() const;
    void AddThroughputRows(const std::string &workload, std::vector<Row> &rows) const;
    void AddStartUpRows(std::vector<Row> &rows) const;

    std::vector<ResultRecord> m_records;
    std::optional<std::string> m_barWorkload;
};
