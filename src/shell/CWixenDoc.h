#pragma once

#include "shell/CDocument.h"

// The program's document. It holds no data: opening a file reads nothing from
// it and saving writes an empty file. It gives the window its caption.
class CWixenDoc : public CDocument
{
public:
    CWixenDoc() = default;

    bool OnNewDocument() override;
    void Serialize(CArchive &archive) override;

    // Saving writes the empty document over the file. Where the file holds
    // something (a file named on the command line or opened with Ctrl+O,
    // which were never read), the user is asked first, so that a habitual
    // Ctrl+S does not wipe it.
    void OnFileSave() override;
};
