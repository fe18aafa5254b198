#include "platform/qt/CColourPickerXP.h"

#include <algorithm>
#include <optional>

#include <QColorDialog>
#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "platform/qt/CColourPopup.h"
#include "platform/qt/ColourPalette.h"
#include "platform/qt/ModalDialog.h"
#include "platform/qt/SystemColors.h"
#include "platform/qt/ThrowawayQtSettings.h"

CColourPickerXP::CColourPickerXP(QWidget *parent, QPalette::ColorRole automaticRole)
    : QPushButton(parent), m_automaticRole(automaticRole)
{
    // Enter on the picker opens its drop-down; it never stands in for the
    // dialog's default button.
    setAutoDefault(false);
    UpdateDescription();
    connect(this, &QPushButton::clicked, this, &CColourPickerXP::ShowDropDown);
}

CColourPickerXP::~CColourPickerXP() = default;

void CColourPickerXP::SetColour(COLORREF colour)
{
    m_colour = colour;
    UpdateDescription();
    update();
}

void CColourPickerXP::SetAutomaticRole(QPalette::ColorRole role)
{
    m_automaticRole = role;
    update();
}

QColor CColourPickerXP::ShownColour() const
{
    return QColorFromColorRef(m_colour, m_automaticRole);
}

void CColourPickerXP::UpdateDescription()
{
    const QString name = ColourPalette::NameOfColour(m_colour);
    setToolTip(name);
    setAccessibleDescription(name);
}

void CColourPickerXP::ShowDropDown()
{
    if (!m_pPopup) {
        m_pPopup = new CColourPopup(this);
        connect(m_pPopup, &CColourPopup::CellPicked, this, &CColourPickerXP::OnCellPicked);
    }
    m_pPopup->Open(*this, m_colour, QColorFromColorRef(CLR_AUTOMATIC, m_automaticRole));
}

void CColourPickerXP::OnCellPicked(int cell)
{
    if (cell == ColourPalette::kAutomaticCell) {
        Pick(CLR_AUTOMATIC);
    } else if (cell == ColourPalette::kMoreColoursCell) {
        ChooseMoreColours();
    } else if (ColourPalette::IsColourCell(cell)) {
        Pick(ColourPalette::ColourOfCell(cell).colour);
    }
}

void CColourPickerXP::ChooseMoreColours()
{
    // The custom colours the user adds last for this run only: Qt would
    // read them from, and store them in, the settings that every Qt program
    // of the user shares, and a desktop's own chooser in its own store.
    std::optional<QColor> chosen;
    {
        const ThrowawayQtSettings runOnly;
        QColorDialog dialog(ShownColour(), window());
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        dialog.setWindowTitle(tr("More Colours"));
        if (ModalDialog::RunModal(dialog) == QDialog::Accepted && dialog.currentColor().isValid()) {
            chosen = dialog.currentColor();
        }
    }
    if (chosen) {
        Pick(ColorRefFromQColor(*chosen));
    }
    setFocus(Qt::OtherFocusReason);
}

void CColourPickerXP::Pick(COLORREF colour)
{
    SetColour(colour);
    emit ColourPicked(colour);
}

QSize CColourPickerXP::sizeHint() const
{
    const int height = QPushButton::sizeHint().height();
    return QSize(2 * height, height);
}

void CColourPickerXP::keyPressEvent(QKeyEvent *event)
{
    // Enter, F4 and Alt+Down open the drop-down, as they open a combo box;
    // Space presses and releases the button, which opens it too.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool opens = (modifiers == Qt::NoModifier
                        && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F4))
        || (modifiers == Qt::AltModifier && key == Qt::Key_Down);
    if (!opens) {
        QPushButton::keyPressEvent(event);
        return;
    }
    ShowDropDown();
    event->accept();
}

void CColourPickerXP::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    // The swatch fills the button's face, with room on the right for the
    // arrow that tells it drops down.
    const QRect face = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const int arrowWidth = std::max(7, face.height() / 2);
    const QRect swatch = face.adjusted(1, 1, -(arrowWidth + 3), -1);
    if (swatch.width() > 2 && swatch.height() > 2) {
        painter.fillRect(swatch, ShownColour());
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    }
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = QRect(face.right() - arrowWidth, face.top(), arrowWidth, face.height());
    painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, arrow);
}
