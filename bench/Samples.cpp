/*
 * Works out the reported figures from the samples, leaving their stored order alone.
 */
#include "Samples.h"

#include <algorithm>
#include <cmath>

double Samples::Percentile(double percent) const
{
    if (m_values.empty()) {
        return 0;
    }
    std::vector<double> sorted = m_values;
    std::sort(sorted.begin(), sorted.end());
    // For 10 samples, percent 99 gives rank 10, so index 9; the clamp keeps rank 0 out.
    const double rank = std::ceil(percent / 100.0 * double(sorted.size()));
    const std::size_t index = std::size_t(std::clamp(rank, 1.0, double(sorted.size()))) - 1;
    return sorted[index];
}

double Samples::Max() const
{
    return m_values.empty() ? 0 : *std::max_element(m_values.begin(), m_values.end());
}
