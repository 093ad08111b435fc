// The socket transport against a device that misbehaves: a small scripted
// server speaks the wire format by hand, answers the open request properly
// and then answers one request badly (or hangs up). Every such reply must
// make the call fail with 14 at once, without touching the caller's memory.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "library_test_support.h"

namespace {

using namespace velk::libtest;
using namespace std::chrono_literals;
namespace proto = velk::protocol;

// A reply message: error, the out_len it claims, and the bytes that follow
// (which need not agree with out_len).
Bytes replyMessage(uint32_t error, uint32_t outLen, const Bytes &payload) {
    // The error is at offset 0, out_len at 4 and the payload from 8 on. outLen is written as given
    // and never checked against the payload, which lets a test claim 16 bytes and send 15.
    Bytes m(8 + payload.size());
    proto::putU32(&m[0], error);
    proto::putU32(&m[4], outLen);
    std::copy(payload.begin(), payload.end(), m.begin() + 8);
    return m;
}

// A device socket served by hand on a thread. The first request (open) gets
// the model; the second goes to `answer`, whose empty result means hanging
// up without a reply; every later request gets a well-formed success.
class ScriptedDevice {
public:
    using Answer = std::function<std::optional<Bytes>(uint32_t outLen)>;

    // The socket is bound and listening before the constructor returns, so a VELK_open right after
    // it can connect even if the thread has not reached accept4 yet. VELK_DEVICE_DIR then leads
    // the library to this socket, so the device has to be constructed before the board is opened.
    ScriptedDevice(uint16_t model, Answer answer) : model_(model), answer_(std::move(answer)) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string path = dir_.path() + "/" + name();
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        // SOCK_SEQPACKET keeps message boundaries: one send arrives as one message, so a reply
        // that is too short or too long reaches the library exactly as it was made.
        listenFd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        // The destructor does not run when a constructor throws, so the listening socket is closed
        // by hand. pipe2 comes last in the chain, so no pipe is open on a failure.
        if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            listen(listenFd_, 4) != 0 || pipe2(stopPipe_, O_CLOEXEC) != 0) {
            if (listenFd_ >= 0) close(listenFd_);
            throw std::runtime_error("cannot serve the scripted device");
        }
        thread_ = std::thread([this] { serve(); });
        // Copied into a string, because the setenv below may invalidate the pointer getenv
        // returned.
        if (const char *previous = std::getenv("VELK_DEVICE_DIR")) previousDir_ = previous;
        setenv("VELK_DEVICE_DIR", dir_.path().c_str(), 1);
    }

    ~ScriptedDevice() {
        const char stop = 1;
        // The byte is never read, so the pipe stays readable and ends every later waitReadable,
        // whether the thread is waiting for a connection or for a request. The descriptors are
        // closed only after the join, as the thread may still be polling them.
        [[maybe_unused]] const ssize_t n = write(stopPipe_[1], &stop, 1);
        hangUp();
        thread_.join();
        close(listenFd_);
        close(stopPipe_[0]);
        close(stopPipe_[1]);
        if (previousDir_)
            setenv("VELK_DEVICE_DIR", previousDir_->c_str(), 1);
        else
            unsetenv("VELK_DEVICE_DIR");
    }

    static std::string name() { return "scripted0"; }

    // Ends the connection from the server side.
    void hangUp() {
        // serve() closes the descriptor and resets connection_ under the same lock, so this cannot
        // shut down a number that has been reused. It only shuts down: the closing is left to the
        // server thread, which wakes and finds the connection ended.
        std::lock_guard guard(mutex_);
        if (connection_ >= 0) shutdown(connection_, SHUT_RDWR);
    }

    // Every message received, the open request first.
    std::vector<Bytes> received() {
        // Returns a copy made under the lock, since the server thread may still be adding
        // messages.
        std::lock_guard guard(mutex_);
        return received_;
    }

