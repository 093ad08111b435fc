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
#include <vector>

#include "clock_sync_controller.h"
#include "clock_sync_worker.h"
#include "daemon_shared.h"
#include "dry_run.h"
#include "feed_choice.h"
#include "journal_log.h"
#include "keep_alive_pause.h"
#include "printable_text.h"
#include "settings_file.h"
#include "time_error_bound.h"

namespace syncwright {

std::optional<Settings> usableSettings(const HeadlessOptions &options, Log &log) {
    const LoadedSettings loaded = loadSettings(options.configPath);
    switch (loaded.source) {
    case SettingsSource::Defaults:
        // As the window does, a missing or refused daemon.ini in the current
        // directory means the defaults (a refusal said aloud); a file named
        // on the command line must be there and be read.
        if (options.configNamed) {
            log.error(options.configPath + (loaded.refusal != 0
                                                ? ": refused: " + loaded.problem
                                                : ": no settings file can be read there (" + loaded.problem + ")"));
            return std::nullopt;
        }
        if (loaded.refusal != 0) {
            log.warning(options.configPath + ": refused: " + loaded.problem + "; the default settings are used");
        }
        break;
    case SettingsSource::Partial:
        log.error(options.configPath + ": not a complete settings file (device name, interval, flag)");
        return std::nullopt;
    case SettingsSource::File: break;
    }
    const Settings &s = loaded.settings;
    if (s.interval < ClockSyncController::kMinIntervalSeconds ||
        s.interval > ClockSyncController::kMaxIntervalSeconds) {
        log.error(options.configPath + ": the interval must be 1 to 2147483647 seconds, not " +
                  std::to_string(static_cast<int32_t>(s.interval)));
        return std::nullopt;
    }
    if (!fitsDeviceName(s.deviceName)) {
        log.error(options.configPath + ": the device name '" + s.deviceName + "' is longer than 31 characters");
        return std::nullopt;
    }
    return s;
}

namespace {

// Blocks until `stopFd` or `endedFd` is readable; true for stopFd.
bool awaitStopOrEnd(int stopFd, int endedFd) {
    pollfd fds[2] = {{stopFd, POLLIN, 0}, {endedFd, POLLIN, 0}};
    for (;;) {
        const int n = poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return true;  // cannot wait: stop rather than spin
        if (fds[0].revents != 0) return true;
        if (fds[1].revents != 0) return false;
    }
}

// The clocks and the privilege of a run: the services' own, or the real ones.
struct RunClocks {
    RunClocks(const HeadlessServices &services, bool dryRun, Log &log)
        : system(clockSetter(dryRun, log)),
          host(services.hostClock != nullptr ? *services.hostClock : system),
          pause(services.pauseClock != nullptr ? *services.pauseClock : steady),
          privilege(services.privilege != nullptr ? *services.privilege : process) {}

    SystemHostClock system;
    SteadyPauseClock steady;
    ProcessClockPrivilege process;
    HostClock &host;
    PauseClock &pause;
    ClockPrivilege &privilege;
};

// "; holdover for up to 600 s", and what bounds it: "; holdover until the
// error bound (tcxo) passes 5.0 us, for up to 604800 s".
std::string holdoverText(const FeedChoice &choice) {
    if (choice.holdover.count() <= 0) return "";
    const std::string limit = "for up to " + std::to_string(choice.holdover.count()) + " s";
    if (choice.oscillator == nullptr) return "; holdover " + limit;
    const char *name = choice.oscillator->name;
    const std::string by = " (" + (name != nullptr && name[0] != '\0' ? printable(name) : "measured") + ")";
    if (!choice.maxError) return "; holdover " + limit + ", error bound" + by;
    return "; holdover until the error bound" + by + " passes " + describeBound(TimeErrorBound::of(*choice.maxError)) +
           ", " + limit;
}

std::string startLine(const Settings &settings, const FeedChoice &choice, const RunFeeds &feeds, bool dryRun) {
    return "board '" + settings.deviceName + "' open; a reading every " + std::to_string(settings.interval) + " s, " +
           feeds.description(dryRun) + (settings.useLocalTime ? "; the board keeps local time" : "") +
           holdoverText(choice) + (choice.metricsFile.empty() ? "" : "; metrics in " + choice.metricsFile) +
           feeds.besideDescription();
}

// The worker's end as a readable descriptor, waited on beside stopFd.
class EndedSignal {
public:
    EndedSignal() : fd_(eventfd(0, EFD_CLOEXEC)), error_(fd_ < 0 ? errno : 0) {}
    ~EndedSignal() {
        if (fd_ >= 0) close(fd_);
    }
    EndedSignal(const EndedSignal &) = delete;
    EndedSignal &operator=(const EndedSignal &) = delete;

