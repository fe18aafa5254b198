/*
 * Writes one measurement as a line of key=value words and reads such a line back. Set keeps
 * numbers and texts alike as text in one ordered list, Print joins that list after the prefix, and
 * Parse splits a line on blanks and rebuilds the list through Set. A blank inside a key or value
 * would therefore not survive the round trip.
 */
#include "ResultRecord.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {
constexpr char kPrefix[] = "RESULT";
}

ResultRecord &ResultRecord::Set(const std::string &key, const std::string &value)
{
    // A key that is set again keeps its place in the line, so no key occurs twice.
    for (auto &field : m_fields) {
        if (field.first == key) {
            field.second = value;
            return *this;
        }
    }
    m_fields.emplace_back(key, value);
    return *this;
}

ResultRecord &ResultRecord::Set(const std::string &key, double value)
{
    // Whole numbers in full (byte counts, kilobytes), others to six places.
    char text[64];
    // The size test must come first: the cast is defined just for values that fit a long long. NaN
    // fails it too.
    if (std::abs(value) < 1e15 && value == double(static_cast<long long>(value))) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    } else {
        std::snprintf(text, sizeof text, "%.6f", value);
    }
    return Set(key, std::string(text));
}

std::optional<std::string> ResultRecord::Text(const std::string &key) const
{
    for (const auto &field : m_fields) {
        if (field.first == key) {
            return field.second;
        }
    }
    return std::nullopt;
}

std::optional<double> ResultRecord::Number(const std::string &key) const
{
    const std::optional<std::string> text = Text(key);
    // strtod would turn an empty text into 0, so it is ruled out here.
    if (!text || text->empty()) {
        return std::nullopt;
    }
    char *end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    // Leftover characters, as in 12ms, mean the text is no number.
    if (*end != '\0') {
        return std::nullopt;
    }
    return value;
}

void ResultRecord::Print() const
{
    std::string line = kPrefix;
    for (const auto &field : m_fields) {
        line += " " + field.first + "=" + field.second;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::optional<ResultRecord> ResultRecord::Parse(const std::string &line)
{
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word != kPrefix) {
        return std::nullopt;
    }
    ResultRecord record;
    while (words >> word) {
        const std::size_t equals = word.find('=');
        if (equals == std::string::npos) {
            return std::nullopt;
        }
        // The first equals sign splits the word: a=b=c gives the key a and the value b=c.
        record.Set(word.substr(0, equals), word.substr(equals + 1));
    }
    return record;
}
