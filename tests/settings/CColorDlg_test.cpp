// The Colours dialog, driven through the modal seam: its template, the seven
// pickers, the colours they give back, and the two font buttons with their samples.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "platform/qt/CColourPickerXP.h"
#include "platform/qt/CColourPopup.h"
#include "platform/qt/DialogUnits.h"
#include "platform/qt/FaceName.h"
#include "platform/qt/ModalDialog.h"
#include "settings/CColorDlg.h"
#include "settings/CFontSetting.h"
#include "support/DialogControls.h"

namespace {

// Failures print colours as eight hex digits, in which red is the lowest byte: RGB(0x99, 0x33,
// 0x00) reads 0x00003399. The ten characters and the terminator fit the buffer.
std::string Hex(COLORREF colour)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(colour));
    return text;
}

// Seven different colours, none of them in the picker's palette, so that a
// picker wired to the wrong value shows.
constexpr COLORREF kConsoleBackground = 0x00010203;
// Each constant adds 0x101010 to the one before, so the high digit of every channel tells which
// one a failure shows: 0x00414243 can be nothing but the command background.
constexpr COLORREF kConsoleText = 0x00111213;
constexpr COLORREF kConsoleFocusBackground = 0x00212223;
constexpr COLORREF kConsoleFocusText = 0x00313233;
constexpr COLORREF kCommandBackground = 0x00414243;
constexpr COLORREF kCommandText = 0x00515253;
constexpr COLORREF kForm = 0x00616263;

// The values are given by position, while PickerRows() reads them back by field name, so a swap
// here shows as a failed comparison.
const ConsoleColors kColors{kConsoleBackground, kConsoleText, kConsoleFocusBackground, kConsoleFocusText,
                            kCommandBackground, kCommandText, kForm};

// Where a picker's colour lands in Colors().
using ColorField = COLORREF ConsoleColors::*;

// What is expected of one picker: `id` finds the control, `initial` repeats its value in kColors,
// `field` selects its result, and `automaticRole` is the palette role whose colour it shows for
// Automatic.
struct PickerRow {
    const char *what;
    int id;
    COLORREF initial;
    ColorField field;
    QPalette::ColorRole automaticRole;
};

// The static local is built on first use, so the rows are ready whenever gtest asks for the
// parameters. The same rows are looped over inside the tests, to check the pickers that were not
// touched.
const std::vector<PickerRow> &PickerRows()
{
    static const std::vector<PickerRow> rows = {
        {"console background", 1004, kConsoleBackground, &ConsoleColors::consoleBackground, QPalette::Base},
        {"console text", 1006, kConsoleText, &ConsoleColors::consoleText, QPalette::Text},
        {"console focus background", 1008, kConsoleFocusBackground, &ConsoleColors::consoleFocusBackground,
         QPalette::Base},
        {"console focus text", 1009, kConsoleFocusText, &ConsoleColors::consoleFocusText, QPalette::Text},
        {"command background", 1010, kCommandBackground, &ConsoleColors::commandBackground, QPalette::Base},
        {"command text", 1011, kCommandText, &ConsoleColors::commandText, QPalette::Text},
        {"form", 1014, kForm, &ConsoleColors::form, QPalette::Button},
    };
    return rows;
}

// Each test runs the dialog with DoModal; `m_user` stands in for the user
// inside it, and `m_fontChooser` answers the font chooser that a "&Change"
// button opens.
class ColorDlgTest : public ::testing::Test
{
protected:
    // Takes the place of the modal loop: a dialog run through ModalDialog arrives in this handler,
    // and the int returned is its answer. Calls nest, because `m_user` clicks a font button while
    // the handler is still running for the colour dialog, and the font chooser then comes in
    // through the same handler.
    void SetUp() override
    {
        ModalDialog::SetHandler([this](QDialog &dialog) {
            // The chooser is sorted out first, so that the check for an unexpected dialog below
            // does not fail on it.
            if (auto *fonts = qobject_cast<QFontDialog *>(&dialog)) {
                ++m_fontChoosersOpened;
                return m_fontChooser ? m_fontChooser(*fonts) : int(QDialog::Rejected);
            }
            auto *colours = qobject_cast<CColorDlg *>(&dialog);
            EXPECT_NE(colours, nullptr) << "an unexpected dialog was opened";
            EXPECT_TRUE(dialog.isVisible());
            // With no callback set, or with a foreign dialog, the answer is a rejection, so
            // DoModal still gets a result and the test goes on to report the failure.
            return colours && m_user ? m_user(*colours) : int(QDialog::Rejected);
        });
    }