    int fd() const { return fd_; }
    // Why there is no descriptor; 0 when there is one.
    int error() const { return error_; }
    void raise() const {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
    }

private:
    int fd_;
    int error_;
};

// Runs the worker until stopFd says stop (kHeadlessStopped) or the worker
// ends by itself because its feeds could not begin (kHeadlessFailed).
int runUntilStopped(ClockSyncController &controller, ServiceNotifier &notifier, const EndedSignal &ended, int stopFd,
                    Log &log) {
    if (ended.fd() < 0) {
        log.error(std::string("cannot start: ") + std::strerror(ended.error()));
        return kHeadlessFailed;
    }
    if (controller.run() != StartResult::Started) {
        log.error("cannot start: no thread for the worker");
        return kHeadlessFailed;
    }
    int result = kHeadlessStopped;
    if (awaitStopOrEnd(stopFd, ended.fd())) {
        notifier.stopping("stopping");
        log.info("stopping");
    } else {
        log.error("the worker could not begin; stopping");
        result = kHeadlessFailed;
    }
    controller.stop();
    return result;
}

}  // namespace

int runHeadless(const HeadlessOptions &options, const HeadlessServices &services) {
    StreamLog log(services.logFd, options.verbose);
    // Refused before anything is read.
    if (const std::string refusal = startRefusal(options.choice); !refusal.empty()) {
        log.error(refusal);
        return kHeadlessFailed;
    }
    const std::optional<Settings> settings = usableSettings(options, log);
    if (!settings) return kHeadlessFailed;

    const bool dryRun = dryRunRequested();
    RunClocks clocks(services, dryRun, log);
    DaemonShared shared;
    shared.useLocalTime = settings->useLocalTime ? 1 : 0;
    LogMessages messages(log);
    RunFeeds feeds(options.choice, FeedServices{shared, clocks.host, clocks.privilege, messages, log,
                                                [&log](std::string_view text) { log.warning(text); }});
    ServiceNotifier &notifier = feeds.serviceManager();
    // The watchdog's keep-alives come from the worker's pause alone, so a
    // worker stuck in a board call lets the watchdog fire; the waits for a
    // board that went away are pauses too.
    KeepAlivePauseClock workerPause(clocks.pause, keepAlivePeriod(notifier.keepAliveInterval()),
                                    [&notifier] { notifier.watchdogKeepAlive(); });
    EndedSignal ended;
    ClockSyncController controller(shared, WorkerServices{clocks.host, clocks.privilege, messages, workerPause},
                                   feeds.sink(), feeds.plan(),
                                   WorkerPolicy{FirstReading::AtOnce, log, [&ended] { ended.raise(); }});
    if (controller.open(settings->deviceName, settings->interval)) {
        log.error("cannot open the board '" + settings->deviceName + "' (status " +
                  std::to_string(controller.lastOpenStatus()) + ")");
        return kHeadlessFailed;
    }
    log.info(startLine(*settings, options.choice, feeds, dryRun));
    const int result = runUntilStopped(controller, notifier, ended, services.stopFd, log);
    // Clears the clock privilege again (stepping feed) and closes the board.
    if (const VelkStatus closed = controller.shutdown(); closed != VELK_SUCCESS)
        log.warning("closing the board failed (status " + std::to_string(closed) + ")");
    log.info("stopped");
    return result;
}

int headlessMain(int argc, char **argv) {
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
    if (const std::string refusal = ptp4lSocketRefusal(*parsed.options); !refusal.empty()) {
        std::fprintf(stderr, "syncwright: %s\n", refusal.c_str());
        return kHeadlessUsage;
    }

    // Taken as a readable descriptor: blocked here, before any thread is
    // made, so every thread inherits the block.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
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
