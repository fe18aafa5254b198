/*
 * Carries the box's commands and the choice to keep them from one run to the next. Start must come
 * first: it records the stored choice, against which Finish compares the box's current one.
 */
#include "box/HistoryKeeper.h"

#include <utility>

#include "platform/Profile.h"
#include "box/CCommandCombo.h"
#include "box/KeptHistoryFile.h"

namespace {
constexpr char kSection[] = "History";
constexpr char kKeepEntry[] = "Keep";
} // namespace

HistoryKeeper::HistoryKeeper(CCommandCombo &box, QString path) : m_box(box), m_strPath(std::move(path)) {}

void HistoryKeeper::Start()
{
    m_bStarted = true;
    m_bStoredKeep = GetProfileInt(kSection, kKeepEntry, 0) != 0;
    m_box.SetKeepHistory(m_bStoredKeep);
    // Remembered apart from the stored choice, since the user may switch keeping on during the
    // run; the file is then first read while saving, and its dropped lines are reported there.
    m_bLoaded = m_bStoredKeep;
    if (m_bLoaded) {
        m_box.LoadAllCommands(LoadKeptHistory(m_strPath));
    }
}

void HistoryKeeper::Finish()
{
    if (!m_bStarted) {
        return;
    }
    const bool keep = m_box.IsKeepHistory();
    if (keep != m_bStoredKeep) {
        WriteProfileInt(kSection, kKeepEntry, keep ? 1 : 0);
        m_bStoredKeep = keep;
    }
    if (keep) {
        // What the start's reading reported about the file is not said twice.
        SaveKeptHistory(m_strPath, m_box.AllCommandsRun(),
                        m_bLoaded ? DroppedLineReport::AlreadyReported : DroppedLineReport::Report);
    }
}