    // The handler captures this fixture, which is gone after the test, so it must be taken out
    // before a later test opens a dialog.
    void TearDown() override { ModalDialog::SetHandler({}); }

    // The dialog has to be returned straight from its constructor call: a QObject can be neither
    // copied nor moved, so it is built in the caller's own variable.
    CColorDlg MakeDialog(CFontSetting *console, CFontSetting *command)
    {
        return CColorDlg(console, command, nullptr, kColors);
    }

    // Goes through the button instead of calling accept(), so the button's wiring is tested too.
    // The click sets the result, which the caller hands back as the handler's answer.
    static int PressOk(CColorDlg &dialog)
    {
        ControlById<QPushButton>(dialog, IDOK)->click();
        return dialog.result();
    }

    static int PressCancel(CColorDlg &dialog)
    {
        ControlById<QPushButton>(dialog, IDCANCEL)->click();
        return dialog.result();
    }

    // Answers the font chooser with `family` at `points`.
    static std::function<int(QFontDialog &)> ChooseFont(const QString &family, int points)
    {
        // Captures copies, because the function is kept in `m_fontChooser` and runs later, when a
        // button opens the chooser.
        return [family, points](QFontDialog &chooser) {
            chooser.setCurrentFont(QFont(family, points));
            return int(QDialog::Accepted);
        };
    }

    // The dialogs get pointers to these two settings. A dialog is a local of its test body, so the
    // settings, being fixture members, outlive it.
    CFontSetting m_consoleFont{"Fonts", "Console"};
    CFontSetting m_commandFont{"Fonts", "Command"};
    std::function<int(CColorDlg &)> m_user;
    std::function<int(QFontDialog &)> m_fontChooser;
    int m_fontChoosersOpened = 0;
};

// ---------------------------------------------------------------------------
// The template.

enum class Kind { Button, Picker, Label, Sample };

// `units` is in dialog units, not pixels. An `id` of -1 marks a label that has no id of its own
// and is looked up by `text`.
struct TemplateRow {
    int id;
    Kind kind;
    const char *text;
    QRect units;
};

// Ids 1 and 2 are IDOK and IDCANCEL. The order of the rows carries meaning too, as the tab order
// follows it. The texts are compared exactly, so the double spaces in two labels and the ampersand
// in "&Change" belong to the expectation.
const std::vector<TemplateRow> &TemplateRows()
{
    static const std::vector<TemplateRow> rows = {
        {1, Kind::Button, "OK", QRect(121, 265, 50, 14)},
        {2, Kind::Button, "Cancel", QRect(179, 265, 50, 14)},
        {-1, Kind::Label, "Console background  colour", QRect(16, 18, 89, 8)},
        {-1, Kind::Label, "Command font", QRect(247, 166, 48, 8)},
        {-1, Kind::Label, "Console font colour", QRect(15, 45, 63, 8)},
        {1004, Kind::Picker, "", QRect(116, 17, 31, 14)},
        {1005, Kind::Sample, "", QRect(78, 84, 181, 53)},
        {1006, Kind::Picker, "", QRect(115, 46, 31, 14)},
        {1007, Kind::Button, "&Change", QRect(145, 140, 53, 15)},
        {-1, Kind::Label, "Console focus background colour", QRect(170, 18, 106, 8)},
        {1008, Kind::Picker, "", QRect(285, 17, 31, 14)},
        {-1, Kind::Label, "Console focus font colour", QRect(169, 45, 82, 8)},
        {1009, Kind::Picker, "", QRect(285, 46, 31, 14)},
        {-1, Kind::Label, "Command background  colour", QRect(8, 182, 95, 8)},
        {-1, Kind::Label, "Command font colour", QRect(7, 209, 69, 8)},
        {1010, Kind::Picker, "", QRect(108, 180, 31, 14)},
        {1011, Kind::Picker, "", QRect(107, 209, 31, 14)},
        {-1, Kind::Label, "Console font", QRect(150, 73, 42, 8)},
        {1012, Kind::Sample, "", QRect(181, 177, 181, 53)},
        {1013, Kind::Button, "&Change", QRect(247, 233, 53, 15)},
        {-1, Kind::Label, "Form colour", QRect(7, 241, 38, 8)},
        {1014, Kind::Picker, "", QRect(107, 241, 31, 14)},
    };
    return rows;
}

