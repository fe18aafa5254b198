#pragma once

#include "platform/PaneWindow.h"
#include "session/CChildRedirect.h"

// The session engine whose sink is the output pane: every text, and every
// block the reader reads, is appended at the end of m_pPane, and every error text is preceded by
// "\r\nError message: ". Without a pane all text is dropped.
class CPaneRedirect : public CChildRedirect
{
public:
    CPaneRedirect();
    // Ends the session while this class's sink still exists, so the reader
    // never runs into a half-destroyed object.
    ~CPaneRedirect() override;

    void WriteStdOut(const char *text) override;
    void WriteStdError(const char *text) override;

    // Not owned. Set by the owner while no session runs (before Open).
    CPaneWindow *m_pPane = nullptr;

protected:
    // Whole blocks go to the pane as they were read, without a copy.
    void DeliverBlock(std::vector<char> &block, std::size_t size) override;
};
