/*
 * Constant tables describe the menu, keys, toolbar, status bar and strings, and the functions at
 * the end hand them out. The tables go out as spans over static arrays, so nothing is copied and
 * the spans stay valid for the whole run. Strings are looked up by id, and a command's prompt, its
 * tooltip and the template's fields are all cut from one string at its line feeds. The command ids
 * tie the tables together: the same id names a menu item, a key, a button and its string.
 */
#include "shell/Resources.h"

#include <algorithm>
#include <iterator>

#include <QStringList>

namespace Resources {

namespace {

// An empty entry takes MenuItem's defaults, ID_SEPARATOR and no text, and so is a separator. The
// shortcut after the tab is only text; the key itself works through kAccelerators.
constexpr MenuItem kFileMenu[] = {
    {ID_CONSOLE_NEW, "&New\tCtrl+N"},
    {ID_FILE_SAVE, "&Save\tCtrl+S"},
    {ID_FILE_SAVE_AS, "Save &As..."},
    {},
    {ID_APP_EXIT, "E&xit"},
};

// Undo, Cut, Copy and Paste each have a second key in kAccelerators that the menu does not show.
constexpr MenuItem kEditMenu[] = {
    {ID_EDIT_UNDO, "&Undo\tCtrl+Z"},
    {},
    {ID_EDIT_CUT, "Cu&t\tCtrl+X"},
    {ID_EDIT_COPY, "&Copy\tCtrl+C"},
    {ID_EDIT_PASTE, "&Paste\tCtrl+V"},
};

constexpr MenuItem kViewMenu[] = {
    {ID_VIEW_TOOLBAR, "&Toolbar"},
    {ID_VIEW_STATUS_BAR, "&Status Bar"},
    {},
    {ID_VIEW_TRANSPARENCY, "T&ransparency..."},
    {ID_VIEW_COLOURS, "&Colours..."},
};

constexpr MenuItem kHelpMenu[] = {
    {ID_APP_ABOUT, "&About Wixen..."},
};

// Each popup holds a span over one of the arrays above, so those must be defined first and keep
// static storage.
constexpr MenuPopup kMainMenu[] = {
    {"&File", kFileMenu},
    {"&Edit", kEditMenu},
    {"&View", kViewMenu},
    {"&Help", kHelpMenu},
};

// Ctrl+N sends the framework's file-new command (the document is
// re-initialised), not the File menu's new console session.
constexpr Accelerator kAccelerators[] = {
    {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},
    {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
    {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE},
    {Qt::CTRL | Qt::Key_Z, ID_EDIT_UNDO},
    {Qt::CTRL | Qt::Key_X, ID_EDIT_CUT},
    {Qt::CTRL | Qt::Key_C, ID_EDIT_COPY},
    {Qt::CTRL | Qt::Key_V, ID_EDIT_PASTE},
    {Qt::ALT | Qt::Key_Backspace, ID_EDIT_UNDO},
    {Qt::SHIFT | Qt::Key_Delete, ID_EDIT_CUT},
    {Qt::CTRL | Qt::Key_Insert, ID_EDIT_COPY},
    {Qt::SHIFT | Qt::Key_Insert, ID_EDIT_PASTE},
    {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE},
    {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE},
};

// The order fixes the pictures, because separators are not counted: ID_CONSOLE_NEW takes image 0,
// ID_EDIT_CUT image 2 and ID_APP_ABOUT image 6. Moving or adding a button means changing
// ToolbarImage in step.
constexpr UINT kToolbarButtons[] = {
    ID_CONSOLE_NEW, ID_FILE_SAVE, ID_SEPARATOR,
    ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_SEPARATOR,
    ID_FILE_PRINT, ID_APP_ABOUT,
};

// The separator in front is the message pane; the three key indicators follow it, with their
// captions in kStrings.
constexpr UINT kIndicators[] = {
    ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL,
};

// Entries need no particular order, since LoadString searches from the start; if an id stood
// twice, the first entry would win.
struct StringEntry {
    UINT id;
    const char *text;
};

// A command's string is its prompt, a line feed and its tooltip. There is no
// string for ID_FILE_PRINT: the Print button has neither.
constexpr StringEntry kStrings[] = {
    {IDR_MAINFRAME, "Wixen\n\nWixen\n\n\nWixen.Document\nWixen.Document"},
    {ID_CONSOLE_NEW, "Open a new console session\nNew"},
    {AFX_IDS_APP_TITLE, "Wixen"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {ID_FILE_NEW, "Create a new document\nNew"},
    {ID_FILE_OPEN, "Open an existing document\nOpen"},
    {ID_FILE_CLOSE, "Close the active document\nClose"},
    {ID_FILE_SAVE, "Save the active document\nSave"},
    {ID_FILE_SAVE_AS, "Save the active document with a new name\nSave As"},
    {ID_FILE_MRU_FILE1 + 0, "Open this document"},
    {ID_FILE_MRU_FILE1 + 1, "Open this document"},
    {ID_FILE_MRU_FILE1 + 2, "Open this document"},
    {ID_FILE_MRU_FILE1 + 3, "Open this document"},
    {ID_FILE_MRU_FILE1 + 4, "Open this document"},
    {ID_FILE_MRU_FILE1 + 5, "Open this document"},
    {ID_FILE_MRU_FILE1 + 6, "Open this document"},
    {ID_FILE_MRU_FILE1 + 7, "Open this document"},
    {ID_FILE_MRU_FILE1 + 8, "Open this document"},
    {ID_FILE_MRU_FILE1 + 9, "Open this document"},
    {ID_FILE_MRU_FILE1 + 10, "Open this document"},
    {ID_FILE_MRU_FILE1 + 11, "Open this document"},
    {ID_FILE_MRU_FILE1 + 12, "Open this document"},
    {ID_FILE_MRU_FILE1 + 13, "Open this document"},
    {ID_FILE_MRU_FILE1 + 14, "Open this document"},
    {ID_FILE_MRU_FILE16, "Open this document"},
    {ID_EDIT_CLEAR, "Erase the selection\nErase"},
    {ID_EDIT_CLEAR_ALL, "Erase everything\nErase All"},
    {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard\nCopy"},
    {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard\nCut"},
    {ID_EDIT_FIND, "Find the specified text\nFind"},
    {ID_EDIT_PASTE, "Insert Clipboard contents\nPaste"},
    {ID_EDIT_REPEAT, "Repeat the last action\nRepeat"},
    {ID_EDIT_REPLACE, "Replace specific text with different text\nReplace"},
    {ID_EDIT_SELECT_ALL, "Select the entire document\nSelect All"},
    {ID_EDIT_UNDO, "Undo the last action\nUndo"},
    {ID_EDIT_REDO, "Redo the previously undone action\nRedo"},
    {ID_WINDOW_SPLIT, "Split the active window into panes\nSplit"},
    {ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
    {ID_APP_EXIT, "Quit the application; prompts to save documents\nExit"},
    {ID_NEXT_PANE, "Switch to the next window pane\nNext Pane"},
    {ID_PREV_PANE, "Switch back to the previous window pane\nPrevious Pane"},
    {ID_INDICATOR_EXT, "EXT"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {ID_INDICATOR_OVR, "OVR"},
    {ID_INDICATOR_REC, "REC"},
    {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
    {AFX_IDS_SCSIZE, "Change the window size"},
    {AFX_IDS_SCMOVE, "Change the window position"},
    {AFX_IDS_SCMINIMIZE, "Reduce the window to an icon"},
    {AFX_IDS_SCMAXIMIZE, "Enlarge the window to full size"},
    {AFX_IDS_SCNEXTWINDOW, "Switch to the next document window"},
    {AFX_IDS_SCPREVWINDOW, "Switch to the previous document window"},
    {AFX_IDS_SCCLOSE, "Close the active window and prompts to save the documents"},
    {AFX_IDS_SCRESTORE, "Restore the window to normal size"},
    {AFX_IDS_SCTASKLIST, "Activate Task List"},
};

// Part `index` of `text` split at line feeds; empty past the last one.
QString Field(const QString &text, int index)
{
    // Empty parts are kept, which the template string relies on: its fields are "Wixen", empty,
    // "Wixen", empty, empty, "Wixen.Document" and "Wixen.Document", so index 5 finds the file-type
    // id.
    const QStringList fields = text.split(u'\n');
    // A negative index gives an empty string too, and so does index 7 of the template's seven
    // fields.
    return index >= 0 && index < fields.size() ? fields.at(index) : QString();
}

} // namespace

std::span<const MenuPopup> MainMenu()
{
    return kMainMenu;
}

std::span<const Accelerator> Accelerators()
{
    // Several keys may carry one command, as Ctrl+X and Shift+Delete both send ID_EDIT_CUT, so a
    // search by command can find more than one entry.
    return kAccelerators;
}

std::span<const UINT> ToolbarButtons()
{
    return kToolbarButtons;
}

std::span<const UINT> Indicators()
{
    return kIndicators;
}

std::optional<QString> LoadString(UINT id)
{
    const auto found = std::find_if(std::begin(kStrings), std::end(kStrings),
                                    [id](const StringEntry &entry) { return entry.id == id; });
    // A missing string is reported as nothing, which a caller can tell from an empty text; the
    // helpers below fold both into empty.
    if (found == std::end(kStrings)) {
        return std::nullopt;
    }
    // The literals are read as UTF-8, so text outside ASCII can be added to the table.
    return QString::fromUtf8(found->text);
}

QString CommandPrompt(UINT id)
{
    // ID_FILE_PRINT has no string: the lookup gives nothing, the fallback is empty, and so is its
    // field 0.
    return Field(LoadString(id).value_or(QString()), 0);
}

QString CommandTooltip(UINT id)
{
    // A string without a line feed has only field 0: "Ready" gives a prompt but no tooltip.
    return Field(LoadString(id).value_or(QString()), 1);
}

QString DocTemplateField(int index)
{
    // Field 0 is the same part that CommandPrompt would return for IDR_MAINFRAME.
    return Field(LoadString(IDR_MAINFRAME).value_or(QString()), index);
}

} // namespace Resources
