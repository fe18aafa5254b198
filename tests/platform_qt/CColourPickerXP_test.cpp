// The colour picker: its value, the drop-down driven by keys and mouse, the
// automatic entry and the toolkit's colour dialog behind "More Colours...".

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "platform/qt/CColourPickerXP.h"
#include "platform/qt/CColourPopup.h"
#include "platform/qt/ColourPalette.h"
#include "platform/qt/ModalDialog.h"
#include "platform/qt/SystemColors.h"

namespace {

using ColourPalette::Move;

// Drives a colour picker and its drop-down with simulated keys and clicks and checks the value the
// picker ends up with. The fixture shows a dialog holding one picker; tests open the popup from
// the button, send further input to the popup itself, then read the colour back from the picker.
// Two suites leave the widgets out and check the palette's cell arithmetic directly. Where the
// colour dialog is involved, a handler answers it in place of a user, and the fixture clears that
// handler afterwards.
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kBrown = RGB(0x99, 0x33, 0x00);
constexpr COLORREF kDarkRed = RGB(0x80, 0x00, 0x00);
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kGrey80 = RGB(0x33, 0x33, 0x33);
constexpr COLORREF kRose = RGB(0xFF, 0x99, 0xCC);
constexpr COLORREF kCustom = RGB(0x12, 0x34, 0x56);

// Eight hex digits keep the high byte visible in failure messages, so CLR_AUTOMATIC stands out
// from an ordinary colour. Brown, RGB(0x99, 0x33, 0x00), prints as 0x00003399: ten characters and
// a terminator, within the 16-byte buffer.
std::string Hex(COLORREF colour)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(colour));
    return text;
}

// A dialog holding one picker, shown as the Colours dialog shows its own.
class PickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_picker = new CColourPickerXP(&m_dialog);
        m_picker->setGeometry(10, 10, 60, 24);
        m_dialog.resize(200, 100);
        m_dialog.show();
        m_picker->setFocus();
    }

    // The handler outlives a single test, while the one MoreColoursTest installs refers to locals
    // of its test body. Left in place, it would be called for a later dialog with dead references.
    void TearDown() override { ModalDialog::SetHandler({}); }

    CColourPopup *OpenWith(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_picker, key, modifiers);
        return m_picker->DropDown();
    }

    QDialog m_dialog;
    CColourPickerXP *m_picker = nullptr;
};

// ---------------------------------------------------------------------------
// Moving through the drop-down, as a table of moves from a cell.

struct NeighbourCase {
    const char *what;
    int from;
    Move move;
    // The remembered column, which decides the landing cell when moving into the grid from one of
    // the two entries outside it: Down from Automatic with 5 gives kFirst + 5.
    int column;
    int expected;
};

class NeighbourTest : public ::testing::TestWithParam<NeighbourCase> {};

TEST_P(NeighbourTest, StepsToTheExpectedCell)
{
    const NeighbourCase &c = GetParam();
    EXPECT_EQ(ColourPalette::Neighbour(c.from, c.move, c.column), c.expected) << "case " << c.what;
}

constexpr int kFirst = ColourPalette::kFirstColourCell;
constexpr int kAuto = ColourPalette::kAutomaticCell;
constexpr int kMore = ColourPalette::kMoreColoursCell;
constexpr int kLastRow = kFirst + (ColourPalette::kRows - 1) * ColourPalette::kColumns;

// The rows fix a width of eight columns: Right from kFirst + 7 gives kFirst + 8, and Down from
// kFirst + 3 gives kFirst + 11. The stops at both ends show that moves do not wrap round.
INSTANTIATE_TEST_SUITE_P(Table, NeighbourTest, ::testing::Values(
    NeighbourCase{"right along a row", kFirst, Move::Right, 0, kFirst + 1},
    NeighbourCase{"right off a row's end to the next row", kFirst + 7, Move::Right, 7, kFirst + 8},
    NeighbourCase{"left from the first colour to Automatic", kFirst, Move::Left, 0, kAuto},
    NeighbourCase{"left stops at Automatic", kAuto, Move::Left, 0, kAuto},
    NeighbourCase{"right stops at More Colours", kMore, Move::Right, 0, kMore},
    NeighbourCase{"down a row keeps the column", kFirst + 3, Move::Down, 3, kFirst + 11},
    NeighbourCase{"up from the top row to Automatic", kFirst + 5, Move::Up, 5, kAuto},
    NeighbourCase{"down from Automatic into the remembered column", kAuto, Move::Down, 5, kFirst + 5},
    NeighbourCase{"down from the bottom row to More Colours", kLastRow + 2, Move::Down, 2, kMore},
    NeighbourCase{"up from More Colours into the remembered column", kMore, Move::Up, 6, kLastRow + 6},
    NeighbourCase{"up stops at Automatic", kAuto, Move::Up, 0, kAuto},
    NeighbourCase{"down stops at More Colours", kMore, Move::Down, 0, kMore},
    NeighbourCase{"Home", kFirst + 20, Move::First, 4, kAuto},
    NeighbourCase{"End", kFirst + 20, Move::Last, 4, kMore}));

