#pragma once

#include <string>

#include <QString>

// A terminal reading lines takes at most CChildRedirect::kMaxTerminalLine
// bytes per line, line end included, and silently drops the rest. Why
// `command` cannot be sent to a terminal session as one line; empty when it
// can.
QString TerminalLineRefusal(const std::string &command);
