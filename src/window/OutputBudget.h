#pragma once

#include <cstddef>
#include <string>

// How much of the pane's text stays in memory before older blocks move to
// the spill file: profile section "Output", entry "Budget", in bytes. The
// entry is only read; a missing one, or one that is not a positive number,
// gives the default.
inline constexpr std::size_t kDefaultOutputBudget = std::size_t(64) << 20;

std::size_t ParseOutputBudget(const std::string &text);
std::size_t ReadOutputBudget();
