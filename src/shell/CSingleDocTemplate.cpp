/*
 * Creates the document and its frame on the first open and keeps both for later opens.
 * OpenDocumentFile builds them if needed, fills the document, then has the frame update its view.
 * A failure during the first open tears everything down again.
 */
#include "shell/CSingleDocTemplate.h"

#include <utility>

#include <QCoreApplication>

#include "shell/CDocument.h"
#include "shell/CFrameWnd.h"
#include "shell/ShellMessage.h"

CSingleDocTemplate::CSingleDocTemplate(UINT resourceId, DocumentFactory document, FrameFactory frame,
                                       ViewFactory view)
    : m_nResourceId(resourceId)
    , m_documentFactory(std::move(document))
    , m_frameFactory(std::move(frame))
    , m_viewFactory(std::move(view))
{
}

CSingleDocTemplate::~CSingleDocTemplate()
{
    CloseAllDocuments();
}

bool CSingleDocTemplate::CreateDocumentAndFrame()
{
    m_document = m_documentFactory ? m_documentFactory() : nullptr;
    // Without a document no frame is made, so a failure of either factory ends in the cleanup
    // below.
    m_frame = m_document && m_frameFactory ? m_frameFactory() : nullptr;
    if (m_frame) {
        CCreateContext context;
        context.m_viewFactory = m_viewFactory;
        context.m_pCurrentDoc = m_document.get();
        context.m_pApplication = m_pApplication;
        context.m_documentTitle = m_documentTitle;
        // Set before LoadFrame, so the document knows its frame while the view is being created.
        m_document->SetFrame(m_frame.get());
        if (m_frame->LoadFrame(m_nResourceId, context)) {
            return true;
        }
    }
    CloseAllDocuments();
    ShellMessage::ReportError(nullptr, QCoreApplication::translate("CSingleDocTemplate",
                                                                   "Cannot create the main window."));
    return false;
}

CDocument *CSingleDocTemplate::OpenDocumentFile(const QString &path)
{
    const bool created = !m_document;
    if (created && !CreateDocumentAndFrame()) {
        return nullptr;
    }
    const bool opened = path.isEmpty() ? m_document->OnNewDocument() : m_document->OnOpenDocument(path);
    if (!opened) {
        // Only what this call created is closed; a frame that was already open stays up.
        if (created) {
            CloseAllDocuments();
        }
        return nullptr;
    }
    if (!path.isEmpty()) {
        m_document->SetPathName(path);
    }
    m_frame->InitialUpdateFrame();
    return m_document.get();
}

void CSingleDocTemplate::CloseAllDocuments()
{
    if (m_frame) {
        m_frame->DestroyView();
    }
    if (m_document) {
        // The document outlives the frame by a moment and must not keep a pointer to it.
        m_document->SetFrame(nullptr);
    }
    m_frame.reset();
    m_document.reset();
}
