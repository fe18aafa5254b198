// The empty document: Save, Save As and the caption, through the file dialog
// and message boxes that the test answers.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>

#include "shell/CMainFrame.h"
#include "shell/ResourceIds.h"
#include "support/ShellTestApp.h"

namespace {

// Gives a test its own folder and a shell that it starts itself, since some tests need a file on
// the command line. Answers are queued before the command that opens the dialog, and the results
// are read from the folder and the caption. The shell's lists of dialogs and messages grow through
// the test, so the counts are totals.
class DocumentTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    QString PathOf(const char *name) const { return m_folder.filePath(QString::fromUtf8(name)); }

    // Returns nothing because a fatal assertion needs a void function. Such a failure ends this
    // helper and not the test that called it.
    static void WriteFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        // The file is flushed and closed when it goes out of scope, so the content is on disk when
        // the helper returns.
        file.write(content);
    }

    // The marker keeps a file that cannot be opened apart from an empty one, which matters where
    // an empty file is the expected result.
    static QByteArray ReadFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Needs a started shell, since it reads the title from the frame.
    std::string Caption() const { return m_shell.Frame()->windowTitle().toStdString(); }

    // Declared before the shell, so the folder is removed after the shell has been destroyed.
    QTemporaryDir m_folder;
    ShellTestApp m_shell;
};

