// velkpanel-picture FILE: draws the main window's picture into FILE as raw
// 32-bit pixels (0xffRRGGBB in the machine's byte order, row after row),
// drawn on to the size of the largest usual client area, at build time, so
// the program takes it as it is instead of drawing or copying it.
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "panel_artwork.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    QGuiApplication application(argc, argv);  // text needs the fonts
    const QImage picture = velkpanel::carriedPicture();
    QFile file(QString::fromLocal8Bit(argv[1]));
    const auto bytes = static_cast<qint64>(picture.sizeInBytes());
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char *>(picture.constBits()), bytes) != bytes || !file.flush()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
