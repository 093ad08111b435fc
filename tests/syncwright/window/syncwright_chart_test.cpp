// The chart of the recent readings: what it draws from a history the test
// fills (the lines, their gaps, the units of the axes, the state), how it
// follows readings added on another thread, and how the window opens it
// (its menu on a right-click and on the tray icon, Ctrl+H) with its own
// worker's readings in it.
#include <QChart>
#include <QContextMenuEvent>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QTimer>
#include <QValueAxis>
#include <QtTest>
#include <thread>

#include "chart_scale.h"
#include "reading_chart_dialog.h"
#include "syncwright_ids.h"
#include "window_harness.h"

using namespace syncwright;
using namespace syncwright::testing;
using namespace std::chrono;

namespace {

// 2024-03-01 12:00:00 UTC.
const Instant kNoon{seconds(1709294400)};

qreal msecsOf(Instant t) { return qreal(duration_cast<milliseconds>(t.time_since_epoch()).count()); }

HistoryPoint made(seconds at, nanoseconds offset, nanoseconds delay = microseconds(20),
                  BoardState state = BoardState::Locked) {
    return HistoryPoint{kNoon + at, offset, delay, state, std::nullopt};
}

HistoryPoint failed(seconds at) {
    return HistoryPoint{kNoon + at, std::nullopt, std::nullopt, BoardState::Failed, std::nullopt};
}

// What is drawn for one quantity ("Offset", "Delay"): its lines in order,
// then its dots.
QList<QXYSeries *> drawnFor(const ReadingChartDialog &chart, const QString &name) {
    QList<QXYSeries *> found;
    for (QAbstractSeries *s : chart.chart()->series())
        if (s->name() == name) found.append(qobject_cast<QXYSeries *>(s));
    return found;
}

QList<QXYSeries *> linesFor(const ReadingChartDialog &chart, const QString &name) {
    QList<QXYSeries *> found;
    for (QXYSeries *s : drawnFor(chart, name))
        if (s->type() == QAbstractSeries::SeriesTypeLine) found.append(s);
    return found;
}

QList<QPointF> dotsFor(const ReadingChartDialog &chart, const QString &name) {
    QList<QPointF> found;
    for (QXYSeries *s : drawnFor(chart, name))
        if (s->type() == QAbstractSeries::SeriesTypeScatter) found += s->points();
    return found;
}

QList<QPointF> pointsOf(const QList<QXYSeries *> &series) {
    QList<QPointF> all;
    for (const QXYSeries *s : series) all += s->points();
    return all;
}

QString stateText(const ReadingChartDialog &chart) { return chart.controlText(kReadingsStateText); }

// A history whose clock stands at `now`.
ReadingHistory historyAt(Instant now = kNoon, std::size_t capacity = ReadingHistory::kDefaultCapacity) {
    return ReadingHistory(hours(1), capacity, [now] { return now; });
}

// A chart dialog over `history`, shown, with a quick refresh.
struct ShownChart {
    explicit ShownChart(const ReadingHistory &history) : dialog(history, nullptr, milliseconds(10)) { dialog.show(); }
    ReadingChartDialog dialog;
};

}  // namespace

class SyncwrightChartTest : public QObject {
    Q_OBJECT

private slots:
    // ---- what the chart draws --------------------------------------------

    void anEmptyChartSaysThereAreNoReadingsYet() {
        ReadingHistory history = historyAt(kNoon);
        ShownChart shown(history);
        const ReadingChartDialog &chart = shown.dialog;
        QCOMPARE(chart.windowTitle(), QStringLiteral("Syncwright Readings"));
        QVERIFY(chart.emptyNotice()->isVisible());
        QCOMPARE(chart.emptyNotice()->text(), QStringLiteral("No readings yet"));
        QCOMPARE(stateText(chart), QStringLiteral("No readings yet"));
        QVERIFY(chart.chart()->series().isEmpty());
        // The hour up to now, waiting for its readings.
        QCOMPARE(chart.timeAxis()->max().toMSecsSinceEpoch(), qint64(msecsOf(kNoon)));
        QCOMPARE(chart.timeAxis()->min().toMSecsSinceEpoch(), qint64(msecsOf(kNoon - hours(1))));
    }

