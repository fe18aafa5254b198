// A font setting: its default, what it saves, a later load over a loaded
// font, and choosing a font through the font chooser.

#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QWidget>

#include "platform/Profile.h"
#include "platform/qt/FaceName.h"
#include "platform/qt/FontConversion.h"
#include "platform/qt/ModalDialog.h"
#include "platform_qt/support/LogFontTesting.h"
#include "settings/CFontSetting.h"
#include "support/TestProfile.h"

namespace {

// Drives a font setting through profile entries and the font chooser. A test usually writes a
// "_Desc" and a "_Name" entry first, then constructs the setting, which loads them, and compares
// the LOGFONT it returns or the text that Save writes back. The chooser tests build on the same
// fixture and answer the dialog from a handler, so choosing runs without a person. The profile and
// the installed handler outlive a single setting, so the fixture prepares the first before each
// test and clears the second after it.
class FontSettingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests that expect no profile file after a run depend on starting in an empty config
        // directory, so this comes before anything is written.
        TestProfile::IsolateConfigHome();
        SetRegistryKey(kDefaultRegistryKey);
    }
    // The handler that Choose installs captures its arguments by reference and stays installed
    // after Choose returns. Clearing it here keeps a later test from calling into a finished one.
    void TearDown() override { ModalDialog::SetHandler({}); }

    // Looks for the file itself. Reading an entry could not tell the cases apart, since an absent
    // entry also reads as an empty string.
    static bool ProfileExists()
    {
        return QFileInfo::exists(QString::fromStdString(TestProfile::ProfilePath()));
    }
};

TEST_F(FontSettingTest, StartsFromTheDefaultAndSavesIt)
{
    {
        // The inner scope destroys the setting before the file is looked for, so a write from the
        // destructor would be caught as well.
        CFontSetting setting("Fonts", "Console");
        EXPECT_EQ(setting.GetLogFont(), DefaultLogFontRecord());
    }
    EXPECT_FALSE(ProfileExists()) << "neither construction nor destruction writes";

    CFontSetting setting("Fonts", "Command");
    setting.Save();
    // Field order is height, width, escapement, orientation, weight, italic, underline,
    // strike-out, charset, output precision, clip precision, quality, pitch and family. Here the
    // height is -11, the weight 400 and the last field 34.
    EXPECT_EQ(GetProfileString("Fonts", "Command_Desc"), "-11:0:0:0:400:0:0:0:0:1:2:0:34");
    EXPECT_EQ(GetProfileString("Fonts", "Command_Name"), "Lucida Sans Unicode");
    EXPECT_EQ(GetProfileString("Fonts", "Console_Desc"), "") << "the other setting is untouched";
}

TEST_F(FontSettingTest, SetDefaultPutsTheDefaultBack)
{
    WriteProfileString("Fonts", "Console_Desc", "-15:0:0:0:700:1:0:0:0:1:2:0:49");
    WriteProfileString("Fonts", "Console_Name", "DejaVu Sans Mono");
    CFontSetting setting("Fonts", "Console");
    // Confirms that the stored font was loaded. Had the setting still held the default, the check
    // after SetDefault would pass without proving anything.
    ASSERT_EQ(FaceName(setting.GetLogFont()), "DejaVu Sans Mono");
    setting.SetDefault();
    EXPECT_EQ(setting.GetLogFont(), DefaultLogFontRecord());
}

TEST_F(FontSettingTest, ByteFieldOutOfRangeIsSavedAsItsLowBits)
{
    WriteProfileString("Fonts", "Console_Desc", "-11:0:0:0:400:0:0:0:300:1:2:0:34");
    WriteProfileString("Fonts", "Console_Name", "DejaVu Sans");
    CFontSetting setting("Fonts", "Console");
    // The charset is a byte, so 300 keeps only its low eight bits: 300 - 256 = 44. Save then
    // writes from the record, not from the text it was loaded from, and the entry changes to 44.
    EXPECT_EQ(setting.GetLogFont().lfCharSet, 44);
    setting.Save();
    EXPECT_EQ(GetProfileString("Fonts", "Console_Desc"), "-11:0:0:0:400:0:0:0:44:1:2:0:34");
}

