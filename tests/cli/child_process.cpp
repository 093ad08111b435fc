/*
 * Starts a program with its stdout and stderr on two pipes and collects both while waiting for a
 * text or for the exit. The waits go through readFor, which polls the pipes and, where there is
 * one, a process descriptor, so a child that writes a lot cannot block on a full pipe while its
 * exit is awaited. status_ stays empty until the child has been reaped; until then pid_ still
 * belongs to it, which is what makes signalling it correct.
 */
#include "child_process.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace velk::clitest {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

Child::Child(const std::string &program, std::vector<std::string> args) {
    int out[2], err[2];
    // Close-on-exec keeps these descriptors out of the child, while the copies dup2 makes for
    // stdout and stderr stay open there.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    args.insert(args.begin(), program);
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int r = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or the pipes would never report their end.
    close(out[1]);
    close(err[1]);
    fds_[0] = out[0];
    fds_[1] = err[0];
    if (r != 0) {
        close(fds_[0]);
        close(fds_[1]);
        throw std::runtime_error(program + ": " + std::strerror(r));
    }
    // Stays -1 where the call fails; readFor then falls back to short waits.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

Child::~Child() {
    if (!status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {fds_[0], fds_[1], pidfd_})
        if (fd >= 0) close(fd);
}

void Child::signal(int sig) {
    if (!status_) kill(pid_, sig);
}

bool Child::awaitOutput(const std::string &text, milliseconds patience) {
    const auto until = steady_clock::now() + patience;
    while (out.find(text) == std::string::npos)
        if (!readFor(until, false)) return false;
    return true;
}

std::optional<int> Child::exitWithin(milliseconds patience) {
    const auto until = steady_clock::now() + patience;
    while (!status_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // The exit can be noticed before the last output was read, so the pipes are emptied
            // without waiting.
            while (readFor(steady_clock::now(), false)) {}
            break;
        }
        if (!readFor(until, true)) return std::nullopt;
    }
    return status_;
}

// Takes what the pipes hold, or notices the exit when `exitToo`, by `until`;
// false when nothing came by then. Without a process descriptor the exit is
// looked for again every millisecond.
bool Child::readFor(steady_clock::time_point until, bool exitToo) {
    const auto left = std::chrono::duration_cast<milliseconds>(until - steady_clock::now()).count();
    const bool watchExit = exitToo && pidfd_ >= 0;
    int timeout = static_cast<int>(std::max<int64_t>(left, 0));
    if (exitToo && pidfd_ < 0) timeout = std::min(timeout, 1);
    // poll skips negative descriptors, so closed pipes and an unwatched exit can keep their places
    // in the array.
    pollfd p[3] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}, {watchExit ? pidfd_ : -1, POLLIN, 0}};
    // Without a process descriptor a timeout of 1 ms is no failure: true sends exitWithin back to
    // waitpid while time remains.
    if (poll(p, 3, timeout) <= 0) return exitToo && pidfd_ < 0 && left > 0;
    bool got = p[2].revents != 0;
    for (int i = 0; i < 2; ++i) {
        if (p[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = read(fds_[i], buffer, sizeof buffer);
        if (n > 0) {
            (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(n));
        } else {
            close(fds_[i]);
            fds_[i] = -1;
        }
        got = true;  // output, or its end
    }
    return got;
}

}  // namespace velk::clitest
