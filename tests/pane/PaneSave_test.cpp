// Saving the pane's text: the file holds the text as shown, an existing file
// is replaced whole, a long save shows its progress and can be cancelled,
// and a failure is reported and leaves the file that was there as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>

#include "output/OutputFileWriter.h"
#include "platform/qt/ModalDialog.h"
#include "support/PaneWaiting.h"
#include "support/TempFolder.h"
#include "pane/COutputEdit.h"

namespace fs = std::filesystem;

namespace {

// A pane whose file chooser answers with `m_answer` (nothing: Cancel) and
// whose messages are noted instead of shown.
class PaneSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("XDG_CACHE_HOME", m_folder.Path().c_str(), 1);
        m_pane = std::make_unique<COutputEdit>();
        m_pane->resize(400, 300);
        m_pane->show();
        ModalDialog::SetHandler([this](QDialog &dialog) {
            if (auto *chooser = qobject_cast<QFileDialog *>(&dialog)) {
                ++m_chooserShown;
                m_openedIn = chooser->directory().absolutePath().toStdString();
                EXPECT_EQ(chooser->acceptMode(), QFileDialog::AcceptSave);
                if (m_answer.empty()) {
                    return int(QDialog::Rejected);
                }
                chooser->selectFile(QString::fromStdString(m_answer));
                return int(QDialog::Accepted);
            }
            if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
                m_messages.push_back(box->text().toStdString());
                return int(QMessageBox::Ok);
            }
            ADD_FAILURE() << "unexpected dialog " << dialog.metaObject()->className();
            return int(QDialog::Rejected);
        });
    }

    void TearDown() override
    {
        ModalDialog::SetHandler({});
        OutputFileWriter::SetPieceDelay({});
        m_pane.reset();
        unsetenv("XDG_CACHE_HOME");
    }

    // Output that takes more than a few writing steps to save.
    void AppendLongOutput(int lines = 600'000)
    {
        std::string text;
        for (int i = 0; i < lines; ++i) {
            text += "a line of the output that takes a while to save " + std::to_string(i) + "\n";
        }
        m_pane->AppendText(text.c_str(), nullptr);
    }

    // Only `kept` is left in the folder: no temporary file stays behind.
    void ExpectOnlyInFolder(const std::set<std::string> &kept)
    {
        for (const auto &entry : fs::directory_iterator(m_folder.Path())) {
            EXPECT_EQ(kept.count(entry.path().string()), 1u) << "left in the folder: " << entry.path();
        }
    }

    void Save(const std::string &answer)
    {
        m_answer = answer;
        m_pane->SaveOutputAs();
        ProcessEventsUntil([&] { return !m_pane->IsSaving(); });
        ASSERT_FALSE(m_pane->IsSaving()) << "the save never finished";
    }

    TempFolder m_folder{"wixen-save"};
    std::unique_ptr<COutputEdit> m_pane;
    std::string m_answer;
    int m_chooserShown = 0;
    std::string m_openedIn;
    std::vector<std::string> m_messages;
};

TEST_F(PaneSaveTest, FileHoldsTheTextAsShownAndReplacesTheOldOne)
{
    const std::string target = m_folder.File("saved output.txt");
    std::ofstream(target) << "an older and much longer text that must go entirely\n";
    m_pane->AppendText("plain\n\033[1;31mred\033[0m\r\n50%\r60%\ncaf\xc3\xa9 \xf0\x9f\x98\x80\nopen line", nullptr);
    Save(target);
    EXPECT_EQ(m_chooserShown, 1);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    EXPECT_EQ(ReadFile(target), "plain\nred\n60%\ncaf\xc3\xa9 \xf0\x9f\x98\x80\nopen line");
    EXPECT_EQ(ReadFile(target), m_pane->GetWindowText());
    ExpectOnlyInFolder({target});
}

