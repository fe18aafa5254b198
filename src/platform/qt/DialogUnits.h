#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

// Dialog templates give positions and sizes in dialog units, so that a dialog
// keeps its proportions whatever the size of its font. A horizontal unit is a
// quarter of the dialog font's average character width and a vertical unit an
// eighth of its height, computed as Windows computes them.
//
// The dialog font of the templates ("MS Shell Dlg", 8 points) stands for the
// desktop's user-interface font; on Linux that is the application's default
// font, in the family and point size the desktop chose. A dialog therefore
// converts with the font it shows its controls in: CDialogUnits(dialog.font()).

namespace DialogUnitMath {

// The characters whose mean width is the average character width.
inline constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The average character width for `alphabetWidth`, the width in pixels of
// kAlphabet drawn as one string: its 52nd part, halves rounded up.
int AverageCharWidth(int alphabetWidth);

// number * numerator / denominator with a 64-bit product, rounded to the
// nearest integer, halves away from zero. A zero denominator gives -1.
int MulDiv(int number, int numerator, int denominator);

} // namespace DialogUnitMath

class CDialogUnits
{
public:
    // The units of `font`, measured on the default screen.
    explicit CDialogUnits(const QFont &font);

    // Units from known base units (average character width and height in
    // pixels); both are kept at least 1.
    CDialogUnits(int baseUnitX, int baseUnitY);

    // The measured base units: average character width and height.
    int BaseUnitX() const { return m_nBaseUnitX; }
    int BaseUnitY() const { return m_nBaseUnitY; }

    // These units with the horizontal unit widened, if need be, just enough
    // that `units` horizontal units span at least `pixels`. A dialog uses it
    // where its font's text runs wider than its template allows (the
    // templates were measured in a narrower font), so that it keeps its
    // layout, only wider, and shows every label whole.
    CDialogUnits WidenedToFit(int pixels, int units) const;

    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;

    // A template rectangle in pixels. Position and size are each converted
    // on their own, as Windows does when it creates a template's controls.
    QRect ToPixels(int x, int y, int cx, int cy) const;
    QRect ToPixels(const QRect &units) const;
    QSize ToPixels(QSize units) const;

    // Puts `control` where the template row (x, y, cx, cy) says, inside its
    // parent's client area.
    void Place(QWidget &control, int x, int y, int cx, int cy) const;

    // Gives `dialog` the client size of its template, fixed: the templates'
    // dialogs have a modal frame and cannot be resized.
    void SizeDialog(QWidget &dialog, int cx, int cy) const;

private:
    int m_nBaseUnitX = 1;
    int m_nBaseUnitY = 1;
    // Horizontal pixels are units * m_nScaleX / m_nDivisorX: the base unit
    // over 4, unless widened.
    int m_nScaleX = 1;
    int m_nDivisorX = 4;
};
