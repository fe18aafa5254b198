#pragma once

#include <string>

#include "platform/ProfileFile.h"
#include "platform/WinTypes.h"
#include "session/SessionTypes.h"

// Whether a session talks to its child through a terminal or through pipes.
// The user's choice lives in the profile (section "Session", entry
// "Terminal": 0 for pipes, anything else or nothing for a terminal); the
// environment variable WIXEN_TERMINAL=0|1 overrides it for one run.
inline constexpr char kTerminalVariable[] = "WIXEN_TERMINAL";
inline constexpr char kTransportSection[] = "Session";
inline constexpr char kTransportEntry[] = "Terminal";

struct TransportChoice {
    SessionTransport transport = SessionTransport::Terminal;
    // WIXEN_TERMINAL decided, so the profile's choice does not count now.
    bool fromEnvironment = false;
    // A WIXEN_TERMINAL that is neither 0 nor 1 and was therefore ignored;
    // empty when there is none.
    std::string ignoredVariable;
};

// The choice from the profile's value and the variable's (null when unset;
// an empty value counts as unset).
TransportChoice ChooseTransport(int profileValue, const char *variable);

// The choice as the profile and the environment hold it now.
TransportChoice ReadTransportChoice();

// Keeps the user's choice in the profile, waiting for another writer's lock
// at most RunningLockPatience(); the result says how it went.
ProfileStoreResult StoreTransport(SessionTransport transport);
