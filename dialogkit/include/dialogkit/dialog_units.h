// Dialog units: positions and sizes in a dialog template are measured in
// quarters of the dialog font's average character width (horizontally) and
// eighths of its height (vertically), so a layout keeps its proportions
// whatever the font and screen.
#pragma once

#include <QFont>
#include <QRect>

namespace dialogkit {

struct DialogUnits {
    int baseWidth;   // average character width in pixels
    int baseHeight;  // character height in pixels

    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    QRect toPixels(int x, int y, int width, int height) const;
};

// The dialog font: the platform's default sans serif face at 8 points, the
// stand-in for the 8-point sans serif font that the templates were drawn in.
QFont dialogFont();

// For a program whose windows are all dialogs: makes the dialog font the
// application's default, so that a control laying out text before it takes
// its dialog's font (a line edit does as it is made) finds that font loaded
// rather than loading the desktop's as well. Menus, message boxes and tool
// tips keep the desktop's font, as before. Call it before any widget exists.
void makeDialogFontTheDefault();

// Base units of a font: the average width of "A".."Z" and "a".."z" (rounded),
// and the font's height.
DialogUnits dialogUnitsFor(const QFont &font);

}  // namespace dialogkit
