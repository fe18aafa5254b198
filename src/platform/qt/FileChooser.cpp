#include "platform/qt/FileChooser.h"

#include <QDialog>
#include <QFileDialog>

#include "platform/qt/ModalDialog.h"
#include "platform/qt/PortalFileChooser.h"
#include "platform/qt/ThrowawayQtSettings.h"

namespace {

// Qt's file dialog: the platform's native one, or for a test's handler the
// widget dialog it can fill in.
std::optional<QString> ChooseWithQtDialog(QWidget *owner, const FileChooserRequest &request)
{
    // The dialog reads its history and last folder from, and writes them to,
    // the settings that every Qt program of the user shares, as it is
    // destroyed: a folder of their own takes them, and outlives the dialog.
    const ThrowawayQtSettings runOnly;
    QFileDialog dialog(owner, request.title);
    if (ModalDialog::HasHandler()) {
        dialog.setOption(QFileDialog::DontUseNativeDialog);
    }
    dialog.setNameFilters(request.nameFilters);
    if (!request.folder.isEmpty()) {
        dialog.setDirectory(request.folder);
    }
    if (request.mode == FileChooserRequest::Mode::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!request.proposedName.isEmpty()) {
            dialog.selectFile(request.proposedName);
        }
    }
    if (ModalDialog::RunModal(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.constFirst().isEmpty()) {
        return std::nullopt;
    }
    return chosen.constFirst();
}

} // namespace

std::optional<QString> ChooseFile(QWidget *owner, const FileChooserRequest &request)
{
    if (!ModalDialog::HasHandler()) {
        const PortalAnswer answer = ChooseFileThroughPortal(owner, request);
        switch (answer.status) {
        case PortalAnswer::Status::Chosen:
            return answer.path;
        case PortalAnswer::Status::Cancelled:
            return std::nullopt;
        case PortalAnswer::Status::Unavailable:
            break;
        }
    }
    return ChooseWithQtDialog(owner, request);
}
