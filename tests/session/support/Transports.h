#pragma once

#include <string>

#include <gtest/gtest.h>

#include "session/SessionTypes.h"

// Session tests run over both transports; these name the cases and tell
// what the child's output looks like once it has passed the transport.
namespace Transports {

inline const auto kBoth = ::testing::Values(SessionTransport::Terminal, SessionTransport::Pipes);

inline std::string Name(const ::testing::TestParamInfo<SessionTransport> &info)
{
    return info.param == SessionTransport::Terminal ? "Terminal" : "Pipes";
}

// A terminal turns every line feed the child writes into a carriage return
// and line feed; pipes pass the bytes as they are.
inline std::string Shown(SessionTransport transport, const std::string &text)
{
    if (transport == SessionTransport::Pipes) {
        return text;
    }
    std::string shown;
    for (const char byte : text) {
        if (byte == '\n') {
            shown += '\r';
        }
        shown += byte;
    }
    return shown;
}

} // namespace Transports
