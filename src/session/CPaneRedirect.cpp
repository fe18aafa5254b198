/*
 * Forwards the session's text and blocks to the pane, each append taking SinkStopSignal() along.
 */
#include "session/CPaneRedirect.h"

CPaneRedirect::CPaneRedirect() = default;

CPaneRedirect::~CPaneRedirect()
{
    Close();
}

void CPaneRedirect::WriteStdOut(const char *text)
{
    if (m_pPane == nullptr) {
        return;
    }
    m_pPane->AppendText(text, SinkStopSignal());
}

void CPaneRedirect::DeliverBlock(std::vector<char> &block, std::size_t size)
{
    if (m_pPane == nullptr) {
        return;
    }
    m_pPane->AppendBlock(block, size, SinkStopSignal());
}

void CPaneRedirect::WriteStdError(const char *text)
{
    // Prefix and text are separate appends; WriteStdOut checks for the pane each time.
    WriteStdOut("\r\nError message: ");
    WriteStdOut(text);
}
