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

void CPaneRedirect::WriteStdError(const char *text)
{
    WriteStdOut("\r\nError message: ");
    WriteStdOut(text);
}
