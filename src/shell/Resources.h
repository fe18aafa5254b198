#pragma once

#include <optional>
#include <span>

#include <QKeyCombination>
#include <QString>

#include "shell/ResourceIds.h"

// The shell's resources as data: the menu, the accelerator table, the toolbar,
// the status-bar indicators and the string table. The frame builds its menu,
// keys, buttons and panes from these tables and nothing else, so a test can
// hold what the window shows against them.
namespace Resources {

// One menu item; a separator has id ID_SEPARATOR and no text. The text marks
// its mnemonic with '&' and, after a tab, the shortcut shown beside it.
struct MenuItem {
    UINT id = ID_SEPARATOR;
    const char *text = nullptr;
};

struct MenuPopup {
    const char *text = nullptr;
    std::span<const MenuItem> items;
};

struct Accelerator {
    QKeyCombination keys;
    UINT command = 0;
};

// Menu 128, popups left to right.
std::span<const MenuPopup> MainMenu();

// Accelerator table 128.
std::span<const Accelerator> Accelerators();

// Toolbar 128: the buttons' commands left to right, ID_SEPARATOR for a gap.
// Button n (counting buttons only) shows image n of the toolbar bitmap.
std::span<const UINT> ToolbarButtons();

// The status bar's panes left to right; ID_SEPARATOR is the message pane.
std::span<const UINT> Indicators();

// String `id` of the string table, or nothing where the table has none.
std::optional<QString> LoadString(UINT id);

// A command's status-bar prompt (its string before the line feed) and its
// tooltip (after the line feed); empty where the command has none.
QString CommandPrompt(UINT id);
QString CommandTooltip(UINT id);

// Field `index` (0-based) of the document-template string 128: window title,
// document name, new-file type, filter name, filter extension, file-type id,
// file-type name. Empty past the last field.
QString DocTemplateField(int index);

} // namespace Resources
