/*
 * Stores output as text blocks that each hold several lines, and reads it back as plain text.
 * Inside a block a line separator ends a line; a block boundary ends one too, unless the next
 * block is marked as a continuation of an overlong line. Appending sets these marks, and both the
 * text extraction and the line lookup depend on them.
 */
#include "window/OutputDocument.h"

#include <vector>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The user state of a block that goes on with the line of the block before.
constexpr int kContinuationBlock = 1;

bool IsContinuation(const QTextBlock &block)
{
    return block.userState() == kContinuationBlock;
}

} // namespace

// The state describes the document's last block, so successive appends must share it; a line left
// unfinished is continued by the next call.
void AppendOutput(QTextDocument &document, const QString &text, OutputBlockState &state)
{
    if (text.isEmpty()) {
        return;
    }
    QString grouped;
    grouped.reserve(text.size() + text.size() / kOutputMaxBlockChars + 1);
    // Where in `grouped` each continuation block starts.
    std::vector<qsizetype> continuations;

    const QStringView input(text);
    qsizetype from = 0;
    while (from < input.size()) {
        qsizetype lineEnd = input.indexOf(u'\n', from);
        const bool endsLine = lineEnd >= 0;
        if (!endsLine) {
            lineEnd = input.size();
        }
        QStringView run = input.sliced(from, lineEnd - from);
        // A line that overfills the block is cut at the remaining room, and the rest goes on in
        // marked blocks.
        while (state.chars + run.size() > kOutputMaxBlockChars) {
            qsizetype room = kOutputMaxBlockChars - state.chars;
            if (room > 0 && run[room - 1].isHighSurrogate()) {
                --room; // never split a character in two
            }
            grouped.append(run.first(room));
            grouped.append(QChar::ParagraphSeparator);
            continuations.push_back(grouped.size());
            state = {};
            run = run.sliced(room);
        }
        grouped.append(run);
        state.chars += int(run.size());
        if (endsLine) {
            // The line is counted first, whichever limit then closes the block.
            if (++state.lines == kOutputLinesPerBlock || state.chars >= kOutputBlockCharsToClose) {
                grouped.append(QChar::ParagraphSeparator);
                state = {};
            } else {
                grouped.append(QChar::LineSeparator);
                // The separator takes up a character of the block as well.
                ++state.chars;
            }
        }
        from = lineEnd + 1;
    }

    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    // Taken before inserting: each character of the grouped text fills one document position, so
    // start plus offset is the first position of a continuation block.
    const int start = end.position();
    end.insertText(grouped);
    for (const qsizetype offset : continuations) {
        document.findBlock(start + int(offset)).setUserState(kContinuationBlock);
    }
}

QString OutputText(const QTextDocument &document, int from, int to)
{
    QString text;
    const QTextBlock first = document.findBlock(from);
    for (QTextBlock block = first; block.isValid() && block.position() <= to; block = block.next()) {
        if (block != first && !IsContinuation(block)) {
            text.append(u'\n');
        }
        const int start = std::max(from, block.position()) - block.position();
        // A block's length includes its closing separator, which is left out here.
        const int end = std::min(to, block.position() + block.length() - 1) - block.position();
        if (end > start) {
            text.append(QStringView(block.text()).sliced(start, end - start));
        }
    }
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

QString OutputText(const QTextDocument &document)
{
    // The character count includes the final block separator, so an empty document gives the range
    // 0 to 0.
    return OutputText(document, 0, document.characterCount() - 1);
}

// A separator belongs to the line it ends: in a block holding "ab", a separator and "cd", position
// 2 gives 0 to 2 and position 3 gives 3 to 5.
OutputLineBounds OutputLineAt(const QTextDocument &document, int position)
{
    OutputLineBounds bounds;

    QTextBlock block = document.findBlock(position);
    int offset = position - block.position();
    for (;;) {
        // At offset 0 the search is skipped, since a start index of -1 would make Qt search from
        // the block's end.
        const qsizetype separator =
            offset > 0 ? block.text().lastIndexOf(QChar::LineSeparator, offset - 1) : -1;
        if (separator >= 0) {
            bounds.start = block.position() + int(separator) + 1;
            break;
        }
        if (!IsContinuation(block) || !block.previous().isValid()) {
            bounds.start = block.position();
            break;
        }
        block = block.previous();
        // The end of the previous block's text, so that the search backwards covers all of it.
        offset = block.length() - 1;
    }

    block = document.findBlock(position);
    offset = position - block.position();
    for (;;) {
        const QString blockText = block.text();
        const qsizetype separator = blockText.indexOf(QChar::LineSeparator, offset);
        if (separator >= 0) {
            bounds.end = block.position() + int(separator);
            break;
        }
        const QTextBlock next = block.next();
        // The line runs on only into a marked block; otherwise it ends with this block's text.
        if (!next.isValid() || !IsContinuation(next)) {
            bounds.end = block.position() + int(blockText.size());
            break;
        }
        block = next;
        offset = 0;
    }
    return bounds;
}
