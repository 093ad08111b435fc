// velk-emulator as a process: its command line, how it treats what already
// lies at its socket paths, the board it serves, ctl, and a clean exit.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "child_process.h"
#include "emulator_fixture.h"
#include "velk_api.h"
#include "velk_protocol.h"
#include "wire_client.h"

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace {

using namespace velk::emutest;
using velk::testing::ChildProcess;
using velk::testing::EmulatorFixture;
using velk::testing::TempDir;
namespace proto = velk::protocol;
namespace fs = std::filesystem;

// The environment of this test without VELK_DEVICE_DIR, plus `extra`.
std::vector<std::string> environmentWith(const std::vector<std::string> &extra = {}) {
    // Dropping the variable keeps a directory set in the developer's shell from standing in for a
    // missing --dir, which the cases expecting "no --dir given" depend on.
    std::vector<std::string> env;
    // The 16 characters compared include the '=', so a variable whose name merely begins with
    // VELK_DEVICE_DIR is kept.
    for (char **e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "VELK_DEVICE_DIR=", 16) != 0) env.emplace_back(*e);
    // The inherited VELK_DEVICE_DIR is gone by now, so one passed in `extra` is the only one the
    // child sees.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// velk-emulator with `args`, its stdout and stderr on pipes, in `env`;
// every wait bounded by kPatience.
class Program : public ChildProcess {
public:
    // The default argument is evaluated at each construction, so the child gets the environment as
    // it stands at that moment.
    explicit Program(const std::vector<std::string> &args, const std::vector<std::string> &env = environmentWith())
        : ChildProcess(withProgram(args), ChildProcess::Environment{env}) {}

    bool waitForOutput(const std::string &text) { return awaitOutput(text, kPatience); }
    // An empty result equals no number, so comparing it with an expected code fails the test when
    // there is no exit code to report.
    std::optional<int> exitCode() { return exitWithin(kPatience); }

private:
    // Static because it runs while the base class is being constructed, before this object exists.
    // The program's own path goes first, as argv[0].
    static std::vector<std::string> withProgram(const std::vector<std::string> &args) {
        std::vector<std::string> argv{VELK_EMULATOR_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
};

std::string servingLine(const std::string &dir, const std::string &name) { return "serving " + dir + "/" + name; }

bool exists(const std::string &path) {
    struct stat st {};
    // lstat does not follow links, so even a dangling symbolic link counts as something lying at
    // the path.
    return lstat(path.c_str(), &st) == 0;
}

// Leaves a socket file at `path` that nobody serves, as a killed emulator would.
void makeStaleSocket(const std::string &path) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    // The ASSERT returns from this helper only; the calling test goes on with its failure
    // recorded.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0) << std::strerror(errno);
    // Closing a bound Unix socket leaves its file in place. With no process holding the socket,
    // connecting to that file is refused, which is what marks it as stale.
    close(fd);
}

// Sets VELK_DEVICE_DIR for one scope.
class DeviceDir {
public:
    explicit DeviceDir(const std::string &dir) {
        // The old value is copied into a string at once, because the setenv below may invalidate
        // the pointer getenv returned.
        if (const char *previous = std::getenv("VELK_DEVICE_DIR")) previous_ = previous;
        setenv("VELK_DEVICE_DIR", dir.c_str(), 1);
    }
    ~DeviceDir() {
        // A variable that was unset is removed again, not left as an empty string; the optional
        // keeps the two cases apart.
        if (previous_)
            setenv("VELK_DEVICE_DIR", previous_->c_str(), 1);
        else
            unsetenv("VELK_DEVICE_DIR");
    }

private:
    std::optional<std::string> previous_;
};

TEST(Program, HelpAndVersionExitZero) {
    // The exit is awaited before the output is searched, so the program has by then written all it
    // will write.
    Program help({"--help"});
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_NE(help.out().find("Usage: velk-emulator"), std::string::npos);
    EXPECT_NE(help.out().find("event-rate HZ"), std::string::npos) << "lists the control commands";
    for (const char *command : {"offset SECONDS", "frequency PPM", "--offset 0.250000", "oscillator CLASS[:SEED]",
                                "--oscillator ocxo:42", "truth", "pps on|off"})
        EXPECT_NE(help.out().find(command), std::string::npos) << command;
    Program version({"--version"});
    EXPECT_EQ(version.exitCode(), 0);
    // rfind with position 0 tries only the start of the text, so this checks a prefix; other tests
    // here use it the same way.
    EXPECT_EQ(version.out().rfind("velk-emulator ", 0), 0u);
}

TEST(Program, BadCommandLinesExitTwoWithAMessage) {
    TempDir dir;
    const std::string d = dir.path();
    // Each message is a fragment that must occur in stderr. A --dir is given wherever something
    // else is to be refused, so that its absence is not the complaint. 0x10000 is one past 0xFFFF,
    // the highest 16-bit model code.
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"-x", "b0"}, "unknown option -x"},
        {{"--dir", d, "--model"}, "--model needs a value"},
        {{"--dir", d, "--model", "0x10000", "b0"}, "bad model code '0x10000'"},
        {{"--dir", d, "--model", "-1", "b0"}, "bad model code"},
        {{"--dir", d, "--model", "9070x", "b0"}, "bad model code"},
        {{"--dir", d, "--model", "", "b0"}, "bad model code"},
        {{"--dir", d, "a/b"}, "'a/b' is not a plain board name"},
        {{"--dir", d, ".."}, "is not a plain board name"},
        {{"--dir", d}, "no board NAME given"},
        {{"b0"}, "no --dir given"},
        {{"--dir", d, "--latitude", "100", "b0"}, "latitude must be"},
        {{"--dir", d, "--offset", "2e9", "b0"}, "SECONDS must be"},
        {{"--dir", d, "--frequency", "x", "b0"}, "PPM must be"},
        {{"--dir", d, "--oscillator", "quartz", "b0"}, "CLASS must be tcxo, ocxo, rubidium or none"},
        {{"--dir", d, "--oscillator", "tcxo:-1", "b0"}, "SEED must be"},
        {{"--dir", d, "--oscillator", "tcxo", "--frequency", "1", "b0"}, "frequency is for an oscillator of none"},
        {{"--dir", d, "--colour", "red", "b0"}, "unknown command 'colour'"},
        {{"ctl"}, "no --dir given"},
        {{"ctl", "--dir", d, "b0"}, "ctl needs a board NAME and a COMMAND"},
        {{"ctl", "--dir", d, "../b0", "status"}, "is not a plain board name"},
        {{"ctl", "--dir"}, "--dir needs a directory"},
    };
    for (const Case &c : cases) {
        std::string joined;
        for (const auto &a : c.args) joined += a + ' ';
        SCOPED_TRACE(joined);
        Program p(c.args);
        // 2 stands for a command line that cannot be used; a start that fails because of what lies
        // at the paths exits with 1, as the next tests show.
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_NE(p.err().find(c.message), std::string::npos) << p.err();
        EXPECT_EQ(p.out(), "");
    }
    // All cases share the one directory, so a single look at the end covers every refused start.
    EXPECT_TRUE(fs::is_empty(d)) << "a refused start left files behind";
}

