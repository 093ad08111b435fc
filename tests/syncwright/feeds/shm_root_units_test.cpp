// Units 0 and 1, the ones ntpd and chronyd trust for being root's alone,
// against the ways another user could get a segment there to forge samples
// on: made and handed over to root (IPC_SET), kept attached after root
// narrowed its mode, or made by a run that is not root's. Each case runs in
// an IPC namespace of its own, so units 0 and 1 there are the test's and the
// host's time service is never touched; "nobody" plays the other user.
#include <sched.h>
#include <sys/capability.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "shm_segment.h"

namespace {

using namespace syncwright;

constexpr uid_t kNobody = 65534;

// Reads a pipe to its end.
std::string drain(int fd) {
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// Runs `body` in a child process and returns what it returned, or why the
// child gave nothing.
std::string inChild(const std::function<std::string()> &body) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t child = fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        close(out[0]);
        const std::string text = body();
        [[maybe_unused]] const ssize_t n = write(out[1], text.data(), text.size());
        _exit(0);
    }
    close(out[1]);
    std::string text = drain(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return text;
}

// A process that does `setUp` (as `uid`, after giving root up when
// `dropFirst`) and then stays, holding what it attached, until the object
// goes. `ready` says whether setUp went as planned.
class Helper {
public:
    Helper(uid_t uid, bool dropFirst, const std::function<bool()> &setUp) {
        int readyPipe[2], holdPipe[2];
        if (pipe(readyPipe) != 0 || pipe(holdPipe) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(readyPipe[0]);
            close(holdPipe[1]);
            bool ok = !dropFirst || (setgid(uid) == 0 && setuid(uid) == 0);
            ok = ok && setUp();
            if (ok && !dropFirst) ok = setgid(uid) == 0 && setuid(uid) == 0;
            const char answer = ok ? 'y' : 'n';
            [[maybe_unused]] ssize_t n = write(readyPipe[1], &answer, 1);
            char c;
            n = read(holdPipe[0], &c, 1);  // until the hold pipe closes
            _exit(0);
        }
        close(readyPipe[1]);
        close(holdPipe[0]);
        hold_ = holdPipe[1];
        char answer = 'n';
        ready_ = read(readyPipe[0], &answer, 1) == 1 && answer == 'y';
        close(readyPipe[0]);
    }
    ~Helper() {
        if (hold_ >= 0) close(hold_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    bool ready_ = false;
};

int makeUnit(int unit, int mode) { return shmget(shmKeyOf(unit), sizeof(ShmTime), IPC_CREAT | IPC_EXCL | mode); }
bool attachAndKeep(int unit) { return shmat(shmget(shmKeyOf(unit), 0, 0), nullptr, 0) != reinterpret_cast<void *>(-1); }
bool handToRoot(int unit, int mode) {
    const int id = shmget(shmKeyOf(unit), 0, 0);
    shmid_ds s{};
    if (id < 0 || shmctl(id, IPC_STAT, &s) != 0) return false;
    s.shm_perm.uid = 0;
    s.shm_perm.gid = 0;
    s.shm_perm.mode = static_cast<unsigned short>(mode);
    return shmctl(id, IPC_SET, &s) == 0;
}

// What `body` returns, run in a fresh IPC namespace.
std::string inIpcNamespace(const std::function<std::string()> &body) {
    return inChild([&]() -> std::string {
        if (unshare(CLONE_NEWIPC) != 0) return std::string("no IPC namespace: ") + std::strerror(errno);
        return body();
    });
}

// What a run as this process says of `unit`: "attached" or the problem.
std::string attachSays(int unit) {
    std::string problem;
    return ShmSegment::attach(unit, problem) ? "attached" : problem;
}

class RootUnits : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "playing another user and an IPC namespace of its own need root";
    }
};

TEST_F(RootUnits, ASegmentAnotherUserMadeAndHandedToRootIsRefused) {
    for (const bool keepsIt : {true, false}) {
        SCOPED_TRACE(keepsIt ? "still attached" : "detached");
        const std::string said = inIpcNamespace([&]() -> std::string {
            Helper forger(kNobody, true, [&] {
                return makeUnit(0, 0600) >= 0 && (!keepsIt || attachAndKeep(0)) && handToRoot(0, 0600);
            });
            if (!forger.ready()) return "the forger could not hand unit 0 over";
            return attachSays(0);
        });
        EXPECT_EQ(said,
                  "shared memory unit 0 (key 0x4e545030): refused: the segment there was made by uid 65534, not by "
                  "root; units 0 and 1 must be made and owned by root");
    }
}

TEST_F(RootUnits, ASegmentAnotherUserStillHoldsIsRefusedAfterItsModeWasNarrowed) {
    const std::string said = inIpcNamespace([&]() -> std::string {
        if (makeUnit(1, 0666) < 0) return "no segment";
        Helper holder(kNobody, true, [] { return attachAndKeep(1); });
        if (!holder.ready() || !handToRoot(1, 0600)) return "the user did not get in";
        return std::to_string(holder.pid()) + " " + attachSays(1);
    });
    const std::string pid = said.substr(0, said.find(' '));
    EXPECT_NE(
        said.find(" shared memory unit 1 (key 0x4e545031): refused: the segment is attached by process " + pid + " ("),
        std::string::npos)
        << said;
    EXPECT_NE(said.find(", uid 65534), which may write samples into it"), std::string::npos) << said;
}

TEST_F(RootUnits, AModeAdmittingOthersIsRefused) {
    for (const int mode : {0666, 0640, 0604, 0660}) {
        SCOPED_TRACE(mode);
        const std::string said =
            inIpcNamespace([&] { return makeUnit(0, mode) >= 0 ? attachSays(0) : std::string("no segment"); });
        EXPECT_NE(said.find("refused: the segment there admits other users (mode 0" + std::to_string(mode / 64) +
                            std::to_string(mode / 8 % 8) + std::to_string(mode % 8) +
                            "); units 0 and 1 must admit their owner alone"),
                  std::string::npos)
            << said;
    }
}

// As ntpd and chronyd leave them: made by root 0600 and kept attached,
// after giving root up too; another root reader beside.
TEST_F(RootUnits, RootsOwnSegmentsWithTheirReadersAttachedAreTaken) {
    EXPECT_EQ(inIpcNamespace([] {
                  Helper maker(kNobody, false, [] { return makeUnit(0, 0600) >= 0 && attachAndKeep(0); });
                  Helper rootReader(0, false, [] { return attachAndKeep(0); });
                  if (!maker.ready() || !rootReader.ready()) return std::string("no readers");
                  return attachSays(0);
              }),
              "attached");
    EXPECT_EQ(inIpcNamespace([] { return attachSays(1); }), "attached") << "none there: made";
}

// Root with no capability at all, as the service's drop-in runs it, may
// not look into another user's process: the one attachment it cannot see
// is taken for its maker's (ntpd's, gone from root to its own user), two
// are not.
TEST_F(RootUnits, WithoutCapabilitiesOnlyTheMakersUnseenAttachmentIsTaken) {
    const auto withoutCapabilities = [] {
        cap_t none = cap_init();
        const bool dropped = none != nullptr && cap_set_proc(none) == 0;
        if (none != nullptr) cap_free(none);
        return dropped;
    };
    EXPECT_EQ(inIpcNamespace([&] {
                  Helper maker(kNobody, false, [] { return makeUnit(0, 0600) >= 0 && attachAndKeep(0); });
                  if (!maker.ready() || !withoutCapabilities()) return std::string("not arranged");
                  return attachSays(0);
              }),
              "attached");
    const std::string said = inIpcNamespace([&] {
        Helper maker(kNobody, false, [] { return makeUnit(1, 0666) >= 0 && attachAndKeep(1); });
        Helper user(kNobody, true, [] { return attachAndKeep(1); });
        if (!maker.ready() || !user.ready() || !handToRoot(1, 0600) || !withoutCapabilities())
            return std::string("not arranged");
        return attachSays(1);
    });
    EXPECT_EQ(said,
              "shared memory unit 1 (key 0x4e545031): refused: the segment has 3 attachments, 2 of them by processes "
              "this run cannot examine (another user's, or in another PID namespace), which may write samples into "
              "it");
}

TEST_F(RootUnits, ARunThatIsNotRootsRefusesThemAndMakesNothing) {
    const std::string said = inIpcNamespace([] {
        std::string problem = inChild([] {
            std::string why;
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return std::string("still root");
            return ShmSegment::attach(0, why) ? std::string("attached") : why;
        });
        if (shmget(shmKeyOf(0), 0, 0) >= 0) return "a segment was made: " + problem;
        return problem;
    });
    EXPECT_EQ(said,
              "shared memory unit 0 (key 0x4e545030): refused: units 0 and 1 are root's alone, and this run is uid "
              "65534: run it as root, or choose a unit from 2 up (--shm-unit 2)");
}

}  // namespace
