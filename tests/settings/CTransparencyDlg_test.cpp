// The Transparency dialog, driven through the modal seam as a user would:
// the thumb shows the level, OK reads the slider, Cancel keeps the level.

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "platform/qt/ModalDialog.h"
#include "settings/CTransparencyDlg.h"
#include "support/DialogControls.h"

namespace {

// Runs the Transparency dialog with a handler in the user's place and checks its layout, its
// result and the level it holds afterwards. Run builds a dialog on a level, installs the handler,
// calls DoModal and returns both outcomes; the parameterized tests feed it tables of levels and
// key presses. Controls are looked up by id or by label text, so the tests need no access to the
// dialog's members. The layout tests only construct the dialog and read its geometry. The
// installed handler is shared state and refers to locals of Run, so it is cleared after each test.
QSlider *SliderOf(QDialog &dialog)
{
    return ControlById<QSlider>(dialog, 1003);
}

QPushButton *ButtonOf(QDialog &dialog, int id)
{
    return ControlById<QPushButton>(dialog, id);
}

class TransparencyDlgTest : public ::testing::Test
{
protected:
    void TearDown() override { ModalDialog::SetHandler({}); }

    // Runs a dialog on `level`; `user` stands in for the user and returns
    // the dialog's result. Gives the dialog's result and its level after.
    std::pair<int, int> Run(int level, const std::function<int(CTransparencyDlg &)> &user)
    {
        // Built before the handler so that the handler can refer to it, and kept alive past
        // DoModal so that GetLevel can be read afterwards.
        CTransparencyDlg dialog(nullptr, level);
        ModalDialog::SetHandler([&](QDialog &shown) {
            EXPECT_EQ(&shown, &dialog);
            EXPECT_TRUE(shown.isVisible()) << "the handler must see the dialog shown";
            return user(dialog);
        });
        // The result reported is DoModal's, not the raw answer of the handler: an answer of 7, for
        // instance, comes out as IDCANCEL.
        const int result = dialog.DoModal();
        return {result, dialog.GetLevel()};
    }
};

TEST_F(TransparencyDlgTest, FollowsItsTemplate)
{
    CTransparencyDlg dialog(nullptr, 255);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Transparency"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint) << "it must stay above other windows";
    // Equal minimum and maximum sizes are how Qt fixes a window's size.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "a modal frame is not resizable";

    QSlider *slider = SliderOf(dialog);
    // An ASSERT, because the pointer is dereferenced right below; the buttons and labels are
    // guarded in the same way.
    ASSERT_NE(slider, nullptr) << "no slider 1003";
    EXPECT_EQ(slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 255);
    EXPECT_EQ(slider->tickPosition(), QSlider::NoTicks);

    QPushButton *ok = ButtonOf(dialog, IDOK);
    QPushButton *cancel = ButtonOf(dialog, IDCANCEL);
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));

    // Tab order of the template: OK, Cancel, the slider.
    EXPECT_EQ(ok->nextInFocusChain(), cancel);
    // Qt's focus chain also holds widgets that take no focus, so the controls must follow each
    // other directly, with no label between them.
    EXPECT_EQ(cancel->nextInFocusChain(), slider);

    QLabel *transparent = LabelWithText(dialog, QStringLiteral("Transparent"));
    QLabel *opaque = LabelWithText(dialog, QStringLiteral("Opaque"));
    ASSERT_NE(transparent, nullptr);
    ASSERT_NE(opaque, nullptr);
    // QRect::right() is the last column inside the rectangle, so the strict comparison allows
    // touching but not overlapping: a label ending at column 59 may stand beside a slider starting
    // at 60.
    EXPECT_LT(transparent->geometry().right(), slider->geometry().left()) << "\"Transparent\" is left of position 0";
    EXPECT_GT(opaque->geometry().left(), slider->geometry().right()) << "\"Opaque\" is right of position 255";
    EXPECT_TRUE(dialog.rect().contains(opaque->geometry()));
}

struct LevelCase {
    const char *what;
    // Handed to the dialog as it is, so it may lie outside 0 to 255.
    int level;
    // The slider position expected for that level, and the level expected after OK.
    int thumb;
};

// Adds only the parameter interface. TestWithParam would bring in a second ::testing::Test base
// beside the one the fixture already has.
class TransparencyLevelTest : public TransparencyDlgTest, public ::testing::WithParamInterface<LevelCase> {};

// The thumb shows the level, clamped to the range; OK with the thumb left
// where it is stores the thumb's position, Cancel keeps the level unchanged.
TEST_P(TransparencyLevelTest, ShowsTheLevelAndOkStoresTheThumb)
{
    const LevelCase &c = GetParam();
    // Not a position the slider can have, so the check fails if the handler never ran.
    int shown = -1;
    const auto [okResult, okLevel] = Run(c.level, [&](CTransparencyDlg &dialog) {
        shown = SliderOf(dialog)->value();
        ButtonOf(dialog, IDOK)->click();
        return dialog.result();
    });
    EXPECT_EQ(shown, c.thumb) << "case " << c.what;
    EXPECT_EQ(okResult, IDOK) << "case " << c.what;
    EXPECT_EQ(okLevel, c.thumb) << "case " << c.what;

    const auto [cancelResult, cancelLevel] = Run(c.level, [&](CTransparencyDlg &dialog) {
        // Home moves the thumb to 0 before Cancel is clicked, so for levels above 0 there is a
        // change to discard.
        QTest::keyClick(SliderOf(dialog), Qt::Key_Home);
        ButtonOf(dialog, IDCANCEL)->click();
        return dialog.result();
    });
    EXPECT_EQ(cancelResult, IDCANCEL) << "case " << c.what;
    // Compared with the level given, not with the thumb: a level of 300 is shown as 255 but must
    // still be 300 after Cancel.
    EXPECT_EQ(cancelLevel, c.level) << "case " << c.what << ": Cancel must change nothing";
}

