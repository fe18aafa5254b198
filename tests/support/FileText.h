#pragma once

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <dirent.h>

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

// The names in `folder`, less "." and ".."; none when it cannot be read.
inline std::set<std::string> FilesIn(const std::string &folder)
{
    std::set<std::string> names;
    if (DIR *directory = ::opendir(folder.c_str())) {
        while (const dirent *item = ::readdir(directory)) {
            if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) {
                names.insert(item->d_name);
            }
        }
        ::closedir(directory);
    }
    return names;
}

} // namespace FileText
