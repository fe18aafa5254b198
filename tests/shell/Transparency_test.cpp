// The main window's transparency level: loaded at creation, applied as the
// window's alpha, opaque while the window moves, chosen in the Transparency
// dialog and saved when the frame is destroyed.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QDialog>
#include <QMoveEvent>
#include <QSlider>
#include <QTest>

#include "platform/Profile.h"
#include "platform/qt/ModalDialog.h"
#include "settings/TransparencyLevel.h"
#include "shell/CMainFrame.h"
#include "shell/ResourceIds.h"
#include "support/RecordingView.h"
#include "support/ShellTestApp.h"
#include "support/TestProfile.h"

namespace {

// A frame that remembers every alpha it applies, so that a test sees the
// steps and not only where they end.
class AlphaRecordingFrame : public CMainFrame
{
public:
    // In the order applied, the one from loading first; tests clear it when they care only about
    // what follows.
    std::vector<int> alphas;

protected:
    // Records first and then forwards, so windowOpacity() still changes. The argument is a BYTE,
    // so a level of 300 arrives here as 300 - 256 = 44.
    void SetLayeredWindowAttributes(BYTE alpha) override
    {
        alphas.push_back(alpha);
        CMainFrame::SetLayeredWindowAttributes(alpha);
    }
};

// Returns -1 when the profile has no such entry, which tells "never saved" apart from a saved 0.
// The cast makes the default compare equal to a plain -1.
int StoredLevel()
{
    return int(GetProfileInt("Transparency", "Level", -1));
}

class TransparencyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The config home is isolated before anything touches the profile. The registry key is set
        // here because MakeFrame() builds a frame without an application object.
        TestProfile::IsolateConfigHome();
        SetRegistryKey("Local AppWizard-Generated Applications");
    }

    // Without this the handler of the last AnswerDialog() would stay installed for the next test.
    void TearDown() override { ModalDialog::SetHandler({}); }

    // A frame made as the template makes it, with a recording view.
    std::unique_ptr<AlphaRecordingFrame> MakeFrame()
    {
        auto frame = std::make_unique<AlphaRecordingFrame>();
        CCreateContext context;
        auto record = m_record;
        context.m_viewFactory = [record](QWidget *parent) -> CView * { return new RecordingView(parent, record); };
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand
        // in a function that returns one.
        EXPECT_TRUE(frame->LoadFrame(IDR_MAINFRAME, context));
        return frame;
    }

    // Answers the Transparency dialog: moves the thumb to `position` (or
    // leaves it where it is, for -1) and presses OK, or cancels.
    struct DialogAnswer {
        // Still -1 if the dialog never opened.
        int thumbShown = -1;
    };
    // Only installs the handler and returns at once. The result is shared with the handler, which
    // fills it in when a later command opens the dialog.
    std::shared_ptr<DialogAnswer> AnswerDialog(int position, bool ok)
    {
        auto answer = std::make_shared<DialogAnswer>();
        ModalDialog::SetHandler([answer, position, ok](QDialog &dialog) {
            auto *slider = dialog.findChild<QSlider *>(QStringLiteral("1003"));
            if (!slider) {
                ADD_FAILURE() << "the dialog has no slider 1003";
                return int(QDialog::Rejected);
            }
            // Read before the thumb is moved, so it is the position the dialog itself chose.
            answer->thumbShown = slider->value();
            if (position >= 0) {
                slider->setValue(position);
            }
            if (ok) {
                dialog.accept();
            } else {
                dialog.reject();
            }
            return dialog.result();
        });
        return answer;
    }

    std::shared_ptr<ViewRecord> m_record = std::make_shared<ViewRecord>();
};

TEST_F(TransparencyTest, EmptyProfileGivesAnOpaqueWindowAndStoresOpaque)
{
    {
        // The inner block ends the application, and only then is the level expected in the
        // profile.
        ShellTestApp shell;
        ASSERT_TRUE(shell.Start());
        EXPECT_EQ(shell.Frame()->windowOpacity(), 1.0);
        EXPECT_EQ(shell.Frame()->GetTransparencyLevel(), 255);
        EXPECT_EQ(StoredLevel(), -1) << "the level was written while the program ran";
    }
    EXPECT_EQ(StoredLevel(), 255);
}