// The label rows share the id -1, which leaves the text as their key, so no two label rows may
// have the same text.
QWidget *ControlOfRow(QDialog &dialog, const TemplateRow &row)
{
    if (row.id == -1) {
        return LabelWithText(dialog, QString::fromLatin1(row.text));
    }
    return ControlById<QWidget>(dialog, row.id);
}

TEST_F(ColorDlgTest, FollowsItsTemplate)
{
    CColorDlg dialog = MakeDialog(&m_consoleFont, &m_commandFont);
    const CDialogUnits &units = dialog.Units();
    // Four horizontal units make one base unit, as do eight vertical ones, so both conversions
    // give back the base sizes themselves. The width may be stretched and is checked as a lower
    // bound; the height must match exactly.
    EXPECT_GE(units.ToPixelsX(4), CDialogUnits(dialog.font()).BaseUnitX())
        << "the horizontal unit is the font's, or wider where the labels need it";
    EXPECT_EQ(units.ToPixelsY(8), CDialogUnits(dialog.font()).BaseUnitY());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Colours"));
    EXPECT_EQ(dialog.size(), units.ToPixels(QSize(377, 286)));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "a modal frame is not resizable";

    for (const TemplateRow &row : TemplateRows()) {
        const std::string what = std::to_string(row.id) + " \"" + row.text + "\"";
        QWidget *control = ControlOfRow(dialog, row);
        // Stops the test here, since the geometry check below would go through the null pointer. A
        // wrong position, in contrast, lets the remaining rows be checked.
        ASSERT_NE(control, nullptr) << "case " << what << ": missing";
        // Converted with the dialog's own units, so the expected pixels follow the font in use and
        // any widening for the labels.
        const QRect expected = units.ToPixels(row.units);
        EXPECT_EQ(control->geometry(), expected) << "case " << what;
        switch (row.kind) {
        case Kind::Button:
            ASSERT_NE(qobject_cast<QPushButton *>(control), nullptr) << "case " << what;
            EXPECT_EQ(qobject_cast<QPushButton *>(control)->text(), QString::fromLatin1(row.text)) << "case " << what;
            break;
        case Kind::Picker:
            EXPECT_NE(qobject_cast<CColourPickerXP *>(control), nullptr) << "case " << what;
            break;
        case Kind::Sample:
            ASSERT_NE(qobject_cast<QLabel *>(control), nullptr) << "case " << what;
            EXPECT_NE(qobject_cast<QLabel *>(control)->frameShape(), QFrame::NoFrame) << "case " << what;
            break;
        // Nothing is left to check: the lookup has already matched the text, and the geometry was
        // compared above.
        case Kind::Label:
            break;
        }
    }
    EXPECT_TRUE(ControlById<QPushButton>(dialog, IDOK)->isDefault());
}

TEST_F(ColorDlgTest, TabsThroughTheControlsInTemplateOrder)
{
    CColorDlg dialog = MakeDialog(&m_consoleFont, &m_commandFont);
    // The template's order without the labels and without the samples 1005 and 1012, which are not
    // tab stops.
    const std::vector<int> expected = {1, 2, 1004, 1006, 1007, 1008, 1009, 1010, 1011, 1013, 1014};
    std::vector<int> order;
    QWidget *first = ControlById<QWidget>(dialog, IDOK);
    QWidget *widget = first;
    do {
        // Tests one bit instead of comparing, because Qt's strong and wheel focus policies include
        // tab focus as well.
        if (widget->focusPolicy() & Qt::TabFocus) {
            // Controls carry their id as object name. A name that is not a number gives 0, which
            // `expected` does not contain, so a stray tab stop fails the comparison.
            order.push_back(widget->objectName().toInt());
        }
        // The focus chain is a ring, so the walk ends on coming back to OK. The size bound ends it
        // as well: after a twelfth stop the list is longer than the eleven expected and is bound
        // to differ.
        widget = widget->nextInFocusChain();
    } while (widget != first && order.size() <= expected.size());
    EXPECT_EQ(order, expected);
}

