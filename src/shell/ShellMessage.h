#pragma once

class QString;
class QWidget;

// The shell's own messages to the user: message boxes captioned with the
// application's title, run through the modal-dialog seam so that tests can
// answer them.
namespace ShellMessage {

// Shows `text` as a warning, and writes it to standard error as well, where a
// program started from a terminal is expected to explain why it stopped.
void ReportError(QWidget *owner, const QString &text);

// Asks a yes-or-no question; No is the default answer. True for Yes.
bool Confirm(QWidget *owner, const QString &text);

} // namespace ShellMessage
