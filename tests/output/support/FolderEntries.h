#pragma once

#include <cstddef>
#include <string>

// How many entries `folder` holds (not counting "." and ".."): a test's way
// to see that no temporary file was left behind.
std::size_t EntriesIn(const std::string &folder);
