// The custom colours of "More Colours..." last for the run only: they are not
// read from, nor written to, the settings file that every Qt program of the
// user shares. A program of its own, so that its test is the first to reach
// Qt's colour dialog.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDialog>
#include <QSettings>
#include <QTest>

#include "platform/qt/CColourPickerXP.h"
#include "platform/qt/CColourPopup.h"
#include "platform/qt/ModalDialog.h"
#include "support/FileText.h"

namespace {

TEST(MoreColoursSettingsTest, CustomColoursStayInTheRunAndOutOfQtProjectConf)
{
    // Another Qt program's custom colour, in the file the user's Qt programs
    // share under the test's own configuration home.
    const std::string shared = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString() + "/QtProject.conf";
    const std::string otherProgram = "[Qt]\ncustomColors\\0=4278190335\n";
    FileText::Write(shared, otherProgram);

    QDialog form;
    auto *picker = new CColourPickerXP(&form);
    form.show();
    std::vector<QColor> firstSlotSeen;
    std::vector<QColor> secondSlotSeen;
    ModalDialog::SetHandler([&](QDialog &dialog) {
        if (!qobject_cast<QColorDialog *>(&dialog)) {
            return int(QDialog::Rejected);
        }
        firstSlotSeen.push_back(QColorDialog::customColor(0));
        secondSlotSeen.push_back(QColorDialog::customColor(1));
        QColorDialog::setCustomColor(1, QColor(0x12, 0x34, 0x56));
        return int(QDialog::Accepted);
    });
    for (int run = 0; run < 2; ++run) {
        picker->ShowDropDown();
        QTest::keyClick(picker->DropDown(), Qt::Key_End);
        QTest::keyClick(picker->DropDown(), Qt::Key_Return);
    }
    ModalDialog::SetHandler({});

    ASSERT_EQ(firstSlotSeen.size(), 2u) << "More Colours did not open the colour dialog twice";
    EXPECT_NE(firstSlotSeen[0], QColor(0, 0, 0xFF)) << "the other program's custom colour came in";
    EXPECT_EQ(secondSlotSeen[1], QColor(0x12, 0x34, 0x56)) << "a custom colour is kept for the rest of the run";
    EXPECT_EQ(FileText::Read(shared), otherProgram) << "the shared settings were written";
    EXPECT_EQ(QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("QtProject")).fileName(),
              QString::fromStdString(shared))
        << "Qt's settings do not go back where they were";
}

} // namespace