// The last two rows clamp: 300 gives thumb 255 and -7 gives thumb 0, and OK then stores the
// clamped value.
INSTANTIATE_TEST_SUITE_P(Table, TransparencyLevelTest, ::testing::Values(
    LevelCase{"opaque", 255, 255},
    LevelCase{"transparent", 0, 0},
    LevelCase{"half", 128, 128},
    LevelCase{"stored above the range", 300, 255},
    LevelCase{"stored below the range", -7, 0}));

struct UserCase {
    const char *what;
    std::vector<Qt::Key> keys; // typed on the slider
    Qt::Key confirm;           // typed on the slider to close the dialog
    int expectedResult;
    // The position reached by the keys when the dialog is confirmed, or the starting level of 200
    // when it is cancelled.
    int expectedLevel;
};

class TransparencyKeysTest : public TransparencyDlgTest, public ::testing::WithParamInterface<UserCase> {};

TEST_P(TransparencyKeysTest, ConfirmsWhatTheUserSet)
{
    const UserCase &c = GetParam();
    // 200 is away from both ends, so Home, End, two steps left and no key at all give four
    // different levels: 0, 255, 198 and 200.
    const auto [result, level] = Run(200, [&](CTransparencyDlg &dialog) {
        QSlider *slider = SliderOf(dialog);
        slider->setFocus();
        for (Qt::Key key : c.keys) {
            QTest::keyClick(slider, key);
        }
        // Sent to the slider, which does not use Return or Escape. The key passes on to the
        // dialog, which presses its default button or cancels.
        QTest::keyClick(slider, c.confirm);
        EXPECT_FALSE(dialog.isVisible()) << "case " << c.what << ": the key must close the dialog";
        return dialog.result();
    });
    EXPECT_EQ(result, c.expectedResult) << "case " << c.what;
    EXPECT_EQ(level, c.expectedLevel) << "case " << c.what;
}

// One arrow key moves the thumb by a single step of 1, hence 200 - 2 = 198.
INSTANTIATE_TEST_SUITE_P(Table, TransparencyKeysTest, ::testing::Values(
    UserCase{"Home then Enter picks fully transparent", {Qt::Key_Home}, Qt::Key_Return, IDOK, 0},
    UserCase{"End then Enter picks opaque", {Qt::Key_End}, Qt::Key_Return, IDOK, 255},
    UserCase{"two steps left", {Qt::Key_Left, Qt::Key_Left}, Qt::Key_Return, IDOK, 198},
    UserCase{"untouched then Enter", {}, Qt::Key_Return, IDOK, 200},
    UserCase{"Escape after a move keeps the level", {Qt::Key_Home}, Qt::Key_Escape, IDCANCEL, 200}));

TEST_F(TransparencyDlgTest, AnUnexpectedAnswerCountsAsCancel)
{
    const auto [result, level] = Run(90, [](CTransparencyDlg &dialog) {
        // Moves the thumb to 255 first. If the answer 7 were taken as OK, the level would become
        // 255 instead of staying 90.
        QTest::keyClick(SliderOf(dialog), Qt::Key_End);
        return 7;
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(level, 90);
}

// The layout follows the font: at every size the labels stay on the slider's
// two sides, inside the dialog, and show their whole text.
TEST_F(TransparencyDlgTest, KeepsItsLayoutAtAnyFontSize)
{
    // The application font is shared by all tests in the process. Restoring it in a destructor
    // also covers the early return of a failed ASSERT.
    struct FontRestorer {
        QFont original = QApplication::font();
        ~FontRestorer() { QApplication::setFont(original); }
    } restorer;
    for (int pointSize : {7, 9, 12, 18}) {
        QFont font = restorer.original;
        font.setPointSize(pointSize);
        // Must come before the dialog is constructed, since the geometry is read straight after
        // construction without showing it.
        QApplication::setFont(font);
        CTransparencyDlg dialog(nullptr, 10);
        const QRect slider = SliderOf(dialog)->geometry();
        for (const char *text : {"Transparent", "Opaque"}) {
            QLabel *label = LabelWithText(dialog, QString::fromLatin1(text));
            ASSERT_NE(label, nullptr) << "case " << text;
            EXPECT_TRUE(dialog.rect().contains(label->geometry())) << "case " << pointSize << " pt, " << text;
            EXPECT_FALSE(label->geometry().intersects(slider)) << "case " << pointSize << " pt, " << text;
            // Measured with the label's own font, so the width needed grows with the point size
            // under test.
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                << "case " << pointSize << " pt: \"" << text << "\" is cut off";
        }
    }
}

} // namespace
