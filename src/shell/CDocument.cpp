/*
 * Carries a document through new, open and save. The File commands meet in DoSave, which settles
 * on a path, lets OnSaveDocument open the file and hand Serialize an archive, and binds the
 * document to that path afterwards. Title changes go through SetTitle, which also tells the frame
 * to redraw its caption.
 */
#include "shell/CDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "shell/CArchive.h"
#include "shell/CFrameWnd.h"
#include "shell/FileNameDialog.h"
#include "shell/ResourceIds.h"
#include "shell/ShellMessage.h"

namespace {

QString Tr(const char *text)
{
    return QCoreApplication::translate("CDocument", text);
}

} // namespace

void CDocument::SetTitle(const QString &title)
{
    m_strTitle = title;
    if (m_pFrame) {
        m_pFrame->OnUpdateFrameTitle();
    }
}

void CDocument::SetDefaultTitle()
{
    SetTitle(Tr("Untitled"));
}

void CDocument::SetPathName(const QString &path)
{
    const QFileInfo file(path);
    // Made absolute because a later Save reuses this path, and a relative one would then depend on
    // the current directory.
    m_strPathName = file.absoluteFilePath();
    SetTitle(file.fileName());
}

bool CDocument::OnNewDocument()
{
    m_strPathName.clear();
    SetDefaultTitle();
    return true;
}

bool CDocument::OnOpenDocument(const QString &path)
{
    // A folder does not open as a file either (Qt refuses it).
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShellMessage::ReportError(DialogOwner(),
                                  Tr("Cannot open \u201c%1\u201d: %2.").arg(path, file.errorString()));
        return false;
    }
    CArchive archive(file, CArchive::Mode::Load);
    // Opening does not bind the document to the file; path and title change only through
    // SetPathName.
    Serialize(archive);
    return true;
}

bool CDocument::OnSaveDocument(const QString &path)
{
    QFile file(path);
    bool saved = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (saved) {
        CArchive archive(file, CArchive::Mode::Store);
        Serialize(archive);
        // QFile buffers its writes, so a full disk may show only at the flush. The error check
        // also catches a write that failed inside Serialize, which returns nothing.
        saved = file.flush() && file.error() == QFileDevice::NoError;
    }
    if (!saved) {
        ShellMessage::ReportError(DialogOwner(),
                                  Tr("Cannot save \u201c%1\u201d: %2.").arg(path, file.errorString()));
    }
    return saved;
}

// The base document has no content: a load reads nothing, and a store leaves the file empty.
void CDocument::Serialize(CArchive &archive)
{
    (void)archive;
}

void CDocument::OnFileSave()
{
    // The path is empty while the document has no file, which makes DoSave ask for a name.
    DoSave(m_strPathName);
}

void CDocument::OnFileSaveAs()
{
    DoSave(QString());
}

bool CDocument::DoSave(const QString &path)
{
    QString target = path;
    if (target.isEmpty()) {
        const std::optional<QString> chosen =
            FileNameDialog::Ask(DialogOwner(), FileNameDialog::Purpose::Save, m_strTitle);
        if (!chosen) {
            return false;
        }
        target = *chosen;
    }
    if (!OnSaveDocument(target)) {
        return false;
    }
    // Bound only after a successful save, so a cancelled or failed Save As keeps the old path and
    // title.
    SetPathName(target);
    return true;
}

bool CDocument::HandlesCommand(UINT id) const
{
    return id == ID_FILE_SAVE || id == ID_FILE_SAVE_AS;
}

void CDocument::OnCommand(UINT id)
{
    if (id == ID_FILE_SAVE) {
        OnFileSave();
    } else if (id == ID_FILE_SAVE_AS) {
        OnFileSaveAs();
    }
}

QWidget *CDocument::DialogOwner() const
{
    return m_pFrame && m_pFrame->isVisible() ? m_pFrame : nullptr;
}
