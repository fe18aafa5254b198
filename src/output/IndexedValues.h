#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

// Values kept once each and referred to by a small index, as the live tail's
// cells refer to their style and to their character with marks. Indexes no
// longer referred to are given up by Compact, which renumbers those still in
// use, so a stream of ever new values cannot grow the table without bound.
// The owner compacts when the table is full: past `bound` values, or twice
// what the last compaction kept, so values that are all still in use cost
// one compaction per doubling, not one each.
template <typename Value, typename Hash = std::hash<Value>>
class IndexedValues
{
public:
    explicit IndexedValues(std::size_t bound) : m_bound(bound), m_limit(bound) { }

    std::size_t Size() const { return m_values.size(); }
    // Adding `value` would pass the limit.
    bool IsFullFor(const Value &value) const { return m_values.size() >= m_limit && !Contains(value); }
    const Value &operator[](std::uint32_t index) const { return m_values[index]; }

    // The index of `value`, added when it is not there yet.
    std::uint32_t IndexOf(const Value &value)
    {
        if (const auto it = m_lookup.find(value); it != m_lookup.end()) {
            return it->second;
        }
        const auto index = std::uint32_t(m_values.size());
        m_values.push_back(value);
        m_lookup.emplace(value, index);
        return index;
    }
    bool Contains(const Value &value) const { return m_lookup.find(value) != m_lookup.end(); }

    // Keeps the first `pinned` values and those `forEachReference` shows:
    // it calls its argument with each index in use, by reference, and the
    // index is rewritten to the value's new one.
    template <typename ForEachReference>
    void Compact(ForEachReference forEachReference, std::size_t pinned = 0)
    {
        constexpr std::uint32_t kUnused = std::numeric_limits<std::uint32_t>::max();
        std::vector<std::uint32_t> remap(m_values.size(), kUnused);
        std::vector<Value> kept;
        for (std::size_t i = 0; i < pinned && i < m_values.size(); ++i) {
            remap[i] = std::uint32_t(i);
            kept.push_back(std::move(m_values[i]));
        }
        forEachReference([&](std::uint32_t &index) {
            if (remap[index] == kUnused) {
                remap[index] = std::uint32_t(kept.size());
                kept.push_back(std::move(m_values[index]));
            }
            index = remap[index];
        });
        m_values.swap(kept);
        m_lookup.clear();
        for (std::uint32_t i = 0; i < m_values.size(); ++i) {
            m_lookup.emplace(m_values[i], i);
        }
        m_limit = std::max(m_bound, 2 * m_values.size());
    }

    void Clear()
    {
        m_values.clear();
        m_lookup.clear();
        m_limit = m_bound;
    }

private:
    std::size_t m_bound;
    std::size_t m_limit;
    std::vector<Value> m_values;
    std::unordered_map<Value, std::uint32_t, Hash> m_lookup;
};
