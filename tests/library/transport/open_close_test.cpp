// Opening and closing a board: the handle, the open request and every way
// they can fail.
#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device.h"
#include "emulator_fixture.h"
#include "velk_api.h"
#include "velk_protocol.h"

namespace {

using velk::testing::EmulatorFixture;
namespace proto = velk::protocol;

// Runs VELK_open and returns its status and what it printed.
struct OpenResult {
    VelkStatus status;
    // Null after a failed open. After a successful one the caller has to close it, since
    // openCapturing never does.
    VelkBoard *board;
    std::string printed;
};

// Stdout is captured around VELK_open alone, so `printed` holds just what that one call wrote.
// GoogleTest allows one stdout capture at a time, so the capture has to be ended before the next
// call of this function.
OpenResult openCapturing(const char *name) {
    OpenResult r{};
    r.board = reinterpret_cast<VelkBoard *>(0x1);  // must be reset to null on failure
    testing::internal::CaptureStdout();
    r.status = VELK_open(&r.board, name);
    r.printed = testing::internal::GetCapturedStdout();
    return r;
}

TEST(Open, OpensTheBoardAndReadsItsModel) {
    EmulatorFixture emulator(0x9172);
    VelkBoard *board = nullptr;
    ASSERT_EQ(VELK_open(&board, emulator.name().c_str()), VELK_SUCCESS);
    ASSERT_NE(board, nullptr);
    EXPECT_NE(board->device, nullptr);
    EXPECT_EQ(board->model, 0x9172);
    // Read before the close, so that the open request stands alone in the log.
    const auto log = emulator.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].code, proto::kOpen);
    EXPECT_EQ(log[0].input.size(), 8u);
    EXPECT_EQ(VELK_close(board), VELK_SUCCESS);
}

TEST(Open, MissingDeviceReportsErrnoAndLeavesNoHandle) {
    EmulatorFixture emulator;
    const OpenResult r = openCapturing("absent0");
    EXPECT_EQ(r.status, VELK_OPEN_FAILED);
    EXPECT_EQ(r.board, nullptr);
    // The errno is printed as eight hexadecimal digits; ENOENT is 2.
    EXPECT_EQ(r.printed, "Last error 00000002\n");
}

TEST(Open, NamesThatAreNotOnePathComponentNeverReachTheFileSystem) {
    EmulatorFixture emulator;
    // The live board is reachable through several of these, were they followed.
    const std::string sub = emulator.dir() + "/sub";
    // The directory has to exist for "sub/../velktest0" to resolve to the live board's socket.
    // Without it that name would fail for a reason the test is not about.
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    const char *unsafe[] = {"", ".", "..", "sub/../velktest0", "./velktest0", "/dev/null", "velktest0/"};
    for (const char *name : unsafe) {
        SCOPED_TRACE(name);
        const OpenResult r = openCapturing(name);
        EXPECT_EQ(r.status, VELK_OPEN_FAILED);
        EXPECT_EQ(r.board, nullptr);
        // EINVAL is 22, which is 16 in the hexadecimal of the message.
        EXPECT_EQ(r.printed, "Last error 00000016\n");  // EINVAL
    }
    // Status and message alone would not show a connection made and then dropped; the live board
    // must not have seen a request either.
    EXPECT_EQ(emulator.board().requestCount(), 0u);
}

TEST(Open, OverlongNamesAreRefusedNotCut) {
    EmulatorFixture emulator;
    // The first 60 characters name a live board: a cut name would open it.
    const std::string prefix(60, 'b');
    emulator.addBoard(0x9070, prefix);
    for (std::size_t length : {std::size_t{256}, std::size_t{5000}}) {
        SCOPED_TRACE(length);
        // Padded to the full length: for 256 the 60 characters of the prefix are followed by 196
        // of 'x'.
        const std::string name = prefix + std::string(length - prefix.size(), 'x');
        const OpenResult r = openCapturing(name.c_str());
        EXPECT_EQ(r.status, VELK_OPEN_FAILED);
        EXPECT_EQ(r.board, nullptr);
        char expected[32];
        std::snprintf(expected, sizeof expected, "Last error %08x\n", ENAMETOOLONG);
        EXPECT_EQ(r.printed, expected);
    }
}

