#pragma once

#include <string>
#include <string_view>

#include "platform/WinTypes.h"

// The face name of a LOGFONT is a fixed buffer of LF_FACESIZE bytes: at most
// 31 bytes of UTF-8 and a terminating zero. These read and fill it safely.

// The face name held in `logFont`, up to its terminating zero or the end of
// the buffer, whichever comes first.
std::string FaceName(const LOGFONT &logFont);

// Puts `name` into the face name of `logFont`, cut to 31 bytes. A cut never
// splits a UTF-8 character, so the stored name stays valid text.
void SetFaceName(LOGFONT &logFont, std::string_view name);
