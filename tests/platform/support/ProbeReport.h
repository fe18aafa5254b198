#pragma once

// Reading the report of the probe helper (helpers/probe.c): "name=value"
// lines ended by "end", one block per run.

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ChildTesting {

using ProbeReport = std::map<std::string, std::string>;

// Every complete block of `text`, in order.
inline std::vector<ProbeReport> ParseProbeReports(const std::string &text)
{
    std::vector<ProbeReport> reports;
    ProbeReport current;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line == "end") {
            reports.push_back(current);
            current.clear();
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            current[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return reports;
}

// The arguments a probe reported, from arg1 on.
inline std::vector<std::string> ProbeArguments(const ProbeReport &report)
{
    std::vector<std::string> arguments;
    for (int i = 1;; ++i) {
        const auto found = report.find("arg" + std::to_string(i));
        if (found == report.end()) {
            return arguments;
        }
        arguments.push_back(found->second);
    }
}

} // namespace ChildTesting
