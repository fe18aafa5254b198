/*
 * Runs one Tab request at a time against the field: it notes the line, caret and word, starts the
 * background reading and a timer, and applies the result only if the field is still as noted. A
 * generation number and a pending flag, both used on the window's thread, decide which answer
 * counts, so late or superseded ones are dropped. Names picked from the popup go through the same
 * planning and applying as a direct completion.
 */
#include "box/TabCompleter.h"

#include <chrono>
#include <cstdlib>
#include <utility>

#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "box/CompletionPopup.h"

namespace {

// The reading stops at its deadline; the window gives up a little later,
// for a reader stuck in the kernel that never comes back.
constexpr std::chrono::milliseconds kReadingTime{1000};
constexpr std::chrono::milliseconds kGiveUpAfter = kReadingTime + std::chrono::milliseconds(500);

// A list that long is for nobody to read: the beginning the names share
// completes, and the user types more of the name.
constexpr qsizetype kLongestList = 1000;

const QString kGaveUp = QStringLiteral("Tab gave up: the folder takes too long to read");

QPoint BelowTheCaret(const QLineEdit &field)
{
    return field.mapToGlobal(field.inputMethodQuery(Qt::ImCursorRectangle).toRect().bottomLeft());
}

} // namespace

TabCompleter::TabCompleter(QWidget &box, QLineEdit &field) : QObject(&box), m_box(box), m_field(field)
{
    m_pPopup = new CompletionPopup(&box);
    // Passing the window flags again matters: setParent without them resets them, and the popup
    // would become an ordinary child inside the box.
    m_pPopup->setParent(&box, m_pPopup->windowFlags());
    // The word is worked out anew from the field as it is now, not from the request's saved copy.
    // A single name makes PlanCompletion complete it whole.
    connect(m_pPopup, &CompletionPopup::Picked, this, [this](const QString &name) {
        const QString line = m_field.text();
        const int cursor = m_field.cursorPosition();
        Apply(PlanCompletion(line, cursor, WordBeforeCursor(line, cursor), {name}));
    });
    m_pTimeout = new QTimer(this);
    m_pTimeout->setSingleShot(true);
    connect(m_pTimeout, &QTimer::timeout, this, [this] {
        // Clearing the flag also makes OnCandidates ignore an answer that arrives after this.
        if (m_bPending) {
            m_bPending = false;
            SetNotice(kGaveUp);
        }
    });
}

void TabCompleter::SetFolder(std::function<QString()> folder)
{
    m_folder = std::move(folder);
}

bool TabCompleter::Start()
{
    const QString line = m_field.text();
    const int cursor = m_field.cursorPosition();
    const QString before = line.left(cursor);
    if (!m_folder || before.trimmed().isEmpty() || before.back().isSpace()) {
        return false;
    }
    const QString folder = m_folder();
    if (folder.isEmpty()) {
        return false;
    }
    // A new Tab replaces the request under way: the older reader still carries the old number and
    // is ignored when it reports.
    m_nGeneration += 1;
    m_bPending = true;
    m_strLine = line;
    m_nCursor = cursor;
    m_word = WordBeforeCursor(line, cursor);
    const QString path = QString::fromLocal8Bit(std::getenv("PATH"));
    const CompletionQuery query = QueryFor(m_word, folder, QDir::homePath(), path.split(u':'));
    const unsigned generation = m_nGeneration;
    // The completer may be destroyed while the thread reads; the guarded pointer is then null and
    // the answer is dropped.
    QPointer<TabCompleter> self(this);
    ListCandidatesInBackground(query, std::chrono::steady_clock::now() + kReadingTime,
                               [self, generation](const CompletionCandidates &candidates) {
                                   if (self) {
                                       self->OnCandidates(generation, candidates);
                                   }
                               });
    m_pTimeout->start(kGiveUpAfter);
    return true;
}

QStringList TabCompleter::Choices() const
{
    return m_pPopup->isVisible() ? m_pPopup->Names() : QStringList();
}

void TabCompleter::OnCandidates(unsigned generation, const CompletionCandidates &candidates)
{
    if (!m_bPending || generation != m_nGeneration) {
        return;
    }
    m_bPending = false;
    m_pTimeout->stop();
    // The user went on meanwhile: the names are for a line that is gone.
    if (m_field.text() != m_strLine || m_field.cursorPosition() != m_nCursor) {
        return;
    }
    // A partial list is not used, since names not yet read could shorten the common beginning.
    if (!candidates.complete) {
        SetNotice(kGaveUp);
        return;
    }
    if (candidates.names.isEmpty()) {
        Q_EMIT NothingFound();
        return;
    }
    CompletionEdit edit = PlanCompletion(m_strLine, m_nCursor, m_word, candidates.names);
    // Only the list is dropped; the beginning the names share is still written to the field.
    if (edit.choices.size() > kLongestList) {
        SetNotice(QStringLiteral("Tab: %1 names begin so; type more of the name").arg(edit.choices.size()));
        edit.choices.clear();
    }
    Apply(edit);
}

void TabCompleter::Apply(const CompletionEdit &edit)
{
    if (edit.changes) {
        // setText moves the caret to the end, so the caret is set after it, and the list is placed
        // last to appear under the caret's new position.
        m_field.setText(edit.line);
        m_field.setCursorPosition(edit.cursor);
    }
    if (!edit.choices.isEmpty()) {
        m_pPopup->ShowNames(edit.choices, BelowTheCaret(m_field));
    }
}

void TabCompleter::SetNotice(const QString &notice)
{
    if (notice != m_notice) {
        m_notice = notice;
        Q_EMIT NoticeChanged();
    }
}
