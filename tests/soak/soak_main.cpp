// velk_soak: the fault soak that scripts/soak runs. A warm-up stretch first,
// then the process's descriptors, threads and memory are taken, the soak runs
// for the time asked, and they are taken again: they must match, and no call
// may have hung and no emulator crashed. Exits 0 when all held, 1 when not,
// 2 on a bad command line, 3 when a call stayed stuck (see watchdog.h).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "process_figures.h"
#include "soak_phase.h"
#include "watchdog.h"

namespace {

using namespace velk::soak;

// Growth allowed between the figures taken after the warm-up and at the end.
// Descriptors and threads must match exactly; the allocator may keep a little
// more for itself, and resident memory moves with the pages it touched.
constexpr std::size_t kHeapSlackBytes = 64 * 1024;
constexpr std::size_t kRssSlackKiB = 4 * 1024;

const char kUsage[] =
    "Usage: velk_soak --emulator PROGRAM (--minutes N | --seconds N) [--seed N]\n"
    "Runs the library and Syncwright's worker against an emulated board that\n"
    "injects faults, drops connections and is killed and restarted; reports\n"
    "hangs, crashes, and descriptor, thread and memory figures at the start\n"
    "and the end, which must match.\n";

bool number(const char *text, unsigned long &value) {
    char *end = nullptr;
    value = std::strtoul(text, &end, 10);
    return text[0] >= '0' && text[0] <= '9' && *end == '\0';
}

void printTotals(FILE *out, const PhaseTotals &t) {
    std::fprintf(out, "  library calls %llu (opens %llu, failed opens %llu, closes %llu, refused closes %llu)\n",
                 static_cast<unsigned long long>(t.library.calls.load()),
                 static_cast<unsigned long long>(t.library.opens.load()),
                 static_cast<unsigned long long>(t.library.failedOpens.load()),
                 static_cast<unsigned long long>(t.library.closes.load()),
                 static_cast<unsigned long long>(t.library.refusedCloses.load()));
    std::fprintf(out, "  statuses:");
    for (std::size_t s = 0; s < t.library.byStatus.size(); ++s)
        if (const auto n = t.library.byStatus[s].load())
            std::fprintf(out, " %zu:%llu", s, static_cast<unsigned long long>(n));
    std::fprintf(out, "\n  faults and actions:");
    for (std::size_t a = 0; a < t.actions.size(); ++a)
        std::fprintf(out, " %s %llu%s", nameOf(static_cast<Action>(a)), static_cast<unsigned long long>(t.actions[a]),
                     a + 1 < t.actions.size() ? "," : "");
    std::fprintf(out, "\n  emulator starts %llu, crashes %llu, failed starts %llu; control commands unanswered %llu\n",
                 static_cast<unsigned long long>(t.emulatorStarts), static_cast<unsigned long long>(t.emulatorCrashes),
                 static_cast<unsigned long long>(t.failedStarts), static_cast<unsigned long long>(t.controlUnanswered));
    std::fprintf(out, "  worker starts %llu (open failed %llu), clock settings %llu, messages %llu\n",
                 static_cast<unsigned long long>(t.workerStarts), static_cast<unsigned long long>(t.workerOpenFailures),
                 static_cast<unsigned long long>(t.clockSettings), static_cast<unsigned long long>(t.workerMessages));
}

}  // namespace

int main(int argc, char **argv) {
    std::string emulator;
    unsigned long seconds = 0, seed = std::random_device{}();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long n = 0;
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (option == "--emulator" && value != nullptr) {
            emulator = value;
        } else if ((option == "--minutes" || option == "--seconds") && value != nullptr && number(value, n) && n > 0) {
            seconds = option == "--minutes" ? n * 60 : n;
        } else if (option == "--seed" && value != nullptr && number(value, n)) {
            seed = n;
        } else {
            std::fprintf(stderr, "velk_soak: bad argument '%s'\n%s", argv[i], kUsage);
            return 2;
        }
        ++i;
    }
    if (emulator.empty() || seconds == 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // The report goes to stderr; stdout takes the library's "Last error"
    // lines of the opens that fail while the board is away.
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        close(quiet);
    }

    Watchdog watchdog;
    const auto warmUp = std::chrono::seconds(std::clamp<unsigned long>(seconds / 10, 10, 30));
    std::fprintf(stderr, "soak: seed %lu; warm-up %lld s, then %lu s\n", seed, static_cast<long long>(warmUp.count()),
                 seconds);
    PhaseTotals warmUpTotals;
    if (!runPhase({emulator, warmUp, static_cast<uint32_t>(seed)}, watchdog, warmUpTotals)) return 1;
    const ProcessFigures start = measureProcess();
    std::fprintf(stderr, "soak: start: %s\n", describe(start).c_str());

    PhaseTotals totals;
    if (!runPhase({emulator, std::chrono::seconds(seconds), static_cast<uint32_t>(seed + 1000)}, watchdog, totals))
        return 1;
    const ProcessFigures end = measureProcess();
    std::fprintf(stderr, "soak: end:   %s\n", describe(end).c_str());
    printTotals(stderr, totals);

    bool ok = true;
    auto verdict = [&](bool held, const char *what) {
        if (!held) {
            ok = false;
            std::fprintf(stderr, "soak: FAILED: %s\n", what);
        }
    };
    verdict(end.descriptors == start.descriptors, "descriptors at the end differ from the start");
    verdict(end.threads == start.threads, "threads at the end differ from the start");
    verdict(end.heapInUse <= start.heapInUse + kHeapSlackBytes, "heap in use grew by more than 64 KiB");
    verdict(end.rssKiB <= start.rssKiB + kRssSlackKiB, "resident memory grew by more than 4 MiB");
    verdict(watchdog.hangs() == 0, "calls did not return within their bounds");
    verdict(warmUpTotals.emulatorCrashes + totals.emulatorCrashes == 0, "the emulator crashed");
    verdict(totals.failedStarts == 0, "the emulator failed to start");
    std::fprintf(stderr, "soak: %s (hangs %d)\n", ok ? "passed" : "FAILED", watchdog.hangs());
    return ok ? 0 : 1;
}
