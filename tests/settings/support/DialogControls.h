#pragma once

#include <QDialog>
#include <QLabel>
#include <QString>

// Finding a dialog's controls as a test sees them: by template id (each
// control's object name) or, for labels without an id, by their text.

template <class Control>
Control *ControlById(QDialog &dialog, int id)
{
    return dialog.findChild<Control *>(QString::number(id));
}

inline QLabel *LabelWithText(QDialog &dialog, const QString &text)
{
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}
