// syncwright --headless in-process: its command line, a run with each feed
// against the emulated board until it is told to stop, and the settings,
// board and set-up failures that end a run at once.
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "board_reading.h"
#include "board_time.h"
#include "child_process.h"
#include "chrony_listener.h"
#include "emulator_fixture.h"
#include "fakes.h"
#include "headless.h"
#include "headless_run_fixture.h"
#include "oscillator/characteristic.h"
#include "oscillator/oscillator_class.h"
#include "ptp4l_release.h"
#include "scratch_shm_unit.h"
#include "shm_segment.h"
#include "velk_protocol.h"

namespace {

using namespace std::chrono;
using namespace syncwright;
using namespace syncwright::testing;
namespace proto = velk::protocol;

// One row of the command-line table. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores. The args start after --headless. The error
// is matched as a substring, so a row may give just the piece of the message that matters to it.
struct OptionsCase {
    const char *name;
    std::vector<std::string> args;
    const char *error;  // null: accepted
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing row would be shown as the raw bytes of the struct.
void PrintTo(const OptionsCase &c, std::ostream *os) { *os << c.name; }

// The rows are registered under Cases/CommandLine, so the plain TESTs below can use the name
// CommandLine as well without mixing two fixture classes in one suite.
class CommandLine : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(CommandLine, IsAcceptedOrRefusedWithAReason) {
    const OptionsCase &c = GetParam();
    const ParsedHeadlessOptions parsed = parseHeadlessOptions(c.args);
    // An accepted row prints the parser's error when it fails, so an unexpected refusal explains
    // itself.
    if (c.error == nullptr) {
        EXPECT_TRUE(parsed.options) << parsed.error;
    } else {
        // A refusal must do both: yield no options and say why. The error is printed whole when
        // the expected piece is not in it.
        EXPECT_FALSE(parsed.options);
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    }
}

// The rows sit on both sides of each limit: 1000 samples pass and 1001 do not, 604800 s pass and
// 604801 do not, and a socket path of 108 bytes is one over the 107 allowed. A repeated
// --holdover, --oscillator or --max-error is accepted, while the same --feed twice is refused.
// Where an argument holds an escape character, the expected message spells it out as \x1b, so a
// refusal cannot drive the terminal it is printed on.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        OptionsCase{"Nothing", {}, nullptr},
        OptionsCase{
            "EveryOption",
            {"--config", "a.ini", "--feed", "chrony", "--chrony-socket", "/run/x.sock", "--samples", "16", "-v"},
            nullptr},
        OptionsCase{"ValuesAfterEquals", {"--config=a.ini", "--feed=chrony", "--samples=1000", "--verbose"}, nullptr},
        OptionsCase{"UnknownOption", {"--colour"}, "unknown option '--colour'"},
        OptionsCase{"AnEscapeInAWord", {"--feed", "\x1b[2Jchrony"}, "not '\\x1b[2Jchrony'"},
        OptionsCase{"StrayWord", {"chrony"}, "unexpected argument 'chrony'"},
        OptionsCase{"MissingValue", {"--feed"}, "--feed needs a value"},
        OptionsCase{"UnknownFeed", {"--feed", "ntp"}, "--feed takes step, chrony or shm"},
        OptionsCase{"NoSamples", {"--feed", "chrony", "--samples", "0"}, "--samples takes a whole number from 1 to"},
        OptionsCase{"TooManySamples", {"--feed", "chrony", "--samples", "1001"}, "1 to 1000"},
        OptionsCase{"SamplesNotANumber", {"--feed", "chrony", "--samples", "8x"}, "not '8x'"},
        OptionsCase{"SamplesWithTheSteppingFeed", {"--samples", "4"}, "--samples goes with --feed chrony"},
        OptionsCase{"SocketWithTheSteppingFeed", {"--chrony-socket", "/tmp/s"}, "--chrony-socket goes with --feed"},
        OptionsCase{"SocketPathTooLong", {"--feed", "chrony", "--chrony-socket", std::string(108, 'x')}, "1 to 107"},
        OptionsCase{"EmptyConfig", {"--config="}, "--config needs a file name"},
        OptionsCase{"MetricsWithEitherFeed", {"--feed=step", "--metrics-file", "/run/s/s.prom"}, nullptr},
        OptionsCase{"EmptyMetricsFile", {"--metrics-file="}, "--metrics-file needs a file name"},
        OptionsCase{"HoldoverWithEitherFeed", {"--holdover", "600", "--feed=chrony", "--holdover=0"}, nullptr},
        OptionsCase{"HoldoverOfAWeek", {"--holdover=604800"}, nullptr},
        OptionsCase{"HoldoverBeyondAWeek", {"--holdover", "604801"}, "from 0 to 604800 (a week), not '604801'"},
        OptionsCase{"HoldoverNegative", {"--holdover", "-1"}, "--holdover takes a whole number of seconds"},
        OptionsCase{"HoldoverNotANumber", {"--holdover", "ten"}, "not 'ten'"},
        OptionsCase{"HoldoverFraction", {"--holdover", "1.5"}, "not '1.5'"},
        OptionsCase{"HoldoverWithASign", {"--holdover", "+60"}, "not '+60'"},
        OptionsCase{"HoldoverPastAnyInteger", {"--holdover", "99999999999999999999"}, "not '9999"},
        OptionsCase{"HoldoverEmpty", {"--holdover="}, "not ''"},
        OptionsCase{"HoldoverMissing", {"--holdover"}, "--holdover needs a value"},
        OptionsCase{
            "EachOscillatorClass", {"--oscillator", "tcxo", "--oscillator=ocxo", "--oscillator", "rubidium"}, nullptr},
        OptionsCase{"OscillatorUnknownClass",
                    {"--oscillator", "quartz"},
                    "--oscillator takes tcxo, ocxo, rubidium, or a characteristic file: quartz: "},
        OptionsCase{"OscillatorEmpty",
                    {"--oscillator="},
                    "--oscillator takes tcxo, ocxo, rubidium, or a "
                    "characteristic file, not ''"},
        OptionsCase{"OscillatorNotAFile", {"--oscillator", "/"}, "--oscillator takes tcxo"},
        OptionsCase{"OscillatorAnEscape", {"--oscillator", "tcxo\x1b[2J"}, "tcxo\\x1b[2J: "},
        OptionsCase{"BoundLimits", {"--max-error", "2e-6", "--reference-accuracy=0", "--max-error=604800"}, nullptr},
        OptionsCase{"BoundFractionOfASecond", {"--max-error", "0.000010", "--reference-accuracy", "1.5e-7"}, nullptr},
        OptionsCase{"MaxErrorZero",
                    {"--max-error", "0"},
                    "--max-error takes seconds, more than 0 and up to 604800 "
                    "(a week), not '0'"},
        OptionsCase{"MaxErrorNegative", {"--max-error", "-1e-6"}, "not '-1e-6'"},
        OptionsCase{"MaxErrorEmpty", {"--max-error="}, "--max-error takes seconds"},
        OptionsCase{"MaxErrorNotFinite", {"--max-error", "inf"}, "not 'inf'"},
        OptionsCase{"MaxErrorNotANumber", {"--max-error", "nan"}, "not 'nan'"},
        OptionsCase{"MaxErrorTrailingJunk", {"--max-error", "1e-6s"}, "not '1e-6s'"},
        OptionsCase{"MaxErrorBeyondAWeek", {"--max-error", "604801"}, "not '604801'"},
        OptionsCase{"MaxErrorMissing", {"--max-error"}, "--max-error needs a value"},
        OptionsCase{"ReferenceAccuracyNegative",
                    {"--reference-accuracy", "-0.1"},
                    "--reference-accuracy takes seconds, 0 to 604800 (a week), not '-0.1'"},
        OptionsCase{"ReferenceAccuracyEmpty", {"--reference-accuracy="}, "not ''"},
        OptionsCase{"ReferenceAccuracyNotFinite", {"--reference-accuracy", "-inf"}, "not '-inf'"},
        OptionsCase{"ReferenceAccuracyWithASign", {"--reference-accuracy", "+1e-7"}, "not '+1e-7'"},
        OptionsCase{"ReferenceAccuracyTrailingJunk", {"--reference-accuracy", "1e-7 "}, "not '1e-7 '"},
        OptionsCase{"ShmFeedWithItsUnit", {"--feed", "shm", "--shm-unit", "255", "--samples", "4"}, nullptr},
        OptionsCase{
            "ChronyAndShmFeeds", {"--feed=chrony", "--feed=shm", "--chrony-socket", "/run/s", "--shm-unit=3"}, nullptr},
        OptionsCase{"ShmUnitOutOfRange",
                    {"--feed", "shm", "--shm-unit", "256"},
                    "--shm-unit takes a unit from 0 to 255, not '256'"},
        OptionsCase{"ShmUnitNegative", {"--feed", "shm", "--shm-unit", "-1"}, "not '-1'"},
        OptionsCase{"ShmUnitNotANumber", {"--feed", "shm", "--shm-unit", "0x10"}, "not '0x10'"},
        OptionsCase{
            "ShmUnitWithoutItsFeed", {"--feed", "chrony", "--shm-unit", "2"}, "--shm-unit goes with --feed shm"},
        OptionsCase{"SocketWithTheShmFeedAlone",
                    {"--feed", "shm", "--chrony-socket", "/tmp/s"},
                    "--chrony-socket goes with --feed chrony"},
        OptionsCase{"StepBesideATimeServer",
                    {"--feed", "step", "--feed", "shm"},
                    "--feed step cannot go with --feed shm: stepping the clock while a time server steers it too "
                    "would fight; choose one"},
        OptionsCase{"ATimeServerBesideStep",
                    {"--feed", "chrony", "--feed", "step"},
                    "--feed step cannot go with --feed chrony"},
        OptionsCase{"AFeedTwice", {"--feed", "shm", "--feed", "chrony", "--feed", "shm"}, "--feed shm is given twice"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CommandLine, DefaultsAndWhatEachOptionSets) {
    const auto defaults = parseHeadlessOptions({});
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(defaults.options->configPath, "daemon.ini");
    // Whether the file was named decides what a refused settings file does: a named one ends the
    // run, the default one gives way to the default settings.
    // ASettingsFileBehindAnotherUsersLinkIsRefusedAloud covers both.
    EXPECT_FALSE(defaults.options->configNamed);
    EXPECT_EQ(defaults.options->choice.feeds, (std::vector<Feed>{Feed::Step}));
    EXPECT_EQ(defaults.options->choice.samples, 8);
    EXPECT_FALSE(defaults.options->verbose);
    EXPECT_EQ(defaults.options->choice.holdover, seconds(0));
    // A headless run logs every reading and tells the service manager.
    EXPECT_TRUE(defaults.options->choice.readingLog);
    EXPECT_TRUE(defaults.options->choice.serviceManager);

    // Mixes the three ways to write an option: value in the next word, value after an equals sign,
    // and a bare flag. Each value differs from its default, so an option that was parsed but not
    // stored would show.
    const auto set = parseHeadlessOptions({"--feed", "chrony", "--config=/etc/velk/daemon.ini", "--samples", "3",
                                           "--chrony-socket=/run/chrony/b.sock", "-v", "--holdover", "600"});
    ASSERT_TRUE(set.options);
    EXPECT_EQ(set.options->choice.feeds, (std::vector<Feed>{Feed::Chrony}));
    EXPECT_EQ(set.options->configPath, "/etc/velk/daemon.ini");
    EXPECT_TRUE(set.options->configNamed);
    EXPECT_EQ(set.options->choice.samples, 3);
    EXPECT_EQ(set.options->choice.chronySocket, "/run/chrony/b.sock");
    EXPECT_TRUE(set.options->verbose);
    EXPECT_EQ(set.options->choice.holdover, seconds(600));
}

// Seconds given as decimals are stored as whole nanoseconds: 1e-5 s becomes 10,000 ns and 2.5e-7 s
// becomes 250 ns. The holdover budget depends on which of --oscillator and --holdover are present.
TEST(CommandLine, TheBoundsOptionsAndTheHoldoverTheyImply) {
    const auto none = parseHeadlessOptions({"--max-error", "1e-5"});
    ASSERT_TRUE(none.options) << none.error;
    EXPECT_EQ(none.options->choice.oscillator, nullptr);
    EXPECT_EQ(none.options->choice.maxError, std::chrono::nanoseconds(10'000));
    // An accuracy that was not given stays unset rather than zero, since --reference-accuracy=0 is
    // a valid value of its own.
    EXPECT_FALSE(none.options->choice.referenceAccuracy);
    // Without an oscillator the bound is unknown in holdover: no holdover
    // unless asked for, as before.
    EXPECT_EQ(none.options->choice.holdover, seconds(0));

    const auto tcxo = parseHeadlessOptions({"--oscillator", "tcxo", "--reference-accuracy", "2.5e-7"});
    ASSERT_TRUE(tcxo.options) << tcxo.error;
    ASSERT_NE(tcxo.options->choice.oscillator, nullptr);
    EXPECT_STREQ(tcxo.options->choice.oscillator->name, "tcxo");
    EXPECT_EQ(tcxo.options->choice.referenceAccuracy, std::chrono::nanoseconds(250));
    // The bound ends the holdover: the budget is the longest there is.
    EXPECT_EQ(tcxo.options->choice.holdover, kMaxHoldoverBudget);
    // --holdover stays a hard limit, wherever it stands.
    const auto limited = parseHeadlessOptions({"--holdover", "60", "--oscillator", "ocxo"});
    ASSERT_TRUE(limited.options) << limited.error;
    // Here --holdover comes before --oscillator, so a parser that set the long budget on meeting
    // --oscillator would overwrite the 60 s. The implied budget may be filled in only when no
    // --holdover was given at all.
    EXPECT_EQ(limited.options->choice.holdover, seconds(60));
}

// A measured characteristic is read, and a bad one refused naming its path
// and line.
TEST(CommandLine, AnOscillatorFromACharacteristicFile) {
    const velk::testing::TempDir dir;
    const std::string good = dir.path() + "/board.characteristic", bad = dir.path() + "/bad.characteristic";
    // The stream is a temporary that is destroyed at the end of the statement, which flushes and
    // closes the file. A named stream still open at the parse could leave the text in its buffer.
    std::ofstream(good) << "velk-oscillator-characteristic 1\nfrequency_offset 4e-10\naging_per_day 5e-10\n"
                           "wander_per_day 1e-10\n";
    std::ofstream(bad) << "velk-oscillator-characteristic 1\nfrequency_offset fast\n";
    const auto measured = parseHeadlessOptions({"--oscillator", good});
    ASSERT_TRUE(measured.options) << measured.error;
    ASSERT_NE(measured.options->choice.oscillator, nullptr);
    EXPECT_DOUBLE_EQ(measured.options->choice.oscillator->frequencyOffset, 4e-10);
    EXPECT_DOUBLE_EQ(measured.options->choice.oscillator->agingPerDay, 5e-10);
    // The class outlives the options it came from.
    const FeedChoice copy = measured.options->choice;
    EXPECT_DOUBLE_EQ(copy.oscillator->wanderPerDay, 1e-10);

    const auto refused = parseHeadlessOptions({"--oscillator", bad});
    ASSERT_FALSE(refused.options);
    EXPECT_EQ(refused.error, "--oscillator takes tcxo, ocxo, rubidium, or a characteristic file: " + bad +
                                 ": line 2: frequency_offset must be a number, 0 or more, not 'fast'");
}

// What the holdover measurement writes, --oscillator reads back to the same
// envelope, at every time of a day's holdover.
TEST(CommandLine, AMeasuredCharacteristicGivesTheBoundItWasWrittenWith) {
    const velk::testing::TempDir dir;
    const std::string path = dir.path() + "/measured.characteristic";
    // A third and seven thirds have no exact decimal form, so they survive the trip through text
    // only if the writer gives enough digits. A stream's default six significant digits would fail
    // the comparison below.
    const oscillator::Characteristic written{"VELKpci0 ocxo", 1.0 / 3 * 1e-9, 2.5e-10, 7.0 / 3 * 1e-10, 600};
    {
        // The inner block ends the stream's life, so the file is complete before the parser opens
        // it.
        std::ofstream out(path);
        oscillator::writeCharacteristic(out, written);
    }
    const auto parsed = parseHeadlessOptions({"--oscillator", path});
    ASSERT_TRUE(parsed.options) << parsed.error;
    ASSERT_NE(parsed.options->choice.oscillator, nullptr);
    // Comparing the envelopes rather than the fields checks what a run uses. The times go from one
    // second to a full day, so a term that matters only early or only late in a holdover is still
    // seen.
    for (const double t : {1.0, 60.0, 3600.0, 86400.0})
        EXPECT_DOUBLE_EQ(oscillator::holdoverEnvelope(*parsed.options->choice.oscillator, t),
                         oscillator::holdoverEnvelope(written, t))
            << t << " s";
}

// The feeds are kept in the order given, not in the order of the enum or the alphabet, and an
// option of one feed may stand between two --feed options.
TEST(CommandLine, SeveralFeedsKeepTheirOrderAndMakeOneChoice) {
    const auto parsed = parseHeadlessOptions({"--feed", "shm", "--shm-unit", "7", "--feed", "chrony"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const FeedChoice &choice = parsed.options->choice;
    EXPECT_EQ(choice.feeds, (std::vector<Feed>{Feed::Shm, Feed::Chrony}));
    EXPECT_EQ(choice.shmUnit, 7);
    EXPECT_FALSE(hasFeed(choice, Feed::Step));
    // Without --feed, the default stepping feed alone, as before.
    EXPECT_EQ(parseHeadlessOptions({}).options->choice.feeds, (std::vector<Feed>{Feed::Step}));
    // The PTP feed goes beside the others, after them wherever --ptp4l stands.
    const auto beside = parseHeadlessOptions({"--ptp4l", "--feed", "shm", "--feed", "chrony", "--ptp4l"});
    ASSERT_TRUE(beside.options) << beside.error;
    // The arguments name --ptp4l first and last, yet the feed appears once and at the end. So a
    // repeated --ptp4l is taken as one, unlike a repeated --feed.
    EXPECT_EQ(beside.options->choice.feeds, (std::vector<Feed>{Feed::Shm, Feed::Chrony, Feed::Ptp4l}));
    // --ptp4l is not a --feed: it adds to the default stepping feed instead of replacing it.
    EXPECT_EQ(parseHeadlessOptions({"--ptp4l"}).options->choice.feeds, (std::vector<Feed>{Feed::Step, Feed::Ptp4l}));
}

// The installed units run the program with options it must accept.
TEST(CommandLine, TheUnitsCommandLinesAreAccepted) {
    for (const char *unit : {"syncwright.service.in", "syncwright-step.service.in"}) {
        std::ifstream in(std::string(SYNCWRIGHT_UNITS_DIR) + "/" + unit);
        ASSERT_TRUE(in) << unit;
        std::vector<std::string> args;
        // Words are split on white space alone, with no quoting and no joining of continued lines.
        // A unit file that comes to need either must have this loop changed with it.
        for (std::string line; std::getline(in, line);) {
            if (!line.starts_with("ExecStart=")) continue;
            std::istringstream words(line.substr(line.find("--headless") + std::strlen("--headless")));
            for (std::string word; words >> word;) args.push_back(word);
        }
        // An empty list would parse as the defaults and be accepted, so it has to fail here with
        // its own reason.
        ASSERT_FALSE(args.empty()) << unit << ": no ExecStart with --headless";
        const ParsedHeadlessOptions parsed = parseHeadlessOptions(args);
        ASSERT_TRUE(parsed.options) << unit << ": " << parsed.error;
        EXPECT_EQ(parsed.options->configPath, "/etc/syncwright/daemon.ini") << unit;
        EXPECT_EQ(parsed.options->choice.metricsFile, "/run/syncwright/syncwright.prom") << unit;
        // The expected feed follows from the file name: the unit with "step" in its name must run
        // the stepping feed, the other one chrony.
        EXPECT_EQ(parsed.options->choice.feeds,
                  std::vector<Feed>{std::string(unit).find("step") != std::string::npos ? Feed::Step : Feed::Chrony});
    }
}

TEST(CommandLine, Ptp4lTakesItsSocketOrPtp4lsOwn) {
    // The value of --ptp4l is optional. In the second row the next word is another option, so it
    // is not taken for a path and the default socket stands. An equals sign with nothing after it
    // is a value, an empty one, and is refused. The last row is a slash and 107 more characters,
    // 108 bytes in all and one too many.
    struct {
        std::vector<std::string> args;
        const char *socket;  // null: refused
    } cases[] = {
        {{"--ptp4l"}, "/var/run/ptp4l"},
        {{"--ptp4l", "-v"}, "/var/run/ptp4l"},
        {{"--feed", "chrony", "--ptp4l"}, "/var/run/ptp4l"},
        {{"--ptp4l", "/run/ptp4l-gm"}, "/run/ptp4l-gm"},
        {{"--ptp4l=/run/ptp4l-gm", "--feed", "chrony"}, "/run/ptp4l-gm"},
        {{"--ptp4l="}, nullptr},
        {{"--ptp4l", "/" + std::string(107, 'x')}, nullptr},
    };
    for (const auto &c : cases) {
        const ParsedHeadlessOptions parsed = parseHeadlessOptions(c.args);
        if (c.socket == nullptr) {
            EXPECT_FALSE(parsed.options) << c.args.back();
            EXPECT_NE(parsed.error.find("--ptp4l needs a socket path of 1 to 107 bytes"), std::string::npos)
                << parsed.error;
            // A refused row has no options, so the checks below would read an empty optional.
            continue;
        }
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->choice.ptp4lSocket, c.socket);
        EXPECT_TRUE(hasFeed(parsed.options->choice, Feed::Ptp4l));
    }
    EXPECT_FALSE(hasFeed(parseHeadlessOptions({}).options->choice, Feed::Ptp4l)) << "no ptp4l unless asked";
}

TEST(CommandLine, APtp4lSocketThatIsNotOneExitsTwo) {
    const char *notASocket[] = {"syncwright", "--headless", "--ptp4l", "/dev/null"};
    // headlessMain takes main's char ** and these words are string literals, so it must not write
    // to them: that would be undefined behaviour.
    EXPECT_EQ(headlessMain(4, const_cast<char **>(notASocket)), kHeadlessUsage);
    HeadlessOptions options;
    options.choice.ptp4lSocket = "/dev/null";
    // The default feeds do not include the PTP one, so a wrong socket path is ignored until the
    // feed is added on the next line.
    EXPECT_EQ(ptp4lSocketRefusal(options), "") << "no PTP feed, nothing to refuse";
    options.choice.feeds.push_back(Feed::Ptp4l);
    EXPECT_EQ(ptp4lSocketRefusal(options), "--ptp4l /dev/null: not a socket (a device)");
    options.choice.ptp4lSocket = "/nonexistent/ptp4l";
    // Only something present that is not a socket is refused. A missing path passes, which lets
    // the run start before ptp4l does.
    EXPECT_EQ(ptp4lSocketRefusal(options), "") << "a ptp4l not there yet may come";
    velk::testing::TempDir dir;
    // The directory's name holds a real escape character. The refusal must show it as the four
    // characters \x1b, while the rest of the path stays as it is.
    ASSERT_EQ(mkdir((dir.path() + "/\x1b[2J").c_str(), 0700), 0);
    options.choice.ptp4lSocket = dir.path() + "/\x1b[2J";
    EXPECT_EQ(ptp4lSocketRefusal(options), "--ptp4l " + dir.path() + "/\\x1b[2J: not a socket (a directory)");
}

// The words after `command` on the drop-in's lines that start with `key`.
std::vector<std::string> dropInWords(const std::string &dropIn, const std::string &key, const std::string &command) {
    // Uses EXPECT rather than ASSERT because a function that returns a value cannot hold a fatal
    // assertion. If the file is missing the result is an empty list, and the caller's checks fail
    // in turn.
    std::ifstream in(std::string(SYNCWRIGHT_UNITS_DIR) + "/" + dropIn);
    EXPECT_TRUE(in) << dropIn;
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) {
        // The search includes the blank before the command, so the command is found only at the
        // start of a word. The bare "ExecStart=" line that clears the unit's own command has the
        // key but no command, and is skipped. From "ExecStart=/x --headless --feed shm" come the
        // two words "--feed" and "shm".
        const auto at = line.find(" " + command);
        if (!line.starts_with(key) || at == std::string::npos) continue;
        // Skips the blank and the command itself, hence the one added to its length.
        std::istringstream words(line.substr(at + command.size() + 1));
        for (std::string word; words >> word;) args.push_back(word);
    }
    return args;
}

// The drop-ins empty ExecStart, then set their own.
TEST(CommandLine, TheDropInsCommandLinesAreAccepted) {
    const ParsedHeadlessOptions shm =
        parseHeadlessOptions(dropInWords("syncwright-shm.conf.in", "ExecStart=", "--headless"));
    ASSERT_TRUE(shm.options) << shm.error;
    EXPECT_EQ(shm.options->choice.feeds, std::vector<Feed>{Feed::Shm});
    EXPECT_EQ(shm.options->choice.shmUnit, 0);
    EXPECT_EQ(shm.options->configPath, "/etc/syncwright/daemon.ini");

    // ptp4l kept in step beside chrony, and released after every stop at the same socket.
    const ParsedHeadlessOptions ptp =
        parseHeadlessOptions(dropInWords("syncwright-ptp4l.conf.in", "ExecStart=", "--headless"));
    ASSERT_TRUE(ptp.options) << ptp.error;
    EXPECT_EQ(ptp.options->choice.feeds, (std::vector<Feed>{Feed::Chrony, Feed::Ptp4l}));
    EXPECT_EQ(ptp.options->choice.ptp4lSocket, "/var/run/ptp4l");
    const ParsedPtp4lRelease release =
        parsePtp4lRelease(dropInWords("syncwright-ptp4l.conf.in", "ExecStopPost=", "--ptp4l-release"));
    ASSERT_TRUE(release.request) << release.error;
    // The release must reach the same ptp4l that the run steered, so the two paths are compared
    // with each other and not just with a constant. Changing one line of the drop-in alone fails
    // here.
    EXPECT_EQ(release.request->socket, ptp.options->choice.ptp4lSocket);
}

TEST(CommandLine, BadArgumentsExitTwoAndHelpExitsZero) {
    const char *bad[] = {"syncwright", "--headless", "--feed", "ntp"};
    EXPECT_EQ(headlessMain(4, const_cast<char **>(bad)), kHeadlessUsage);
    // Asking for help is a success, so a script can tell it from the usage error above by the exit
    // status.
    const char *help[] = {"syncwright", "--headless", "--help"};
    EXPECT_EQ(headlessMain(3, const_cast<char **>(help)), 0);
}

// A run on its own thread, with the worker's fakes, a stop the test gives
// and a log the test reads.
class HeadlessRun : public HeadlessRunFixture {
protected:
    // The file is closed when the statement ends, so it is complete for a run started afterwards.
    // Its lines are, in order, the device name and the seconds between readings, then a third
    // value; some tests add a fourth line, "local".
    void writeSettings(const std::string &text) { std::ofstream(settingsPath()) << text; }
    std::string settingsPath() const { return work.path() + "/daemon.ini"; }
    std::string socketPath() const { return work.path() + "/velk.sock"; }

    // Every path lies in the test's own directory, so parallel tests do not meet. The settings
    // file counts as named, so a bad one ends the run instead of falling back to defaults. With
    // three samples a reading, the tests can turn a count of time requests into a count of
    // readings: 9 requests are 3 readings.
    HeadlessOptions options(Feed feed) {
        HeadlessOptions o;
        o.configPath = settingsPath();
        o.configNamed = true;
        o.choice.feeds = {feed};
        o.choice.chronySocket = socketPath();
        o.choice.samples = 3;
        return o;
    }
    // This hides the fixture's services(PauseClock *), as start and runToEnd below hide theirs, so
    // the fixture's versions must be called by their qualified names. It puts the fake pause clock
    // in place, which lets the test decide when each pause ends.
    HeadlessServices services() { return HeadlessRunFixture::services(&pauseClock); }
    void start(const HeadlessOptions &o) { HeadlessRunFixture::start(o, services()); }
    int runToEnd(const HeadlessOptions &o) { return HeadlessRunFixture::runToEnd(o, services()); }

    // The run's thread uses this through a pointer. It is destroyed before the fixture's members,
    // so the thread must be joined first: TearDown does that for a run the test did not stop
    // itself, as it comes before the destructors.
    FakePauseClock pauseClock;
};

// The offsets of samples as chronyd would read them.
std::vector<double> offsetsOf(const std::vector<std::vector<std::byte>> &datagrams) {
    std::vector<double> all;
    // A chrony socket sample is 40 bytes on a 64-bit system: a 16-byte time stamp, then the offset
    // as a double, then four ints. So the offset starts at byte 16.
    for (const auto &d : datagrams) {
        EXPECT_EQ(d.size(), 40u);
        double offset = 0;
        // memcpy is used because the bytes need not be aligned for a double. A datagram of the
        // wrong size fails the check above and still adds a 0, so the result keeps one entry for
        // each datagram.
        if (d.size() == 40) std::memcpy(&offset, d.data() + 16, sizeof offset);
        all.push_back(offset);
    }
    return all;
}

TEST_F(HeadlessRun, ChronyFeedSendsEveryReadingUntilStoppedAndClosesTheBoard) {
    writeSettings("velktest0\n1\n0\n");
    ASSERT_EQ(emulator.endpoint().command("offset 0.250000"), "ok");
    // The listener has to exist before the run starts, since the first reading is sent at once and
    // would find no socket.
    syncwright::testing::ChronyListener chronyd(socketPath());
    HeadlessOptions o = options(Feed::Chrony);
    o.verbose = true;
    start(o);
    // The first reading at once, then one after each pause.
    ASSERT_TRUE(pauseClock.runCycle());
    ASSERT_TRUE(pauseClock.runCycle());
    // The 1 on the second line of the settings, in milliseconds.
    EXPECT_EQ(pauseClock.lengths().at(0), milliseconds(1000));
    // stop joins the thread, so everything checked below is final and cannot change while it is
    // read.
    EXPECT_EQ(stop(), kHeadlessStopped);

    // One reading at the start and one after each of the two cycles make three samples, each with
    // the emulator's offset of a quarter second.
    EXPECT_EQ(offsetsOf(chronyd.received()), (std::vector<double>{0.25, 0.25, 0.25}));
    EXPECT_EQ(emulator.requestCount(proto::kTime), 9u) << "three reads a reading";
    EXPECT_EQ(emulator.requestCount(proto::kClose), 1u);
    EXPECT_EQ(privilege.lastRaised(), nullptr) << "no clock privilege for chrony";
    // With chrony the run only reports the offset. Setting the host clock as well would move it
    // behind chronyd's back.
    EXPECT_TRUE(host.settings().empty());
    const std::string text = log();
    EXPECT_NE(text.find("syncwright: first reading: offset +0.250000000 s, delay 0.000000000 s"), std::string::npos)
        << text;
    EXPECT_NE(text.find("syncwright: reading: offset +0.250000000 s"), std::string::npos) << "verbose: every reading";
    EXPECT_NE(text.find("syncwright: stopping\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("syncwright: stopped\n")) << text;
}

TEST_F(HeadlessRun, ChronyAndShmFeedsEachTakeEveryReading) {
    writeSettings("velktest0\n1\n0\n");
    ASSERT_EQ(emulator.endpoint().command("offset 0.250000"), "ok");
    syncwright::testing::ChronyListener chronyd(socketPath());
    // Taken before the run starts, because taking a unit removes its segment. Done later, it would
    // remove the one the run had made.
    ScratchShmUnit unit(180);
    HeadlessOptions o = options(Feed::Chrony);
    o.choice.feeds.push_back(Feed::Shm);
    o.choice.shmUnit = unit.unit();
    start(o);
    ASSERT_TRUE(pauseClock.runCycle());
    ASSERT_TRUE(pauseClock.runCycle());
    EXPECT_EQ(stop(), kHeadlessStopped);

    EXPECT_EQ(offsetsOf(chronyd.received()), (std::vector<double>{0.25, 0.25, 0.25}));
    // Three readings of three requests each. Were each feed to take its own readings the count
    // would be 18, and the two would report slightly different measurements.
    EXPECT_EQ(emulator.requestCount(proto::kTime), 9u) << "one precise reading for both feeds";
    std::string problem;
    const auto segment = ShmSegment::attach(unit.unit(), problem);
    ASSERT_TRUE(segment) << problem;
    const ShmTime &t = segment->fields();
    // The writer raises the count once before and once after it fills in a sample, so that a
    // reader can notice a change under its hands: three samples make 6. An odd count would mean a
    // sample left half written.
    EXPECT_EQ(t.count, 6) << "three samples";
    EXPECT_EQ(t.valid, 0) << "no sample left for a reader once the run is over";
    // The whole seconds are subtracted as integers first. As a double, a present-day time in
    // seconds is only good to some hundreds of nanoseconds, too coarse for the 1 ns tolerance
    // below. The nanoseconds become doubles before they are subtracted, so their difference may be
    // negative: 101.10 less 100.85 is 1 + (0.10 - 0.85) = 0.25.
    const double offset = static_cast<double>(t.clockTimeStampSec - t.receiveTimeStampSec) +
                          (static_cast<double>(t.clockTimeStampNSec) - t.receiveTimeStampNSec) * 1e-9;
    EXPECT_NEAR(offset, 0.25, 1e-9);
    // The key is the unit number added to the key of unit 0, 0x4e545030: 180 is 0xb4, and 0x30 +
    // 0xb4 is 0xe4.
    EXPECT_NE(log().find("sent to chronyd at " + socketPath() +
                         " (3 reads each) and written to shared memory unit 180 "
                         "(key 0x4e5450e4)"),
              std::string::npos)
        << log();
    EXPECT_TRUE(host.settings().empty());
}

TEST_F(HeadlessRun, ABoardYearFarFromTheHostsIsLoggedAndNeverServed) {
    writeSettings("velktest0\n1\n0\n");
    // The host clock was set from the emulator's time in SetUp, so the year 1700 puts the two
    // centuries apart.
    ASSERT_EQ(emulator.endpoint().command("year 1700"), "ok");
    syncwright::testing::ChronyListener chronyd(socketPath());
    ScratchShmUnit unit(183);
    HeadlessOptions o = options(Feed::Chrony);
    o.choice.feeds.push_back(Feed::Shm);
    o.choice.shmUnit = unit.unit();
    o.choice.metricsFile = work.path() + "/syncwright.prom";
    start(o);
    ASSERT_TRUE(pauseClock.runCycle());
    EXPECT_EQ(stop(), kHeadlessStopped);

    EXPECT_TRUE(chronyd.received().empty());
    std::string problem;
    const auto segment = ShmSegment::attach(unit.unit(), problem);
    ASSERT_TRUE(segment) << problem;
    // The segment exists, since the feed makes it at the start, but no sample was ever written to
    // it.
    EXPECT_EQ(segment->fields().count, 0);
    const std::string metrics = velk::testing::readFile(o.choice.metricsFile).value_or("");
    // The brace ties the search to a sample line. The bare name could also stand in the metric's
    // help and type lines, which may be there without a value.
    EXPECT_EQ(metrics.find("velk_board_offset_seconds{"), std::string::npos) << metrics;
    const std::string text = log();
    const auto line = text.find("syncwright: board time 1700-");
    ASSERT_NE(line, std::string::npos) << text;
    // The search starts from the line found above, so the reason must come after the board time
    // and not from some earlier text.
    EXPECT_NE(text.find(": not served (more than 100 years from the host clock's ", line), std::string::npos) << text;
    // The text found above ends 28 characters after the start of its line, so starting at 30
    // passes over it and a match would be a second report. Two readings were taken, so a report
    // for each reading would be caught.
    EXPECT_EQ(text.find("board time 1700-", line + 30), std::string::npos) << "told once:\n" << text;
}

TEST_F(HeadlessRun, TheShmFeedWritesNothingWhileTheBoardIsNotSynchronized) {
    writeSettings("velktest0\n1\n0\n");
    // Done before the start, so the run never sees a synchronized reading. With no holdover asked
    // for, there is no time it may serve.
    emulator.board().setReference(false);
    ScratchShmUnit unit(181);
    HeadlessOptions o = options(Feed::Shm);
    o.choice.shmUnit = unit.unit();
    start(o);
    ASSERT_TRUE(pauseClock.runCycle());
    EXPECT_EQ(stop(), kHeadlessStopped);
    std::string problem;
    const auto segment = ShmSegment::attach(unit.unit(), problem);
    ASSERT_TRUE(segment) << problem;
    EXPECT_EQ(segment->fields().count, 0);
    EXPECT_EQ(segment->fields().valid, 0);
}

TEST_F(HeadlessRun, AnUnfitSegmentEndsTheRunAtStartWithTheReason) {
    writeSettings("velktest0\n1\n0\n");
    ScratchShmUnit unit(182);
    // The segment is made after the unit was cleared. A larger one left over would otherwise be
    // returned as it is, and the run would find nothing wrong with its size.
    ASSERT_GE(shmget(shmKeyOf(unit.unit()), 32, IPC_CREAT | 0666), 0);
    HeadlessOptions o = options(Feed::Shm);
    o.choice.shmUnit = unit.unit();
    EXPECT_EQ(runToEnd(o), kHeadlessFailed);
    EXPECT_NE(log().find("syncwright: shared memory unit 182 (key 0x4e5450e6): refused: the segment there has 32 "
                         "bytes, fewer than the 96 of an NTP sample"),
              std::string::npos)
        << log();
    // No pause was entered and no time was requested, so the refusal comes before the loop of
    // readings and not out of its first round.
    EXPECT_EQ(pauseClock.entered(), 0);
    EXPECT_EQ(emulator.requestCount(proto::kTime), 0u) << "no reading taken";
}

// No listener is made here, so each send fails. After the first cycle the reference is lost as
// well, which gives two separate troubles, each lasting over more than one round.
TEST_F(HeadlessRun, QuietUnlessVerboseAndReportsAChangeOnce) {
    writeSettings("velktest0\n1\n0\n");
    start(options(Feed::Chrony));
    ASSERT_TRUE(pauseClock.runCycle());  // no chronyd: reported once
    emulator.board().setReference(false);
    ASSERT_TRUE(pauseClock.runCycle());
    ASSERT_TRUE(pauseClock.runCycle());
    EXPECT_EQ(stop(), kHeadlessStopped);
    const std::string text = log();
    // The line "first reading: offset" is still allowed: it does not hold this text, as "first"
    // stands between the program's name and "reading".
    EXPECT_EQ(text.find("syncwright: reading: offset"), std::string::npos) << text;
    EXPECT_NE(text.find("chrony socket " + socketPath() + ": No such file or directory"), std::string::npos) << text;
    const auto first = text.find("no reading: board not synchronized");
    ASSERT_NE(first, std::string::npos) << text;
    // Two readings were taken without a reference. The search goes on just past the first report,
    // so a second one would be found.
    EXPECT_EQ(text.find("no reading", first + 1), std::string::npos) << "a change is told once";
}

// The state whose velk_board_state series is 1 in the metrics file, and
// the seconds since the reference was lost.
std::string stateIn(const std::string &metrics) {
    // The closing newline is part of the text searched for, so a value that merely starts with 1
    // does not count. An empty or missing file gives "none", which equals no state's name in the
    // tests.
    for (const BoardState state : kAllBoardStates)
        if (metrics.find("velk_board_state{device=\"velktest0\",state=\"" + std::string(nameOf(state)) + "\"} 1\n") !=
            std::string::npos)
            return nameOf(state);
    return "none";
}
// Returns the value as written, not as a number, so the tests also hold its form: "2", not "2.0".
// It is the text from the end of the series name and its blank up to the end of the line.
std::string referenceLostIn(const std::string &metrics) {
    const std::string series = "velk_board_reference_lost_seconds{device=\"velktest0\"} ";
    const auto at = metrics.find(series);
    if (at == std::string::npos) return "none";
    return metrics.substr(at + series.size(), metrics.find('\n', at) - at - series.size());
}

// The bound in the metrics file, in seconds; negative when not there.
double boundIn(const std::string &metrics) {
    const std::string series = "velk_time_error_bound_seconds{device=\"velktest0\"} ";
    const auto at = metrics.find(series);
    if (at == std::string::npos) return -1;
    // stod throws on text that is not a number. That is answered like a missing series, with -1,
    // which cannot be mistaken for a bound because a bound is not negative.
    try {
        return std::stod(metrics.substr(at + series.size(), metrics.find('\n', at) - at - series.size()));
    } catch (const std::exception &) {
        return -1;
    }
}

// With an oscillator and a largest error but no --holdover, the holdover
// lasts as long as the bound stays within the error: served while it grows
// reading by reading, nothing once it is past.
TEST_F(HeadlessRun, WithAnOscillatorTheHoldoverEndsOnceTheBoundPassesTheMaxError) {
    writeSettings("velktest0\n1\n0\n");
    ASSERT_EQ(emulator.endpoint().command("offset 0.250000"), "ok");
    syncwright::testing::ChronyListener chronyd(socketPath());
    // The options go through the real parser so that the implied budget comes along as a user
    // would get it. The three values are then copied onto the test's own options, which hold the
    // paths.
    const auto parsed = parseHeadlessOptions({"--feed", "chrony", "--oscillator", "tcxo", "--max-error", "5e-6"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    HeadlessOptions o = options(Feed::Chrony);
    o.choice.oscillator = parsed.options->choice.oscillator;
    o.choice.maxError = parsed.options->choice.maxError;
    o.choice.holdover = parsed.options->choice.holdover;
    o.choice.metricsFile = work.path() + "/syncwright.prom";
    // Reads the file anew at each call. The tests call it while the worker waits in a pause, so
    // the file belongs to the reading just finished.
    const auto metrics = [&] { return velk::testing::readFile(o.choice.metricsFile).value_or(""); };
    start(o);
    // Waits until the first reading is done and the worker is in its first pause. Reading the
    // metrics sooner could find no file yet.
    ASSERT_TRUE(pauseClock.awaitPause(1));
    ASSERT_EQ(stateIn(metrics()), "locked") << metrics();
    // received hands over what has come so far and empties the listener, so this drops the sample
    // of the locked reading. From here each call returns just the samples of the cycle before it.
    chronyd.received();

    // A TCXO's envelope grows by about 0.1 us a second at first: 5 us is
    // passed within a minute, a week before the budget.
    emulator.board().setReference(false);
    int servedInHoldover = 0;
    double bound = boundIn(metrics());
    // Each round is one second on the pause clock. The limit of 120 is there only so that a run
    // that never unlocks fails the test instead of looping forever.
    for (int second = 1; second <= 120 && stateIn(metrics()) != "unlocked"; ++second) {
        ASSERT_TRUE(pauseClock.runCycle());
        const double next = boundIn(metrics());
        // The bound must be strictly larger each time. A series that vanished from the file would
        // read as -1 and fail here too.
        EXPECT_GT(next, bound) << "the bound grows through the holdover, at " << second << " s";
        bound = next;
        const std::vector<double> served = offsetsOf(chronyd.received());
        if (stateIn(metrics()) == "holdover") {
            EXPECT_LE(bound, 5e-6) << metrics();
            EXPECT_EQ(served, std::vector<double>{0.25}) << "served while within the error, at " << second << " s";
            ++servedInHoldover;
        } else {
            // The reading whose bound first exceeds the limit must itself be held back, not just
            // the ones after it.
            EXPECT_TRUE(served.empty()) << "nothing served past the error";
        }
    }
    EXPECT_EQ(stateIn(metrics()), "unlocked") << metrics();
    EXPECT_GT(bound, 5e-6) << metrics();
    // Guards against a run that unlocks almost at once and would pass the checks in the loop. At
    // about 0.1 us a second some 50 readings are expected, so 10 leaves ample room for a change to
    // the model.
    EXPECT_GE(servedInHoldover, 10);
    ASSERT_TRUE(pauseClock.runCycle());
    EXPECT_EQ(stateIn(metrics()), "unlocked") << "it stays unlocked until the reference is back";
    EXPECT_TRUE(offsetsOf(chronyd.received()).empty());
    EXPECT_EQ(stop(), kHeadlessStopped);
    const std::string text = log();
    EXPECT_NE(text.find("; holdover until the error bound (tcxo) passes 5.0 us, for up to 604800 s"), std::string::npos)
        << "the start line says what ends a holdover: " << text;
    // The loss is counted from the last synchronized reading, one second before the first reading
    // without a reference, hence 1 s and not 0.
    EXPECT_NE(text.find(": reference lost 1 s ago, in holdover until the error bound passes 5.0 us, for up to "
                        "604800 s, error bound "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" past the maximal error (reference lost "), std::string::npos) << text;
}

TEST_F(HeadlessRun, WithAHoldoverBudgetTheBoardGoesLockedHoldoverUnlockedAndLockedAgain) {
    writeSettings("velktest0\n1\n0\n");
    ASSERT_EQ(emulator.endpoint().command("offset 0.250000"), "ok");
    syncwright::testing::ChronyListener chronyd(socketPath());
    HeadlessOptions o = options(Feed::Chrony);
    // Two seconds with one-second readings is the smallest budget that shows both sides: at 1 s
    // the time is served, at 2 s it is not.
    o.choice.holdover = seconds(2);
    o.choice.metricsFile = work.path() + "/syncwright.prom";
    const auto metrics = [&] { return velk::testing::readFile(o.choice.metricsFile).value_or(""); };
    // The readings come 1 s apart on the pause clock.
    start(o);
    ASSERT_TRUE(pauseClock.awaitPause(1));
    EXPECT_EQ(stateIn(metrics()), "locked") << metrics();
    EXPECT_EQ(referenceLostIn(metrics()), "0");

    emulator.board().setReference(false);
    ASSERT_TRUE(pauseClock.runCycle());
    EXPECT_EQ(stateIn(metrics()), "holdover") << metrics();
    EXPECT_EQ(referenceLostIn(metrics()), "1");
    // Being synchronized and being served are separate: in holdover the metric drops to 0 at once,
    // although the time is still sent.
    EXPECT_NE(metrics().find("velk_board_synchronized{device=\"velktest0\"} 0\n"), std::string::npos);
    // The first of the two samples is from the locked reading, which has not been collected until
    // now.
    EXPECT_EQ(offsetsOf(chronyd.received()), (std::vector<double>{0.25, 0.25})) << "holdover still serves the time";

    ASSERT_TRUE(pauseClock.runCycle());
    // The budget counts as spent when the time since the loss reaches it, not only once it is
    // exceeded: 2 s of 2 s is already unlocked.
    EXPECT_EQ(stateIn(metrics()), "unlocked") << metrics();
    EXPECT_EQ(referenceLostIn(metrics()), "2");
    EXPECT_TRUE(offsetsOf(chronyd.received()).empty()) << "the budget is spent";

    // One synchronized reading is enough to lock again and to set the time since the loss back to
    // 0.
    emulator.board().setReference(true);
    ASSERT_TRUE(pauseClock.runCycle());
    EXPECT_EQ(stateIn(metrics()), "locked") << metrics();
    EXPECT_EQ(referenceLostIn(metrics()), "0");
    EXPECT_EQ(offsetsOf(chronyd.received()), std::vector<double>{0.25});
    EXPECT_EQ(stop(), kHeadlessStopped);

    const std::string text = log();
    EXPECT_NE(text.find("; holdover for up to 2 s; metrics in "), std::string::npos) << text;
    // The receiver model's 100 ns while locked; without an oscillator the
    // holdover's bound is unknown.
    for (const char *line :
         {"syncwright: board velktest0: synchronized, locked, error bound 100 ns\n",
          "syncwright: board velktest0: reference lost 1 s ago, in holdover for up to 2 s, error bound unknown\n",
          "syncwright: board velktest0: holdover of 2 s spent (reference lost 2 s ago), unlocked: "
          "its time is no longer served\n",
          "syncwright: board velktest0: reference back after about 2 s, locked, error bound 100 ns\n"}) {
        const auto at = text.find(line);
        EXPECT_NE(at, std::string::npos) << line << "\nin\n" << text;
        // If the line is missing, at + 1 wraps round to 0 and this search finds nothing either, so
        // a missing line is reported by the check above and only once.
        EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "told once: " << line;
    }
}

TEST_F(HeadlessRun, StepFeedSetsTheClockAndLetsThePrivilegeGoAtTheEnd) {
    // The fourth line asks for local time, which is why the setting recorded below must be marked
    // local.
    writeSettings("velktest0\n1\n1\nlocal\n");
    emulator.board().setBoardTime(utcInstant(2024, 3, 1, 10, 20, 30'500'000));
    start(options(Feed::Step));
    ASSERT_TRUE(pauseClock.awaitPause(1));  // the first reading is made at once
    EXPECT_EQ(stop(), kHeadlessStopped);
    const auto settings = host.settings();
    // The run was stopped in its first pause, so exactly one reading was made and the clock was
    // set exactly once.
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_TRUE(settings[0].local);
    // The 30'500'000 microseconds given to the board are 30 seconds and 500 milliseconds, the last
    // two fields here. This also shows that the fraction is passed on and not cut to whole
    // seconds.
    EXPECT_EQ(settings[0].time, (HostTime{2024, 3, 0, 1, 10, 20, 30, 500}));
    EXPECT_NE(privilege.lastRaised(), nullptr);
    // The privilege is held for the run and let go once at its end. A privilege left raised would
    // stay with the process after the run.
    EXPECT_EQ(privilege.clearCalls(), 1);
    EXPECT_EQ(emulator.requestCount(proto::kClose), 1u);
}

TEST_F(HeadlessRun, StepFeedNeverStepsToABoardYearFarFromTheHosts) {
    writeSettings("velktest0\n1\n0\n");
    emulator.board().setBoardTime(utcInstant(2024, 3, 1, 10, 20, 30'500'000));
    // The year is changed after the board time is set, so that the setting does not undo it.
    ASSERT_EQ(emulator.endpoint().command("year 1700"), "ok");
    start(options(Feed::Step));
    ASSERT_TRUE(pauseClock.awaitPause(1));
    EXPECT_EQ(stop(), kHeadlessStopped);
    // Stepping is where a wrong year would do the most harm, so the clock must not be touched even
    // once.
    EXPECT_TRUE(host.settings().empty());
    EXPECT_NE(log().find("syncwright: board time 1700-"), std::string::npos) << log();
}

TEST_F(HeadlessRun, StepFeedStepsInHoldoverUntilTheBudgetIsSpent) {
    writeSettings("velktest0\n1\n0\n");
    emulator.board().setBoardTime(utcInstant(2024, 3, 1, 10, 20, 30'500'000));
    HeadlessOptions o = options(Feed::Step);
    o.choice.holdover = seconds(2);
    start(o);
    ASSERT_TRUE(pauseClock.awaitPause(1));
    emulator.board().setReference(false);
    ASSERT_TRUE(pauseClock.runCycle());  // 1 s after the last synchronized reading
    ASSERT_TRUE(pauseClock.runCycle());  // 2 s: spent
    EXPECT_EQ(stop(), kHeadlessStopped);
    // The clock is stepped by the locked reading and by the one at 1 s into the holdover. The
    // third reading, at 2 s, finds the budget spent and leaves the clock alone.
    EXPECT_EQ(host.settings().size(), 2u) << log();
}

TEST_F(HeadlessRun, StepFeedMessagesBecomeLogLines) {
    writeSettings("velktest0\n1\n1\n");
    emulator.board().setBoardTime(utcInstant(2024, 3, 1, 10, 20, 30'500'000));
    // EPERM is error number 1 on Linux, which is the number the log line below must show.
    host.failWith(EPERM);
    start(options(Feed::Step));
    ASSERT_TRUE(pauseClock.runCycle());
    ASSERT_TRUE(pauseClock.runCycle());
    EXPECT_EQ(stop(), kHeadlessStopped);
    const std::string text = log();
    const std::string line = "syncwright: SetSystemTime Failed, error: 1\n";
    const auto first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    // The failure is told at every cycle and the run goes on: three readings are tried here, and a
    // second report is enough to show that the first did not block or end it.
    EXPECT_NE(text.find(line, first + 1), std::string::npos) << "once a cycle, never waiting";
}

TEST_F(HeadlessRun, AStepFeedThatCannotBeginEndsTheRunWithItsMessage) {
    writeSettings("velktest0\n1\n1\n");
    // The failure comes when the feed begins, after the board was opened, so the run has to close
    // the board on this path as well, which the last check counts.
    privilege.failAt(FakePrivilege::Raise);
    EXPECT_EQ(runToEnd(options(Feed::Step)), kHeadlessFailed);
    EXPECT_NE(log().find("syncwright: Cannot adjust token privileges!!\n"), std::string::npos) << log();
    EXPECT_EQ(emulator.requestCount(proto::kClose), 1u);
}

TEST_F(HeadlessRun, AStopInALongPauseEndsItAtOnceOnTheRealClock) {
    writeSettings("velktest0\n3600\n1\n");
    HeadlessServices s = services();
    s.pauseClock = nullptr;  // the steady clock: an hour's pause
    // Starts the thread by hand, as the start above would put the fake pause clock back. s is
    // captured by value because the run outlasts the statement, and the result is read only after
    // stop has joined the thread.
    runner = std::thread([this, s] { result = runHeadless(options(Feed::Chrony), s); });
    // The first reading comes at once; the stop then finds the worker in
    // its pause.
    const auto patience = steady_clock::now() + kPatience;
    // Polls the log, since the real clock has no fake to wait on. The deadline keeps a run that
    // never takes a reading from hanging the test here.
    while (log().find("first reading") == std::string::npos && steady_clock::now() < patience)
        std::this_thread::sleep_for(milliseconds(5));
    // If the stop did not wake the worker from its pause, the join in here would wait for the rest
    // of the hour.
    EXPECT_EQ(stop(), kHeadlessStopped);
    // Three requests are a single reading, so the stop did not bring on another one.
    EXPECT_EQ(emulator.requestCount(proto::kTime), 3u) << log();
}

// A metrics path that holds anything but a regular file (or nothing) is
// refused at start, before the board is opened, and left as it was.
TEST_F(HeadlessRun, AMetricsPathThatIsNoRegularFileIsRefusedBeforeAnyReading) {
    writeSettings("velktest0\n5\n1\n");
    const std::string path = work.path() + "/velk.prom";
    const bool root = ::geteuid() == 0;
    // A fatal assertion inside one of these functions leaves only that function, not the test. If
    // the path could not be made, the lstat in the loop fails and ends the test.
    const struct {
        const char *what;
        std::function<void()> make;
        const char *reason;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, "it is a FIFO, not a regular file"},
        {"directory", [&] { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }, "it is a directory, not a regular file"},
        {"device", [&] { ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); },
         "it is a character device, not a regular file"},
    };
    for (const auto &c : cases) {
        // Making a device node needs root, so without it this row is passed over and the others
        // still run.
        if (!root && std::string(c.what) == "device") continue;
        SCOPED_TRACE(c.what);
        c.make();
        // lstat looks at the path itself, so a path replaced by a link would show as a change of
        // mode.
        struct stat before {};
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        HeadlessOptions o = options(Feed::Chrony);
        o.choice.metricsFile = path;
        EXPECT_EQ(runToEnd(o), kHeadlessFailed);
        // The log is not emptied between the rows. That does no harm here because each row's
        // reason names a different kind of file and cannot be matched by an earlier run's line.
        EXPECT_NE(log().find("--metrics-file " + path + ": refused: " + c.reason), std::string::npos) << log();
        EXPECT_TRUE(emulator.requests().empty());
        struct stat after {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        // st_mode holds the file type as well as the permissions, so this catches both a replaced
        // file and a changed mode. st_rdev adds the device number for the device row.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        // Clears the path for the next row, which makes something else under the same name. It
        // removes the empty directory as well as the plain nodes.
        std::filesystem::remove(path);
    }
}

// chronyd makes its socket when it starts, so nothing there is fine; a path
// that holds anything but a socket is refused at start.
TEST_F(HeadlessRun, AChronySocketPathHoldingNoSocketIsRefusedAtStart) {
    writeSettings("velktest0\n5\n1\n");
    const std::string path = socketPath();
    const struct {
        const char *what;
        std::function<void()> make;
        const char *reason;
    } cases[] = {
        {"file", [&] { std::ofstream(path) << "x"; }, "it is a regular file, not a socket"},
        {"directory", [&] { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }, "it is a directory, not a socket"},
        {"fifo", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, "it is a FIFO, not a socket"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        // Drops the lines of the row before. ftruncate leaves the file position where it was, so
        // zero bytes may come before the new lines; the searches simply pass over them.
        ASSERT_EQ(ftruncate(logFd, 0), 0);
        EXPECT_EQ(runToEnd(options(Feed::Chrony)), kHeadlessFailed);
        EXPECT_NE(log().find("--chrony-socket " + path + ": refused: " + c.reason), std::string::npos) << log();
        EXPECT_TRUE(emulator.requests().empty());
        // Only the regular file has contents to compare; here the check shows that the refusal did
        // not empty or replace it.
        if (std::string(c.what) == "file") {
            EXPECT_EQ(velk::testing::readFile(path), "x") << "left as it was";
        }
        std::filesystem::remove(path);
    }
    HeadlessOptions throughAFile = options(Feed::Chrony);
    std::ofstream(work.path() + "/plain") << "x";
    // A plain file stands where a directory should be, so the path can never come to hold a
    // socket. That sets it apart from a socket that is just not there yet, which is accepted.
    throughAFile.choice.chronySocket = work.path() + "/plain/velk.sock";
    EXPECT_EQ(runToEnd(throughAFile), kHeadlessFailed);
    EXPECT_NE(log().find("refused: a part of it is not a directory"), std::string::npos) << log();
}

// A settings file behind another user's link: named, the run ends saying
// why; the default ./daemon.ini, the defaults are used and the log says why.
TEST_F(HeadlessRun, ASettingsFileBehindAnotherUsersLinkIsRefusedAloud) {
    // The test runs as root and gives the link to another user, which an ordinary user may not do.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    ASSERT_EQ(mkdir((work.path() + "/real").c_str(), 0755), 0);
    std::ofstream(work.path() + "/real/daemon.ini") << "velktest0\n5\n1\n";
    const std::string link = work.path() + "/dirlink";
    // The target is relative and resolved from the link's own directory, so it reaches the real
    // directory beside it.
    ASSERT_EQ(symlink("real", link.c_str()), 0);
    // lchown changes the owner of the link itself. chown would follow it and change the real
    // directory, leaving nothing to refuse.
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
    HeadlessOptions o = options(Feed::Chrony);
    o.configPath = link + "/daemon.ini";
    // The link is in the middle of the path, not the file itself, so this holds only if each part
    // of the path is looked at. The message names that part and not the whole path.
    const std::string why = link + " is a symbolic link owned by another user (uid 65534)";
    EXPECT_EQ(runToEnd(o), kHeadlessFailed);
    EXPECT_NE(log().find(o.configPath + ": refused: " + why), std::string::npos) << log();
    EXPECT_TRUE(emulator.requests().empty());

    ASSERT_EQ(ftruncate(logFd, 0), 0);
    // Truncating does not move the file position, so it is set back by hand for the second run to
    // write from the start.
    ASSERT_EQ(lseek(logFd, 0, SEEK_SET), 0);
    o.configNamed = false;
    EXPECT_EQ(runToEnd(o), kHeadlessFailed);  // the default board is not there
    EXPECT_NE(log().find(o.configPath + ": refused: " + why + "; the default settings are used"), std::string::npos)
        << log();
    // The refused file names velktest0, so a complaint about velkpci0 proves that nothing was
    // taken from it and the defaults were used.
    EXPECT_NE(log().find("cannot open the board 'velkpci0'"), std::string::npos) << log();
}

// One settings file that no run can use. The text is optional so that a missing file can be told
// from an empty one, and the message is matched as a substring of the log.
struct SettingsCase {
    const char *name;
    std::optional<std::string> text;  // none: no file
    const char *message;
};

// Shows a failing row by its name, as for OptionsCase above.
void PrintTo(const SettingsCase &c, std::ostream *os) { *os << c.name; }

// HeadlessRun already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class UnusableSettings : public HeadlessRun, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(UnusableSettings, EndTheRunAtOnceWithTheReason) {
    const SettingsCase &c = GetParam();
    if (c.text) writeSettings(*c.text);
    EXPECT_EQ(runToEnd(options(Feed::Chrony)), kHeadlessFailed);
    EXPECT_NE(log().find(c.message), std::string::npos) << log();
    // The run ended before its first pause, so bad settings are not retried in a loop.
    EXPECT_EQ(pauseClock.entered(), 0);
}

// The number of seconds must be from 1 up, so both 0 and -5 are refused, with the value in the
// message. The device name of 32 characters is one over the 31 allowed. The last row is a
// well-formed file, so it gets past the settings and fails only at opening the board.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableSettings,
    ::testing::Values(SettingsCase{"NamedFileMissing", std::nullopt, "no settings file can be read there"},
                      SettingsCase{"Partial", "velktest0\nsoon\n", "not a complete settings file"},
                      SettingsCase{"IntervalZero", "velktest0\n0\n1\n", "must be 1 to 2147483647 seconds, not 0"},
                      SettingsCase{"IntervalNegative", "velktest0\n-5\n1\n", "not -5"},
                      SettingsCase{"DeviceNameTooLong", std::string(32, 'b') + "\n5\n1\n", "longer than 31 characters"},
                      SettingsCase{"NoSuchBoard", "velktest9\n5\n1\n", "cannot open the board 'velktest9' (status 1)"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
