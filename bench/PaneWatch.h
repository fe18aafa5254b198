#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QObject>
#include <QString>

class QEventLoop;
class QTextDocument;

// Watches the output pane's text and notes the moment a condition on it
// first holds. The condition is checked at every change of the text, so
// the moment is that of the insertion that made it hold.
class PaneWatch : public QObject
{
public:
    using Condition = std::function<bool(const QTextDocument &)>;

    PaneWatch(const QTextDocument &document, Condition condition);

    // Runs the event loop until the condition has held or `timeoutMs` has
    // passed. The moment it first held (monotonic ns), or nothing.
    std::optional<std::int64_t> Wait(int timeoutMs);
    std::optional<std::int64_t> ReachedAt() const { return m_reachedAtNs; }

    // The last `count` characters of the pane's text, each line end as
    // "\n" (the pane may end its lines with block or line separators).
    static QString Tail(const QTextDocument &document, int count);
    // The pane's text ends with the session engine's end notice.
    static bool EndNoticeShown(const QTextDocument &document);
    // The end notice as it shows in the pane.
    static QString EndNotice();

private:
    void Check();

    const QTextDocument &m_document;
    Condition m_condition;
    std::optional<std::int64_t> m_reachedAtNs;
    QEventLoop *m_pLoop = nullptr;
};
