#pragma once

#include <functional>

class QDialog;

// Every modal dialog of the program (font chooser, colour chooser, file
// chooser, the program's own dialogs) runs through RunModal, so that a test
// can answer it: with a handler installed, the handler gets the dialog, set
// up and shown, instead of the user, and its return value is the result.
namespace ModalDialog {

using Handler = std::function<int(QDialog &dialog)>;

// Runs `dialog` modally and returns its result (QDialog::Accepted or
// QDialog::Rejected, or what the test handler answers).
int RunModal(QDialog &dialog);

// Installs a test handler; an empty one restores the normal modal loop.
void SetHandler(Handler handler);

// Whether a test handler is installed: a dialog that would otherwise be the
// desktop's own (which a handler cannot reach) is then Qt's widget dialog.
bool HasHandler();

} // namespace ModalDialog