    void theTimeAxisSpansTheReadingsUpToTheHour_data() {
        QTest::addColumn<QList<int>>("ages");  // seconds before the newest reading
        QTest::addColumn<int>("spanSeconds");
        QTest::addColumn<bool>("showsSeconds");
        QTest::newRow("one reading") << QList<int>{0} << 10 << true;
        QTest::newRow("readings 3 s apart") << QList<int>{3, 0} << 10 << true;
        QTest::newRow("a 40 s run") << QList<int>{40, 20, 0} << 40 << true;
        QTest::newRow("10 minutes") << QList<int>{600, 0} << 600 << false;
        QTest::newRow("a whole hour") << QList<int>{3600, 1800, 0} << 3600 << false;
    }
    void theTimeAxisSpansTheReadingsUpToTheHour() {
        QFETCH(QList<int>, ages);
        QFETCH(int, spanSeconds);
        QFETCH(bool, showsSeconds);
        std::vector<HistoryPoint> points;
        for (int age : ages) points.push_back(made(-seconds(age), microseconds(5)));
        const TimeSpan span = timeSpanOf(points, kNoon + hours(2), hours(1));
        QCOMPARE(msecsOf(span.to), msecsOf(kNoon));
        QCOMPARE(msecsOf(span.from), msecsOf(kNoon - seconds(spanSeconds)));
        QCOMPARE(span.showsSeconds, showsSeconds);
    }

    void theLinesFollowTheHistoryOverItsHour() {
        ReadingHistory history = historyAt(kNoon + hours(5));  // ends at the newest reading, not now
        history.add(made(seconds(-20), microseconds(40), microseconds(18)));
        history.add(made(seconds(-10), microseconds(-12), microseconds(25)));
        history.add(made(seconds(0), microseconds(7), microseconds(21)));
        ShownChart shown(history);
        const ReadingChartDialog &chart = shown.dialog;

        QVERIFY(!chart.emptyNotice()->isVisible());
        QCOMPARE(linesFor(chart, QStringLiteral("Offset")).size(), 1);
        QCOMPARE(pointsOf(drawnFor(chart, QStringLiteral("Offset"))),
                 (QList<QPointF>{
                     {msecsOf(kNoon - seconds(20)), 40}, {msecsOf(kNoon - seconds(10)), -12}, {msecsOf(kNoon), 7}}));
        QCOMPARE(pointsOf(drawnFor(chart, QStringLiteral("Delay"))),
                 (QList<QPointF>{
                     {msecsOf(kNoon - seconds(20)), 18}, {msecsOf(kNoon - seconds(10)), 25}, {msecsOf(kNoon), 21}}));
        // The 20 s of readings fill the time axis, to the second.
        QCOMPARE(chart.timeAxis()->max().toMSecsSinceEpoch(), qint64(msecsOf(kNoon)));
        QCOMPARE(chart.timeAxis()->min().toMSecsSinceEpoch(), qint64(msecsOf(kNoon - seconds(20))));
        QCOMPARE(chart.timeAxis()->format(), QStringLiteral("HH:mm:ss"));
        // Each line on its own axis, whose range holds all of it.
        QXYSeries *offset = linesFor(chart, QStringLiteral("Offset")).front();
        QCOMPARE(offset->attachedAxes(), (QList<QAbstractAxis *>{chart.timeAxis(), chart.offsetAxis()}));
        QVERIFY(chart.offsetAxis()->min() <= -12 && chart.offsetAxis()->max() >= 40);
        QVERIFY(chart.delayAxis()->min() == 0 && chart.delayAxis()->max() >= 25);
    }

    void theAxesShowTheUnitTheirValuesNeed_data() {
        QTest::addColumn<qint64>("offsetNs");
        QTest::addColumn<qint64>("delayNs");
        QTest::addColumn<QString>("offsetTitle");
        QTest::addColumn<QString>("delayTitle");
        QTest::addColumn<double>("offsetValue");
        QTest::newRow("microseconds") << qint64(40'000) << qint64(20'000) << QStringLiteral("Offset (µs)")
                                      << QStringLiteral("Delay (µs)") << 40.0;
        QTest::newRow("just under a millisecond") << qint64(999'000) << qint64(20'000) << QStringLiteral("Offset (µs)")
                                                  << QStringLiteral("Delay (µs)") << 999.0;
        QTest::newRow("milliseconds, negative")
            << qint64(-2'500'000) << qint64(1'200'000) << QStringLiteral("Offset (ms)") << QStringLiteral("Delay (ms)")
            << -2.5;
        // The window's first reading, before it steps the clock.
        QTest::newRow("seconds") << qint64(-26'000'000'000) << qint64(20'000) << QStringLiteral("Offset (s)")
                                 << QStringLiteral("Delay (µs)") << -26.0;
    }
    void theAxesShowTheUnitTheirValuesNeed() {
        QFETCH(qint64, offsetNs);
        QFETCH(qint64, delayNs);
        QFETCH(QString, offsetTitle);
        QFETCH(QString, delayTitle);
        QFETCH(double, offsetValue);
        ReadingHistory history;
        history.add(made(seconds(-10), nanoseconds(0), microseconds(1)));
        history.add(made(seconds(0), nanoseconds(offsetNs), nanoseconds(delayNs)));
        ShownChart shown(history);
        QCOMPARE(shown.dialog.offsetAxis()->titleText(), offsetTitle);
        QCOMPARE(shown.dialog.delayAxis()->titleText(), delayTitle);
        QCOMPARE(pointsOf(drawnFor(shown.dialog, QStringLiteral("Offset"))).back().y(), offsetValue);
    }

