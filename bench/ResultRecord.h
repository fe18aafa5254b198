#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// One measurement: a line "RESULT key=value ..." on standard output, which
// bench/run.sh collects and the table reads back. Values hold no blanks.
class ResultRecord
{
public:
    ResultRecord &Set(const std::string &key, const std::string &value);
    ResultRecord &Set(const std::string &key, double value);

    std::optional<std::string> Text(const std::string &key) const;
    std::optional<double> Number(const std::string &key) const;
    const std::vector<std::pair<std::string, std::string>> &Fields() const { return m_fields; }

    // Prints the line and flushes it at once, so nothing is lost if a
    // later step fails.
    void Print() const;
    // The record of a "RESULT" line; nothing for any other line.
    static std::optional<ResultRecord> Parse(const std::string &line);

private:
    std::vector<std::pair<std::string, std::string>> m_fields;
};
