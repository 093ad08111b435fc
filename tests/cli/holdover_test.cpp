// holdover measure against an emulated board with a seeded oscillator on the
// virtual clock: the fit against the drift the board drew (its truth), the
// limits' crossings, the board synchronized again however the run ends, and
// the boards and lines it refuses.
#include <cmath>
#include <fstream>
#include <functional>
#include <thread>

#include <csignal>
#include <cstdlib>

#include "child_process.h"
#include "cli_harness.h"
#include "oscillator/characteristic.h"
#include "temp_dir.h"

namespace {

using namespace velk::clitest;
using std::chrono::milliseconds;
using std::chrono::seconds;
using velk::emutest::fieldOf;

// The board's true error, `since` seconds into the freewheel.
struct TruthSample {
    double since;
    double errorNs;
};

struct Drive {
    Result result;
    std::vector<TruthSample> truth;
    std::string lastTruth;  // the whole line, before synchronization came back
};

// A board with `oscillator` (CLASS SEED) and pulses on, half-way between
// whole seconds so that every pulse comes within the second after a step.
void preparePulses(Velkctl &velkctl, const std::string &oscillator) {
    velkctl.board.clock().advance(milliseconds(500));
    if (!oscillator.empty()) {
        ASSERT_EQ(velkctl.control("oscillator " + oscillator), "ok");
    }
    ASSERT_EQ(velkctl.control("pps on"), "ok");
}

// Whether velkctl has taken every event and waits for the next: the
// moment to move the board's clock on.
bool waitingForMore(Velkctl &velkctl) {
    const std::string status = velkctl.board.board().status();
    if (fieldOf(status, "fifo") == "0" && fieldOf(status, "waiters") != "0") return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return false;
}

// Runs velkctl ARGS, moving the board's clock a second whenever velkctl
// waits with nothing left to take, and reading the board's truth after each
// second; `each(step)` runs before each step (faults, stop requests).
Drive drive(Velkctl &velkctl, const std::vector<std::string> &args, const std::function<void(int)> &each = {}) {
    Drive d;
    auto result = velkctl.start(args);
    for (int step = 0; result.wait_for(seconds(0)) != std::future_status::ready && step < 100000;) {
        if (!waitingForMore(velkctl)) continue;
        if (each) each(step);
        velkctl.board.clock().advance(seconds(1));
        ++step;
        const std::string truth = velkctl.control("truth");
        if (fieldOf(truth, "since") == "none") continue;
        d.truth.push_back({std::stod(fieldOf(truth, "since")), std::stod(fieldOf(truth, "error_ns"))});
        d.lastTruth = truth;
    }
    d.result = result.get();
    return d;
}

// The truth's first passing of `limit`, between the samples either side.
std::optional<double> truthCrossing(const std::vector<TruthSample> &truth, double limitNs) {
    for (std::size_t i = 1; i < truth.size(); ++i) {
        const TruthSample &a = truth[i - 1], &b = truth[i];
        if (std::fabs(b.errorNs) > limitNs && std::fabs(a.errorNs) <= limitNs) {
            const double level = std::copysign(limitNs, b.errorNs);
            return a.since + (level - a.errorNs) / (b.errorNs - a.errorNs) * (b.since - a.since);
        }
    }
    return std::nullopt;
}

Json summaryOf(const Result &r) {
    const std::vector<Json> lines = r.jsonLines();
    return lines.empty() ? Json() : lines.back().value("summary", Json());
}

std::string readAll(const std::string &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fitted frequency offset and aging hold the drawn ones within their
// stated uncertainty, for a fast and a slow oscillator; the characteristic
// bounds the board's true drift, and the board is synchronized again.
TEST(VelkctlHoldover, FitsTheDrawnFrequencyOffsetAndAgingWithinTheirUncertainty) {
    const struct {
        const char *oscillator;
        double y0Within;  // the uncertainty the 1 us steps leave at most
    } cases[] = {{"tcxo 13", 2e-8}, {"tcxo 23", 2e-8}, {"ocxo 42", 2e-8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.oscillator);
        Velkctl velkctl;
        const velk::testing::TempDir dir;
        ASSERT_NO_FATAL_FAILURE(preparePulses(velkctl, c.oscillator));
        const std::string file = dir.path() + "/board.osc";
        const Drive d =
            drive(velkctl, {"--json", "holdover", "measure", "--duration", "10m", "--characteristic", file});
        ASSERT_EQ(d.result.exit, 0) << d.result;
        const Json s = summaryOf(d.result);
        EXPECT_TRUE(Contains(s, {{"end", "duration"},
                                 {"missed", 0},
                                 {"duplicated", 0},
                                 {"strays", 0},
                                 {"synchronization", "restored"},
                                 {"resolution_ns", 1000.0}}))
            << s;
        EXPECT_GE(s["pulses"], 598);
        const double y0 = std::stod(fieldOf(d.lastTruth, "y0"));
        const double aging = std::stod(fieldOf(d.lastTruth, "D")) * 86400;
        const double y0Uncertainty = s["frequency_offset_uncertainty"];
        EXPECT_NEAR(s["frequency_offset"].get<double>(), y0, y0Uncertainty) << d.lastTruth;
        EXPECT_NEAR(s["aging_per_day"].get<double>(), aging, s["aging_per_day_uncertainty"].get<double>());
        EXPECT_LT(y0Uncertainty, c.y0Within) << "honest, but not wider than the steps make it";
        EXPECT_EQ(velkctl.boardState("mode"), "synchronize");
        EXPECT_EQ(fieldOf(velkctl.control("truth"), "since"), "none");

        const oscillator::Characteristic measured = oscillator::readCharacteristicFile(file);
        EXPECT_NEAR(measured.measuredSeconds, 599, 1);
        EXPECT_GE(measured.frequencyOffset, std::fabs(y0));
        for (const TruthSample &t : d.truth)
            ASSERT_LE(std::fabs(t.errorNs) * 1e-9, oscillator::holdoverEnvelope(measured, t.since) + 1e-6) << t.since;
    }
}

// Each limit's crossing within a second of the truth's, for a board running
// fast and one running slow; a limit never reached is told so.
TEST(VelkctlHoldover, TellsWhenEachLimitWasCrossedWithinASecondOfTheTruth) {
    for (const char *oscillator : {"tcxo 13", "tcxo 23"}) {
        SCOPED_TRACE(oscillator);
        Velkctl velkctl;
        ASSERT_NO_FATAL_FAILURE(preparePulses(velkctl, oscillator));
        const Drive d =
            drive(velkctl, {"--json", "holdover", "measure", "--duration", "200", "--spec", "10us,1us,1ms,1us"});
        ASSERT_EQ(d.result.exit, 0) << d.result;
        const Json limits = summaryOf(d.result)["limits"];
        ASSERT_EQ(limits.size(), 3u) << limits;
        for (std::size_t i = 0; i < 2; ++i) {
            const double limitNs = limits[i]["limit_ns"];
            EXPECT_EQ(limits[i]["limit"], i == 0 ? "1us" : "10us");
            const std::optional<double> truth = truthCrossing(d.truth, limitNs);
            ASSERT_TRUE(truth) << limitNs;
            ASSERT_TRUE(limits[i]["crossed_s"].is_number()) << limits[i];
            EXPECT_NEAR(limits[i]["crossed_s"].get<double>(), *truth, 1.0) << limitNs;
        }
        EXPECT_EQ(limits[2], Json({{"limit", "1ms"}, {"limit_ns", 1e6}, {"crossed_s", nullptr}}));
    }
}

// A line of JSON per pulse, its second and the board's error then; on
// stdout or in --output's file; and the summary for people.
TEST(VelkctlHoldover, WritesAJsonLinePerPulseAndASummary) {
    Velkctl velkctl;
    const velk::testing::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(preparePulses(velkctl, "tcxo 13"));
    const Drive toStdout = drive(velkctl, {"holdover", "measure", "--duration", "30", "--spec", "1us"});
    ASSERT_EQ(toStdout.result.exit, 0) << toStdout.result;
    const std::string &out = toStdout.result.out;
    const std::size_t blank = out.find("\n\n");
    ASSERT_NE(blank, std::string::npos) << out;
    std::istringstream pulses(out.substr(0, blank));
    int n = 0;
    for (std::string line; std::getline(pulses, line);) {
        const Json p = Json::parse(line);
        ++n;
        EXPECT_EQ(p["pulse"], n);
        EXPECT_NEAR(p["seconds"].get<double>(), n, 0.5) << p;
        EXPECT_EQ(p["error_ns"].get<int64_t>() % 1000, 0) << "whole microseconds";
    }
    EXPECT_GE(n, 29);
    const std::string text = out.substr(blank + 2);
    for (const char *line : {"ended by          duration\n", "1us crossed       after ", "frequency offset  +",
                             "synchronization   restored\n", "resolution        1000 ns (the tags' step)\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_NE(toStdout.result.err.find("a time server fed from this board gets freewheeling time meanwhile"),
              std::string::npos);

    const std::string file = dir.path() + "/pulses.jsonl";
    const Drive toFile = drive(velkctl, {"--json", "holdover", "measure", "--duration", "5", "--output", file});
    ASSERT_EQ(toFile.result.exit, 0) << toFile.result;
    EXPECT_EQ(toFile.result.jsonLines().size(), 1u) << "the summary alone";
    const std::string lines = readAll(file);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), summaryOf(toFile.result)["pulses"].get<int>());
}

// On a terminal, one line that rewrites itself: elapsed, error, limits.
TEST(VelkctlHoldover, ShowsItsProgressOnATerminal) {
    Velkctl velkctl;
    velkctl.host.terminal = true;
    ASSERT_NO_FATAL_FAILURE(preparePulses(velkctl, "tcxo 13"));
    const Drive d = drive(velkctl, {"holdover", "measure", "--duration", "20", "--spec", "1us,1ms"});
    ASSERT_EQ(d.result.exit, 0) << d.result;
    EXPECT_NE(d.result.err.find("\r19 s of 20 s  error +"), std::string::npos) << d.result.err;
    EXPECT_NE(d.result.err.find("crossed 1us\x1b[K"), std::string::npos) << d.result.err;
    EXPECT_NE(d.result.err.find("crossed none\x1b[K"), std::string::npos) << d.result.err;
}

// Missed seconds, a second event in a second, and an event off the train
// are counted, not fitted.
TEST(VelkctlHoldover, CountsMissedDuplicatedAndStrayEvents) {
    Velkctl velkctl;
    ASSERT_NO_FATAL_FAILURE(preparePulses(velkctl, "ocxo 42"));
    const Drive d = drive(velkctl, {"--json", "holdover", "measure", "--duration", "30"}, [&](int step) {
        // Two seconds without pulses.
        if (step == 10) {
            EXPECT_EQ(velkctl.control("pps off"), "ok");
        }
        if (step == 12) {
            EXPECT_EQ(velkctl.control("pps on"), "ok");
        }
        // Half a millisecond after a pulse: a second event in its second.
        if (step == 20) {
            velkctl.board.clock().advance(std::chrono::microseconds(500500));
            // The board's status makes the pulse due first, so that the event comes after it.
            velkctl.boardState("fifo");
            EXPECT_EQ(velkctl.control("event"), "ok");
        }
        // 0.4 s after one: off the train.
        if (step == 22) {
            velkctl.board.clock().advance(milliseconds(400));
            EXPECT_EQ(velkctl.control("event"), "ok");
        }
    });
    ASSERT_EQ(d.result.exit, 0) << d.result;
    const Json s = summaryOf(d.result);
    EXPECT_TRUE(Contains(s, {{"missed", 2}, {"duplicated", 1}, {"strays", 1}})) << s;
    EXPECT_LT(s["residual_max_ns"].get<double>(), 1000) << "none of them fitted" << d.result;
}

// Stopped (Ctrl-C, SIGTERM) or failed, the run synchronizes the board
// again and says how it ended.
TEST(VelkctlHoldover, SynchronizesTheBoardAgainWhenStoppedOrFailed) {
    const struct {
        const char *what;
        std::function<void(Velkctl &)> fault;
        int exit;
        const char *end;
        std::string err;
    } cases[] = {
        {"stop request", [](Velkctl &v) { v.host.stop = true; }, 0, "interrupt", ""},
        {"failed wait", [](Velkctl &v) { EXPECT_EQ(v.control("fail 1 error wait-event"), "ok"); }, 1, "failure",
         "velkctl: holdover measure: wait event: "},
        {"pulses gone", [](Velkctl &v) { EXPECT_EQ(v.control("pps off"), "ok"); }, 1, "failure",
         "velkctl: holdover measure: no pulse for 5 s: the 1PPS on the event input stopped\n"},
        {"stopped, the board busy at first",
         [](Velkctl &v) {
             EXPECT_EQ(v.control("fail 2 busy sync-control"), "ok");
             v.host.stop = true;
         },
         0, "interrupt", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Velkctl velkctl;
        ASSERT_NO_FATAL_FAILURE(preparePulses(velkctl, "tcxo 13"));
        bool freewheeled = false;
        const Drive d = drive(velkctl, {"--json", "holdover", "measure", "--duration", "1h"}, [&](int step) {
            if (step == 8) {
                freewheeled = velkctl.boardState("mode") == "freewheel";
                c.fault(velkctl);
            }
        });
        EXPECT_TRUE(freewheeled);
        EXPECT_EQ(d.result.exit, c.exit) << d.result;
        EXPECT_TRUE(Contains(summaryOf(d.result), {{"end", c.end}, {"synchronization", "restored"}})) << d.result;
        EXPECT_NE(d.result.err.find(c.err), std::string::npos) << d.result.err;
        EXPECT_EQ(velkctl.boardState("mode"), "synchronize");
        EXPECT_LT(d.truth.size(), 20u);
    }
}

// A board that refuses to synchronize again: the run says so and how to
// do it by hand.
TEST(VelkctlHoldover, SaysHowToSynchronizeABoardThatRefusedTo) {
    Velkctl velkctl;
    ASSERT_NO_FATAL_FAILURE(preparePulses(velkctl, "tcxo 13"));
    const Drive d = drive(velkctl, {"--json", "holdover", "measure", "--duration", "10"}, [&](int step) {
        if (step == 8) {
            EXPECT_EQ(velkctl.control("fail 3 error sync-control"), "ok");
        }
    });
    EXPECT_EQ(d.result.exit, 1) << d.result;
    EXPECT_TRUE(Contains(summaryOf(d.result), {{"end", "duration"}, {"synchronization", "freewheeling"}}));
    EXPECT_NE(d.result.err.find("velkctl: holdover measure: sync: the request failed (status 14: request failed): "
                                "the board still freewheels; synchronize it with 'velkctl -d velktest0 sync "
                                "synchronize'\n"),
              std::string::npos)
        << d.result.err;
    EXPECT_EQ(velkctl.boardState("mode"), "freewheel");
}

// What it refuses, before the board freewheels: a board not synchronized,
// an event input without a 1PPS, and command lines it cannot carry out.
TEST(VelkctlHoldover, RefusesABoardItCannotMeasureAndBadValues) {
    const struct {
        const char *what;
        std::vector<std::string> controls;
        std::vector<std::string> args;
        int exit;
        std::string err;
    } cases[] = {
        {"not synchronized",
         {"pps on", "reference off"},
         {},
         1,
         "velkctl: holdover measure: the board is not synchronized: a holdover is measured from a synchronized "
         "board"},
        {"no pulses",
         {},
         {},
         1,
         "velkctl: holdover measure: no pulse on the event input within 2 s: wire a reference's 1PPS to it\n"},
        {"pulses off the second",
         {"offset 0.250000", "pps on"},
         {},
         1,
         "velkctl: holdover measure: an event 250.000 ms off the whole second (day 61 12:34:57.250000): the event "
         "input must carry a 1PPS, each pulse within 1 ms of a whole second\n"},
        {"two events in a second",
         {"pps on"},
         {},
         1,
         "velkctl: holdover measure: events 0.000300 s apart on the event input: it must carry a 1PPS, one pulse a "
         "second\n"},
        {"no duration", {}, {"--duration"}, 2, "--duration"},
        {"bad duration",
         {},
         {"--duration", "10 min"},
         2,
         "--duration must be from 1 s to 400 days, as seconds or with s, m, h or d (10m), not '10 min'"},
        {"short duration", {}, {"--duration", "0.5"}, 2, "--duration must be from 1 s"},
        {"bad limit",
         {},
         {"--duration", "60", "--spec", "1us,ten"},
         2,
         "--spec must be time errors from 1ns to 1000s, each with its unit (ns, us, ms, s), separated by commas "
         "(1us,10us), not 'ten'"},
        {
            "limit without unit",
            {},
            {"--duration", "60", "--spec", "5"},
            2,
            "--spec must be",
        },
        {"empty limit", {}, {"--duration", "60", "--spec", ""}, 2, "--spec must be"},
        {"output nowhere",
         {},
         {"--duration", "60", "--output", "/nonexistent/p.jsonl"},
         2,
         "--output '/nonexistent/p.jsonl': cannot write in /nonexistent"},
        {"characteristic nowhere",
         {},
         {"--duration", "60", "--characteristic", "/nonexistent/b.osc"},
         2,
         "--characteristic '/nonexistent/b.osc': cannot write in /nonexistent"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Velkctl velkctl;
        velkctl.board.clock().advance(milliseconds(500));
        for (const std::string &control : c.controls) ASSERT_EQ(velkctl.control(control), "ok") << control;
        std::vector<std::string> args{"holdover", "measure"};
        if (c.args.empty()) args.insert(args.end(), {"--duration", "60"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        // A second event 300 us after a pulse, for the case that wants one.
        const Drive d = drive(velkctl, args, [&](int step) {
            if (step == 1 && std::string(c.what) == "two events in a second") {
                velkctl.board.clock().advance(std::chrono::microseconds(500300));
                velkctl.boardState("fifo");
                EXPECT_EQ(velkctl.control("event"), "ok");
            }
        });
        EXPECT_EQ(d.result.exit, c.exit) << d.result;
        EXPECT_NE(d.result.err.find(c.err), std::string::npos) << d.result.err;
        EXPECT_EQ(d.result.err.find("freewheels"), std::string::npos) << "refused before the freewheel";
        EXPECT_EQ(velkctl.boardState("mode"), "synchronize");
        EXPECT_EQ(d.result.out, "");
    }
}

// --plot: a PNG drawn by gnuplot; without gnuplot the run is refused
// before the board is touched.
TEST(VelkctlHoldover, PlotsThePulsesWithGnuplotOrRefusesWithoutIt) {
    Velkctl velkctl;
    const velk::testing::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(preparePulses(velkctl, "tcxo 13"));
    const std::string png = dir.path() + "/holdover.png";
    const Drive d = drive(velkctl, {"--json", "holdover", "measure", "--duration", "60", "--plot", png});
    ASSERT_EQ(d.result.exit, 0) << d.result;
    EXPECT_EQ(summaryOf(d.result)["plot"], png);
    const std::string image = readAll(png);
    ASSERT_GT(image.size(), 5000u);
    EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");

    const char *path = std::getenv("PATH");
    const std::string saved = path != nullptr ? path : "";
    setenv("PATH", dir.path().c_str(), 1);
    const Result r = velkctl.run({"holdover", "measure", "--duration", "60", "--plot", dir.path() + "/none.png"});
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(r.exit, 1) << r;
    EXPECT_EQ(r.err,
              "velkctl: holdover measure: --plot needs gnuplot, which is not installed (Debian: apt install "
              "gnuplot-nox)\n");
}

// A file that cannot be written at the end is told after the summary,
// which keeps everything else.
TEST(VelkctlHoldover, AFileThatCannotBeWrittenIsToldAfterTheSummary) {
    Velkctl velkctl;
    const velk::testing::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(preparePulses(velkctl, "tcxo 13"));
    // Directories where the files should go.
    const Drive d = drive(velkctl, {"--json", "holdover", "measure", "--duration", "10", "--characteristic", dir.path(),
                                    "--plot", dir.path()});
    EXPECT_EQ(d.result.exit, 1) << d.result;
    const Json s = summaryOf(d.result);
    EXPECT_TRUE(Contains(s, {{"end", "duration"}, {"synchronization", "restored"}})) << s;
    EXPECT_FALSE(s.contains("characteristic"));
    EXPECT_FALSE(s.contains("plot"));
    EXPECT_NE(d.result.err.find("velkctl: holdover measure: cannot write the characteristic " + dir.path() + ": "),
              std::string::npos)
        << d.result.err;
    EXPECT_NE(d.result.err.find("velkctl: holdover measure: gnuplot could not draw " + dir.path()), std::string::npos)
        << d.result.err;
    EXPECT_EQ(velkctl.boardState("mode"), "synchronize");
}

// Models 0x7000 and 0x7100 have no FIFO flush: the FIFO is read out instead.
TEST(VelkctlHoldover, MeasuresABoardWithoutAFifoFlush) {
    Velkctl velkctl(0x7100);
    ASSERT_NO_FATAL_FAILURE(preparePulses(velkctl, "tcxo 13"));
    velkctl.board.clock().advance(seconds(3));  // pulses waiting in the FIFO
    const Drive d = drive(velkctl, {"--json", "holdover", "measure", "--duration", "20"});
    ASSERT_EQ(d.result.exit, 0) << d.result;
    EXPECT_TRUE(Contains(summaryOf(d.result), {{"missed", 0}, {"duplicated", 0}, {"strays", 0}}));
    EXPECT_GE(summaryOf(d.result)["pulses"], 19);
}

// The program itself: Ctrl-C ends the run with its summary and the board
// synchronized again.
TEST(VelkctlHoldover, TheProgramSynchronizesTheBoardAgainOnCtrlC) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        Velkctl velkctl;
        ASSERT_NO_FATAL_FAILURE(preparePulses(velkctl, "tcxo 13"));
        velk::testing::ChildProcess child(
            {VELKCTL_PATH, "-d", velkctl.board.name(), "--json", "holdover", "measure", "--duration", "1h"});
        const auto stepWhileWaiting = [&] {
            if (waitingForMore(velkctl)) velkctl.board.clock().advance(seconds(1));
        };
        for (int i = 0; i < 200 && velkctl.boardState("mode") != "freewheel"; ++i) stepWhileWaiting();
        for (int i = 0; i < 5; ++i) stepWhileWaiting();
        ASSERT_EQ(velkctl.boardState("mode"), "freewheel");
        child.kill(signal);
        std::optional<int> exit;
        for (int i = 0; i < 100 && !exit; ++i) {
            stepWhileWaiting();
            exit = child.exitWithin(milliseconds(20));
        }
        ASSERT_EQ(exit, 0) << child.err();
        EXPECT_EQ(velkctl.boardState("mode"), "synchronize");
        const std::string out = child.out();
        const std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
        EXPECT_TRUE(Contains(Json::parse(last), {{"summary", {{"end", "interrupt"}, {"synchronization", "restored"}}}}))
            << last;
    }
}

}  // namespace
