// A program's icon drawn by code: as the window and tray icon at run time,
// and as an icon theme's PNGs at build time.
#pragma once

#include <QIcon>
#include <QImage>

namespace dialogkit {

// Draws the icon square, at `size` pixels a side.
using IconPainter = QImage (*)(int size);

// An icon that draws itself with `draw` at each size asked for, when first
// asked (most sizes never are), and keeps what it drew.
QIcon drawnIcon(IconPainter draw);

// The body of a program's icon tool: "TOOL DIR SIZE..." writes the icon at
// each size as DIR/<size>x<size>/apps/<iconName>.png, the layout of an icon
// theme, so that installing DIR under share/icons/hicolor gives the desktop
// its application icon.

// Returns the process's exit status: 0, 1 when a file cannot be written,
// 2 for a bad command line.
int writeIconTheme(int argc, char **argv, const char *iconName, IconPainter draw);

}  // namespace dialogkit
