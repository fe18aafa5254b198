// A control's tooltip: shown over the whole control while active, and its
// text kept while inactive.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>

#include "platform/qt/CToolTipCtrl.h"

namespace {

TEST(CToolTipCtrlTest, InactiveTipKeepsItsTextUntilActivated)
{
    QWidget owner;
    CToolTipCtrl tip(&owner);

    struct Step {
        const char *text; // null: only the activation changes
        bool active;
        const char *shown;
    };
    const Step steps[] = {
        {"Console output window", true, "Console output window"},
        {nullptr, false, ""},
        {"Changed while inactive", false, ""},
        {nullptr, true, "Changed while inactive"},
        {"", true, ""},
    };
    int index = 0;
    for (const Step &step : steps) {
        if (step.text != nullptr) {
            tip.SetText(step.text);
        }
        tip.Activate(step.active);
        EXPECT_EQ(owner.toolTip().toStdString(), step.shown) << "step " << index;
        EXPECT_EQ(tip.IsActive(), step.active) << "step " << index;
        // What a screen reader calls the control, shown on hover or not.
        EXPECT_EQ(owner.accessibleName(), tip.Text()) << "step " << index;
        EXPECT_EQ(owner.accessibleDescription(), tip.Text()) << "step " << index;
        ++index;
    }
}

TEST(CToolTipCtrlTest, OutlivingItsOwnerIsHarmless)
{
    auto *owner = new QWidget;
    CToolTipCtrl tip(owner);
    delete owner;
    tip.SetText("after the owner");
    EXPECT_EQ(tip.Text(), "after the owner");
}

} // namespace
