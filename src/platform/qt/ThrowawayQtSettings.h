#pragma once

#include <QString>
#include <QTemporaryDir>

// While it lives, Qt's own per-user settings (QtProject.conf, which every Qt
// program of the user shares) are read from and written to an empty folder
// of its own, removed when it goes; afterwards they go where they went
// before. The colour dialog keeps its custom colours there: Qt holds them in
// memory for the rest of the run, and they never reach the shared file.
class ThrowawayQtSettings
{
public:
    ThrowawayQtSettings();
    ~ThrowawayQtSettings();
    ThrowawayQtSettings(const ThrowawayQtSettings &) = delete;
    ThrowawayQtSettings &operator=(const ThrowawayQtSettings &) = delete;

private:
    QString m_previousFolder;
    QTemporaryDir m_folder;
};