private:
    // Waits without limit until `fd` has something to report or the stop byte arrives; if both are
    // ready, the stop wins. A peer that hung up also counts as readable, and the recv that follows
    // then returns 0.
    bool waitReadable(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        while (poll(fds, 2, -1) < 0)
            if (errno != EINTR) return false;
        return (fds[1].revents & POLLIN) == 0;
    }

    // Serves a single connection, one request at a time, and ends on a stop, a hang-up, a message
    // shorter than a header or an empty answer. A second connection would sit unanswered in the
    // listen queue.
    void serve() {
        if (!waitReadable(listenFd_)) return;
        const int c = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        {
            std::lock_guard guard(mutex_);
            connection_ = c;
        }
        for (std::size_t index = 0;; ++index) {
            if (!waitReadable(c)) break;
            uint8_t message[256];
            const ssize_t n = recv(c, message, sizeof message, 0);
            // Covers the peer's hang-up (0) and an error (-1) as well as a truncated header. The
            // cast keeps the comparison signed, or -1 would pass as a huge length.
            if (n < static_cast<ssize_t>(proto::kRequestHeader)) break;
            {
                // Recorded before the reply is sent, so a request is in received() by the time the
                // library call that sent it has succeeded.
                std::lock_guard guard(mutex_);
                received_.emplace_back(message, message + n);
            }
            // The third word of the request header: how many bytes of output the caller expects,
            // 16 for a time request.
            const uint32_t outLen = proto::getU32(message + 8);
            std::optional<Bytes> reply;
            if (index == 0) {
                // The open reply is eight bytes with the model as a 16-bit value at offset 4.
                Bytes out(8, 0);
                proto::putU16(&out[4], model_);
                reply = replyMessage(0, 8, out);
            } else if (index == 1) {
                // Chosen by position, not by request code: whichever call follows the open gets
                // this answer, a close included.
                reply = answer_(outLen);
            } else {
                // Zeros of exactly the length asked for, so that a handle that outlived the bad
                // answer can still be used and closed.
                reply = replyMessage(0, outLen, Bytes(outLen, 0));
            }
            if (!reply) break;
            // MSG_NOSIGNAL keeps a library that has already closed its end from killing the test
            // process with SIGPIPE. Only a negative result is a failure, since sending the empty
            // message returns 0.
            if (send(c, reply->data(), reply->size(), MSG_NOSIGNAL) < 0) break;
        }
        std::lock_guard guard(mutex_);
        shutdown(c, SHUT_RDWR);
        close(c);
        connection_ = -1;
    }

    velk::testing::TempDir dir_;
    // Empty if the variable was not set, in which case the destructor removes it instead of
    // setting it to an empty string.
    std::optional<std::string> previousDir_;
    const uint16_t model_;
    Answer answer_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::mutex mutex_;
    // -1 while no connection is open. Like received_, it is shared with the test's thread and used
    // under mutex_ only.
    int connection_ = -1;
    std::vector<Bytes> received_;
    std::thread thread_;
};

// The caller's memory around the output of one call: anything written
// outside what a failed call may write shows as a changed byte.
struct CallerMemory {
    uint8_t before[16];
    VelkTime time;
    // Byte arrays need no padding, so `block` follows directly: an eighth byte written to `driver`
    // would change block[0].
    char driver[7];
    uint8_t block[4];
    VelkRegister reg;
    uint8_t after[16];
};

struct Call {
    const char *name;
    bool peek;  // a failed peek still writes its marker value
    VelkStatus (*call)(VelkBoard *, CallerMemory &);
};

const Call kCalls[] = {
    {"getTime (16 bytes)", false, [](VelkBoard *b, CallerMemory &m) { return VELK_getTime(b, &m.time); }},
    {"getDriver (caller's 7 bytes)", false, [](VelkBoard *b, CallerMemory &m) { return VELK_getDriver(b, m.driver); }},
    {"synchStatus (caller's 4 bytes)", false,
     [](VelkBoard *b, CallerMemory &m) { return VELK_synchStatus(b, m.block); }},
    {"peek (8 bytes)", true, [](VelkBoard *b, CallerMemory &m) { return VELK_peek(b, &m.reg); }},
};

struct BadReply {
    const char *what;
    // Gets the out_len of the request under test, so one entry gives a wrong size for each call,
    // whatever size that call expects.
    std::optional<Bytes> (*make)(uint32_t outLen);  // empty: hang up
};

