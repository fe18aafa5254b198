#pragma once

#include <QString>

class CCommandCombo;

// Keeps the command box's commands between runs when the user asks for it
// ("Keep History"): the choice lives in the profile (section "History",
// entry "Keep", off when missing, written only when it changed), the
// commands in the kept-history file. With the choice off nothing is read or
// written.
class HistoryKeeper
{
public:
    // `path` is the kept-history file (KeptHistoryPath() for the program).
    HistoryKeeper(CCommandCombo &box, QString path);

    // Reads the choice and, with it on, the kept commands into the box.
    void Start();
    // Writes the choice when it changed and, with it on, the commands.
    // Does nothing before Start.
    void Finish();

private:
    CCommandCombo &m_box;
    QString m_strPath;
    bool m_bStarted = false;
    bool m_bStoredKeep = false;
    // The file was read at the start (and its problems reported).
    bool m_bLoaded = false;
};
