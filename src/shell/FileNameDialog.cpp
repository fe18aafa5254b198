#include "shell/FileNameDialog.h"

#include <QDialog>
#include <QFileDialog>
#include <QStringList>

#include "platform/qt/ModalDialog.h"

namespace FileNameDialog {

std::optional<QString> Ask(QWidget *owner, Purpose purpose, const QString &proposedName)
{
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QFileDialog::tr("All Files (*)"));
    if (purpose == Purpose::Open) {
        dialog.setWindowTitle(QFileDialog::tr("Open"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setWindowTitle(QFileDialog::tr("Save As"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!proposedName.isEmpty()) {
            dialog.selectFile(proposedName);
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

} // namespace FileNameDialog
