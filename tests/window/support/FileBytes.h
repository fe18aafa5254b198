#pragma once

#include <fstream>
#include <sstream>
#include <string>

// A file's bytes as they are on disk, and a file made of given bytes, for
// tests that look at what was written.

inline std::string ReadFileBytes(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline void WriteFileBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}
