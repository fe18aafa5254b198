/*
 * Counts a folder's entries with opendir and readdir; a folder that cannot be opened gives 0, like
 * an empty one.
 */
#include "support/FolderEntries.h"

#include <dirent.h>

std::size_t EntriesIn(const std::string &folder)
{
    std::size_t count = 0;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) {
        return 0;
    }
    while (dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        count += name != "." && name != "..";
    }
    ::closedir(dir);
    return count;
}