    // The bound is a band around the offset, on the offset's axis, one name
    // in the legend, broken where the bound is unknown (a holdover without
    // an oscillator) as the offset is where it has none.
    void theBoundIsABandAroundTheOffset() {
        ReadingHistory history = historyAt(kNoon);
        const auto bounded = [](seconds at, nanoseconds offset, std::optional<nanoseconds> bound) {
            HistoryPoint p = made(at, offset);
            p.bound = bound;
            return p;
        };
        history.add(bounded(seconds(-40), microseconds(10), microseconds(2)));
        history.add(bounded(seconds(-30), microseconds(12), microseconds(3)));
        history.add(bounded(seconds(-20), microseconds(11), std::nullopt));
        history.add(bounded(seconds(-10), microseconds(9), microseconds(1500)));  // far out: the axis takes it
        history.add(bounded(seconds(0), microseconds(8), microseconds(1600)));
        ShownChart shown(history);
        const ReadingChartDialog &chart = shown.dialog;
        const QList<QXYSeries *> band = linesFor(chart, QStringLiteral("Error bound"));
        QCOMPARE(band.size(), 4);  // two runs of each edge
        QCOMPARE(pointsOf(band), (QList<QPointF>{{msecsOf(kNoon - seconds(40)), 0.012},
                                                 {msecsOf(kNoon - seconds(30)), 0.015},
                                                 {msecsOf(kNoon - seconds(10)), 1.509},
                                                 {msecsOf(kNoon), 1.608},
                                                 {msecsOf(kNoon - seconds(40)), 0.008},
                                                 {msecsOf(kNoon - seconds(30)), 0.009},
                                                 {msecsOf(kNoon - seconds(10)), -1.491},
                                                 {msecsOf(kNoon), -1.592}}));
        QCOMPARE(chart.offsetAxis()->titleText(), QStringLiteral("Offset (ms)"));
        QVERIFY(chart.offsetAxis()->min() <= -1.592 && chart.offsetAxis()->max() >= 1.608);
        for (QXYSeries *s : band)
            QCOMPARE(s->attachedAxes(), (QList<QAbstractAxis *>{chart.timeAxis(), chart.offsetAxis()}));
        int shownMarkers = 0;
        for (QXYSeries *s : band)
            for (QLegendMarker *marker : chart.chart()->legend()->markers(s)) shownMarkers += marker->isVisible();
        QCOMPARE(shownMarkers, 1);
        // The offset stays whole where the bound is unknown.
        QCOMPARE(pointsOf(drawnFor(chart, QStringLiteral("Offset"))).size(), 5);
    }

    void withoutABoundThereIsNoBand() {
        ReadingHistory history = historyAt(kNoon);
        history.add(made(seconds(-10), microseconds(10)));
        history.add(made(seconds(0), microseconds(12)));
        ShownChart shown(history);
        QVERIFY(drawnFor(shown.dialog, QStringLiteral("Error bound")).isEmpty());
        QCOMPARE(shown.dialog.offsetAxis()->titleText(), QStringLiteral("Offset (µs)"));
    }

