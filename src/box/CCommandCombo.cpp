#include "box/CCommandCombo.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <QAbstractItemView>
#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "platform/SecretMemory.h"
#include "platform/qt/FontConversion.h"
#include "platform/qt/SystemColors.h"
#include "box/CommandHistory.h"
#include "box/TabCompleter.h"
#include "box/ICommandListener.h"

namespace {

// Overwrites the characters of `text`; only its own copy (the field having
// let go of it), never characters another string still shows.
void WipeText(QString &text)
{
    if (!text.isEmpty() && !text.isDetached()) {
        return;
    }
    wixen::secrets::Wipe(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}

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

bool IsControlKey(const QKeyEvent &event, Qt::Key key)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return event.key() == key && modifiers == Qt::ControlModifier;
}

// Ctrl+Shift with `key`: the terminal's copy and paste keys.
bool IsControlShiftKey(const QKeyEvent &event, Qt::Key key)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return event.key() == key && modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
}

// Where a menu asked for from the keyboard shows: below the caret.
QPoint KeyboardMenuPosition(const QLineEdit &edit)
{
    return edit.mapToGlobal(edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().bottomLeft());
}

// The Menu key and Shift+F10 ask for the context menu from the keyboard.
bool IsContextMenuKey(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_Menu && modifiers == Qt::NoModifier)
        || (event.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

// The found command for the search's display: the match underlined in bold,
// cut to about `width` characters around it so that the match stays in view.
QString SearchMarkup(const QString &command, qsizetype start, qsizetype length, qsizetype width)
{
    qsizetype from = 0;
    qsizetype to = command.size();
    if (to > width) {
        from = std::clamp<qsizetype>(start + length / 2 - width / 2, 0, command.size() - width);
        to = from + width;
    }
    const auto part = [&](qsizetype begin, qsizetype end) {
        return command.mid(begin, end - begin).toHtmlEscaped();
    };
    return (from > 0 ? QStringLiteral("\u2026") : QString()) + part(from, start) + QStringLiteral("<b><u>")
        + part(start, start + length) + QStringLiteral("</u></b>") + part(start + length, to)
        + (to < command.size() ? QStringLiteral("\u2026") : QString());
}

} // namespace

CCommandCombo::CCommandCombo(QWidget *parent)
    : QComboBox(parent)
    , m_toolTip(this)
    , m_textColor(GetSysColor(COLOR_WINDOWTEXT))
    , m_backgroundColor(GetSysColor(COLOR_WINDOW))
{
    setEditable(true);
    // A command may be as long as the user likes: the field's usual limit of
    // 32,767 characters would cut a pasted one without a word.
    lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    // The box completes from its history itself and adds to it itself.
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    // textEdited comes only from the user's own edits, never from text set
    // by code, so the completion's own changes start no further completion.
    connect(lineEdit(), &QLineEdit::textEdited, this, &CCommandCombo::OnTextEdited);
    connect(lineEdit(), &QLineEdit::selectionChanged, this, [this] { m_bCompletionSelected = false; });

    // The list's popup would take the keyboard while it is down; its keys
    // come here instead (see eventFilter). Installed after the popup's own
    // filter, so it runs first.
    view()->installEventFilter(this);
    view()->window()->installEventFilter(this);
    lineEdit()->installEventFilter(this);
    lineEdit()->setContextMenuPolicy(Qt::DefaultContextMenu);

    m_pKeepHistoryAction = new QAction(QStringLiteral("Keep History"), this);
    m_pKeepHistoryAction->setCheckable(true);

    m_pSearchLabel = new QLabel(lineEdit());
    m_pSearchLabel->setTextFormat(Qt::RichText);
    m_pSearchLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pSearchLabel->hide();

    m_tabCompleter = new TabCompleter(*this, *lineEdit());
    connect(m_tabCompleter, &TabCompleter::NoticeChanged, this, &CCommandCombo::StatusTextChanged);
    connect(m_tabCompleter, &TabCompleter::NothingFound, this, [this] {
        // Nothing to complete: Tab does what it does without completion.
        if (hasFocus()) {
            focusNextPrevChild(true);
        }
    });
    ApplyColors();
}

CCommandCombo::~CCommandCombo() = default;

void CCommandCombo::AddListener(ICommandListener *listener)
{
    m_listeners.push_back(listener);
}

ColorPair CCommandCombo::Colors() const
{
    return {m_textColor, m_backgroundColor};
}

void CCommandCombo::SetColors(const ColorPair &colors)
{
    m_textColor = colors.text;
    m_backgroundColor = colors.background;
    ApplyColors();
}

