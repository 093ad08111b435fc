// A real ptp4l of a test's own, from linuxptp: its management socket in the
// test's directory, and no PTP port it can open (it runs with every
// capability dropped and a raw Ethernet transport, so it can neither reach
// a network nor set a clock). What it holds is read back with the real pmc.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "child_process.h"
#include "ptp_management.h"

namespace syncwright::testing {

// ptp4l or pmc on PATH or in /usr/sbin; empty when not installed.
std::string linuxptpProgram(const std::string &name);

// The settings in pmc's answer to GET GRANDMASTER_SETTINGS_NP (its
// "name value" lines), or nullopt when a field is missing.
std::optional<GrandmasterSettings> parsePmcSettings(const std::string &output);

class TestPtp4l {
public:
    // ptp4l's socket is `socketPath`; its configuration and log go in `dir`.
    TestPtp4l(std::string dir, std::string socketPath);

    // Starts ptp4l and waits up to 5 s for its socket; false if it did not come.
    bool start();
    // SIGTERM, as a restart would; its socket goes with it.
    void stop();
    bool running() const { return process_ != nullptr; }

    // GET GRANDMASTER_SETTINGS_NP through pmc -u; nullopt without an answer.
    std::optional<GrandmasterSettings> settings();
    // pmc's whole output for `command` (a management command line).
    std::string pmc(const std::string &command);
    std::string log() const;

private:
    std::string dir_;
    std::string socket_;
    std::unique_ptr<velk::testing::ChildProcess> process_;
    int pmcRuns_ = 0;
};

}  // namespace syncwright::testing
