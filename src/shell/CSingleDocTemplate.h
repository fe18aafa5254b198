#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QString>

#include "platform/qt/CView.h"

class CDocument;
class CFrameWnd;

// Binds the one document, the one frame and the one view of the program
// together. The first open creates all three; every later one reuses them:
// the document is re-initialised and the view gets its initial update again.
class CSingleDocTemplate
{
public:
    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    using FrameFactory = std::function<std::unique_ptr<CFrameWnd>()>;
    using ViewFactory = std::function<CView *(QWidget *parent)>;

    CSingleDocTemplate(UINT resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view);
    // Closes the document: view, frame, document, in that order.
    ~CSingleDocTemplate();

    CSingleDocTemplate(const CSingleDocTemplate &) = delete;
    CSingleDocTemplate &operator=(const CSingleDocTemplate &) = delete;

    // The application, last in every command's route.
    void SetApplication(CCmdTarget *application) { m_pApplication = application; }

    // A new document for an empty path, else the file at `path` as the
    // document. On failure (reported to the user) nothing is shown: on the
    // first open the frame is destroyed again, later the document stays as it
    // was. Returns the document, or none on failure.
    CDocument *OpenDocumentFile(const QString &path);

    // What the frame made next shows in place of the document's title;
    // nothing for the document's own title.
    void SetDocumentTitleOverride(std::optional<QString> title) { m_documentTitle = std::move(title); }

    CDocument *GetDocument() const { return m_document.get(); }
    CFrameWnd *GetFrame() const { return m_frame.get(); }

    // Destroys view, frame and document, in that order.
    void CloseAllDocuments();

private:
    bool CreateDocumentAndFrame();

    UINT m_nResourceId;
    DocumentFactory m_documentFactory;
    FrameFactory m_frameFactory;
    ViewFactory m_viewFactory;
    CCmdTarget *m_pApplication = nullptr;
    std::unique_ptr<CDocument> m_document;
    std::unique_ptr<CFrameWnd> m_frame;
    std::optional<QString> m_documentTitle;
};
