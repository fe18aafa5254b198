// The Colours command on the real view: what the dialog opens with, what OK
// and Cancel apply, and what reaches the profile. The dialog is answered
// through the modal-dialog seam.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "platform/Profile.h"
#include "platform/qt/CColourPickerXP.h"
#include "platform/qt/FontConversion.h"
#include "platform/qt/ModalDialog.h"
#include "platform/qt/SystemColors.h"
#include "settings/CColorDlg.h"
#include "support/TestProfile.h"
#include "window/CWixenView.h"
#include "window/CommandIds.h"

namespace {

// Runs the Colours command against a live view and compares three places a setting can be: the
// dialog's pickers, the view's widgets and the saved profile. Each test hands RunColours a
// callback that plays the user. It finds controls by their decimal id as object name, changes them
// and returns the dialog's result. The view must be destroyed before its profile entries are read
// or a second view is started. The pane shows its normal colours only while the focus is
// elsewhere, so tests focus the command box first.
CColourPickerXP *Picker(QDialog &dialog, int id)
{
    auto *picker = dialog.findChild<CColourPickerXP *>(QString::number(id));
    EXPECT_NE(picker, nullptr) << "picker " << id;
    return picker;
}

class ViewColoursTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestProfile::IsolateConfigHome();
        SetRegistryKey("Local AppWizard-Generated Applications");
        // The session runs cat, which prints no prompt of its own. It is set before StartView,
        // because the view starts its session there.
        setenv("WIXEN_SHELL", "cat", 1);
        StartView();
    }

    void TearDown() override
    {
        // RunColours returns early if its ASSERT fails, and would then leave a handler that refers
        // to parameters already gone.
        ModalDialog::SetHandler({});
        m_view.reset();
        unsetenv("WIXEN_SHELL");
    }

    // The assignment builds the new view before it drops an old one, so a test that restarts
    // resets m_view first. Otherwise the new view would load the profile before the old one is
    // destroyed.
    void StartView()
    {
        m_view = std::make_unique<CWixenView>();
        m_view->resize(640, 480);
        m_view->show();
        m_view->OnInitialUpdate();
    }

    // Runs the Colours command; `colourDialog` plays the user in the Colours
    // dialog, `fontDialog` in any font chooser it opens.
    void RunColours(std::function<int(CColorDlg &)> colourDialog,
                    std::function<int(QFontDialog &)> fontDialog = {})
    {
        // One handler serves both dialogs, because a font chooser opened from the Colours dialog
        // comes back through it while colourDialog is still running. Capturing by reference is
        // enough, as the handler is removed before the parameters go.
        ModalDialog::SetHandler([&](QDialog &dialog) {
            if (auto *fonts = qobject_cast<QFontDialog *>(&dialog)) {
                return fontDialog ? fontDialog(*fonts) : int(QDialog::Rejected);
            }
            auto *colours = qobject_cast<CColorDlg *>(&dialog);
            EXPECT_NE(colours, nullptr) << "unexpected dialog " << dialog.metaObject()->className();
            return colours ? colourDialog(*colours) : int(QDialog::Rejected);
        });
        ASSERT_TRUE(m_view->HandlesCommand(ID_VIEW_COLOURS));
        m_view->OnCommand(ID_VIEW_COLOURS);
        ModalDialog::SetHandler({});
    }

    // Reads the palette, the colour really painted, and not the stored Colors(). The two differ
    // for CLR_AUTOMATIC.
    QColor PaneBackgroundShown() const
    {
        return m_view->OutputPane().palette().color(QPalette::Base);
    }

    std::unique_ptr<CWixenView> m_view;
};

TEST_F(ViewColoursTest, OpensWithCurrentColoursAndEmptySamples)
{
    PaneColors pane = m_view->OutputPane().Colors();
    // The three bytes differ, so a picker that swapped red and blue would show 0xEFCDAB and fail.
    pane.focused.text = 0x00ABCDEF;
    m_view->OutputPane().SetColors(pane);
    m_view->CommandBox().SetColors({RGB(0, 0, 0), 0x00010203});
    RunColours([&](CColorDlg &dialog) {
        const struct {
            int id;
            COLORREF expected;
        } pickers[] = {{1004, 0x000000}, {1006, 0xFFFFFF}, {1008, 0xC8C8C8}, {1009, 0xABCDEF},
                       {1010, 0x010203}, {1011, 0x000000}, {1014, m_view->FormColor()}};
        // A picker that is not found is reported by Picker and skipped, so the others are still
        // checked.
        for (const auto &p : pickers) {
            if (CColourPickerXP *picker = Picker(dialog, p.id)) {
                EXPECT_EQ(picker->GetColour(), p.expected) << "picker " << p.id;
            }
        }
        for (int id : {1005, 1012}) {
            auto *sample = dialog.findChild<QLabel *>(QString::number(id));
            EXPECT_TRUE(sample && sample->text().isEmpty()) << "sample " << id;
        }
        return int(QDialog::Rejected);
    });
}

