#include "window/CCommandCombo.h"

#include <memory>

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include "platform/qt/FontConversion.h"
#include "platform/qt/SystemColors.h"
#include "platform/qt/VirtualKeys.h"
#include "window/CommandHistory.h"
#include "window/ControlKeys.h"
#include "window/ICommandListener.h"

namespace {

EditSelection SelectionOf(const QLineEdit &edit)
{
    if (edit.hasSelectedText()) {
        return {edit.selectionStart(), edit.selectionEnd()};
    }
    return {edit.cursorPosition(), edit.cursorPosition()};
}

void Select(QLineEdit &edit, EditSelection selection)
{
    if (selection.start == selection.end) {
        edit.setCursorPosition(selection.start);
    } else {
        // The caret goes to the end of the selection.
        edit.setSelection(selection.start, selection.end - selection.start);
    }
}

} // namespace

CCommandCombo::CCommandCombo(QWidget *parent)
    : QComboBox(parent)
    , m_toolTip(this)
    , m_textColor(GetSysColor(COLOR_WINDOWTEXT))
    , m_backgroundColor(GetSysColor(COLOR_WINDOW))
{
    setEditable(true);
    // The box completes from its history itself and adds to it itself.
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    // textEdited comes only from the user's own edits, never from text set
    // by code, so the completion's own changes start no further completion.
    connect(lineEdit(), &QLineEdit::textEdited, this, &CCommandCombo::OnTextEdited);
    lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lineEdit(), &QWidget::customContextMenuRequested, this, &CCommandCombo::ShowFieldContextMenu);
    ApplyColors();
}

CCommandCombo::~CCommandCombo() = default;

void CCommandCombo::AddListener(ICommandListener *listener)
{
    m_listeners.push_back(listener);
}

bool CCommandCombo::GetTextColor(COLORREF *color) const
{
    *color = m_textColor;
    return true;
}

bool CCommandCombo::GetBackgroundColor(COLORREF *color) const
{
    *color = m_backgroundColor;
    return true;
}

bool CCommandCombo::SetTextColor(COLORREF color)
{
    m_textColor = color;
    ApplyColors();
    return true;
}

bool CCommandCombo::SetBackgroundColor(COLORREF color)
{
    m_backgroundColor = color;
    ApplyColors();
    return true;
}

bool CCommandCombo::SetLogFont(const LOGFONT *font)
{
    m_font = font != nullptr ? QFontFromLogFont(*font) : QFont();
    setFont(m_font);
    return true;
}

bool CCommandCombo::SetToolTipText(const CString &text, bool activate)
{
    m_toolTip.Update(QString::fromStdString(text), activate);
    return true;
}

void CCommandCombo::AddString(const CString &entry)
{
    const QString text = QString::fromStdString(entry);
    QLineEdit &edit = *lineEdit();
    const QString shown = edit.text();
    const EditSelection selection = SelectionOf(edit);
    const int current = currentIndex();

    insertItem(SortedInsertIndex(History(), text), text);

    // Qt makes the first item of an empty list current and shows it in the
    // field; the history only grows, it does not choose an entry.
    if (current < 0 && currentIndex() >= 0) {
        setCurrentIndex(-1);
    }
    if (edit.text() != shown) {
        edit.setText(shown);
        Select(edit, selection);
    }
}

QStringList CCommandCombo::History() const
{
    QStringList history;
    history.reserve(count());
    for (int i = 0; i < count(); ++i) {
        history.append(itemText(i));
    }
    return history;
}

CString CCommandCombo::GetWindowText() const
{
    return lineEdit()->text().toStdString();
}

void CCommandCombo::SetWindowText(const CString &text)
{
    lineEdit()->setText(QString::fromStdString(text));
}

void CCommandCombo::SetExtraContextActions(const QList<QAction *> &actions)
{
    m_extraContextActions = actions;
}

void CCommandCombo::SetPasswordMode(bool on)
{
    if (on == IsPasswordMode()) {
        return;
    }
    if (on) {
        hidePopup();
        lineEdit()->setEchoMode(QLineEdit::Password);
        return;
    }
    lineEdit()->setEchoMode(QLineEdit::Normal);
    // A secret left in the field never shows, not even through Undo:
    // setText, unlike clear, also empties the undo history.
    lineEdit()->setText(QString());
}

