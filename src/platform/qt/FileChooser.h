#pragma once

#include <optional>

#include <QString>
#include <QStringList>

class QWidget;

// The program's one way to ask the user for a file name (File > Open, Save
// As, Save Output As).
//
// In normal use it is the desktop's own chooser: the file chooser of the
// desktop portal where the session has one, else the platform's native
// dialog, else (a platform without one) Qt's widget dialog. While a test has
// a ModalDialog handler installed it is Qt's widget dialog, given to the
// handler, so that the test can answer it.
//
// Nothing of Qt's own state (the [FileDialog] history, the last folder)
// reaches the QtProject.conf that every Qt program of the user shares.
struct FileChooserRequest {
    enum class Mode {
        Open, // an existing file
        Save, // a new or existing file; replacing one is confirmed
    };
    Mode mode = Mode::Open;
    QString title;
    // Qt's form, "Text files (*.txt)"; the first is selected.
    QStringList nameFilters;
    // Save: the name offered.
    QString proposedName;
    // Where the chooser opens; empty: where it chooses.
    QString folder;
};

// The chosen file's path; nothing when the user cancels.
std::optional<QString> ChooseFile(QWidget *owner, const FileChooserRequest &request);