// Some entries have a header and payload that disagree, others agree with each other but not with
// the request. For a time request (16 bytes), "one byte fewer than out_len" claims 16 and carries
// 15, while "success with one byte too few" claims 15 and carries 15. A check of only one of the
// two lengths would let the other kind through.
const BadReply kBadReplies[] = {
    {"empty message", [](uint32_t) -> std::optional<Bytes> { return Bytes{}; }},
    {"shorter than the header",
     [](uint32_t) -> std::optional<Bytes> {
         return Bytes{0, 0, 0, 0, 0};
     }},
    {"header claiming bytes that are missing",
     [](uint32_t out) -> std::optional<Bytes> { return replyMessage(0, out, {}); }},
    {"one byte fewer than out_len",
     [](uint32_t out) -> std::optional<Bytes> { return replyMessage(0, out, Bytes(out - 1, 0x77)); }},
    {"one byte more than out_len",
     [](uint32_t out) -> std::optional<Bytes> { return replyMessage(0, out, Bytes(out + 1, 0x77)); }},
    {"just longer than any valid reply",
     [](uint32_t) -> std::optional<Bytes> { return replyMessage(0, 17, Bytes(17, 0x77)); }},
    {"far longer than any valid reply",
     [](uint32_t) -> std::optional<Bytes> { return replyMessage(0, 200, Bytes(200, 0x77)); }},
    {"success with one byte too few",
     [](uint32_t out) -> std::optional<Bytes> { return replyMessage(0, out - 1, Bytes(out - 1, 0x77)); }},
    {"success with one byte too many",
     [](uint32_t out) -> std::optional<Bytes> { return replyMessage(0, out + 1, Bytes(out + 1, 0x77)); }},
    {"success without bytes", [](uint32_t) -> std::optional<Bytes> { return replyMessage(0, 0, {}); }},
    {"error with a partial buffer",
     [](uint32_t out) -> std::optional<Bytes> { return replyMessage(EIO, out - 1, Bytes(out - 1, 0x77)); }},
    {"error value beyond any errno", [](uint32_t) -> std::optional<Bytes> { return replyMessage(0xFFFFFFFFu, 0, {}); }},
    {"error value beyond any errno, with the whole buffer",
     [](uint32_t out) -> std::optional<Bytes> { return replyMessage(0x80000000u, out, Bytes(out, 0x77)); }},
    {"server dies without replying", [](uint32_t) -> std::optional<Bytes> { return std::nullopt; }},
};

// Returns a value, so it cannot use ASSERT; the callers have to check for null before they use the
// board.
VelkBoard *openScripted() {
    VelkBoard *board = nullptr;
    EXPECT_EQ(VELK_open(&board, ScriptedDevice::name().c_str()), VELK_SUCCESS);
    return board;
}

TEST(TransportFaults, BadRepliesFailWith14AtOnceAndTouchNothing) {
    for (const BadReply &bad : kBadReplies) {
        SCOPED_TRACE(bad.what);
        for (const Call &c : kCalls) {
            SCOPED_TRACE(c.name);
            // A new device and handle for every pair of reply and call, because the script
            // misbehaves only on the second request of its connection.
            ScriptedDevice device(0x7100, bad.make);
            VelkBoard *board = openScripted();
            ASSERT_NE(board, nullptr);

            CallerMemory memory;
            fillSentinel(memory);
            CallerMemory expected = byteCopy(memory);
            // A failed peek is the one call here that may change the caller's memory, and then
            // only this field.
            if (c.peek) expected.reg.value = 0x0000BADF;  // peek's marker: nothing came back

            // The second function hangs up from the server side, which wakes a call still blocked
            // on the connection, so a library that waits on fails the test instead of hanging it.
            BackgroundCall call([&] { return c.call(board, memory); }, [&] { device.hangUp(); });
            EXPECT_EQ(call.result(5s), VELK_REQUEST_FAILED);
            EXPECT_TRUE(sameBytes(memory, expected));
            release(board);
        }
    }
}

