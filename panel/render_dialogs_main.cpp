// velkpanel-render-dialogs DIR: a PNG picture of each of velkpanel's dialogs
// as it opens, drawn offscreen in demonstration mode.
#include "dialogkit/render.h"
#include "gallery.h"
#include "program_state.h"

int main(int argc, char** argv) {
    VelkBoard demoBoard{nullptr, velkpanel::kDemonstrationModel};
    return dialogkit::renderDialogsMain(
        argc, argv, [&demoBoard](dialogkit::DialogGallery& gallery) { velkpanel::fillGallery(gallery, demoBoard); });
}
