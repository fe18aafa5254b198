/*
 * Decodes UTF-8 one byte at a time, returning a character once its last byte arrives, kNone until
 * then, and kReplacement for a malformed sequence.
 */
#include "output/Utf8Decoder.h"

char32_t Utf8Decoder::Feed(unsigned char byte, bool &again)
{
    again = false;
    if (m_needed == 0) {
        if (byte < 0x80) {
            return byte;
        }
        if (byte >= 0xC2 && byte <= 0xDF) {
            m_needed = 1;
            m_code = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            m_lower = byte == 0xE0 ? 0xA0 : 0x80; // no overlong forms
            m_upper = byte == 0xED ? 0x9F : 0xBF; // no surrogates
            m_needed = 2;
            m_code = byte & 0x0F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            m_lower = byte == 0xF0 ? 0x90 : 0x80;
            m_upper = byte == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
            m_needed = 3;
            m_code = byte & 0x07;
        } else {
            return kReplacement;
        }
        return kNone;
    }
    // The unexpected byte may itself start a character, so the caller has to feed it again.
    if (byte < m_lower || byte > m_upper) {
        Reset();
        again = true;
        return kReplacement;
    }
    // Only the second byte can have a narrowed range.
    m_lower = 0x80;
    m_upper = 0xBF;
    // For C3 A9, 0x03 shifted by six is 0xC0, and 0x29 makes it U+00E9.
    m_code = (m_code << 6) | (byte & 0x3F);
    if (--m_needed > 0) {
        return kNone;
    }
    const char32_t code = m_code;
    m_code = 0;
    return code;
}
