#pragma once

#include <cstddef>
#include <string>

// How the session's child is connected: a pseudo-terminal of its own (the
// default), or pipes for its standard input, output and error.
enum class SessionTransport { Terminal, Pipes };

// The keys a user presses to signal the running program.
enum class ControlKey { Interrupt, EndOfInput, Suspend, Quit };

// What the owner's user interface shows about a session; cheap to take.
struct SessionStatus {
    bool running = false;                  // a session is open and its child has not ended
    SessionTransport transport = SessionTransport::Terminal;
    bool foregroundIsShell = true;         // terminal: the foreground group is the child's own
    std::string foregroundName;            // the foreground group's command name when it is not the shell
    bool echoOn = true;                    // terminal: the ECHO flag of the terminal's settings; pipes: true
    bool canonical = true;                 // terminal: the ICANON flag (input a line at a time); pipes: true
    std::size_t queuedInputBytes = 0;      // written by Printf but not yet taken by the child
};
