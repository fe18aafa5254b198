// Copying a selection of any size: a large one is made between turns of the
// event loop (the window stays live) and reaches the clipboard whole; one
// past what the clipboard holds is offered to be saved to a file instead.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "platform/qt/ModalDialog.h"
#include "support/PaneWaiting.h"
#include "support/TempFolder.h"
#include "pane/PaneCopyCommand.h"
#include "pane/PaneTranscript.h"
#include "pane/SelectionText.h"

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

// Cancel on the progress of a long copy stops it: the clipboard keeps what
// it had, and the text made so far goes.
TEST_F(PaneCopyTest, CancelStopsACopyAndTheClipboardKeepsWhatItHad)
{
    Feed(std::size_t(8) << 20);
    PaneCopyCommand copy(*m_transcript, nullptr);
    QApplication::clipboard()->setText(QStringLiteral("what was there"));
    // The window is busy for a moment right after the copy starts, so that
    // the copy outlasts the half second after which it shows its progress.
    QTimer::singleShot(0, [] { std::this_thread::sleep_for(std::chrono::milliseconds(600)); });
    copy.Copy({0, 0}, m_transcript->EndPosition());
    QProgressDialog *progress = nullptr;
    ProcessEventsUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QProgressDialog *>(widget); dialog && dialog->isVisible()) {
                progress = dialog;
            }
        }
        return progress != nullptr || !copy.IsRunning();
    });
    ASSERT_NE(progress, nullptr) << "a copy that takes longer than half a second shows its progress";
    QPushButton *cancel = progress->findChild<QPushButton *>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_FALSE(copy.IsRunning());
    ProcessEventsUntil([] { return false; }, 100);
    EXPECT_EQ(QApplication::clipboard()->text(), "what was there");
}

// The text of a selection that starts or ends inside lines far longer than
// a block of the store (most of them in the spill file), made in many short
// steps that each end somewhere inside a line: the same bytes as the lines,
// and as many as it said before it began.
struct LongSelectionCase {
    const char *name;
    PanePosition from;
    PanePosition to; // column UINT32_MAX: the line's end
};

class LongSelectionTest : public ::testing::TestWithParam<LongSelectionCase>
{
};

char LongByte(std::uint64_t line, std::uint64_t at)
{
    return char('a' + (line * 7 + at % 23 + at / 4099) % 26);
}

constexpr std::uint64_t kLongLines = 3;
constexpr std::uint64_t kLongBytes = 3 << 20;

TEST_P(LongSelectionTest, IsTheLinesBytesMadeInSteps)
{
    TempFolder folder("wixen-copy");
    setenv("XDG_CACHE_HOME", folder.Path().c_str(), 1);
    PaneTranscript transcript;
    transcript.Replace({4099, 4099 * 8});
    std::string line;
    for (std::uint64_t index = 0; index < kLongLines; ++index) {
        line.clear();
        for (std::uint64_t at = 0; at < kLongBytes; ++at) {
            line.push_back(LongByte(index, at));
        }
        // The last line stays open: the live line, partly in the store.
        if (index + 1 < kLongLines) {
            line.push_back('\n');
        }
        transcript.Feed(line.data(), line.size());
    }
    const LongSelectionCase &c = GetParam();
    const PanePosition to{c.to.line, c.to.column == UINT32_MAX ? transcript.LineLength(c.to.line) : c.to.column};
    std::string expected;
    for (std::uint64_t index = c.from.line; index <= to.line; ++index) {
        const std::uint64_t start = index == c.from.line ? c.from.column : 0;
        const std::uint64_t end = index == to.line ? to.column : kLongBytes;
        for (std::uint64_t at = start; at < end; ++at) {
            expected.push_back(LongByte(index, at));
        }
        if (index != to.line) {
            expected.push_back('\n');
        }
    }

    SelectionText text(transcript, c.from, to);
    EXPECT_EQ(text.Size(), expected.size()) << "known before it is made";
    QByteArray made;
    int steps = 1;
    while (!text.Step(std::chrono::nanoseconds(0), made)) {
        ASSERT_FALSE(text.Lost());
        ASSERT_LT(++steps, 100000);
    }
    EXPECT_GT(steps, 2) << "made in many steps";
    ASSERT_EQ(std::size_t(made.size()), expected.size());
    EXPECT_TRUE(made.toStdString() == expected) << "the first wrong byte is at "
                                                 << std::mismatch(expected.begin(), expected.end(), made.begin()).first
            - expected.begin();
    unsetenv("XDG_CACHE_HOME");
}

INSTANTIATE_TEST_SUITE_P(
    Selections, LongSelectionTest,
    ::testing::Values(LongSelectionCase{"MiddleToMiddle", {0, 1000003}, {1, 2000003}},
                      LongSelectionCase{"WholeLine", {1, 0}, {1, UINT32_MAX}},
                      LongSelectionCase{"FromAPieceBoundaryIntoTheLiveLine", {0, 4099 * 5}, {2, 2000000}},
                      LongSelectionCase{"WithinOneLine", {1, 17}, {1, 2500017}},
                      LongSelectionCase{"ToTheEndOfTheLiveLine", {1, kLongBytes - 5}, {2, UINT32_MAX}}),
    [](const ::testing::TestParamInfo<LongSelectionCase> &info) { return std::string(info.param.name); });

} // namespace
