#include "platform/qt/Latin1Encoder.h"

void Latin1Encoder::Encode(const char *utf8, std::size_t size, bool last, QByteArray &out)
{
    // The well-formed sequences of the Unicode standard (its table 3-7): the
    // second byte's range depends on the first, which rules out overlong
    // forms, surrogates and code points past U+10FFFF.
    for (std::size_t i = 0; i < size;) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (m_needed > 0) {
            if (byte < m_lowest || byte > m_highest) {
                // The character ends early: '?' for it, and the byte that
                // ended it starts afresh.
                out.append('?');
                m_needed = 0;
                continue;
            }
            m_codePoint = (m_codePoint << 6) | (byte & 0x3Fu);
            m_lowest = 0x80;
            m_highest = 0xBF;
            if (--m_needed == 0) {
                out.append(m_codePoint <= 0xFF ? char(m_codePoint) : '?');
            }
            ++i;
            continue;
        }
        ++i;
        if (byte < 0x80) {
            out.append(char(byte));
            continue;
        }
        m_lowest = 0x80;
        m_highest = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF) {
            m_needed = 1;
            m_codePoint = byte & 0x1Fu;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            m_needed = 2;
            m_codePoint = byte & 0x0Fu;
            if (byte == 0xE0) {
                m_lowest = 0xA0;
            } else if (byte == 0xED) {
                m_highest = 0x9F;
            }
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            m_needed = 3;
            m_codePoint = byte & 0x07u;
            if (byte == 0xF0) {
                m_lowest = 0x90;
            } else if (byte == 0xF4) {
                m_highest = 0x8F;
            }
        } else {
            out.append('?');
        }
    }
    if (last && m_needed > 0) {
        out.append('?');
        m_needed = 0;
    }
}
