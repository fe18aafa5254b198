#include "window/Utf8LineDecoder.h"

namespace {

// The length of the character a byte starts, 0 for a continuation byte or a
// byte that never starts a valid character.
int SequenceLength(unsigned char byte)
{
    if (byte < 0x80) {
        return 1;
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
        return 2;
    }
    if (byte >= 0xE0 && byte <= 0xEF) {
        return 3;
    }
    if (byte >= 0xF0 && byte <= 0xF4) {
        return 4;
    }
    return 0;
}

// How many bytes at the end of `bytes` start a character that is not
// complete yet (0 to 3).
qsizetype IncompleteTail(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) {
            continue; // a continuation byte: the start is further back
        }
        return SequenceLength(byte) > back ? back : 0;
    }
    return 0;
}

} // namespace

Utf8LineDecoder::Utf8LineDecoder()
    // A byte-order mark is text like any other here, wherever a chunk starts.
    : m_decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom)
{
}

QString Utf8LineDecoder::Decode(const char *bytes, std::size_t size)
{
    QByteArrayView chunk(bytes, qsizetype(size));
    QString text;
    if (!m_incomplete.isEmpty()) {
        // Rare: only where a chunk ended inside a character.
        QByteArray joined = m_incomplete;
        joined.append(chunk);
        text = DecodeComplete(joined);
    } else {
        text = DecodeComplete(chunk);
    }
    return JoinLineEnds(text);
}

QString Utf8LineDecoder::DecodeComplete(QByteArrayView bytes)
{
    const qsizetype tail = IncompleteTail(bytes);
    m_incomplete = bytes.last(tail).toByteArray();
    // Whole characters only, decoded without state: every invalid byte
    // becomes U+FFFD and nothing after it is lost.
    return m_decoder.decode(bytes.first(bytes.size() - tail));
}

QString Utf8LineDecoder::JoinLineEnds(const QString &text)
{
    if (!m_bCarriageReturnPending && !text.contains(u'\r')) {
        return text;
    }
    QString lines;
    lines.reserve(text.size() + 1);
    qsizetype from = 0;
    if (m_bCarriageReturnPending) {
        m_bCarriageReturnPending = false;
        if (text.startsWith(u'\n')) {
            lines.append(u'\n');
            from = 1;
        }
    }
    // Copies the runs between carriage returns whole; each "\r" is dropped,
    // and one at the very end waits for the next chunk's first character.
    for (;;) {
        const qsizetype carriageReturn = text.indexOf(u'\r', from);
        if (carriageReturn < 0) {
            lines.append(QStringView(text).sliced(from));
            return lines;
        }
        lines.append(QStringView(text).sliced(from, carriageReturn - from));
        from = carriageReturn + 1;
        if (from == text.size()) {
            m_bCarriageReturnPending = true;
            return lines;
        }
    }
}
