/*
 * Turns the outcome of the profile store into one line of text, or none, for the caller to print.
 */
#include "shell/ExitSaveReport.h"

#include <cstring>

#include <QCoreApplication>

QString ExitSaveReport(const ProfileStoreResult &result, const QString &path)
{
    switch (result.status) {
    case ProfileStoreResult::Status::Stored:
        return QString();
    case ProfileStoreResult::Status::StoredWithoutLock:
        // The patience counts milliseconds; dividing by 1000.0 keeps fractions, so 1500 would read
        // as 1.5 s.
        return QCoreApplication::translate("CWinApp",
                                           "wixen: another program held the lock of %1 for %2 s;"
                                           " the settings were saved without it\n")
            .arg(path)
            .arg(double(kExitLockPatience.count()) / 1000.0);
    case ProfileStoreResult::Status::Failed:
        break;
    }
    // The error is an errno value, and strerror answers in the locale's encoding.
    return QCoreApplication::translate("CWinApp", "wixen: cannot save the settings to %1: %2\n")
        .arg(path, QString::fromLocal8Bit(std::strerror(result.error)));
}
