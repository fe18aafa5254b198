/*
 * Turns the text before the caret into a completed line in four steps that pass plain values along
 * and share no state. A left-to-right scan finds the word and the quote open at its end, the word
 * becomes a folder and a prefix to look for, the folders are read into a sorted set, and the names
 * found are reduced to one edit of the line. The reading can run in a detached thread whose result
 * is queued to the application's thread; the other steps touch neither files nor widgets.
 */
#include "box/ShellCompletion.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

// Characters that end a word outside quotes; after the first four the next
// word is a command again.
bool StartsCommand(QChar c)
{
    return c == u';' || c == u'|' || c == u'&' || c == u'(';
}

bool EndsWord(QChar c)
{
    return StartsCommand(c) || c == u')' || c == u'<' || c == u'>';
}

// Characters the shell would take for something else outside quotes.
bool IsSpecial(QChar c)
{
    // # and ~ are not here because they matter only at the start of a word; QuoteForShell handles
    // them by position.
    static const QString special = QStringLiteral(" \t\"'\\|&;()<>$`*?[]!{}");
    return special.contains(c);
}

} // namespace

// Scans once from the left, since whether a character ends a word depends on the quotes before it.
// For `ls; cat "a b/c` with the caret at 14, the word starts at 8, its value is `a b/c`, nameStart
// is 13, the double quote is still open, and commandPosition is false because `cat` used it up.
ShellWord WordBeforeCursor(const QString &line, int cursor)
{
    ShellWord word;
    bool command = true;
    bool inWord = false;
    bool escaped = false;
    int quoteStart = -1;
    word.commandPosition = true;
    // The first character of a word takes the command flag and clears it, so the words after it
    // are arguments until a separator sets the flag again. Later calls within the same word do
    // nothing, which keeps `a"b"c` one word.
    const auto beginWord = [&](int at) {
        if (!inWord) {
            inWord = true;
            word = ShellWord{};
            word.start = at;
            word.nameStart = at;
            word.commandPosition = command;
            command = false;
        }
    };
    cursor = std::clamp(cursor, 0, int(line.size()));
    for (int i = 0; i < cursor; ++i) {
        const QChar c = line[i];
        if (escaped) {
            escaped = false;
            word.value += c;
            continue;
        }
        if (word.quote == ShellQuote::Single) {
            if (c == u'\'') {
                word.quote = ShellQuote::None;
            } else {
                word.value += c;
                if (c == u'/') {
                    word.nameStart = i + 1;
                }
            }
            continue;
        }
        if (word.quote == ShellQuote::Double) {
            if (c == u'"') {
                // Inside double quotes a backslash escapes only these four characters; before any
                // other, or as the last character before the caret, it stays in the value. `"a\b`
                // has the value `a\b`.
                word.quote = ShellQuote::None;
            } else if (c == u'\\' && i + 1 < cursor && QStringLiteral("\"$`\\").contains(line[i + 1])) {
                escaped = true;
            } else {
                word.value += c;
                if (c == u'/') {
                    word.nameStart = i + 1;
                }
            }
            continue;
        }
        if (IsBlank(c) || EndsWord(c)) {
            inWord = false;
            if (StartsCommand(c)) {
                command = true;
            }
            // Starts an empty word just after the separator. Blanks leave the command flag alone,
            // so in `; ls` the flag set by the semicolon survives the space and reaches `ls`.
            word = ShellWord{};
            word.start = i + 1;
            word.nameStart = i + 1;
            word.commandPosition = command;
            continue;
        }
        beginWord(i);
        if (c == u'\\') {
            escaped = true;
        } else if (c == u'\'' || c == u'"') {
            word.quote = c == u'\'' ? ShellQuote::Single : ShellQuote::Double;
            quoteStart = i;
        } else {
            word.value += c;
            if (c == u'/') {
                word.nameStart = i + 1;
            }
        }
    }
    if (!inWord) {
        word.start = cursor;
        word.nameStart = cursor;
        word.value.clear();
        word.quote = ShellQuote::None;
    }
    // Tells PlanCompletion whether the text it replaces includes the opening quote: true for `"my
    // fi`, where both positions are 0, false for `"dir/fi`, where the quote at 0 lies before
    // nameStart at 5 and stays in the line.
    word.quoteOpenedInName = word.quote != ShellQuote::None && quoteStart >= word.nameStart;
    return word;
}

