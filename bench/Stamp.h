#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What `wixen_bench_child stamp FILE` wrote to FILE: the monotonic clock's
// reading (ns) and what the child's standard output was ("terminal" or
// "pipe"), or nothing when it wrote none.
struct Stamp {
    std::int64_t ns = 0;
    std::string output;
};
std::optional<Stamp> ReadStamp(const std::string &file);
