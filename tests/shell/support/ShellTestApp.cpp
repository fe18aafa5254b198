/*
 * Runs a CWixenApp for a test, with RecordingViews for its views and scripted answers for its
 * modal dialogs. The constructor installs one handler that logs each dialog and passes it to the
 * oldest queued answer, so an answer must be queued before the command that opens its dialog.
 * Start() then runs InitInstance, after which the frame and view can be looked up.
 */
#include "support/ShellTestApp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>

#include "platform/qt/ModalDialog.h"
#include "shell/CMainFrame.h"

ShellTestApp::ShellTestApp()
    : m_record(std::make_shared<ViewRecord>())
{
    auto record = m_record;
    m_app = std::make_unique<CWixenApp>(
        [record](QWidget *parent) -> CView * { return new RecordingView(parent, record); });
    ModalDialog::SetHandler([this](QDialog &dialog) {
        m_dialogsShown << dialog.windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            m_messagesShown << box->text();
        }
        if (m_answers.empty()) {
            return int(QDialog::Rejected);
        }
        // Taken out of the queue before it runs, so a dialog opened from within the answer gets
        // the next one.
        Answer answer = std::move(m_answers.front());
        m_answers.erase(m_answers.begin());
        return answer(dialog);
    });
}

ShellTestApp::~ShellTestApp()
{
    // The handler refers to this object and is removed last, so a dialog opened while closing is
    // still answered.
    m_app->ExitInstance();
    m_app.reset();
    ModalDialog::SetHandler({});
}

bool ShellTestApp::Start(const QStringList &arguments)
{
    m_app->SetCommandLine(arguments);
    return m_app->InitInstance();
}

void ShellTestApp::StartActive(const QStringList &arguments)
{
    ASSERT_TRUE(Start(arguments)) << "the application did not start";
    Frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame())) << "the main window never became active";
}

CMainFrame *ShellTestApp::Frame() const
{
    return dynamic_cast<CMainFrame *>(m_app->GetMainWnd());
}

RecordingView *ShellTestApp::View() const
{
    // Null without a frame, or when the active view is not a RecordingView.
    return Frame() ? dynamic_cast<RecordingView *>(Frame()->GetActiveView()) : nullptr;
}

void ShellTestApp::TriggerCommand(UINT id)
{
    QAction *action = Frame()->GetCommandAction(id);
    ASSERT_NE(action, nullptr) << "no menu item or button sends command " << id;
    action->trigger();
}

ShellTestApp::Answer ShellTestApp::ChooseFile(const QString &path)
{
    // The path is copied, because the answer runs only when a dialog opens.
    return [path](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files) {
            ADD_FAILURE() << "expected a file dialog, got \"" << dialog.windowTitle().toStdString() << '"';
            return int(QDialog::Rejected);
        }
        files->selectFile(path);
        return int(QDialog::Accepted);
    };
}

ShellTestApp::Answer ShellTestApp::PressButton(int button)
{
    return [button](QDialog &dialog) {
        auto *box = qobject_cast<QMessageBox *>(&dialog);
        if (!box) {
            ADD_FAILURE() << "expected a message box, got \"" << dialog.windowTitle().toStdString() << '"';
            return int(QDialog::Rejected);
        }
        QAbstractButton *pressed = box->button(QMessageBox::StandardButton(button));
        if (!pressed) {
            ADD_FAILURE() << "the message box \"" << box->text().toStdString() << "\" has no such button";
            return int(QDialog::Rejected);
        }
        pressed->click();
        // The click has closed the box, so its result is the value of the pressed standard button,
        // not Accepted or Rejected.
        return box->result();
    };
}
