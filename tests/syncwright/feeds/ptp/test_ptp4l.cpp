/*
 * Runs a ptp4l as a child process and reads its settings back by running pmc against its socket.
 * The constructor only writes the configuration; start() launches the program and waits for the
 * socket, which pmc() and settings() then need. settings() passes pmc's text to parsePmcSettings,
 * and stop() ends the child. The directory given to the constructor is shared by the
 * configuration, the log and pmc's own sockets.
 */
#include "test_ptp4l.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace syncwright::testing {
namespace {

using namespace std::chrono_literals;

bool isSocket(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

// PATH comes first; the sbin directories follow because an ordinary user's PATH often leaves them
// out.
std::string linuxptpProgram(const std::string &name) {
    const std::string found = velk::testing::findProgram(name);
    if (!found.empty()) return found;
    for (const char *dir : {"/usr/sbin", "/sbin"}) {
        const std::string candidate = std::string(dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::optional<GrandmasterSettings> parsePmcSettings(const std::string &output) {
    std::map<std::string, long> fields;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name, value;
        // Lines with fewer than two words are passed over, and words after the second are ignored.
        if (!(words >> name >> value)) continue;
        try {
            // Base 0 takes the prefix into account: "0x23" gives 35 and "37" gives 37. A value
            // that is no number throws and leaves its field out.
            fields[name] = std::stol(value, nullptr, 0);
        } catch (...) {}
    }
    const char *names[] = {"clockClass",
                           "clockAccuracy",
                           "offsetScaledLogVariance",
                           "currentUtcOffset",
                           "leap61",
                           "leap59",
                           "currentUtcOffsetValid",
                           "ptpTimescale",
                           "timeTraceable",
                           "frequencyTraceable",
                           "timeSource"};
    // Checked before the reads below, since operator[] on a missing name would insert a zero and
    // pass it off as an answer.
    for (const char *n : names)
        if (!fields.count(n)) return std::nullopt;
    GrandmasterSettings s;
    s.clockClass = static_cast<uint8_t>(fields["clockClass"]);
    s.clockAccuracy = static_cast<uint8_t>(fields["clockAccuracy"]);
    s.offsetScaledLogVariance = static_cast<uint16_t>(fields["offsetScaledLogVariance"]);
    s.currentUtcOffset = static_cast<int16_t>(fields["currentUtcOffset"]);
    s.leap61 = fields["leap61"] != 0;
    s.leap59 = fields["leap59"] != 0;
    s.currentUtcOffsetValid = fields["currentUtcOffsetValid"] != 0;
    s.ptpTimescale = fields["ptpTimescale"] != 0;
    s.timeTraceable = fields["timeTraceable"] != 0;
    s.frequencyTraceable = fields["frequencyTraceable"] != 0;
    s.timeSource = static_cast<uint8_t>(fields["timeSource"]);
    return s;
}

TestPtp4l::TestPtp4l(std::string dir, std::string socketPath) : dir_(std::move(dir)), socket_(std::move(socketPath)) {
    // The temporary stream closes at the end of the statement, so the file is complete before
    // start() can use it.
    std::ofstream(dir_ + "/ptp4l.cfg") << "[global]\n"
                                       << "uds_address " << socket_ << "\n"
                                       << "network_transport L2\n"
                                       << "free_running 1\n";
}

bool TestPtp4l::start() {
    std::vector<std::string> argv = {linuxptpProgram("ptp4l"), "-f", dir_ + "/ptp4l.cfg", "-i", "lo", "-S", "-m", "-q"};
    // Only root has capabilities to shed here; setpriv drops them and then runs the command after
    // "--".
    if (geteuid() == 0) argv.insert(argv.begin(), {"/usr/bin/setpriv", "--inh-caps=-all", "--bounding-set=-all", "--"});
    process_ = std::make_unique<velk::testing::ChildProcess>(argv, dir_ + "/ptp4l.log");
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (isSocket(socket_)) return true;
        // No socket will come from a child that has ended, so the wait stops early.
        if (process_->poll()) break;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

void TestPtp4l::stop() {
    // Does nothing when no child was started; the reset makes running() false.
    if (process_) process_->stop();
    process_.reset();
}

std::string TestPtp4l::pmc(const std::string &command) {
    // Each run gets its own socket path, pmc.1, pmc.2 and so on, so none meets one left by an
    // earlier run.
    const std::string own = dir_ + "/pmc." + std::to_string(++pmcRuns_);
    return velk::testing::runProgram({linuxptpProgram("pmc"), "-u", "-b", "0", "-s", socket_, "-i", own, command}, dir_,
                                     {}, 10s)
        .output;
}

std::optional<GrandmasterSettings> TestPtp4l::settings() {
    return parsePmcSettings(pmc("GET GRANDMASTER_SETTINGS_NP"));
}

std::string TestPtp4l::log() const { return velk::testing::readFile(dir_ + "/ptp4l.log").value_or(""); }

}  // namespace syncwright::testing
