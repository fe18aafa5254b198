#pragma once

#include <optional>

// The keyboard's lock states, for the status bar's CAP, NUM and SCRL panes.
struct LockKeyState {
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;
};

// Reads Caps, Num and Scroll Lock from the keyboard's indicators (XKB, on the
// X11 display the application runs on). Gives nothing where the platform
// offers no way to read them (Wayland, the offscreen platform), so that the
// panes can stay empty rather than show a guess.
std::optional<LockKeyState> ReadLockKeys();
