/*
 * Derives the size of a dialog unit from the dialog font and converts template positions and sizes
 * to pixels, a quarter of the base width across and an eighth of the base height down.
 */
#include "dialogkit/dialog_units.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>

namespace dialogkit {
namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int scaleRounded(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    // With base width 6, 189 units give 1134; adding 2 and dividing by 4 gives 284 for the exact
    // 283.5.
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

int DialogUnits::toPixelsX(int units) const { return scaleRounded(units, baseWidth, 4); }

int DialogUnits::toPixelsY(int units) const { return scaleRounded(units, baseHeight, 8); }

QRect DialogUnits::toPixels(int x, int y, int width, int height) const {
    return QRect(toPixelsX(x), toPixelsY(y), toPixelsX(width), toPixelsY(height));
}

QFont dialogFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

void makeDialogFontTheDefault() {
    // Taken before the default changes, so that the classes below keep the desktop's font.
    const QFont desktop = QApplication::font();
    QApplication::setFont(dialogFont());
    // QTipLabel is the tool tips' window.
    for (const char *className : {"QMenu", "QMessageBox", "QTipLabel"}) QApplication::setFont(desktop, className);
}

DialogUnits dialogUnitsFor(const QFont &font) {
    const QFontMetrics metrics(font);
    const int alphabetWidth =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average letter width, rounded: 350 pixels give 376 / 52 = 7.
    return DialogUnits{(alphabetWidth + 26) / 52, metrics.height()};
}

}  // namespace dialogkit