TEST_F(FontSettingTest, ALaterIncompleteDescriptionKeepsTheLoadedFont)
{
    WriteProfileString("Fonts", "Console_Desc", "-15:0:0:0:700:0:0:0:0:1:2:0:49");
    WriteProfileString("Fonts", "Console_Name", "DejaVu Sans Mono");
    CFontSetting setting("Fonts", "Console");
    // A copy by value, so the later loads into the same setting cannot change what they are
    // compared with.
    const LOGFONT loaded = setting.GetLogFont();
    // -15 also differs from the default height of -11, so the checks below tell "kept the loaded
    // font" apart from "fell back to the default".
    ASSERT_EQ(loaded.lfHeight, -15);

    // Each case spoils one half of the pair and leaves the other half usable. The usable half
    // differs from the loaded font (height -9, or DejaVu Serif), so taking over just that half
    // would show.
    const struct {
        const char *what;
        const char *description;
        const char *name;
    } incomplete[] = {
        {"twelve numbers", "-9:0:0:0:400:0:0:0:0:1:2:0", "DejaVu Serif"},
        {"empty name", "-9:0:0:0:400:0:0:0:0:1:2:0:34", ""},
        {"empty description", "", "DejaVu Serif"},
    };
    for (const auto &c : incomplete) {
        WriteProfileString("Fonts", "Console_Desc", c.description);
        WriteProfileString("Fonts", "Console_Name", c.name);
        // Loads into the existing object on purpose. A new setting would start from the default
        // and could not show that the earlier font survives.
        setting.Load();
        EXPECT_EQ(setting.GetLogFont(), loaded) << "case " << c.what;
    }
}

TEST_F(FontSettingTest, LongFaceNameIsCutTo31Characters)
{
    const std::string name = "A Face Name Much Longer Than Thirty-One Characters";
    WriteProfileString("Fonts", "Console_Desc", "-11:0:0:0:400:0:0:0:0:1:2:0:34");
    WriteProfileString("Fonts", "Console_Name", name.c_str());
    CFontSetting setting("Fonts", "Console");
    // A LOGFONT face name has room for 32 characters including the terminating null, which leaves
    // 31: "A Face Name Much Longer Than Th". The cut name is also what Save writes.
    EXPECT_EQ(FaceName(setting.GetLogFont()), name.substr(0, 31));
    setting.Save();
    EXPECT_EQ(GetProfileString("Fonts", "Console_Name"), name.substr(0, 31));
}

// The chooser, answered by a test handler that plays the user.
class ChooseTest : public FontSettingTest
{
protected:
    // Runs Choose with a handler that sets `font` (unless null) and answers
    // `result`; records what the chooser showed when it opened.
    BOOL Choose(CFontSetting &setting, const QFont *font, int result)
    {
        // Must be installed before setting.Choose() below, which opens the dialog and gets its
        // answer from this handler.
        ModalDialog::SetHandler([&](QDialog &dialog) {
            auto *chooser = qobject_cast<QFontDialog *>(&dialog);
            EXPECT_NE(chooser, nullptr) << "the chooser is Qt's font dialog";
            // An EXPECT does not stop the handler, and an ASSERT cannot be used in a lambda that
            // returns int. The explicit return keeps a null chooser from being dereferenced.
            if (!chooser) {
                return int(QDialog::Rejected);
            }
            // Recorded before setCurrentFont further down; afterwards currentFont would give the
            // test's own pick instead of what the chooser opened with.
            m_opened = chooser->currentFont();
            m_owner = chooser->parentWidget();
            m_effectsShown = false;
            for (QCheckBox *box : chooser->findChildren<QCheckBox *>()) {
                // isVisibleTo asks whether the box would show whenever the chooser does, so the
                // answer depends on the box being hidden, not on the state of the window. One
                // visible box is enough to set the flag.
                m_effectsShown = m_effectsShown || box->isVisibleTo(chooser);
            }
            // The sample line is the field inside a group box; laid out at
            // the chooser's own size, it shows a whole line of text.
            chooser->adjustSize();
            // Applies the pending layout at once; without it the heights read below could be those
            // from before adjustSize.
            chooser->layout()->activate();
            // Stays -1 when no sample field is found. That is below even the initial line height
            // of 0, so the size check fails instead of passing unnoticed.
            m_sampleHeight = -1;
            for (QLineEdit *edit : chooser->findChildren<QLineEdit *>()) {
                if (qobject_cast<QGroupBox *>(edit->parentWidget())) {
                    m_sampleHeight = edit->height();
                    m_sampleLineHeight = QFontMetrics(edit->font()).height();
                }
            }
            if (font) {
                // The pick is made before the result is returned, for a rejected dialog too, which
                // lets a test show that cancelling discards it.
                chooser->setCurrentFont(*font);
            }
            return result;
        });
        return setting.Choose();
    }