TEST(ColourPaletteTest, NamesEveryColourAndFindsItsCell)
{
    // Walks the cells from the first colour up to, but not including, More Colours, which must
    // therefore directly follow the grid. Going from cell to colour and back catches duplicates: a
    // colour held by two cells can map back to only one of them, so the other fails.
    for (int cell = kFirst; cell < kMore; ++cell) {
        const ColourPalette::NamedColour &named = ColourPalette::ColourOfCell(cell);
        EXPECT_EQ(ColourPalette::CellOfColour(named.colour), cell)
            << "case " << named.name << ": each palette colour must appear once";
        EXPECT_EQ(ColourPalette::NameOfColour(named.colour), QString::fromLatin1(named.name));
    }
    EXPECT_EQ(ColourPalette::CellOfColour(CLR_AUTOMATIC), kAuto);
    EXPECT_EQ(ColourPalette::CellOfColour(0xFF123456), kAuto) << "any high byte 0xFF is automatic";
    // A colour outside the palette belongs to More Colours and is named by its hex digits with red
    // first, although the COLORREF itself holds 0x00563412.
    EXPECT_EQ(ColourPalette::CellOfColour(kCustom), kMore);
    EXPECT_EQ(ColourPalette::NameOfColour(kCustom), QStringLiteral("#123456"));
    EXPECT_EQ(ColourPalette::NameOfColour(CLR_AUTOMATIC), QStringLiteral("Automatic"));
}

// ---------------------------------------------------------------------------
// The keyboard, end to end: open the drop-down on the button, move, pick.

struct KeyCase {
    const char *what;
    COLORREF start;
    std::vector<Qt::Key> keys; // sent to the open drop-down
    COLORREF expected;
};

class PickerKeyTest : public PickerTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PickerKeyTest, PicksWhatTheKeysReach)
{
    const KeyCase &c = GetParam();
    m_picker->SetColour(c.start);
    // Watching starts after SetColour, so only signals caused by the keys are counted.
    QSignalSpy picked(m_picker, &CColourPickerXP::ColourPicked);

    CColourPopup *popup = OpenWith(Qt::Key_Space);
    ASSERT_NE(popup, nullptr) << "case " << c.what << ": Space must open the drop-down";
    ASSERT_TRUE(popup->isVisible()) << "case " << c.what;
    for (Qt::Key key : c.keys) {
        QTest::keyClick(popup, key);
    }

    EXPECT_EQ(Hex(m_picker->GetColour()), Hex(c.expected)) << "case " << c.what;
    EXPECT_FALSE(popup->isVisible()) << "case " << c.what << ": the drop-down must close";
    // One signal is expected even when the pick leaves the colour as it was, as in the first row
    // of the table.
    EXPECT_EQ(picked.count(), 1) << "case " << c.what;
}

// Black is the first colour cell: Up from it reaches Automatic, Down reaches dark red one row
// below, and Left from dark red goes back to kGrey80 at the end of the first row. In the End row,
// two Rights lead to column 2, End jumps to More Colours, Up returns to column 2 of the bottom row
// and Left steps to column 1.
INSTANTIATE_TEST_SUITE_P(Table, PickerKeyTest, ::testing::Values(
    KeyCase{"Enter on the current colour keeps it", kBrown, {Qt::Key_Return}, kBrown},
    KeyCase{"right then Enter", kBlack, {Qt::Key_Right, Qt::Key_Return}, kBrown},
    KeyCase{"down then Space", kBlack, {Qt::Key_Down, Qt::Key_Space}, kDarkRed},
    KeyCase{"up to Automatic", kBlack, {Qt::Key_Up, Qt::Key_Return}, CLR_AUTOMATIC},
    KeyCase{"from Automatic down into the grid", CLR_AUTOMATIC, {Qt::Key_Down, Qt::Key_Return}, kBlack},
    KeyCase{"a custom colour opens on More Colours", kCustom, {Qt::Key_Up, Qt::Key_Return}, kRose},
    KeyCase{"left to the end of the row above", kDarkRed, {Qt::Key_Left, Qt::Key_Return}, kGrey80},
    KeyCase{"End then up reaches the bottom row", kBlack,
            {Qt::Key_Right, Qt::Key_Right, Qt::Key_End, Qt::Key_Up, Qt::Key_Left, Qt::Key_Return},
            RGB(0xFF, 0xCC, 0x99)}, // back up in column 2 (Light Yellow), then left to Tan
    KeyCase{"keypad Enter", kWhite, {Qt::Key_Home, Qt::Key_Enter}, CLR_AUTOMATIC}));

