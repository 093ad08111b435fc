// The body of a program's icon tool: "TOOL DIR SIZE..." writes the program's
// icon at each size as DIR/<size>x<size>/apps/<iconName>.png, the layout of
// an icon theme, so that installing DIR under share/icons/hicolor gives the
// desktop its application icon.
#pragma once

#include <QImage>

namespace dialogkit {

// Returns the process's exit status: 0, 1 when a file cannot be written,
// 2 for a bad command line.
int writeIconTheme(int argc, char **argv, const char *iconName, QImage (*draw)(int size));

}  // namespace dialogkit
