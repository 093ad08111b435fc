// The exposition text: whole files for a table of snapshots (the time
// server feeds' counters after the rest), label values escaped, sample values as the format spells them.
#include "metrics_text.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace syncwright {
namespace {

// Pins the exposition text byte for byte. Small builder functions each start from the fresh
// snapshot and fill in the fields for one situation; the table pairs each with a text constant,
// and one parameterized test compares renderMetrics with it. Separate tests cover a missing
// satellite count, the escaping of label values and the spelling of sample values. A change to a
// help text, to the order of the families or to the number format therefore has to be made in
// these constants too.
struct RenderCase {
    const char *name;
    MetricsSnapshot snapshot;
    std::string text;
};

// Sets nothing but the device, so whatever else the text shows comes from the defaults of
// MetricsSnapshot. The other builders start here, and a field added here would alter their
// expected texts as well.
MetricsSnapshot fresh() {
    MetricsSnapshot s;
    s.device = "velkpci0";
    return s;
}

MetricsSnapshot afterReadings() {
    MetricsSnapshot s = fresh();
    s.synchronized = true;
    s.offsetSeconds = 0.250012;
    s.readDelaySeconds = 3.5e-6;
    s.satellitesTracked = 9;
    s.readingsTotal = 12;
    // Given with unsynchronized first, while the expected text lists board_error first: the output
    // goes by reason, not by the order written here.
    s.failuresTotal = {{"unsynchronized", 2}, {"board_error", 1}};
    s.lastSuccessTimestampSeconds = 1709296496.123456;
    return s;
}

MetricsSnapshot withTimeServerFeeds() {
    MetricsSnapshot s = fresh();
    // The numbers are samples sent, then samples failed: chrony handed over 57 and lost 3. The shm
    // feed shows that a count of 0 is still written.
    s.feedSamples = {{"chrony", 57, 3}, {"shm", 60, 0}};
    return s;
}

MetricsSnapshot oddDevice() {
    MetricsSnapshot s = fresh();
    // Holds the three characters that need escaping in a label value: a quote, a backslash and a
    // real line feed.
    s.device = "a\"b\\c\nd";
    s.failuresTotal = {{"feed \"chrony\"", 3}};
    return s;
}

// Leaves synchronized and the offset alone, so the text must show synchronized 0 and no offset or
// delay family beside the holdover state.
MetricsSnapshot inHoldover() {
    MetricsSnapshot s = fresh();
    s.readingsTotal = 3;
    s.state = BoardState::Holdover;
    s.referenceLostSeconds = 42.5;
    s.timeErrorBoundSeconds = 4.3e-6;
    return s;
}

// Only three families appear before any reading. Offset, delay, satellites, failures, board state
// and error bound are absent rather than 0, since a 0 would look like a measured value. This text
// is also the beginning of kWithFeedsText, so an edit here changes two cases.
const char kFreshText[] =
    "# HELP velk_board_synchronized 1 when the board reported itself synchronized at the last reading, else 0.\n"
    "# TYPE velk_board_synchronized gauge\n"
    "velk_board_synchronized{device=\"velkpci0\"} 0\n"
    "# HELP velk_sync_readings_total Readings of the board, successful or not.\n"
    "# TYPE velk_sync_readings_total counter\n"
    "velk_sync_readings_total{device=\"velkpci0\"} 0\n"
    "# HELP velk_sync_last_success_timestamp_seconds Unix time of the last successful reading, 0 before the first.\n"
    "# TYPE velk_sync_last_success_timestamp_seconds gauge\n"
    "velk_sync_last_success_timestamp_seconds{device=\"velkpci0\"} 0\n";

// The failures family stands between the readings counter and the last success time, and the
// families that depend on a value take their place among the fixed ones. 3.5e-6 is spelled
// 3.5e-06, with a two-digit exponent. There is no board state family, because the snapshot sets no
// state.
const char kAfterReadingsText[] =
    "# HELP velk_board_synchronized 1 when the board reported itself synchronized at the last reading, else 0.\n"
    "# TYPE velk_board_synchronized gauge\n"
    "velk_board_synchronized{device=\"velkpci0\"} 1\n"
    "# HELP velk_board_offset_seconds Board time minus host time at the last successful reading.\n"
    "# TYPE velk_board_offset_seconds gauge\n"
    "velk_board_offset_seconds{device=\"velkpci0\"} 0.250012\n"
    "# HELP velk_board_read_delay_seconds Host time spent around the board read kept for the last successful "
    "reading.\n"
    "# TYPE velk_board_read_delay_seconds gauge\n"
    "velk_board_read_delay_seconds{device=\"velkpci0\"} 3.5e-06\n"
    "# HELP velk_board_satellites_tracked Satellites the board's receiver tracked at the last reading.\n"
    "# TYPE velk_board_satellites_tracked gauge\n"
    "velk_board_satellites_tracked{device=\"velkpci0\"} 9\n"
    "# HELP velk_sync_readings_total Readings of the board, successful or not.\n"
    "# TYPE velk_sync_readings_total counter\n"
    "velk_sync_readings_total{device=\"velkpci0\"} 12\n"
    "# HELP velk_sync_failures_total Readings that gave no offset, by reason.\n"
    "# TYPE velk_sync_failures_total counter\n"
    "velk_sync_failures_total{device=\"velkpci0\",reason=\"board_error\"} 1\n"
    "velk_sync_failures_total{device=\"velkpci0\",reason=\"unsynchronized\"} 2\n"
    "# HELP velk_sync_last_success_timestamp_seconds Unix time of the last successful reading, 0 before the first.\n"
    "# TYPE velk_sync_last_success_timestamp_seconds gauge\n"
    "velk_sync_last_success_timestamp_seconds{device=\"velkpci0\"} 1709296496.123456\n";

// Escaped twice, once for C++ and once for the format: the file itself holds a\"b\\c\nd, where the
// line feed has become a backslash and an n. A raw line feed would split the sample over two
// lines. The failure reason goes through the same escaping as the device.
const char kOddDeviceText[] =
    "# HELP velk_board_synchronized 1 when the board reported itself synchronized at the last reading, else 0.\n"
    "# TYPE velk_board_synchronized gauge\n"
    "velk_board_synchronized{device=\"a\\\"b\\\\c\\nd\"} 0\n"
    "# HELP velk_sync_readings_total Readings of the board, successful or not.\n"
    "# TYPE velk_sync_readings_total counter\n"
    "velk_sync_readings_total{device=\"a\\\"b\\\\c\\nd\"} 0\n"
    "# HELP velk_sync_failures_total Readings that gave no offset, by reason.\n"
    "# TYPE velk_sync_failures_total counter\n"
    "velk_sync_failures_total{device=\"a\\\"b\\\\c\\nd\",reason=\"feed \\\"chrony\\\"\"} 3\n"
    "# HELP velk_sync_last_success_timestamp_seconds Unix time of the last successful reading, 0 before the first.\n"
    "# TYPE velk_sync_last_success_timestamp_seconds gauge\n"
    "velk_sync_last_success_timestamp_seconds{device=\"a\\\"b\\\\c\\nd\"} 0\n";

// Each of the four states has its own sample and exactly one is 1, so a query can select a state
// by its label. The health families follow the last success time. No failures family is written,
// as the snapshot lists no failures even with 3 readings.
const char kInHoldoverText[] =
    "# HELP velk_board_synchronized 1 when the board reported itself synchronized at the last reading, else 0.\n"
    "# TYPE velk_board_synchronized gauge\n"
    "velk_board_synchronized{device=\"velkpci0\"} 0\n"
    "# HELP velk_sync_readings_total Readings of the board, successful or not.\n"
    "# TYPE velk_sync_readings_total counter\n"
    "velk_sync_readings_total{device=\"velkpci0\"} 3\n"
    "# HELP velk_sync_last_success_timestamp_seconds Unix time of the last successful reading, 0 before the first.\n"
    "# TYPE velk_sync_last_success_timestamp_seconds gauge\n"
    "velk_sync_last_success_timestamp_seconds{device=\"velkpci0\"} 0\n"
    "# HELP velk_board_state The board's health at the last reading: 1 for its state (locked, holdover, unlocked, "
    "failed), 0 for the others.\n"
    "# TYPE velk_board_state gauge\n"
    "velk_board_state{device=\"velkpci0\",state=\"locked\"} 0\n"
    "velk_board_state{device=\"velkpci0\",state=\"holdover\"} 1\n"
    "velk_board_state{device=\"velkpci0\",state=\"unlocked\"} 0\n"
    "velk_board_state{device=\"velkpci0\",state=\"failed\"} 0\n"
    "# HELP velk_board_reference_lost_seconds Seconds since the board last reported itself synchronized, at the last "
    "reading; 0 while locked and before it ever was.\n"
    "# TYPE velk_board_reference_lost_seconds gauge\n"
    "velk_board_reference_lost_seconds{device=\"velkpci0\"} 42.5\n"
    "# HELP velk_time_error_bound_seconds How far the board's time can be from UTC at the last reading: the "
    "reference's accuracy and half the read's bracket while locked, the oscillator's holdover envelope on top in "
    "holdover; absent while unknown.\n"
    "# TYPE velk_time_error_bound_seconds gauge\n"
    "velk_time_error_bound_seconds{device=\"velkpci0\"} 4.3e-06\n";

// The families of the fresh text, then each feed's two counters.
const std::string kWithFeedsText =
    std::string(kFreshText) +
    "# HELP velk_feed_samples_sent_total Samples a feed handed to its time server, by feed.\n"
    "# TYPE velk_feed_samples_sent_total counter\n"
    "velk_feed_samples_sent_total{device=\"velkpci0\",feed=\"chrony\"} 57\n"
    "velk_feed_samples_sent_total{device=\"velkpci0\",feed=\"shm\"} 60\n"
    "# HELP velk_feed_samples_failed_total Samples a feed could not hand to its time server (stopped, restarting, "
    "not reading), by feed.\n"
    "# TYPE velk_feed_samples_failed_total counter\n"
    "velk_feed_samples_failed_total{device=\"velkpci0\",feed=\"chrony\"} 3\n"
    "velk_feed_samples_failed_total{device=\"velkpci0\",feed=\"shm\"} 0\n";

// Test names show the case's name, not its bytes.
void PrintTo(const RenderCase &c, std::ostream *out) { *out << c.name; }

// The parameterized runs are listed under Snapshots/RenderMetrics, which keeps them apart from the
// plain test further down that uses the same suite name.
class RenderMetrics : public ::testing::TestWithParam<RenderCase> {};

// Compares the whole string, so the order, the HELP and TYPE lines, the spacing and the final line
// feed all count.
TEST_P(RenderMetrics, WholeText) { EXPECT_EQ(renderMetrics(GetParam().snapshot), GetParam().text); }

// A new case needs a builder, a text constant and a name made only of letters, digits and
// underscores, as the name goes into the test name.
INSTANTIATE_TEST_SUITE_P(Snapshots, RenderMetrics,
                         ::testing::Values(RenderCase{"BeforeAnyReading", fresh(), kFreshText},
                                           RenderCase{"AfterReadings", afterReadings(), kAfterReadingsText},
                                           RenderCase{"EscapedLabels", oddDevice(), kOddDeviceText},
                                           RenderCase{"BoardHealth", inHoldover(), kInHoldoverText},

                                           RenderCase{"TimeServerFeeds", withTimeServerFeeds(), kWithFeedsText}),
                         [](const auto &info) { return std::string(info.param.name); });

// Takes the full snapshot and removes just the satellite count.
TEST(RenderMetrics, AModelWithoutAReceiverHasNoSatelliteFamily) {
    MetricsSnapshot s = afterReadings();
    s.satellitesTracked.reset();
    const std::string text = renderMetrics(s);
    // Looks for the bare word, so the HELP and TYPE lines must be gone along with the sample.
    EXPECT_EQ(text.find("satellites"), std::string::npos);
    // Shows that the rest is still rendered; an empty text would pass the check above.
    EXPECT_NE(text.find("velk_board_offset_seconds{device=\"velkpci0\"} 0.250012\n"), std::string::npos);
}

// Each of the three special characters becomes two: a backslash is doubled, a quote gets a
// backslash before it, and a line feed turns into a backslash and an n.
TEST(EscapeLabelValue, EscapesOnlyWhatTheFormatRequires) {
    EXPECT_EQ(escapeLabelValue("velkpci0"), "velkpci0");
    EXPECT_EQ(escapeLabelValue("\\"), "\\\\");
    EXPECT_EQ(escapeLabelValue("\""), "\\\"");
    EXPECT_EQ(escapeLabelValue("\n"), "\\n");
    // A tab, braces, an equals sign and a comma have a meaning or look odd outside the quotes, but
    // inside a label value they must pass unchanged.
    EXPECT_EQ(escapeLabelValue("tab\there {x}=,"), "tab\there {x}=,");
    EXPECT_EQ(escapeLabelValue(""), "");
}

struct ValueCase {
    double value;
    const char *text;
};

class FormatSampleValue : public ::testing::TestWithParam<ValueCase> {};

// Two demands on each value: the exact spelling, and for finite values that parsing the text gives
// back the identical double, compared without tolerance.
TEST_P(FormatSampleValue, ShortestTextThatReadsBack) {
    EXPECT_EQ(formatSampleValue(GetParam().value), GetParam().text);
    // NaN is unequal even to itself, so the comparison after parsing could not succeed; the
    // infinities are checked by their spelling alone.
    if (std::isfinite(GetParam().value)) {
        EXPECT_EQ(std::stod(GetParam().text), GetParam().value);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, FormatSampleValue,
                         ::testing::Values(ValueCase{0.0, "0"}, ValueCase{0.25, "0.25"},
                                           ValueCase{-0.000123, "-0.000123"}, ValueCase{1e-06, "1e-06"},
                                           ValueCase{1709296496.123456, "1709296496.123456"},
                                           ValueCase{0.1 + 0.2, "0.30000000000000004"},
                                           ValueCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                                           ValueCase{std::numeric_limits<double>::infinity(), "+Inf"},
                                           ValueCase{-std::numeric_limits<double>::infinity(), "-Inf"}));

}  // namespace
}  // namespace syncwright