bool CCommandCombo::IsPasswordMode() const
{
    return lineEdit()->echoMode() == QLineEdit::Password;
}

QString CCommandCombo::StatusText() const
{
    return QString();
}

void CCommandCombo::ShowFieldContextMenu(const QPoint &position)
{
    std::unique_ptr<QMenu> menu(lineEdit()->createStandardContextMenu());
    if (!m_extraContextActions.isEmpty()) {
        menu->addSeparator();
        menu->addActions(m_extraContextActions);
    }
    menu->exec(lineEdit()->mapToGlobal(position));
}

bool CCommandCombo::LeavesToParent(const QKeyEvent &event) const
{
    const std::optional<ControlKey> key = ControlKeyFor(event);
    if (!key) {
        return false;
    }
    if (*key == ControlKey::Interrupt) {
        return !lineEdit()->hasSelectedText();
    }
    if (*key == ControlKey::EndOfInput) {
        return lineEdit()->text().isEmpty();
    }
    return true;
}

bool CCommandCombo::event(QEvent *event)
{
    // The keys left to the parent come as key presses, before the field or
    // a window shortcut on the same keys can take them.
    if (event->type() == QEvent::ShortcutOverride && LeavesToParent(*static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QComboBox::event(event);
}

// The box looks at every key that reaches it and consumes none: the field
// and the window go on to handle each one as usual. Keys from the window
// system arrive at the box itself (the field's focus proxy), which hands them
// on to the field.
void CCommandCombo::keyPressEvent(QKeyEvent *event)
{
    if (LeavesToParent(*event)) {
        event->ignore();
        return;
    }
    if (IsPasswordMode()) {
        // No recall of the history while a secret is typed.
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_F4:
            OnKeyDown(*event);
            event->accept();
            return;
        default:
            break;
        }
    }
    OnKeyDown(*event);
    QComboBox::keyPressEvent(event);
}

void CCommandCombo::changeEvent(QEvent *event)
{
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange) {
        // The automatic colour follows the desktop's palette.
        ApplyColors();
    }
}

void CCommandCombo::OnKeyDown(const QKeyEvent &event)
{
    const UINT key = VirtualKeyFromQtKey(event.key());
    // Keys with Alt held and F10 are the window's keys (the menu bar's):
    // the box neither reports them nor lets them change the completion.
    if ((event.modifiers() & Qt::AltModifier) || key == VK_F10) {
        return;
    }
    m_bAutoComplete = (key == VK_DELETE || key == VK_BACK) ? FALSE : TRUE;
    if (key == VK_RETURN) {
        OnEnter();
    } else if (key >= VK_F1 && key <= VK_F12) {
        // By index, with the size read again at each step: a listener added
        // during the delivery receives it too.
        for (std::size_t i = 0; i < m_listeners.size(); ++i) {
            m_listeners[i]->OnFunctionKey(key);
        }
    }
}

void CCommandCombo::OnEnter()
{
    // The box's own copy: a listener may change or clear the field without
    // changing what the later ones receive.
    const CString command = GetWindowText();
    if (!IsPasswordMode() && IsNewHistoryEntry(History(), QString::fromStdString(command))) {
        AddString(command);
    }
    for (std::size_t i = 0; i < m_listeners.size(); ++i) {
        m_listeners[i]->OnCommandEntered(command);
    }
}

void CCommandCombo::OnTextEdited(const QString &typed)
{
    if (!m_bAutoComplete || IsPasswordMode()) {
        return;
    }
    QLineEdit &edit = *lineEdit();
    const CompletionStep step = CompleteFromHistory(History(), typed, SelectionOf(edit));
    if (step.text != edit.text()) {
        edit.setText(step.text);
    }
    Select(edit, step.selection);
}

void CCommandCombo::ApplyColors()
{
    const QColor background = QColorFromColorRef(m_backgroundColor, QPalette::Base);
    const QColor text = QColorFromColorRef(m_textColor, QPalette::Text);
    QPalette colors = palette();
    // The field, the list and the box's own surface show the same pair.
    colors.setColor(QPalette::Base, background);
    colors.setColor(QPalette::Text, text);
    colors.setColor(QPalette::Button, background);
    colors.setColor(QPalette::ButtonText, text);
    setPalette(colors);
    lineEdit()->setPalette(colors);
    view()->setPalette(colors);
    update();
}