// ETIMEDOUT becomes VELK_NOT_READY, EBUSY becomes VELK_BUSY, and the other errno values here
// become VELK_REQUEST_FAILED. Peek takes its value from a full buffer even with an error and
// reports the marker 0x0000BADF without one.
TEST(TransportFaults, ErrorRepliesMapTheirErrnoAndPeekKeepsWhatCame) {
    const struct {
        const char *what;
        uint32_t error;
        bool fullBuffer;
        VelkStatus status;
        uint32_t value;  // what peek reports
    } cases[] = {
        {"error with the buffer the driver wrote", EIO, true, VELK_REQUEST_FAILED, 0x12345678},
        {"not ready with the buffer", ETIMEDOUT, true, VELK_NOT_READY, 0x12345678},
        {"busy without a buffer", EBUSY, false, VELK_BUSY, 0x0000BADF},
        {"any other errno without a buffer", ENOTTY, false, VELK_REQUEST_FAILED, 0x0000BADF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes written(8, 0);
        // Peek's record is eight bytes, with the value at offset 4.
        proto::putU32(&written[4], 0x12345678);
        {
            ScriptedDevice device(0x7100, [&](uint32_t) -> std::optional<Bytes> {
                return c.fullBuffer ? replyMessage(c.error, 8, written) : replyMessage(c.error, 0, {});
            });
            VelkBoard *board = openScripted();
            ASSERT_NE(board, nullptr);
            // The value starts at 0, which differs from both 0x12345678 and the marker, so an
            // untouched field would be noticed.
            VelkRegister reg{0x0042, 0};
            EXPECT_EQ(VELK_peek(board, &reg), c.status);
            EXPECT_EQ(reg.value, c.value);
            release(board);
        }
        {
            // A record is written only on success, whatever came with an error.
            ScriptedDevice device(0x7100, [&](uint32_t out) -> std::optional<Bytes> {
                return c.fullBuffer ? replyMessage(c.error, out, Bytes(out, 0x77)) : replyMessage(c.error, 0, {});
            });
            VelkBoard *board = openScripted();
            ASSERT_NE(board, nullptr);
            VelkTime t;
            fillSentinel(t);
            // Compared as raw bytes, so that a write to any part of the record shows, not just to
            // the fields a test would name.
            const Bytes before = bytesOf(t);
            EXPECT_EQ(VELK_getTime(board, &t), c.status);
            EXPECT_EQ(bytesOf(t), before);
            release(board);
        }
    }
}

// Values no emulated board produces: every field of the time and event
// replies is read unsigned and copied whole.
TEST(ScriptedReplies, TimeAndEventFieldsAreReadUnsigned) {
    // The count of microseconds is at offset 4: 0xFFFFFFFF is 4294.967295 s, where a signed read
    // would give -0.000001 s. The last two bytes, EF BE, are the little-endian form of 0xBEEF.
    Bytes extreme(16, 0xFF);
    proto::putU32(&extreme[4], 0xFFFFFFFFu);  // 4294.967295 s
    extreme[14] = 0xEF;
    extreme[15] = 0xBE;
    const auto answer = [&](uint32_t out) -> std::optional<Bytes> { return replyMessage(0, out, extreme); };
    {
        ScriptedDevice device(0x9070, answer);
        VelkBoard *board = openScripted();
        ASSERT_NE(board, nullptr);
        VelkTime t{};
        // Set beforehand because a successful getTime has to leave the year as the caller had it.
        t.year = 2024;
        ASSERT_EQ(VELK_getTime(board, &t), VELK_SUCCESS);
        EXPECT_DOUBLE_EQ(t.secsDouble, 4294.967295);
        // 4294 is 16 * 256 + 198, so 198 is left.
        EXPECT_EQ(t.seconds, 4294 & 0xFF);  // whole seconds, low 8 bits kept
        EXPECT_EQ(t.minutes, 0xFF);
        EXPECT_EQ(t.hours, 0xFF);
        EXPECT_EQ(t.days, 0xFFFF);
        EXPECT_EQ(t.extra, 0xBEEF);
        EXPECT_EQ(t.year, 2024);
        release(board);
    }
    // Both models get the same 16 bytes, but only 0x7000 takes a year and the extra bytes from
    // them; for 0x9170 these fields stay 0 although the reply has set bits there.
    for (const uint16_t model : {0x7000, 0x9170}) {
        SCOPED_TRACE(hex16(model));
        ScriptedDevice device(model, answer);
        VelkBoard *board = openScripted();
        ASSERT_NE(board, nullptr);
        VelkEvent e{};
        ASSERT_EQ(VELK_waitEvent(board, &e), VELK_SUCCESS);
        EXPECT_DOUBLE_EQ(e.secsDouble, 4294.967295);
        EXPECT_EQ(e.days, 0xFFFF);
        const bool year = model == 0x7000;
        EXPECT_EQ(e.year, year ? 0xFFFF : 0);
        EXPECT_EQ(e.extra[0], year ? 0xEF : 0);
        EXPECT_EQ(e.extra[1], year ? 0xBE : 0);
        release(board);
    }
}

// VELK_close on a device that is gone releases the handle (status 0), its
// descriptor closed; a board that answers the close with an error keeps the
// handle usable (14), whatever the error it names.
TEST(TransportFaults, CloseReleasesAGoneDeviceAndKeepsARefusingOne) {
    using Answer = std::optional<Bytes> (*)(uint32_t);
    const Answer hangUp = [](uint32_t) -> std::optional<Bytes> { return std::nullopt; };
    // The last two cases are refusals in a well-formed reply. The final one names ECONNRESET, so a
    // library that judged by the errno alone would take a live board for a lost connection and
    // release the handle.
    const struct {
        const char *what;
        bool idleHangUp;  // the server ends the connection before VELK_close
        Answer answer;    // the server's answer to the close request
        VelkStatus status;
    } cases[] = {
        {"server hangs up instead of answering the close", false, hangUp, VELK_SUCCESS},
        {"server ended the connection before the close", true, hangUp, VELK_SUCCESS},
        {"board refuses the close", false, [](uint32_t) -> std::optional<Bytes> { return replyMessage(EIO, 0, {}); },
         VELK_REQUEST_FAILED},
        {"board refuses the close naming a reset connection", false,
         [](uint32_t) -> std::optional<Bytes> { return replyMessage(ECONNRESET, 0, {}); }, VELK_REQUEST_FAILED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDevice device(0x9070, c.answer);
        VelkBoard *board = openScripted();
        ASSERT_NE(board, nullptr);
        // Saved now, because the handle must not be read once the close has released it.
        const int fd = board->device->fd;
        // The open has been answered by now, so the server has already stored its connection and
        // the hang-up cannot miss it.
        if (c.idleHangUp) device.hangUp();

        BackgroundCall close([&] { return VELK_close(board); }, [&] { device.hangUp(); });
        EXPECT_EQ(close.result(5s), c.status);
        if (c.status == VELK_SUCCESS) {
            // Released: the descriptor is closed (and the sanitizer builds
            // see the memory freed).
            errno = 0;
            // F_GETFD changes nothing and fails with EBADF on a descriptor that is not open.
            EXPECT_EQ(fcntl(fd, F_GETFD), -1);
            EXPECT_EQ(errno, EBADF);
            continue;
        }
        VelkTime t{};
        // This is the third request on the connection, which the script answers with a well-formed
        // success, as it does the second close below.
        EXPECT_EQ(VELK_getTime(board, &t), VELK_SUCCESS) << "the refused close left the handle usable";
        EXPECT_EQ(VELK_close(board), VELK_SUCCESS);
    }
}

TEST(TransportFaults, RequestsFollowTheWireFormat) {
    ScriptedDevice device(0x9070,
                          [](uint32_t out) -> std::optional<Bytes> { return replyMessage(0, out, Bytes(out, 0)); });
    VelkBoard *board = openScripted();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->model, 0x9070);
    VelkTime t{};
    EXPECT_EQ(VELK_getTime(board, &t), VELK_SUCCESS);
    // E8 07 is 2024 in little-endian order (0x07E8). The other two bytes are arbitrary and have to
    // arrive unchanged, which shows that all four are sent as given.
    const uint8_t year[4] = {0xE8, 0x07, 0xAB, 0xCD};
    EXPECT_EQ(VELK_setYear(board, year), VELK_SUCCESS);
    EXPECT_EQ(VELK_simEvent(board), VELK_SUCCESS);
    EXPECT_EQ(VELK_close(board), VELK_SUCCESS);

    // Builds the twelve-byte header of code, input length and output length, followed by the
    // input. The length is passed separately, so the expected header does not depend on the size
    // of the input.
    auto header = [](uint32_t code, uint32_t in, uint32_t out, Bytes input) {
        Bytes m(12);
        proto::putU32(&m[0], code);
        proto::putU32(&m[4], in);
        proto::putU32(&m[8], out);
        m.insert(m.end(), input.begin(), input.end());
        return m;
    };
    const std::vector<Bytes> expected = {
        header(proto::kOpen, 8, 8, Bytes(8, 0)),
        header(proto::kTime, 16, 16, Bytes(16, 0)),
        header(proto::kSetYear, 4, 0, {0xE8, 0x07, 0xAB, 0xCD}),
        header(proto::kSimEvent, 0, 0, {}),
        header(proto::kClose, 0, 0, {}),
    };
    // Comparing the whole list also checks the order and that no call sent an extra request.
    EXPECT_EQ(device.received(), expected);
}

}  // namespace
