// The program's dialogs leave Qt's own settings alone: after each of them,
// answered or cancelled, the QtProject.conf that every Qt program of the user
// shares is as it was and nothing new lies beside it.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include <QDialog>
#include <QTemporaryDir>

#include "shell/CMainFrame.h"
#include "shell/ResourceIds.h"
#include "support/FileText.h"
#include "support/ShellTestApp.h"

namespace {

struct DialogCase {
    const char *name;
    UINT command;
    bool answered; // a file chosen; otherwise cancelled
};

void PrintTo(const DialogCase &dialogCase, std::ostream *out)
{
    *out << dialogCase.name;
}

class QtSettingsTest : public ::testing::TestWithParam<DialogCase>
{
};

TEST_P(QtSettingsTest, QtProjectConfIsUnchangedAfterTheDialog)
{
    const DialogCase &param = GetParam();
    const std::string configHome = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString();
    const std::string shared = configHome + "/QtProject.conf";
    const std::string otherPrograms = "[FileDialog]\nlastVisited=file:///elsewhere\n\n[Qt]\ncustomColors\\0=4278190335\n";
    FileText::Write(shared, otherPrograms);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("chosen.txt"));
    FileText::Write(file.toStdString(), "");

    std::set<std::string> before;
    {
        ShellTestApp shell;
        ASSERT_TRUE(shell.Start());
        before = FileText::FilesIn(configHome);
        if (param.answered) {
            shell.QueueAnswer(ShellTestApp::ChooseFile(file));
        }
        // Sent as its keys and menu items send it (Open has only Ctrl+O).
        ASSERT_TRUE(shell.Frame()->OnCmdMsg(param.command));
        EXPECT_EQ(shell.DialogsShown().size(), 1) << "no dialog opened";
        EXPECT_EQ(FileText::Read(shared), otherPrograms) << "written while the program runs";
    }
    EXPECT_EQ(FileText::Read(shared), otherPrograms) << "written by the time the program ends";
    std::set<std::string> after = FileText::FilesIn(configHome);
    // The profile's own folder comes and goes with the program's settings.
    after.erase("Local AppWizard-Generated Applications");
    before.erase("Local AppWizard-Generated Applications");
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, QtSettingsTest,
                         ::testing::Values(DialogCase{"OpenAnswered", ID_FILE_OPEN, true},
                                           DialogCase{"OpenCancelled", ID_FILE_OPEN, false},
                                           DialogCase{"SaveAsAnswered", ID_FILE_SAVE_AS, true},
                                           DialogCase{"SaveAsCancelled", ID_FILE_SAVE_AS, false},
                                           DialogCase{"About", ID_APP_ABOUT, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