TEST(Program, RefusesToReplaceAFileThatIsNotASocket) {
    TempDir dir;
    // The emulator needs both paths. With b0.control blocked, a device socket already made at b0
    // must be taken away again, which the last check of the loop looks for.
    for (const std::string name : {"b0", "b0.control"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.path() + "/" + name;
        // The temporary stream is destroyed at the end of this statement, so the text is written
        // out and the file closed before the program starts.
        std::ofstream(path) << "precious";
        Program p({"--dir", dir.path(), "b0"});
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_NE(p.err().find("not a socket"), std::string::npos) << p.err();
        std::ifstream in(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
        // The test's own file goes first; whatever then remains was left by the program.
        fs::remove(path);
        EXPECT_TRUE(fs::is_empty(dir.path())) << "the other socket was left behind";
    }
}

TEST(Program, RefusesToReplaceALiveSocket) {
    // The fixture serves its board from the test's own process, so the program started next finds
    // a socket that answers.
    EmulatorFixture emulator;
    Program p({"--dir", emulator.dir(), emulator.name()});
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_NE(p.err().find("already served"), std::string::npos) << p.err();
    // The board already there is untouched and still served.
    WireClient client(emulator.endpoint().devicePath());
    EXPECT_EQ(client.call(proto::kOpen).error, 0u);
}

TEST(Program, RefusesToReplaceALiveSocketOfAnotherType) {
    TempDir dir;
    const std::string path = dir.path() + "/b0";
    // Connecting to a live socket of a different type fails as well (EPROTOTYPE on Linux), so a
    // failed connect alone does not show that a socket is stale.
    for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
        SCOPED_TRACE(type);
        const int fd = socket(AF_UNIX, type, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, path.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        if (type == SOCK_STREAM) {
            ASSERT_EQ(listen(fd, 1), 0);
        }
        Program p({"--dir", dir.path(), "b0"});
        EXPECT_EQ(p.exitCode(), 1);
        struct stat st {};
        EXPECT_EQ(lstat(path.c_str(), &st), 0) << "the other program's socket was removed";
        // The descriptor stays open until the checks are done, as closing it sooner would turn the
        // socket into a stale one. The unlink is needed because close leaves the file, and the
        // next bind to the path would fail.
        close(fd);
        unlink(path.c_str());
    }
}

TEST(Program, ReplacesItsOwnStaleSockets) {
    TempDir dir;
    makeStaleSocket(dir.path() + "/b0");
    makeStaleSocket(dir.path() + "/b0.control");
    Program p({"--dir", dir.path(), "b0"});
    // Connecting before this line appears could meet the stale sockets or none at all.
    ASSERT_TRUE(p.waitForOutput(servingLine(dir.path(), "b0"))) << p.err();
    WireClient client(dir.path() + "/b0");
    EXPECT_EQ(client.call(proto::kOpen).error, 0u);
    ControlClient control(dir.path() + "/b0.control");
    // The one request is the open just made: commands on the control socket are not counted.
    EXPECT_EQ(control.command("requests"), "ok 1");
}

TEST(Program, ServesBoardsTheLibraryCanOpen) {
    TempDir dir;
    // The options apply to both boards. "4 2" is a single argument holding two words.
    Program p({"--dir", dir.path(), "--model", "0x7100", "--latitude", "-33.8568", "--fpga", "4 2", "b0", "b1"});
    // b1 is named last, so its line is the one awaited before either board is opened.
    ASSERT_TRUE(p.waitForOutput(servingLine(dir.path(), "b1") + " (model 0x7100)")) << p.err();
    // VELK_open gets only a board name; the directory reaches the library through the environment
    // of this process.
    DeviceDir env(dir.path());
    for (const char *name : {"b0", "b1"}) {
        SCOPED_TRACE(name);
        VelkBoard *board = nullptr;
        ASSERT_EQ(VELK_open(&board, name), VELK_SUCCESS);
        EXPECT_EQ(board->model, 0x7100);
        VelkPosition latitude{};
        EXPECT_EQ(VELK_getLatitude(board, &latitude), VELK_SUCCESS);
        // A southern latitude is reported with 180 added to its degrees: -33.8568 gives 180 + 33 =
        // 213.
        EXPECT_EQ(latitude.degrees, 180 + 33);
        VelkDate date{};
        EXPECT_EQ(VELK_getDate(board, &date), VELK_SUCCESS);
        EXPECT_GE(date.year, 2024);  // the host's clock
        EXPECT_EQ(VELK_close(board), VELK_SUCCESS);
        // A start option of two words reached the board.
        WireClient client(dir.path() + "/" + name);
        EXPECT_EQ(client.call(proto::kFpgaVersion).data, (Bytes{0, 0, 4, 2}));
    }
}

TEST(Program, CtlAnswersOkOrErrorWithItsExitCode) {
    TempDir dir;
    Program server({"--dir", dir.path(), "b0"});
    ASSERT_TRUE(server.waitForOutput(servingLine(dir.path(), "b0"))) << server.err();

    // Every ctl run is a process of its own, so the event that the next run sees as fifo=1 must be
    // held by the server.
    Program event({"ctl", "--dir", dir.path(), "b0", "event"});
    EXPECT_EQ(event.exitCode(), 0);
    EXPECT_EQ(event.out(), "ok\n");
    Program status({"ctl", "--dir", dir.path(), "b0", "status"});
    EXPECT_EQ(status.exitCode(), 0);
    EXPECT_EQ(status.out().rfind("ok model=0x9070 ", 0), 0u) << status.out();
    // The spaces on both sides make it the whole field: fifo=10 would not match.
    EXPECT_NE(status.out().find(" fifo=1 "), std::string::npos) << status.out();
    // Arguments are joined into one command line.
    Program satellites({"ctl", "--dir", dir.path(), "b0", "satellites", "5", "1"});
    EXPECT_EQ(satellites.exitCode(), 0);
    // VELK_DEVICE_DIR stands in for --dir.
    Program viaEnv({"ctl", "b0", "requests"}, environmentWith({"VELK_DEVICE_DIR=" + dir.path()}));
    EXPECT_EQ(viaEnv.exitCode(), 0);
    // Still 0 after an event, a status and a satellites command, as only requests to the device
    // socket count.
    EXPECT_EQ(viaEnv.out(), "ok 0\n");

    Program bad({"ctl", "--dir", dir.path(), "b0", "latitude", "91"});
    // 1 means the board answered with an error, printed on stdout like other answers. Below, 2
    // means no board was reached, and the reason goes to stderr.
    EXPECT_EQ(bad.exitCode(), 1);
    EXPECT_EQ(bad.out().rfind("error: latitude must be", 0), 0u) << bad.out();
    Program missing({"ctl", "--dir", dir.path(), "nosuch", "status"});
    EXPECT_EQ(missing.exitCode(), 2);
    EXPECT_NE(missing.err().find("nosuch.control"), std::string::npos) << missing.err();
}

TEST(Program, StartsWithAnOscillatorAndPulses) {
    TempDir dir;
    Program server({"--dir", dir.path(), "--oscillator", "ocxo:42", "--reference", "off", "--pps", "on", "b0"});
    ASSERT_TRUE(server.waitForOutput(servingLine(dir.path(), "b0"))) << server.err();
    Program truth({"ctl", "--dir", dir.path(), "b0", "truth"});
    EXPECT_EQ(truth.exitCode(), 0);
    // The newline ends the match, so the seed is exactly 42 and the last field of the line.
    EXPECT_NE(truth.out().find(" oscillator=ocxo seed=42\n"), std::string::npos) << truth.out();
    EXPECT_EQ(truth.out().find("since=none"), std::string::npos) << "in holdover from the start: " << truth.out();
    Program status({"ctl", "--dir", dir.path(), "b0", "status"});
    EXPECT_EQ(status.exitCode(), 0);
    EXPECT_NE(status.out().find(" pps=1"), std::string::npos) << status.out();
}

TEST(Program, CtlPrintsAWholeLogAndMarksIt) {
    TempDir dir;
    Program server({"--dir", dir.path(), "b0"});
    ASSERT_TRUE(server.waitForOutput(servingLine(dir.path(), "b0"))) << server.err();
    const auto ctl = [&](const char *command) {
        // EXPECT, not ASSERT, is used in this lambda because ASSERT needs a function returning
        // void. The output is returned by value, so it outlives the Program.
        auto p = std::make_unique<Program>(std::vector<std::string>{"ctl", "--dir", dir.path(), "b0", command});
        EXPECT_EQ(p->exitCode(), 0) << command << ": " << p->err();
        return p->out();
    };
    // More lines than one read of the socket brings.
    const int requests = 3000;
    WireClient client(dir.path() + "/b0");
    // Each peek carries its loop index as input, so the log lines can be told apart and a lost or
    // reordered one noticed. The indexes stay below 3000 and fit in 16 bits.
    for (int i = 0; i < requests; ++i) ASSERT_EQ(client.call(proto::kPeek, u16le(static_cast<uint16_t>(i))).error, 0u);

    const std::string log = ctl("log");
    // One line for each request and one for the header.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), requests + 1);
    EXPECT_EQ(
        log.rfind("ok lines=3000 dropped=0\nn=1 code=0x8081205C name=peek in=8 out=8 input=0000000000000000\n", 0), 0u)
        << log.substr(0, 200);
    // The last index is 2999, or 0x0BB7, sent low byte first as B7 0B and followed by zeros up to
    // the 8 bytes of input. Lines are numbered from 1, hence n=3000.
    EXPECT_TRUE(log.ends_with("\nn=3000 code=0x8081205C name=peek in=8 out=8 input=B70B000000000000\n"))
        << log.substr(log.size() - 200);

    EXPECT_EQ(ctl("mark"), "ok\n");
    EXPECT_EQ(ctl("log"), "ok lines=0 dropped=0\n");
    ASSERT_EQ(client.call(proto::kSimEvent).error, 0u);
    // The mark empties what log shows but does not restart the numbering: the first request after
    // it is 3001.
    EXPECT_EQ(ctl("log"), "ok lines=1 dropped=0\nn=3001 code=0x80812044 name=sim-event in=0 out=0 input=\n");
}

TEST(Program, ExitsCleanlyOnSigtermAndSigintRemovingItsSockets) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        TempDir dir;
        Program p({"--dir", dir.path(), "b0", "b1"});
        // Waiting for the last board named means all four sockets should be there for the check
        // below.
        ASSERT_TRUE(p.waitForOutput(servingLine(dir.path(), "b1"))) << p.err();
        WireClient client(dir.path() + "/b0");  // an open device does not hold it up
        ASSERT_EQ(client.call(proto::kOpen).error, 0u);
        for (const char *name : {"b0", "b0.control", "b1", "b1.control"})
            EXPECT_TRUE(exists(dir.path() + "/" + name)) << name;
        p.kill(sig);
        // An exit code of 0 shows that the program handled the signal and ended by itself; the
        // signal's default action would have killed it.
        EXPECT_EQ(p.exitCode(), 0) << p.err();
        EXPECT_TRUE(fs::is_empty(dir.path())) << "sockets left behind";
        EXPECT_TRUE(client.closedByServer());
    }
}

TEST(Program, CreatesAMissingDeviceDirectoryPrivateToTheUser) {
    TempDir dir;
    const std::string sub = dir.path() + "/devices";
    Program p({"--dir", sub, "b0"});
    ASSERT_TRUE(p.waitForOutput(servingLine(sub, "b0"))) << p.err();
    struct stat st {};
    ASSERT_EQ(stat(sub.c_str(), &st), 0);
    // The mask leaves out the file type bits, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((sub + "/b0").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // On Linux a bind creates the file with 0777 less the umask, 0755 under the common 022, so
    // owner and group access alone does not come by default.
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    p.kill(SIGTERM);
    EXPECT_EQ(p.exitCode(), 0);
}

}  // namespace