struct OpenKeyCase {
    const char *what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

class PickerOpenTest : public PickerTest, public ::testing::WithParamInterface<OpenKeyCase> {};

TEST_P(PickerOpenTest, OpensAndEscapeClosesWithoutChange)
{
    const OpenKeyCase &c = GetParam();
    m_picker->SetColour(kCustom);
    QSignalSpy picked(m_picker, &CColourPickerXP::ColourPicked);

    CColourPopup *popup = OpenWith(c.key, c.modifiers);
    ASSERT_NE(popup, nullptr) << "case " << c.what;
    EXPECT_TRUE(popup->isVisible()) << "case " << c.what;
    EXPECT_EQ(popup->CurrentCell(), kMore) << "case " << c.what;

    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Escape);

    EXPECT_FALSE(popup->isVisible()) << "case " << c.what;
    EXPECT_EQ(Hex(m_picker->GetColour()), Hex(kCustom)) << "case " << c.what;
    EXPECT_EQ(picked.count(), 0) << "case " << c.what;
    // QDialog rejects itself on Escape, so a key passed on from the popup would hide m_dialog.
    EXPECT_TRUE(m_dialog.isVisible()) << "case " << c.what << ": Escape must not close the dialog";
}

INSTANTIATE_TEST_SUITE_P(Table, PickerOpenTest, ::testing::Values(
    OpenKeyCase{"Space", Qt::Key_Space, Qt::NoModifier},
    OpenKeyCase{"Enter", Qt::Key_Return, Qt::NoModifier},
    OpenKeyCase{"F4", Qt::Key_F4, Qt::NoModifier},
    OpenKeyCase{"Alt+Down", Qt::Key_Down, Qt::AltModifier}));

TEST_F(PickerTest, EnterInADialogOpensThePickerNotTheDefaultButton)
{
    QSignalSpy accepted(&m_dialog, &QDialog::accepted);
    CColourPopup *popup = OpenWith(Qt::Key_Return);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(accepted.count(), 0);
    QTest::keyClick(popup, Qt::Key_Escape);
}

TEST_F(PickerTest, MouseClickOnACellPicksIt)
{
    m_picker->SetColour(kBlack);
    QTest::mouseClick(m_picker, Qt::LeftButton);
    CColourPopup *popup = m_picker->DropDown();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());

    const int roseCell = ColourPalette::CellOfColour(kRose);
    // The move is checked on its own before the click, because after the click nobody could tell
    // whether hovering had made the cell current. CellRect is in the popup's own coordinates,
    // which is what QTest expects for a position.
    QTest::mouseMove(popup, popup->CellRect(roseCell).center());
    EXPECT_EQ(popup->CurrentCell(), roseCell) << "the pointer must make the cell current";
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->CellRect(roseCell).center());

    EXPECT_EQ(Hex(m_picker->GetColour()), Hex(kRose));
    EXPECT_FALSE(popup->isVisible());
}

// Every cell lies inside the drop-down, and no two overlap, at any font size.
TEST_F(PickerTest, DropDownCellsFitAndDoNotOverlap)
{
    for (int pointSize : {6, 9, 16}) {
        QFont font = QApplication::font();
        font.setPointSize(pointSize);
        m_picker->setFont(font);
        m_picker->ShowDropDown();
        CColourPopup *popup = m_picker->DropDown();
        // The popup is given the font itself and then resized to its hint, so that the rectangles
        // below come from a layout made for this size.
        popup->setFont(font);
        popup->resize(popup->sizeHint());
        for (int cell = 0; cell < ColourPalette::kCellCount; ++cell) {
            const QRect rect = popup->CellRect(cell);
            EXPECT_TRUE(popup->rect().contains(rect)) << "case " << pointSize << " pt, cell " << cell;
            // Starting at cell + 1 compares each pair once. Neighbours may touch: QRect(0, 0, 10,
            // 10) and QRect(10, 0, 10, 10) share no pixel and do not intersect.
            for (int other = cell + 1; other < ColourPalette::kCellCount; ++other) {
                EXPECT_FALSE(rect.intersects(popup->CellRect(other)))
                    << "case " << pointSize << " pt, cells " << cell << " and " << other;
            }
        }
        QTest::keyClick(popup, Qt::Key_Escape);
    }
}

// ---------------------------------------------------------------------------
// The automatic entry: its value and what the button shows for it.

QColor SwatchPixel(CColourPickerXP &picker)
{
    // The sample position is taken from the grabbed image, not the widget, because a high-density
    // screen gives the image more pixels than the widget has units. At a ratio of 1, a 60 by 24
    // button is sampled at (21, 12).
    const QImage image = picker.grab().toImage();
    // The swatch fills the face left of the arrow; its middle is well inside.
    const QPoint middle(int(image.width() * 0.35), image.height() / 2);
    return image.pixelColor(middle);
}

