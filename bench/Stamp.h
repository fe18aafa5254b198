#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The monotonic clock reading (ns) that `wixen_bench_child stamp FILE`
// wrote to FILE, or nothing when it wrote none.
std::optional<std::int64_t> ReadStamp(const std::string &file);