bool CCommandCombo::SetLogFont(const LOGFONT *font)
{
    setFont(font != nullptr ? QFontFromLogFont(*font) : QFont());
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

void CCommandCombo::ShowContextMenu(const QPoint &where)
{
    QMenu *menu = CreateContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(where);
}

QMenu *CCommandCombo::CreateContextMenu()
{
    QMenu *menu = lineEdit()->createStandardContextMenu();
    menu->addSeparator();
    menu->addAction(m_pKeepHistoryAction);
    if (!m_extraContextActions.isEmpty()) {
        menu->addSeparator();
        menu->addActions(m_extraContextActions);
    }
    return menu;
}

void CCommandCombo::SetPasswordMode(bool on)
{
    if (on == m_bPasswordMode) {
        return;
    }
    m_bPasswordMode = on;
    if (m_search.IsActive()) {
        EndSearch(m_search.Cancel());
    }
    m_recall.StopWalking();
    if (view()->isVisible()) {
        hidePopup();
    }
    lineEdit()->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
    if (on) {
        // No core file or reader of the process's memory sees the secret.
        m_notDumpable.emplace();
        return;
    }
    // setText, unlike clear(), also empties the undo history, so the secret
    // cannot come back in plain text; what was typed is wiped.
    QString typed = lineEdit()->text();
    lineEdit()->setText(QString());
    WipeText(typed);
    m_notDumpable.reset();
}

QString CCommandCombo::StatusText() const
{
    if (m_search.IsActive()) {
        return QStringLiteral("History search: ") + m_search.Pattern();
    }
    return m_tabCompleter->Notice();
}

bool CCommandCombo::IsKeepHistory() const
{
    return m_pKeepHistoryAction->isChecked();
}

void CCommandCombo::SetKeepHistory(bool keep)
{
    m_pKeepHistoryAction->setChecked(keep);
}

void CCommandCombo::LoadCommands(const QStringList &commands)
{
    // The whole list at once: thousands of kept commands, one by one, would
    // hold up the start.
    ReplaceList(WithNewEntries(History(), commands));
    m_recall.Load(commands);
}

void CCommandCombo::LoadAllCommands(const ProgramCommands &commands)
{
    for (const auto &[program, list] : commands) {
        if (program == m_program) {
            LoadCommands(list);
            continue;
        }
        ProgramHistory &history = m_otherHistories[program];
        history.entries = WithNewEntries(history.entries, list);
        history.recall.Load(list);
    }
}

QStringList CCommandCombo::CommandsRunBy(const QString &program) const
{
    if (program == m_program) {
        return m_recall.Recorded();
    }
    const auto found = m_otherHistories.find(program);
    return found != m_otherHistories.end() ? found->second.recall.Recorded() : QStringList();
}

ProgramCommands CCommandCombo::AllCommandsRun() const
{
    ProgramCommands commands;
    for (const auto &[program, history] : m_otherHistories) {
        if (program != m_program && !history.recall.Recorded().isEmpty()) {
            commands[program] = history.recall.Recorded();
        }
    }
    if (!m_recall.Recorded().isEmpty()) {
        commands[m_program] = m_recall.Recorded();
    }
    return commands;
}

void CCommandCombo::SetProgram(const QString &program)
{
    if (program == m_program) {
        return;
    }
    if (m_search.IsActive()) {
        EndSearch(m_search.Cancel());
    }
    if (view()->isVisible()) {
        hidePopup();
    }
    m_recall.StopWalking();
    ProgramHistory &leaving = m_otherHistories[m_program];
    leaving.entries = History();
    leaving.recall = std::move(m_recall);
    ProgramHistory &coming = m_otherHistories[program];
    m_recall = std::move(coming.recall);
    ReplaceList(coming.entries);
    coming.entries.clear();
    m_program = program;
}

QStringList CCommandCombo::HistoryOf(const QString &program) const
{
    if (program == m_program) {
        return History();
    }
    const auto found = m_otherHistories.find(program);
    return found != m_otherHistories.end() ? found->second.entries : QStringList();
}

void CCommandCombo::ReplaceList(const QStringList &entries)
{
    QLineEdit &edit = *lineEdit();
    const QString shown = edit.text();
    const EditSelection selection = SelectionOf(edit);
    const int currentEntry = currentIndex() >= 0 ? int(entries.indexOf(itemText(currentIndex()))) : -1;
    clear();
    addItems(entries);
    setCurrentIndex(currentEntry);
    edit.setText(shown);
    Select(edit, selection);
}

bool CCommandCombo::event(QEvent *event)
{
    // Tab and Shift+Tab move the focus before keyPressEvent would see them,
    // and a shortcut's key arrives only as this override; both are key-downs
    // that allow completion again.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        NoteKeyDown(*key);
        // The box's own keys are not for the window's shortcuts.
        if (IsControlKey(*key, Qt::Key_R) || IsControlKey(*key, Qt::Key_Up) || IsControlKey(*key, Qt::Key_Down)
            || IsControlShiftKey(*key, Qt::Key_C) || IsControlShiftKey(*key, Qt::Key_V) || IsContextMenuKey(*key)) {
            key->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            NoteKeyDown(*key);
            if (m_search.IsActive()) {
                TakeSearchMatch();
            }
            const bool plainTab = key->key() == Qt::Key_Tab && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
            if (plainTab && StartCompletion()) {
                return true;
            }
        }
    }
    return QComboBox::event(event);
}

