/*
 * Saves the pane's text to a file in short steps driven by a timer, with at most one save at a
 * time. Run picks the path, SaveTo creates the writer and takes the first step, and Step keeps the
 * timer going until the writer is done. The writer's presence is the running state. Success,
 * failure and cancelling through the dialog all end in Stop, which clears that state and emits
 * Finished.
 */
#include "pane/OutputSaveCommand.h"

#include <chrono>

#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QWidget>

#include "output/OutputFileWriter.h"
#include "platform/qt/FileChooser.h"
#include "platform/qt/ModalDialog.h"

namespace {

// One step of reading the store between two turns of the event loop.
constexpr std::chrono::nanoseconds kStep = std::chrono::milliseconds(5);
// The next step's delay while the writer's thread has enough to do.
constexpr int kWaitingIntervalMs = 2;
// Saving that takes longer than this shows its progress.
constexpr qint64 kProgressAfterMs = 500;
constexpr int kProgressSteps = 1000;

const QString kTitle = QStringLiteral("Save Output As");

} // namespace

OutputSaveCommand::OutputSaveCommand(const OutputStore &store, const TerminalDecoder &decoder, QWidget *parent)
    : QObject(parent)
    , m_store(store)
    , m_decoder(decoder)
    , m_pParent(parent)
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &OutputSaveCommand::Step);
}

OutputSaveCommand::~OutputSaveCommand()
{
    if (m_pWriter) {
        m_pWriter->Cancel();
    }
}

void OutputSaveCommand::Run()
{
    if (IsRunning()) {
        return;
    }
    FileChooserRequest request;
    request.mode = FileChooserRequest::Mode::Save;
    request.title = kTitle;
    request.nameFilters = {QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")};
    request.proposedName = QStringLiteral("output.txt");
    // The callback may never have been set, and calling an empty std::function would throw.
    if (const QString folder = m_folder ? m_folder() : QString(); !folder.isEmpty() && QFileInfo(folder).isDir()) {
        request.folder = folder;
    }
    // The desktop's chooser, which asks before replacing a file.
    if (const std::optional<QString> path = ChooseFile(m_pParent, request)) {
        SaveTo(*path);
    }
}

void OutputSaveCommand::SaveTo(const QString &path)
{
    // Checked here too, since callers can skip Run; a new writer would otherwise replace the one
    // in use.
    if (IsRunning()) {
        return;
    }
    m_path = path;
    m_pWriter = std::make_unique<OutputFileWriter>(m_store, m_decoder, path.toStdString());
    m_elapsed.start();
    // The first step right away: a small text is saved before this returns.
    Step();
}

bool OutputSaveCommand::IsRunning() const
{
    return m_pWriter != nullptr;
}

void OutputSaveCommand::Step()
{
    if (!m_pWriter) {
        return;
    }
    const bool done = m_pWriter->Step(kStep);
    if (!done) {
        if (!m_pProgress && m_elapsed.elapsed() >= kProgressAfterMs) {
            m_pProgress = std::make_unique<QProgressDialog>(QStringLiteral("Saving the output to %1...").arg(m_path),
                                                            QStringLiteral("Cancel"), 0, kProgressSteps, m_pParent);
            m_pProgress->setWindowTitle(kTitle);
            m_pProgress->setMinimumDuration(0);
            // Reaching the maximum must not hide or reset the dialog; Stop takes it down.
            m_pProgress->setAutoClose(false);
            m_pProgress->setAutoReset(false);
            connect(m_pProgress.get(), &QProgressDialog::canceled, this, [this] {
                if (m_pWriter) {
                    m_pWriter->Cancel();
                    Stop();
                }
            });
            m_pProgress->show();
        }
        if (m_pProgress) {
            m_pProgress->setValue(int(m_pWriter->Progress() * kProgressSteps));
        }
        // While the writer's thread catches up, the event loop is not kept
        // spinning.
        m_timer.setInterval(m_pWriter->Waiting() ? kWaitingIntervalMs : 0);
        // The timer repeats, so only the step taken from SaveTo has to start it.
        if (!m_timer.isActive()) {
            m_timer.start();
        }
        return;
    }
    // Copied out before Stop destroys the writer. Stop also comes before the report, whose message
    // box runs an event loop in which the timer could otherwise step the finished writer again.
    const std::optional<std::string> error = m_pWriter->Error();
    Stop();
    if (error) {
        Report(QString::fromStdString(*error));
    }
}

void OutputSaveCommand::Stop()
{
    m_timer.stop();
    m_pWriter.reset();
    if (m_pProgress) {
        m_pProgress->hide();
        // Cancel reaches this from the dialog's own signal, so the dialog is deleted later, once
        // control is back in the event loop, not while it is still emitting.
        m_pProgress.release()->deleteLater();
    }
    emit Finished();
}

void OutputSaveCommand::Report(const QString &message)
{
    QMessageBox box(QMessageBox::Warning, kTitle, message, QMessageBox::Ok, m_pParent);
    ModalDialog::RunModal(box);
}
