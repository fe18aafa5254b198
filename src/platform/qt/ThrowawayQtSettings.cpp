#include "platform/qt/ThrowawayQtSettings.h"

#include <QFileInfo>
#include <QSettings>

namespace {

// Where Qt's per-user settings go now: the folder of QtProject.conf.
QString CurrentUserFolder()
{
    const QSettings shared(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("QtProject"));
    return QFileInfo(shared.fileName()).absolutePath();
}

void SetUserFolder(const QString &folder)
{
    // On Linux both formats keep their per-user files in the same folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

} // namespace

ThrowawayQtSettings::ThrowawayQtSettings() : m_previousFolder(CurrentUserFolder())
{
    // Without a folder of its own, a path below a device that no one can
    // create: what Qt writes there is lost, as it should be.
    SetUserFolder(m_folder.isValid() ? m_folder.path() : QStringLiteral("/dev/null/qt-settings"));
}

ThrowawayQtSettings::~ThrowawayQtSettings()
{
    SetUserFolder(m_previousFolder);
}
