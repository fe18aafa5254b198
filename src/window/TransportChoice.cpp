/*
 * Layers the environment variable over the stored profile value to pick the transport, and writes
 * a choice back as 1 or 0.
 */
#include "window/TransportChoice.h"

#include <cstdlib>
#include <cstring>

#include "platform/Profile.h"

TransportChoice ChooseTransport(int profileValue, const char *variable)
{
    TransportChoice choice;
    choice.transport = profileValue == 0 ? SessionTransport::Pipes : SessionTransport::Terminal;
    if (variable == nullptr || *variable == '\0') {
        return choice;
    }
    if (std::strcmp(variable, "0") == 0 || std::strcmp(variable, "1") == 0) {
        choice.transport = *variable == '0' ? SessionTransport::Pipes : SessionTransport::Terminal;
        choice.fromEnvironment = true;
    } else {
        // For "yes", say, the profile's choice stands and the text is handed to the caller.
        choice.ignoredVariable = variable;
    }
    return choice;
}

TransportChoice ReadTransportChoice()
{
    // The default 1 makes a missing entry mean a terminal.
    return ChooseTransport(int(GetProfileInt(kTransportSection, kTransportEntry, 1)), std::getenv(kTerminalVariable));
}

ProfileStoreResult StoreTransport(SessionTransport transport)
{
    return StoreProfileInt(kTransportSection, kTransportEntry, transport == SessionTransport::Terminal ? 1 : 0);
}