TEST_F(ViewColoursTest, OkAppliesChangedColoursToPaneBoxAndForm)
{
    const QColor before = PaneBackgroundShown();
    RunColours([](CColorDlg &) { return int(QDialog::Accepted); });
    EXPECT_EQ(PaneBackgroundShown(), before) << "OK without a change keeps the appearance";

    RunColours([](CColorDlg &dialog) {
        Picker(dialog, 1004)->SetColour(RGB(10, 20, 30));
        Picker(dialog, 1011)->SetColour(RGB(40, 50, 60));
        Picker(dialog, 1014)->SetColour(RGB(70, 80, 90));
        return int(QDialog::Accepted);
    });
    m_view->CommandBox().setFocus(); // the pane shows its normal pair
    EXPECT_EQ(PaneBackgroundShown(), QColor(10, 20, 30));
    EXPECT_EQ(m_view->CommandBox().lineEdit()->palette().color(QPalette::Text), QColor(40, 50, 60));
    EXPECT_EQ(m_view->FormColor(), RGB(70, 80, 90));
    // The corner is taken from the image's own size, since on a scaled display grab() returns more
    // pixels than 640 by 480.
    const QImage form = m_view->grab().toImage();
    EXPECT_EQ(QColor(form.pixel(form.width() - 1, form.height() - 1)), QColor(70, 80, 90))
        << "the form's uncovered corner";
}

TEST_F(ViewColoursTest, FontChosenBeforeCancelIsAppliedByTheNextOkAndKept)
{
    QFont chosen("DejaVu Sans Mono");
    chosen.setPixelSize(17);
    const QFont shownBefore = m_view->OutputPane().font();

    RunColours(
        [](CColorDlg &dialog) {
            auto *change = dialog.findChild<QAbstractButton *>("1007");
            EXPECT_NE(change, nullptr);
            if (change) {
                // The click opens the font chooser and returns only after it is answered, so the
                // sample can be read straight away.
                change->click();
            }
            auto *sample = dialog.findChild<QLabel *>("1005");
            EXPECT_TRUE(sample && sample->text() == "DejaVu Sans Mono") << "sample shows the face";
            // Gives Cancel a colour to discard next to the font: the colour must be lost, the font
            // must wait for the next OK.
            Picker(dialog, 1004)->SetColour(RGB(1, 2, 3));
            return int(QDialog::Rejected);
        },
        [&](QFontDialog &fonts) {
            fonts.setCurrentFont(chosen);
            return int(QDialog::Accepted);
        });
    EXPECT_EQ(m_view->OutputPane().font(), shownBefore) << "Cancel keeps the shown font";
    EXPECT_EQ(m_view->OutputPane().Colors().normal.background, 0u) << "Cancel keeps the colours";

    // Nothing is chosen in this run, so the 17 pixels below can only come from the cancelled one.
    RunColours([](CColorDlg &) { return int(QDialog::Accepted); });
    EXPECT_EQ(m_view->OutputPane().font().pixelSize(), 17);
    EXPECT_EQ(m_view->OutputPane().font().family(), "DejaVu Sans Mono");

    m_view.reset();
    EXPECT_EQ(GetProfileString("Fonts", "Console_Name"), "DejaVu Sans Mono");
    StartView();
    EXPECT_EQ(m_view->OutputPane().font().pixelSize(), 17) << "in effect after a restart";
}

TEST_F(ViewColoursTest, AutomaticEntryIsKeptAsItIsAndShownAsTheDefault)
{
    RunColours([](CColorDlg &dialog) {
        Picker(dialog, 1004)->SetColour(CLR_AUTOMATIC);
        return int(QDialog::Accepted);
    });
    // The marker itself is stored, not the colour it stands for at the moment. Only the palette,
    // checked next, holds a resolved colour.
    EXPECT_EQ(m_view->OutputPane().Colors().normal.background, CLR_AUTOMATIC);
    m_view->CommandBox().setFocus();
    EXPECT_EQ(PaneBackgroundShown(), QApplication::palette().color(QPalette::Base));
    m_view.reset();
    // A missing entry would read as 0, plain black, and not as the marker.
    EXPECT_EQ(GetProfileInt("Colors", "Console background", 0), CLR_AUTOMATIC);
}

} // namespace
