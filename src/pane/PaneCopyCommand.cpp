#include "pane/PaneCopyCommand.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QWidget>

#include "platform/qt/FileChooser.h"
#include "platform/qt/ModalDialog.h"
#include "pane/PaneTranscript.h"

namespace {

// One step between two turns of the event loop.
constexpr std::chrono::nanoseconds kStep = std::chrono::milliseconds(5);
// A copy that takes longer than this shows its progress.
constexpr qint64 kProgressAfterMs = 500;
constexpr int kProgressSteps = 1000;
// What a save step writes at once.
constexpr qsizetype kWriteBytes = qsizetype(1) << 20;

const QString kSaveTitle = QStringLiteral("Save Selection As");

} // namespace

PaneCopyCommand::PaneCopyCommand(const PaneTranscript &transcript, QWidget *parent, qsizetype clipboardLimit)
    : QObject(parent)
    , m_transcript(transcript)
    , m_pParent(parent)
    , m_clipboardLimit(clipboardLimit)
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &PaneCopyCommand::Step);
}

PaneCopyCommand::~PaneCopyCommand()
{
    m_timer.stop();
}

void PaneCopyCommand::Copy(PanePosition from, PanePosition to)
{
    if (IsRunning()) {
        return;
    }
    m_from = from;
    m_to = to;
    Start(Mode::Clipboard);
}

void PaneCopyCommand::Start(Mode mode)
{
    m_mode = mode;
    m_buffer.clear();
    m_chunk.clear();
    m_bTextDone = false;
    m_bCommitted = false;
    m_pText = std::make_unique<SelectionText>(m_transcript, m_from, m_to);
    if (m_mode == Mode::Clipboard) {
        // Its size is known before any of it is made: a selection too large
        // for the clipboard is offered to be saved at once, and the buffer
        // of one that fits is made once, at its size.
        if (m_pText->Size() > std::uint64_t(m_clipboardLimit)) {
            Stop();
            OfferToSave();
            return;
        }
        m_buffer.reserve(qsizetype(m_pText->Size()));
    }
    m_elapsed.start();
    // The first step right away: a small selection is done before this
    // returns.
    Step();
}

void PaneCopyCommand::Step()
{
    if (!m_pText) {
        return;
    }
    bool done = m_bTextDone;
    // To a file, the text runs ahead of the writer by a chunk at most.
    if (!done && (m_mode == Mode::Clipboard || m_buffer.size() < kWriteBytes)) {
        done = m_bTextDone = m_pText->Step(kStep, m_buffer, m_mode == Mode::File ? kWriteBytes : m_clipboardLimit + 1);
        if (m_pText->Lost()) {
            // The text it was copying is gone (a new session).
            Stop();
            return;
        }
    }
    if (m_mode == Mode::Clipboard && m_buffer.size() > m_clipboardLimit) {
        Stop();
        OfferToSave();
        return;
    }
    bool bWaiting = false;
    if (m_mode == Mode::File) {
        // The writer's thread meets the disk; this one only hands it chunks.
        if (m_chunk.empty() && (done || m_buffer.size() >= kWriteBytes)) {
            m_chunk.assign(m_buffer.constData(), std::size_t(m_buffer.size()));
            m_buffer.clear();
        }
        if (!m_chunk.empty() && !m_pFile->Write(m_chunk)) {
            bWaiting = true;
        }
        if (done && m_chunk.empty() && m_buffer.isEmpty() && !m_bCommitted) {
            m_pFile->Commit();
            m_bCommitted = true;
        }
        int error = 0;
        const FileWriterThread::State state = m_pFile->Poll(&error);
        if (state == FileWriterThread::State::Failed) {
            ReportSaveFailure(error);
            return;
        }
        done = state == FileWriterThread::State::Done;
        bWaiting = bWaiting || (m_bCommitted && !done);
    }
    if (done) {
        Finish();
        return;
    }
    if (!m_pProgress && m_elapsed.elapsed() >= kProgressAfterMs) {
        ShowProgress();
    }
    if (m_pProgress) {
        m_pProgress->setValue(int(m_pText->Progress() * kProgressSteps));
    }
    // While the writer catches up, the event loop is not kept spinning.
    m_timer.setInterval(bWaiting ? 5 : 0);
    if (!m_timer.isActive()) {
        m_timer.start();
    }
}

