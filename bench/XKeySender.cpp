/*
 * Opens its own X connection, looks up the three key codes once, then sends synthetic key events
 * built from them to one window. Click relies on the display, window and codes that a successful
 * Open stored. The destructor closes the connection, also after an Open that connected but found a
 * key missing.
 */
#include "XKeySender.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

Display *AsDisplay(void *display)
{
    return static_cast<Display *>(display);
}

} // namespace

XKeySender::XKeySender() = default;

XKeySender::~XKeySender()
{
    if (m_pDisplay != nullptr) {
        XCloseDisplay(AsDisplay(m_pDisplay));
    }
}

bool XKeySender::Open(unsigned long window)
{
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        m_error = "cannot connect to the X server";
        return false;
    }
    m_pDisplay = display;
    m_window = window;
    m_letterXCode = XKeysymToKeycode(display, XK_x);
    m_backspaceCode = XKeysymToKeycode(display, XK_BackSpace);
    m_returnCode = XKeysymToKeycode(display, XK_Return);
    // XKeysymToKeycode returns 0 for a keysym that no key produces.
    if (m_letterXCode == 0 || m_backspaceCode == 0 || m_returnCode == 0) {
        m_error = "the X server's keyboard map has no x, BackSpace or Return key";
        return false;
    }
    return true;
}

bool XKeySender::Click(Key key)
{
    Display *display = AsDisplay(m_pDisplay);
    XKeyEvent event{};
    event.display = display;
    event.window = m_window;
    event.root = DefaultRootWindow(display);
    event.subwindow = 0;
    event.time = CurrentTime;
    event.x = event.y = event.x_root = event.y_root = 1;
    event.state = 0;
    event.keycode = key == Key::LetterX ? m_letterXCode : key == Key::Backspace ? m_backspaceCode : m_returnCode;
    event.same_screen = True;
    event.type = KeyPress;
    Status sent = XSendEvent(display, m_window, True, KeyPressMask, reinterpret_cast<XEvent *>(&event));
    event.type = KeyRelease;
    // The same event struct serves for both halves; the release is tried only if the press was
    // sent.
    sent = sent && XSendEvent(display, m_window, True, KeyReleaseMask, reinterpret_cast<XEvent *>(&event));
    XFlush(display);
    return sent != 0;
}
