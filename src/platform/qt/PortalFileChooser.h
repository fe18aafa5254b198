#pragma once

#include <QDBusConnection>
#include <QString>

#include "platform/qt/FileChooser.h"

class QWidget;

// The file chooser of the desktop portal (org.freedesktop.portal.FileChooser
// on the session bus): the desktop's own dialog, whichever the desktop is.
struct PortalAnswer {
    enum class Status {
        Unavailable, // no session bus, no portal, or it failed: ask otherwise
        Cancelled,
        Chosen,
    };
    Status status = Status::Unavailable;
    QString path;
};

// Asks through the portal and waits for the answer; meanwhile the program's
// windows take no input, as under any modal dialog.
// Through the session bus's portal, or through `bus`'s (the tests' own bus).
PortalAnswer ChooseFileThroughPortal(QWidget *owner, const FileChooserRequest &request);
PortalAnswer ChooseFileThroughPortal(QWidget *owner, const FileChooserRequest &request, QDBusConnection bus);
