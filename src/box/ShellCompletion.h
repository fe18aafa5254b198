#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

// Tab completion at the shell's prompt, apart from the widget: which word
// the caret ends, which names complete it (files and folders, names on PATH
// for a command), and how the completed word is written so that the shell
// reads it back as the name (quoted and escaped as bash writes it).

// The quotes open at a place in a shell line.
enum class ShellQuote { None, Single, Double };

// The word that ends at the caret, as the shell will read it.
struct ShellWord {
    int start = 0;            // where the word begins in the line
    int nameStart = 0;        // where its last path component begins (after the last '/')
    QString value;            // the whole word without its quotes and escapes
    ShellQuote quote = ShellQuote::None; // the quote open at the caret
    bool quoteOpenedInName = false;      // that quote opened inside the last component
    bool commandPosition = false;        // the word names the command to run
};

// The word before `cursor` in `line`. Blanks, and outside quotes the
// characters ; | & ( ) < > end a word; after ; | & ( and at the start the
// next word is a command.
ShellWord WordBeforeCursor(const QString &line, int cursor);

// `name` as it is written inside `quote` so that the shell reads it as it
// is: outside quotes with a backslash before each blank and special
// character (a name with a control character in single quotes instead),
// inside double quotes before " $ ` and backslash, inside single quotes a '
// as '\''. `wordStart` tells whether # and ~ would begin the word.
QString QuoteForShell(const QString &name, ShellQuote quote, bool wordStart);

// Where the names come from.
struct CompletionQuery {
    QString folder;      // the folder to list: the shell's one joined with the word's own, ~/ expanded
    QString prefix;      // the beginning of the name, unquoted
    bool commands = false; // a command's name: names on PATH as well (and no plain files of `folder`)
    QStringList path;    // the PATH folders for `commands`
};

// The query for `word` with the shell standing in `shellFolder` and
// `home` for ~.
CompletionQuery QueryFor(const ShellWord &word, const QString &shellFolder, const QString &home,
                         const QStringList &path);

// The names found, sorted and each once; a folder's name ends in '/'.
struct CompletionCandidates {
    QStringList names;
    bool complete = true; // false: the time ran out before every folder was read
};

// Reads the folders of `query` (this may block on a hung mount: call it
// away from the window's thread). Stops reading once `deadline` has passed.
CompletionCandidates ListCandidates(const CompletionQuery &query,
                                    std::chrono::steady_clock::time_point deadline);

// What Tab does to the line.
struct CompletionEdit {
    bool changes = false;  // the line changes
    QString line;          // the line afterwards
    int cursor = 0;        // the caret afterwards
    QStringList choices;   // more than one candidate: for the user to pick from
};

// The edit for `candidates` of `word` in `line` (caret at `cursor`): one
// candidate completes the word (a folder with its '/', a file closes an open
// quote); several complete their common beginning and are offered.
CompletionEdit PlanCompletion(const QString &line, int cursor, const ShellWord &word,
                              const QStringList &candidates);

// Lists in a thread of its own, so that a folder of 100,000 names or a hung
// network mount never holds up the window. `done` is called on the
// window's thread (through the application's event loop) with what was
// found by `deadline`, or never, when the thread is stuck in the kernel: it
// is left to end by itself, and the caller gives up on its own clock.
void ListCandidatesInBackground(const CompletionQuery &query, std::chrono::steady_clock::time_point deadline,
                                std::function<void(const CompletionCandidates &)> done);
