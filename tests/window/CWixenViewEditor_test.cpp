// "edit <file>" when the editor cannot start: the pane says so in a line of
// its own, with the command line that was tried, the folder and the reason.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QTest>

#include "platform/Profile.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "window/CWixenView.h"

namespace {

struct EditorCase {
    const char *name;
    // WIXEN_EDITOR (blank: none); "{folder}" stands for the test's
    // temporary folder.
    std::string editor;
    // PATH while the command is entered; empty: as it is.
    std::string path;
    const char *command;
    // The line expected in the pane, with "{folder}" and "{cwd}" (the
    // shell's working directory); empty: no notice at all.
    std::string notice;
};

void PrintTo(const EditorCase &c, std::ostream *out)
{
    *out << c.name;
}

std::string Filled(std::string text, const std::string &folder)
{
    for (const auto &[mark, value] : {std::pair<std::string, std::string>{"{folder}", folder},
                                      {"{cwd}", std::filesystem::current_path().string()}}) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
            text.replace(at, mark.size(), value);
        }
    }
    return text;
}

class EditorFailureTest : public ::testing::TestWithParam<EditorCase>
{
protected:
    void SetUp() override
    {
        // A file that is there but may not be run, and an editor that works.
        FileText::Write(m_folder.File("not-a-program"), "#!/bin/sh\n");
        setenv("WIXEN_SHELL", "cat", 1);
        setenv("WIXEN_EDITOR", Filled(GetParam().editor, m_folder.Path()).c_str(), 1);
        m_view = std::make_unique<CWixenView>();
        m_view->resize(640, 480);
        m_view->show();
        m_view->OnInitialUpdate();
    }

    void TearDown() override
    {
        m_view.reset();
        unsetenv("WIXEN_SHELL");
        unsetenv("WIXEN_EDITOR");
    }

    TempFolder m_folder;
    std::unique_ptr<CWixenView> m_view;
};

TEST_P(EditorFailureTest, PaneShowsWhyTheEditorDidNotStart)
{
    const EditorCase &c = GetParam();
    COutputEdit &pane = m_view->OutputPane();
    // Output of the session that is not on a line of its own yet.
    ASSERT_TRUE(pane.AppendText("prompt> ", nullptr));
    CCommandCombo &box = m_view->CommandBox();
    box.setFocus();
    QTest::keyClicks(&box, QString::fromUtf8(c.command));
    const std::string path = std::getenv("PATH");
    if (!c.path.empty()) {
        setenv("PATH", Filled(c.path, m_folder.Path()).c_str(), 1);
    }
    QTest::keyClick(&box, Qt::Key_Return);
    setenv("PATH", path.c_str(), 1);

    const std::string notice = Filled(c.notice, m_folder.Path());
    if (notice.empty()) {
        EXPECT_EQ(pane.GetWindowText(), "prompt> ");
    } else {
        EXPECT_EQ(pane.GetWindowText(), "prompt> \n" + notice + "\n");
    }
    EXPECT_EQ(box.GetWindowText(), c.command) << "the box keeps an edit command";
}

INSTANTIATE_TEST_SUITE_P(
    Table, EditorFailureTest,
    ::testing::Values(
        EditorCase{"MissingProgram", "wixen-no-such-editor --wait", "", "edit notes.txt",
                   "Cannot start the editor: wixen-no-such-editor --wait notes.txt (in {cwd}): "
                   "No such file or directory"},
        EditorCase{"NotExecutable", "{folder}/not-a-program", "", "edit \"my notes.txt\"",
                   "Cannot start the editor: {folder}/not-a-program \"my notes.txt\" (in {cwd}): Permission denied"},
        EditorCase{"NoEditorAndNoFile", " ", "{folder}", "edit",
                   "Cannot start the editor: none was found on PATH and no file was named for xdg-open"},
        EditorCase{"Starts", "true", "", "edit notes.txt", ""}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