QString QuoteForShell(const QString &name, ShellQuote quote, bool wordStart)
{
    QString quoted;
    switch (quote) {
    case ShellQuote::Single:
        for (const QChar c : name) {
            // Nothing can be escaped inside single quotes, so the quote closes, an escaped one
            // follows and the quote opens again: `it's` becomes `it'\''s`.
            quoted += c == u'\'' ? QStringLiteral("'\\''") : QString(c);
        }
        return quoted;
    case ShellQuote::Double:
        for (const QChar c : name) {
            if (QStringLiteral("\"$`\\").contains(c)) {
                quoted += u'\\';
            }
            quoted += c;
        }
        return quoted;
    case ShellQuote::None:
        break;
    }
    const bool control = std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    if (control) {
        // A backslash before a line feed would join two lines.
        return u'\'' + QuoteForShell(name, ShellQuote::Single, false) + u'\'';
    }
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (IsSpecial(c) || (i == 0 && wordStart && (c == u'#' || c == u'~'))) {
            quoted += u'\\';
        }
        quoted += c;
    }
    return quoted;
}

CompletionQuery QueryFor(const ShellWord &word, const QString &shellFolder, const QString &home,
                         const QStringList &path)
{
    // With `/home/u` as home, `~/src/ma` gives the folder `/home/u/src/` and the prefix `ma`.
    // Without a slash lastIndexOf returns -1, so the whole value is the prefix and the shell's own
    // folder is listed.
    CompletionQuery query;
    const qsizetype slash = word.value.lastIndexOf(u'/');
    QString folder = slash >= 0 ? word.value.left(slash + 1) : QString();
    query.prefix = word.value.mid(slash + 1);
    if (folder.startsWith(QStringLiteral("~/"))) {
        folder = home + folder.mid(1);
    }
    if (folder.startsWith(u'/')) {
        query.folder = folder;
    } else {
        query.folder = shellFolder + u'/' + folder;
    }
    // A name with a '/' is a path even for a command.
    query.commands = word.commandPosition && slash < 0;
    if (query.commands) {
        query.path = path;
    }
    return query;
}

namespace {

// The names in `folder` that begin with `prefix` (hidden ones only when the
// prefix asks for them): folders with their '/', and with `onlyFolders` or
// `onlyPrograms` nothing else of that kind. False when the time ran out.
bool ReadFolder(const QString &folder, const QString &prefix, bool onlyFolders, bool onlyPrograms,
                std::chrono::steady_clock::time_point deadline, std::set<QString> *names)
{
    const QByteArray path = QFile::encodeName(folder);
    DIR *directory = ::opendir(path.constData());
    // A folder that cannot be opened counts as read with no names, so a missing PATH entry does
    // not make the result incomplete.
    if (directory == nullptr) {
        return true;
    }
    // The comparison is on encoded bytes, as readdir returns them; an empty prefix matches every
    // name, which is why hidden names need their own test below.
    const QByteArray encodedPrefix = QFile::encodeName(prefix);
    bool intime = true;
    unsigned long seen = 0;
    while (const dirent *entry = ::readdir(directory)) {
        // The clock is read once in 256 entries, to keep the loop cheap in huge folders.
        if ((++seen & 0xff) == 0 && std::chrono::steady_clock::now() > deadline) {
            intime = false;
            break;
        }
        const char *name = entry->d_name;
        if (std::strncmp(name, encodedPrefix.constData(), std::size_t(encodedPrefix.size())) != 0
            || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0
            || (name[0] == '.' && encodedPrefix.isEmpty())) {
            continue;
        }
        // Only the names that match cost a look at the file.
        const QByteArray full = path + '/' + name;
        // The entry's type usually spares a stat. Links are followed, so a link to a folder gets
        // its '/', while a broken link counts as no folder.
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat status {};
            isFolder = ::stat(full.constData(), &status) == 0 && S_ISDIR(status.st_mode);
        }
        if (onlyFolders && !isFolder) {
            continue;
        }
        if (onlyPrograms && (isFolder || ::access(full.constData(), X_OK) != 0)) {
            continue;
        }
        names->insert(QFile::decodeName(name) + (isFolder ? QStringLiteral("/") : QString()));
    }
    ::closedir(directory);
    return intime;
}

} // namespace

