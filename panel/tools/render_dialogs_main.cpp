// velkpanel-render-dialogs DIR: a PNG picture of each of velkpanel's dialogs
// as it opens, drawn offscreen in demonstration mode.
#include "dialogkit/render.h"
#include "gallery.h"
#include "session.h"

int main(int argc, char **argv) {
    velkpanel::Session session;
    session.board().makeDemonstration();
    return dialogkit::renderDialogsMain(
        argc, argv, [&session](dialogkit::DialogGallery &gallery) { velkpanel::fillGallery(gallery, session); });
}
