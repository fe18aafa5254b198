#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "shell/CWixenApp.h"
#include "support/RecordingView.h"

class CMainFrame;
class QDialog;

// The application as the program starts it, with a RecordingView in place of
// the console view, and every modal dialog answered by the test: each dialog
// that opens is passed to the next answer in the queue (none left: cancel).
class ShellTestApp
{
public:
    using Answer = std::function<int(QDialog &dialog)>;

    ShellTestApp();
    // Closes the application as the program does after its loop.
    ~ShellTestApp();

    // InitInstance with `arguments` as the command line.
    bool Start(const QStringList &arguments = {});
    // Start, then make the frame the active window so that its keys work.
    void StartActive(const QStringList &arguments = {});

    CWixenApp &App() { return *m_app; }
    CMainFrame *Frame() const;
    RecordingView *View() const;
    ViewRecord &Record() { return *m_record; }

    // Sends command `id` the way its menu item or button does.
    void TriggerCommand(UINT id);

    void QueueAnswer(Answer answer) { m_answers.push_back(std::move(answer)); }
    // The window titles of the dialogs that opened, in order.
    const QStringList &DialogsShown() const { return m_dialogsShown; }

    // The texts of the message boxes that opened, in order.
    const QStringList &MessagesShown() const { return m_messagesShown; }

    // Answers: choose `path` in a file dialog; press `button` (a
    // QMessageBox::StandardButton) in a message box.
    static Answer ChooseFile(const QString &path);
    static Answer PressButton(int button);

private:
    std::shared_ptr<ViewRecord> m_record;
    std::unique_ptr<CWixenApp> m_app;
    std::vector<Answer> m_answers;
    QStringList m_dialogsShown;
    QStringList m_messagesShown;
};
