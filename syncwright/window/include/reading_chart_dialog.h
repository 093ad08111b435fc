// The chart of the recent readings: the offset and the delay over the last
// hour, each on its own axis in the unit its values need, with gaps where
// readings gave none; around the offset, the band the bound on the board's
// time error allows it (offset - bound to offset + bound, where it is known); and the board's state after the newest
// reading as text and colour. It reads the history only here, on the user interface thread: when it is shown and
// whenever its timer finds readings added since; the worker's thread only ever adds to the history.
#pragma once

#include <QTimer>
#include <chrono>
#include <cstdint>
#include <optional>

#include "dialogkit/dialog.h"
#include "reading_history.h"

class QChart;
class QDateTimeAxis;
class QLabel;
class QValueAxis;

namespace syncwright {

// Dialog 103 as data.
const dialogkit::DialogTemplate &readingsTemplate();

class ReadingChartDialog final : public dialogkit::Dialog {
    Q_OBJECT

public:
    // The time axis spans the history's span up to the newest reading, or
    // up to the history's clock while there is none.
    explicit ReadingChartDialog(const ReadingHistory &history, QWidget *parent = nullptr,
                                std::chrono::milliseconds refreshEvery = std::chrono::seconds(1));
    ~ReadingChartDialog() override;

    // Draws the history again if readings were added since it was drawn.
    void refresh();

    QChart *chart() const { return chart_; }
    QDateTimeAxis *timeAxis() const { return timeAxis_; }
    QValueAxis *offsetAxis() const { return offsetAxis_; }
    QValueAxis *delayAxis() const { return delayAxis_; }
    // Over the chart while there is no reading.
    QLabel *emptyNotice() const { return emptyNotice_; }

protected:
    void onCommand(int id) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void draw(const HistorySnapshot &snapshot);
    void showState(const HistorySnapshot &snapshot);

    const ReadingHistory &history_;
    QTimer refreshTimer_;
    std::optional<std::uint64_t> drawn_;  // the history's count when last drawn

    QChart *chart_ = nullptr;
    QDateTimeAxis *timeAxis_ = nullptr;
    QValueAxis *offsetAxis_ = nullptr;
    QValueAxis *delayAxis_ = nullptr;
    QLabel *emptyNotice_ = nullptr;
};

}  // namespace syncwright
