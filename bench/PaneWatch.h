#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QTimer>

#include "PaneText.h"

class QEventLoop;

// Watches the output pane's text and notes the moment a condition on it
// first holds. The condition is checked every millisecond that the
// user-interface thread is free, so the moment is at most that much later
// than the insertion that made it hold.
class PaneWatch : public QObject
{
public:
    using Condition = std::function<bool(const PaneText &)>;

    PaneWatch(const PaneText &pane, Condition condition);

    // Runs the event loop until the condition has held or `timeoutMs` has
    // passed. The moment it first held (monotonic ns), or nothing.
    std::optional<std::int64_t> Wait(int timeoutMs);

    // The pane's text ends with the session engine's end notice.
    static bool EndNoticeShown(const PaneText &pane);
    // The end notice as it shows in the pane, "\n" for each line end.
    static QString EndNotice();

private:
    void Check();

    const PaneText &m_pane;
    Condition m_condition;
    QTimer m_poll;
    std::optional<std::int64_t> m_reachedAtNs;
    QEventLoop *m_pLoop = nullptr;
};