    // Readings without an offset break the line; they are never drawn as
    // zeros. A lone reading between two gaps is a dot.
    void readingsWithoutAnOffsetAreGaps() {
        ReadingHistory history;
        history.add(made(seconds(0), microseconds(5)));
        history.add(made(seconds(10), microseconds(6)));
        history.add(failed(seconds(20)));
        history.add(made(seconds(30), microseconds(7)));
        history.add(failed(seconds(40)));
        history.add(
            HistoryPoint{kNoon + seconds(50), std::nullopt, microseconds(20), BoardState::Locked, std::nullopt});
        history.add(made(seconds(60), microseconds(8)));
        history.add(made(seconds(70), microseconds(9)));
        ShownChart shown(history);
        const ReadingChartDialog &chart = shown.dialog;

        const QList<QXYSeries *> offset = linesFor(chart, QStringLiteral("Offset"));
        QCOMPARE(offset.size(), 2);
        QCOMPARE(offset[0]->points(), (QList<QPointF>{{msecsOf(kNoon), 5}, {msecsOf(kNoon + seconds(10)), 6}}));
        QCOMPARE(offset[1]->points(),
                 (QList<QPointF>{{msecsOf(kNoon + seconds(60)), 8}, {msecsOf(kNoon + seconds(70)), 9}}));
        QCOMPARE(dotsFor(chart, QStringLiteral("Offset")), (QList<QPointF>{{msecsOf(kNoon + seconds(30)), 7}}));
        for (const QPointF &p : pointsOf(drawnFor(chart, QStringLiteral("Offset")))) QVERIFY(p.y() != 0);
        // The delay was measured at 50 s: its line goes on there.
        QCOMPARE(linesFor(chart, QStringLiteral("Delay")).size(), 2);
        QCOMPARE(pointsOf(linesFor(chart, QStringLiteral("Delay"))).size(), 5);
        QCOMPARE(dotsFor(chart, QStringLiteral("Delay")).size(), 1);

        // One entry for each quantity in the legend, however many lines.
        QStringList legend;
        for (QLegendMarker *marker : chart.chart()->legend()->markers())
            if (marker->isVisible()) legend.append(marker->label());
        QCOMPARE(legend, (QStringList{QStringLiteral("Delay"), QStringLiteral("Offset")}));
        QCOMPARE(stateText(chart), QStringLiteral("Locked: the board is synchronized to its reference (last reading "
                                                  "at %1)")
                                       .arg(QDateTime::fromMSecsSinceEpoch(qint64(msecsOf(kNoon + seconds(70))))
                                                .toString(QStringLiteral("HH:mm:ss"))));
    }

    // A board that comes and goes every few readings: a hundred lines at
    // most, the newest, and the older runs as dots; every reading drawn
    // once, and no line across a gap.
    void aFlappingBoardGivesBoundedLinesAndNoLineAcrossAGap() {
        ReadingHistory history = historyAt();
        int withOffset = 0;
        for (int i = 0; i < 999; ++i) {
            if (i % 3 == 2) {
                history.add(failed(seconds(i)));
            } else {
                history.add(made(seconds(i), microseconds(10 + i % 2)));
                ++withOffset;
            }
        }
        ShownChart shown(history);
        const QList<QXYSeries *> lines = linesFor(shown.dialog, QStringLiteral("Offset"));
        QCOMPARE(lines.size(), 100);
        QCOMPARE(pointsOf(drawnFor(shown.dialog, QStringLiteral("Offset"))).size(), withOffset);
        for (const QXYSeries *line : lines) {
            const QList<QPointF> points = line->points();
            for (qsizetype i = 1; i < points.size(); ++i) QCOMPARE(points[i].x() - points[i - 1].x(), 1000.0);
        }
        QCOMPARE(lines.back()->points().back().x(), msecsOf(kNoon + seconds(997)));  // the newest are lines
    }

