/*
 * Reads a number, then a word; a missing file or field gives nothing.
 */
#include "Stamp.h"

#include <fstream>

std::optional<Stamp> ReadStamp(const std::string &file)
{
    std::ifstream in(file);
    long long value = 0;
    Stamp stamp;
    if (!(in >> value >> stamp.output)) {
        return std::nullopt;
    }
    stamp.ns = value;
    return stamp;
}
