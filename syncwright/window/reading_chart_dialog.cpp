#include "reading_chart_dialog.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cstdlib>

#include "chart_scale.h"
#include "syncwright_ids.h"

namespace syncwright {

using dialogkit::ControlKind;
using dialogkit::kDefaultButton;
using dialogkit::kNoControlId;
using dialogkit::kTabStop;
using namespace std::chrono;

namespace {

struct StateLook {
    const char *text;
    QColor colour;
};

StateLook lookOf(BoardState state) {
    switch (state) {
    case BoardState::Locked: return {"Locked: the board is synchronized to its reference", QColor(0x1b, 0x7f, 0x3a)};
    case BoardState::Holdover:
        return {"Holdover: the reference is lost, the board keeps time on its oscillator", QColor(0xb0, 0x68, 0x00)};
    case BoardState::Unlocked: return {"Unlocked: the board is not synchronized", QColor(0xc0, 0x39, 0x2b)};
    case BoardState::Failed: return {"Failed: the board does not answer", QColor(0x8b, 0x1a, 0x1a)};
    }
    return {"", QColor()};
}

const QColor kOffsetColour(0x1f, 0x77, 0xb4);
const QColor kDelayColour(0x9c, 0x4d, 0xcc);
const QColor kBoundColour(0x1f, 0x77, 0xb4, 0x90);

qreal chartTime(Instant t) { return static_cast<qreal>(duration_cast<milliseconds>(t.time_since_epoch()).count()); }

QDateTime dateTimeOf(Instant t) {
    return QDateTime::fromMSecsSinceEpoch(duration_cast<milliseconds>(t.time_since_epoch()).count());
}

nanoseconds largestMagnitude(const std::vector<HistoryPoint> &points, PointValue value) {
    nanoseconds largest{0};
    for (const HistoryPoint &p : points)
        if (p.*value) largest = std::max(largest, nanoseconds(std::abs((*(p.*value)).count())));
    return largest;
}

// The axis over the values, with a little room around them; `fromZero`
// keeps zero in sight (the delay is never negative).
void fitAxis(QValueAxis &axis, const std::vector<HistoryPoint> &points, PointValue value, const DurationUnit &unit,
             bool fromZero) {
    qreal low = 0, high = 0;
    bool any = false;
    for (const HistoryPoint &p : points) {
        if (!(p.*value)) continue;
        const qreal v = static_cast<qreal>((*(p.*value)).count()) / unit.nanoseconds;
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
    }
    if (fromZero) low = std::min<qreal>(low, 0);
    qreal room = (high - low) * 0.1;
    if (room == 0) room = std::max<qreal>(std::abs(high) * 0.1, 1);
    axis.setRange(fromZero && low >= 0 ? 0 : low - room, high + room);
    axis.applyNiceNumbers();
}

// Enough lines to show a board that comes and goes; beyond them the chart
// would take longer to draw than the readings take to come.
constexpr std::size_t kMaxLinesPerQuantity = 100;

// The lines and dots of one quantity, all under one name in the legend; not
// yet on any axis.
QList<QXYSeries *> addLines(QChart &chart, const std::vector<HistoryPoint> &points, PointValue value,
                            const DurationUnit &unit, const QString &name, const QPen &pen) {
    const auto at = [&](std::size_t i) {
        return QPointF(chartTime(points[i].hostTime),
                       static_cast<qreal>((*(points[i].*value)).count()) / unit.nanoseconds);
    };
    const LinesAndDots drawn = linesAndDots(points, value, kMaxLinesPerQuantity);
    QList<QXYSeries *> series;
    for (const std::vector<std::size_t> &run : drawn.lines) {
        auto *line = new QLineSeries;
        line->setPen(pen);
        for (std::size_t i : run) line->append(at(i));
        series.append(line);
    }
    if (!drawn.dots.empty()) {
        auto *dots = new QScatterSeries;
        dots->setMarkerSize(pen.widthF() + 4);
        dots->setColor(pen.color());
        dots->setBorderColor(pen.color());
        for (std::size_t i : drawn.dots) dots->append(at(i));
        series.append(dots);
    }
    for (QXYSeries *s : series) {
        s->setName(name);
        chart.addSeries(s);
        if (s != series.front())
            for (QLegendMarker *marker : chart.legend()->markers(s)) marker->setVisible(false);
    }
    return series;
}

// The points with the offset moved by the bound (up with `sign` 1, down with
// -1): an edge of the band where the board's time can be; none where either
// is unknown.
std::vector<HistoryPoint> boundEdge(const std::vector<HistoryPoint> &points, int sign) {
    std::vector<HistoryPoint> edge = points;
    for (HistoryPoint &p : edge)
        p.offset = p.offset && p.bound ? std::optional(*p.offset + sign * *p.bound) : std::nullopt;
    return edge;
}

void attach(const QList<QXYSeries *> &series, QAbstractAxis &timeAxis, QAbstractAxis &valueAxis) {
    for (QXYSeries *s : series) {
        s->attachAxis(&timeAxis);
        s->attachAxis(&valueAxis);
    }
}

}  // namespace

const dialogkit::DialogTemplate &readingsTemplate() {
    // clang-format off
    static const dialogkit::DialogTemplate dialog{kReadingsDialogId, text::kReadingsCaption, {330, 216}, {
        // id                   kind                      caption   x    y    w    h  flags
        {kReadingsCloseButton,  ControlKind::PushButton,  "Close", 273, 195,  50,  14, kTabStop | kDefaultButton},
        {kNoControlId,          ControlKind::Label,       "State:",  7,   8,  24,   8},
        {kReadingsStateText,    ControlKind::Label,       "",       32,   8, 291,   8},
        {kReadingsChartArea,    ControlKind::Picture,     "",        7,  22, 316, 168},
    }, dialogkit::kMinimizeBox};
    // clang-format on
    return dialog;
}

ReadingChartDialog::ReadingChartDialog(const ReadingHistory &history, QWidget *parent, milliseconds refreshEvery)
    : Dialog(readingsTemplate(), parent), history_(history) {
    chart_ = new QChart;
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chart_->legend()->setAlignment(Qt::AlignBottom);

    auto *view = new QChartView(chart_);
    view->setRenderHint(QPainter::Antialiasing);
    view->setObjectName(QStringLiteral("readingsChart"));
    emptyNotice_ = new QLabel(QString::fromUtf8(text::kNoReadingsYet));
    emptyNotice_->setObjectName(QStringLiteral("noReadings"));
    emptyNotice_->setAlignment(Qt::AlignCenter);
    emptyNotice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont noticeFont = emptyNotice_->font();
    noticeFont.setPointSizeF(noticeFont.pointSizeF() * 1.5);
    emptyNotice_->setFont(noticeFont);

    // The notice lies over the chart, in the same cell.
    auto *area = new QGridLayout(control(kReadingsChartArea));
    area->setContentsMargins(0, 0, 0, 0);
    area->addWidget(view, 0, 0);
    area->addWidget(emptyNotice_, 0, 0);

    refreshTimer_.setInterval(refreshEvery);
    connect(&refreshTimer_, &QTimer::timeout, this, &ReadingChartDialog::refresh);
}

ReadingChartDialog::~ReadingChartDialog() = default;

void ReadingChartDialog::onCommand(int id) {
    if (id == kReadingsCloseButton)
        onCancel();
    else
        Dialog::onCommand(id);
}

void ReadingChartDialog::showEvent(QShowEvent *event) {
    Dialog::showEvent(event);
    refresh();
    // Laid out now rather than at the next turn of the event loop, so that
    // the chart is whole from its first paint (and in a picture taken at once).
    control(kReadingsChartArea)->layout()->activate();
    chart_->layout()->activate();
    refreshTimer_.start();
}

void ReadingChartDialog::hideEvent(QHideEvent *event) {
    refreshTimer_.stop();
    Dialog::hideEvent(event);
}

void ReadingChartDialog::refresh() {
    if (drawn_ && *drawn_ == history_.added()) return;
    const HistorySnapshot snapshot = history_.snapshot();
    draw(snapshot);
    drawn_ = snapshot.added;
}

void ReadingChartDialog::draw(const HistorySnapshot &snapshot) {
    const std::vector<HistoryPoint> &points = snapshot.points;
    // Lines and axes are made anew each time, the lines first: a time axis
    // that was in a shown chart before any line came is never drawn.
    chart_->removeAllSeries();
    for (QAbstractAxis *axis : chart_->axes()) {
        chart_->removeAxis(axis);
        delete axis;
    }

    const std::vector<HistoryPoint> upper = boundEdge(points, 1), lower = boundEdge(points, -1);
    // The offset's axis holds the band too.
    std::vector<HistoryPoint> offsetAndBand = points;
    offsetAndBand.insert(offsetAndBand.end(), upper.begin(), upper.end());
    offsetAndBand.insert(offsetAndBand.end(), lower.begin(), lower.end());
    const DurationUnit offsetUnit = unitFor(largestMagnitude(offsetAndBand, &HistoryPoint::offset));
    const DurationUnit delayUnit = unitFor(largestMagnitude(points, &HistoryPoint::delay));
    // The delay first, so that the offset is drawn over it.
    const QList<QXYSeries *> delayLines =
        addLines(*chart_, points, &HistoryPoint::delay, delayUnit, QStringLiteral("Delay"), QPen(kDelayColour, 1.5));
    // The band's two edges under one name, beneath the offset.
    QPen boundPen(kBoundColour, 1, Qt::DashLine);
    QList<QXYSeries *> bandLines =
        addLines(*chart_, upper, &HistoryPoint::offset, offsetUnit, QStringLiteral("Error bound"), boundPen);
    // The upper edge has a line wherever the lower has one: its marker is
    // the band's.
    for (QXYSeries *s :
         addLines(*chart_, lower, &HistoryPoint::offset, offsetUnit, QStringLiteral("Error bound"), boundPen)) {
        for (QLegendMarker *marker : chart_->legend()->markers(s)) marker->setVisible(false);
        bandLines.append(s);
    }
    const QList<QXYSeries *> offsetLines =
        addLines(*chart_, points, &HistoryPoint::offset, offsetUnit, QStringLiteral("Offset"), QPen(kOffsetColour, 2));

    const TimeSpan span = timeSpanOf(points, history_.now(), history_.span());
    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setFormat(span.showsSeconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    timeAxis_->setTickCount(7);  // six parts: every 10 minutes of a whole hour
    timeAxis_->setTitleText(QStringLiteral("Host time"));
    timeAxis_->setRange(dateTimeOf(span.from), dateTimeOf(span.to));

    offsetAxis_ = new QValueAxis;
    offsetAxis_->setTitleText(QStringLiteral("Offset (%1)").arg(QString::fromUtf8(offsetUnit.name)));
    offsetAxis_->setLinePenColor(kOffsetColour);
    offsetAxis_->setLabelsColor(kOffsetColour);
    fitAxis(*offsetAxis_, offsetAndBand, &HistoryPoint::offset, offsetUnit, false);

    delayAxis_ = new QValueAxis;
    delayAxis_->setTitleText(QStringLiteral("Delay (%1)").arg(QString::fromUtf8(delayUnit.name)));
    delayAxis_->setLinePenColor(kDelayColour);
    delayAxis_->setLabelsColor(kDelayColour);
    delayAxis_->setGridLineVisible(false);  // the offset's grid is enough
    fitAxis(*delayAxis_, points, &HistoryPoint::delay, delayUnit, true);

    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(offsetAxis_, Qt::AlignLeft);
    chart_->addAxis(delayAxis_, Qt::AlignRight);
    attach(delayLines, *timeAxis_, *delayAxis_);
    attach(bandLines, *timeAxis_, *offsetAxis_);
    attach(offsetLines, *timeAxis_, *offsetAxis_);

    emptyNotice_->setVisible(points.empty());
    showState(snapshot);
}

void ReadingChartDialog::showState(const HistorySnapshot &snapshot) {
    auto *label = controlAs<QLabel>(kReadingsStateText);
    QPalette palette = this->palette();
    QFont font = this->font();
    if (snapshot.points.empty()) {
        label->setText(QString::fromUtf8(text::kNoReadingsYet));
    } else {
        const HistoryPoint &newest = snapshot.points.back();
        const StateLook look = lookOf(newest.state);
        label->setText(
            QStringLiteral("%1 (last reading at %2)")
                .arg(QString::fromUtf8(look.text), dateTimeOf(newest.hostTime).toString(QStringLiteral("HH:mm:ss"))));
        palette.setColor(QPalette::WindowText, look.colour);
        font.setBold(true);
    }
    label->setPalette(palette);
    label->setFont(font);
}

}  // namespace syncwright
