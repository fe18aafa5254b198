#pragma once

#include <QString>

class QTextDocument;

// How the output pane's document holds the child's output, apart from the
// widget.
//
// Qt's cost of appending text is mostly a cost per block of the document,
// so lines are grouped: up to kOutputLinesPerBlock lines share a block,
// joined by line separators (U+2028), which end a line on screen just as a
// block end does. A block stops taking lines once it holds
// kOutputBlockCharsToClose characters, and a line longer than
// kOutputMaxBlockChars goes on in a continuation block, so that the layout
// of the last, growing block stays cheap however the child writes. Reading
// the text back joins continuation blocks again, so the grouping never shows
// in the text.
constexpr int kOutputLinesPerBlock = 16;
constexpr int kOutputBlockCharsToClose = 2048;
constexpr int kOutputMaxBlockChars = 4096;

// What the appending needs to know about the document's last block.
struct OutputBlockState {
    int lines = 0; // line ends inside the block
    int chars = 0;
};

// Appends `text`, whose line ends are "\n", at the end of `document` in one
// insertion. `state` describes the last block and is kept up to date; it
// starts out zero for an empty document.
void AppendOutput(QTextDocument &document, const QString &text, OutputBlockState &state);

// The text from position `from` to `to` (document positions), each line end
// as "\n".
QString OutputText(const QTextDocument &document, int from, int to);

// The whole text, each line end as "\n".
QString OutputText(const QTextDocument &document);

// The line that contains position `position`: from its first character to
// the position after its last one (before its line end).
struct OutputLineBounds {
    int start = 0;
    int end = 0;

    friend bool operator==(const OutputLineBounds &, const OutputLineBounds &) = default;
};
OutputLineBounds OutputLineAt(const QTextDocument &document, int position);
