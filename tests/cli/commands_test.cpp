// Each velkctl command against an emulated board: what it shows, what it
// leaves the board in, the requests it sends, and its exit status.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "cli_harness.h"

namespace {

using namespace velk::clitest;
using namespace std::chrono;

// The board starts at 2024-03-01 12:34:56 UTC, day 61 of a leap year, with
// the emulator's default position and versions.
TEST(VelkctlStatus, ShowsEveryReadingAlignedForPeople) {
    // The whole text is compared, so a changed label, order or column width fails here. The
    // position shows the degrees split by hand: 38.88965 is 38 degrees and 0.88965 * 60 = 53.3790
    // minutes, and the sign of -77.03725 turns into W with the minutes padded to 02.2350.
    Velkctl velkctl(0x9070);
    const Result r = velkctl.run({"status"});
    ASSERT_EQ(r.exit, 0) << r;
    EXPECT_EQ(r.out, "device      velktest0 (" + velkctl.board.dir() +
                         "/velktest0)\n"
                         "model       0x9070\n"
                         "sync        synchronized to GPS\n"
                         "time        day 61 12:34:56.000000\n"
                         "date        2024-03-01\n"
                         "driver      2.10.3\n"
                         "FPGA        none on this model\n"
                         "firmware    02-10-05-01\n"
                         "latitude    38\u00B0 53.3790' N  (38.8896500)\n"
                         "longitude   77\u00B0 02.2350' W  (-77.0372500)\n"
                         "altitude    125.0 m\n"
                         "satellites  8\n");
    EXPECT_EQ(r.err, "");
}

// An option on its own names no command, so the fields expected here are those of status. Contains
// compares just the two members given and lets the rest of the object differ.
TEST(VelkctlStatus, IsTheCommandWhenNoneIsGiven) {
    Velkctl velkctl;
    const Result r = velkctl.run({"--json"});
    ASSERT_EQ(r.exit, 0) << r;
    EXPECT_TRUE(Contains(r.json(), {{"device", "velktest0"}, {"model", "0x9070"}}));
}

// The exit status lets a script test synchronization without reading the output. A row can change
// the board from outside through the control socket, through velkctl itself, or both, with the
// control line going first.
TEST(VelkctlStatus, ExitsWithThreeWhenTheBoardIsNotSynchronized) {
    const struct {
        const char *what;
        const char *control;       // through the board's control socket, or nothing
        const char *velkctlFirst;  // a velkctl sync command run before, or nothing
        bool synchronized;
    } cases[] = {
        {"synchronized", nullptr, nullptr, true},
        {"reference lost", "reference off", nullptr, false},
        {"freewheeling", nullptr, "freewheel", false},
        {"synchronizing again", "reference on", "synchronize", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A board of its own for each row, so a lost reference or a freewheel mode does not carry
        // over into the next one.
        Velkctl velkctl;
        if (c.control) {
            ASSERT_EQ(velkctl.control(c.control), "ok");
        }
        // The sync command has to exit with 0 even when it leaves the board freewheeling. Status 3
        // is expected from the status command that follows, not from the one that changed the
        // mode.
        if (c.velkctlFirst) {
            ASSERT_EQ(velkctl.run({"sync", c.velkctlFirst}).exit, 0);
        }
        const Result r = velkctl.run({"--json", "status"});
        EXPECT_EQ(r.exit, c.synchronized ? 0 : 3) << r;
        EXPECT_EQ(r.json()["synchronized"], c.synchronized);
        // The whole status is shown either way.
        EXPECT_EQ(r.json()["date"]["year"], 2024);
    }
}

// Each row first puts the board into a known state with control lines, then runs one command and
// compares a part of its JSON. The bare sync command must exit with 0 although its row reports
// false, unlike status in the same state.
TEST(VelkctlReadings, JsonOfEveryReadingCommand) {
    // Some expected values are derived by velkctl or the board. Day 61 is March 1 in 2024 (31 + 29
    // + 1) but March 2 in 2031, which has no February 29. A latitude of -33.8568 is 33 degrees and
    // 0.8568 * 60 = 51.408 minutes south. FPGA numbers are padded to two digits but not cut, so
    // 123 and 7 give 123-07.
    const struct {
        const char *what;
        uint16_t model;
        std::vector<std::string> control;
        std::vector<std::string> args;
        Json expected;
    } cases[] = {
        {"status with a receiver",
         0x9070,
         {},
         {"status"},
         {{"model", "0x9070"},
          {"synchronized", true},
          {"reference", "gps"},
          {"time", {{"day_of_year", 61}, {"hours", 12}, {"minutes", 34}, {"seconds", 56}}},
          {"date", {{"year", 2024}, {"month", 3}, {"day", 1}}},
          {"driver", "2.10.3"},
          {"fpga", nullptr},
          {"firmware", "02-10-05-01"},
          {"latitude", {{"degrees", 38}, {"minutes", 53.379}, {"hemisphere", "N"}, {"decimal_deg", 38.88965}}},
          {"longitude", {{"degrees", 77}, {"minutes", 2.235}, {"hemisphere", "W"}, {"decimal_deg", -77.03725}}},
          {"altitude_m", 125.0},
          {"satellites", 8}}},
        {"status without a receiver",
         0x9150,
         {"fpga 1 5"},
         {"status"},
         {{"model", "0x9150"}, {"reference", "time-code"}, {"fpga", "01-05"}, {"position", nullptr}}},
        {"time",
         0x9070,
         {"time 45 13:07:05.25"},
         {"time"},
         {{"day_of_year", 45}, {"hours", 13}, {"minutes", 7}, {"seconds", 5.25}}},
        {"date after the year changed", 0x9070, {"year 2031"}, {"date"}, {{"year", 2031}, {"month", 3}, {"day", 2}}},
        {"versions",
         0x9170,
         {"driver 1.2b", "firmware 01 02 0A FF", "fpga 123 7"},
         {"versions"},
         {{"driver", "1.2b"}, {"fpga", "123-07"}, {"firmware", "01-02-0A-FF"}}},
        {"position south and east",
         0x9072,
         {"latitude -33.8568", "longitude 151.2153", "altitude 58.5"},
         {"position"},
         {{"latitude", {{"degrees", 33}, {"minutes", 51.408}, {"hemisphere", "S"}, {"decimal_deg", -33.8568}}},
          {"longitude", {{"degrees", 151}, {"minutes", 12.918}, {"hemisphere", "E"}, {"decimal_deg", 151.2153}}},
          {"altitude_m", 58.5}}},
        {"satellites", 0x7100, {"satellites 11 3"}, {"satellites"}, {{"satellites", 11}}},
        {"sync state", 0x9070, {"reference off"}, {"sync"}, {{"synchronized", false}}},
        {"register", 0x9070, {"register 0x10 42"}, {"peek", "0x10"}, {{"offset", 16}, {"value", 42}}},
        {"event",
         0x9070,
         {"time 200 01:02:03.5", "event"},
         {"events", "wait"},
         {{"day_of_year", 200}, {"hours", 1}, {"minutes", 2}, {"seconds", 3.5}}},
        {"event with its year",
         0x7000,
         {"time 200 01:02:03.5", "event"},
         {"events", "wait", "--timeout", "0"},
         {{"day_of_year", 200}, {"seconds", 3.5}, {"year", 2024}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Velkctl velkctl(c.model);
        // The event rows depend on the order of these lines: the time is set first, then the event
        // is recorded with it. The event is thus waiting before velkctl starts, which is why a
        // timeout of 0 is enough to get it.
        for (const std::string &line : c.control) ASSERT_EQ(velkctl.control(line), "ok") << line;
        std::vector<std::string> args{"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = velkctl.run(args);
        ASSERT_EQ(r.exit, 0) << r;
        EXPECT_TRUE(Contains(r.json(), c.expected)) << r;
    }
}

// Readings the model has no hardware for are missing from the object instead of being null, unlike
// the FPGA version of a 0x9070, which is there as null.
TEST(VelkctlReadings, StatusLeavesOutWhatTheModelLacks) {
    Velkctl velkctl(0x9051);
    const Result r = velkctl.run({"--json", "status"});
    ASSERT_EQ(r.exit, 0) << r;
    // The test has to be contains(), because indexing a JSON object with an absent key would give
    // null and could not tell a missing member from a null one.
    for (const char *absent : {"latitude", "longitude", "altitude_m", "satellites"})
        EXPECT_FALSE(r.json().contains(absent)) << absent;
    EXPECT_EQ(velkctl.run({"status"}).out.find("latitude"), std::string::npos);
}

// The input bytes of the last logged request named `name`.
std::string sentInput(Velkctl &velkctl, const std::string &name) {
    // The marker makes a request that was never logged fail the comparison with a readable value
    // instead of an empty one.
    std::string input = "<not sent>";
    // Later matches overwrite earlier ones, so the last request wins. The spaces around the name
    // keep it from matching a longer name that starts the same way. The bytes are taken up to the
    // end of the line, so input= has to be the last field of a log line.
    for (const std::string &line : velkctl.controlLines("log"))
        if (line.find(" name=" + name + " ") != std::string::npos) input = line.substr(line.find("input=") + 6);
    return input;
}

// A setting is checked from up to three sides: what velkctl reports, what the board's status line
// says afterwards, and for some rows the exact bytes of the request. The last one catches a wrong
// layout that the board's state alone might not show.
TEST(VelkctlSettings, EachSettingReachesTheBoard) {
    // Dates follow from the day of the year: day 100 of 2024 is April 9, since January to March
    // have 91 days. Setting the year to 2030 keeps day 61, which then falls on March 2. The
    // heartbeat dividers are clock over frequency: 3,000,000 / 1000 = 3000.
    const struct {
        const char *what;
        uint16_t model;
        std::vector<std::string> args;
        Json expected;
        // Each pair is a key of the status line and its value as text, compared literally, so
        // 500000 microseconds or a day padded to 061 must be written just as the board prints
        // them.
        std::vector<std::pair<std::string, std::string>> board;  // status fields afterwards
        // Null when the row does not check the bytes. When it is set, input must be set too,
        // because the two are compared together.
        const char *request = nullptr;                           // its input bytes
        const char *input = nullptr;
    } cases[] = {
        {"sync freewheel", 0x9070, {"sync", "freewheel"}, {{"mode", "freewheel"}}, {{"mode", "freewheel"}}},
        {"delay", 0x9070, {"delay", "set", "-1000"}, {{"delay_us", -1000}}, {{"prop-delay", "-1000"}}},
        {"oscillator", 0x7000, {"oscillator", "set", "4"}, {{"oscillator", 4}}, {{"oscillator", "4"}}},
        {"stop match",
         0x9070,
         {"match", "set", "--stop", "100", "10:00:00.5"},
         {{"action", "stop"}, {"day_of_year", 100}, {"hours", 10}, {"minutes", 0}, {"seconds", 0.5}},
         {{"match", "100/10:0:500000"}, {"match-type", "1"}},
         "match-time",
         "0100000020A10700000A6400"},
        {"year", 0x9070, {"year", "set", "2030"}, {{"year", 2030}}, {{"time", "2030-03-02/061/12:34:56.000000"}}},
        {"time",
         0x9070,
         {"time", "set", "100", "10:20:30"},
         {{"day_of_year", 100}, {"hours", 10}, {"minutes", 20}, {"seconds", 30}},
         {{"time", "2024-04-09/100/10:20:30.000000"}}},
        {"time keeping the board's year where the request carries it",
         0x7100,
         {"time", "set", "100", "10:20:30"},
         {{"day_of_year", 100}, {"year", 2024}},
         {{"time", "2024-04-09/100/10:20:30.000000"}},
         "set-time",
         "000000001E000000140A6400E8070000"},
        {"square heartbeat now",
         0x9070,
         {"heartbeat", "set", "--freq", "1000", "--type", "square"},
         {{"frequency_hz", 1000}, {"type", "square"}, {"start", "now"}},
         {{"divider", "3000"}},
         "heartbeat",
         "01E7B80B0000"},
        {"pulse heartbeat at the next cycle",
         0x9070,
         {"heartbeat", "set", "--freq", "1000", "--start", "next"},
         {{"type", "pulse"}, {"start", "next"}},
         {{"divider", "3000"}},
         "heartbeat",
         "00E5B80B0000"},
        {"heartbeat on a selectable counter clock",
         0x7000,
         {"heartbeat", "set", "--freq", "999", "--clock", "3MHz", "--type", "square"},
         {{"frequency_hz", 999}, {"clock", "3MHz"}},
         {{"divider", "62532"}, {"clock-select", "1"}},
         "heartbeat",
         "000444F40100"},
        {"simulated events", 0x9070, {"events", "simulate", "3"}, {{"simulated", 3}}, {{"fifo", "3"}}},
        {"register",
         0x9070,
         {"poke", "0x10", "0xDEADBEEF"},
         {{"offset", 16}, {"value", 3735928559u}},
         {{"registers", "1"}},
         "poke",
         "10000000EFBEADDE"},
    };
    // The board is new for each row, so the last logged request of a name can only come from this
    // row's command.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Velkctl velkctl(c.model);
        std::vector<std::string> args{"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = velkctl.run(args);
        ASSERT_EQ(r.exit, 0) << r;
        EXPECT_TRUE(Contains(r.json(), c.expected)) << r;
        for (const auto &[key, value] : c.board) EXPECT_EQ(velkctl.boardState(key), value) << key;
        if (c.request) {
            EXPECT_EQ(sentInput(velkctl, c.request), c.input);
        }
    }
}

// Every frequency the library would refuse, and every one whose divider
// would wrap into another frequency altogether, is refused before anything
// is sent, naming the range the model's counter makes and, inside it, the
// two it makes either side; one the whole divider cannot give exactly is
// reported as programmed.
TEST(VelkctlSettings, HeartbeatFrequenciesTheCounterCannotGiveAreRefused) {
    // A 0x9070 counts 3 MHz down from a divider that must be a multiple of 3. For 60 Hz that would
    // be 50000, so the neighbours named are 3,000,000 / 50001 = 59.9988 and 3,000,000 / 49998 =
    // 60.0024. The lower limit 45.7791 gives 65532.09, cut to 65532 = 3 * 21844.
    const struct {
        uint16_t model;
        std::vector<std::string> options;
        // The first line of the error text after the command prefix. An empty one switches the row
        // over to expecting success and comparing text.
        std::string message;  // empty: accepted
        // The output of an accepted row. The frequency programmed is added when it differs from
        // the one asked for: 3,000,000 / 7919 = 378.8 is cut to 378, which makes 7936.507937 Hz.
        // The default lets the refused rows leave it out.
        std::string text = {};
    } cases[] = {
        // 3,000,000 / 60 = 50000, no multiple of 3.
        {0x9070,
         {"--freq", "60"},
         "--freq must be from 45.7791 to 1000000 Hz on model 0x9070, not '60': the counter makes 59.9988 and 60.0024 "
         "Hz "
         "but nothing between"},
        {0x9070, {"--freq", "1e26"}, "--freq must be from 45.7791 to 1000000 Hz on model 0x9070, not '1e26'"},
        // Within the library's range test, but its divider 65534 is no
        // multiple of 3.
        {0x9070, {"--freq", "45.7771"}, "--freq must be from 45.7791 to 1000000 Hz on model 0x9070, not '45.7771'"},
        {0x9052, {"--freq", "600"}, "--freq must be from 0.0152594 to 500 Hz on model 0x9052, not '600'"},
        {0x9052, {"--freq", "1e26"}, "--freq must be from 0.0152594 to 500 Hz on model 0x9052, not '1e26'"},
        {0x9054, {"--freq", "1e26"}, "--freq must be from 19.5315 to 1280000 Hz on model 0x9054, not '1e26'"},
        // Divider 0: no heartbeat at all.
        {0x9054, {"--freq", "1280001"}, "--freq must be from 19.5315 to 1280000 Hz on model 0x9054, not '1280001'"},
        {0x7100,
         {"--freq", "1e26"},
         "--freq must be from 152.588 to 5000000 Hz on model 0x7100 with counter clock 10MHz, not '1e26'"},
        {0x7100,
         {"--freq", "1e308"},
         "--freq must be from 152.588 to 5000000 Hz on model 0x7100 with counter clock 10MHz, not '1e308'"},
        {0x7100,
         {"--freq", "1e-320"},
         "--freq must be from 152.588 to 5000000 Hz on model 0x7100 with counter clock 10MHz, not '1e-320'"},
        {0x7100,
         {"--freq", "152"},
         "--freq must be from 152.588 to 5000000 Hz on model 0x7100 with counter clock 10MHz, not '152'"},
        {0x7000,
         {"--freq", "0.01", "--clock", "1kHz"},
         "--freq must be from 0.0152588 to 500 Hz on model 0x7000 with counter clock 1kHz, not '0.01'"},
        // 65536 - 2 = 65534, no multiple of 3.
        {0x7000,
         {"--freq", "1500000", "--clock", "3MHz"},
         "--freq must be from 45.7785 to 750000 Hz on model 0x7000 with counter clock 3MHz, not '1500000'"},
        // 65536 - 3000 = 62536, no multiple of 3.
        {0x7000,
         {"--freq", "1000", "--clock", "3MHz"},
         "--freq must be from 45.7785 to 750000 Hz on model 0x7000 with counter clock 3MHz, not '1000': the counter "
         "makes 999.667 and 1000.67 Hz but nothing between"},
        {0x9070, {"--freq", "7919"}, "", "heartbeat  7919 Hz (7936.507937 Hz programmed) pulse, starting now\n"},
        {0x9052, {"--freq", "60"}, "", "heartbeat  60 Hz (62.5 Hz programmed) pulse, starting now\n"},
        {0x9070, {"--freq", "1000"}, "", "heartbeat  1000 Hz pulse, starting now\n"},
        {0x7100, {"--freq", "152.587890625"}, "", "heartbeat  152.588 Hz, counter clock 10MHz\n"},
        {0x7100, {"--freq", "5000000"}, "", "heartbeat  5e+06 Hz, counter clock 10MHz\n"},
        {0x7000,
         {"--freq", "999", "--clock", "3MHz"},
         "",
         "heartbeat  999 Hz (998.6684421 Hz programmed), counter clock 3MHz\n"},
    };
    for (const auto &c : cases) {
        // The rows keep the frequency right after --freq, so options[1] is its text. The checks
        // further down that convert it to a number need the same order.
        SCOPED_TRACE(c.options[1]);
        SCOPED_TRACE(c.model);
        Velkctl velkctl(c.model);
        std::vector<std::string> args{"heartbeat", "set"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = velkctl.run(args);
        if (c.message.empty()) {
            EXPECT_EQ(r.exit, 0) << r;
            EXPECT_EQ(r.out, c.text);
            continue;
        }
        // Status 2 is velkctl's own refusal of the arguments. A refusal by the library would end
        // in 1, so this also tells which of the two caught the value.
        EXPECT_EQ(r.exit, 2) << r;
        // Just the first line is compared. Whatever velkctl prints below it is free to change.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "velkctl: heartbeat set: " + c.message);
        EXPECT_EQ(r.out, "");
        // The count is from a board that this row alone has used, so 0 means that no heartbeat
        // request reached it at all.
        EXPECT_EQ(velkctl.board.requestCount(velk::protocol::kHeartbeat), 0u);
    }
    // The same rounding seen through JSON. With the 3MHz clock of a 0x7000 the counter runs up
    // from the divider to 65536, so 999 Hz asks for 3003 ticks and divider 62533. That is no
    // multiple of 3; 62532 is, and leaves 3004 ticks.
    const struct {
        uint16_t model;
        std::vector<std::string> options;
        double programmed;
    } programmed[] = {
        {0x7000, {"--freq", "999", "--clock", "3MHz"}, 3e6 / 3004},
        {0x9070, {"--freq", "7919"}, 3e6 / 378},
        {0x9070, {"--freq", "1000"}, 1000},
    };
    for (const auto &c : programmed) {
        Velkctl json(c.model);
        std::vector<std::string> args{"--json", "heartbeat", "set"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = json.run(args);
        ASSERT_EQ(r.exit, 0) << r;
        // The programmed frequency comes from a division and is compared within a few units of the
        // last place. The requested one below must come back exactly as it was typed.
        EXPECT_DOUBLE_EQ(r.json().at("programmed_hz").get<double>(), c.programmed);
        EXPECT_EQ(r.json().at("frequency_hz").get<double>(), std::stod(c.options[1]));
    }
}

// The numbers in a refusal, as words of their own: the range and the two
// either side.
std::vector<std::string> numbersIn(const std::string &message) {
    std::vector<std::string> numbers;
    std::istringstream words(message);
    for (std::string word; words >> word;)
        if (word.find_first_not_of("0123456789.") == std::string::npos) numbers.push_back(word);
    return numbers;
}

// Over frequencies from 1 mHz to 100 MHz, on every family and counter
// clock, velkctl leaves no refusal to the library (exit status 1): either
// the board receives a divider and velkctl reports the frequency it makes,
// or nothing is sent and the message names frequencies that are taken as
// written.
TEST(VelkctlSettings, EveryHeartbeatFrequencyIsProgrammedAsReportedOrRefusedBeforeSending) {
    // The rows give the arithmetic the test does on its own, independent of velkctl's. The clock
    // passed on the command line is not what the 0x90 models count: with 10MHz given, a 0x9070 is
    // still expected to divide 3 MHz.
    const struct {
        uint16_t model;
        std::string clock;
        double clockHz;
        bool countsUp;  // the counter counts from the divider up to 65536
    } counters[] = {
        {0x9070, "10MHz", 3e6, false}, {0x9052, "10MHz", 1e3, false}, {0x9054, "10MHz", 1.28e6, false},
        {0x7000, "10MHz", 1e7, true},  {0x7000, "3MHz", 3e6, true},   {0x7000, "1MHz", 1e6, true},
        {0x7000, "1kHz", 1e3, true},
    };
    for (const auto &counter : counters) {
        SCOPED_TRACE(counter.clock);
        SCOPED_TRACE(counter.model);
        // One board serves all frequencies of a counter, so its request count keeps growing. The
        // variable sent follows it and is what a refusal is compared with.
        Velkctl velkctl(counter.model);
        std::size_t sent = 0;
        std::vector<std::string> named;
        // Tries one frequency and returns true if it was programmed. A refusal returns false after
        // storing the numbers of its message in named, which feeds the second round below.
        const auto set = [&](const std::string &hz) {
            SCOPED_TRACE(hz);
            const Result r = velkctl.run({"--json", "heartbeat", "set", "--freq", hz, "--clock", counter.clock});
            if (r.exit == 2) {
                // A refusal must leave the count where the last accepted frequency put it; one
                // request more would mean the value was sent before it was checked.
                EXPECT_EQ(velkctl.board.requestCount(velk::protocol::kHeartbeat), sent) << r;
                for (const std::string &number : numbersIn(r.err.substr(0, r.err.find('\n')))) named.push_back(number);
                return false;
            }
            EXPECT_EQ(r.exit, 0) << r;
            if (r.exit != 0) return false;
            ++sent;
            // Reads back the divider the board really got and turns it into ticks for the
            // counter's direction. Divider 62532 on an upward counter is 65536 - 62532 = 3004
            // ticks, on a downward one it would be 62532 ticks.
            const double divider = std::stod(velkctl.boardState("divider"));
            const double ticks = counter.countsUp ? 65536 - divider : divider;
            EXPECT_DOUBLE_EQ(r.json().at("programmed_hz").get<double>(), counter.clockHz / ticks) << r;
            return true;
        };
        // Ten steps for each power of ten: k = -30 is 0.001 Hz, k = 30 is 1000 Hz and k = 80 is
        // 100 MHz. Both ends lie outside the range of every counter in the table, so refusals on
        // either side are certain to be tried.
        for (int k = -30; k <= 80; ++k) {
            char hz[32];
            // Six significant digits, which writes large values in exponent form: 10 to the 6th
            // becomes 1e+06. The option has to accept that spelling too.
            std::snprintf(hz, sizeof hz, "%.6g", std::pow(10.0, k / 10.0));
            set(hz);
        }
        // Many refusals name the same range, so repeats are removed before the second round.
        // unique() drops equal neighbours only and therefore needs the sorted order.
        std::sort(named.begin(), named.end());
        named.erase(std::unique(named.begin(), named.end()), named.end());
        // At least the two ends of the range must have been collected. Without this an empty list
        // would let the loop below pass without trying anything.
        EXPECT_GE(named.size(), 2u);
        for (const std::string &hz : named) EXPECT_TRUE(set(hz)) << hz;
    }
}

// Two events are recorded, so a flush that took out just one would leave the fifo at 1 and fail.
TEST(VelkctlSettings, FlushEmptiesTheEventFifo) {
    Velkctl velkctl;
    ASSERT_EQ(velkctl.control("event"), "ok");
    ASSERT_EQ(velkctl.control("event"), "ok");
    const Result r = velkctl.run({"events", "flush"});
    ASSERT_EQ(r.exit, 0) << r;
    EXPECT_EQ(r.out, "events  flushed\n");
    EXPECT_EQ(velkctl.boardState("fifo"), "0");
}

// `time set now` sends the host's next whole second as it begins, and the
// year the way the model takes it.
TEST(VelkctlSettings, TimeSetNowSetsTheHostsUtcTimeAndYear) {
    // July 4 is day 185 of 2025: the first six months have 181 days, and there is no February 29.
    // The board starts in 2024, so the year has to change as well for the test to pass.
    const sys_days july4{year{2025} / July / 4};
    const struct {
        uint16_t model;
        // A 0x9070 takes the year in a request of its own after the time, while a 0x7000 gets it
        // inside set-time and must not be sent a second request.
        std::vector<std::string> requests;  // names, in order
    } cases[] = {
        {0x9070, {"set-time", "set-year"}},
        {0x7000, {"set-time"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        Velkctl velkctl(c.model);
        // A quarter of a second past 30, so the next whole second is 31. Sleeping on the test host
        // moves its UTC to the time slept until, so nothing really waits.
        velkctl.host.setUtc(july4 + 10h + 20min + 30s + 250ms);
        ASSERT_EQ(velkctl.control("mark"), "ok");
        const Result r = velkctl.run({"--json", "time", "set", "now"});
        ASSERT_EQ(r.exit, 0) << r;
        // Exactly one sleep, and up to the very start of the second. A second entry would mean
        // that velkctl waited in pieces or missed the second it aimed for.
        EXPECT_EQ(velkctl.host.sleeps(), (std::vector<system_clock::time_point>{july4 + 10h + 20min + 31s}));
        EXPECT_TRUE(Contains(r.json(),
                             {{"day_of_year", 185}, {"hours", 10}, {"minutes", 20}, {"seconds", 31}, {"year", 2025}}));
        EXPECT_EQ(velkctl.boardState("time"), "2025-07-04/185/10:20:31.000000");
        std::vector<std::string> sent;
        // Cuts the name out of each log line: at + 6 skips the space and name=, and the length
        // runs to the next space. For " name=set-year " at position 0 the space is at 14, giving
        // 14 - 0 - 6 = 8 characters. Lines without a name are passed over.
        for (const std::string &line : velkctl.controlLines("log"))
            if (const auto at = line.find(" name="); at != std::string::npos)
                sent.push_back(line.substr(at + 6, line.find(' ', at + 1) - at - 6));
        // The whole exchange is listed, from opening the board to closing it, so an additional
        // read or a repeated request fails the comparison too.
        std::vector<std::string> expected{"open"};
        expected.insert(expected.end(), c.requests.begin(), c.requests.end());
        expected.push_back("close");
        EXPECT_EQ(sent, expected);
    }
}

// The directory holds six entries, of which four must be listed. An entry whose name fits but
// which cannot be opened stays in the list with its reason, and neither that nor an unsynchronized
// board changes the exit status.
TEST(VelkctlList, ShowsEveryBoardOfTheDirectoryWithModelAndSync) {
    Velkctl velkctl(0x9070);
    velkctl.board.addBoard(0x7100, "VELKcpci0");
    velkctl.board.addBoard(0x9150, "velkisa0").board().setReference(false);
    velkctl.board.addBoard(0x9070, "other0");  // not a board name: never opened
    const std::string dir = velkctl.board.dir();
    std::fclose(std::fopen((dir + "/velkfile").c_str(), "w"));  // not a device
    // A socket nobody serves.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/velkdead", dir.c_str());
    // Binding creates the socket file. Closing the descriptor leaves that file in place with
    // nobody behind it, so a later connection is refused, which is the error expected for
    // velkdead.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    close(fd);

    const Result r = velkctl.runAsTyped({"--json", "list"});
    ASSERT_EQ(r.exit, 0) << r;
    const Json boards = r.json()["boards"];
    // Fatal, because the entries are taken by position below. Their order is by byte value, which
    // puts capital letters first: VELKcpci0 comes before velkdead.
    ASSERT_EQ(boards.size(), 4u) << r;
    EXPECT_EQ(r.json()["device_dir"], dir);
    // Whole objects are compared for boards that open, so a stray error member would fail. The
    // dead one is checked by its parts, as its message contains the directory.
    EXPECT_EQ(boards[0], Json({{"name", "VELKcpci0"}, {"model", "0x7100"}, {"synchronized", true}}));
    EXPECT_EQ(boards[1]["name"], "velkdead");
    EXPECT_NE(boards[1]["error"].get<std::string>().find("Connection refused"), std::string::npos) << boards[1];
    EXPECT_EQ(boards[2], Json({{"name", "velkisa0"}, {"model", "0x9150"}, {"synchronized", false}}));
    EXPECT_EQ(boards[3], Json({{"name", "velktest0"}, {"model", "0x9070"}, {"synchronized", true}}));

    // The first column is as wide as the longest name, here nine characters, plus two spaces. A
    // board that cannot be opened has a dash for its model and the reason in place of its sync
    // state.
    EXPECT_EQ(velkctl.runAsTyped({"list"}).out,
              "NAME       MODEL   SYNC\n"
              "VELKcpci0  0x7100  synchronized\n"
              "velkdead   -       cannot open velkdead (" +
                  dir +
                  "/velkdead): Connection refused (status 1: open failed)\n"
                  "velkisa0   0x9150  not synchronized\n"
                  "velktest0  0x9070  synchronized\n");
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is copied before setenv() runs, since the pointer from getenv() may not
    // survive a change of the environment. The name is kept as a pointer, so it must outlive the
    // object; a string literal does.
    ScopedEnv(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        // A variable that was not set before is removed again instead of being left empty, because
        // programs can tell these two states apart.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char *name_;
    // Empty when the variable did not exist at construction, which is what the destructor decides
    // by.
    std::optional<std::string> old_;
};

// The three boards are of different models, so the model in the status tells which one was opened.
// The checks add one source at a time, from the weakest to the strongest.
TEST(VelkctlDevice, TakesDashDThenVelkDeviceThenTheDefault) {
    Velkctl velkctl(0x9070);
    velkctl.board.addBoard(0x7100, "VELKpci0");
    velkctl.board.addBoard(0x9150, "fromenv0");
    // Runs the arguments without the -d that run() would add, since that would hide the choice
    // under test. A failed run gives an empty string, so the comparison fails too without parsing
    // output that may not be there.
    const auto modelOf = [&](const std::vector<std::string> &args) {
        std::vector<std::string> line{"--json"};
        line.insert(line.end(), args.begin(), args.end());
        const Result r = velkctl.runAsTyped(line);
        EXPECT_EQ(r.exit, 0) << r;
        return r.exit == 0 ? r.json().value("model", "") : "";
    };
    EXPECT_EQ(modelOf({"status"}), "0x7100");  // VELKpci0
    // Set from here to the end of the test. The default has to be checked above this line, as the
    // variable would override it.
    ScopedEnv env("VELK_DEVICE", "fromenv0");
    EXPECT_EQ(modelOf({"status"}), "0x9150");
    EXPECT_EQ(modelOf({"-d", "velktest0", "status"}), "0x9070");
    // The long spelling, and placed after the command, has to win over the variable in the same
    // way.
    EXPECT_EQ(modelOf({"status", "--device", "velktest0"}), "0x9070");
}

TEST(VelkctlDevice, AMissingBoardIsAFailedOpenWithItsReason) {
    Velkctl velkctl;
    const Result r = velkctl.runAsTyped({"--json", "-d", "nosuch0", "time"});
    EXPECT_EQ(r.exit, 1);
    // The library's own line about the failed open stays off the output.
    EXPECT_EQ(r.out, "");
    // Even with --json the failure is plain text on the error stream. The message is compared in
    // full, which also proves that no other line was written there.
    EXPECT_EQ(r.err, "velkctl: time: cannot open nosuch0 (" + velkctl.board.dir() +
                         "/nosuch0): No such file or directory (status 1: open failed)\n");
}

}  // namespace
