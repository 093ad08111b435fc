// syncwright --print-config in-process: its command line, the lines for
// each server and feed with the precision measured on the emulated board
// (whose reads the host clock brackets 10 us wide), the default without a
// board, and the settings that give no lines.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Keeps the messages in order and drops their level. The text grows until a test clears it, so a
// search can also find messages of earlier runs.
struct Recorded final : Log {
    void write(LogLevel, std::string_view message) override { text += std::string(message) + "\n"; }
    std::string text;
};

// The args are the words after --print-config, and error is the whole message, compared exactly.
struct RefusedCase {
    const char *name;
    std::vector<std::string> args;
    const char *error;
};

// GoogleTest finds this by argument type and shows the case name in place of the raw bytes of the
// struct.
void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class PrintConfigCommandLine : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PrintConfigCommandLine, IsRefusedWithTheReason) {
    const ParsedPrintConfig parsed = parsePrintConfig(GetParam().args);
    EXPECT_FALSE(parsed.request);
    EXPECT_EQ(parsed.error, GetParam().error);
}

// The names become part of the test names, so they must be unique and hold only letters and
// digits. The cases with control characters also check that the message shows them escaped, as
// \x0a for a newline, so that a refusal stays on one line.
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
                    "--chrony-socket goes with --feed chrony"},
        RefusedCase{"ARelativeSocket",
                    {"chrony", "--chrony-socket", "run/velk.sock"},
                    "--chrony-socket 'run/velk.sock': not an absolute path (chronyd and syncwright resolve a relative "
                    "one in their own directories)"},
        RefusedCase{"ASocketPathThatWouldAddALine",
                    {"chrony", "--chrony-socket", "/tmp/a b\nallow all"},
                    "--chrony-socket '/tmp/a b\\x0aallow all': a path with spaces or control characters cannot go "
                    "into chrony's configuration line"},
        RefusedCase{"ASocketPathWithAnEscape",
                    {"chrony", "--chrony-socket", "/tmp/\x1b[2J"},
                    "--chrony-socket '/tmp/\\x1b[2J': a path with spaces or control characters cannot go into "
                    "chrony's configuration line"},
        RefusedCase{"AnUnknownOptionWithAnEscape", {"chrony", "--\x1b[31m"}, "unknown option '--\\x1b[31m'"}),
    [](const auto &info) { return std::string(info.param.name); });