// The box looks at every key that reaches it and keeps only its own (the
// recall and search keys, Ctrl+D with text in the field): the field and the
// window go on to handle the others as usual. Keys from the window system arrive at the box itself
// (the field's focus proxy), which hands them on to the field.
void CCommandCombo::keyPressEvent(QKeyEvent *event)
{
    if (IsContextMenuKey(*event)) {
        ShowContextMenu(KeyboardMenuPosition(*lineEdit()));
        return;
    }
    // Keys with Alt held and F10 are the window's keys (the menu bar's):
    // the box neither reports them nor lets them change the completion.
    if ((event->modifiers() & Qt::AltModifier) || event->key() == Qt::Key_F10) {
        QComboBox::keyPressEvent(event);
        return;
    }
    NoteKeyDown(*event);
    if (m_search.IsActive() && HandleSearchKey(*event)) {
        return;
    }
    // Copy and paste as in a terminal window, beside Ctrl+C and Ctrl+V.
    if (IsControlShiftKey(*event, Qt::Key_C)) {
        lineEdit()->copy();
        return;
    }
    if (IsControlShiftKey(*event, Qt::Key_V)) {
        lineEdit()->paste();
        return;
    }
    if (IsLeftToParent(*event)) {
        event->ignore();
        return;
    }
    if (IsControlKey(*event, Qt::Key_D)) {
        // With text in the field, end of input would reach the shell while
        // the line is still here: the field keeps Ctrl+D to itself.
        QComboBox::keyPressEvent(event);
        event->accept();
        return;
    }
    if (IsControlKey(*event, Qt::Key_Up) || IsControlKey(*event, Qt::Key_Down)) {
        if (!m_bPasswordMode) {
            Recall(event->key() == Qt::Key_Up ? m_recall.Older(lineEdit()->text()) : m_recall.Newer());
        }
        return;
    }
    if (IsControlKey(*event, Qt::Key_R)) {
        if (!m_bPasswordMode) {
            StartSearch();
        }
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        OnEnter();
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        DeliverFunctionKey(key);
        if (key == Qt::Key_F4 && event->modifiers() == Qt::NoModifier && view()->isVisible()) {
            // F4 opens the list, and with the list down closes it.
            hidePopup();
            return;
        }
    }
    QComboBox::keyPressEvent(event);
    if (view()->isVisible() && currentIndex() >= 0) {
        // Up and Down step through the list; its highlight follows.
        SelectEntry(currentIndex());
    }
}

void CCommandCombo::contextMenuEvent(QContextMenuEvent *event)
{
    // The window system's menu key arrives here, not at the field: the
    // same menu as a right click.
    ShowContextMenu(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                 : KeyboardMenuPosition(*lineEdit()));
    event->accept();
}

void CCommandCombo::changeEvent(QEvent *event)
{
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange) {
        // The automatic colour follows the desktop's palette.
        ApplyColors();
    }
}

void CCommandCombo::focusOutEvent(QFocusEvent *event)
{
    // The field's own menus and the list take the focus for a moment only.
    if (m_search.IsActive() && event->reason() != Qt::PopupFocusReason) {
        TakeSearchMatch();
    }
    QComboBox::focusOutEvent(event);
}

