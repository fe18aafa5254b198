/*
 * The document stays empty in both directions, so the one decision made here is whether saving may
 * overwrite a file that still holds something.
 */
#include "shell/CWixenDoc.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "shell/ShellMessage.h"

bool CWixenDoc::OnNewDocument()
{
    return CDocument::OnNewDocument();
}

void CWixenDoc::Serialize(CArchive &archive)
{
    // Nothing is kept in the document, in either direction.
    (void)archive;
}

void CWixenDoc::OnFileSave()
{
    const QFileInfo file(GetPathName());
    // A document without a path, a missing file and a file of 0 bytes go straight to saving; a
    // file of 1 byte already brings the question.
    if (!GetPathName().isEmpty() && file.isFile() && file.size() > 0) {
        const QString question = QCoreApplication::translate(
            "CWixenDoc",
            "\u201c%1\u201d is not empty. Saving replaces its contents with the empty document. "
            "Save anyway?").arg(file.fileName());
        if (!ShellMessage::Confirm(DialogOwner(), question)) {
            return;
        }
    }
    CDocument::OnFileSave();
}
