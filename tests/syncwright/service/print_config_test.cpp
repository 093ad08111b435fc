// syncwright --print-config in-process: its command line, the lines for
// each server and feed with the precision measured on the emulated board
// (whose reads the host clock brackets 10 us wide), the default without a
// board, and the settings that give no lines.
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "headless_run_fixture.h"
#include "print_config.h"

namespace {

using namespace syncwright;
using namespace syncwright::testing;

struct Recorded final : Log {
    void write(LogLevel, std::string_view message) override { text += std::string(message) + "\n"; }
    std::string text;
};

struct RefusedCase {
    const char *name;
    std::vector<std::string> args;
    const char *error;
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class PrintConfigCommandLine : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PrintConfigCommandLine, IsRefusedWithTheReason) {
    const ParsedPrintConfig parsed = parsePrintConfig(GetParam().args);
    EXPECT_FALSE(parsed.request);
    EXPECT_EQ(parsed.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintConfigCommandLine,
    ::testing::Values(
        RefusedCase{"NoServer", {}, "--print-config needs a time server: chrony or ntpd"},
        RefusedCase{"UnknownServer", {"ntp"}, "--print-config takes chrony or ntpd, not 'ntp'"},
        RefusedCase{"NtpdWithTheSocketFeed",
                    {"ntpd", "--feed", "chrony"},
                    "ntpd has no SOCK reference clock: --print-config ntpd takes --feed shm"},
        RefusedCase{"TheSteppingFeed",
                    {"chrony", "--feed", "step"},
                    "--print-config chrony takes the feeds of a time server (--feed chrony or --feed shm), not --feed "
                    "step"},
        RefusedCase{
            "AHeadlessRefusal", {"ntpd", "--shm-unit", "300"}, "--shm-unit takes a unit from 0 to 255, not '300'"},
        RefusedCase{"SocketWithoutItsFeed",
                    {"chrony", "--feed", "shm", "--chrony-socket", "/s"},
                    "--chrony-socket goes with --feed chrony"}),
    [](const auto &info) { return std::string(info.param.name); });

class PrintConfig : public HeadlessRunFixture {
protected:
    void SetUp() override {
        HeadlessRunFixture::SetUp();
        // Each host clock read 10 us after the last: every bracket is 10 us wide.
        host.setRealtime(timespecOf(Instant(emulator.clock().now().time_since_epoch())), 10'000);
        std::ofstream(work.path() + "/daemon.ini") << "velktest0\n1\n0\n";
    }
    // The lines for `args` (the words after --print-config), and the status.
    int print(std::vector<std::string> args) {
        args.insert(args.end(), {"--config", work.path() + "/daemon.ini"});
        const ParsedPrintConfig parsed = parsePrintConfig(args);
        EXPECT_TRUE(parsed.request) << parsed.error;
        if (!parsed.request) return -1;
        out.clear();
        return printConfig(*parsed.request, out, messages, host);
    }
    // The lines that are no comments.
    std::string settingLines() const {
        std::string lines;
        std::size_t at = 0;
        while (at < out.size()) {
            const std::size_t end = out.find('\n', at);
            const std::string line = out.substr(at, end - at);
            if (!line.starts_with("#")) lines += line + "\n";
            at = end == std::string::npos ? out.size() : end + 1;
        }
        return lines;
    }

    std::string out;
    Recorded messages;
};

TEST_F(PrintConfig, WritesTheLinesOfEachServerAndFeedWithTheMeasuredPrecision) {
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"chrony"}, "refclock SOCK /run/chrony.syncwright.sock refid VELK poll 3 filter 8 precision 1e-05\n"},
        {{"chrony", "--feed", "shm", "--shm-unit", "4"},
         "refclock SHM 4:perm=0666 refid VELK poll 3 dpoll -1 filter 8 precision 1e-05\n"},
        {{"chrony", "--feed", "shm", "--feed", "chrony", "--chrony-socket", "/run/v.sock"},
         "refclock SOCK /run/v.sock refid VELK poll 3 filter 8 precision 1e-05\n"},
        {{"ntpd"}, "refclock shm unit 0 refid VELK minpoll 3 maxpoll 3 time1 0.0 flag4 1\n"},
        {{"ntpd", "--feed", "chrony", "--feed", "shm", "--shm-unit", "9"},
         "refclock shm unit 9 refid VELK minpoll 3 maxpoll 3 time1 0.0 flag4 1\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.at(0) + " " + std::to_string(c.args.size()));
        ASSERT_EQ(print(c.args), 0) << messages.text;
        EXPECT_EQ(settingLines(), c.line) << out;
        EXPECT_NE(out.find("a reading every 1 s, 8 to a poll of 8 s; precision 1e-05 s"), std::string::npos) << out;
    }
    EXPECT_NE(messages.text.find("precision 1e-05 s: the median read delay of 5 readings of the board 'velktest0'"),
              std::string::npos)
        << messages.text;
    EXPECT_TRUE(host.settings().empty()) << "the clock is only read";
}

TEST_F(PrintConfig, APublicUnitIsSaidToBeForgeable) {
    ASSERT_EQ(print({"ntpd", "--shm-unit", "2"}), 0);
    EXPECT_NE(out.find("# Unit 2 is writable by every local user, who could forge samples"), std::string::npos) << out;
    ASSERT_EQ(print({"ntpd", "--shm-unit", "1"}), 0);
    EXPECT_EQ(out.find("forge"), std::string::npos) << out;
}

TEST_F(PrintConfig, WithoutABoardTheDefaultPrecisionIsTold) {
    std::ofstream(work.path() + "/daemon.ini") << "velktest9\n2\n0\n";
    ASSERT_EQ(print({"chrony"}), 0);
    EXPECT_EQ(settingLines(), "refclock SOCK /run/chrony.syncwright.sock refid VELK poll 4 filter 8 precision 1e-05\n");
    EXPECT_NE(messages.text.find("no board 'velktest9' to measure (status 1): precision 1e-05 s assumed"),
              std::string::npos)
        << messages.text;
}

TEST_F(PrintConfig, SettingsThatGiveNoLinesEndWithTheReason) {
    const struct {
        const char *settings;
        const char *message;
    } cases[] = {
        {"velktest0\n16385\n0\n", "an interval of 16385 s is too long for a reference clock's poll (at most 16384 s"},
        {"velktest0\n0\n0\n", "the interval must be 1 to 2147483647 seconds, not 0"},
        {"velktest0\nsoon\n", "not a complete settings file"},
    };
    for (const auto &c : cases) {
        std::ofstream(work.path() + "/daemon.ini") << c.settings;
        messages.text.clear();
        EXPECT_EQ(print({"ntpd"}), kHeadlessFailed);
        EXPECT_TRUE(out.empty()) << out;
        EXPECT_NE(messages.text.find(c.message), std::string::npos) << messages.text;
    }
}

}  // namespace