CompletionCandidates ListCandidates(const CompletionQuery &query, std::chrono::steady_clock::time_point deadline)
{
    // One set gathers every folder's names, which sorts them and drops a program found in several
    // PATH folders. Once a folder runs out of time, the rest are skipped.
    std::set<QString> names;
    CompletionCandidates candidates;
    // A command: the shell's folders (where a path may go on), then the programs on PATH.
    candidates.complete = ReadFolder(query.folder, query.prefix, query.commands, false, deadline, &names);
    if (query.commands) {
        for (const QString &folder : query.path) {
            if (!folder.isEmpty() && candidates.complete) {
                candidates.complete = ReadFolder(folder, query.prefix, false, true, deadline, &names);
            }
        }
    }
    candidates.names = QStringList(names.begin(), names.end());
    return candidates;
}

CompletionEdit PlanCompletion(const QString &line, int cursor, const ShellWord &word, const QStringList &candidates)
{
    CompletionEdit edit;
    edit.line = line;
    edit.cursor = cursor;
    if (candidates.isEmpty()) {
        return edit;
    }
    // Shortens the first name to what all of them share: `main.cpp` and `main.h` leave `main.`.
    QString common = candidates.front();
    for (const QString &candidate : candidates) {
        qsizetype same = 0;
        while (same < common.size() && same < candidate.size() && common[same] == candidate[same]) {
            ++same;
        }
        common.truncate(same);
    }
    const bool single = candidates.size() == 1;
    const bool folder = single && common.endsWith(u'/');
    // The '/' is taken off before quoting and put back after it. An open quote is not closed
    // behind a folder, so the user can go on typing the path inside it.
    QString name = folder ? common.chopped(1) : common;
    const bool wordStart = word.nameStart == word.start;
    QString written = QuoteForShell(name, word.quote, wordStart && !word.quoteOpenedInName);
    if (word.quoteOpenedInName) {
        written.prepend(word.quote == ShellQuote::Single ? u'\'' : u'"');
    }
    if (single && word.quote != ShellQuote::None && !folder) {
        // A whole name: the quote closes, as bash closes it.
        written += word.quote == ShellQuote::Single ? u'\'' : u'"';
    }
    if (folder) {
        written += u'/';
    }
    edit.line = line.left(word.nameStart) + written + line.mid(cursor);
    edit.cursor = int(word.nameStart + written.size());
    edit.changes = edit.line != line;
    if (!single) {
        edit.choices = candidates;
    }
    return edit;
}

void ListCandidatesInBackground(const CompletionQuery &query, std::chrono::steady_clock::time_point deadline,
                                std::function<void(const CompletionCandidates &)> done)
{
    // The query and the callback are held by value, because the detached thread can outlive the
    // caller's variables.
    std::thread([query, deadline, done = std::move(done)] {
        const CompletionCandidates candidates = ListCandidates(query, deadline);
        // The application outlives every window; a thread that comes back
        // after the window went finds `done` checking for that itself.
        if (QCoreApplication *application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(application, [done, candidates] { done(candidates); }, Qt::QueuedConnection);
        }
    }).detach();
}
