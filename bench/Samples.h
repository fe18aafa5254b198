#pragma once

#include <cstddef>
#include <vector>

// A set of measured durations in milliseconds and the figures the bench
// reports from them.
class Samples
{
public:
    void Add(double milliseconds) { m_values.push_back(milliseconds); }
    std::size_t Count() const { return m_values.size(); }

    // The nearest-rank percentile (0 < percent <= 100); 0 when empty.
    double Percentile(double percent) const;
    double Max() const;

private:
    std::vector<double> m_values;
};
