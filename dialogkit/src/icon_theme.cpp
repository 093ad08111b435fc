/*
 * Turns a drawing function into icons, either live or as files. drawnIcon() wraps it in an icon
 * engine that draws a square image for a requested side length and keeps the pixmap, so a later
 * request for that side skips the drawing. writeIconTheme() calls the same function without the
 * engine and saves one PNG per size given on the command line.
 */
#include "dialogkit/icon_theme.h"

#include <QDir>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <cstdio>

namespace dialogkit {
namespace {

class DrawnIconEngine final : public QIconEngine {
public:
    explicit DrawnIconEngine(IconPainter draw) : draw_(draw) {}

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override {
        // The shorter side decides, so 40x24 gives 24; the lower bound of 1 keeps an empty or
        // invalid size from reaching the drawing function as zero or less.
        const int side = qMax(1, qMin(size.width(), size.height()));
        auto found = pixmaps_.constFind(side);
        if (found == pixmaps_.cend()) found = pixmaps_.insert(side, QPixmap::fromImage(draw_(side)));
        if (mode == QIcon::Disabled) {
            // ARGB32 is not premultiplied, so alpha can be halved without scaling the colours. The
            // work is done on a separate image, so the stored pixmap keeps its colours.
            QImage grey = found->toImage().convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < grey.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
                for (int x = 0; x < grey.width(); ++x) {
                    const int g = qGray(line[x]);
                    line[x] = qRgba(g, g, g, qAlpha(line[x]) / 2);
                }
            }
            return QPixmap::fromImage(grey);
        }
        return *found;
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        const int side = qMin(rect.width(), rect.height());
        if (side <= 0) return;
        // Centres the square: a 40x24 area gives side 24 and an x offset of 8.
        const QRect square(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        painter->drawPixmap(square, pixmap(square.size(), mode, state));
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override {
        const int side = qMin(size.width(), size.height());
        return QSize(side, side);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    }
    QIconEngine *clone() const override { return new DrawnIconEngine(*this); }
    QString key() const override { return QStringLiteral("dialogkit-drawn"); }

private:
    IconPainter draw_;
    QHash<int, QPixmap> pixmaps_;
};

}  // namespace

// QIcon takes ownership of the engine.
QIcon drawnIcon(IconPainter draw) { return QIcon(new DrawnIconEngine(draw)); }

int writeIconTheme(int argc, char **argv, const char *iconName, IconPainter draw) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIR SIZE...\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        // Sizes are checked one by one, so those before a bad one have already been written.
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "%s: bad size %s\n", argv[0], argv[i]);
            return 2;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        const QString path = QStringLiteral("%1/%2.png").arg(dir, QString::fromUtf8(iconName));
        if (!QDir().mkpath(dir) || !draw(size).save(path, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
            return 1;
        }
    }
    return 0;
}

}  // namespace dialogkit
