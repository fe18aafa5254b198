#pragma once

#include <cstdint>

#include <QString>

// What the find bar says about a search: "N of M" for the match shown,
// "N of M so far" while the count still grows, "No matches" once the whole
// text is searched in vain, empty for no search.
QString FindStatusText(bool searching, std::uint64_t ordinal, std::uint64_t count, bool complete);
