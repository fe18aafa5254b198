/*
 * Both messages go through one helper, which builds the box, runs it and reduces the outcome to a
 * single number for the caller.
 */
#include "shell/ShellMessage.h"

#include <cstdio>

#include <QMessageBox>
#include <QString>

#include "platform/qt/ModalDialog.h"
#include "shell/Resources.h"

namespace ShellMessage {

namespace {

int RunMessageBox(QWidget *owner, QMessageBox::Icon icon, const QString &text,
                  QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, Resources::LoadString(AFX_IDS_APP_TITLE).value_or(QString()), text,
                    buttons, owner);
    box.setDefaultButton(defaultButton);
    // Messages can contain file names; as plain text, a name with "<b>" in it is shown literally
    // rather than as markup.
    box.setTextFormat(Qt::PlainText);
    const int result = ModalDialog::RunModal(box);
    // A message box reports the button pressed, or a dialog code when a test
    // answers it with accept or reject.
    if (QAbstractButton *clicked = box.clickedButton()) {
        return box.standardButton(clicked);
    }
    return result;
}

} // namespace

void ReportError(QWidget *owner, const QString &text)
{
    // Written and flushed before the box opens, so the terminal has the text while the box still
    // waits.
    std::fprintf(stderr, "wixen: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
    RunMessageBox(owner, QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool Confirm(QWidget *owner, const QString &text)
{
    const int answer = RunMessageBox(owner, QMessageBox::Question, text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Anything but the Yes button's value counts as no, including the code of a rejected dialog.
    return answer == QMessageBox::Yes;
}

} // namespace ShellMessage
