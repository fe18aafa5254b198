#include "Stamp.h"

#include <fstream>

std::optional<std::int64_t> ReadStamp(const std::string &file)
{
    std::ifstream in(file);
    long long value = 0;
    if (!(in >> value)) {
        return std::nullopt;
    }
    return value;
}
