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

// The client area's picture: picture from the origin, scaled down to fit a
// smaller client area (proportions kept); in a larger one (a dialog font
// wider or taller than the one the layout was drawn in) its last column and
// row, the backdrop, are drawn on to the edges.
QImage pictureForClient(const QImage &picture, QSize client);

// The program carries the picture drawn at build time as raw pixels, already
// drawn on to this size as pictureForClient() would: a client area up to it
// (the client areas of the usual dialog fonts) takes its picture straight
// from the program's read-only data, with nothing drawn, decoded or copied.
inline constexpr int kCarriedWidth = 656;
inline constexpr int kCarriedHeight = 544;
// The carried pixels in the order the picture tool writes them: row after
// row of 32-bit 0xffRRGGBB values in the machine's byte order.
QImage carriedPicture();

// The picture (488 x 439) as carried in the program; drawn here if it is not there.
QImage boardPicture();
// pictureForClient(boardPicture(), client), without a copy where the
// carried pixels reach.
QImage boardPictureForClient(QSize client);

// The program icon at one size (square).
QImage iconImage(int size);

// The program icon with the usual sizes, each drawn when first asked for;
// the same icon (and its drawn sizes) for every window of the run.
QIcon programIcon();

}  // namespace velkpanel