bool CCommandCombo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit()) {
        if (event->type() == QEvent::ContextMenu) {
            auto *request = static_cast<QContextMenuEvent *>(event);
            ShowContextMenu(request->reason() == QContextMenuEvent::Mouse
                                ? request->globalPos()
                                : KeyboardMenuPosition(*lineEdit()));
            return true;
        }
        if (event->type() == QEvent::Resize && m_search.IsActive()) {
            ShowSearch();
        }
        return QComboBox::eventFilter(watched, event);
    }
    const bool fromList = watched == view() || watched == view()->window();
    const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (fromList && view()->isVisible() && isKey) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool altArrow = (key->modifiers() & Qt::AltModifier)
            && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down);
        // Escape and Alt+Up/Down close the list as they always do; every
        // other key is the field's, as if the list were not there. The list
        // acts on Enter as early as the shortcut override, so that goes to
        // the box as well.
        if (key->key() != Qt::Key_Escape && !altArrow) {
            QCoreApplication::sendEvent(this, key);
            return true;
        }
    } else if (fromList && view()->isVisible() && event->type() == QEvent::InputMethod) {
        QCoreApplication::sendEvent(lineEdit(), event);
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void CCommandCombo::NoteKeyDown(const QKeyEvent &event)
{
    m_tabCompleter->ClearNotice();
    if ((event.modifiers() & Qt::AltModifier) || event.key() == Qt::Key_F10) {
        return;
    }
    m_bAutoComplete = event.key() != Qt::Key_Delete && event.key() != Qt::Key_Backspace;
}

// Keys during a search: typing edits the pattern (through the field), Ctrl+R
// finds the next older match, Enter runs the match, Escape gives the field
// back. Function keys and the parent's control keys leave the search as it
// is; any other key takes the match into the field, ends the search and then
// does what it always does. True when the key is dealt with.
bool CCommandCombo::HandleSearchKey(QKeyEvent &event)
{
    if (IsControlKey(event, Qt::Key_R)) {
        m_search.FindOlder();
        ShowSearch();
        return true;
    }
    const int key = event.key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Without a match there is nothing to run, and the search goes on.
        if (m_search.Match()) {
            EndSearch(*m_search.Accept());
            OnEnter();
        }
        return true;
    }
    if (key == Qt::Key_Escape) {
        EndSearch(m_search.Cancel());
        return true;
    }
    const bool edits = key == Qt::Key_Backspace || key == Qt::Key_Delete
        || (!event.text().isEmpty() && event.text()[0].isPrint()
            && !(event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)));
    const bool passes = (key >= Qt::Key_F1 && key <= Qt::Key_F35) || key == Qt::Key_Shift
        || key == Qt::Key_Control || key == Qt::Key_Meta || IsLeftToParent(event);
    if (!edits && !passes) {
        TakeSearchMatch();
    }
    return false;
}

bool CCommandCombo::IsLeftToParent(const QKeyEvent &event) const
{
    // The terminal's own keys: the parent sends them to the child. Ctrl+C
    // copies a selection the user made; the rest of a completion the box
    // offered is no selection of theirs.
    if (IsControlKey(event, Qt::Key_C)) {
        return !lineEdit()->hasSelectedText() || m_bCompletionSelected;
    }
    if (IsControlKey(event, Qt::Key_D)) {
        return lineEdit()->text().isEmpty();
    }
    return IsControlKey(event, Qt::Key_Z) || IsControlKey(event, Qt::Key_Backslash);
}

void CCommandCombo::DeliverFunctionKey(int key)
{
    // By index, with the size read again at each step: a listener added
    // during the delivery receives it too.
    for (std::size_t i = 0; i < m_listeners.size(); ++i) {
        m_listeners[i]->OnFunctionKey(key);
    }
}

void CCommandCombo::OnEnter()
{
    // The list closes, as it does when an entry is picked from it.
    if (view()->isVisible()) {
        hidePopup();
    }
    // The box's own copy: a listener may change or clear the field without
    // changing what the later ones receive.
    CString command = GetWindowText();
    // Holds the field's characters, so that a secret can be wiped once sent.
    QString field = lineEdit()->text();
    // As the command was typed: a listener may look at the session again,
    // and a program that has its line may be gone already.
    const bool secret = m_bPasswordMode;
    const QString program = m_program;
    m_bCommandRefused = false;
    for (std::size_t i = 0; i < m_listeners.size(); ++i) {
        m_listeners[i]->OnCommandEntered(command);
    }
    if (m_bCommandRefused) {
        // It never ran, and stays in the field to be changed or sent again.
        return;
    }
    if (secret) {
        // Sent: the box's copies go.
        wixen::secrets::Wipe(command.data(), command.size());
        if (lineEdit()->text().isEmpty()) {
            WipeText(field);
        }
        return;
    }
    Record(program, QString::fromStdString(command));
}

