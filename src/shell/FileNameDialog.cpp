/*
 * Translates the purpose into a chooser request and hands it to ChooseFile, whose answer goes back
 * unchanged.
 */
#include "shell/FileNameDialog.h"

#include <QFileDialog>

#include "platform/qt/FileChooser.h"

namespace FileNameDialog {

std::optional<QString> Ask(QWidget *owner, Purpose purpose, const QString &proposedName)
{
    FileChooserRequest request;
    request.nameFilters = {QFileDialog::tr("All Files (*)")};
    if (purpose == Purpose::Open) {
        request.mode = FileChooserRequest::Mode::Open;
        request.title = QFileDialog::tr("Open");
    } else {
        request.mode = FileChooserRequest::Mode::Save;
        request.title = QFileDialog::tr("Save As");
        // Only saving passes the proposed name on; for opening, the argument has no effect.
        request.proposedName = proposedName;
    }
    return ChooseFile(owner, request);
}

} // namespace FileNameDialog