TEST_F(PaneSaveTest, ChooserOpensInTheFolderItIsGivenWhenThatIsThere)
{
    TempFolder shell{"wixen-shell-folder"};
    std::string folder = shell.Path();
    m_pane->SetSaveFolder([&folder] { return QString::fromStdString(folder); });
    Save("");
    EXPECT_EQ(m_openedIn, fs::canonical(shell.Path()).string()) << "the shell's current folder";
    // Asked again each time: the shell may have moved.
    TempFolder other{"wixen-shell-moved"};
    folder = other.Path();
    Save("");
    EXPECT_EQ(m_openedIn, fs::canonical(other.Path()).string());
    // A folder that is gone leaves the chooser where Qt puts it.
    folder = other.Path() + "/gone";
    Save("");
    EXPECT_NE(m_openedIn, folder);
    EXPECT_EQ(m_chooserShown, 3);
}

TEST_F(PaneSaveTest, CancelledChooserWritesNothing)
{
    m_pane->AppendText("text\n", nullptr);
    Save("");
    EXPECT_EQ(m_chooserShown, 1);
    EXPECT_TRUE(fs::is_empty(m_folder.Path()));
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(PaneSaveTest, FailureIsReportedAndLeavesTheOldFile)
{
    // A folder cannot be replaced by the text.
    const std::string folder = m_folder.File("a folder");
    fs::create_directory(folder);
    std::ofstream(folder + "/inside") << "kept";
    m_pane->AppendText("text\n", nullptr);
    Save(folder);
    ASSERT_EQ(m_messages.size(), 1u) << "the failure is reported";
    EXPECT_NE(m_messages.front().find("a folder"), std::string::npos) << m_messages.front();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(ReadFile(folder + "/inside"), "kept");

    // Output cleared by a new session while a long save runs.
    m_messages.clear();
    const std::string target = m_folder.File("old.txt");
    std::ofstream(target) << "old\n";
    AppendLongOutput();
    // A slow disk: the first step cannot write it all, however fast the disk.
    OutputFileWriter::SetPieceDelay(std::chrono::milliseconds(5));
    m_answer = target;
    m_pane->SaveOutputAs();
    ASSERT_TRUE(m_pane->IsSaving()) << "the save must take more than one step for this case";
    m_pane->SetWindowText("");
    ProcessEventsUntil([&] { return !m_pane->IsSaving() && !m_messages.empty(); });
    ASSERT_EQ(m_messages.size(), 1u) << "the failure is reported";
    EXPECT_TRUE(ReadFile(target) == "old\n") << "the old file is not intact: " << ReadFile(target).size() << " bytes";
    ExpectOnlyInFolder({target, folder});
}

TEST_F(PaneSaveTest, LongSaveShowsItsProgressAndCancelKeepsTheOldFile)
{
    const std::string target = m_folder.File("old.txt");
    std::ofstream(target) << "old\n";
    AppendLongOutput();
    // A slow disk: each piece of the text takes a step of its own, so the
    // save is far from done when the progress shows, however fast the disk.
    OutputFileWriter::SetPieceDelay(std::chrono::milliseconds(5));
    m_answer = target;
    m_pane->SaveOutputAs();
    ASSERT_TRUE(m_pane->IsSaving());
    // Half a second passes without the event loop.
    QThread::msleep(600);
    QProgressDialog *progress = nullptr;
    ProcessEventsUntil([&] {
        progress = m_pane->findChild<QProgressDialog *>();
        return (progress != nullptr && progress->isVisible()) || !m_pane->IsSaving();
    });
    ASSERT_TRUE(m_pane->IsSaving()) << "the save was over before it could be cancelled";
    ASSERT_TRUE(progress != nullptr && progress->isVisible()) << "no progress after half a second";
    auto *cancel = progress->findChild<QPushButton *>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ProcessEventsUntil([&] { return !m_pane->IsSaving(); });
    EXPECT_FALSE(m_pane->IsSaving());
    EXPECT_TRUE(m_messages.empty()) << "a cancel is no failure to report";
    EXPECT_TRUE(ReadFile(target) == "old\n") << "the old file is not intact: " << ReadFile(target).size() << " bytes";
    ExpectOnlyInFolder({target});
}

} // namespace