void PaneCopyCommand::ShowProgress()
{
    const QString what = m_mode == Mode::Clipboard ? QStringLiteral("Copying the selection...")
                                                   : QStringLiteral("Saving the selection to %1...").arg(m_fileName);
    m_pProgress = std::make_unique<QProgressDialog>(what, QStringLiteral("Cancel"), 0, kProgressSteps, m_pParent);
    m_pProgress->setWindowTitle(m_mode == Mode::Clipboard ? QStringLiteral("Copy") : kSaveTitle);
    m_pProgress->setMinimumDuration(0);
    m_pProgress->setAutoClose(false);
    m_pProgress->setAutoReset(false);
    connect(m_pProgress.get(), &QProgressDialog::canceled, this, &PaneCopyCommand::Stop);
    m_pProgress->show();
}

void PaneCopyCommand::Finish()
{
    if (m_mode == Mode::Clipboard) {
        // UTF-8 alone: Qt offers it to other programs as text, and reads it
        // back as text, without a UTF-16 copy of it.
        auto *data = new QMimeData;
        data->setData(QStringLiteral("text/plain"), m_buffer);
        QApplication::clipboard()->setMimeData(data);
    }
    Stop();
}

void PaneCopyCommand::ReportSaveFailure(int error)
{
    const QString message = QStringLiteral("The selection could not be saved to %1: %2")
                                .arg(m_fileName, QString::fromLocal8Bit(std::strerror(error)));
    Stop();
    QMessageBox box(QMessageBox::Warning, kSaveTitle, message, QMessageBox::Ok, m_pParent);
    ModalDialog::RunModal(box);
}

void PaneCopyCommand::Stop()
{
    m_timer.stop();
    m_pText.reset();
    m_buffer = QByteArray();
    std::string().swap(m_chunk);
    // An uncommitted file goes, and the one that was there stays.
    m_pFile.reset();
    if (m_pProgress) {
        m_pProgress->hide();
        m_pProgress.release()->deleteLater();
    }
}

void PaneCopyCommand::OfferToSave()
{
    QMessageBox ask(QMessageBox::Question, QStringLiteral("Copy"),
                    QStringLiteral("The selection is larger than the clipboard can sensibly hold (%1 MiB). "
                                   "Save it to a file instead?")
                        .arg(double(m_clipboardLimit) / double(1 << 20), 0, 'f', m_clipboardLimit >= (1 << 20) ? 0 : 3),
                    QMessageBox::Cancel, m_pParent);
    QPushButton *save = ask.addButton(QStringLiteral("&Save Selection As..."), QMessageBox::AcceptRole);
    ask.setDefaultButton(save);
    ModalDialog::RunModal(ask);
    if (ask.clickedButton() != save) {
        return;
    }
    FileChooserRequest request;
    request.mode = FileChooserRequest::Mode::Save;
    request.title = kSaveTitle;
    request.nameFilters = {QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")};
    request.proposedName = QStringLiteral("selection.txt");
    const std::optional<QString> path = ChooseFile(m_pParent, request);
    if (!path) {
        return;
    }
    // Replaced as Save Output As replaces its file: a new one is made as any
    // other, an old one keeps its permissions, and the folder is synced.
    m_pFile = std::make_unique<FileWriterThread>();
    m_fileName = *path;
    const wixen::files::ReplaceOptions options{0666, wixen::files::ModeRule::KeepExisting,
                                               wixen::files::FolderSync::Sync};
    if (!m_pFile->Begin(path->toStdString(), options)) {
        ReportSaveFailure(errno);
        return;
    }
    Start(Mode::File);
}
