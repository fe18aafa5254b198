#include "PaneWatch.h"

#include <algorithm>

#include <QEventLoop>
#include <QTextDocument>
#include <QTimer>

#include "MonotonicClock.h"

PaneWatch::PaneWatch(const QTextDocument &document, Condition condition)
    : m_document(document)
    , m_condition(std::move(condition))
{
    connect(&document, &QTextDocument::contentsChanged, this, &PaneWatch::Check);
    Check();
}

std::optional<std::int64_t> PaneWatch::Wait(int timeoutMs)
{
    if (m_reachedAtNs) {
        return m_reachedAtNs;
    }
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    m_pLoop = &loop;
    loop.exec();
    m_pLoop = nullptr;
    return m_reachedAtNs;
}

QString PaneWatch::Tail(const QTextDocument &document, int count)
{
    // The document's last character is its closing block separator.
    const int end = document.characterCount() - 1;
    QString tail;
    for (int at = std::max(0, end - count); at < end; ++at) {
        const QChar character = document.characterAt(at);
        const bool lineEnd = character == QChar::ParagraphSeparator || character == QChar::LineSeparator;
        tail.append(lineEnd ? QChar(u'\n') : character);
    }
    return tail;
}

QString PaneWatch::EndNotice()
{
    // "\r\n<TEST INFO>: Child process ended\r\n", with "\r\n" shown as a
    // line end.
    return QStringLiteral("\n<TEST INFO>: Child process ended\n");
}

bool PaneWatch::EndNoticeShown(const QTextDocument &document)
{
    return Tail(document, int(EndNotice().size())) == EndNotice();
}

void PaneWatch::Check()
{
    if (m_reachedAtNs || !m_condition(m_document)) {
        return;
    }
    m_reachedAtNs = MonotonicNs();
    if (m_pLoop != nullptr) {
        m_pLoop->quit();
    }
}
