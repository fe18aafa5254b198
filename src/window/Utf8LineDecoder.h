#pragma once

#include <cstddef>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

// Turns the child's output, a UTF-8 byte stream that arrives in chunks of
// any size, into text for the output pane. The decoder keeps its state
// between chunks, so a character or a "\r\n" split across two chunks comes
// out whole; invalid bytes come out as U+FFFD, and the bytes after them are
// never lost. "\r\n" and "\n" each end a line and come out as "\n"; a
// carriage return on its own ends nothing and is dropped, as the platform's
// edit control shows nothing for it.
class Utf8LineDecoder
{
public:
    Utf8LineDecoder();

    // The text of the next `size` bytes of the stream.
    QString Decode(const char *bytes, std::size_t size);

private:
    QString DecodeComplete(QByteArrayView bytes);
    QString JoinLineEnds(const QString &text);

    // The start of a character whose remaining bytes have not arrived yet.
    // (Qt's own stateful decoder drops the byte that follows such a start
    // when the character turns out invalid, so the decoder keeps this
    // itself and hands Qt only whole characters.)
    QByteArray m_incomplete;
    QStringDecoder m_decoder;
    // The last chunk ended in "\r": whether it was a line end depends on the
    // next byte.
    bool m_bCarriageReturnPending = false;
};
