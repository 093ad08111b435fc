// The program's own artwork, drawn by code: the program icon and the main
// window's picture of a timing board.
#pragma once

#include <QIcon>
#include <QImage>

namespace velkpanel {

inline constexpr int kPictureWidth = 488;
inline constexpr int kPictureHeight = 439;

// The main window's picture, 488 x 439 pixels, drawn.
QImage drawBoardPicture();

// The same picture as drawn at build time and carried in the program as raw
// pixels, which costs nothing to load; drawn here if it is not there.
QImage boardPicture();

// The program icon at one size (square).
QImage iconImage(int size);

// The program icon with the usual sizes, each drawn when first asked for.
QIcon programIcon();

}  // namespace velkpanel