TEST_F(TransparencyTest, StoredLevelOutOfRangeIsShownByItsLowBitsAndClampedByTheSlider)
{
    SaveTransparencyLevel(300);
    {
        auto frame = MakeFrame();
        EXPECT_EQ(frame->alphas, std::vector<int>{44});
        EXPECT_EQ(frame->GetTransparencyLevel(), 300);

        auto answer = AnswerDialog(-1, true);
        frame->OnCmdMsg(ID_VIEW_TRANSPARENCY);
        EXPECT_EQ(answer->thumbShown, 255) << "the slider shows 300 at the nearest end of its range";
        EXPECT_EQ(frame->GetTransparencyLevel(), 255);
        // 44 comes from loading. Level 300 does not count as opaque, so OK applies 255 first and
        // then the chosen 255; a stored 255 gives a single 255, as in the OkOpaque case.
        EXPECT_EQ(frame->alphas, (std::vector<int>{44, 255, 255})) << "OK goes through opaque first";
    }
    EXPECT_EQ(StoredLevel(), 255);
}

TEST_F(TransparencyTest, FullyTransparentWindowIsOpaqueWhileMovedAndRestoredNextTime)
{
    {
        auto frame = MakeFrame();
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        AnswerDialog(0, true);
        frame->OnCmdMsg(ID_VIEW_TRANSPARENCY);
        EXPECT_EQ(frame->windowOpacity(), 0.0);

        // Drops the alphas from loading and from the dialog, leaving only those of the move.
        frame->alphas.clear();
        frame->move(frame->pos() + QPoint(20, 10));
        // A further step of the same move, sent by hand: the list checked below must still hold a
        // single 255.
        QMoveEvent step(frame->pos(), frame->pos() - QPoint(20, 10));
        QCoreApplication::sendEvent(frame.get(), &step);
        EXPECT_EQ(frame->windowOpacity(), 1.0) << "the window stays transparent while it moves";
        // Returns as soon as the opacity is 0; ten quiet periods are only the upper limit.
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame->windowOpacity() == 0.0; }, 10 * CMainFrame::kSizeMoveQuietMs))
            << "the window did not return to its level once it stood still";
        EXPECT_EQ(frame->alphas, (std::vector<int>{255, 0})) << "one opaque spell per move";
    }
    EXPECT_EQ(StoredLevel(), 0);

    auto next = MakeFrame();
    EXPECT_EQ(next->windowOpacity(), 0.0);
    EXPECT_EQ(next->GetTransparencyLevel(), 0);
}

struct DialogCase {
    const char *name;
    int storedLevel;
    bool ok;
    // What OK or Cancel applies, without the alpha from loading, which the test clears first.
    std::vector<int> alphasAfterLoad;
};

void PrintTo(const DialogCase &dialogCase, std::ostream *out)
{
    *out << dialogCase.name;
}

class TransparencyDialogTest : public TransparencyTest, public ::testing::WithParamInterface<DialogCase>
{
};

// OK with the thumb left alone applies the same level again, through opaque
// unless it is opaque already; Cancel applies nothing.
TEST_P(TransparencyDialogTest, UntouchedThumb)
{
    SaveTransparencyLevel(GetParam().storedLevel);
    auto frame = MakeFrame();
    frame->alphas.clear();
    AnswerDialog(-1, GetParam().ok);
    frame->OnCmdMsg(ID_VIEW_TRANSPARENCY);
    EXPECT_EQ(frame->alphas, GetParam().alphasAfterLoad);
    EXPECT_EQ(frame->GetTransparencyLevel(), GetParam().storedLevel);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TransparencyDialogTest,
    ::testing::Values(DialogCase{"OkTranslucent", 128, true, {255, 128}},
                      DialogCase{"OkOpaque", 255, true, {255}},
                      DialogCase{"CancelTranslucent", 128, false, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TransparencyTest, ViewIsDestroyedAndSavesBeforeTheFrameSavesItsLevel)
{
    // Starts at 0 so that the -1 expected below also proves that the callback ran.
    int levelSeenByView = 0;
    m_record->onDestroy = [&levelSeenByView] { levelSeenByView = StoredLevel(); };
    // The frame is destroyed within this statement, while the variable the callback refers to is
    // still in scope.
    MakeFrame().reset();
    EXPECT_TRUE(m_record->destroyed);
    EXPECT_EQ(levelSeenByView, -1) << "the frame saved its level before the view was gone";
    EXPECT_EQ(StoredLevel(), 255);
}

} // namespace
