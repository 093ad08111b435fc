// The metrics file read by the real tools: promtool's checker, and a
// node_exporter with only its textfile collector on a loopback port, scraped
// over HTTP. Skipped when the tool is not installed (failed under CI=true).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "child_process.h"
#include "emulator_fixture.h"
#include "metrics_file.h"
#include "metrics_text.h"
#include "missing_program.h"

namespace syncwright {
namespace {

using namespace std::chrono_literals;
using velk::testing::ChildProcess;
using velk::testing::TempDir;

std::string fullSnapshotText() {
    MetricsSnapshot s;
    s.device = "velk\"pci\\0";
    s.synchronized = true;
    s.offsetSeconds = -0.000123;
    s.readDelaySeconds = 3.5e-6;
    s.satellitesTracked = 9;
    s.readingsTotal = 12;
    s.failuresTotal = {{"unsynchronized", 2}, {"board_error", 1}};
    s.lastSuccessTimestampSeconds = 1709296496.123456;
    s.state = BoardState::Holdover;
    s.referenceLostSeconds = 42.5;
    s.feedSamples = {{"chrony", 57, 3}, {"shm", 60, 0}};
    return renderMetrics(s);
}

TEST(Promtool, AcceptsTheWrittenFiles) {
    const std::string promtool = velk::testing::findProgram("promtool");
    if (promtool.empty()) VELK_SKIP_MISSING("promtool (Debian package prometheus)");
    TempDir dir;
    MetricsSnapshot fresh;
    fresh.device = "velkpci0";
    const std::string texts[] = {renderMetrics(fresh), fullSnapshotText()};
    for (const auto &text : texts) {
        const std::string path = dir.path() + "/velk.prom";
        ASSERT_EQ(replaceFileAtomically(path, text, 0644), 0);
        const auto result = velk::testing::runProgram({promtool, "check", "metrics"}, dir.path(), path);
        EXPECT_EQ(result.exitCode, 0) << result.output << "\nfor\n" << text;
        // Lint findings are printed even when the exit status allows them.
        EXPECT_EQ(result.output, "") << text;
    }
}

// The value of the series written exactly as `series` (name and labels in
// the exporter's order) in a scrape, if present.
std::optional<double> valueOf(const std::string &scrape, const std::string &series) {
    std::istringstream lines(scrape);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > series.size() && line.compare(0, series.size(), series) == 0 && line[series.size()] == ' ')
            return std::strtod(line.c_str() + series.size() + 1, nullptr);
    }
    return std::nullopt;
}

// node_exporter serving only a textfile directory on a loopback port.
class NodeExporter {
public:
    NodeExporter(const std::string &program, const std::string &textfileDir, const std::string &log) {
        // A port seen free may be taken before the exporter binds it: try a few.
        for (int attempt = 0; attempt < 3 && !child_; ++attempt) {
            port_ = velk::testing::unusedLoopbackPort();
            child_ = std::make_unique<ChildProcess>(
                std::vector<std::string>{program, "--collector.disable-defaults", "--collector.textfile",
                                         "--collector.textfile.directory=" + textfileDir,
                                         "--web.listen-address=127.0.0.1:" + std::to_string(port_)},
                log);
            if (!scrape()) {
                child_->stop();
                child_.reset();
            }
        }
    }
    bool running() const { return child_ != nullptr; }
    ~NodeExporter() {
        if (child_) child_->stop();
    }

    // A scrape, waiting up to 10 s for the exporter to answer.
    std::optional<std::string> scrape() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        do {
            if (auto body = velk::testing::httpGet(port_, "/metrics")) return body;
            if (child_->poll()) return std::nullopt;  // it ended
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }

private:
    unsigned short port_ = 0;
    std::unique_ptr<ChildProcess> child_;
};

