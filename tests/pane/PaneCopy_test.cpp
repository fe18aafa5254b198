// Copying a selection of any size: a large one is made between turns of the
// event loop (the window stays live) and reaches the clipboard whole; one
// past what the clipboard holds is offered to be saved to a file instead.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/qt/ModalDialog.h"
#include "support/PaneWaiting.h"
#include "support/TempFolder.h"
#include "pane/PaneCopyCommand.h"
#include "pane/PaneTranscript.h"

namespace {

class PaneCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("XDG_CACHE_HOME", m_folder.Path().c_str(), 1);
        m_transcript = std::make_unique<PaneTranscript>();
    }
    void TearDown() override
    {
        ModalDialog::SetHandler({});
        m_transcript.reset();
        unsetenv("XDG_CACHE_HOME");
    }

    // Lines of text, `bytes` of them or a little more, ending in a line end.
    std::string Feed(std::size_t bytes)
    {
        std::string text;
        for (int line = 0; text.size() < bytes; ++line) {
            text += "copied line " + std::to_string(line) + " " + std::string(std::size_t(line % 70), '=') + "\n";
        }
        m_transcript->Feed(text.data(), text.size());
        return text;
    }

    TempFolder m_folder{"wixen-copy"};
    std::unique_ptr<PaneTranscript> m_transcript;
};

TEST_F(PaneCopyTest, LargeSelectionIsCopiedBetweenTurnsOfTheEventLoopAndWhole)
{
    const std::string text = Feed(std::size_t(40) << 20);
    PaneCopyCommand copy(*m_transcript, nullptr);
    // A 10 ms timer stands for the window's own work.
    int firings = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++firings; });
    timer.start(10);
    QApplication::clipboard()->clear();
    copy.Copy({0, 0}, m_transcript->EndPosition());
    EXPECT_TRUE(copy.IsRunning()) << "40 MiB is not made in one go";
    ProcessEventsUntil([&] { return !copy.IsRunning(); }, 60000);
    ASSERT_FALSE(copy.IsRunning());
    EXPECT_GT(firings, 0) << "the event loop ran while it copied";
    EXPECT_TRUE(QApplication::clipboard()->text().toStdString() == text.substr(0, text.size() - 1) + "\n")
        << "the whole selection";
}

TEST_F(PaneCopyTest, SelectionPastTheClipboardsLimitIsOfferedToBeSavedToAFile)
{
    const std::string text = Feed(200000);
    const std::string target = m_folder.File("selection.txt");
    struct Answer {
        bool save;
    };
    for (const Answer answer : {Answer{false}, Answer{true}}) {
        int offered = 0;
        ModalDialog::SetHandler([&](QDialog &dialog) {
            if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
                ++offered;
                for (QAbstractButton *button : box->buttons()) {
                    if (answer.save == (button->text() == QStringLiteral("&Save Selection As..."))) {
                        button->click();
                        return int(QDialog::Accepted);
                    }
                }
                return int(QDialog::Rejected);
            }
            if (auto *chooser = qobject_cast<QFileDialog *>(&dialog)) {
                chooser->selectFile(QString::fromStdString(target));
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        QApplication::clipboard()->setText(QStringLiteral("what was there"));
        PaneCopyCommand copy(*m_transcript, nullptr, 1000);
        const PanePosition end = m_transcript->EndPosition();
        copy.Copy({2, 0}, end);
        ProcessEventsUntil([&] { return !copy.IsRunning(); });
        EXPECT_EQ(offered, 1);
        EXPECT_EQ(QApplication::clipboard()->text(), "what was there") << "the clipboard keeps what it had";
        if (answer.save) {
            const std::size_t from = text.find("copied line 2 ");
            EXPECT_TRUE(ReadFile(target) == text.substr(from)) << "the file holds the selection";
        } else {
            EXPECT_FALSE(std::ifstream(target).good()) << "nothing is written without asking";
        }
    }
}

} // namespace
