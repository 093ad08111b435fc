// The hand-off of the worker's messages to the window's thread, and the
// small pieces of the shared state.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "daemon_shared.h"
#include "fakes.h"
#include "worker_messages.h"

namespace {

using namespace syncwright;
using namespace syncwright::testing;

// Plays the window: waits for the notification, as a posted event would
// arrive, and reads what is pending.
class Window {
public:
    // The callback uses members declared further down, so it must not run before the whole Window
    // is constructed.
    MessageHandOff handOff{[this] {
        std::lock_guard guard(mutex_);
        ++notified_;
        cv_.notify_all();
    }};

    // n counts notifications since the Window was made, not since the last call, so a second
    // message is awaited with 2. One that arrived before the wait began is not lost.
    std::optional<MessageHandOff::Pending> awaitMessage(int n) {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, kPatience, [&] { return notified_ >= n; })) return std::nullopt;
        // pending() is called with mutex_ held. The hand-off must therefore not hold a lock that
        // pending() needs while it runs the callback, or the two threads could block each other.
        return handOff.pending();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int notified_ = 0;
};

TEST(MessageHandOff, ShowWaitsUntilTheWindowDismissesThatMessage) {
    Window window;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        window.handOff.show("SetSystemTime Failed, error: 1");
        returned = true;
    });
    const auto pending = window.awaitMessage(1);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->text, "SetSystemTime Failed, error: 1");

    // Dismissal goes by serial, so closing a box for another message must not end the wait for
    // this one.
    window.handOff.dismiss(pending->serial + 1);  // a stale box closing: ignored
    EXPECT_TRUE(window.handOff.pending());
    EXPECT_FALSE(returned);

    window.handOff.dismiss(pending->serial);
    // Returns only if the dismissal let show() go.
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(window.handOff.pending());
}

TEST(MessageHandOff, ReleaseLetsAWaitingShowGoAndLaterOnesPassUntilRearmed) {
    Window window;
    std::thread worker([&] { window.handOff.show("first"); });
    ASSERT_TRUE(window.awaitMessage(1));
    window.handOff.release();
    worker.join();
    EXPECT_FALSE(window.handOff.pending());

    // Called on the test's own thread, where nobody could dismiss it: if it waited, the test would
    // hang.
    window.handOff.show("while released");  // returns at once, shows nothing
    EXPECT_FALSE(window.handOff.pending());

    window.handOff.rearm();
    std::thread next([&] { window.handOff.show("after rearm"); });
    // Expecting exactly the second notification relies on the show made while released not having
    // sent one.
    const auto pending = window.awaitMessage(2);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->text, "after rearm");
    window.handOff.dismiss(pending->serial);
    next.join();
}

TEST(DaemonShared, DeviceNameTakesAtMostThirtyOneCharactersAndNoNul) {
    DaemonShared shared;
    EXPECT_TRUE(setDeviceName(shared, std::string(31, 'v')));
    EXPECT_EQ(std::string(shared.deviceName), std::string(31, 'v'));

    // The name with a NUL is built with its length, 4 + 1 + 4 = 9, because a plain literal would
    // end at the NUL and be accepted as velk.
    const struct {
        const char *why;
        std::string name;
    } refused[] = {{"32 characters", std::string(32, 'w')}, {"a NUL", std::string("velk\0pci0", 9)}};
    for (const auto &r : refused) {
        SCOPED_TRACE(r.why);
        EXPECT_FALSE(setDeviceName(shared, r.name));
        EXPECT_EQ(std::string(shared.deviceName), std::string(31, 'v')) << "left as it was";
    }
    // A shorter name over a longer one: none of the 31 old characters may show behind it.
    EXPECT_TRUE(setDeviceName(shared, "velkpci0"));
    EXPECT_EQ(std::string(shared.deviceName), "velkpci0");
}

TEST(DaemonShared, ReleasingThePrivilegeClearsThroughTheTokenAndFreesIt) {
    DaemonShared shared;
    FakePrivilege privilege;
    EXPECT_EQ(releasePrivilege(shared, privilege), 0);
    EXPECT_EQ(privilege.clearCalls(), 0) << "no token, nothing to clear";

    shared.privilegeToken.reset(cap_init());
    // Kept for its address only; the state it points to is freed by the release below.
    const cap_t token = shared.privilegeToken.get();
    EXPECT_EQ(releasePrivilege(shared, privilege), 0);
    EXPECT_EQ(privilege.clearCalls(), 1);
    EXPECT_EQ(privilege.lastCleared(), token);
    EXPECT_FALSE(shared.privilegeToken);
}

TEST(CapToken, OwnsOneStateThroughMovesAndReplacement) {
    CapToken a(cap_init());
    const cap_t first = a.get();
    CapToken b(std::move(a));
    // A moved-from token is empty, so its destructor does not free the state that b now owns.
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), first);
    b.reset(b.get());  // the same state again: kept, not freed
    EXPECT_EQ(b.get(), first);
    b = CapToken(cap_init());  // the first is freed here (the sanitizer build sees a leak or a double free)
    EXPECT_NE(b.get(), nullptr);
}

}  // namespace
