/*
 * Runs the synchronization without a window, from the command line to an exit code. headlessMain
 * turns the arguments into options and the stop signals into a descriptor, then runHeadless checks
 * the settings, opens the board and builds the chain of sinks. A worker thread takes the readings
 * while the calling thread sleeps in poll until a stop arrives or the worker ends by itself. Both
 * threads use one DaemonShared, so the worker is joined before the privilege is released and the
 * board closed.
 */
#include "headless.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chrony_sock_sink.h"
#include "clock_sync_controller.h"
#include "clock_sync_worker.h"
#include "daemon_shared.h"
#include "headless_log.h"
#include "keep_alive_pause.h"
#include "metrics_sink.h"
#include "notifier_sink.h"
#include "reading_log_sink.h"
#include "service_notifier.h"
#include "settings_file.h"
#include "step_clock_sink.h"

namespace syncwright {
namespace {

// The settings a run uses, or why not (already logged).
std::optional<Settings> usableSettings(const HeadlessOptions &options, HeadlessLog &log) {
    const LoadedSettings loaded = loadSettings(options.configPath);
    switch (loaded.source) {
    case SettingsSource::Defaults:
        // As the window does, a missing or refused daemon.ini in the current
        // directory means the defaults (a refusal said aloud); a file named
        // on the command line must be there and be read.
        if (options.configNamed) {
            log.error(options.configPath + (loaded.refusal != 0 ? ": refused: " + loaded.problem
                                                                : ": no settings file can be read there (" +
                                                                      loaded.problem + ")"));
            return std::nullopt;
        }
        if (loaded.refusal != 0) {
            log.warning(options.configPath + ": refused: " + loaded.problem + "; the default settings are used");
        }
        break;
    case SettingsSource::Partial:
        // Refused even for the default path: a file that is there but incomplete is never replaced
        // by the defaults.
        log.error(options.configPath + ": not a complete settings file (device name, interval, flag)");
        return std::nullopt;
    case SettingsSource::File: break;
    }
    const Settings &s = loaded.settings;
    // The interval is unsigned, so -5 in the file arrives as 4294967291 and fails the upper limit;
    // the cast in the message shows it as -5 again.
    if (s.interval < ClockSyncController::kMinIntervalSeconds ||
        s.interval > ClockSyncController::kMaxIntervalSeconds) {
        log.error(options.configPath + ": the interval must be 1 to 2147483647 seconds, not " +
                  std::to_string(static_cast<int32_t>(s.interval)));
        return std::nullopt;
    }
    // The settings reader accepts words of up to 39 characters, so a name of 32 to 39 gets this
    // far and must be stopped before setDeviceName.
    if (!fitsDeviceName(s.deviceName)) {
        log.error(options.configPath + ": the device name '" + s.deviceName + "' is longer than 31 characters");
        return std::nullopt;
    }
    return s;
}

// Blocks until `stopFd` or `endedFd` is readable; true for stopFd.
bool awaitStopOrEnd(int stopFd, int endedFd) {
    // No timeout is set, so the thread sleeps until an event. Any revents bit counts, errors and
    // hang-ups included, since poll reports those unasked. With both descriptors ready, the stop
    // wins and the run counts as stopped on request.
    pollfd fds[2] = {{stopFd, POLLIN, 0}, {endedFd, POLLIN, 0}};
    for (;;) {
        const int n = poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return true;  // cannot wait: stop rather than spin
        if (fds[0].revents != 0) return true;
        if (fds[1].revents != 0) return false;
    }
}

// Stands in for the real setter and returns 0, so callers carry on as after a successful setting.
// Nanoseconds are padded to nine digits: 12 s and 5000000 ns print as 12.005000000.
int dryRunSetting(HeadlessLog &log, const timespec &ts) {
    char text[96];
    std::snprintf(text, sizeof text, "dry run: clock not set to %lld.%09ld", static_cast<long long>(ts.tv_sec),
                  static_cast<long>(ts.tv_nsec));
    log.notice(text);
    return 0;
}

}  // namespace

int runHeadless(const HeadlessOptions &options, const HeadlessServices &services) {
    StreamLog log(services.logFd, options.verbose);

    // Only the exact value "1" turns the dry run on; "true", "01" or an empty value leave it off.
    const bool dryRun = [] {
        const char *v = std::getenv("SYNCWRIGHT_DRY_RUN");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    // The setter keeps a reference to log, which is declared earlier and so outlives this clock.
    // The dry run acts through this object alone: a clock passed in services is used as it is.
    SystemHostClock systemClock(
        dryRun ? SystemHostClock::Setter([&log](const timespec &ts) { return dryRunSetting(log, ts); })
               : SystemHostClock::Setter(&SystemHostClock::setRealtime));
    SteadyPauseClock steadyPause;
    ProcessClockPrivilege processPrivilege;
    HostClock &hostClock = services.hostClock != nullptr ? *services.hostClock : systemClock;
    PauseClock &pauseClock = services.pauseClock != nullptr ? *services.pauseClock : steadyPause;
    ClockPrivilege &privilege = services.privilege != nullptr ? *services.privilege : processPrivilege;

    // Refused before anything is read: every write would replace what is
    // there, which must not be a device, a FIFO or another user's link.
    if (!options.metricsFile.empty()) {
        if (const std::string problem = metricsPathProblem(options.metricsFile); !problem.empty()) {
            log.error("--metrics-file " + options.metricsFile + ": refused: " + problem);
            return kHeadlessFailed;
        }
    }
    const std::optional<Settings> settings = usableSettings(options, log);
    if (!settings) return kHeadlessFailed;

    DaemonShared shared;
    setDeviceName(shared, settings->deviceName);
    // Widened before multiplying: the largest interval, 2147483647 s, makes 2147483647000 ms,
    // which 32 bits cannot hold.
    shared.pauseMs = uint64_t{settings->interval} * 1000;
    shared.useLocalTime = settings->useLocalTime ? 1 : 0;
    // Once this succeeds, every way out of the function has to close the board.
    const VelkStatus opened = VELK_open(&shared.board, shared.deviceName);
    if (opened != VELK_SUCCESS) {
        log.error("cannot open the board '" + settings->deviceName + "' (status " + std::to_string(opened) + ")");
        return kHeadlessFailed;
    }

    // The feed, the log of readings, the metrics file, and last the service
    // manager, told of a reading once the others have taken it.
    LogMessages messages(log);
    std::unique_ptr<ReadingSink> feed;
    // Only the stepping feed is handed the host clock and the privilege; the chrony feed gets
    // neither.
    if (options.feed == Feed::Chrony) feed = std::make_unique<ChronySockSink>(options.chronySocket, log);
    else feed = std::make_unique<StepClockSink>(shared, hostClock, privilege, messages);
    const SamplingPlan plan =
        options.feed == Feed::Chrony ? SamplingPlan::precise(options.samples) : SamplingPlan::stepping();
    ReadingLogSink readingLog(log);
    // The list holds bare pointers to locals of this function. They stay valid for the worker
    // because it is joined in the inner block below, before any of them is destroyed.
    std::vector<ReadingSink *> sinkList{feed.get(), &readingLog};
    std::optional<MetricsSink> metrics;
    if (!options.metricsFile.empty()) {
        // Built in place inside the optional, which is not assigned again, so the pointer added to
        // the list stays good.
        metrics.emplace(shared, options.metricsFile, failureReasons(plan.secondsWindow),
                        [&log](std::string_view text) { log.warning(text); });
        sinkList.push_back(&*metrics);
    }
    ServiceNotifier notifier;
    NotifierSink notifierSink(notifier);
    sinkList.push_back(&notifierSink);
    ReadingSinks sinks(std::move(sinkList));
    // The watchdog's keep-alives come from the worker's pause alone, so a
    // worker stuck in a board call lets the watchdog fire.
    KeepAlivePauseClock workerPause(pauseClock, keepAlivePeriod(notifier.keepAliveInterval()),
                                    [&notifier] { notifier.watchdogKeepAlive(); });

    log.info("board '" + settings->deviceName + "' open; a reading every " + std::to_string(settings->interval) +
             " s, " +
             (options.feed == Feed::Chrony ? "sent to chronyd at " + options.chronySocket + " (" +
                                                 std::to_string(options.samples) + " reads each)"
                                           : std::string(dryRun ? "stepping the host clock (dry run)"
                                                                : "stepping the host clock")) +
             (shared.useLocalTime != 0 ? "; the board keeps local time" : "") +
             (options.metricsFile.empty() ? "" : "; metrics in " + options.metricsFile));

    // Lets poll notice the worker's end just as it notices a stop.
    const int endedFd = eventfd(0, EFD_CLOEXEC);
    if (endedFd < 0) {
        log.error(std::string("cannot start: ") + std::strerror(errno));
        VELK_close(shared.board);
        return kHeadlessFailed;
    }
    // Set before the thread is made, so the worker cannot start with running still unset.
    shared.running.store(1);
    int result = kHeadlessStopped;
    {
        std::jthread worker([&](std::stop_token stop) {
            RunReadingLoop(shared, sinks, plan, hostClock, workerPause, stop, FirstReading::AtOnce);
            const uint64_t one = 1;
            // An eventfd takes writes of exactly eight bytes, hence the 64-bit one. This runs
            // after every return of the loop, a requested stop included; the descriptor is still
            // open then, as it is closed only after the join.
            [[maybe_unused]] const ssize_t n = write(endedFd, &one, sizeof one);
        });
        if (awaitStopOrEnd(services.stopFd, endedFd)) {
            notifier.stopping("stopping");
            log.info("stopping");
        } else {
            // No stop was asked for, so the loop returned by itself and the run counts as failed.
            log.error("the worker could not begin; stopping");
            result = kHeadlessFailed;
        }
        // Both signals are given before the closing brace, where the jthread's destructor waits
        // for the worker.
        shared.running.store(0);
        worker.request_stop();
        messages.release();
    }  // joined
    close(endedFd);
    // The worker has ended, so nothing else is using the privilege state or the board while they
    // are given up.
    releasePrivilege(shared, privilege);
    const VelkStatus closed = VELK_close(shared.board);
    shared.board = nullptr;
    // Only a warning: the result stays what the wait decided.
    if (closed != VELK_SUCCESS) log.warning("closing the board failed (status " + std::to_string(closed) + ")");
    log.info("stopped");
    return result;
}

int headlessMain(int argc, char **argv) {
    // Skips the program name and the word after it. With argc 3 one argument is left; with 2 or
    // fewer both ends of the range meet and the list is empty.
    const std::vector<std::string> args(argv + (argc > 2 ? 2 : argc), argv + argc);
    const ParsedHeadlessOptions parsed = parseHeadlessOptions(args);
    if (!parsed.options) {
        std::fprintf(stderr, "syncwright: %s\n%s", parsed.error.c_str(), headlessUsage());
        return kHeadlessUsage;
    }
    if (parsed.options->help) {
        std::fputs(headlessUsage(), stdout);
        return 0;
    }

    // Taken as a readable descriptor: blocked here, before any thread is
    // made, so every thread inherits the block.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Signals left unblocked would take their default action and end the process before the
    // descriptor could report them.
    const int stopFd = signalfd(-1, &signals, SFD_CLOEXEC);
    if (stopFd < 0) {
        std::fprintf(stderr, "syncwright: cannot wait for signals: %s\n", std::strerror(errno));
        return kHeadlessFailed;
    }
    HeadlessServices services;
    services.stopFd = stopFd;
    const int result = runHeadless(*parsed.options, services);
    close(stopFd);
    return result;
}

}  // namespace syncwright
