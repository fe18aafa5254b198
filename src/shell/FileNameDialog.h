#pragma once

#include <optional>

#include <QString>

class QWidget;

// The open and save file choosers of the document commands: the desktop's
// own chooser (FileChooser.h), which a test answers through the modal-dialog
// seam.
namespace FileNameDialog {

enum class Purpose { Open, Save };

// Asks for a file name; nothing when the user cancels. Opening offers only
// existing files; saving proposes `proposedName` and asks before replacing an
// existing file. Both show every file (the documents have no type of their
// own).
std::optional<QString> Ask(QWidget *owner, Purpose purpose, const QString &proposedName = QString());

} // namespace FileNameDialog