void CCommandCombo::Record(const QString &program, const QString &command)
{
    if (program == m_program) {
        if (IsNewHistoryEntry(History(), command)) {
            AddString(command.toStdString());
        }
        if (!command.isEmpty()) {
            m_recall.Record(command);
        }
        return;
    }
    ProgramHistory &history = m_otherHistories[program];
    history.entries = WithNewEntries(history.entries, {command});
    if (!command.isEmpty()) {
        history.recall.Record(command);
    }
}

void CCommandCombo::RefuseCommand()
{
    m_bCommandRefused = true;
}

void CCommandCombo::OnTextEdited(const QString &typed)
{
    if (m_search.IsActive()) {
        m_search.SetPattern(typed);
        ShowSearch();
        return;
    }
    if (!m_bAutoComplete || m_bPasswordMode) {
        return;
    }
    QLineEdit &edit = *lineEdit();
    const CompletionStep step = CompleteFromHistory(History(), typed, SelectionOf(edit));
    if (step.entry >= 0) {
        SelectEntry(step.entry);
    }
    if (step.text != edit.text()) {
        edit.setText(step.text);
    }
    Select(edit, step.selection);
    // Any later change of the selection (the user's) clears this again.
    m_bCompletionSelected = step.entry >= 0 && edit.hasSelectedText();
}

void CCommandCombo::SelectEntry(int index)
{
    if (index != currentIndex()) {
        // Choosing an entry shows its text in the field; what the field shows
        // is the caller's to decide.
        const QString shown = lineEdit()->text();
        const EditSelection selection = SelectionOf(*lineEdit());
        setCurrentIndex(index);
        if (lineEdit()->text() != shown) {
            lineEdit()->setText(shown);
        }
        Select(*lineEdit(), selection);
    }
    view()->setCurrentIndex(model()->index(index, modelColumn(), rootModelIndex()));
}

void CCommandCombo::Recall(const std::optional<QString> &command)
{
    if (command) {
        lineEdit()->setText(*command);
    }
}

void CCommandCombo::StartSearch()
{
    QLineEdit &edit = *lineEdit();
    // What the user typed is the pattern, not the completion offered after it.
    QString pattern = edit.text();
    if (edit.hasSelectedText() && edit.selectionEnd() == pattern.size()) {
        pattern.truncate(edit.selectionStart());
    }
    m_search.Start(m_recall.Entries(), edit.text(), pattern);
    m_recall.StopWalking();
    if (view()->isVisible()) {
        hidePopup();
    }
    edit.setText(pattern);
    ShowSearch();
}

// The field takes the match, or keeps the pattern when there is none.
void CCommandCombo::TakeSearchMatch()
{
    EndSearch(m_search.Accept().value_or(lineEdit()->text()));
}

void CCommandCombo::EndSearch(const QString &fieldText)
{
    m_pSearchLabel->hide();
    lineEdit()->setTextMargins(0, 0, 0, 0);
    lineEdit()->setText(fieldText);
    Q_EMIT StatusTextChanged();
}

void CCommandCombo::ShowSearch()
{
    QLineEdit &edit = *lineEdit();
    const int width = edit.width() / 2;
    const std::optional<QString> match = m_search.Match();
    const int charWidth = std::max(1, edit.fontMetrics().averageCharWidth());
    m_pSearchLabel->setText(match ? SearchMarkup(*match, m_search.MatchStart(), m_search.Pattern().size(),
                                                 std::max(8, width / charWidth - 2))
                                  : QStringLiteral("<i>no match</i>"));
    m_pSearchLabel->setFont(edit.font());
    m_pSearchLabel->setGeometry(edit.width() - width, 0, width - 4, edit.height());
    m_pSearchLabel->show();
    edit.setTextMargins(0, 0, width, 0);
    Q_EMIT StatusTextChanged();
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
    colors.setColor(QPalette::WindowText, text);
    setPalette(colors);
    lineEdit()->setPalette(colors);
    view()->setPalette(colors);
    m_pSearchLabel->setPalette(colors);
    update();
}

void CCommandCombo::SetCompletionFolder(std::function<QString()> folder)
{
    m_tabCompleter->SetFolder(std::move(folder));
}

QStringList CCommandCombo::CompletionChoices() const
{
    return m_tabCompleter->Choices();
}

bool CCommandCombo::StartCompletion()
{
    // Only the shell's prompt is known to take file names; a secret is
    // nobody's to look at.
    if (!m_tabCompleter->HasFolder() || !m_program.isEmpty() || m_bPasswordMode) {
        return false;
    }
    if (m_bCompletionSelected) {
        // The offered rest of a history entry is not what the user typed.
        lineEdit()->del();
    }
    return m_tabCompleter->Start();
}
