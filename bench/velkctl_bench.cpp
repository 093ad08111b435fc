// velkctl against the emulator as a process:
//   - events drain while the board generates 10,000 events a second for
//     10 seconds: every event taken, the board's FIFO never overflowing, and
//     velkctl's CPU time; then the same against a CPU hog on every core,
//     without and with --realtime;
//   - velkctl status from process start to exit, against the library calls
//     it makes (timed in this process) plus the start of a minimal C++
//     program.
//
//   velkctl_bench VELK_EMULATOR VELKCTL MINIMAL_PROGRAM
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_dir.h"
#include "stats.h"
#include "velk_api.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using velk::bench::median;
using velk::bench::percentile;

const char kBoard[] = "benchboard";

using velk::testing::TempDir;

// Starts `argv` with its standard output going to `out` (a file, or
// /dev/null); returns its pid.
pid_t spawn(const std::vector<std::string> &argv, const std::string &out = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> copy = argv;
    std::vector<char *> args;
    for (auto &a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int r = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(r));
        std::exit(1);
    }
    return pid;
}

// Waits for `pid`; its exit status and the CPU seconds it used.
std::pair<int, double> reap(pid_t pid) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// One command to the board's control socket; its answer line.
std::string control(const std::string &dir, const std::string &line) {
    const std::string path = dir + "/" + kBoard + ".control";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0) close(fd);
        return "error: no control socket";
    }
    const std::string text = line + "\n";
    std::string answer;
    if (send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size())) {
        char c;
        while (recv(fd, &c, 1, 0) == 1 && c != '\n') answer += c;
    }
    close(fd);
    return answer;
}

// A value of the board's status line.
std::string boardState(const std::string &dir, const std::string &key) {
    const std::string status = " " + control(dir, "status") + " ";
    const auto at = status.find(" " + key + "=");
    if (at == std::string::npos) return "?";
    const auto from = at + key.size() + 2;
    return status.substr(from, status.find(' ', from) - from);
}

