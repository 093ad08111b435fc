/*
 * Takes a snapshot of the process by counting directory entries under /proc/self, reading its
 * status text and asking the allocator, and turns such a snapshot into one line for the report.
 */
#include "process_figures.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <malloc.h>

namespace velk::soak {
namespace {

std::size_t entriesIn(const char *dir) {
    std::size_t n = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) ++n;
    return n;
}

// Finds the line that starts with "VmRSS:" and parses what follows: for "VmRSS:    5120 kB" stoul
// skips the blanks, stops at the unit and gives 5120. Without such a line the result is 0.
std::size_t rssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
    return 0;
}

}  // namespace

ProcessFigures measureProcess() {
    ProcessFigures f;
    // The directory stream that lists the descriptors is one of them.
    f.descriptors = entriesIn("/proc/self/fd") - 1;
    f.threads = entriesIn("/proc/self/task");
    f.rssKiB = rssKiB();
    f.heapInUse = mallinfo2().uordblks;
    return f;
}

std::string describe(const ProcessFigures &f) {
    std::ostringstream s;
    s << "descriptors " << f.descriptors << ", threads " << f.threads << ", RSS " << f.rssKiB << " KiB, heap in use "
      << f.heapInUse << " bytes";
    return s.str();
}

}  // namespace velk::soak
