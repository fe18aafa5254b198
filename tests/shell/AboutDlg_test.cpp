// The About box: reached from Help and the toolbar, laid out from its
// template, closed by OK, Enter or Escape.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "platform/qt/DialogUnits.h"
#include "shell/CAboutDlg.h"
#include "shell/CMainFrame.h"
#include "shell/ResourceIds.h"
#include "support/ShellTestApp.h"

namespace {

// One key that must close the box. The name labels the case in the test's name and in failure
// messages.
struct CloseKey {
    const char *name;
    Qt::Key key;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// CloseKey; otherwise a failure prints the raw bytes of the struct.
void PrintTo(const CloseKey &closeKey, std::ostream *out)
{
    *out << closeKey.name;
}

class AboutKeyTest : public ::testing::TestWithParam<CloseKey>
{
};

TEST_P(AboutKeyTest, KeyClosesTheAboutBox)
{
    ShellTestApp shell;
    ASSERT_TRUE(shell.Start());
    // Set from inside the queued answer, so it also stays false when no dialog appears.
    bool closed = false;
    // Queued before the command is triggered, because the answer runs while the box is open.
    // Visibility is read there, right after the key press, and the result that the key gave the
    // dialog is passed on.
    shell.QueueAnswer([&closed](QDialog &dialog) {
        QTest::keyClick(&dialog, GetParam().key);
        closed = !dialog.isVisible();
        return dialog.result();
    });
    shell.TriggerCommand(ID_APP_ABOUT);
    ASSERT_EQ(shell.DialogsShown(), QStringList{QStringLiteral("About Wixen")});
    EXPECT_TRUE(closed) << GetParam().name << " left the About box open";
}

// Qt::Key_Return is the main Enter key; Qt names the keypad's one Key_Enter. The generated names
// may hold letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, AboutKeyTest,
                         ::testing::Values(CloseKey{"Enter", Qt::Key_Return}, CloseKey{"Escape", Qt::Key_Escape}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AboutDlgTest, ShowsIconVersionNoticeAndDefaultOkButton)
{
    CAboutDlg about;
    // Sorts the labels by whether they hold a picture, so the icon is counted and the texts keep
    // the order in which findChildren returns them.
    const QList<QLabel *> labels = about.findChildren<QLabel *>();
    QStringList texts;
    int pictures = 0;
    for (const QLabel *label : labels) {
        if (!label->pixmap().isNull()) {
            ++pictures;
        } else {
            texts << label->text();
        }
    }
    EXPECT_EQ(pictures, 1) << "the icon is missing";
    // Fatal, because the two lines below index into the list.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.at(0).toStdString(), "Wixen Version 1.0");
    EXPECT_FALSE(texts.at(1).trimmed().isEmpty()) << "the notice line is empty";

    // Controls carry their template id as object name, and IDOK is 1.
    auto *ok = about.findChild<QPushButton *>(QStringLiteral("1"));
    ASSERT_NE(ok, nullptr) << "no OK button with the id IDOK";
    EXPECT_EQ(ok->text().toStdString(), "OK");
    EXPECT_TRUE(ok->isDefault());

    // Template 100 is 235 x 55 dialog units of the dialog's font.
    EXPECT_EQ(about.size(), CDialogUnits(about.font()).ToPixels(QSize(235, 55)));
    EXPECT_EQ(ok->geometry(), CDialogUnits(about.font()).ToPixels(178, 7, 50, 16));
}

TEST(AboutDlgTest, OkButtonCloses)
{
    CAboutDlg about;
    // Uses show(), which returns at once, so the test can click the button itself.
    about.show();
    about.findChild<QPushButton *>(QStringLiteral("1"))->click();
    EXPECT_FALSE(about.isVisible());
    // A new dialog's result is Rejected, so Accepted can come from the click alone.
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

} // namespace
