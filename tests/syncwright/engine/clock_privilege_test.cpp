// The real libcap privilege steps on this process, each run on a thread of
// its own: capability sets belong to threads, so nothing here changes the
// test's main thread, and every thread puts back what it found anyway.
#include <cerrno>
#include <thread>

#include <gtest/gtest.h>
#include <sys/capability.h>

#include "clock_privilege.h"
#include "daemon_shared.h"

namespace {

using namespace syncwright;

// The flag of `cap` in `set` of the calling thread.
bool threadHas(cap_value_t cap, cap_flag_t set) {
    cap_t now = cap_get_proc();
    cap_flag_value_t value = CAP_CLEAR;
    cap_get_flag(now, cap, set, &value);
    cap_free(now);
    return value == CAP_SET;
}

bool effectiveSetEmpty() {
    cap_t now = cap_get_proc();
    bool empty = true;
    for (cap_value_t cap = 0; cap_valid(cap); ++cap) {
        cap_flag_value_t value = CAP_CLEAR;
        if (cap_get_flag(now, cap, CAP_EFFECTIVE, &value) == 0 && value == CAP_SET) empty = false;
    }
    cap_free(now);
    return empty;
}

// Runs `body` on a new thread and, unless told it gives capabilities up
// for good, puts the thread's capability sets back afterwards.
enum class Restore { Yes, No };

template <typename Body>
void onOwnThread(Body body, Restore restore = Restore::Yes) {
    std::thread([&] {
        cap_t saved = cap_get_proc();
        ASSERT_NE(saved, nullptr);
        body();
        if (restore == Restore::Yes) {
            EXPECT_EQ(cap_set_proc(saved), 0) << "capabilities not put back";
        }
        cap_free(saved);
    }).join();
}

TEST(ProcessClockPrivilege, TheThreeStepsRaiseTheClockCapabilityAndTheEndClearsTheEffectiveSet) {
    onOwnThread([] {
        if (!threadHas(CAP_SYS_TIME, CAP_PERMITTED)) {
            GTEST_SKIP() << "CAP_SYS_TIME is not permitted here";
        }
        ProcessClockPrivilege privilege;
        cap_value_t value = -1;
        ASSERT_TRUE(privilege.lookUp(value));
        EXPECT_EQ(value, CAP_SYS_TIME);

        // Start from an effective set without it, so the raise is seen.
        cap_t lowered = cap_get_proc();
        cap_clear_flag(lowered, CAP_EFFECTIVE);
        ASSERT_EQ(cap_set_proc(lowered), 0);
        cap_free(lowered);
        ASSERT_FALSE(threadHas(CAP_SYS_TIME, CAP_EFFECTIVE));

        DaemonShared shared;
        shared.privilegeToken.reset(privilege.takeProcessState());
        ASSERT_TRUE(shared.privilegeToken);
        ASSERT_TRUE(privilege.raise(shared.privilegeToken.get(), value));
        EXPECT_TRUE(threadHas(CAP_SYS_TIME, CAP_EFFECTIVE));

        EXPECT_EQ(releasePrivilege(shared, privilege), 0);
        EXPECT_FALSE(shared.privilegeToken);
        EXPECT_TRUE(effectiveSetEmpty());
        EXPECT_TRUE(threadHas(CAP_SYS_TIME, CAP_PERMITTED)) << "only the effective set is cleared";
    });
}

TEST(ProcessClockPrivilege, WithoutTheCapabilityPermittedTheRaiseSucceedsWithoutGrantingIt) {
    onOwnThread(
        [] {
            // Give the capability up for good on this thread (it ends with the test).
            cap_t without = cap_get_proc();
            const cap_value_t clockCap = CAP_SYS_TIME;
            cap_set_flag(without, CAP_EFFECTIVE, 1, &clockCap, CAP_CLEAR);
            cap_set_flag(without, CAP_PERMITTED, 1, &clockCap, CAP_CLEAR);
            cap_set_flag(without, CAP_INHERITABLE, 1, &clockCap, CAP_CLEAR);
            ASSERT_EQ(cap_set_proc(without), 0);
            cap_free(without);

            ProcessClockPrivilege privilege;
            cap_value_t value = -1;
            ASSERT_TRUE(privilege.lookUp(value));
            CapToken token(privilege.takeProcessState());
            ASSERT_TRUE(token);
            EXPECT_TRUE(privilege.raise(token.get(), value));
            EXPECT_FALSE(threadHas(CAP_SYS_TIME, CAP_EFFECTIVE));
        },
        Restore::No);
}

TEST(ProcessClockPrivilege, AMissingStateIsAnErrorNotACrash) {
    ProcessClockPrivilege privilege;
    EXPECT_FALSE(privilege.raise(nullptr, CAP_SYS_TIME));
    EXPECT_EQ(privilege.clearEffective(nullptr), EINVAL);
}

}  // namespace
