#include "syncwright_artwork.h"

#include "dialogkit/icon_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace syncwright {
namespace {

const QColor kArrowBlue(0x1f, 0x6f, 0xc8);
const QColor kFaceRim(0x24, 0x2c, 0x38);
const QColor kFace(0xfa, 0xfa, 0xf5);
const QColor kHand(0x24, 0x2c, 0x38);
const QColor kSecondHand(0xd0, 0x3a, 0x2a);

// A point on the circle of `radius` round `centre`, `degrees` clockwise
// from twelve o'clock.
QPointF onCircle(QPointF centre, qreal radius, qreal degrees) {
    const qreal a = qDegreesToRadians(degrees);
    return centre + QPointF(radius * qSin(a), -radius * qCos(a));
}

// An arc of the ring from `from` to `to` degrees (clockwise), ending in an
// arrow head that points on, clockwise.
void drawArrow(QPainter &p, QPointF centre, qreal radius, qreal width, qreal from, qreal to) {
    QPen pen(kArrowBlue, width, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF ring(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Qt's angles run counter-clockwise from three o'clock, in 1/16 degree.
    p.drawArc(ring, qRound((90 - from) * 16), qRound(-(to - from) * 16));

    const qreal head = width * 1.6;
    const qreal tipAngle = to + qRadiansToDegrees(head * 1.3 / radius);
    QPainterPath arrow;
    arrow.moveTo(onCircle(centre, radius + head, to));
    arrow.lineTo(onCircle(centre, radius, tipAngle));
    arrow.lineTo(onCircle(centre, radius - head, to));
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kArrowBlue);
    p.drawPath(arrow);
}

void drawHand(QPainter &p, QPointF centre, qreal length, qreal width, qreal degrees, const QColor &colour) {
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, onCircle(centre, length, degrees));
}

}  // namespace

QImage iconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const QPointF centre(s / 2, s / 2);

    // Two arrows round the face, each over most of a half turn.
    const qreal ringRadius = s * 0.41;
    const qreal ringWidth = qMax<qreal>(1.5, s * 0.075);
    drawArrow(p, centre, ringRadius, ringWidth, 20, 140);
    drawArrow(p, centre, ringRadius, ringWidth, 200, 320);

    // The clock face.
    const qreal faceRadius = s * 0.29;
    p.setPen(QPen(kFaceRim, qMax<qreal>(1.0, s * 0.035)));
    p.setBrush(kFace);
    p.drawEllipse(centre, faceRadius, faceRadius);
    if (size >= 32) {
        p.setPen(QPen(kFaceRim, qMax<qreal>(1.0, s * 0.02), Qt::SolidLine, Qt::RoundCap));
        for (int hour = 0; hour < 12; ++hour) {
            const qreal inner = hour % 3 == 0 ? faceRadius * 0.72 : faceRadius * 0.82;
            p.drawLine(onCircle(centre, inner, hour * 30), onCircle(centre, faceRadius * 0.9, hour * 30));
        }
    }
    // Ten past ten.
    drawHand(p, centre, faceRadius * 0.5, qMax<qreal>(1.0, s * 0.05), 305, kHand);
    drawHand(p, centre, faceRadius * 0.78, qMax<qreal>(1.0, s * 0.035), 60, kHand);
    if (size >= 24) drawHand(p, centre, faceRadius * 0.8, qMax<qreal>(0.8, s * 0.015), 180, kSecondHand);
    p.setPen(Qt::NoPen);
    p.setBrush(kHand);
    p.drawEllipse(centre, s * 0.03 + 0.5, s * 0.03 + 0.5);
    return image;
}

QIcon programIcon() { return dialogkit::drawnIcon(iconImage); }

}  // namespace syncwright
