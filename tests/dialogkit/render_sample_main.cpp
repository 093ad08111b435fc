// The shape of each program's "render-dialogs DIR" tool, over the sample dialog.
#include "dialogkit/render.h"
#include "sample_dialog.h"

int main(int argc, char **argv) {
    return dialogkit::renderDialogsMain(argc, argv, [](dialogkit::DialogGallery &gallery) {
        gallery.add(QStringLiteral("500-sample"), [] { return std::make_unique<sample::SampleDialog>(); });
    });
}
