#pragma once

#include <fstream>
#include <sstream>
#include <string>

// Whole files as text, for tests that look at what was written.
namespace FileText {

// The file's bytes; empty when it cannot be read.
inline std::string Read(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Replaces the file's content with `text`.
inline void Write(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace FileText
