// A headless run on its own thread against the in-process emulated board:
// the test stops it through an eventfd and reads its log lines from a
// memory file. The host clock reads as the board's clock, so a board at a
// set offset measures exactly that offset.
#pragma once

#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "board_reading.h"
#include "board_time.h"
#include "emulator_fixture.h"
#include "fakes.h"
#include "headless.h"

namespace syncwright::testing {

class HeadlessRunFixture : public ::testing::Test {
protected:
    void SetUp() override {
        stopFd = eventfd(0, EFD_CLOEXEC);
        logFd = memfd_create("headless-log", MFD_CLOEXEC);
        ASSERT_GE(stopFd, 0);
        ASSERT_GE(logFd, 0);
        host.setRealtime(timespecOf(Instant(emulator.clock().now().time_since_epoch())));
    }
    void TearDown() override {
        if (runner.joinable()) stop();
        close(stopFd);
        close(logFd);
    }

    // The fakes, the stop descriptor and the log; `pause` null: the
    // steady clock.
    HeadlessServices services(PauseClock *pause) {
        HeadlessServices s;
        s.hostClock = &host;
        s.pauseClock = pause;
        s.privilege = &privilege;
        s.stopFd = stopFd;
        s.logFd = logFd;
        return s;
    }
    void start(const HeadlessOptions &o, const HeadlessServices &s) {
        runner = std::thread([this, o, s] { result = runHeadless(o, s); });
    }
    int stop() {
        const uint64_t one = 1;
        EXPECT_EQ(write(stopFd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
        runner.join();
        return result.value_or(-1);
    }
    // A run that ends by itself.
    int runToEnd(const HeadlessOptions &o, const HeadlessServices &s) {
        start(o, s);
        runner.join();
        return result.value_or(-1);
    }
    // Every line logged so far.
    std::string log() const {
        struct stat st {};
        if (fstat(logFd, &st) != 0) return {};
        std::string text(static_cast<std::size_t>(st.st_size), '\0');
        const ssize_t n = pread(logFd, text.data(), text.size(), 0);
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return text;
    }

    velk::testing::EmulatorFixture emulator;
    velk::testing::TempDir work;
    FakeHostClock host;
    FakePrivilege privilege;
    int stopFd = -1;
    int logFd = -1;
    std::thread runner;
    std::optional<int> result;
};

}  // namespace syncwright::testing
