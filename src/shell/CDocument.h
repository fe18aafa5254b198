#pragma once

#include <QString>

#include "platform/qt/CView.h"

class CArchive;
class CFrameWnd;
class QWidget;

// The framework's document: a title, the file it belongs to, and the File
// commands that save it. What a document holds and how it reads and writes
// it is its Serialize; opening and saving only provide the open file.
class CDocument : public CCmdTarget
{
public:
    CDocument() = default;
    ~CDocument() override = default;

    CDocument(const CDocument &) = delete;
    CDocument &operator=(const CDocument &) = delete;

    // The title shown in the frame's caption: the file's name, or "Untitled".
    const QString &GetTitle() const { return m_strTitle; }
    void SetTitle(const QString &title);
    void SetDefaultTitle();

    // The document's file as an absolute path; empty while it has none.
    const QString &GetPathName() const { return m_strPathName; }
    // Binds the document to `path` and takes the file's name as the title.
    void SetPathName(const QString &path);

    // (Re-)initialises the document as a new one without a file.
    virtual bool OnNewDocument();
    // Opens `path` for reading and lets Serialize load from it. A file that
    // cannot be opened is reported and leaves the document as it was.
    virtual bool OnOpenDocument(const QString &path);
    // Creates or replaces `path` and lets Serialize store into it; failures
    // are reported.
    virtual bool OnSaveDocument(const QString &path);
    virtual void Serialize(CArchive &archive);

    // Save: to the document's file, asking for a name while it has none.
    virtual void OnFileSave();
    // Save As: always asks for a name, then saves there.
    void OnFileSaveAs();
    // Saves to `path`, or to a name asked for when `path` is empty; on
    // success the document belongs to the saved file. False when cancelled
    // or failed.
    bool DoSave(const QString &path);

    bool HandlesCommand(UINT id) const override;
    void OnCommand(UINT id) override;

    // The frame whose caption shows the title and that owns the document's
    // dialogs.
    void SetFrame(CFrameWnd *frame) { m_pFrame = frame; }

protected:
    // The owner of dialogs: the frame once it is shown, else none (a file
    // named on the command line is opened before the window appears).
    QWidget *DialogOwner() const;

private:
    QString m_strTitle;
    QString m_strPathName;
    CFrameWnd *m_pFrame = nullptr;
};
