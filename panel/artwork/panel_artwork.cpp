/*
 * Paints the board picture and the icon with QPainter, and fits the picture to a client area.
 * Requests for the picture first try a view of pixels embedded as a Qt resource and fall back to
 * drawing when that resource is absent or has the wrong size. The embedded pixels come from the
 * same drawing and extension code, so both routes are meant to give the same image. The icon
 * shares the clock face and colours with the picture.
 */
#include "panel_artwork.h"

#include "dialogkit/icon_theme.h"

#include <QCoreApplication>
#include <QFont>
#include <QPixmap>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QResource>
#include <QtMath>
#include <algorithm>

namespace velkpanel {
namespace {

const QColor kBoardGreen(22, 92, 64);
const QColor kBoardEdge(12, 60, 40);
const QColor kGold(214, 170, 60);
const QColor kChip(32, 34, 38);
const QColor kFace(246, 244, 236);
const QColor kAccent(200, 60, 40);

// A clock face with hands at 10:09:36, centred on `c`.
void drawClockFace(QPainter &p, QPointF c, qreal r) {
    QRadialGradient shade(c, r);
    shade.setColorAt(0, kFace);
    shade.setColorAt(1, kFace.darker(112));
    p.setPen(QPen(kChip, r * 0.06));
    p.setBrush(shade);
    p.drawEllipse(c, r, r);
    for (int i = 0; i < 60; ++i) {
        // One mark every 6 degrees. With y growing downwards, (sin a, -cos a) puts mark 0 at the
        // top and runs clockwise.
        const qreal a = i * M_PI / 30;
        const qreal inner = i % 5 == 0 ? r * 0.78 : r * 0.88;
        p.setPen(QPen(kChip, i % 5 == 0 ? r * 0.05 : r * 0.02, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(qSin(a), -qCos(a)) * inner, c + QPointF(qSin(a), -qCos(a)) * r * 0.93);
    }
    // turns is the fraction of a full circle from twelve o'clock, so each hand converts its own
    // unit first.
    auto hand = [&](qreal turns, qreal length, qreal width, const QColor &colour) {
        const qreal a = turns * 2 * M_PI;
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c, c + QPointF(qSin(a), -qCos(a)) * length);
    };
    // 36 seconds are 0.6 minute, so the minute hand stands at 9.6 / 60 = 0.16 turn and the hour
    // hand at 10.16 / 12, about 0.847 turn.
    hand((10 + 9.6 / 60) / 12, r * 0.5, r * 0.09, kChip);
    hand(9.6 / 60, r * 0.75, r * 0.06, kChip);
    hand(36.0 / 60, r * 0.82, r * 0.025, kAccent);
    // Drawn last so that the hub covers the point where the hands meet.
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(c, r * 0.06, r * 0.06);
}

void drawChip(QPainter &p, const QRectF &r, const QString &label) {
    p.setPen(QPen(QColor(180, 180, 180), 1.2));
    // About one pin per 9 pixels, then spread evenly: a width of 120 gives 13 pins some 9.2 apart,
    // each in the middle of its slot. A chip narrower than 9 gets none.
    const int pins = int(r.width() / 9);
    for (int i = 0; i < pins; ++i) {
        const qreal x = r.left() + (i + 0.5) * r.width() / pins;
        p.drawLine(QPointF(x, r.top() - 5), QPointF(x, r.top()));
        p.drawLine(QPointF(x, r.bottom()), QPointF(x, r.bottom() + 5));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kChip);
    p.drawRoundedRect(r, 3, 3);
    p.setPen(QColor(200, 200, 200));
    QFont f("DejaVu Sans", 9);
    f.setBold(true);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, label);
}

}  // namespace

// Paints back to front at fixed coordinates made for 488 x 439, so a new picture size means moving
// the items too. Later items hide earlier ones, which is why the order of the blocks matters.
QImage drawBoardPicture() {
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, kPictureHeight);
    sky.setColorAt(0, QColor(38, 52, 72));
    sky.setColorAt(1, QColor(14, 20, 30));
    p.fillRect(image.rect(), sky);

    // The card, slightly in perspective-free plan view.
    const QRectF card(34, 70, 420, 250);
    p.setPen(QPen(kBoardEdge, 3));
    p.setBrush(kBoardGreen);
    p.drawRoundedRect(card, 8, 8);

    // Traces.
    p.setPen(QPen(QColor(60, 140, 100), 2));
    // Each trace runs right, drops 18 pixels and runs on. The first goes from (54, 110) to (164,
    // 110), (194, 128) and (284, 128); the bend moves 6 pixels right per trace, which keeps the
    // slopes parallel.
    for (int i = 0; i < 9; ++i) {
        const qreal y = card.top() + 40 + i * 20;
        QPainterPath trace(QPointF(card.left() + 20, y));
        trace.lineTo(card.left() + 130 + i * 6, y);
        trace.lineTo(card.left() + 160 + i * 6, y + 18);
        trace.lineTo(card.left() + 250, y + 18);
        p.drawPath(trace);
    }

    // Edge connector fingers.
    p.setPen(Qt::NoPen);
    p.setBrush(kGold);
    // The fingers hang below the card's lower edge, from x = 94 to x = 415, inside the card's
    // right edge at 454.
    for (int i = 0; i < 36; ++i) p.drawRect(QRectF(card.left() + 60 + i * 9, card.bottom(), 6, 22));

    // Bracket with the time-code and GPS connectors.
    p.setBrush(QColor(170, 176, 184));
    p.drawRect(QRectF(card.right(), card.top() - 20, 14, card.height() + 40));
    p.setBrush(kGold.darker(130));
    for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(card.right() + 7, card.top() + 50 + i * 70), 9, 9);

    // Chips come after the traces, so the lines seem to run underneath them.
    drawChip(p, QRectF(card.left() + 40, card.top() + 30, 120, 70), "FPGA");
    drawChip(p, QRectF(card.left() + 40, card.top() + 150, 80, 50), "GPS");
    drawChip(p, QRectF(card.left() + 140, card.top() + 160, 60, 40), "OSC");
    drawClockFace(p, QPointF(card.left() + 320, card.top() + 115), 82);

    // Title.
    QFont title("DejaVu Sans", 30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(kFace);
    p.drawText(QRectF(0, 352, kPictureWidth, 48), Qt::AlignCenter, "VELK Timing Board");
    QFont sub("DejaVu Sans", 12);
    p.setFont(sub);
    p.setPen(QColor(170, 190, 210));
    p.drawText(QRectF(0, 398, kPictureWidth, 24), Qt::AlignCenter,
               "time of year \u00b7 heartbeat \u00b7 match \u00b7 time tags \u00b7 GPS");
    return image;
}

