/*
 * Spawns a program with its standard output on a pipe, then waits on that pipe for a line naming a
 * board, or measures and kills the child by its pid. The constructor sets the pid and the pipe's
 * read end, which the other methods use until the destructor kills the child and closes the pipe.
 * Text read while waiting stays in one growing buffer, so later waits also see earlier lines.
 * Checking for the end and killing both reap the child, and share a flag so that its pid is not
 * waited for or signalled again afterwards.
 */
#include "emulator_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace velk::testing {

EmulatorProcess::EmulatorProcess(const std::string &program, const std::string &dir,
                                 const std::vector<std::string> &args)
    : dir_(dir) {
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child. The copy made by dup2 lacks that flag,
    // so its standard output survives the exec.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> strings{program, "--dir", dir};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // argv points into these strings, so they are all in place before the first pointer is taken.
    for (auto &s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    const int r = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or reading would not reach end of file when the child
    // ends.
    close(out[1]);
    out_ = out[0];
    // posix_spawn returns the error number. A throwing constructor gets no destructor call, so the
    // pipe is closed here.
    if (r != 0) {
        close(out_);
        throw std::runtime_error(program + ": " + std::strerror(r));
    }
}

EmulatorProcess::~EmulatorProcess() {
    kill();
    close(out_);
}

bool EmulatorProcess::awaitServing(const std::string &name, std::chrono::milliseconds patience) {
    const std::string line = "serving " + dir_ + "/" + name;
    const auto until = std::chrono::steady_clock::now() + patience;
    // The whole buffer is searched because one line can arrive split over two reads.
    while (output_.find(line) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{out_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready != 1) return false;
        char buffer[512];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        // Zero means that no writer is left, as when the child has ended.
        if (n <= 0) return false;
        output_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<int> EmulatorProcess::endedBy() {
    if (reaped_) return std::nullopt;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    reaped_ = true;
    return status;
}

void EmulatorProcess::kill() {
    // A reaped pid may be given to another process, so it must not be signalled.
    if (reaped_) return;
    ::kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
    reaped_ = true;
}

std::vector<int> EmulatorProcess::descriptors() const {
    std::vector<int> numbers;
    std::error_code error;
    // With the error code, a process that is gone gives an empty list where the other overload
    // would throw.
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid_) + "/fd", error), end;
         !error && it != end; it.increment(error))
        numbers.push_back(std::stoi(it->path().filename().string()));
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

long EmulatorProcess::cpuTicks() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The command name is in parentheses and may itself hold spaces or ')', so fields are counted
    // from the last one.
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return -1;
    // After the command name: state is the first field, utime the twelfth
    // and stime the thirteenth.
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12) utime = std::stol(field);
        if (i == 13) stime = std::stol(field);
    }
    return utime + stime;
}

}  // namespace velk::testing
