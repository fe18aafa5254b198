// The main window as the user finds it: menu, toolbar, status bar and the
// View commands that show and hide the bars.

#include <gtest/gtest.h>

#include <vector>

#include <QAction>
#include <QEnterEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "shell/CMainFrame.h"
#include "shell/CStatusBar.h"
#include "shell/ResourceIds.h"
#include "support/ShellTestApp.h"

namespace {

// One row of a popup. For a separator the menu test checks only the id, so the other two fields
// carry no meaning there. The text is compared raw, with its ampersand and the tab before the
// keys.
struct ExpectedItem {
    UINT id; // ID_SEPARATOR for a separator
    const char *text;
    bool enabled;
};

// The order of the items counts: the test pairs them with the menu's actions by index, separators
// included.
struct ExpectedPopup {
    const char *title;
    std::vector<ExpectedItem> items;
};

const ExpectedItem kSeparator{ID_SEPARATOR, "", false};

// Menu 128 as the user sees it: a command that nobody handles is disabled.
const std::vector<ExpectedPopup> kExpectedMenu = {
    {"&File",
     {{32771, "&New\tCtrl+N", true},
      {57603, "&Save\tCtrl+S", true},
      {57604, "Save &As...", true},
      kSeparator,
      {57665, "E&xit", true}}},
    {"&Edit",
     {{57643, "&Undo\tCtrl+Z", false},
      kSeparator,
      {57635, "Cu&t\tCtrl+X", false},
      {57634, "&Copy\tCtrl+C", false},
      {57637, "&Paste\tCtrl+V", false}}},
    {"&View",
     {{59392, "&Toolbar", true},
      {59393, "&Status Bar", true},
      kSeparator,
      {32772, "T&ransparency...", true},
      {32773, "&Colours...", true}}},
    {"&Help", {{57664, "&About Wixen...", true}}},
};

// One place on the toolbar. An empty tooltip is compared as it stands, but an empty prompt means
// that pointing at the button leaves "Ready" in the message pane.
struct ExpectedButton {
    UINT id; // ID_SEPARATOR for a gap
    const char *tooltip;
    const char *prompt;
    bool enabled;
};

// In the order of the toolbar's actions, gaps included. Button 57607 has neither tooltip nor
// prompt and is disabled, yet the test still wants an image on it.
const std::vector<ExpectedButton> kExpectedToolbar = {
    {32771, "New", "Open a new console session", true},
    {57603, "Save", "Save the active document", true},
    {ID_SEPARATOR, "", "", false},
    {57635, "Cut", "Cut the selection and put it on the Clipboard", false},
    {57634, "Copy", "Copy the selection and put it on the Clipboard", false},
    {57637, "Paste", "Insert Clipboard contents", false},
    {ID_SEPARATOR, "", "", false},
    {57607, "", "", false},
    {57664, "About", "Display program information, version number and copyright", true},
};

class MainFrameTest : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test goes on to use a frame that
    // was never made.
    void SetUp() override { ASSERT_TRUE(m_shell.Start()) << "the application did not start"; }

    // Dereferences without a check, which holds only after SetUp() has passed.
    CMainFrame &Frame() { return *m_shell.Frame(); }

    ShellTestApp m_shell;
};

