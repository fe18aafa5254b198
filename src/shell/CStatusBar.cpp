/*
 * Keeps a row of labels in step with a list of indicator ids. SetIndicators rebuilds both lists
 * together, and the other methods look a pane up by its index or id. An application-wide event
 * filter watches for lock keys and activation and then refreshes the lock panes.
 */
#include "shell/CStatusBar.h"

#include <optional>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include "platform/qt/LockKeys.h"
#include "shell/ResourceIds.h"
#include "shell/Resources.h"

CStatusBar::CStatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    // Installed on the application object, the filter sees key events whichever widget has the
    // focus.
    qApp->installEventFilter(this);
}

CStatusBar::~CStatusBar()
{
    qApp->removeEventFilter(this);
}

bool CStatusBar::SetIndicators(std::span<const UINT> ids)
{
    // All strings are loaded before the old panes are touched, so a missing one leaves the bar as
    // it was.
    std::vector<QString> texts;
    for (const UINT id : ids) {
        if (id == ID_SEPARATOR) {
            // The empty entry keeps texts and ids at the same index.
            texts.emplace_back();
            continue;
        }
        const std::optional<QString> text = Resources::LoadString(id);
        if (!text) {
            return false;
        }
        texts.push_back(*text);
    }

    for (QLabel *pane : m_panes) {
        // removeWidget only takes the label out of the layout and hides it; deleting it is a
        // separate step.
        removeWidget(pane);
        delete pane;
    }
    m_panes.clear();
    // m_ids and m_panes must stay equally long, since GetCount measures the panes and is also the
    // bound for indexing the ids.
    m_ids.assign(ids.begin(), ids.end());
    for (std::size_t index = 0; index < m_ids.size(); ++index) {
        auto *pane = new QLabel(this);
        if (m_ids[index] == ID_SEPARATOR) {
            addWidget(pane, 1);
        } else {
            // Wide enough for the indicator's string, so that the panes do
            // not shift when it comes and goes.
            pane->setAlignment(Qt::AlignCenter);
            // The 12 extra pixels are room around the text: a string 30 pixels wide gives a pane
            // at least 42 wide.
            pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(texts[index]) + 12);
            addPermanentWidget(pane);
        }
        m_panes.push_back(pane);
    }
    // The new labels are empty, so a lock that is already on would not show until the next key or
    // activation event.
    UpdateLockKeyPanes();
    return true;
}

UINT CStatusBar::GetItemID(int index) const
{
    // An index out of range is answered like a separator, so callers get no distinct error value.
    return index >= 0 && index < GetCount() ? m_ids[index] : ID_SEPARATOR;
}

QString CStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[index]->text() : QString();
}

void CStatusBar::SetPaneText(int index, const QString &text)
{
    if (index >= 0 && index < GetCount()) {
        m_panes[index]->setText(text);
    }
}

int CStatusBar::IndexOf(UINT id) const
{
    for (int index = 0; index < GetCount(); ++index) {
        if (m_ids[index] == id) {
            return index;
        }
    }
    return -1;
}

void CStatusBar::UpdateLockKeyPanes()
{
    const std::optional<LockKeyState> keys = ReadLockKeys();
    // When the keys cannot be read, each flag is false and the panes are cleared.
    const std::pair<UINT, bool> indicators[] = {
        {ID_INDICATOR_CAPS, keys && keys->capsLock},
        {ID_INDICATOR_NUM, keys && keys->numLock},
        {ID_INDICATOR_SCRL, keys && keys->scrollLock},
    };
    for (const auto &[id, on] : indicators) {
        const int index = IndexOf(id);
        // A lock key whose id is not in the indicator list has no pane and is skipped.
        if (index >= 0) {
            SetPaneText(index, on ? Resources::LoadString(id).value_or(QString()) : QString());
        }
    }
}

bool CStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    // A lock key changes its state as it goes down or up in this program;
    // elsewhere it can change only while another program is active.
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock) {
            UpdateLockKeyPanes();
        }
    } else if (type == QEvent::ApplicationActivate || type == QEvent::WindowActivate) {
        UpdateLockKeyPanes();
    }
    // Key events are only observed here; they still travel on to their receiver.
    return QStatusBar::eventFilter(watched, event);
}
