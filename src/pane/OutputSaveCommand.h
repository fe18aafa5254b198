#pragma once

#include <functional>
#include <memory>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class OutputFileWriter;
class OutputStore;
class QProgressDialog;
class QWidget;
class TerminalDecoder;

// "Save Output As...": asks for a file, then reads the pane's text in
// time-boxed steps between turns of the event loop and hands it to a thread
// that writes it there, so output keeps showing and the window stays live. A progress dialog (with Cancel) appears once
// saving takes longer than half a second; a failure is reported, and the
// file that was there stays intact. The chooser and the report run through
// ModalDialog, so tests can answer them.
class OutputSaveCommand : public QObject
{
    Q_OBJECT

public:
    OutputSaveCommand(const OutputStore &store, const TerminalDecoder &decoder, QWidget *parent);
    ~OutputSaveCommand() override;

    // Where the chooser opens (the shell's current folder); asked each time,
    // an empty answer or a folder that is not there leaves Qt's choice.
    void SetFolder(std::function<QString()> folder) { m_folder = std::move(folder); }
    // Asks for the file and starts saving; does nothing while a save runs.
    void Run();
    // Saves to `path` without asking.
    void SaveTo(const QString &path);
    bool IsRunning() const;

Q_SIGNALS:
    void Finished();

private:
    void Step();
    void Stop();
    void Report(const QString &message);

    const OutputStore &m_store;
    const TerminalDecoder &m_decoder;
    QPointer<QWidget> m_pParent;
    std::function<QString()> m_folder;
    std::unique_ptr<OutputFileWriter> m_pWriter;
    QString m_path;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    std::unique_ptr<QProgressDialog> m_pProgress;
};
