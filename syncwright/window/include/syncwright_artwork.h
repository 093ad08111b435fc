// Syncwright's icon, drawn by code: a clock face inside two arrows that
// chase each other round it (the host clock kept in step). It is the
// window's icon, the tray icon and the desktop's application icon.
#pragma once

#include <QIcon>
#include <QImage>

namespace syncwright {

// The icon at one size (square, transparent background).
QImage iconImage(int size);

// The icon at every size it is asked for, drawn when first asked.
QIcon programIcon();

}  // namespace syncwright
