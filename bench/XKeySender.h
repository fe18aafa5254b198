#pragma once

#include <string>

// Sends key presses to one X window through the X server, on a connection
// of its own, so that they reach the program as a user's keys do: read by
// its X connection, translated by its keyboard map, delivered to the focus
// widget of that window. (Sent events rather than XTest's fake input, which
// would need the window to hold the server's input focus.)
// Each object is used by one thread only.
class XKeySender
{
public:
    enum class Key { LetterX, Backspace, Return };

    XKeySender();
    ~XKeySender();
    XKeySender(const XKeySender &) = delete;
    XKeySender &operator=(const XKeySender &) = delete;

    // Connects to $DISPLAY for `window`; false, with Error() set, if it
    // cannot.
    bool Open(unsigned long window);
    const std::string &Error() const { return m_error; }

    // A press and a release of `key`, flushed to the server at once.
    bool Click(Key key);

private:
    void *m_pDisplay = nullptr;
    unsigned long m_window = 0;
    unsigned int m_letterXCode = 0;
    unsigned int m_backspaceCode = 0;
    unsigned int m_returnCode = 0;
    std::string m_error;
};