// Polls (up to 10 s) until `condition` holds: for another process to get
// somewhere.
template <typename Condition>
bool awaitCondition(Condition condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// One process spinning at normal priority on each core, until destroyed.
class CpuHogs {
public:
    CpuHogs() {
        for (long i = 0; i < sysconf(_SC_NPROCESSORS_ONLN); ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spins = 0;
                for (;;) {
                    const unsigned long next = spins + 1;
                    spins = next;
                }
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~CpuHogs() {
        for (const pid_t pid : pids_) kill(pid, SIGKILL);
        for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }
    CpuHogs(const CpuHogs &) = delete;
    CpuHogs &operator=(const CpuHogs &) = delete;
    std::size_t count() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

// Puts every thread of process `pid` at SCHED_FIFO `priority`, or back to
// normal scheduling with priority 0; threads it starts later inherit it.
// False when refused.
bool scheduleProcess(pid_t pid, int priority) {
    std::error_code error;
    bool all = true;
    for (const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        sched_param param{};
        param.sched_priority = priority;
        const auto tid = static_cast<pid_t>(std::atol(task.path().filename().c_str()));
        all = sched_setscheduler(tid, priority > 0 ? SCHED_FIFO : SCHED_OTHER, &param) == 0 && all;
    }
    return all && !error;
}

struct Drain {
    int exit = -1;
    long events = 0;
    std::string overflows = "?";  // during the run, by the board's count
    double cpu = 0;               // velkctl's CPU seconds
    std::string summary;          // velkctl's last line
};

constexpr int kRate = 10000, kSeconds = 10;
// The emulator's priority while it stands in for a board under load: velkctl --realtime's.
constexpr int kEmulatorPriority = 10;

// velkctl events drain with `options` while the board generates kRate
// events a second for kSeconds.
std::optional<Drain> drain(const std::string &dir, const std::string &velkctl,
                           const std::vector<std::string> &options) {
    const std::string lines = dir + "/drain.jsonl";
    control(dir, "mark");
    std::vector<std::string> argv{velkctl,  "-d",    kBoard,       "--json",
                                  "events", "drain", "--duration", std::to_string(kSeconds + 2)};
    argv.insert(argv.end(), options.begin(), options.end());
    const pid_t pid = spawn(argv, lines);
    if (!awaitCondition([&] { return boardState(dir, "waiters") == "1"; })) {
        kill(pid, SIGTERM);
        reap(pid);
        return std::nullopt;
    }
    const long overflowsBefore = std::atol(boardState(dir, "overflows").c_str());
    control(dir, "event-rate " + std::to_string(kRate));
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    control(dir, "event-rate 0");
    Drain d;
    d.overflows = std::to_string(std::atol(boardState(dir, "overflows").c_str()) - overflowsBefore);
    std::tie(d.exit, d.cpu) = reap(pid);

    std::ifstream file(lines);
    for (std::string line; std::getline(file, line);) {
        d.events += line.rfind("{\"event\":", 0) == 0;
        d.summary = line;
    }
    return d;
}

void drainBenchmark(const std::string &dir, const std::string &velkctl, pid_t emulator) {
    const auto quiet = drain(dir, velkctl, {});
    std::printf("events drain, board generating %d events/s for %d s (velkctl --json to a file):\n", kRate, kSeconds);
    if (!quiet) {
        std::printf("  velkctl never waited for an event\n");
        return;
    }
    std::printf("  exit %d, events taken %ld of about %d; summary: %s\n", quiet->exit, quiet->events, kRate * kSeconds,
                quiet->summary.c_str());
    std::printf("  board FIFO overflows during the run: %s   goal: 0\n", quiet->overflows.c_str());
    std::printf("  velkctl CPU: %.2f s over %d s of events, %.1f%% of one core\n", quiet->cpu, kSeconds,
                100.0 * quiet->cpu / kSeconds);

    // The same against a process spinning on every core, without and with
    // --realtime. The emulated board stands in for a board, whose FIFO fills
    // and whose driver answers whatever the load: its threads run at
    // real-time priority meanwhile, so that what is measured is velkctl
    // keeping up; a last run leaves the emulator at normal priority.
    std::optional<Drain> plain, realtime, realtimeEmulatorPlain;
    std::size_t hogs = 0;
    bool emulatorRealtime = false;
    {
        CpuHogs spinning;
        hogs = spinning.count();
        emulatorRealtime = scheduleProcess(emulator, kEmulatorPriority);
        plain = drain(dir, velkctl, {});
        realtime = drain(dir, velkctl, {"--realtime"});
        scheduleProcess(emulator, 0);
        realtimeEmulatorPlain = drain(dir, velkctl, {"--realtime"});
    }
    std::printf("events drain at %d events/s for %d s against %zu CPU hogs (one a core, normal priority):\n", kRate,
                kSeconds, hogs);
    if (!emulatorRealtime) std::printf("  (the emulator could not be given real-time priority)\n");
    const auto show = [](const char *name, const std::optional<Drain> &d, const char *goal) {
        if (!d) {
            std::printf("  %-40s velkctl never waited for an event\n", name);
            return;
        }
        std::printf("  %-40s exit %d, events taken %6ld, board FIFO overflows %6s%s\n", name, d->exit, d->events,
                    d->overflows.c_str(), goal);
    };
    show("velkctl plain, emulator real-time", plain, "");
    show("velkctl --realtime, emulator real-time", realtime, "   goal: 0");
    show("velkctl --realtime, emulator plain", realtimeEmulatorPlain, "");
}

// The library calls of velkctl status on this model, one run.
void statusCalls() {
    VelkBoard *board = nullptr;
    if (VELK_open(&board, kBoard) != VELK_SUCCESS) std::exit(1);
    uint8_t sync[4] = {};
    VELK_synchStatus(board, sync);
    VelkTime t{};
    VELK_getTime(board, &t);
    VelkDate d{};
    VELK_getDate(board, &d);
    char driver[7];
    VELK_getDriver(board, driver);
    uint8_t firmware[4];
    VELK_getFirmware(board, firmware);
    char fpga[8];
    VELK_getFPGA(board, fpga);
    float altitude;
    VELK_getAltitude(board, &altitude);
    VelkPosition position{};
    VELK_getLatitude(board, &position);
    VELK_getLongitude(board, &position);
    VelkSatInfo sats{};
    VELK_getSatInfo(board, &sats);
    VELK_close(board);
}

double microsOf(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double timedRun(const std::vector<std::string> &argv) {
    const auto t0 = Clock::now();
    const pid_t pid = spawn(argv);
    const auto [exit, cpu] = reap(pid);
    (void)cpu;
    if (exit != 0) {
        std::printf("%s exited with %d\n", argv[0].c_str(), exit);
        std::exit(1);
    }
    return microsOf(Clock::now() - t0);
}

void statusBenchmark(const std::string &velkctl, const std::string &minimal) {
    constexpr int kRuns = 200;
    std::vector<double> raw, start, status;
    for (int i = 0; i < 20; ++i) {  // warm-up
        statusCalls();
        timedRun({minimal});
        timedRun({velkctl, "-d", kBoard, "status"});
    }
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = Clock::now();
        statusCalls();
        raw.push_back(microsOf(Clock::now() - t0));
        start.push_back(timedRun({minimal}));
        status.push_back(timedRun({velkctl, "-d", kBoard, "status"}));
    }
    std::printf("velkctl status, start to exit (%d runs each, alternating), microseconds:\n", kRuns);
    std::printf("  library calls of status, in-process   median %8.1f  p10 %8.1f  p90 %8.1f\n", median(raw),
                percentile(raw, 10), percentile(raw, 90));
    std::printf("  minimal C++ program start to exit     median %8.1f  p10 %8.1f  p90 %8.1f\n", median(start),
                percentile(start, 10), percentile(start, 90));
    std::printf("  velkctl status                        median %8.1f  p10 %8.1f  p90 %8.1f\n", median(status),
                percentile(status, 10), percentile(status, 90));
    // The tenth percentile tells the cost with the least interference from
    // whatever else the machine runs.
    std::printf("  ratio velkctl / (calls + minimal start): p10 %.2f, median %.2f   goal <= 2.00\n",
                percentile(status, 10) / (percentile(raw, 10) + percentile(start, 10)),
                median(status) / (median(raw) + median(start)));
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s VELK_EMULATOR VELKCTL MINIMAL_PROGRAM\n", argv[0]);
        return 2;
    }
    TempDir dir;
    setenv("VELK_DEVICE_DIR", dir.path().c_str(), 1);
    const pid_t emulator = spawn({argv[1], "--dir", dir.path(), kBoard});
    if (!awaitCondition([&] { return boardState(dir.path(), "model") == "0x9070"; })) {
        std::printf("the emulator did not start\n");
        kill(emulator, SIGKILL);
        reap(emulator);
        return 1;
    }
    statusBenchmark(argv[2], argv[3]);
    drainBenchmark(dir.path(), argv[2], emulator);
    kill(emulator, SIGTERM);
    reap(emulator);
    return 0;
}