// At every font size each label shows its whole text and covers no control.
TEST_F(ColorDlgTest, LabelsShowTheirWholeTextAtAnyFontSize)
{
    // Puts the font back in a destructor, because a failed ASSERT returns from the test early and
    // the changed application font would otherwise reach later tests.
    struct FontRestorer {
        QFont original = QApplication::font();
        ~FontRestorer() { QApplication::setFont(original); }
    } restorer;
    for (int pointSize : {7, 9, 12, 18}) {
        QFont font = restorer.original;
        font.setPointSize(pointSize);
        // Must come before the dialog is made, so that it is laid out with this font; each size
        // therefore gets a dialog of its own.
        QApplication::setFont(font);
        CColorDlg dialog = MakeDialog(&m_consoleFont, &m_commandFont);
        for (const TemplateRow &row : TemplateRows()) {
            if (row.kind != Kind::Label) {
                continue;
            }
            QLabel *label = LabelWithText(dialog, QString::fromLatin1(row.text));
            ASSERT_NE(label, nullptr) << "case " << row.text;
            // Measured with the label's own font, so the bound grows with the point size.
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                << "case " << pointSize << " pt: \"" << row.text << "\" is cut off";
            EXPECT_TRUE(dialog.rect().contains(label->geometry())) << "case " << pointSize << " pt, " << row.text;
            // Compares labels with buttons, pickers and samples, and leaves out label against
            // label.
            for (const TemplateRow &other : TemplateRows()) {
                if (other.kind == Kind::Label) {
                    continue;
                }
                EXPECT_FALSE(label->geometry().intersects(ControlOfRow(dialog, other)->geometry()))
                    << "case " << pointSize << " pt: \"" << row.text << "\" covers control " << other.id;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The colours.

TEST_F(ColorDlgTest, OpensWithTheColoursAndEmptySamples)
{
    CColorDlg dialog = MakeDialog(&m_consoleFont, &m_commandFont);
    // The colours are checked twice: on the pickers while the dialog is shown, and in Colors()
    // after OK, where pickers left alone must give back what they were given.
    m_user = [](CColorDlg &shown) {
        for (const PickerRow &row : PickerRows()) {
            auto *picker = ControlById<CColourPickerXP>(shown, row.id);
            EXPECT_EQ(Hex(picker->GetColour()), Hex(row.initial)) << "case " << row.what;
        }
        // Both settings were passed in, yet the samples start empty: a sample gets its text from a
        // choice made in this dialog.
        for (int sample : {1005, 1012}) {
            EXPECT_EQ(ControlById<QLabel>(shown, sample)->text(), QString()) << "case sample " << sample;
        }
        return PressOk(shown);
    };

    EXPECT_EQ(dialog.DoModal(), IDOK);
    for (const PickerRow &row : PickerRows()) {
        // The call binds tighter than `.*`, so the row's member pointer is applied to what
        // Colors() returns.
        EXPECT_EQ(Hex(dialog.Colors().*row.field), Hex(row.initial)) << "case " << row.what;
    }
    EXPECT_EQ(m_fontChoosersOpened, 0);
}

// Uses WithParamInterface and not TestWithParam, because ColorDlgTest already brings in
// ::testing::Test and a second copy of that base would be ambiguous.
class ColorDlgPickerTest : public ColorDlgTest, public ::testing::WithParamInterface<PickerRow> {};

// A colour picked on one picker comes out in its own field of Colors() and no other.
TEST_P(ColorDlgPickerTest, PickedColourLandsInItsOwnField)
{
    const PickerRow &picked = GetParam();
    CColorDlg dialog = MakeDialog(&m_consoleFont, &m_commandFont);
    // Capturing by reference is enough here, as the callback runs inside DoModal, while the locals
    // of the test still exist.
    m_user = [&](CColorDlg &shown) {
        auto *picker = ControlById<CColourPickerXP>(shown, picked.id);
        picker->setFocus();
        QTest::keyClick(picker, Qt::Key_Space);
        // Starting from Home makes the key path independent of the current colour, which is not in
        // the palette and so gives no position to count from.
        QTest::keyClick(picker->DropDown(), Qt::Key_Home);  // Automatic
        QTest::keyClick(picker->DropDown(), Qt::Key_Down);  // the first colour, black
        QTest::keyClick(picker->DropDown(), Qt::Key_Right); // brown
        QTest::keyClick(picker->DropDown(), Qt::Key_Return);
        EXPECT_TRUE(shown.isVisible()) << "case " << picked.what << ": picking must not close the dialog";
        return PressOk(shown);
    };

    ASSERT_EQ(dialog.DoModal(), IDOK);
    for (const PickerRow &row : PickerRows()) {
        // Brown is expected in the picked row alone; the other six must keep their initial values,
        // so a picker that writes to a neighbour's field fails twice, once for each field.
        const COLORREF expected = row.id == picked.id ? RGB(0x99, 0x33, 0x00) : row.initial;
        EXPECT_EQ(Hex(dialog.Colors().*row.field), Hex(expected))
            << "case picked " << picked.what << ", read " << row.what;
    }
}

// The automatic entry reads 0xFF000000 and shows as the default colour of
// what the picker paints.
TEST_P(ColorDlgPickerTest, AutomaticEntryReadsTheAutomaticValue)
{
    const PickerRow &picked = GetParam();
    CColorDlg dialog = MakeDialog(&m_consoleFont, &m_commandFont);
    QColor shownColour;
    m_user = [&](CColorDlg &shown) {
        auto *picker = ControlById<CColourPickerXP>(shown, picked.id);
        // Opens the popup with Return, where the test above uses Space, so both keys are covered.
        QTest::keyClick(picker, Qt::Key_Return);
        QTest::keyClick(picker->DropDown(), Qt::Key_Home);
        QTest::keyClick(picker->DropDown(), Qt::Key_Return);
        // Read while the dialog is open and compared after it has closed, together with the stored
        // value.
        shownColour = picker->ShownColour();
        return PressOk(shown);
    };

    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(Hex(dialog.Colors().*picked.field), Hex(CLR_AUTOMATIC)) << "case " << picked.what;
    // The stored value is a marker and not a colour to paint, so what is shown must come from the
    // application's palette: Base for a background, Text for a text colour, Button for the form.
    EXPECT_EQ(shownColour, QApplication::palette().color(picked.automaticRole)) << "case " << picked.what;
}

// Two tests over seven rows give fourteen cases.
INSTANTIATE_TEST_SUITE_P(Pickers, ColorDlgPickerTest, ::testing::ValuesIn(PickerRows()));

// `user` acts on the shown dialog and returns the handler's answer; `expected` is what DoModal
// must make of that answer.
struct AnswerCase {
    const char *what;
    std::function<int(CColorDlg &)> user;
    int expected;
};

class ColorDlgAnswerTest : public ColorDlgTest, public ::testing::WithParamInterface<AnswerCase> {};

// DoModal does not pass the handler's answer through: an acceptance becomes IDOK, and other
// answers, such as the 5 in the last row, become IDCANCEL.
TEST_P(ColorDlgAnswerTest, ReportsOkOnlyWhenAccepted)
{
    const AnswerCase &c = GetParam();
    CColorDlg dialog = MakeDialog(&m_consoleFont, &m_commandFont);
    m_user = c.user;
    EXPECT_EQ(dialog.DoModal(), c.expected) << "case " << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, ColorDlgAnswerTest, ::testing::Values(
    AnswerCase{"OK", [](CColorDlg &d) { ControlById<QPushButton>(d, IDOK)->click(); return d.result(); }, IDOK},
    AnswerCase{"Cancel", [](CColorDlg &d) { ControlById<QPushButton>(d, IDCANCEL)->click(); return d.result(); },
               IDCANCEL},
    AnswerCase{"Escape", [](CColorDlg &d) { QTest::keyClick(&d, Qt::Key_Escape); return d.result(); },
               IDCANCEL},
    AnswerCase{"Enter on a picker opens it and does not confirm",
               [](CColorDlg &d) {
                   // Return must open the popup and not reach the default OK button, and Escape
                   // then closes the popup. The dialog itself has not been finished, so its result
                   // is still a rejection; had Return confirmed it, the answer would be IDOK and
                   // the case would fail.
                   auto *picker = ControlById<CColourPickerXP>(d, 1004);
                   QTest::keyClick(picker, Qt::Key_Return);
                   QTest::keyClick(picker->DropDown(), Qt::Key_Escape);
                   return d.result();
               },
               IDCANCEL},
    AnswerCase{"an answer that is not OK", [](CColorDlg &) { return 5; }, IDCANCEL}));

// ---------------------------------------------------------------------------
// The fonts.

struct FontButtonCase {
    const char *what;
    int button;
    int sample;
    // The sample that belongs to the other button and must stay empty when this one is used.
    int otherSample;
    bool console; // which setting the button changes
};

// Two installed faces that the font engine gives by their own names, and that
// are not the settings' default face.
QStringList TwoInstalledFaces()
{
    QStringList faces;
    for (const QString &family : QFontDatabase::families()) {
        // QFontInfo tells which face is really used for a family. The tests compare that name with
        // the chosen one, so a family that is replaced by another face would fail them without any
        // fault in the dialog.
        if (family != QStringLiteral("Lucida Sans Unicode") && QFontInfo(QFont(family, 12)).family() == family
            && !QFontDatabase::isPrivateFamily(family)) {
            faces << family;
        }
        // Two are enough: one for the first choice and one to replace it. The list can come back
        // shorter, which SetUp checks.
        if (faces.size() == 2) {
            break;
        }
    }
    return faces;
}

class ColorDlgFontTest : public ColorDlgTest, public ::testing::WithParamInterface<FontButtonCase>
{
protected:
    void SetUp() override
    {
        // Comes first because it installs the modal handler. The inherited TearDown removes it
        // again, also when the test is skipped below.
        ColorDlgTest::SetUp();
        m_faces = TwoInstalledFaces();
        // The test bodies index both faces without a check of their own, so they must not run with
        // fewer than two.
        if (m_faces.size() < 2) {
            GTEST_SKIP() << "fewer than two font faces installed";
        }
    }

    QStringList m_faces;

    // These name the settings by their part in the case: for the command button, Changed() is
    // `m_commandFont` and Untouched() is `m_consoleFont`.
    CFontSetting &Changed() { return GetParam().console ? m_consoleFont : m_commandFont; }
    CFontSetting &Untouched() { return GetParam().console ? m_commandFont : m_consoleFont; }
};

TEST_P(ColorDlgFontTest, ShowsTheChosenFaceInThatFace)
{
    const FontButtonCase &c = GetParam();
    // Copied before the dialog opens, to be compared once it has closed.
    const std::string untouchedFace = FaceName(Untouched().GetLogFont());
    CColorDlg dialog = MakeDialog(&m_consoleFont, &m_commandFont);
    m_fontChooser = ChooseFont(m_faces[0], 14);
    m_user = [&](CColorDlg &shown) {
        // The click returns after the chooser has been answered, so the sample can be read at
        // once.
        ControlById<QPushButton>(shown, c.button)->click();
        QLabel *sample = ControlById<QLabel>(shown, c.sample);
        EXPECT_EQ(sample->text(), m_faces[0]) << "case " << c.what;
        // The text merely names the face; this checks that the label is drawn in it as well.
        EXPECT_EQ(QFontInfo(sample->font()).family(), m_faces[0]) << "case " << c.what;
        EXPECT_EQ(ControlById<QLabel>(shown, c.otherSample)->text(), QString()) << "case " << c.what;

        // A second choice replaces the first.
        m_fontChooser = ChooseFont(m_faces[1], 10);
        // `sample` is not looked up again, so the second choice has to update the same label.
        ControlById<QPushButton>(shown, c.button)->click();
        EXPECT_EQ(sample->text(), m_faces[1]) << "case " << c.what;
        EXPECT_EQ(QFontInfo(sample->font()).family(), m_faces[1]) << "case " << c.what;
        return PressOk(shown);
    };

    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(m_fontChoosersOpened, 2) << "case " << c.what;
    EXPECT_EQ(FaceName(Changed().GetLogFont()), m_faces[1].toStdString()) << "case " << c.what;
    // Together with the check before it, this catches a button that writes to the wrong setting,
    // or to both.
    EXPECT_EQ(FaceName(Untouched().GetLogFont()), untouchedFace) << "case " << c.what;
}

// A font chosen and then the dialog cancelled: the setting keeps the font.
TEST_P(ColorDlgFontTest, CancelKeepsTheChosenFont)
{
    const FontButtonCase &c = GetParam();
    CColorDlg dialog = MakeDialog(&m_consoleFont, &m_commandFont);
    m_fontChooser = ChooseFont(m_faces[0], 14);
    m_user = [&](CColorDlg &shown) {
        ControlById<QPushButton>(shown, c.button)->click();
        // The accepted chooser has already changed the setting by now, and Cancel does not roll
        // that back; it gives up the dialog's answer, not the font.
        return PressCancel(shown);
    };

    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(FaceName(Changed().GetLogFont()), m_faces[0].toStdString()) << "case " << c.what;
}

TEST_P(ColorDlgFontTest, CancelledChooserChangesNothing)
{
    const FontButtonCase &c = GetParam();
    const LOGFONT before = Changed().GetLogFont();
    CColorDlg dialog = MakeDialog(&m_consoleFont, &m_commandFont);
    // Selects another font before rejecting, so a dialog that took the chooser's font without
    // looking at its answer would be caught.
    m_fontChooser = [face = m_faces[0]](QFontDialog &chooser) {
        chooser.setCurrentFont(QFont(face, 20));
        return int(QDialog::Rejected);
    };
    QFont sampleFontBefore;
    m_user = [&](CColorDlg &shown) {
        QLabel *sample = ControlById<QLabel>(shown, c.sample);
        sampleFontBefore = sample->font();
        ControlById<QPushButton>(shown, c.button)->click();
        EXPECT_EQ(sample->text(), QString()) << "case " << c.what;
        // The font is compared besides the text, since a changed font would not be seen on an
        // empty label.
        EXPECT_EQ(sample->font(), sampleFontBefore) << "case " << c.what;
        return PressOk(shown);
    };

    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(m_fontChoosersOpened, 1) << "case " << c.what;
    EXPECT_EQ(FaceName(Changed().GetLogFont()), FaceName(before)) << "case " << c.what;
    // The face alone would not show a changed size; the rejected chooser held 20 points.
    EXPECT_EQ(Changed().GetLogFont().lfHeight, before.lfHeight) << "case " << c.what;
}

TEST_P(ColorDlgFontTest, WithoutASettingTheButtonDoesNothing)
{
    const FontButtonCase &c = GetParam();
    // Leaves out just the setting of the button under test: the console case passes null and
    // `m_commandFont`, the command case `m_consoleFont` and null.
    CColorDlg dialog(c.console ? nullptr : &m_consoleFont, c.console ? &m_commandFont : nullptr, nullptr,
                     kColors);
    // An accepting answer is kept ready, so a chooser that did open would show in the sample as
    // well as in the count.
    m_fontChooser = ChooseFont(m_faces[0], 14);
    m_user = [&](CColorDlg &shown) {
        ControlById<QPushButton>(shown, c.button)->click();
        EXPECT_EQ(ControlById<QLabel>(shown, c.sample)->text(), QString()) << "case " << c.what;
        return PressOk(shown);
    };

    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(m_fontChoosersOpened, 0) << "case " << c.what << ": no chooser without a setting";
}

// The rows mirror each other: button 1007 fills sample 1005 and leaves 1012 empty, and 1013 does
// the reverse.
INSTANTIATE_TEST_SUITE_P(Buttons, ColorDlgFontTest, ::testing::Values(
    FontButtonCase{"console font", 1007, 1005, 1012, true},
    FontButtonCase{"command font", 1013, 1012, 1005, false}));

} // namespace
