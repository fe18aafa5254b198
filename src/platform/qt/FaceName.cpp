#include "platform/qt/FaceName.h"

#include <algorithm>
#include <cstring>

std::string FaceName(const LOGFONT &logFont)
{
    return std::string(logFont.lfFaceName, ::strnlen(logFont.lfFaceName, LF_FACESIZE));
}

void SetFaceName(LOGFONT &logFont, std::string_view name)
{
    // A zero inside the text ends the name, as it would in a C string.
    name = name.substr(0, name.find('\0'));
    std::size_t length = std::min<std::size_t>(name.size(), LF_FACESIZE - 1);
    if (length < name.size()) {
        // Step back over continuation bytes (10xxxxxx) to a character start.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    std::memset(logFont.lfFaceName, 0, LF_FACESIZE);
    std::memcpy(logFont.lfFaceName, name.data(), length);
}
