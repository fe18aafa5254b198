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
    if (IsReaderThread()) {
        // The stop event stays valid until this thread has ended.
        m_pPane->AppendText(text, m_hStopEvent.load());
        return;
    }
    // Another thread: the session may end by itself meanwhile, and its
    // reader must not close the stop event while the pane may wait on it.
    OwnerUse use(*this);
    m_pPane->AppendText(text, m_hStopEvent.load());
}

void CPaneRedirect::WriteStdError(const char *text)
{
    WriteStdOut("\r\nError message: ");
    WriteStdOut(text);
}