QImage pictureForClient(const QImage &picture, QSize client) {
    // The row copy below treats pixels as QRgb, which needs a 32-bit format.
    QImage image = picture.convertToFormat(QImage::Format_RGB32);
    // One side being too large is enough to scale. A 400 x 439 client gets a picture of about 400
    // x 360, and the rows left over are filled below.
    if (image.width() > client.width() || image.height() > client.height())
        image = image.scaled(client, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Besides the exact fit, this keeps null and empty sizes away from the loop, which reads row
    // height - 1 and column width - 1.
    if (image.size() == client || image.isNull() || client.isEmpty()) return image;
    // Row by row: the picture's pixels, then its last pixel repeated; the
    // rows below repeat the last row.
    QImage result(client, QImage::Format_RGB32);
    const int width = image.width();
    for (int y = 0; y < client.height(); ++y) {
        const auto *source = reinterpret_cast<const QRgb *>(image.constScanLine(std::min(y, image.height() - 1)));
        auto *target = reinterpret_cast<QRgb *>(result.scanLine(y));
        std::copy(source, source + width, target);
        std::fill(target + width, target + client.width(), source[width - 1]);
    }
    return result;
}

namespace {

// The top-left width x height of the carried pixels, as they lie in the
// program's read-only data (nothing decoded, nothing copied); a null image
// when they are not there.
QImage carriedPixels(int width, int height) {
    const QResource pixels(QStringLiteral(":/velkpanel/board.rgb32"));
    constexpr qint64 kBytes = qint64{kCarriedWidth} * kCarriedHeight * 4;
    // The byte count must match exactly, since the stride below assumes it. If the carried size
    // changes but the resource does not, this gives a null image and callers draw instead.
    if (!pixels.isValid() || pixels.compressionAlgorithm() != QResource::NoCompression || pixels.size() != kBytes)
        return {};
    // The stride stays that of the full carried row, 656 * 4 = 2624 bytes, whatever width is asked
    // for; a narrower view just skips the end of each row. The caller must keep width and height
    // within the carried size.
    return QImage(pixels.data(), width, height, kCarriedWidth * 4, QImage::Format_RGB32);
}

}  // namespace

// Starts from the drawing and not from boardPicture(), so producing the pixels never depends on an
// already embedded copy.
QImage carriedPicture() { return pictureForClient(drawBoardPicture(), QSize(kCarriedWidth, kCarriedHeight)); }

QImage boardPicture() {
    // Extension only adds columns on the right and rows below, so the top-left 488 x 439 is the
    // plain picture.
    const QImage carried = carriedPixels(kPictureWidth, kPictureHeight);
    return carried.isNull() ? drawBoardPicture().convertToFormat(QImage::Format_RGB32) : carried;
}

QImage boardPictureForClient(QSize client) {
    // Both sides must lie in range: below it the picture has to be scaled, above it the view would
    // run past the stored pixels. A 600 x 500 client is served directly, a 700 x 500 one is not.
    const bool carried = client.width() >= kPictureWidth && client.height() >= kPictureHeight &&
                         client.width() <= kCarriedWidth && client.height() <= kCarriedHeight;
    if (carried) {
        const QImage pixels = carriedPixels(client.width(), client.height());
        if (!pixels.isNull()) return pixels;
    }
    return pictureForClient(boardPicture(), client);
}

QImage iconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the corners outside the rounded board must be
    // cleared.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // All measures are fractions of the size. The clock ends at 0.78 and the fingers start at
    // 0.84, so they stay apart at any scale.
    const qreal s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(kBoardGreen);
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.16, s * 0.16);
    p.setBrush(kGold);
    for (int i = 0; i < 5; ++i) p.drawRect(QRectF(s * (0.18 + i * 0.14), s * 0.84, s * 0.08, s * 0.12));
    drawClockFace(p, QPointF(s * 0.5, s * 0.45), s * 0.33);
    return image;
}

QIcon programIcon() {
    // One icon for the run: each size is drawn once, for every window that
    // shows it. It goes with the application, before the pixmaps it holds
    // can no longer be freed.
    static QIcon *shared = nullptr;
    if (shared == nullptr) {
        shared = new QIcon(dialogkit::drawnIcon(iconImage));
        // Registered once per icon created. Clearing the pointer lets a later call build a new
        // icon instead of using the deleted one.
        qAddPostRoutine([] {
            delete shared;
            shared = nullptr;
        });
    }
    return *shared;
}

}  // namespace velkpanel
