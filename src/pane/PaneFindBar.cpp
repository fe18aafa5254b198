/*
 * Lays out a row of search controls and turns their edits, clicks and keys into calls on the pane,
 * which does the searching. The bar holds no results itself: its label repeats the status text the
 * pane reports. Being visible is what enables searching, so Open shows the bar before it searches.
 */
#include "pane/PaneFindBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "pane/COutputEdit.h"

PaneFindBar::PaneFindBar(COutputEdit &pane, QWidget *parent)
    : QWidget(parent)
    , m_pane(pane)
    , m_pPattern(new QLineEdit(this))
    , m_pMatchCase(new QCheckBox(QStringLiteral("Match &case"), this))
    , m_pStatus(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *label = new QLabel(QStringLiteral("F&ind:"), this);
    label->setBuddy(m_pPattern);
    m_pPattern->setObjectName(QStringLiteral("findPattern"));
    m_pPattern->setClearButtonEnabled(true);
    auto *previous = new QToolButton(this);
    previous->setArrowType(Qt::UpArrow);
    previous->setToolTip(QStringLiteral("Previous match (Shift+F3)"));
    auto *next = new QToolButton(this);
    next->setArrowType(Qt::DownArrow);
    next->setToolTip(QStringLiteral("Next match (F3)"));
    auto *close = new QToolButton(this);
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(QStringLiteral("Close (Escape)"));
    layout->addWidget(label);
    layout->addWidget(m_pPattern, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(m_pMatchCase);
    layout->addWidget(m_pStatus);
    layout->addWidget(close);

    connect(m_pPattern, &QLineEdit::textChanged, this, &PaneFindBar::Search);
    connect(m_pMatchCase, &QCheckBox::toggled, this, &PaneFindBar::Search);
    connect(previous, &QToolButton::clicked, &m_pane, &COutputEdit::FindPrevious);
    connect(next, &QToolButton::clicked, &m_pane, &COutputEdit::FindNext);
    connect(close, &QToolButton::clicked, this, &PaneFindBar::Close);
    // The status also changes without any action here, as a search advances or output arrives.
    connect(&m_pane, &COutputEdit::FindStatusChanged, this, [this] { m_pStatus->setText(m_pane.FindStatus()); });
    // The field and the box get keys first while they have the focus; the filter lets HandleKey
    // see Enter, F3 and Escape before they do.
    m_pPattern->installEventFilter(this);
    m_pMatchCase->installEventFilter(this);
    // An explicit hide keeps the bar hidden when its parent is shown.
    hide();
}

void PaneFindBar::Open()
{
    QWidget *focus = QApplication::focusWidget();
    // Noted only when the bar was hidden and the focus lay outside it. Opening it again while it
    // shows keeps the first widget as the one to return to.
    if (!isVisible() && focus != nullptr && !isAncestorOf(focus)) {
        m_pReturnFocus = focus;
    }
    show();
    emit VisibilityChanged();
    m_pPattern->setFocus(Qt::ShortcutFocusReason);
    m_pPattern->selectAll();
    // Selecting the text does not emit textChanged, so a pattern left from last time has to be
    // searched for explicitly.
    Search();
}

void PaneFindBar::Close()
{
    m_pane.EndFind();
    hide();
    emit VisibilityChanged();
    // Done after hiding, since Qt moves the focus on when the widget holding it is hidden. The
    // pointer turns null if the remembered widget was destroyed, and the pane takes the focus
    // instead.
    if (m_pReturnFocus) {
        m_pReturnFocus->setFocus(Qt::OtherFocusReason);
    } else {
        m_pane.setFocus(Qt::OtherFocusReason);
    }
}

QString PaneFindBar::StatusText() const
{
    return m_pStatus->text();
}

bool PaneFindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent *>(event))) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PaneFindBar::keyPressEvent(QKeyEvent *event)
{
    // Keys not handled go to the base class, which lets them pass on to the parent.
    if (!HandleKey(event)) {
        QWidget::keyPressEvent(event);
    }
}

void PaneFindBar::Search()
{
    // Changes made to the controls while the bar is hidden start nothing; Open picks them up.
    if (!isVisible()) {
        return;
    }
    m_pane.Find(m_pPattern->text(), m_pMatchCase->isChecked() ? MatchCase::Sensitive : MatchCase::Insensitive);
    m_pStatus->setText(m_pane.FindStatus());
}

bool PaneFindBar::HandleKey(QKeyEvent *event)
{
    // Shift is the one modifier looked at: Shift+F3 steps back, while Ctrl+F3 steps forward like
    // plain F3.
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F3:
        if (shift) {
            m_pane.FindPrevious();
        } else {
            m_pane.FindNext();
        }
        return true;
    case Qt::Key_Escape:
        Close();
        return true;
    default:
        return false;
    }
}
