// The file chooser as a test meets it: Qt's widget dialog, set up for the
// request and given to the test's handler; whatever the answer, Qt's own
// dialog state stays out of the QtProject.conf that every Qt program of the
// user shares.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/qt/FileChooser.h"
#include "platform/qt/ModalDialog.h"
#include "support/FileText.h"

namespace {

// Runs the file chooser with a handler in place of the user and checks both the dialog it sets up
// and what it leaves on disk. Each case states the mode, the proposed name and the answer; the
// fixture plants a QtProject.conf with another program's content and records the configuration
// folder's files. The test builds a request, inspects and answers the dialog inside the handler,
// then checks the returned path, the planted file's text and the file list.
struct ChooserCase {
    const char *name;
    FileChooserRequest::Mode mode;
    const char *proposedName;
    const char *answer; // a name in the test's folder; nullptr cancels
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const ChooserCase &chooserCase, std::ostream *out)
{
    *out << chooserCase.name;
}

class FileChooserTest : public ::testing::TestWithParam<ChooserCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        FileText::Write(m_folder.filePath(QStringLiteral("existing.txt")).toStdString(), "kept\n");
        FileText::Write(m_shared, m_otherPrograms);
        // Taken after the shared file is written, so the list includes it and a later difference
        // comes from the chooser.
        m_configFiles = FileText::FilesIn(m_configHome);
    }

    void TearDown() override { ModalDialog::SetHandler({}); }

    QTemporaryDir m_folder;
    // XDG_CONFIG_HOME must point to a scratch folder, because SetUp overwrites QtProject.conf
    // there. Members initialise in declaration order, so this one has to stay before m_shared,
    // which is built from it.
    const std::string m_configHome = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString();
    const std::string m_shared = m_configHome + "/QtProject.conf";
    // What another Qt program's file dialog left there.
    const std::string m_otherPrograms =
        "[FileDialog]\nhistory=file:///elsewhere\nlastVisited=file:///elsewhere\nqtVersion=6.4.2\n";
    std::set<std::string> m_configFiles;
};

TEST_P(FileChooserTest, TheTestAnswersQtsWidgetDialogAndQtProjectConfStaysAsItWas)
{
    const ChooserCase &param = GetParam();
    const bool save = param.mode == FileChooserRequest::Mode::Save;
    FileChooserRequest request;
    request.mode = param.mode;
    request.title = QStringLiteral("Pick one");
    request.nameFilters = {QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")};
    request.proposedName = QString::fromUtf8(param.proposedName);
    // Empty stands for cancelling, both in the handler and in the checks after it.
    const QString answer = param.answer ? m_folder.filePath(QString::fromUtf8(param.answer)) : QString();

    int shown = 0;
    ModalDialog::SetHandler([&](QDialog &dialog) {
        ++shown;
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files) {
            // ADD_FAILURE is used because an ASSERT macro returns without a value, which a lambda
            // returning int cannot do.
            ADD_FAILURE() << "not a file dialog: " << dialog.metaObject()->className();
            return int(QDialog::Rejected);
        }
        EXPECT_TRUE(files->testOption(QFileDialog::DontUseNativeDialog)) << "a handler cannot reach a native dialog";
        EXPECT_EQ(files->windowTitle(), request.title);
        EXPECT_EQ(files->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        EXPECT_EQ(files->fileMode(), save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        EXPECT_EQ(files->nameFilters(), request.nameFilters);
        if (!request.proposedName.isEmpty()) {
            // value(0) yields an empty string for an empty list, so a missing selection fails the
            // comparison instead of indexing out of range.
            EXPECT_EQ(QFileInfo(files->selectedFiles().value(0)).fileName(), request.proposedName);
        }
        if (answer.isEmpty()) {
            return int(QDialog::Rejected);
        }
        files->selectFile(answer);
        return int(QDialog::Accepted);
    });
    const std::optional<QString> chosen = ChooseFile(nullptr, request);

    EXPECT_EQ(shown, 1);
    if (answer.isEmpty()) {
        // The message is evaluated only if the check fails, which is when chosen holds a value to
        // dereference.
        EXPECT_FALSE(chosen.has_value()) << chosen->toStdString();
    } else {
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(QFileInfo(*chosen).absoluteFilePath(), QFileInfo(answer).absoluteFilePath());
    }
    EXPECT_EQ(FileText::Read(m_shared), m_otherPrograms) << "Qt's dialog state reached QtProject.conf";
    EXPECT_EQ(FileText::FilesIn(m_configHome), m_configFiles) << "a settings file was left in the configuration home";
}

INSTANTIATE_TEST_SUITE_P(
    Requests, FileChooserTest,
    ::testing::Values(ChooserCase{"OpenChosen", FileChooserRequest::Mode::Open, "", "existing.txt"},
                      ChooserCase{"OpenCancelled", FileChooserRequest::Mode::Open, "", nullptr},
                      ChooserCase{"SaveUnderANewName", FileChooserRequest::Mode::Save, "output.txt", "new.txt"},
                      ChooserCase{"SaveCancelled", FileChooserRequest::Mode::Save, "output.txt", nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
