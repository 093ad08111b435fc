// The notifier against a notification socket of the test's own: a datagram
// socket that receives what a service manager would, with the sender's
// credentials as the manager checks them.
#include "service_notifier.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "emulator_fixture.h"
#include "notify_socket.h"

namespace syncwright {
namespace {

using namespace std::chrono_literals;
using testing::NotifySocket;

// Clears the watchdog variables around each test.
class WatchdogEnvironment : public ::testing::Test {
protected:
    // Clearing before as well as after each test matters when the test program itself runs under a
    // service manager, whose variables it would inherit.
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        unsetenv("WATCHDOG_USEC");
        unsetenv("WATCHDOG_PID");
        unsetenv("NOTIFY_SOCKET");
    }
};

// The parameter goes straight to NotifySocket: true binds a name in the abstract namespace, false
// a path in a temporary directory.
class NotifierOverSocket : public WatchdogEnvironment, public ::testing::WithParamInterface<bool> {};

TEST_P(NotifierOverSocket, SendsReadyStatusKeepAliveAndStoppingFromThisProcess) {
    // The socket comes before the notifier because its constructor sets NOTIFY_SOCKET, which has
    // to be in place when the notifier looks for it.
    NotifySocket manager(GetParam());
    setenv("WATCHDOG_USEC", "20000000", 1);
    ServiceNotifier notifier;
    ASSERT_TRUE(notifier.enabled());

    // All four messages are sent before any is read. The socket queues them in order, so the loop
    // below can compare them one by one. A positive result means sent; the tests further down
    // expect 0 for nothing to send and a negative value for a failure.
    EXPECT_GT(notifier.ready("offset +0.250000 s, delay 4 us"), 0);
    EXPECT_GT(notifier.status("offset +0.250012 s, delay 3 us"), 0);
    EXPECT_GT(notifier.watchdogKeepAlive(), 0);
    EXPECT_GT(notifier.stopping("stopping"), 0);

    const char *expected[] = {
        "READY=1\nSTATUS=offset +0.250000 s, delay 4 us",
        "STATUS=offset +0.250012 s, delay 3 us",
        "WATCHDOG=1",
        "STOPPING=1\nSTATUS=stopping",
    };
    for (const char *text : expected) {
        const auto datagram = manager.receive();
        // The assertion has to end the test here, since the lines after it dereference the
        // optional.
        ASSERT_TRUE(datagram) << "nothing arrived where " << text << " was expected";
        EXPECT_EQ(datagram->text, text);
        // The manager accepts only what the service's main process sends.
        EXPECT_EQ(datagram->senderPid, getpid());
    }
}

INSTANTIATE_TEST_SUITE_P(PathAndAbstract, NotifierOverSocket, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Abstract" : "Path"; });

TEST_F(WatchdogEnvironment, OutsideAServiceManagerNothingIsSent) {
    NotifySocket manager(false);
    unsetenv("NOTIFY_SOCKET");  // the socket is still there, just not named
    // A valid timeout is set on purpose: without a socket to notify, the notifier must still
    // report a timeout of 0.
    setenv("WATCHDOG_USEC", "20000000", 1);
    ServiceNotifier notifier;

    EXPECT_FALSE(notifier.enabled());
    EXPECT_EQ(notifier.watchdogTimeout().count(), 0);
    EXPECT_EQ(notifier.ready("ready"), 0);
    EXPECT_EQ(notifier.status("status"), 0);
    EXPECT_EQ(notifier.watchdogKeepAlive(), 0);
    EXPECT_EQ(notifier.stopping(), 0);
    // Nothing is expected, so the whole wait is spent on every passing run; hence 50 ms and not
    // the default 2 s.
    EXPECT_FALSE(manager.receive(50ms));
}

TEST_F(WatchdogEnvironment, AStatusTextCannotAddAnAssignment) {
    NotifySocket manager(false);
    ServiceNotifier notifier;
    // Assignments in a notification are separated by newlines, so a raw one would let the status
    // text start the watchdog or name another main process. The newline, the carriage return and
    // the NUL must each come out as one space. The NUL is appended separately because building a
    // string from a literal stops at the first one.
    std::string text = "board error\nWATCHDOG=trigger\rREADY=1";
    text += '\0';
    text += "MAINPID=1";
    notifier.status(text);
    const auto datagram = manager.receive();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->text, "STATUS=board error WATCHDOG=trigger READY=1 MAINPID=1");
}

TEST_F(WatchdogEnvironment, WithoutAWatchdogNoKeepAliveIsSent) {
    NotifySocket manager(false);
    ServiceNotifier notifier;
    // Here the socket is named but WATCHDOG_USEC is unset, the reverse of the test without a
    // manager.
    EXPECT_EQ(notifier.keepAliveInterval().count(), 0);
    EXPECT_EQ(notifier.watchdogKeepAlive(), 0);
    EXPECT_FALSE(manager.receive(50ms));
}

TEST_F(WatchdogEnvironment, AMissingSocketIsAnErrorNotACrash) {
    setenv("NOTIFY_SOCKET", "/nonexistent/velk-notify", 1);
    ServiceNotifier notifier;
    EXPECT_LT(notifier.ready("ready"), 0);
    EXPECT_LT(notifier.status("status"), 0);
}

struct WatchdogCase {
    const char *name;
    const char *usec;              // null: unset
    std::optional<int> pidOffset;  // WATCHDOG_PID = our pid + this; unset when absent
    std::chrono::microseconds timeout;
};

// Test names show the case's name, not its bytes.
void PrintTo(const WatchdogCase &c, std::ostream *out) { *out << c.name; }

class WatchdogSettings : public WatchdogEnvironment, public ::testing::WithParamInterface<WatchdogCase> {};

TEST_P(WatchdogSettings, TimeoutAndKeepAliveAtHalfOfIt) {
    const WatchdogCase &c = GetParam();
    NotifySocket manager(false);
    if (c.usec != nullptr) setenv("WATCHDOG_USEC", c.usec, 1);
    // An offset of 0 names this process and 1 names a different one, for which the timeout must
    // not apply.
    if (c.pidOffset) setenv("WATCHDOG_PID", std::to_string(getpid() + *c.pidOffset).c_str(), 1);

    ServiceNotifier notifier;
    EXPECT_EQ(notifier.watchdogTimeout(), c.timeout);
    // Half the timeout leaves room for a late keep-alive: 20000000 µs is 20 s, so one is due every
    // 10 s. For the unusable settings both values are 0.
    EXPECT_EQ(notifier.keepAliveInterval(), c.timeout / 2);
}

INSTANTIATE_TEST_SUITE_P(Environment, WatchdogSettings,
                         ::testing::Values(WatchdogCase{"Unset", nullptr, std::nullopt, 0us},
                                           WatchdogCase{"ForAnyPid", "20000000", std::nullopt, 20s},
                                           WatchdogCase{"ForThisPid", "30000000", 0, 30s},
                                           WatchdogCase{"ForAnotherPid", "20000000", 1, 0us},
                                           WatchdogCase{"NotANumber", "twenty", std::nullopt, 0us},
                                           WatchdogCase{"Zero", "0", std::nullopt, 0us}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace syncwright
