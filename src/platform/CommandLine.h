#pragma once

// Splitting a command line into an argument vector by the rules that the
// Windows C runtime applies to its own command line:
// - words are separated by blanks (spaces and tabs); blanks before the first
//   word are skipped;
// - the first word (the program) may have quoted parts and ends at the first
//   blank outside them; backslashes in it are ordinary characters;
// - in the other words a double quote begins or ends a quoted part, in
//   which blanks are ordinary; inside a quoted part "" is one literal quote;
// - 2n backslashes before a quote give n backslashes and the quote acts as
//   above; 2n+1 backslashes before a quote give n backslashes and a literal
//   quote; backslashes before anything else are ordinary;
// - "" alone is an empty word; an unclosed quote runs to the end.
// Nothing else (no variables, globs or redirections) is interpreted.

#include <string>
#include <vector>

std::vector<std::string> SplitCommandLine(const char *commandLine);
