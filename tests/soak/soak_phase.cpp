#include "soak_phase.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "clock_sync_controller.h"
#include "control_client.h"
#include "emulator_process.h"
#include "pause_clock.h"
#include "temp_dir.h"
#include "fakes.h"
#include "window_worker.h"
#include "worker_stand_ins.h"

namespace velk::soak {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing::EmulatorProcess;
using testing::TempDir;

constexpr const char *kBoard = "soak0";

// Requests a fail rule names; the empty name fails every request.
const char *const kRequests[] = {"", "", "time", "date", "sync-status", "open", "close", "wait-event", "peek"};
const char *const kFaultKinds[] = {"busy", "not-ready", "error"};
// Reply delays: most within the margin, one past it (the device is then
// taken for gone by whoever waits on it).
const unsigned kDelaysMs[] = {0, 20, 200, 1500, 7000};

struct Weighted {
    Action action;
    unsigned weight;
};

// A dropped or killed board stays gone for the worker until its next start,
// so those come less often than the worker's restarts.
const Weighted kActions[] = {
    {Action::Fail, 20},        {Action::Delay, 8},   {Action::Clear, 20},       {Action::Drop, 4},
    {Action::Stall, 3},        {Action::Resume, 6},  {Action::ReferenceOff, 3}, {Action::ReferenceOn, 5},
    {Action::WorkerCycle, 14}, {Action::Restart, 3},
};

// Draws r below the sum of the weights, 86, and walks the table, subtracting each weight passed.
// For r = 30, Fail leaves 10, Delay leaves 2, and 2 is below 20, so Clear is chosen. The return
// after the loop is there for the compiler, since r always falls within some entry.
Action pick(std::mt19937 &random) {
    unsigned total = 0;
    for (const Weighted &w : kActions) total += w.weight;
    unsigned r = random() % total;
    for (const Weighted &w : kActions) {
        if (r < w.weight) return w.action;
        r -= w.weight;
    }
    return Action::Clear;
}

std::string describeExit(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

class Phase {
public:
    Phase(const PhaseSettings &settings, Watchdog &watchdog, PhaseTotals &totals)
        : settings_(settings), totals_(totals), activity_(watchdog.add("faults and worker")), random_(settings.seed) {
        setenv("VELK_DEVICE_DIR", dir_.path().c_str(), 1);
    }
    ~Phase() { unsetenv("VELK_DEVICE_DIR"); }

    bool run(Watchdog &watchdog);

private:
    bool startEmulator();
    void checkEmulator();
    void command(Action action, const std::string &line);
    void startWorker();
    void stopWorker();
    void act(Action action);

    const PhaseSettings &settings_;
    PhaseTotals &totals_;
    Watchdog::Activity &activity_;
    std::mt19937 random_;
    TempDir dir_;
    std::unique_ptr<EmulatorProcess> emulator_;
    steady_clock::time_point lastRestart_ = steady_clock::now();

    syncwright::DaemonShared shared_;
    CountingHostClock hostClock_;
    syncwright::testing::FakePrivilege privilege_;
    CountingMessages messages_;
    syncwright::SteadyPauseClock pauseClock_;
    std::optional<syncwright::testing::WindowController> controller_;
};

bool Phase::startEmulator() {
    Watchdog::Bound bound(activity_, "starting the emulator", 15s);
    // Destroys the old emulator before the new one is built. Assignment alone would construct the
    // new one first, and both would exist on the same directory and board name.
    emulator_.reset();
    emulator_ =
        std::make_unique<EmulatorProcess>(settings_.emulatorProgram, dir_.path(), std::vector<std::string>{kBoard});
    ++totals_.emulatorStarts;
    // Set before the wait for serving, so the five seconds between restarts count from the launch.
    lastRestart_ = steady_clock::now();
    if (emulator_->awaitServing(kBoard)) return true;
    ++totals_.failedStarts;
    std::fprintf(stderr, "soak: the emulator did not start serving\n");
    return false;
}

// An emulator that ended without being killed crashed: counted, and started again.
void Phase::checkEmulator() {
    if (const auto status = emulator_->endedBy()) {
        ++totals_.emulatorCrashes;
        std::fprintf(stderr, "soak: CRASH: the emulator %s\n", describeExit(*status).c_str());
        startEmulator();
    }
}

// Counts the action as taken even when no answer comes; a missing answer adds to its own counter
// and the stretch goes on.
void Phase::command(Action action, const std::string &line) {
    Watchdog::Bound bound(activity_, "a control command", 5s);
    ++totals_.actions[static_cast<std::size_t>(action)];
    if (!controlCommand(dir_.path() + "/" + kBoard + ".control", line)) ++totals_.controlUnanswered;
}

void Phase::startWorker() {
    // Closing the boards of earlier starts, then the connect and the open
    // request: each within the margin.
    Watchdog::Bound bound(activity_, "starting the worker", 4 * kMargin + kSlack);
    ++totals_.workerStarts;
    if (controller_->start(kBoard, 1) != syncwright::StartResult::Started) ++totals_.workerOpenFailures;
}

void Phase::stopWorker() {
    // A reading in progress makes up to three calls, each within the margin.
    Watchdog::Bound bound(activity_, "stopping the worker", 3 * kMargin + kSlack);
    controller_->stop();
}

void Phase::act(Action action) {
    switch (action) {
    case Action::Fail: {
        // The count is 1 to 5. Draws of 2 for the count, 0 for the kind and "peek" for the request
        // give "fail 3 busy peek"; an empty request leaves "fail 3 busy".
        std::string line = "fail " + std::to_string(1 + random_() % 5) + " " + kFaultKinds[random_() % 3];
        const std::string request = kRequests[random_() % std::size(kRequests)];
        command(action, request.empty() ? line : line + " " + request);
        break;
    }
    case Action::Delay: command(action, "delay " + std::to_string(kDelaysMs[random_() % std::size(kDelaysMs)])); break;
    case Action::Clear: command(action, "clear-faults"); break;
    case Action::Drop: command(action, "drop"); break;
    case Action::Stall: command(action, "stall"); break;
    case Action::Resume: command(action, "resume"); break;
    case Action::ReferenceOff: command(action, "reference off"); break;
    case Action::ReferenceOn: command(action, "reference on"); break;
    case Action::WorkerCycle:
        // Counted here because this action sends no control line and so does not pass through
        // command().
        ++totals_.actions[static_cast<std::size_t>(action)];
        stopWorker();
        startWorker();
        break;
    case Action::Restart:
        // Not more often than every five seconds, so that the board is up
        // most of the time.
        if (steady_clock::now() - lastRestart_ < 5s) break;
        // Reached once the five seconds are over, so a restart that was skipped does not show in
        // the totals.
        ++totals_.actions[static_cast<std::size_t>(action)];
        startEmulator();
        break;
    case Action::Count: break;
    }
}

// The emulator must serve before the worker and the library threads start. A failed first start
// ends the stretch here; a later one is counted in `failedStarts` and the loop carries on.
bool Phase::run(Watchdog &watchdog) {
    if (!startEmulator()) return false;
    controller_.emplace(shared_, syncwright::WorkerServices{hostClock_, privilege_, messages_, pauseClock_});
    startWorker();
    std::vector<std::unique_ptr<LibraryExerciser>> exercisers;
    // The watchdog hands back an existing activity for a known name, so a second stretch reuses
    // these instead of adding more. The seeds differ by i, which gives the two threads different
    // call sequences.
    for (int i = 1; i <= 2; ++i)
        exercisers.push_back(std::make_unique<LibraryExerciser>(
            kBoard, watchdog.add("library calls " + std::to_string(i)), totals_.library, settings_.seed + i));

    const auto end = steady_clock::now() + settings_.length;
    while (steady_clock::now() < end) {
        // Pauses 100 to 599 ms. The end time is looked at once per round, so the last action may
        // run past it.
        std::this_thread::sleep_for(milliseconds(100 + random_() % 500));
        checkEmulator();
        act(pick(random_));
    }

    // Back to a quiet board, then everything ends and is closed.
    checkEmulator();
    // Must come before the threads are stopped: an exerciser gives up after twenty refused closes,
    // and a fault still in force could use them up.
    command(Action::Clear, "clear-faults");
    command(Action::Resume, "resume");
    command(Action::ReferenceOn, "reference on");
    for (auto &e : exercisers) {
        // Room for those twenty closes at 8 s each, 160 s in all.
        Watchdog::Bound bound(activity_, "ending the library calls", 20 * (kMargin + kSlack));
        e->stop();
    }
    exercisers.clear();
    {
        Watchdog::Bound bound(activity_, "the worker's end", 8 * kMargin + kSlack);
        controller_->shutdown();
        controller_.reset();
    }
    // Last chance to notice a crash during the closing above; the reset after it ends the emulator
    // on purpose.
    checkEmulator();
    emulator_.reset();
    // Read after the controller is gone, so its worker no longer adds to these counters.
    totals_.clockSettings += hostClock_.settings;
    totals_.workerMessages += messages_.shown;
    return true;
}

}  // namespace

// Indexed by the enumerator's value, so the names must keep the order of Action. The assertion
// catches a missing name but not a swapped one, and Count itself has no name.
const char *nameOf(Action action) {
    static const char *const kNames[] = {
        "fail",   "delay",         "clear-faults", "drop",           "stall",
        "resume", "reference off", "reference on", "worker restart", "emulator kill and restart"};
    static_assert(std::size(kNames) == static_cast<std::size_t>(Action::Count));
    return kNames[static_cast<std::size_t>(action)];
}

bool runPhase(const PhaseSettings &settings, Watchdog &watchdog, PhaseTotals &totals) {
    Phase phase(settings, watchdog, totals);
    return phase.run(watchdog);
}

}  // namespace velk::soak
