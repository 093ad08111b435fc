// velk-emulator out of file descriptors: clients beyond what it can accept
// wait in the queue while it stays idle (no accept loop spinning on the
// failure), and each is served as soon as a connection ends and frees one.
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include "emulator_fixture.h"
#include "emulator_process.h"
#include "velk_protocol.h"
#include "wire_client.h"

namespace {

using namespace velk::emutest;
using namespace std::chrono_literals;
using velk::testing::EmulatorProcess;
using velk::testing::TempDir;
namespace proto = velk::protocol;

bool answered(const WireClient &client) {
    pollfd p{client.fd(), POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

TEST(DescriptorLimit, ClientsBeyondTheLimitWaitWithoutSpinningAndAreServedWhenOneFrees) {
#if defined(__SANITIZE_ADDRESS__)
    // The undefined-behaviour checks that come with it open a pipe to look at
    // memory while a connection's thread is made, and abort when none is left.
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
#endif
    TempDir dir;
    EmulatorProcess emulator(VELK_EMULATOR_PATH, dir.path(), {"b0"});
    ASSERT_TRUE(emulator.awaitServing("b0"));

    // Room for exactly two more descriptors, so two connections: a new one
    // takes the lowest free number, and the limit bounds the numbers.
    const std::vector<int> taken = emulator.descriptors();
    rlim_t below = 0;
    for (int free = 0; free < 2; ++below)
        if (!std::binary_search(taken.begin(), taken.end(), static_cast<int>(below))) ++free;
    rlimit limit{};
    ASSERT_EQ(prlimit(emulator.pid(), RLIMIT_NOFILE, nullptr, &limit), 0);
    limit.rlim_cur = below;
    ASSERT_EQ(prlimit(emulator.pid(), RLIMIT_NOFILE, &limit, nullptr), 0);

    const std::string device = dir.path() + "/b0";
    std::vector<std::unique_ptr<WireClient>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<WireClient>(device));
        ASSERT_TRUE(clients.back()->connected());
        clients.back()->send(requestMessage(proto::kOpen, 8, 8, Bytes(8, 0)));
    }
    // The first two are accepted and answered (oldest first); the others wait.
    for (int i = 0; i < 2; ++i) {
        const auto reply = clients[i]->receive();
        ASSERT_TRUE(reply) << "client " << i;
        EXPECT_EQ(reply->error, 0u);
    }

    // Out of descriptors with clients waiting: the emulator stays idle.
    const long before = emulator.cpuTicks();
    std::this_thread::sleep_for(1s);
    const long used = emulator.cpuTicks() - before;
    EXPECT_LE(used, sysconf(_SC_CLK_TCK) / 10) << "CPU ticks used in one second while out of descriptors";
    EXPECT_FALSE(answered(*clients[2]));
    EXPECT_FALSE(answered(*clients[3]));

    // Each connection that ends lets one waiting client in.
    for (int i = 0; i < 2; ++i) {
        clients[i].reset();
        const auto reply = clients[2 + i]->receive();
        ASSERT_TRUE(reply) << "waiting client " << 2 + i << " never served";
        EXPECT_EQ(reply->error, 0u);
        EXPECT_EQ(clients[2 + i]->call(proto::kDate).error, 0u);
    }
}

}  // namespace
