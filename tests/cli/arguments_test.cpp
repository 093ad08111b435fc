// Refused command lines: exit status 2, a message naming what was wrong,
// and the board never opened. Help and version answer without a board.
#include "cli_harness.h"

namespace {

using namespace velk::clitest;

// Each row pairs a command line with the exact first line expected on stderr. Many rows sit just
// outside a limit, so a check that is off by one shows up: days 0 and 367 lie either side of 1 to
// 366, and 2147483648 is one past the largest delay. Others look like numbers but must not pass as
// one: '1O0' has a letter O in the middle, 'nan' is not above 0, and 1e999 is beyond the range of
// a double.
TEST(VelkctlArguments, EveryRefusedArgumentExitsWithTwoBeforeTheBoardIsOpened) {
    // The expected text carries the subcommand path, as in "time set: ", when the refusal belongs
    // to a subcommand. Refusals made before one is reached, such as an unknown command or a bare
    // -d, have no such prefix. A refused value is quoted exactly as it was typed.
    const struct {
        std::vector<std::string> args;
        std::string message;  // in the first line, after "velkctl: "
    } cases[] = {
        {{"nosuchcommand"}, "The following argument was not expected: nosuchcommand"},
        {{"--nosuch"}, "The following argument was not expected: --nosuch"},
        {{"events"}, "events: A subcommand is required"},
        {{"time", "set"}, "time set: WHEN is required"},
        {{"time", "set", "367", "10:00:00"}, "time set: DAY must be a whole number from 1 to 366, not '367'"},
        {{"time", "set", "0", "10:00:00"}, "time set: DAY must be a whole number from 1 to 366, not '0'"},
        {{"time", "set", "-5", "10:00:00"}, "time set: DAY must be a whole number from 1 to 366, not '-5'"},
        {{"time", "set", "1O0", "10:00:00"}, "time set: DAY must be a whole number from 1 to 366, not '1O0'"},
        {{"time", "set", "12", "24:00:00"}, "time set: time must be HH:MM:SS (hours 0 to 23), not '24:00:00'"},
        {{"time", "set", "12", "10:60:00"}, "time set: time must be HH:MM:SS (minutes 0 to 59), not '10:60:00'"},
        {{"time", "set", "12", "10:00:60"}, "time set: time must be HH:MM:SS (seconds 0 to 59), not '10:00:60'"},
        {{"time", "set", "12", "10:00"}, "time set: time must be HH:MM:SS, not '10:00'"},
        {{"time", "set", "12", "10:00:00.5"}, "time set: time must be HH:MM:SS (whole seconds), not '10:00:00.5'"},
        {{"time", "set", "now", "12"}, "time set: give DAY HH:MM:SS, or now alone"},
        {{"time", "set", "12"}, "time set: give DAY HH:MM:SS, or now alone"},
        {{"year", "set", "1989"}, "year set: YEAR must be a whole number from 1990 to 2999, not '1989'"},
        {{"year", "set", "20x4"}, "year set: YEAR must be a whole number from 1990 to 2999, not '20x4'"},
        {{"year", "set"}, "year set: YYYY is required"},
        {{"heartbeat", "set"}, "heartbeat set: --freq is required"},
        {{"heartbeat", "set", "--freq"}, "heartbeat set: --freq: 1 required HZ missing"},
        {{"heartbeat", "set", "--freq", "abc"}, "heartbeat set: --freq must be a number above 0, not 'abc'"},
        {{"heartbeat", "set", "--freq", "0"}, "heartbeat set: --freq must be a number above 0, not '0'"},
        {{"heartbeat", "set", "--freq", "nan"}, "heartbeat set: --freq must be a number above 0, not 'nan'"},
        {{"heartbeat", "set", "--freq", "1e999"}, "heartbeat set: --freq must be a number above 0, not '1e999'"},
        {{"heartbeat", "set", "--freq", "10", "--type", "sine"},
         "heartbeat set: --type must be pulse or square, not 'sine'"},
        {{"heartbeat", "set", "--freq", "10", "--start", "later"},
         "heartbeat set: --start must be now or next, not 'later'"},
        {{"heartbeat", "set", "--freq", "10", "--clock", "2MHz"},
         "heartbeat set: --clock must be 10MHz, 3MHz, 1MHz or 1kHz, not '2MHz'"},
        {{"heartbeat", "wait", "--timeout", "-1"},
         "heartbeat wait: --timeout must be a number from 0 to 4294967.295, not '-1'"},
        {{"match", "wait", "--timeout", "1e10"},
         "match wait: --timeout must be a number from 0 to 4294967.295, not '1e10'"},
        {{"match", "set", "10", "10:00:60.0"},
         "match set: time must be HH:MM:SS[.ffffff] (seconds 0 to 59), not '10:00:60.0'"},
        {{"match", "set", "10", "10:00:00.1234567"},
         "match set: time must be HH:MM:SS[.ffffff] (up to six digits after the point), not '10:00:00.1234567'"},
        {{"events", "simulate", "0"}, "events simulate: N must be a whole number from 1 to 1000000, not '0'"},
        {{"events", "simulate", "x"}, "events simulate: N must be a whole number from 1 to 1000000, not 'x'"},
        {{"events", "drain", "--count", "0"},
         "events drain: --count must be a whole number from 1 to 18446744073709551615, not '0'"},
        {{"events", "drain", "--count", "99999999999999999999"},
         "events drain: --count must be a whole number from 1 to 18446744073709551615, not '99999999999999999999'"},
        {{"events", "drain", "--duration", "-1"},
         "events drain: --duration must be a number from 0 to 1000000000, not '-1'"},
        {{"delay", "set", "1.5"}, "delay set: US must be a whole number from -2147483648 to 2147483647, not '1.5'"},
        {{"delay", "set", "2147483648"},
         "delay set: US must be a whole number from -2147483648 to 2147483647, not '2147483648'"},
        {{"oscillator", "set", "5"}, "oscillator set: SETTING must be a whole number from 0 to 4, not '5'"},
        {{"peek", "0x10000"},
         "peek: ADDR must be a number from 0 to 0xFFFF (decimal, or hexadecimal after 0x), not '0x10000'"},
        {{"peek", "0x"}, "peek: ADDR must be a number from 0 to 0xFFFF (decimal, or hexadecimal after 0x), not '0x'"},
        {{"poke", "1"}, "poke: VALUE is required"},
        {{"poke", "1", "0x100000000"},
         "poke: VALUE must be a number from 0 to 0xFFFFFFFF (decimal, or hexadecimal after 0x), not '0x100000000'"},
        {{"sync", "sideways"}, "sync: MODE: sideways not in {freewheel,synchronize}"},
        {{"reset-firmware", "now"}, "reset-firmware: The following argument was not expected: now"},
        {{"-d", "../velktest0", "time"}, "time: -d must be a device name (one file name in DIR), not '../velktest0'"},
        {{"-d", "", "time"}, "time: -d must be a device name (one file name in DIR), not ''"},
        {{"-d"}, "--device: 1 required NAME missing"},
    };
    // One instance serves all the rows, so the request count read after the loop covers them
    // together. If that count is not zero, it does not tell which row caused it.
    Velkctl velkctl;
    for (const auto &c : cases) {
        std::string message = c.message;
        // DIR in a row stands for the board's directory, which is known only at run time. Only the
        // first match is replaced, and the search is case-sensitive, so a new row must not hold
        // those three capitals for another reason. ADDR does not match.
        if (const auto at = message.find("DIR"); at != std::string::npos) message.replace(at, 3, velkctl.board.dir());
        // Set after the replacement, so a failure is labelled with the message as it was really
        // expected. The checks below are EXPECTs, which lets the remaining rows run after one
        // fails.
        SCOPED_TRACE(message);
        const Result r = velkctl.runAsTyped(c.args);
        EXPECT_EQ(r.exit, 2) << r;
        // The whole first line is compared, not a part of it, so extra words or a changed limit
        // fail the row. Were there no newline at all, find would give npos and substr the whole
        // text; the next check then fails, because it needs one.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "velkctl: " + message);
        // The leading newline requires the hint to start a line of its own below the message. The
        // text after "velkctl " is left open here.
        EXPECT_NE(r.err.find("\nTry 'velkctl "), std::string::npos) << r;
        // Nothing may reach stdout on a refusal, so a script that captures the output cannot take
        // an error for a result.
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(velkctl.board.board().requestCount(), 0u);
}

// An empty value is a value that does not read, whatever the option: never
// a way to leave the option out.
TEST(VelkctlArguments, AnEmptyValueIsRefusedByEveryOption) {
    // These rows give no expected message, as the loop checks only what all refusals share. Both
    // spellings of an empty value appear: a separate empty argument, and "--count=" with nothing
    // after the sign. That last row also has a good --duration, so dropping the empty count
    // quietly would leave a valid option behind and hide the mistake.
    const std::vector<std::vector<std::string>> cases = {
        {"-d", "", "time"},
        {"time", "set", "", "10:00:00"},
        {"time", "set", "12", ""},
        {"year", "set", ""},
        {"heartbeat", "set", "--freq", ""},
        {"heartbeat", "set", "--freq", "10", "--type", ""},
        {"heartbeat", "set", "--freq", "10", "--start", ""},
        {"heartbeat", "set", "--freq", "10", "--clock", ""},
        {"heartbeat", "wait", "--timeout", ""},
        {"match", "set", "", "10:00:00"},
        {"match", "set", "12", ""},
        {"match", "wait", "--timeout", ""},
        {"events", "wait", "--timeout", ""},
        {"events", "simulate", ""},
        {"events", "drain", "--count", ""},
        {"events", "drain", "--duration", ""},
        {"events", "drain", "--count=", "--duration", "1"},
        {"sync", ""},
        {"delay", "set", ""},
        {"oscillator", "set", ""},
        {"peek", ""},
        {"poke", "", "1"},
        {"poke", "1", ""},
        // A flag given an empty value (CLI11 takes it as given alone).
        {"--json=", "time"},
        {"time", "--json="},
        {"match", "set", "--stop=", "12", "10:00:00"},
        {"events", "wait", "--realtime="},
        {"events", "drain", "--count", "1", "--realtime="},
    };
    Velkctl velkctl;
    for (const auto &args : cases) {
        std::string typed;
        // The quotes make an empty argument visible in the trace: year set with an empty value
        // reads 'year' 'set' ''.
        for (const auto &a : args) typed += " '" + a + "'";
        SCOPED_TRACE(typed);
        const Result r = velkctl.runAsTyped(args);
        EXPECT_EQ(r.exit, 2) << r;
        EXPECT_NE(r.err.find("\nTry 'velkctl "), std::string::npos) << r;
        EXPECT_EQ(r.out, "");
    }
    // Read before the two extra runs below, so it speaks only for the rows of the table.
    EXPECT_EQ(velkctl.board.board().requestCount(), 0u);
    // The loop does not look at the wording, so the message for a flag is pinned here. The run
    // after it puts the same text behind "--", where it is read as DAY and refused as a number.
    // That check compares 40 characters, the exact length of its expected text, so the two must
    // change together.
    const Result flag = velkctl.run({"match", "set", "--stop=", "12", "10:00:00"});
    EXPECT_EQ(flag.err.substr(0, flag.err.find('\n')),
              "velkctl: match set: --stop was given an empty value: give --stop alone");
    // A flag's value after "--" is no flag.
    EXPECT_EQ(velkctl.run({"match", "set", "--", "--stop=", "10:00:00"}).err.substr(0, 40),
              "velkctl: match set: DAY must be a whole ");
}

// A huge argument is not echoed back whole: the message shows its start and
// its size.
TEST(VelkctlArguments, AHugeArgumentIsCutInTheMessage) {
    const std::string huge(100'000, '7');
    Velkctl velkctl;
    // The huge text arrives in four ways: as a positional value, a global option's value, a value
    // from a fixed set, and an unknown command. The first element names its type because the
    // element type of the list cannot be deduced from nested braces alone.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"year", "set", huge},
                                                 {"-d", huge, "time"},
                                                 {"heartbeat", "set", "--freq", "1", "--type", huge},
                                                 {huge}}) {
        const Result r = velkctl.runAsTyped(args);
        EXPECT_EQ(r.exit, 2);
        // The limit covers all of stderr, including the hint. On failure only the first 700
        // characters are printed, so a message that was not cut does not flood the test log.
        EXPECT_LT(r.err.size(), 700u) << r.err.substr(0, 700);
        EXPECT_EQ(r.out, "");
    }
    const Result year = velkctl.runAsTyped({"year", "set", huge});
    // The message keeps the first 64 characters, puts the dots inside the closing quote, and then
    // gives the full size, here 100000 bytes.
    EXPECT_EQ(year.err.substr(0, year.err.find('\n')),
              "velkctl: year set: YEAR must be a whole number from 1990 to 2999, not '" + huge.substr(0, 64) +
                  "...' (100000 bytes)");
}

// The name comes from the environment here, not from -d. It is held to the same rule, one file
// name, which the slash in a/b breaks, but the message must name the variable so that the user
// knows what to correct.
TEST(VelkctlArguments, ABadVelkDeviceIsAUsageError) {
    Velkctl velkctl;
    setenv("VELK_DEVICE", "a/b", 1);
    const Result r = velkctl.runAsTyped({"time"});
    // The variable was set in the test's own process, so it is removed before the checks;
    // otherwise later tests in this process would inherit the bad name.
    unsetenv("VELK_DEVICE");
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "velkctl: time: VELK_DEVICE must be a device name (one file name in " +
                                                     velkctl.board.dir() + "), not 'a/b'");
}

