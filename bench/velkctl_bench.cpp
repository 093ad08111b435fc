// velkctl against the emulator as a process:
//   - events drain while the board generates 10,000 events a second for
//     10 seconds: every event taken, the board's FIFO never overflowing, and
//     velkctl's CPU time;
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
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "stats.h"
#include "velk_api.h"

// POSIX leaves the declaration of environ to the program. Passing it to posix_spawn hands the
// children the VELK_DEVICE_DIR that main sets.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using velk::bench::median;
using velk::bench::percentile;

// The emulator, velkctl's -d, VELK_open and the name of the control socket all take this one name,
// so they meet at the same board.
const char kBoard[] = "benchboard";

struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
        char pattern[] = "/tmp/velkctl-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::exit(1);
        path = pattern;
    }
    ~TempDir() {
        // With an error_code, remove_all reports a failed removal there instead of throwing out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Starts `argv` with its standard output going to `out` (a file, or
// /dev/null); returns its pid.
pid_t spawn(const std::vector<std::string> &argv, const std::string &out = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The redirection takes place in the child, so this process keeps its own standard output. An
    // existing file is cut to nothing first.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawn wants pointers to writable characters, ended by a null pointer. The copy
    // provides them and has to live until the call returns.
    std::vector<std::string> copy = argv;
    std::vector<char *> args;
    for (auto &a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    // The program is taken as a path, without a search of PATH. The error number is the return
    // value, not errno, so strerror gets r.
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
    // wait4 reports the usage of this one child, where getrusage would add up all the children
    // waited for so far.
    wait4(pid, &status, 0, &usage);
    const auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    // User and system time are added: 1.5 s and 0.25 s give 1.75. A child ended by a signal has no
    // exit status and yields -1.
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
        // This answer holds no key=value pair, so boardState turns it into "?" and a polling
        // caller simply tries again.
        return "error: no control socket";
    }
    const std::string text = line + "\n";
    std::string answer;
    // MSG_NOSIGNAL makes a closed peer an error of send; otherwise SIGPIPE would end the
    // benchmark.
    if (send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size())) {
        char c;
        while (recv(fd, &c, 1, 0) == 1 && c != '\n') answer += c;
    }
    close(fd);
    return answer;
}

// A value of the board's status line.
std::string boardState(const std::string &dir, const std::string &key) {
    // The added spaces let the first key and the last value be found like the others, and keep a
    // key from matching the tail of a longer one.
    const std::string status = " " + control(dir, "status") + " ";
    const auto at = status.find(" " + key + "=");
    if (at == std::string::npos) return "?";
    // The match begins at the space before the key, so the value starts two characters past the
    // key's length: for "waiters", 7 + 2 = 9 after it.
    const auto from = at + key.size() + 2;
    return status.substr(from, status.find(' ', from) - from);
}

// Polls (up to 10 s) until `condition` holds: for another process to get
// somewhere.
template <typename Condition>
bool awaitCondition(Condition condition) {
    // 1000 rounds with 10 ms of sleep make the 10 s; the time spent in the condition itself comes
    // on top.
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// velkctl has to be waiting before the events start, and the events have to stop before its
// duration runs out. The order of the steps below keeps both.
void drainBenchmark(const std::string &dir, const std::string &velkctl) {
    constexpr int kRate = 10000, kSeconds = 10;
    const std::string lines = dir + "/drain.jsonl";
    control(dir, "mark");
    // Draining lasts 12 s for 10 s of events; the 2 s to spare cover the wait for velkctl before
    // the rate is set and the last events after it drops to 0.
    const pid_t drain =
        spawn({velkctl, "-d", kBoard, "--json", "events", "drain", "--duration", std::to_string(kSeconds + 2)}, lines);
    // One waiter on the board means velkctl has reached its wait. Events generated earlier would
    // count against it while it was still starting.
    if (!awaitCondition([&] { return boardState(dir, "waiters") == "1"; })) {
        std::printf("events drain: velkctl never waited for an event\n");
        kill(drain, SIGTERM);
        reap(drain);
        return;
    }
    const std::string overflowsBefore = boardState(dir, "overflows");
    control(dir, "event-rate " + std::to_string(kRate));
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    control(dir, "event-rate 0");
    // Read after the rate is back to 0, so the count takes in the whole run. The reap that follows
    // blocks until velkctl ends by itself.
    const std::string overflows = boardState(dir, "overflows");
    const auto [exit, cpu] = reap(drain);

    std::ifstream file(lines);
    std::string line, last;
    long events = 0;
    while (std::getline(file, line)) {
        // The comparison adds 1 for a line that begins as an event and 0 for another. After the
        // loop, last holds the final line, printed as the summary.
        events += line.rfind("{\"event\":", 0) == 0;
        last = line;
    }
    std::printf("events drain, board generating %d events/s for %d s (velkctl --json to a file):\n", kRate, kSeconds);
    std::printf("  exit %d, events taken %ld of about %d; summary: %s\n", exit, events, kRate * kSeconds, last.c_str());
    std::printf("  board FIFO overflows during the run: %s (before %s)   goal: 0\n", overflows.c_str(),
                overflowsBefore.c_str());
    std::printf("  velkctl CPU: %.2f s over %d s of events, %.1f%% of one core\n", cpu, kSeconds,
                100.0 * cpu / kSeconds);
}

// The library calls of velkctl status on this model, one run.
void statusCalls() {
    // A failed open ends the benchmark. The results of the later calls are dropped, since only the
    // time they take is wanted.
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

// The time runs from before the spawn to after the reap, so it includes loading and exit. A
// nonzero exit ends the benchmark and keeps failed runs out of the samples; for velkctl status,
// this also means the board must be synchronized.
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
    // With 200 samples, percentile picks index 0.10 * 199 + 0.5 = 20 for p10 and index 100 for the
    // median, counted from 0 in sorted order.
    constexpr int kRuns = 200;
    std::vector<double> raw, start, status;
    for (int i = 0; i < 20; ++i) {  // warm-up
        statusCalls();
        timedRun({minimal});
        timedRun({velkctl, "-d", kBoard, "status"});
    }
    // One run of each kind per round spreads a slow spell of the machine over all three series, so
    // the ratio stays comparable.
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
    // Has to come before the emulator and velkctl are spawned, as they get a copy of the
    // environment at that moment.
    setenv("VELK_DEVICE_DIR", dir.path.c_str(), 1);
    const pid_t emulator = spawn({argv[1], "--dir", dir.path, kBoard});
    // Until the control socket answers, boardState gives "?", so this waits for the socket as well
    // as for the model.
    if (!awaitCondition([&] { return boardState(dir.path, "model") == "0x9070"; })) {
        std::printf("the emulator did not start\n");
        kill(emulator, SIGKILL);
        reap(emulator);
        return 1;
    }
    statusBenchmark(argv[2], argv[3]);
    drainBenchmark(dir.path, argv[2]);
    kill(emulator, SIGTERM);
    // The emulator is gone before dir is destroyed at the end of main, so the directory is not
    // removed under a running process.
    reap(emulator);
    return 0;
}