TEST_F(MainFrameTest, MenuHasEveryItemWithItsTextAndEnabledState)
{
    const QList<QAction *> popups = Frame().menuBar()->actions();
    // Fatal, because the loop indexes both lists with the same p; a shorter menu would be read
    // past its end.
    ASSERT_EQ(popups.size(), qsizetype(kExpectedMenu.size()));
    for (std::size_t p = 0; p < kExpectedMenu.size(); ++p) {
        const ExpectedPopup &expected = kExpectedMenu[p];
        QMenu *menu = popups[p]->menu();
        ASSERT_NE(menu, nullptr) << "popup " << p << " has no menu";
        EXPECT_EQ(menu->title().toStdString(), expected.title);
        // Qt sends this signal just before a menu opens. Sending it by hand lets any slot that
        // refreshes the items run before their states are read, without a popup on the screen.
        emit menu->aboutToShow();
        const QList<QAction *> items = menu->actions();
        ASSERT_EQ(items.size(), qsizetype(expected.items.size())) << "in popup " << expected.title;
        for (std::size_t i = 0; i < expected.items.size(); ++i) {
            const ExpectedItem &item = expected.items[i];
            QAction *action = items[i];
            SCOPED_TRACE(testing::Message() << "popup " << expected.title << ", item " << i);
            if (item.id == ID_SEPARATOR) {
                EXPECT_TRUE(action->isSeparator());
                continue;
            }
            EXPECT_FALSE(action->isSeparator());
            EXPECT_EQ(action->text().toStdString(), item.text);
            // The action carries its command id as its data, which ties the visible text to the
            // command it sends.
            EXPECT_EQ(action->data().toUInt(), item.id);
            EXPECT_EQ(action->isEnabled(), item.enabled);
            // The shortcut text is only shown: the keys belong to the
            // accelerator table (Ctrl+N does not send New).
            EXPECT_TRUE(action->shortcut().isEmpty());
        }
    }
}

TEST_F(MainFrameTest, ToolbarButtonsShowTooltipsImagesAndPrompts)
{
    QToolBar *toolbar = Frame().GetToolBar();
    ASSERT_NE(toolbar, nullptr);
    const QList<QAction *> actions = toolbar->actions();
    ASSERT_EQ(actions.size(), qsizetype(kExpectedToolbar.size()));
    for (std::size_t i = 0; i < kExpectedToolbar.size(); ++i) {
        const ExpectedButton &expected = kExpectedToolbar[i];
        QAction *action = actions[i];
        SCOPED_TRACE(testing::Message() << "toolbar item " << i << ", command " << expected.id);
        if (expected.id == ID_SEPARATOR) {
            EXPECT_TRUE(action->isSeparator());
            continue;
        }
        EXPECT_EQ(action->data().toUInt(), expected.id);
        // Tooltip, image and pointer events are checked on the widget the toolbar made for the
        // action, not on the action, so the button has to be looked up first.
        auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip().toStdString(), expected.tooltip);
        EXPECT_EQ(button->isEnabled(), expected.enabled);
        EXPECT_FALSE(button->icon().isNull()) << "the button has no image";

        // Pointing at the button shows its prompt, or "Ready" where it has none;
        // leaving it shows "Ready" again.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        // sendEvent() delivers before it returns, so the message text can be read on the next line
        // without running the event loop.
        QCoreApplication::sendEvent(button, &enter);
        // Looks at the first character of the prompt: for 57603 it is 'S' and "Save the active
        // document" is expected, for 57607 it is the terminating zero and "Ready" is expected.
        EXPECT_EQ(Frame().GetMessageText().toStdString(), *expected.prompt ? expected.prompt : "Ready");
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        EXPECT_EQ(Frame().GetMessageText().toStdString(), "Ready");
    }
}

TEST_F(MainFrameTest, ToolbarIsDockedAtTheTopAndCanFloatOrDockAnywhere)
{
    QToolBar *toolbar = Frame().GetToolBar();
    EXPECT_EQ(Frame().toolBarArea(toolbar), Qt::TopToolBarArea);
    EXPECT_TRUE(toolbar->isMovable()) << "without a grip the toolbar cannot be dragged";
    EXPECT_TRUE(toolbar->isFloatable());
    EXPECT_EQ(toolbar->allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_FALSE(toolbar->isHidden());
}

TEST_F(MainFrameTest, StatusBarHasMessagePaneAndLockPanes)
{
    CStatusBar *bar = Frame().GetStatusBar();
    ASSERT_NE(bar, nullptr);
    // Pane 0 is the message pane and has ID_SEPARATOR for its id; the three lock panes follow it,
    // so the loop over them further down starts at 1.
    const std::vector<UINT> expected = {ID_SEPARATOR, 59137, 59138, 59139};
    ASSERT_EQ(bar->GetCount(), int(expected.size()));
    for (int index = 0; index < bar->GetCount(); ++index) {
        EXPECT_EQ(bar->GetItemID(index), expected[index]) << "pane " << index;
    }
    EXPECT_EQ(bar->GetPaneText(0).toStdString(), "Ready");
    // The offscreen platform cannot tell the lock keys: their panes stay empty.
    for (int index = 1; index < bar->GetCount(); ++index) {
        EXPECT_TRUE(bar->GetPaneText(index).isEmpty()) << "pane " << index << " shows a guess";
    }
    EXPECT_EQ(Frame().statusBar(), bar) << "the status bar is not the frame's";
}

TEST_F(MainFrameTest, HighlightedMenuItemShowsItsPromptUntilTheMenuCloses)
{
    Frame().show();
    QMenu *fileMenu = Frame().menuBar()->actions().at(0)->menu();
    fileMenu->popup(Frame().mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fileMenu));
    // Highlights the item as the pointer or the arrow keys would, without triggering it, so
    // nothing is saved here.
    fileMenu->setActiveAction(Frame().GetCommandAction(ID_FILE_SAVE));
    EXPECT_EQ(Frame().GetMessageText().toStdString(), "Save the active document");
    fileMenu->hide();
    EXPECT_EQ(Frame().GetMessageText().toStdString(), "Ready");
}

