// Control commands: each one's effect on the board, the answers to bad
// ones (which change nothing), and the control socket's line handling.
#include <algorithm>
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "control.h"
#include "oscillator/oscillator_class.h"
#include "velk_protocol.h"
#include "wire_client.h"

namespace {

using namespace velk::emutest;
using velk::testing::EmulatorFixture;
namespace proto = velk::protocol;
using std::chrono::hours;

// Checks the emulator's text commands, first by calling the endpoint directly and then over the
// control socket. Accepted commands answer "ok", with any result after it, and refused ones
// "error: " and a reason. Effects are read back from the board's status text, either one field at
// a time or as a whole string compared before and after. A table of good commands gets a new board
// per row, while the list of bad ones shares a single board whose status must never move. The
// socket tests add what the direct calls skip: splitting input into lines, several clients, and
// the length limit.
struct Effect {
    const char *command;
    const char *key;  // the status field the command changes
    // Compared as text, so the way status prints a value counts too: a rate of 0.000001 has to
    // read 1e-06.
    const char *value;
};

// Defaults first, so every case visibly changes its field.
const Effect kEffects[] = {
    {"fail 2 busy time", "faults", "1"},
    {"fail 1 not-ready 0x80812024", "faults", "1"},
    {"delay 250", "delay-ms", "250"},
    {"stall", "stalled", "1"},
    {"reference off", "reference", "0"},
    {"reference off", "synchronized", "0"},
    {"time 100 01:02:03.5", "time", "2024-04-09/100/01:02:03.500000"},
    {"time 1 00:00:00", "time", "2024-01-01/001/00:00:00.000000"},
    {"time 366 23:59:59.999999", "time", "2024-12-31/366/23:59:59.999999"},
    {"year 2023", "time", "2023-03-02/061/12:34:56.000000"},
    {"year 2999", "time", "2999-03-02/061/12:34:56.000000"},
    {"event", "fifo", "1"},
    {"event-rate 2.5", "event-rate", "2.5"},
    {"event-rate 0.000001", "event-rate", "1e-06"},
    {"latitude -33.8568", "latitude", "213,514080"},
    {"longitude 151.2153", "longitude", "151,129180"},
    {"altitude 58.5", "altitude", "585"},
    {"altitude 0", "altitude", "0"},
    {"satellites 11 3", "satellites", "11"},
    {"register 0x10 7", "registers", "1"},
    {"offset 0.250000", "offset-us", "250000"},
    {"offset -1.0000015", "offset-us", "-1000002"},
    {"frequency -12.5", "frequency-ppm", "-12.5"},
    {"oscillator tcxo", "oscillator-class", "tcxo"},
    {"oscillator rubidium 18446744073709551615", "oscillator-seed", "18446744073709551615"},
    {"oscillator ocxo:0x10", "oscillator-seed", "16"},
    {"oscillator none 7", "oscillator-seed", "7"},
    {"pps on", "pps", "1"},
};

TEST(Control, EachCommandChangesTheBoard) {
    for (const Effect &e : kEffects) {
        SCOPED_TRACE(e.command);
        // A new board per row keeps the defaults in force, so rows that repeat a command or touch
        // the same field don't build on each other.
        EmulatorFixture emulator;
        EXPECT_EQ(emulator.endpoint().command(e.command), "ok");
        // Some fields change form on the way. Latitude -33.8568 is 33 degrees and 0.8568 * 60 =
        // 51.4080 minutes, shown as 514080 ten-thousandths, with 180 added to the degrees for the
        // negative sign: 213,514080. Altitude is kept in tenths, so 58.5 reads 585. An offset of
        // -1.0000015 s is -1000001.5 us and rounds to -1000002. Changing the year keeps day 61,
        // which is 1 March in 2024 but 2 March in 2023.
        EXPECT_EQ(statusField(emulator.board(), e.key), e.value);
    }
}

TEST(Control, ClearFaultsForgetsFailuresAndTheDelay) {
    Session s;
    ASSERT_EQ(s.emulator.endpoint().command("fail 5 error"), "ok");
    ASSERT_EQ(s.emulator.endpoint().command("delay 1000"), "ok");
    ASSERT_EQ(s.emulator.endpoint().command("clear-faults"), "ok");
    EXPECT_EQ(statusField(s.emulator.board(), "faults"), "0");
    EXPECT_EQ(statusField(s.emulator.board(), "delay-ms"), "0");
    // Five failures were armed, so a single success is enough to show that they are gone.
    EXPECT_EQ(s.client.call(proto::kTime).error, 0u);
}

TEST(Control, FailByRequestNameFailsThatRequestOnly) {
    Session s;
    ASSERT_EQ(s.emulator.endpoint().command("fail 1 busy wait-event"), "ok");
    ASSERT_EQ(s.emulator.endpoint().command("fail 1 error 0x8081200c"), "ok");  // driver-version
    // A request that no fault names goes first, to show that it neither fails nor uses up a fault
    // meant for another.
    EXPECT_EQ(s.client.call(proto::kTime).error, 0u);
    // With an empty FIFO and no time to wait this would otherwise be ETIMEDOUT, so EBUSY can only
    // be the armed fault.
    EXPECT_EQ(s.client.call(proto::kWaitEvent, timeoutInput(0)).error, uint32_t{EBUSY});
    EXPECT_EQ(s.client.call(proto::kDriverVersion).error, uint32_t{EIO});
    // The count of 1 was spent by the call before.
    EXPECT_EQ(s.client.call(proto::kDriverVersion).error, 0u);
}

TEST(Control, InformationalCommandsAnswerWithoutChangingAnything) {
    Session s;
    EXPECT_EQ(s.client.call(proto::kOpen).error, 0u);
    // Taken after the client's request, so that nothing but control commands lies between the two
    // snapshots.
    const std::string before = s.emulator.board().status();
    EXPECT_EQ(s.emulator.endpoint().command("requests"), "ok 1");
    EXPECT_EQ(s.emulator.endpoint().command("status"), "ok " + before);
    // rfind() from position 0 is a starts-with test. The space at the end of the pattern makes the
    // error exactly 0, not merely a number that begins with 0.
    EXPECT_EQ(s.emulator.endpoint().command("truth").rfind("ok error_ns=0 ", 0), 0u);
    const std::string help = s.emulator.endpoint().command("help");
    EXPECT_EQ(help.rfind("ok commands: help status fail", 0), 0u) << help;
    for (const char *name : {"drop", "event-rate", "register", "firmware", "requests", "mark", "log", "offset",
                             "frequency", "oscillator", "truth", "pps"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
    EXPECT_EQ(s.emulator.board().status(), before);
    // Names come from the class table itself, so a class added there must also show up in the help
    // text and in the refusal of an unknown class.
    for (const oscillator::OscillatorClass &c : oscillator::oscillatorClasses()) {
        EXPECT_NE(std::string(velk::emu::controlHelp()).find(c.name), std::string::npos) << c.name;
        EXPECT_NE(s.emulator.endpoint().command("oscillator bogus").find(c.name), std::string::npos) << c.name;
    }
}

TEST(Control, BadCommandsAreRefusedAndChangeNothing) {
    // Many entries sit just past a limit. 4294967296 is 2^32 and 18446744073709551616 is 2^64, one
    // more than 32 and 64 bits hold. Altitude 429496729.6 looks smaller but is 4294967296 in
    // tenths. Event rate 0.0000009 is just under the 0.000001 accepted above. Day 367 stands here
    // rather than 366, because the board starts in a leap year.
    const char *bad[] = {
        // not a command
        "",
        "   ",
        "bogus",
        "STATUS",
        "status\x01",
        // argument counts
        "status now",
        "fail",
        "fail 1",
        "fail 1 busy time extra",
        "clear-faults all",
        "delay",
        "delay 1 2",
        "stall now",
        "reference",
        "time",
        "time 1",
        "year",
        "event now",
        "event-rate",
        "latitude",
        "driver",
        "firmware 01 02 03",
        "firmware 01 02 03 04 05",
        "fpga 1",
        "register 1",
        "drop now",
        "requests 1",
        "help me",
        "mark now",
        "log all",
        // bad words and numbers
        "fail x busy",
        "fail -1 busy",
        "fail 1.5 busy",
        "fail 1 sometimes",
        "fail 1 busy nosuch",
        "fail 1 busy 0x80812001",
        "fail 1 busy 0x80812070",
        "fail 99999999999 busy",
        "delay -5",
        "delay 1.5",
        "delay 4294967296",
        "delay 0x",
        "reference maybe",
        "reference ON",
        // time of day
        "time 0 00:00:00",
        "time 367 00:00:00",
        "time 65536 00:00:00",
        "time x 00:00:00",
        "time 1 24:00:00",
        "time 1 23:60:00",
        "time 1 23:59:60",
        "time 1 1:2:3",
        "time 1 12-34-56",
        "time 1 12:34:5x",
        "time 1 12:34:-1",
        "time 1 12:34:nan",
        "time 1 12:34:inf",
        "time 1 +1:34:56",
        // numbers out of range
        "year -1",
        "year 65536",
        "year 20x4",
        "event-rate -1",
        "event-rate 1000001",
        "event-rate nan",
        "event-rate inf",
        "event-rate 1e400",
        "event-rate 1e-300",
        "event-rate 0.0000009",
        "latitude 90.0001",
        "latitude -91",
        "latitude north",
        "latitude nan",
        "longitude 180.5",
        "longitude -inf",
        "altitude -1",
        "altitude 429496729.6",
        "altitude 1e10",
        "satellites 256",
        "satellites 1 256",
        "satellites -1",
        "driver 12345678",
        "firmware 01 02 03 100",
        "firmware 0x01 02 03 04",
        "firmware 01 02 03 zz",
        "firmware -1 02 03 04",
        "fpga 256 1",
        "fpga 1 -1",
        "fpga 1 x",
        "register 65536 1",
        "register 1 4294967296",
        "register x 1",
        "register 1 -1",
        // offset and frequency
        "offset",
        "offset 1 2",
        "offset x",
        "offset 1000000001",
        "offset -1e10",
        "offset nan",
        "offset inf",
        "frequency",
        "frequency 1 2",
        "frequency 100000.5",
        "frequency -100001",
        "frequency -inf",
        "frequency ppm",
        // oscillator, truth, pps
        "oscillator",
        "oscillator tcxo 1 2",
        "oscillator TCXO",
        "oscillator quartz",
        "oscillator tcxo -1",
        "oscillator tcxo 18446744073709551616",
        "oscillator tcxo 1.5",
        "oscillator tcxo:",
        "oscillator tcxo:x",
        "oscillator tcxo:1 2",
        "oscillator :1",
        "truth now",
        "pps",
        "pps 1",
        "pps on off",
    };
    EmulatorFixture emulator;
    // One snapshot serves the whole list, since a refused command may not change anything for the
    // next one to see.
    const std::string before = emulator.board().status();
    for (const char *command : bad) {
        SCOPED_TRACE(command);
        const std::string answer = emulator.endpoint().command(command);
        EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;
        // The prefix "error: " is 7 characters long, so a longer answer has some reason after it.
        EXPECT_GT(answer.size(), 7u);
        EXPECT_EQ(emulator.board().status(), before);
    }
}

TEST(Control, LogListsTheRequestsSinceTheMark) {
    Session s;
    EXPECT_EQ(s.emulator.endpoint().command("log"), "ok lines=0 dropped=0");
    ASSERT_EQ(s.client.call(proto::kPoke, u16le(0x0123) + u16le(0) + u32le(0xA5A5A5A5)).error, 0u);
    ASSERT_EQ(s.emulator.endpoint().command("fail 1 busy"), "ok");
    ASSERT_EQ(s.client.call(proto::kSimEvent).error, uint32_t{EBUSY});  // failed requests are logged too
    // Input is printed in the order the bytes were sent, low byte first: register 0x0123 shows as
    // 2301. The refused request keeps its number and has out=0.
    EXPECT_EQ(s.emulator.endpoint().command("log"),
              "ok lines=2 dropped=0\n"
              "n=1 code=0x80812060 name=poke in=8 out=0 input=23010000A5A5A5A5\n"
              "n=2 code=0x80812044 name=sim-event in=0 out=0 input=");

    EXPECT_EQ(s.emulator.endpoint().command("mark"), "ok");
    EXPECT_EQ(s.emulator.endpoint().command("log"), "ok lines=0 dropped=0");
    ASSERT_EQ(s.client.call(proto::kHeartbeat, heartbeatInput(3000, 1)).error, 0u);
    // 3000 is 0x0BB8 and shows as B80B, then 1 as 0100. The entry is n=3 because the mark hides
    // older requests without restarting the numbering.
    EXPECT_EQ(s.emulator.endpoint().command("log"),
              "ok lines=1 dropped=0\n"
              "n=3 code=0x8081202C name=heartbeat in=6 out=0 input=0000B80B0100");
    EXPECT_EQ(s.emulator.requestCount(proto::kPoke), 1u) << "the mark leaves the board's own log alone";
}

TEST(Control, LogIsBoundedAndCountsWhatItDropped) {
    EmulatorFixture emulator;
    auto &board = emulator.board();
    const std::size_t depth = velk::emu::RequestLog::kDepth;
    // Requests 1 to 5 fall before the mark, so they must not be counted among the dropped ones.
    for (int i = 0; i < 5; ++i) board.handle(proto::kClose, {});
    ASSERT_EQ(emulator.endpoint().command("mark"), "ok");
    // Past the mark, four more requests than the log keeps.
    for (std::size_t i = 0; i < depth + 4; ++i) board.handle(proto::kFlushFifo, {});
    const std::string log = emulator.endpoint().command("log");
    // The flushes are numbered 6 to depth + 9. The log keeps the newest depth of them, so 6 to 9
    // are the four dropped and 10 is the first listed.
    EXPECT_EQ(log.rfind("ok lines=" + std::to_string(depth) + " dropped=4\nn=10 code=0x80812068 name=flush-fifo ", 0),
              0u)
        << log.substr(0, 200);
    // One header and depth entries make depth + 1 lines, and the last has no newline after it.
    EXPECT_EQ(static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')), depth);
    const std::string last = "\nn=" + std::to_string(depth + 9) + " code=0x80812068 name=flush-fifo in=0 out=0 input=";
    EXPECT_TRUE(log.ends_with(last)) << log.substr(log.size() - 200);
}

TEST(Control, DayThreeSixtySixIsRefusedInACommonYear) {
    EmulatorFixture emulator;
    // The year goes first because it decides which days are valid; day 366 is accepted in the
    // default 2024.
    ASSERT_EQ(emulator.endpoint().command("year 2023"), "ok");
    const std::string before = emulator.board().status();
    EXPECT_EQ(emulator.endpoint().command("time 366 00:00:00").rfind("error: ", 0), 0u);
    EXPECT_EQ(emulator.board().status(), before);
    EXPECT_EQ(emulator.endpoint().command("time 365 00:00:00"), "ok");
    EXPECT_EQ(statusField(emulator.board(), "time"), "2023-12-31/365/00:00:00.000000");
}

TEST(Control, TimeKeepsAFarYear) {
    struct Case {
        const char *year, *time, *status;
    } cases[] = {
        {"year 2999", "time 365 23:59:59", "2999-12-31/365/23:59:59.000000"},
        {"year 2400", "time 366 00:00:01", "2400-12-31/366/00:00:01.000000"},
        {"year 1", "time 2 03:04:05", "0001-01-02/002/03:04:05.000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.year);
        EmulatorFixture emulator;
        ASSERT_EQ(emulator.endpoint().command(c.year), "ok");
        EXPECT_EQ(emulator.endpoint().command(c.time), "ok");
        // The time command has to leave the year alone. 2400 is divisible by 400 and so a leap
        // year, which makes day 366 its 31 December, and year 1 is padded to four digits.
        EXPECT_EQ(statusField(emulator.board(), "time"), c.status);
    }
}

TEST(Control, SlowestEventRateStaysQuiet) {
    EmulatorFixture emulator;
    ASSERT_EQ(emulator.endpoint().command("event-rate 0.000001"), "ok");  // one every 11.6 days
    // One event per 1,000,000 s: 11 days are 950,400 s, too few for the first, and 12 days are
    // 1,036,800 s, enough for one but far from the second at 2,000,000 s.
    emulator.clock().advance(hours(24 * 11));
    EXPECT_EQ(statusField(emulator.board(), "fifo"), "0");
    emulator.clock().advance(hours(24));
    EXPECT_EQ(statusField(emulator.board(), "fifo"), "1");
    EXPECT_EQ(statusField(emulator.board(), "overflows"), "0");
}

TEST(ControlSocket, ServesOneAnswerPerLineOnOneConnection) {
    EmulatorFixture emulator;
    ControlClient control(emulator.endpoint().devicePath() + ".control");
    ASSERT_TRUE(control.connected());
    EXPECT_EQ(control.command("status").rfind("ok model=0x9070 ", 0), 0u);
    EXPECT_EQ(control.command("bogus").rfind("error: unknown command 'bogus'", 0), 0u);
    EXPECT_EQ(control.command("latitude 10"), "ok");  // still served after an error
    EXPECT_EQ(statusField(emulator.board(), "latitude"), "10,0");
    // Control commands are not board requests, so the count is still 0 after several of them.
    EXPECT_EQ(control.command("requests"), "ok 0");
    // Carriage returns and several lines in one write.
    ASSERT_TRUE(control.sendText("event\r\nevent\n\nstatus\r\n"));
    EXPECT_EQ(control.readLine(), "ok");
    EXPECT_EQ(control.readLine(), "ok");
    // The blank line gets an answer of its own, which keeps answers and lines in step. value_or()
    // turns a closed connection into a failed comparison instead of an exception.
    EXPECT_EQ(control.readLine().value_or("").rfind("error: empty command", 0), 0u);
    EXPECT_NE(control.readLine().value_or("").find(" fifo=2 "), std::string::npos);
}

TEST(ControlSocket, TwoControlClientsAtOnce) {
    EmulatorFixture emulator;
    ControlClient first(emulator.endpoint().devicePath() + ".control");
    ControlClient second(emulator.endpoint().devicePath() + ".control");
    EXPECT_EQ(first.command("event"), "ok");
    EXPECT_EQ(second.command("event"), "ok");
    EXPECT_EQ(first.command("satellites 4"), "ok");
    // One event came from each client, so both sockets act on the same board.
    EXPECT_EQ(statusField(emulator.board(), "fifo"), "2");
    EXPECT_EQ(statusField(emulator.board(), "satellites"), "4");
}

TEST(ControlSocket, AnOverlongLineIsRefusedAndTheSocketServesOn) {
    EmulatorFixture emulator;
    const std::string path = emulator.endpoint().devicePath() + ".control";
    const std::string before = emulator.board().status();
    // The first text has no newline, so the refusal can't depend on the line ever ending. The
    // second would be a valid latitude command if it were cut short or its trailing spaces
    // dropped, and the status check after the loop would catch that.
    for (const std::string &text :
         {std::string(5000, 'x'), "latitude 1" + std::string(3000, ' ') + "\n", std::string(1 << 20, 'e') + "\n"}) {
        SCOPED_TRACE(text.size());
        // Each text needs a new connection, because the server closes the old one after refusing a
        // line.
        ControlClient control(path);
        control.sendText(text);  // the server may stop reading part-way
        EXPECT_EQ(control.readLine(), "error: line too long");
        // No value here means the stream ended, so nothing of the rest of the long line was
        // answered as a command.
        EXPECT_EQ(control.readLine(), std::nullopt) << "the connection stays open";
    }
    EXPECT_EQ(emulator.board().status(), before);
    ControlClient control(path);
    // A long line within the limit is read whole.
    EXPECT_EQ(control.command("latitude" + std::string(900, ' ') + "1"), "ok");
    EXPECT_EQ(statusField(emulator.board(), "latitude"), "1,0");
}

}  // namespace
