/*
 * Splits in one forward pass: a single pointer moves through the string and stays where the
 * program word ended, and the argument loop goes on from there. The program has a loop of its own
 * because backslashes mean nothing in it. Null, empty or all-blank input gives no words.
 */
#include "platform/CommandLine.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

std::vector<std::string> SplitCommandLine(const char *commandLine)
{
    std::vector<std::string> words;
    if (commandLine == nullptr) {
        return words;
    }
    const char *p = commandLine;
    while (isBlank(*p)) {
        ++p;
    }
    if (*p == '\0') {
        return words;
    }

    // The program: quotes group, nothing escapes.
    std::string program;
    bool quoted = false;
    for (; *p != '\0' && (quoted || !isBlank(*p)); ++p) {
        if (*p == '"') {
            quoted = !quoted;
        } else {
            program += *p;
        }
    }
    words.push_back(program);

    for (;;) {
        while (isBlank(*p)) {
            ++p;
        }
        if (*p == '\0') {
            return words;
        }
        std::string word;
        quoted = false;
        while (*p != '\0' && (quoted || !isBlank(*p))) {
            if (*p == '\\') {
                std::size_t backslashes = 0;
                while (*p == '\\') {
                    ++backslashes;
                    ++p;
                }
                if (*p == '"') {
                    // Three backslashes before a quote: 3 / 2 gives one backslash, and the odd one
                    // makes the quote literal, so it is consumed here without toggling `quoted`.
                    word.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        word += '"';
                        ++p;
                    }
                    // An even count leaves the quote to the code below.
                } else {
                    word.append(backslashes, '\\');
                }
                continue;
            }
            if (*p == '"') {
                // p[1] is at worst the terminator, as *p is a quote. The pair leaves `quoted` set,
                // so "a""b" gives a"b.
                if (quoted && p[1] == '"') {
                    word += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
                continue;
            }
            word += *p++;
        }
        // Pushed even when empty, which keeps "" as a word.
        words.push_back(word);
    }
}