    QFont m_opened;
    QWidget *m_owner = nullptr;
    // Starts as true so that a check for hidden effects fails if the handler never ran.
    bool m_effectsShown = true;
    int m_sampleHeight = -1;
    int m_sampleLineHeight = 0;
};

TEST_F(ChooseTest, OpensOnTheCurrentFontOwnedByTheActiveWindowWithoutEffects)
{
    WriteProfileString("Fonts", "Console_Desc", "-15:0:0:0:700:0:0:0:0:1:2:0:49");
    WriteProfileString("Fonts", "Console_Name", "DejaVu Sans Mono");
    CFontSetting setting("Fonts", "Console");
    QWidget window;
    window.show();
    // The chooser's expected owner is the active window, so one must be active before Choose is
    // called.
    QApplication::setActiveWindow(&window);

    EXPECT_FALSE(Choose(setting, nullptr, QDialog::Rejected));
    EXPECT_EQ(m_opened.family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(m_opened.weight(), QFont::Bold);
    // The record holds its size in pixels, and a QFont sized in pixels reports a pointSize of -1.
    // QFontInfo gives the points of the font actually matched, which can be compared with the
    // chooser's.
    EXPECT_EQ(m_opened.pointSize(), QFontInfo(QFontFromLogFont(setting.GetLogFont())).pointSize());
    EXPECT_EQ(m_owner, QApplication::activeWindow());
    // The check above would also hold if both sides were null; this one ties the owner to the
    // window made here.
    EXPECT_EQ(m_owner, &window);
    EXPECT_FALSE(m_effectsShown) << "no underline or strike-out choice is offered";
    EXPECT_GE(m_sampleHeight, m_sampleLineHeight)
        << "with the effects hidden, the sample has no room for its text";
}

TEST_F(ChooseTest, OpensUprightOnWhatIsDrawnAndStoresWhatIsPicked)
{
    // The default face is not installed here: the chooser opens on the
    // fixed-width face the pane draws with, in its upright style.
    CFontSetting setting("Fonts", "Console");
    // The rest of the test means something only where the default face is missing, so it stops
    // here on a machine that has it.
    ASSERT_FALSE(IsFaceInstalled(FaceName(setting.GetLogFont())));
    EXPECT_FALSE(Choose(setting, nullptr, QDialog::Rejected));
    EXPECT_EQ(QFontInfo(m_opened).family(), QString::fromStdString(FaceName(DrawnLogFont(setting.GetLogFont()))));
    EXPECT_FALSE(m_opened.italic()) << QFontInfo(m_opened).styleName().toStdString();
    EXPECT_EQ(m_opened.weight(), QFont::Normal);

    // Only a larger size picked: the face shown and its upright style are
    // what is stored.
    QFont larger = m_opened;
    larger.setPointSize(m_opened.pointSize() + 6);
    // The second run refills m_opened when the chooser opens, before `larger` is applied. The
    // family compared below is therefore the one shown at the start of the accepted run.
    ASSERT_TRUE(Choose(setting, &larger, QDialog::Accepted));
    const LOGFONT chosen = setting.GetLogFont();
    EXPECT_EQ(QString::fromStdString(FaceName(chosen)), QFontInfo(m_opened).family());
    EXPECT_EQ(chosen.lfItalic, 0);
    EXPECT_EQ(chosen.lfWeight, 400);
    // A negative lfHeight is a character height in pixels, so the stored value is the matched
    // pixel size with its sign turned.
    EXPECT_EQ(chosen.lfHeight, -QFontInfo(larger).pixelSize());

    // For families whose first listed style is slanted, the chooser still
    // opens upright.
    for (const char *family : {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}) {
        WriteProfileString("Fonts", "Console_Desc", "-15:0:0:0:400:0:0:0:0:1:2:0:49");
        WriteProfileString("Fonts", "Console_Name", family);
        // A new setting in each round, so that the family just written is the one loaded.
        CFontSetting stored("Fonts", "Console");
        EXPECT_FALSE(Choose(stored, nullptr, QDialog::Rejected));
        EXPECT_EQ(m_opened.family(), QString::fromLatin1(family));
        EXPECT_FALSE(m_opened.italic()) << family << ": " << m_opened.styleName().toStdString();
    }
}

TEST_F(ChooseTest, ConfirmedChoiceBecomesTheSettingInMemoryOnly)
{
    CFontSetting setting("Fonts", "Console");
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setPointSize(18);
    serif.setWeight(QFont::Bold);
    serif.setItalic(true);
    ASSERT_TRUE(Choose(setting, &serif, QDialog::Accepted));

    const LOGFONT chosen = setting.GetLogFont();
    EXPECT_EQ(FaceName(chosen), "DejaVu Serif");
    EXPECT_EQ(chosen.lfWeight, 700);
    EXPECT_NE(chosen.lfItalic, 0);
    // At 96 dots per inch, 18 points are 18 * 96 / 72 = 24 pixels, stored as -24. Going through
    // QFontInfo keeps the check valid at other resolutions.
    EXPECT_EQ(chosen.lfHeight, -QFontInfo(serif).pixelSize());
    EXPECT_EQ(chosen.lfCharSet, DefaultLogFontRecord().lfCharSet) << "what the chooser does not show stays";
    EXPECT_EQ(chosen.lfOutPrecision, DefaultLogFontRecord().lfOutPrecision);
    EXPECT_FALSE(ProfileExists()) << "a chosen font is written only by Save";
}

TEST_F(ChooseTest, ANewSizeKeepsWhatTheChooserDoesNotShow)
{
    // Charset 204, output precision 3, quality 5 and last field 49 all differ from the default
    // record (0, 1, 0 and 34). A choice that rebuilt the record from the defaults would be
    // noticed.
    WriteProfileString("Fonts", "Console_Desc", "-13:0:0:0:400:0:0:0:204:3:2:5:49");
    WriteProfileString("Fonts", "Console_Name", "DejaVu Sans");
    CFontSetting setting("Fonts", "Console");
    const QFont bigger(QStringLiteral("DejaVu Sans"), 30);
    ASSERT_TRUE(Choose(setting, &bigger, QDialog::Accepted));
    const LOGFONT chosen = setting.GetLogFont();
    EXPECT_EQ(chosen.lfHeight, -QFontInfo(bigger).pixelSize());
    EXPECT_EQ(chosen.lfQuality, 5) << "the antialiasing choice stays";
    EXPECT_EQ(chosen.lfCharSet, 204);
    EXPECT_EQ(chosen.lfPitchAndFamily, 49) << "the face did not change";
}

TEST_F(ChooseTest, CancelLeavesTheSettingUnchanged)
{
    CFontSetting setting("Fonts", "Console");
    const QFont serif(QStringLiteral("DejaVu Serif"), 18);
    // The handler does set the serif font before it rejects, so the chooser holds a real change
    // that must not reach the setting.
    EXPECT_FALSE(Choose(setting, &serif, QDialog::Rejected));
    EXPECT_EQ(setting.GetLogFont(), DefaultLogFontRecord());
}

TEST_F(ChooseTest, ConfirmingWithoutAChangeKeepsTheRecordExactly)
{
    // The default face is not installed and the chooser shows a stand-in, in
    // whole points; confirming that is no change. So is confirming a stored
    // font with fields the chooser does not show.
    const char *descriptions[] = {"-11:0:0:0:400:0:0:0:0:1:2:0:34", "13:0:0:0:0:255:0:0:204:3:2:5:49"};
    for (const char *description : descriptions) {
        WriteProfileString("Fonts", "Console_Desc", description);
        // The leading minus sign tells the two descriptions apart and picks the face that belongs
        // to each.
        WriteProfileString("Fonts", "Console_Name", description[0] == '-' ? "Lucida Sans Unicode" : "DejaVu Sans");
        CFontSetting setting("Fonts", "Console");
        const LOGFONT before = setting.GetLogFont();
        // Confirming answers TRUE even when nothing changed; the result reports how the dialog was
        // closed, not whether the font differs.
        EXPECT_TRUE(Choose(setting, nullptr, QDialog::Accepted)) << "case " << description;
        EXPECT_EQ(setting.GetLogFont(), before) << "case " << description;
    }
}

} // namespace
