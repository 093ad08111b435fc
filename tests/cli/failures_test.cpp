// What velkctl does when the board refuses or fails: the library's status
// named in one message, exit status 1, and nothing half-written on stdout.
#include <sstream>

#include "cli_harness.h"

namespace {

using namespace velk::clitest;

// Runs each row against a fresh board, first as plain text and then with --json where the failure
// lasts, and expects exit 1, the exact message on stderr and an empty stdout both times.
TEST(VelkctlFailures, EachFailureNamesItsStatusAndExitsWithOne) {
    const struct {
        const char *what;
        uint16_t model;
        // Null where the model or the arguments alone bring the failure about. The injected status
        // need not be the one reported: busy on the open request comes out as status 14, not 15.
        const char *control;  // through the board's control socket first
        std::vector<std::string> args;
        // Compared whole, so a change of wording in velkctl needs the same change here. DIR stands
        // for the board's directory, known only once the board runs.
        std::string message;  // after "velkctl: "
    } cases[] = {
        {"busy", 0x9070, "fail 1 busy time", {"time"}, "time: the board is busy (status 15: busy)"},
        {"not ready",
         0x9070,
         "fail 1 not-ready date",
         {"date"},
         "date: the board is not ready (status 13: not ready or timed out)"},
        {"one call of many",
         0x9150,
         "fail 1 error fpga-version",
         {"status"},
         "status: FPGA version: the request failed (status 14: request failed)"},
        {"a setting",
         0x9070,
         "fail 1 error sync-control",
         {"sync", "freewheel"},
         "sync: the request failed (status 14: request failed)"},
        {"the open request",
         0x9070,
         "fail 1 busy open",
         {"time"},
         "time: cannot open velktest0 (DIR/velktest0) (status 14: request failed)"},
        {"a year the board holds but cannot take back",
         0x7000,
         "year 3001",
         {"time", "set", "100", "10:20:30"},
         "time set: the board refused the value (status 7: year out of range)"},
        {"a correction outside the model's range",
         0x7100,
         nullptr,
         {"delay", "set", "1000"},
         "delay set: the board refused the value (status 12: correction out of range)"},
        {"no FIFO flush on this model",
         0x7100,
         nullptr,
         {"events", "flush"},
         "events flush: not available on this board model (status 5: not supported on this model)"},
        {"no receiver",
         0x9150,
         nullptr,
         {"position"},
         "position: not available on this board model (status 5: not supported on this model)"},
        {"no oscillator",
         0x9070,
         nullptr,
         {"oscillator", "set", "1"},
         "oscillator set: not available on this board model (status 5: not supported on this model)"},
        {"a failed wait",
         0x9070,
         "fail 1 error wait-event",
         {"events", "wait"},
         "events wait: the request failed (status 14: request failed)"},
        {"a failed firmware reset returns at once",
         0x9070,
         "fail 1 busy firmware-reset",
         {"reset-firmware"},
         "reset-firmware: the board is busy (status 15: busy)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Velkctl velkctl(c.model);
        // The fault has to be in place before velkctl runs. A refused control command ends the
        // test here, since the run after it would meet no fault.
        if (c.control) {
            ASSERT_EQ(velkctl.control(c.control), "ok");
        }
        // A copy, because the table is const; rows without the DIR placeholder pass through
        // unchanged.
        std::string message = c.message;
        if (const auto at = message.find("DIR"); at != std::string::npos) message.replace(at, 3, velkctl.board.dir());
        for (bool json : {false, true}) {
            std::vector<std::string> args = c.args;
            // The option goes ahead of the command, so {"time"} becomes {"--json", "time"}.
            if (json) args.insert(args.begin(), "--json");
            const Result r = velkctl.run(args);
            EXPECT_EQ(r.exit, 1) << r;
            EXPECT_EQ(r.err, "velkctl: " + message + "\n");
            // Holds with --json too: a failure puts no JSON on stdout.
            EXPECT_EQ(r.out, "");
            // "fail 1" covers a single request, so a second run would succeed. Rows such as "year
            // 3001", or those with no control command, fail every time and go on to the --json
            // run.
            if (c.control && std::string(c.control).starts_with("fail")) break;  // the fault is spent
        }
    }
}

TEST(VelkctlFailures, OutputThatCannotBeWrittenIsAFailure) {
    Velkctl velkctl;
    // A stream without a buffer has badbit set from the start, so every write to it fails.
    // velk::cli::run is called directly here to hand it this stream.
    std::ostream unwritable(nullptr);
    std::ostringstream err;
    EXPECT_EQ(velk::cli::run({"-d", velkctl.board.name(), "time"}, unwritable, err, velkctl.host), 1);
    EXPECT_EQ(err.str(), "velkctl: time: cannot write the output\n");
}

// The three waits: the event arriving, and the time-out expiring, on the
// board's virtual clock.
TEST(VelkctlWaits, AWaitEndsWithItsEventOrFailsAtItsTimeout) {
    // Each arrival row advances the clock by less than its timeout, and each time-out row by more.
    // The match rows rely on 12:35:00 lying more than 2 s but no more than 4 s ahead of the
    // board's starting time.
    const struct {
        const char *what;
        std::vector<std::string> setup;  // velkctl commands first
        std::vector<std::string> wait;
        std::chrono::milliseconds advance;
        int exit;
        std::string out, err;
    } cases[] = {
        {"heartbeat",
         {"heartbeat", "set", "--freq", "1000"},
         {"heartbeat", "wait", "--timeout", "0.5"},
         std::chrono::milliseconds(2),
         0,
         "heartbeat  arrived\n",
         ""},
        {"no heartbeat",
         {},
         {"heartbeat", "wait", "--timeout", "0.5"},
         std::chrono::milliseconds(600),
         1,
         "",
         "velkctl: heartbeat wait: no heartbeat within 0.5 s (status 13: not ready or timed out)\n"},
        {"match",
         {"match", "set", "61", "12:35:00"},
         {"match", "wait", "--timeout", "5"},
         std::chrono::seconds(4),
         0,
         "match  arrived\n",
         ""},
        {"match too late",
         {"match", "set", "61", "12:35:00"},
         {"match", "wait", "--timeout", "2"},
         std::chrono::seconds(3),
         1,
         "",
         "velkctl: match wait: no match within 2 s (status 13: not ready or timed out)\n"},
        {"no event",
         {},
         {"events", "wait", "--timeout", "1.5"},
         std::chrono::seconds(2),
         1,
         "",
         "velkctl: events wait: no event within 1.5 s (status 13: not ready or timed out)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Velkctl velkctl;
        // Setup finishes before the wait starts; rows that wait for something that never comes
        // leave it empty.
        if (!c.setup.empty()) {
            ASSERT_EQ(velkctl.run(c.setup).exit, 0);
        }
        // The wait runs alongside this thread, which has to stay free to move the clock that the
        // wait depends on.
        auto result = velkctl.start(c.wait);
        // The clock may move only once the wait is pending. Advanced earlier, it could pass the
        // event or leave the timeout still to run, with no later advance to end the wait.
        ASSERT_TRUE(velkctl.board.board().awaitWaiters(1));
        velkctl.board.clock().advance(c.advance);
        // Checked before get(), which would otherwise block for as long as the wait hangs.
        ASSERT_EQ(result.wait_for(kPatience), std::future_status::ready);
        const Result r = result.get();
        EXPECT_EQ(r.exit, c.exit) << r;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