// One bar and the View command that toggles it; the name only serves as the ending of the test's
// name.
struct BarToggle {
    UINT id;
    const char *name;
};

// MainFrameTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BarToggleTest : public MainFrameTest, public ::testing::WithParamInterface<BarToggle>
{
protected:
    // The two bar classes are different pointer types, so one branch is cast to QWidget and the
    // other converts to match it.
    QWidget *Bar()
    {
        return GetParam().id == ID_VIEW_TOOLBAR ? static_cast<QWidget *>(Frame().GetToolBar())
                                                : Frame().GetStatusBar();
    }
};

TEST_P(BarToggleTest, ViewCommandHidesAndShowsTheBarWithItsCheckMark)
{
    Frame().show();
    QAction *item = Frame().GetCommandAction(GetParam().id);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isChecked()) << "a visible bar carries a check mark";

    m_shell.TriggerCommand(GetParam().id);
    // isHidden() tells whether the bar itself was hidden, whereas isVisible() would also depend on
    // the frame being on the screen.
    EXPECT_TRUE(Bar()->isHidden());
    EXPECT_FALSE(item->isChecked());

    // The same command a second time must undo the first, for the bar and for its check mark.
    m_shell.TriggerCommand(GetParam().id);
    EXPECT_FALSE(Bar()->isHidden());
    EXPECT_TRUE(item->isChecked());
}

TEST_P(BarToggleTest, HiddenBarIsBackAtTheNextStart)
{
    m_shell.TriggerCommand(GetParam().id);
    ASSERT_TRUE(Bar()->isHidden());

    // The second application starts while m_shell still runs and ends before it, when the test
    // body is left. Bar() would return the first one's bar, so the new bar is looked up through
    // next.
    ShellTestApp next;
    ASSERT_TRUE(next.Start());
    QWidget *bar = GetParam().id == ID_VIEW_TOOLBAR ? static_cast<QWidget *>(next.Frame()->GetToolBar())
                                                    : next.Frame()->GetStatusBar();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(next.Frame()->GetCommandAction(GetParam().id)->isChecked());
}

// The lambda turns each name into the test's suffix, as in
// Bars/BarToggleTest.HiddenBarIsBackAtTheNextStart/Toolbar. Names must be unique and made of
// characters gtest allows in a test name.
INSTANTIATE_TEST_SUITE_P(Bars, BarToggleTest,
                         ::testing::Values(BarToggle{ID_VIEW_TOOLBAR, "Toolbar"},
                                           BarToggle{ID_VIEW_STATUS_BAR, "StatusBar"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainFrameTest, CaptionIsUntitledDocumentAndWindowTitle)
{
    EXPECT_EQ(Frame().windowTitle().toStdString(), "Untitled - Wixen");
    // Nothing in the fixture shows the window, so it can be visible only because InitInstance
    // showed it.
    EXPECT_TRUE(Frame().isVisible()) << "start-up ends by showing the main window";
    EXPECT_FALSE(Frame().windowIcon().isNull());
}

} // namespace
