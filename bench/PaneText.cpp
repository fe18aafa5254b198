#include "PaneText.h"

#include <algorithm>

#include <QTextDocument>

#include "pane/COutputEdit.h"

namespace {

// A line as the pane hands it over, as text (unused while the pane has no
// line index).
[[maybe_unused]] QString AsText(const QString &line)
{
    return line;
}

[[maybe_unused]] QString AsText(const std::string &line)
{
    return QString::fromStdString(line);
}

template <typename Pane>
concept LineIndexed = requires(const Pane &pane) {
    pane.LineCount();
    pane.LineText(std::uint64_t(0));
};

// A pane without a line index is a text document, whose last character is
// its closing block separator.
template <typename Pane>
QString DocumentTail(const Pane &pane, int count)
{
    const QTextDocument &document = *pane.document();
    const int end = document.characterCount() - 1;
    QString tail;
    for (int at = std::max(0, end - count); at < end; ++at) {
        const QChar character = document.characterAt(at);
        const bool lineEnd = character == QChar::ParagraphSeparator || character == QChar::LineSeparator;
        tail.append(lineEnd ? QChar(u'\n') : character);
    }
    return tail;
}

template <typename Pane>
std::uint64_t CountLines(const Pane &pane)
{
    if constexpr (LineIndexed<Pane>) {
        return pane.LineCount();
    } else {
        const CString text = pane.GetWindowText();
        return std::uint64_t(std::count(text.begin(), text.end(), '\n')) + 1;
    }
}

template <typename Pane>
QString LineOf(const Pane &pane, std::uint64_t index)
{
    if constexpr (LineIndexed<Pane>) {
        return AsText(pane.LineText(index));
    } else {
        const CString text = pane.GetWindowText();
        std::size_t start = 0;
        for (std::uint64_t line = 0; line < index && start != CString::npos; ++line) {
            start = text.find('\n', start);
            start = start == CString::npos ? start : start + 1;
        }
        if (start == CString::npos) {
            return QString();
        }
        const std::size_t end = text.find('\n', start);
        return QString::fromStdString(text.substr(start, end == CString::npos ? CString::npos : end - start));
    }
}

template <typename Pane>
bool TextEndsWith(const Pane &pane, const QString &text)
{
    if constexpr (LineIndexed<Pane>) {
        // The last lines, as many as `text` spans; whether the pane counts
        // the empty line after a final line end or not, one of the two
        // readings matches.
        const std::uint64_t count = pane.LineCount();
        const std::uint64_t spanned = std::uint64_t(text.count(u'\n')) + 1;
        QString tail;
        for (std::uint64_t index = count - std::min(count, spanned); index < count; ++index) {
            tail += AsText(pane.LineText(index));
            if (index + 1 < count) {
                tail += u'\n';
            }
        }
        return tail.endsWith(text) || (tail + u'\n').endsWith(text);
    } else {
        return DocumentTail(pane, int(text.size())) == text;
    }
}

} // namespace

PaneText::PaneText(const COutputEdit &pane)
    : m_pane(pane)
{
}

bool PaneText::HasLineIndex() const
{
    return LineIndexed<COutputEdit>;
}

std::uint64_t PaneText::LineCount() const
{
    return CountLines(m_pane);
}

QString PaneText::Line(std::uint64_t index) const
{
    return LineOf(m_pane, index);
}

CString PaneText::Whole() const
{
    return m_pane.GetWindowText();
}

bool PaneText::EndsWith(const QString &text) const
{
    return TextEndsWith(m_pane, text);
}
