// velkpanel-icons DIR SIZE...: velkpanel's icon as an icon theme's PNGs.
#include "panel_artwork.h"
#include "dialogkit/icon_theme.h"

int main(int argc, char **argv) { return dialogkit::writeIconTheme(argc, argv, "velkpanel", velkpanel::iconImage); }