class AutomaticRoleTest : public PickerTest, public ::testing::WithParamInterface<QPalette::ColorRole> {};

TEST_P(AutomaticRoleTest, ShowsTheRolesDefaultColour)
{
    // The palette belongs to the whole application, so it is saved here and put back at the end.
    // The checks in between use EXPECT, which carries on after a failure; an ASSERT would return
    // early and leave the changed palette to later tests.
    const QPalette original = QApplication::palette();
    QPalette palette = original;
    palette.setColor(GetParam(), QColor(0x20, 0xA0, 0x60));
    QApplication::setPalette(palette);
    m_picker->SetAutomaticRole(GetParam());
    m_picker->SetColour(kBlack);

    QTest::keyClick(OpenWith(Qt::Key_Space), Qt::Key_Home);
    QTest::keyClick(m_picker->DropDown(), Qt::Key_Return);

    // The stored value stays the automatic marker; ShownColour and the drawn swatch are what turn
    // it into the role's colour.
    EXPECT_EQ(Hex(m_picker->GetColour()), Hex(CLR_AUTOMATIC));
    EXPECT_EQ(m_picker->ShownColour(), QColor(0x20, 0xA0, 0x60)) << "case role " << GetParam();
    EXPECT_EQ(SwatchPixel(*m_picker), QColor(0x20, 0xA0, 0x60))
        << "case role " << GetParam() << ": the button must draw the role's colour";

    QApplication::setPalette(original);
}

INSTANTIATE_TEST_SUITE_P(Roles, AutomaticRoleTest,
                         ::testing::Values(QPalette::Base, QPalette::Text, QPalette::Button));

TEST_F(PickerTest, ShowsAColourSetBeforeItIsShown)
{
    CColourPickerXP picker;
    picker.SetColour(0x00563412);
    picker.resize(60, 24);
    picker.show();
    EXPECT_EQ(SwatchPixel(picker), QColor(0x12, 0x34, 0x56)) << "0x00BBGGRR: red is the low byte";
    EXPECT_EQ(picker.toolTip(), QStringLiteral("#123456"));
}

// ---------------------------------------------------------------------------
// "More Colours...": the toolkit's colour dialog through the modal seam.

struct MoreColoursCase {
    const char *what;
    int answer;
    COLORREF expected;
};

class MoreColoursTest : public PickerTest, public ::testing::WithParamInterface<MoreColoursCase> {};

TEST_P(MoreColoursTest, TakesTheDialogsColourOnlyWhenAccepted)
{
    const MoreColoursCase &c = GetParam();
    m_picker->SetColour(kBrown);
    QColor offered;
    bool sawColourDialog = false;
    // Stands in for the user: it receives the dialog the picker wants to run, and its return value
    // serves as the dialog's result.
    ModalDialog::SetHandler([&](QDialog &dialog) {
        auto *colours = qobject_cast<QColorDialog *>(&dialog);
        sawColourDialog = colours != nullptr;
        if (!colours) {
            return int(QDialog::Rejected);
        }
        // Read before the next line changes it, since it must show the colour the dialog was
        // opened with.
        offered = colours->currentColor();
        // Set for both answers, so the cancelled case proves that the picker ignores a colour
        // chosen in the dialog and keeps brown.
        colours->setCurrentColor(QColor(0x12, 0x34, 0x56));
        return c.answer;
    });

    QTest::keyClick(OpenWith(Qt::Key_Space), Qt::Key_End);
    QTest::keyClick(m_picker->DropDown(), Qt::Key_Return);

    EXPECT_TRUE(sawColourDialog) << "case " << c.what << ": More Colours must open the colour dialog";
    EXPECT_EQ(offered, QColor(0x99, 0x33, 0x00)) << "case " << c.what << ": it starts on the current colour";
    EXPECT_EQ(Hex(m_picker->GetColour()), Hex(c.expected)) << "case " << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, MoreColoursTest, ::testing::Values(
    MoreColoursCase{"accepted", QDialog::Accepted, kCustom},
    MoreColoursCase{"cancelled", QDialog::Rejected, kBrown}));

TEST_F(PickerTest, KeepsItsValueAfterTheDialogCloses)
{
    m_picker->SetColour(kBlack);
    QTest::keyClick(OpenWith(Qt::Key_Space), Qt::Key_Right);
    QTest::keyClick(m_picker->DropDown(), Qt::Key_Return);
    // Closing hides the dialog without destroying it or its child picker, because m_dialog is a
    // fixture member, so the value can still be read.
    m_dialog.accept();

    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(Hex(m_picker->GetColour()), Hex(kBrown));
}

} // namespace