// Runs the parser and printConfig in this process, against the emulated board and host clock of
// the base fixture. The lines land in out and the messages in messages.
class PrintConfig : public HeadlessRunFixture {
protected:
    void SetUp() override {
        // An override replaces the base set-up, so it has to be called, and called first: the
        // lines below use its host, emulator and work.
        HeadlessRunFixture::SetUp();
        // Each host clock read 10 us after the last: every bracket is 10 us wide.
        host.setRealtime(timespecOf(Instant(emulator.clock().now().time_since_epoch())), 10'000);
        // The board's name, then the interval in seconds, here 1. The temporary stream is closed
        // at the end of the statement, so the file is complete before a run reads it.
        std::ofstream(work.path() + "/daemon.ini") << "velktest0\n1\n0\n";
    }
    // The lines for `args` (the words after --print-config), and the status.
    int print(std::vector<std::string> args) {
        // Every run reads the fixture's settings file. Only out is cleared for each run; a test
        // that searches messages for one run alone clears it first.
        args.insert(args.end(), {"--config", work.path() + "/daemon.ini"});
        const ParsedPrintConfig parsed = parsePrintConfig(args);
        EXPECT_TRUE(parsed.request) << parsed.error;
        // The expectation above does not stop the function, so the request is checked again before
        // it is used.
        if (!parsed.request) return -1;
        out.clear();
        return printConfig(*parsed.request, out, messages, host);
    }
    // The lines that are no comments.
    std::string settingLines() const {
        std::string lines;
        std::size_t at = 0;
        while (at < out.size()) {
            // Without a final newline end is npos: substr then takes the rest of the text, and at
            // moves to the end to finish the loop.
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
    // With one reading a second, 8 readings fill a poll of 8 s, which is 2 to the power 3, hence
    // poll 3. Where --feed is given twice the last one counts, so ntpd accepts "--feed chrony
    // --feed shm" although it refuses the chrony feed alone. A bracket of 10 us gives the
    // precision 1e-05.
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
        // The server and the number of words are enough to tell the cases apart, as in "chrony 5"
        // and "chrony 7".
        SCOPED_TRACE(c.args.at(0) + " " + std::to_string(c.args.size()));
        ASSERT_EQ(print(c.args), 0) << messages.text;
        EXPECT_EQ(settingLines(), c.line) << out;
        // This comment is the only place where the ntpd output shows the precision, as its
        // refclock line has no such field.
        EXPECT_NE(out.find("a reading every 1 s, 8 to a poll of 8 s; precision 1e-05 s"), std::string::npos) << out;
    }
    EXPECT_NE(messages.text.find("precision 1e-05 s: the median read delay of 5 readings of the board 'velktest0'"),
              std::string::npos)
        << messages.text;
    EXPECT_TRUE(host.settings().empty()) << "the clock is only read";
}

TEST_F(PrintConfig, ThePrecisionIsTheSameForDelaysWithinOneStep) {
    const std::string line =
        std::string("refclock SOCK ") + kDefaultChronySocket + " refid VELK poll 3 filter 8 precision 1e-05\n";
    // The measured delay is rounded up to a step: 5.1 us to 10 us all give 1e-05, and 10.1 us
    // already gives 2e-05. Small changes in the delay within a step therefore leave the line
    // unchanged.
    for (const long bracketNs : {5'100L, 6'000L, 8'000L, 9'500L, 10'000L}) {
        SCOPED_TRACE(bracketNs);
        // Only the advance per clock read changes; the start is again the emulator's present time.
        host.setRealtime(timespecOf(Instant(emulator.clock().now().time_since_epoch())), bracketNs);
        ASSERT_EQ(print({"chrony"}), 0) << messages.text;
        EXPECT_EQ(settingLines(), line);
    }
    host.setRealtime(timespecOf(Instant(emulator.clock().now().time_since_epoch())), 10'100);
    ASSERT_EQ(print({"chrony"}), 0) << messages.text;
    EXPECT_NE(settingLines().find("precision 2e-05"), std::string::npos) << "the next step up";
}

// A unit's whole command line may be given: what does not change the
// lines is named, and the lines are those without it.
TEST_F(PrintConfig, OptionsThatChangeNothingAreNamedAndTheLinesStayTheSame) {
    ASSERT_EQ(print({"chrony"}), 0);
    const std::string plain = settingLines();
    messages.text.clear();
    // Covers both spellings, "--holdover 60" and "--holdover=5". An option given twice is named
    // once, and -v is named by its long form.
    ASSERT_EQ(print({"chrony", "--holdover", "60", "--ptp4l", "--metrics-file", "/run/x.prom", "-v", "--holdover=5",
                     "--oscillator", "ocxo", "--max-error=1e-3", "--reference-accuracy", "1e-6"}),
              0);
    EXPECT_EQ(settingLines(), plain);
    EXPECT_NE(messages.text.find("--holdover, --ptp4l, --metrics-file, --verbose, --oscillator, --max-error, "
                                 "--reference-accuracy: nothing in the configuration lines "
                                 "depends on them; taken as a headless run takes them, and left at that\n"),
              std::string::npos)
        << messages.text;
    // Cleared so that the search below cannot find the note left by the run before.
    messages.text.clear();
    ASSERT_EQ(print({"chrony", "--samples", "4"}), 0);
    EXPECT_EQ(messages.text.find("nothing in the configuration lines"), std::string::npos)
        << "--samples changes the precision measured";
}

TEST_F(PrintConfig, APublicUnitIsSaidToBeForgeable) {
    // The warning starts between units 1 and 2. As print clears out, the second search sees the
    // output for unit 1 alone.
    ASSERT_EQ(print({"ntpd", "--shm-unit", "2"}), 0);
    EXPECT_NE(out.find("# Unit 2 is writable by every local user, who could forge samples"), std::string::npos) << out;
    ASSERT_EQ(print({"ntpd", "--shm-unit", "1"}), 0);
    EXPECT_EQ(out.find("forge"), std::string::npos) << out;
}

TEST_F(PrintConfig, WithoutABoardTheDefaultPrecisionIsTold) {
    // Replaces the file from SetUp with a board that is not there and an interval of 2 s. Eight
    // readings then take 16 s, which is 2 to the power 4, hence poll 4.
    std::ofstream(work.path() + "/daemon.ini") << "velktest9\n2\n0\n";
    ASSERT_EQ(print({"chrony"}), 0);
    EXPECT_EQ(settingLines(), "refclock SOCK /run/chrony.syncwright.sock refid VELK poll 4 filter 8 precision 1e-05\n");
    // The default equals the precision measured in the other tests, so only this message shows
    // that it was assumed. A missing board is no failure: the run still returns 0.
    EXPECT_NE(messages.text.find("no board 'velktest9' to measure (status 1): precision 1e-05 s assumed"),
              std::string::npos)
        << messages.text;
}

TEST_F(PrintConfig, SettingsThatGiveNoLinesEndWithTheReason) {
    // 16385 is one second past the longest poll, 16384 s or 2 to the power 14; 0 is just below the
    // shortest interval; the last file has a word for the interval and lacks its third line.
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
        // A failed run must leave no part of the configuration in the output.
        EXPECT_TRUE(out.empty()) << out;
        EXPECT_NE(messages.text.find(c.message), std::string::npos) << messages.text;
    }
}

// The program itself, in a child whose standard output is `out` (-1:
// closed): its exit status and what it wrote on standard error.
struct MainRun {
    // Stays -1 if the pipe could not be made, and is -1 as well when the child was ended by a
    // signal.
    int status = -1;
    std::string err;
};
MainRun runMain(std::vector<std::string> args, int out) {
    int errPipe[2];
    if (pipe(errPipe) != 0) return {};
    // A child process, because the program writes to the real standard output, which the test
    // process needs for itself.
    const pid_t child = fork();
    if (child == 0) {
        dup2(errPipe[1], STDERR_FILENO);
        if (out >= 0)
            dup2(out, STDOUT_FILENO);
        else
            close(STDOUT_FILENO);
        std::vector<char *> argv;
        // The pointers refer to the strings in args, which must not change while argv is in use.
        // The closing null is not counted in argc.
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // _exit skips the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or be written twice.
        _exit(printConfigMain(static_cast<int>(args.size()), argv.data()));
    }
    // The parent's copy of the write end has to be closed, or the loop below would never see the
    // end of the data.
    close(errPipe[1]);
    MainRun run;
    char buffer[512];
    // Reads to the end before waiting: a child with more to say than the pipe holds would block,
    // and waitpid with it.
    for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) run.err.append(buffer, static_cast<size_t>(n));
    close(errPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST_F(PrintConfig, OutputThatCannotBeWrittenFailsInOneLine) {
    // Unlike the words given to print, these start with the program's name, as in a real argv.
    const std::vector<std::string> args{"syncwright", "--print-config", "chrony", "--config",
                                        work.path() + "/daemon.ini"};
    // /dev/full opens normally and fails each write with ENOSPC, which stands in for a full disk.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const MainRun onAFullDisk = runMain(args, full);
    close(full);
    EXPECT_EQ(onAFullDisk.status, kHeadlessFailed);
    // The leading newline requires the message to start a line of its own, after earlier messages.
    EXPECT_NE(onAFullDisk.err.find("\nsyncwright: the configuration lines could not be written: No space left on "
                                   "device\n"),
              std::string::npos)
        << onAFullDisk.err;

    const MainRun closed = runMain(args, -1);
    EXPECT_EQ(closed.status, kHeadlessFailed);
    // The whole of standard error is compared, so a closed output has to be refused before any
    // other message is written.
    EXPECT_EQ(closed.err, "syncwright: standard output is closed: the configuration lines have nowhere to go\n");

    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // The same arguments succeed here, so the two failures above come from the output and not from
    // the settings.
    EXPECT_EQ(runMain(args, null).status, 0) << "where it can be written, it is";
    close(null);
}

}  // namespace