TEST(Open, NeitherSocketNorCharacterDeviceIsRefused) {
    EmulatorFixture emulator;
    const std::string file = emulator.dir() + "/plainfile";
    // A regular file with a valid one-component name passes the name check, so the refusal has to
    // come from the kind of file.
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const OpenResult r = openCapturing("plainfile");
    EXPECT_EQ(r.status, VELK_OPEN_FAILED);
    char expected[32];
    std::snprintf(expected, sizeof expected, "Last error %08x\n", ENODEV);
    EXPECT_EQ(r.printed, expected);
}

TEST(Open, CharacterDeviceThatRefusesTheOpenRequestGives14) {
    // /dev/null takes no ioctl: the open request fails and nothing is left open.
    EmulatorFixture emulator;
    // Names with a slash are refused, so a link in the device directory is what makes /dev/null
    // reachable under a plain name.
    const std::string link = emulator.dir() + "/null";
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    const OpenResult r = openCapturing("null");
    EXPECT_EQ(r.status, VELK_REQUEST_FAILED);
    EXPECT_EQ(r.board, nullptr);
    // The "Last error" line belongs to failures before the open request. Here the device itself
    // opened and only the request failed, so nothing is printed.
    EXPECT_EQ(r.printed, "");
}

TEST(Open, FailedOpenRequestLeavesNothingBehind) {
    EmulatorFixture emulator;
    emulator.board().failNext(1, velk::emu::Fault::Busy, proto::kOpen);
    const OpenResult r = openCapturing(emulator.name().c_str());
    EXPECT_EQ(r.status, VELK_REQUEST_FAILED);  // whatever the error, open gives 14
    EXPECT_EQ(r.board, nullptr);
    // The device was closed: the emulator sees no connection left.
    for (int i = 0; i < 1000 && emulator.endpoint().device().connectionCount() != 0; ++i) usleep(1000);
    // The server notices the closed socket in its own time, so the loop above polls first, for
    // about a second at most (1000 rounds of 1000 microseconds).
    EXPECT_EQ(emulator.endpoint().device().connectionCount(), 0u);
}

TEST(Close, WithoutHandleGives4) { EXPECT_EQ(VELK_close(nullptr), VELK_NO_HANDLE); }

TEST(Close, SendsTheCloseRequestAndEndsTheConnection) {
    EmulatorFixture emulator;
    VelkBoard *board = emulator.open();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(VELK_close(board), VELK_SUCCESS);
    const auto log = emulator.requests();
    // The fixture's open() leaves no open request in the log, so the close is the only entry.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].code, proto::kClose);
    EXPECT_TRUE(log[0].input.empty());
}

TEST(Close, FailedCloseRequestKeepsTheHandleUsable) {
    EmulatorFixture emulator;
    VelkBoard *board = emulator.open();
    ASSERT_NE(board, nullptr);
    // Each round refuses one close, and the next round closes the same handle again, so a refusal
    // that freed anything would show here. Busy and not ready get no status of their own from a
    // close.
    for (auto fault : {velk::emu::Fault::Busy, velk::emu::Fault::NotReady, velk::emu::Fault::Error}) {
        emulator.board().failNext(1, fault, proto::kClose);
        EXPECT_EQ(VELK_close(board), VELK_REQUEST_FAILED);
    }
    VelkDate date{};
    EXPECT_EQ(VELK_getDate(board, &date), VELK_SUCCESS);
    EXPECT_EQ(date.year, 2024);
    EXPECT_EQ(VELK_close(board), VELK_SUCCESS);
}

TEST(Close, HandleWithoutDeviceFailsAsABadHandle) {
    // The control utility's demonstration handle: a record with no device.
    VelkBoard demo{nullptr, 0x9070};
    // The record lives on the stack, so the close has to fail before it tries to release the
    // handle.
    EXPECT_EQ(VELK_close(&demo), VELK_REQUEST_FAILED);
    VelkTime time{};
    EXPECT_EQ(VELK_getTime(&demo, &time), VELK_REQUEST_FAILED);
}

}  // namespace
