// syncwright-icons DIR SIZE...: syncwright's icon as an icon theme's PNGs.
#include "syncwright_artwork.h"
#include "dialogkit/icon_theme.h"

int main(int argc, char **argv) { return dialogkit::writeIconTheme(argc, argv, "syncwright", syncwright::iconImage); }
