// velkpanel-icons DIR SIZE...: writes the program icon at each size as
// DIR/<size>x<size>/apps/velkpanel.png, the layout of an icon theme.
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

#include "artwork.h"

// Handles the sizes one by one in argument order, so a bad size or a failed write ends the run but
// leaves the icons already written in place. The exit status is 2 for wrong usage or a bad size, 1
// when a directory or file cannot be written, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIR SIZE...\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "velkpanel-icons: bad size %s\n", argv[i]);
            return 2;
        }
        // One arg(size) fills both %2 places: size 48 gives DIR/48x48/apps.
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        const QString path = dir + QStringLiteral("/velkpanel.png");
        if (!QDir().mkpath(dir) || !velkpanel::iconImage(size).save(path, "PNG")) {
            std::fprintf(stderr, "velkpanel-icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
