// velk-emulator: serves emulated timing boards as device sockets, and sends
// control commands to a running one.
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "board_endpoint.h"
#include "clock.h"

namespace {

using velk::emu::BoardEndpoint;

// Ends in a heading because serve() prints controlHelp() straight after it.
const char kUsage[] =
    "Usage: velk-emulator [--dir DIR] [--model CODE] [--COMMAND VALUE]... NAME...\n"
    "       velk-emulator ctl [--dir DIR] NAME COMMAND [ARG]...\n"
    "\n"
    "Serves one emulated timing board per NAME as the socket DIR/NAME, with its\n"
    "control socket DIR/NAME.control, until SIGINT or SIGTERM. Programs reach it\n"
    "with VELK_DEVICE_DIR=DIR. DIR defaults to $VELK_DEVICE_DIR and is created\n"
    "(mode 0700) when missing.\n"
    "\n"
    "  --dir DIR         directory of the device sockets\n"
    "  --model CODE      board model code, e.g. 0x9070 (the default) or 0x7100\n"
    "  --COMMAND VALUE   any control command run once at start, e.g.\n"
    "                    --event-rate 10  --latitude -33.8568  --altitude 58.5\n"
    "                    --offset 0.250000  --frequency -12.5\n"
    "                    --oscillator ocxo:42  --pps on\n"
    "                    --firmware \"01 02 0A FF\"  --fpga \"3 12\"  --driver 2.10.3\n"
    "  --help, --version\n"
    "\n"
    "Control commands (ctl, or --COMMAND VALUE at start):\n";

// Returns the exit status, so that callers can report and leave in one statement.
int usageError(const std::string &message) {
    std::fprintf(stderr, "velk-emulator: %s\nTry 'velk-emulator --help'.\n", message.c_str());
    return 2;
}

// An unset variable gives an empty string, which the callers refuse just as they do a variable set
// to nothing.
std::string defaultDir() {
    const char *env = std::getenv("VELK_DEVICE_DIR");
    return env != nullptr ? env : "";
}

// Leaves `model` untouched on failure, so the caller's default survives a bad text.
bool parseModel(const char *text, uint16_t &model) {
    // Digits only (decimal, 0x hexadecimal or 0 octal): no blanks or signs.
    if (text[0] < '0' || text[0] > '9') return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 0);
    // The end check refuses trailing characters: "0x" alone parses as 0 and stops at the x. The
    // range check keeps the cast below from cutting bits off, so 65535 passes and 65536 does not.
    if (errno != 0 || *end != '\0' || v > 0xFFFF) return false;
    model = static_cast<uint16_t>(v);
    return true;
}

// The name becomes the last part of a path under the directory; a slash or a dot name would point
// somewhere else.
bool plainName(const std::string &name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Returns 0 when the directory can be used, or 1 after printing the reason.
int prepareDir(const std::string &dir) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) {
        // Only a missing directory is created; another stat failure is reported as it is. mkdir
        // makes the last path component alone, so a missing parent fails here too, and errno then
        // holds mkdir's reason.
        if (errno != ENOENT || mkdir(dir.c_str(), 0700) != 0) {
            std::fprintf(stderr, "velk-emulator: %s: %s\n", dir.c_str(), std::strerror(errno));
            return 1;
        }
        return 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "velk-emulator: %s: not a directory\n", dir.c_str());
        return 1;
    }
    // stat follows symbolic links, so for a link this compares the owner of the directory it leads
    // to.
    if (st.st_uid != geteuid()) {
        std::fprintf(stderr, "velk-emulator: %s: directory belongs to another user\n", dir.c_str());
        return 1;
    }
    return 0;
}