TEST_F(DocumentTest, FirstSaveAsksForANameAndWritesAnEmptyFile)
{
    ASSERT_TRUE(m_shell.Start());
    const QString path = PathOf("session.wix");
    // Without a queued answer the dialog would be cancelled and nothing saved.
    m_shell.QueueAnswer(ShellTestApp::ChooseFile(path));
    m_shell.TriggerCommand(ID_FILE_SAVE);

    EXPECT_EQ(m_shell.DialogsShown(), QStringList{QStringLiteral("Save As")});
    ASSERT_TRUE(QFileInfo::exists(path)) << "Save wrote no file";
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(Caption(), "session.wix - Wixen");

    // The second Save writes the same file again, without asking.
    ASSERT_TRUE(QFile::remove(path));
    m_shell.TriggerCommand(ID_FILE_SAVE);
    // Still the one dialog from the first Save.
    EXPECT_EQ(m_shell.DialogsShown().size(), 1) << "the second Save asked again";
    EXPECT_TRUE(QFileInfo::exists(path)) << "the second Save wrote nothing";
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST_F(DocumentTest, SaveAsAlwaysAsksAndMovesTheDocument)
{
    ASSERT_TRUE(m_shell.Start());
    // The document gets a file first, so the dialog that follows comes from Save As itself and not
    // from a missing name.
    m_shell.QueueAnswer(ShellTestApp::ChooseFile(PathOf("first")));
    m_shell.TriggerCommand(ID_FILE_SAVE);
    m_shell.QueueAnswer(ShellTestApp::ChooseFile(PathOf("second")));
    m_shell.TriggerCommand(ID_FILE_SAVE_AS);

    // One dialog for the first Save and one for Save As, although the document already had a file
    // by then.
    EXPECT_EQ(m_shell.DialogsShown().size(), 2) << "Save As did not ask";
    EXPECT_EQ(QFileInfo(PathOf("second")).size(), 0);
    EXPECT_EQ(Caption(), "second - Wixen");
}

TEST_F(DocumentTest, CancelledSaveWritesNothing)
{
    ASSERT_TRUE(m_shell.Start());
    m_shell.TriggerCommand(ID_FILE_SAVE_AS); // no answer: cancelled
    EXPECT_EQ(m_shell.DialogsShown().size(), 1);
    // The folder began empty, so a file under another name or a temporary one left behind would
    // also show up.
    EXPECT_TRUE(QDir(m_folder.path()).isEmpty());
    EXPECT_EQ(Caption(), "Untitled - Wixen");
}

TEST_F(DocumentTest, FailedSaveIsReportedAndTheDocumentKeepsNoFile)
{
    ASSERT_TRUE(m_shell.Start());
    // The parent folder does not exist, so the file cannot be created whatever the user's rights
    // are.
    m_shell.QueueAnswer(ShellTestApp::ChooseFile(PathOf("no-such-folder/file")));
    m_shell.TriggerCommand(ID_FILE_SAVE);
    ASSERT_EQ(m_shell.MessagesShown().size(), 1) << "the failure was not reported";
    // The message must name the path that failed.
    EXPECT_TRUE(m_shell.MessagesShown().first().contains(QStringLiteral("no-such-folder/file")))
        << m_shell.MessagesShown().first().toStdString();
    EXPECT_EQ(Caption(), "Untitled - Wixen");

    // Still without a file: the next Save asks again.
    m_shell.TriggerCommand(ID_FILE_SAVE);
    EXPECT_EQ(m_shell.DialogsShown().last().toStdString(), "Save As");
}

TEST_F(DocumentTest, CtrlNForgetsTheFile)
{
    // Empty, so the question about overwriting content plays no part in this test.
    WriteFile(PathOf("given"), "");
    ASSERT_TRUE(m_shell.Start({PathOf("given")}));
    EXPECT_EQ(Caption(), "given - Wixen");
    m_shell.App().OnFileNew();
    EXPECT_EQ(Caption(), "Untitled - Wixen");
    // Had the document kept its file, this Save would write to it without a dialog, as it does for
    // an empty file named at start-up.
    m_shell.TriggerCommand(ID_FILE_SAVE);
    EXPECT_EQ(m_shell.DialogsShown(), QStringList{QStringLiteral("Save As")});
}

// A file named on the command line is never read; saving would replace what
// it holds with the empty document, so Save asks first.
struct OverwriteCase {
    // Names the button that answers the question and what the file must hold afterwards.
    const char *name;
    int button;
    const char *contentAfter;
};

class SaveOverContentTest : public DocumentTest, public ::testing::WithParamInterface<OverwriteCase>
{
};

TEST_P(SaveOverContentTest, AsksBeforeEmptyingAFileThatHoldsSomething)
{
    const QString path = PathOf("notes.txt");
    WriteFile(path, "my notes\n");
    ASSERT_TRUE(m_shell.Start({path}));
    EXPECT_EQ(Caption(), "notes.txt - Wixen");
    // Checked before the save, so a file emptied by opening is not blamed on Save.
    EXPECT_EQ(ReadFile(path).toStdString(), "my notes\n") << "opening changed the file";

    // The answer is for the message box; the document already has a name, so no file dialog is
    // expected.
    m_shell.QueueAnswer(ShellTestApp::PressButton(GetParam().button));
    m_shell.TriggerCommand(ID_FILE_SAVE);
    ASSERT_EQ(m_shell.MessagesShown().size(), 1) << "Save emptied the file without asking";
    // No leaves "my notes\n" in place, while Yes leaves an empty file and not a missing one, which
    // would read as "<missing>".
    EXPECT_EQ(ReadFile(path).toStdString(), GetParam().contentAfter);
}

INSTANTIATE_TEST_SUITE_P(Answers, SaveOverContentTest,
                         ::testing::Values(OverwriteCase{"No", QMessageBox::No, "my notes\n"},
                                           OverwriteCase{"Yes", QMessageBox::Yes, ""}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DocumentTest, SaveOverAnEmptyFileDoesNotAsk)
{
    const QString path = PathOf("empty");
    // The one difference from the test above is the empty content: there is nothing to lose, so
    // Save goes ahead without a question.
    WriteFile(path, "");
    ASSERT_TRUE(m_shell.Start({path}));
    m_shell.TriggerCommand(ID_FILE_SAVE);
    EXPECT_TRUE(m_shell.DialogsShown().isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

} // namespace
