#include "platform/qt/ModalDialog.h"

#include <utility>

#include <QDialog>

namespace ModalDialog {

namespace {
Handler &CurrentHandler()
{
    static Handler handler;
    return handler;
}
} // namespace

int RunModal(QDialog &dialog)
{
    if (Handler handler = CurrentHandler()) {
        // The dialog is shown as it would be, so that the handler sees its
        // laid-out widgets; it then stands in for the user.
        dialog.setModal(true);
        dialog.show();
        const int result = handler(dialog);
        dialog.hide();
        return result;
    }
    return dialog.exec();
}

void SetHandler(Handler handler)
{
    CurrentHandler() = std::move(handler);
}

bool HasHandler()
{
    return static_cast<bool>(CurrentHandler());
}

} // namespace ModalDialog