// One answer from the control socket, each line with its newline: the first
// line, and when it is "ok lines=N ...", N more. Nothing when the answer
// breaks off.
std::optional<std::string> readAnswer(int fd) {
    static constexpr std::string_view kMore = "ok lines=";
    std::string received;
    // `end` is the offset just past the last complete line, and `wanted` stays 1 unless the first
    // line announces more.
    std::size_t end = 0, lines = 0, wanted = 1;
    char chunk[4096];
    while (lines < wanted) {
        const std::size_t newline = received.find('\n', end);
        if (newline == std::string::npos) {
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            // 0 means that the other side closed before the answer was complete; a partial answer
            // is not handed on.
            if (n <= 0) return std::nullopt;
            received.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        // Only the first line can raise the count, so a later line that happens to start the same
        // way is plain text. "ok lines=2" makes `wanted` 3: the first line and two more.
        if (++lines == 1 && received.starts_with(kMore)) {
            std::size_t more = 0;
            const char *digits = received.data() + kMore.size();
            // Parsing stops at the first non-digit, so text may follow the number. No digits, or a
            // number too large for size_t, counts as a broken answer.
            if (std::from_chars(digits, received.data() + newline, more).ec != std::errc()) return std::nullopt;
            wanted += more;
        }
        end = newline + 1;
    }
    // One recv may bring bytes beyond the last wanted line; they are cut off here.
    received.resize(end);
    return received;
}

// Takes the arguments after "ctl". Exits with 0 when the answer starts with "ok", 1 when the board
// answers otherwise, and 2 for bad usage or when no complete answer was had.
int control(int argc, char **argv) {
    std::string dir = defaultDir();
    int i = 0;
    if (i < argc && std::strcmp(argv[i], "--dir") == 0) {
        if (i + 1 >= argc) return usageError("--dir needs a directory");
        dir = argv[i + 1];
        i += 2;
    }
    if (dir.empty()) return usageError("no --dir given and VELK_DEVICE_DIR is not set");
    if (argc - i < 2) return usageError("ctl needs a board NAME and a COMMAND");
    const std::string name = argv[i++];
    if (!plainName(name)) return usageError("'" + name + "' is not a plain board name");
    std::string line;
    // Arguments are joined with single blanks, so a quoted argument and separate words reach the
    // board as the same line.
    for (; i < argc; ++i) line += std::string(line.empty() ? "" : " ") + argv[i];
    // The newline added below ends the command; one inside would split it in two, while only one
    // answer is read.
    if (line.find('\n') != std::string::npos) return usageError("a command is one line");

    const std::string path = dir + "/" + name + ".control";
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The >= leaves room for the terminating null that the memcpy below copies as well.
    if (path.size() >= sizeof a.sun_path) return usageError(path + ": path too long");
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
        std::fprintf(stderr, "velk-emulator: %s: %s\n", path.c_str(), std::strerror(errno));
        return 2;
    }
    line += "\n";
    // With MSG_NOSIGNAL a closed connection comes back as an error to print, where SIGPIPE would
    // end the program without a word.
    if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        std::fprintf(stderr, "velk-emulator: %s: %s\n", path.c_str(), std::strerror(errno));
        return 2;
    }
    const std::optional<std::string> answer = readAnswer(fd);
    close(fd);
    if (!answer) {
        std::fprintf(stderr, "velk-emulator: %s: no answer\n", path.c_str());
        return 2;
    }
    std::fwrite(answer->data(), 1, answer->size(), stdout);
    return answer->rfind("ok", 0) == 0 ? 0 : 1;
}

// Reads the whole command line before touching the directory, then sets up and starts the boards
// one by one and waits for a signal. Bad usage or a refused start command exits with 2, a
// directory or start failure with 1.
int serve(int argc, char **argv) {
    std::string dir = defaultDir();
    uint16_t model = 0x9070;
    std::vector<std::string> names, startCommands;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help and version have to be tested before the general "--" case, which would demand a
        // value for them.
        if (arg == "--help" || arg == "-h") {
            std::printf("%s%s", kUsage, velk::emu::controlHelp());
            return 0;
        }
        if (arg == "--version") {
            std::printf("velk-emulator %s\n", VELK_EMULATOR_VERSION);
            return 0;
        }
        if (arg.rfind("--", 0) == 0) {
            if (i + 1 >= argc) return usageError(arg + " needs a value");
            // The next argument is taken as the value whatever it looks like, so "--latitude
            // -33.8568" works. It is kept as the command "latitude -33.8568".
            const std::string value = argv[++i];
            if (arg == "--dir")
                dir = value;
            else if (arg == "--model") {
                if (!parseModel(value.c_str(), model)) return usageError("bad model code '" + value + "'");
            } else
                startCommands.push_back(arg.substr(2) + " " + value);
        } else if (arg.rfind("-", 0) == 0) {
            return usageError("unknown option " + arg);
        } else if (!plainName(arg)) {
            return usageError("'" + arg + "' is not a plain board name");
        } else {
            names.push_back(arg);
        }
    }
    if (dir.empty()) return usageError("no --dir given and VELK_DEVICE_DIR is not set");
    if (names.empty()) return usageError("no board NAME given");
    if (prepareDir(dir) != 0) return 1;

    // Signals are taken synchronously below; every thread started from here
    // on inherits the block.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // sigwait needs the signals blocked: otherwise their default action would end the process
    // before the boards are stopped.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Declared before `boards`, so it is destroyed after the endpoints that were given it.
    velk::emu::SystemClock clock;
    std::vector<std::unique_ptr<BoardEndpoint>> boards;
    for (const std::string &name : names) {
        auto endpoint = std::make_unique<BoardEndpoint>(clock, model, dir, name);
        // Every board gets all the start commands, in the order given and before start(), so the
        // settings are in place when it begins to serve.
        for (const std::string &command : startCommands) {
            const std::string answer = endpoint->command(command);
            if (answer.rfind("ok", 0) != 0) return usageError("--" + command + ": " + answer);
        }
        try {
            endpoint->start();
        } catch (const std::system_error &e) {
            std::fprintf(stderr, "velk-emulator: %s\n", e.what());
            return 1;
        }
        std::printf("velk-emulator: serving %s (model 0x%04X)\n", endpoint->devicePath().c_str(), model);
        boards.push_back(std::move(endpoint));
    }
    // Output to a pipe or file is buffered, and the wait below may last for days; without the
    // flush a script waiting for the "serving" lines would not see them.
    std::fflush(stdout);

    int received = 0;
    // Any of the three blocked signals ends the wait, and which one it was makes no difference.
    sigwait(&signals, &received);
    for (auto &b : boards) b->stop();
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // "ctl" counts only as the first argument; after an option or another name it is taken as a
    // board name.
    if (argc > 1 && std::strcmp(argv[1], "ctl") == 0) return control(argc - 2, argv + 2);
    return serve(argc - 1, argv + 1);
}