// As the README sets it up: the service writes in its runtime directory and
// node_exporter's textfile directory holds a link to that file.
TEST(NodeExporterTextfile, ServesTheSeriesAsReadingsMoveThem) {
    const std::string program = velk::testing::findProgram("prometheus-node-exporter");
    if (program.empty()) VELK_SKIP_MISSING("prometheus-node-exporter");
    TempDir dir;
    const std::string runtimeDir = dir.path() + "/run";
    const std::string textfileDir = dir.path() + "/textfile";
    ASSERT_EQ(mkdir(runtimeDir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(textfileDir.c_str(), 0755), 0);
    const std::string metricsPath = runtimeDir + "/syncwright.prom";
    ASSERT_EQ(symlink(metricsPath.c_str(), (textfileDir + "/syncwright.prom").c_str()), 0);

    MetricsFile metrics(metricsPath, "velkpci0");
    MetricsReading locked = MetricsReading::success(0.25, 3.5e-6, 1709296496.5, 7u);
    locked.state = BoardState::Locked;
    locked.timeErrorBoundSeconds = 1.5e-7;
    ASSERT_EQ(metrics.record(locked), 0);

    NodeExporter exporter(program, textfileDir, dir.path() + "/node_exporter.log");
    ASSERT_TRUE(exporter.running()) << velk::testing::readFile(dir.path() + "/node_exporter.log").value_or("");
    const std::string device = "{device=\"velkpci0\"}";
    const auto failures = [](const char *reason) {
        return "velk_sync_failures_total{device=\"velkpci0\",reason=\"" + std::string(reason) + "\"}";
    };

    auto scrape = exporter.scrape();
    ASSERT_TRUE(scrape);
    EXPECT_EQ(valueOf(*scrape, "node_textfile_scrape_error"), 0.0) << *scrape;
    EXPECT_EQ(valueOf(*scrape, "velk_board_synchronized" + device), 1.0) << *scrape;
    EXPECT_EQ(valueOf(*scrape, "velk_board_offset_seconds" + device), 0.25);
    EXPECT_EQ(valueOf(*scrape, "velk_board_read_delay_seconds" + device), 3.5e-6);
    EXPECT_EQ(valueOf(*scrape, "velk_board_satellites_tracked" + device), 7.0);
    EXPECT_EQ(valueOf(*scrape, "velk_sync_readings_total" + device), 1.0);
    EXPECT_EQ(valueOf(*scrape, failures("unsynchronized")), 0.0);
    EXPECT_EQ(valueOf(*scrape, failures("board_error")), 0.0);
    EXPECT_EQ(valueOf(*scrape, "velk_sync_last_success_timestamp_seconds" + device), 1709296496.5);
    EXPECT_NE(scrape->find("# TYPE velk_sync_failures_total counter"), std::string::npos);
    EXPECT_EQ(valueOf(*scrape, "velk_board_state{device=\"velkpci0\",state=\"locked\"}"), 1.0) << *scrape;
    EXPECT_EQ(valueOf(*scrape, "velk_board_state{device=\"velkpci0\",state=\"failed\"}"), 0.0);
    EXPECT_EQ(valueOf(*scrape, "velk_board_reference_lost_seconds" + device), 0.0);
    EXPECT_EQ(valueOf(*scrape, "velk_time_error_bound_seconds" + device), 1.5e-7);
    EXPECT_NE(scrape->find("# TYPE velk_time_error_bound_seconds gauge"), std::string::npos);

    // An unsynchronized board, then a failed board call.
    ASSERT_EQ(metrics.record(MetricsReading::failure(kFailureUnsynchronized, false, 1709296497.5, 3u)), 0);
    ASSERT_EQ(metrics.record(MetricsReading::failure(kFailureBoardError, false, 1709296498.5, 3u)), 0);
    scrape = exporter.scrape();
    ASSERT_TRUE(scrape);
    EXPECT_EQ(valueOf(*scrape, "node_textfile_scrape_error"), 0.0) << *scrape;
    EXPECT_EQ(valueOf(*scrape, "velk_board_synchronized" + device), 0.0);
    EXPECT_EQ(valueOf(*scrape, "velk_sync_readings_total" + device), 3.0);
    EXPECT_EQ(valueOf(*scrape, failures("unsynchronized")), 1.0);
    EXPECT_EQ(valueOf(*scrape, failures("board_error")), 1.0);
    EXPECT_EQ(valueOf(*scrape, "velk_board_satellites_tracked" + device), 3.0);
    // An unknown bound is no sample at all.
    EXPECT_FALSE(valueOf(*scrape, "velk_time_error_bound_seconds" + device)) << *scrape;
    // The last good reading's figures stay, with its time.
    EXPECT_EQ(valueOf(*scrape, "velk_board_offset_seconds" + device), 0.25);
    EXPECT_EQ(valueOf(*scrape, "velk_sync_last_success_timestamp_seconds" + device), 1709296496.5);

    // A stopped service takes its runtime directory along: the link points
    // nowhere, and the exporter says so.
    ASSERT_EQ(unlink(metricsPath.c_str()), 0);
    scrape = exporter.scrape();
    ASSERT_TRUE(scrape);
    EXPECT_EQ(valueOf(*scrape, "node_textfile_scrape_error"), 1.0) << *scrape;
    EXPECT_FALSE(valueOf(*scrape, "velk_sync_readings_total" + device));
}

}  // namespace
}  // namespace syncwright
