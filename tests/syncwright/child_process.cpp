/*
 * Starts programs with their output in a log file, waits for them within time limits, and offers
 * small helpers for finding programs, fetching over HTTP and reading files. A child's wait status
 * is stored once it is reaped, and that stored status decides whether its pid may still be
 * signalled or waited for. Running a program to its end builds on this: start, wait, stop if late,
 * then read the log and delete it.
 */
#include "child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace velk::testing {
namespace {

using namespace std::chrono_literals;

pid_t spawn(const std::vector<std::string> &argv, const std::string &logPath, const std::string &stdinPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string input = stdinPath.empty() ? "/dev/null" : stdinPath;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // File actions run in order, so stdout is already the log here. Sharing one open file keeps
    // both streams in the order written.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char *> args;
    // posix_spawn wants char pointers but does not change the strings; argv must outlive the call.
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

}  // namespace

std::string findProgram(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty PATH entry means the current directory, so "/usr/bin::/bin" also tries "./name"
        // between the two.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const std::string &logPath,
                           const std::string &stdinPath)
    : pid_(spawn(argv, logPath, stdinPath)) {}

ChildProcess::~ChildProcess() {
    if (!status_) stop();
}

std::optional<int> ChildProcess::poll() {
    // A child can be reaped only once, so its status is kept and later calls return it without
    // waitpid.
    if (status_) return status_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return status_;
}

// Polls before looking at the clock, so even a zero timeout notices a child that has already
// ended.
std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!poll() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    return status_;
}

void ChildProcess::kill(int signal) {
    // After reaping, the pid may belong to another process, so the signal is dropped.
    if (!status_) ::kill(pid_, signal);
}

// For a child already reaped, both the signal and the wait fall through, and the stored status is
// returned at once.
int ChildProcess::stop(std::chrono::milliseconds grace) {
    kill(SIGTERM);
    if (!waitFor(grace)) {
        kill(SIGKILL);
        int status = 0;
        // SIGKILL cannot be caught or ignored, so this wait needs no time limit.
        waitpid(pid_, &status, 0);
        status_ = status;
    }
    return *status_;
}

RunResult runProgram(const std::vector<std::string> &argv, const std::string &workDir, const std::string &stdinPath,
                     std::chrono::milliseconds timeout) {
    static int counter = 0;
    // The pid separates test processes sharing a directory, and the counter separates runs within
    // one process.
    const std::string log = workDir + "/run-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".log";
    RunResult result;
    {
        ChildProcess child(argv, log, stdinPath);
        const auto status = child.waitFor(timeout);
        // Death by a signal is not WIFEXITED, so exitCode keeps its -1.
        if (status && WIFEXITED(*status)) result.exitCode = WEXITSTATUS(*status);
        // A late child is stopped before the log is read, so it can add nothing more. Its status
        // is not used, which leaves exitCode at -1.
        if (!status) child.stop();
    }
    result.output = readFile(log).value_or("");
    unlink(log.c_str());
    return result;
}

std::optional<std::string> httpGet(unsigned short port, const std::string &path) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    // Five seconds for each blocking socket call; on Linux the send limit covers connect too.
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        // HTTP/1.0 without keep-alive has the server close after its reply, so reading to end of
        // stream collects the whole body.
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[65536];
            for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
                response.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    const auto headerEnd = response.find("\r\n\r\n");
    if (response.rfind("HTTP/1.", 0) != 0 || response.find(" 200 ") == std::string::npos ||
        headerEnd == std::string::npos)
        return std::nullopt;
    // Skips the four bytes of the blank line that ends the headers.
    return response.substr(headerEnd + 4);
}

unsigned short unusedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // sin_port stays 0, which asks the kernel to choose a free port; getsockname then writes the
    // chosen one into address.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("no loopback port");
    close(fd);
    return ntohs(address.sin_port);
}

std::optional<std::string> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // An empty file gives an empty string, not nullopt, since the stream's state is not checked
    // after copying.
    text << in.rdbuf();
    return text.str();
}

}  // namespace velk::testing
