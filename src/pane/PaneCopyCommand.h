#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "platform/FileWriterThread.h"
#include "pane/PanePosition.h"
#include "pane/SelectionText.h"

class PaneTranscript;
class QProgressDialog;
class QWidget;

// Copy of the pane's selection to the clipboard, which may hold gigabytes:
// the text is made in time-boxed steps between turns of the event loop, so
// the window stays live; a copy that takes longer than half a second shows
// its progress and can be cancelled. The clipboard gets the UTF-8 text
// alone (no second copy in UTF-16). A selection larger than the clipboard
// can sensibly hold (256 MiB) is not copied: the user is offered to save it
// to a file instead ("Save Selection As..."), written the same way.
class PaneCopyCommand : public QObject
{
    Q_OBJECT

public:
    // Past this many bytes a selection goes to a file, not the clipboard.
    static constexpr qsizetype kClipboardLimit = qsizetype(256) << 20;

    PaneCopyCommand(const PaneTranscript &transcript, QWidget *parent, qsizetype clipboardLimit = kClipboardLimit);
    ~PaneCopyCommand() override;

    // Copies [from, to); a small selection is on the clipboard when this
    // returns. Does nothing while a copy or save runs.
    void Copy(PanePosition from, PanePosition to);
    bool IsRunning() const { return m_pText != nullptr; }

private:
    enum class Mode { Clipboard, File };

    void Start(Mode mode);
    void Step();
    void ShowProgress();
    void Finish();
    void Stop();
    // Says why Save Selection As failed, after leaving any old file as it was.
    void ReportSaveFailure(int error);
    void OfferToSave();

    const PaneTranscript &m_transcript;
    QPointer<QWidget> m_pParent;
    const qsizetype m_clipboardLimit;
    PanePosition m_from;
    PanePosition m_to;
    Mode m_mode = Mode::Clipboard;
    std::unique_ptr<SelectionText> m_pText;
    QByteArray m_buffer;
    // Save Selection As: the file being replaced, its name as chosen, and
    // the chunk that waits for the writer.
    std::unique_ptr<FileWriterThread> m_pFile;
    std::string m_chunk;
    bool m_bTextDone = false;
    bool m_bCommitted = false;
    QString m_fileName;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    std::unique_ptr<QProgressDialog> m_pProgress;
};