TEST(VelkctlArguments, HelpAndVersionAnswerWithoutABoard) {
    // Each row lists fragments that must appear somewhere in stdout, so the layout and the rest of
    // the help may change freely. The version row ends in a newline, which means nothing may
    // follow the version on its line.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> shows;
    } cases[] = {
        {{"--help"},
         {"Usage: velkctl [OPTIONS] [SUBCOMMAND]", "Exit status:", "3  status: the board is not synchronized",
          "VELK_DEVICE_DIR", "events", "reset-firmware"}},
        {{"time", "set", "--help"}, {"Usage: velkctl time set", "DAY (1-366) and HH:MM:SS, or now"}},
        {{"events", "drain", "--help"}, {"--count", "--duration"}},
        {{"--version"}, {"velkctl " VELK_VERSION_STRING "\n"}},
    };
    Velkctl velkctl;
    for (const auto &c : cases) {
        // Only the first argument labels the row, so a row needs at least one; the row for "time
        // set --help" is traced as "time".
        SCOPED_TRACE(c.args.front());
        const Result r = velkctl.runAsTyped(c.args);
        EXPECT_EQ(r.exit, 0) << r;
        for (const std::string &text : c.shows) EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r;
    }
    EXPECT_EQ(velkctl.board.board().requestCount(), 0u);
}

}  // namespace