    void theStateOfTheNewestReadingInWordsAndColour_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("locked") << int(BoardState::Locked)
                                << QStringLiteral("Locked: the board is synchronized to its reference")
                                << QColor(0x1b, 0x7f, 0x3a);
        QTest::newRow("holdover") << int(BoardState::Holdover)
                                  << QStringLiteral(
                                         "Holdover: the reference is lost, the board keeps time on its oscillator")
                                  << QColor(0xb0, 0x68, 0x00);
        QTest::newRow("unlocked") << int(BoardState::Unlocked)
                                  << QStringLiteral("Unlocked: the board is not synchronized")
                                  << QColor(0xc0, 0x39, 0x2b);
        QTest::newRow("failed") << int(BoardState::Failed) << QStringLiteral("Failed: the board does not answer")
                                << QColor(0x8b, 0x1a, 0x1a);
    }
    void theStateOfTheNewestReadingInWordsAndColour() {
        QFETCH(int, state);
        QFETCH(QString, words);
        QFETCH(QColor, colour);
        ReadingHistory history;
        history.add(made(seconds(0), microseconds(5), microseconds(20), BoardState::Unlocked));
        history.add(HistoryPoint{kNoon + seconds(10), std::nullopt, std::nullopt, BoardState(state), std::nullopt});
        ShownChart shown(history);
        const auto *label = shown.dialog.controlAs<QLabel>(kReadingsStateText);
        QVERIFY(label->text().startsWith(words + QStringLiteral(" (last reading at ")));
        QCOMPARE(label->palette().color(QPalette::WindowText), colour);
        QVERIFY(label->font().bold());
    }

    // The worker's thread adds while the chart is open: each turn of its
    // timer draws what the history holds then, and the newest comes in.
    void theChartFollowsReadingsAddedOnAnotherThread() {
        ReadingHistory history = historyAt(kNoon, 50);
        ShownChart shown(history);
        QVERIFY(shown.dialog.emptyNotice()->isVisible());
        std::thread worker([&history] {
            for (int i = 0; i < 200; ++i) history.add(made(seconds(i), microseconds(100 + i)));
        });
        QTest::qWait(5);  // the chart draws while the worker adds
        worker.join();
        QTRY_COMPARE(pointsOf(drawnFor(shown.dialog, QStringLiteral("Offset"))).size(), 50);
        QCOMPARE(pointsOf(drawnFor(shown.dialog, QStringLiteral("Offset"))).back(),
                 QPointF(msecsOf(kNoon + seconds(199)), 299));
        QVERIFY(!shown.dialog.emptyNotice()->isVisible());
    }

    // ---- how the window opens it -----------------------------------------

    void theWindowsMenuOpensTheChartWithoutTouchingTheWindow() {
        WindowHarness h;
        CSyncwrightDlg &window = h.open();
        const QSize size = window.size();
        QVERIFY(window.readingsChart() == nullptr);  // nothing of it before it is asked for

        // A right click on the window offers the entry, with its key.
        bool offered = false;
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu != nullptr);
            QCOMPARE(menu->actions().size(), 1);
            QAction *entry = menu->actions().front();
            QCOMPARE(entry->text(), QStringLiteral("Reading &History..."));
            QCOMPARE(entry->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
            offered = true;
            menu->setActiveAction(entry);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        const QPoint at(10, 10);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, window.mapToGlobal(at));
        QApplication::sendEvent(&window, &click);
        QVERIFY(offered);

        ReadingChartDialog *chart = window.readingsChart();
        QVERIFY(chart != nullptr);
        QVERIFY(chart->isVisible());
        QVERIFY(chart->emptyNotice()->isVisible());
        QCOMPARE(window.size(), size);
        QVERIFY(window.isVisible());

        // Closed, and opened again by the key from a field of the window:
        // the same chart, shown again.
        chart->sendCommand(kReadingsCloseButton);
        QVERIFY(!chart->isVisible());
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(window.control(kDeviceNameEdit), Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(window.readingsChart(), chart);
        QVERIFY(chart->isVisible());
        QCOMPARE(window.controlText(kDeviceNameEdit), QStringLiteral("velkpci0"));  // the key was not typed
    }

    // While it runs the window is in the tray: the icon's menu is the same
    // menu, and the chart shows the readings of the window's own worker.
    void theTrayIconsMenuOpensTheChartOfTheWorkersReadings() {
        WindowHarness h;
        // The host's clock where the board's runs, which it is 26 s behind.
        h.hostClock.setRealtime(timespecOf(h.emulator.clock().now()));
        h.writeSettings("velkpci0\n60\n1\n");
        CSyncwrightDlg &window = h.open();
        QVERIFY(window.isRunning());
        QVERIFY(!window.isVisible());
        QCOMPARE(h.fakeArea.menu, window.readingsMenu());

        h.fakeArea.menu->actions().front()->trigger();
        ReadingChartDialog *chart = window.readingsChart();
        QVERIFY(chart != nullptr);
        QVERIFY(chart->isVisible());
        QVERIFY(!window.isVisible());  // the window stays in the tray
        QVERIFY(chart->emptyNotice()->isVisible());

        // The worker's first reading comes in while the chart is open.
        QVERIFY(h.pauseClock.runCycle());
        QTRY_COMPARE(pointsOf(drawnFor(*chart, QStringLiteral("Offset"))).size(), 1);
        QVERIFY(qAbs(pointsOf(drawnFor(*chart, QStringLiteral("Offset"))).front().y() + 26) < 1);
        QCOMPARE(chart->offsetAxis()->titleText(), QStringLiteral("Offset (s)"));
        QVERIFY(!chart->emptyNotice()->isVisible());
        QVERIFY(stateText(*chart).startsWith(QStringLiteral("Locked:")));

        // The window goes before the chart's history does: the chart with it.
        QPointer<ReadingChartDialog> gone(chart);
        h.window.reset();
        QVERIFY(gone.isNull());
    }
};

QTEST_MAIN(SyncwrightChartTest)
#include "syncwright_chart_test.moc"
