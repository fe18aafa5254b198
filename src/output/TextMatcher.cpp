/*
 * Folds the letters of a pattern and of the lines it is sought in, so that a plain byte search
 * ignores case. The constructor folds the pattern once and copies the result; each later search
 * folds its line into the same mutable buffer. A matcher therefore cannot be shared by searches
 * running at the same time.
 */
#include "output/TextMatcher.h"

#include <QChar>

#include "output/Utf8Decoder.h"
#include "output/Utf8Encoding.h"

TextMatcher::TextMatcher(std::string pattern, MatchCase matchCase) : m_matchCase(matchCase)
{
    if (matchCase == MatchCase::Insensitive) {
        Fold(pattern);
        m_pattern = m_folded;
    } else {
        m_pattern = std::move(pattern);
    }
}

bool TextMatcher::Fold(std::string_view line) const
{
    m_folded.assign(line);
    bool bAscii = true;
    for (char &c : m_folded) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            bAscii = false;
            break;
        }
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    if (bAscii) {
        // m_offsets keeps its old contents here, so the caller must take folded positions as line
        // positions.
        return false;
    }

    // Letter by letter, remembering where each folded byte came from, since
    // a folded letter may take more or fewer bytes than the original. Bytes
    // that are not UTF-8 stay as they are.
    m_folded.clear();
    m_offsets.clear();
    Utf8Decoder decoder;
    std::size_t charStart = 0;
    for (std::size_t i = 0; i < line.size();) {
        bool bAgain = false;
        const char32_t code = decoder.Feed(static_cast<unsigned char>(line[i]), bAgain);
        // A byte that breaks off a sequence is read again: for C3 41, C3 is copied alone, then 41
        // folds to "a".
        if (!bAgain) {
            ++i;
        }
        if (code == Utf8Decoder::kNone) {
            continue;
        }
        const std::size_t before = m_folded.size();
        if (code == Utf8Decoder::kReplacement && !(i - charStart == 3 && line.substr(charStart, 3) == "\xEF\xBF\xBD")) {
            m_folded.append(line.substr(charStart, i - charStart));
        } else {
            char bytes[4];
            m_folded.append(bytes, EncodeUtf8(QChar::toCaseFolded(code), bytes));
        }
        m_offsets.insert(m_offsets.end(), m_folded.size() - before, std::uint32_t(charStart));
        charStart = i;
    }
    if (decoder.Pending()) {
        const std::size_t before = m_folded.size();
        m_folded.append(line.substr(charStart));
        m_offsets.insert(m_offsets.end(), m_folded.size() - before, std::uint32_t(charStart));
    }
    // A match may end at the text's end, so its stop needs an entry too: a lone Kelvin sign (3
    // bytes) folds to "k" with offsets 0 and 3, giving length 3.
    m_offsets.push_back(std::uint32_t(line.size()));
    return true;
}
