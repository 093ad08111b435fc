#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "trusted_path.h"

namespace syncwright {
namespace {

struct SplitPath {
    std::string directory;  // never empty: "." for a bare name
    std::string name;
};

SplitPath splitPath(const std::string &path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

ReplaceOutcome failed(int error, std::string reason = {}) {
    return ReplaceOutcome{error, reason.empty() ? std::string(std::strerror(error)) : std::move(reason), false};
}

// A new file named `prefix` + six random characters that nothing else uses,
// made with `mode` under the umask; -1 with errno set when none can be made.
int createTemporary(const std::string &prefix, mode_t mode, std::string &name) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes all of `contents`, retrying short writes and interruptions.
int writeAll(int fd, std::string_view contents, const AtomicFileOps &ops) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ops.write(fd, contents.data() + done, contents.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int syncDirectory(const std::string &directory, const AtomicFileOps &ops) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = ops.fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot flush a directory; the rename stands anyway.
    if (error == EINVAL) error = 0;
    return error;
}

// Something other than a regular file where the new one would go, put
// there since the path was first looked at: EEXIST or EISDIR with the
// reason, else nothing.
ReplaceOutcome refuseNonRegular(const std::string &given, const std::string &target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return failed(S_ISDIR(st.st_mode) ? EISDIR : EEXIST, describeNonRegular(given, target, st.st_mode));
}

}  // namespace

AtomicFileOps AtomicFileOps::system() {
    return AtomicFileOps{
        [](int fd, const void *data, std::size_t size) { return ::write(fd, data, size); },
        [](int fd) { return ::fsync(fd); },
        [](const char *from, const char *to) { return std::rename(from, to); },
    };
}

std::string temporaryFilePrefix(const std::string &path) {
    const SplitPath split = splitPath(path);
    const std::string directory = path.find('/') == std::string::npos ? "" : split.directory;
    const std::string prefix = "." + split.name + ".tmp-";
    if (directory.empty()) return prefix;
    return directory == "/" ? "/" + prefix : directory + "/" + prefix;
}

ReplaceOutcome replaceFile(const std::string &path, std::string_view contents, const ReplaceOptions &options,
                           const AtomicFileOps &ops) {
    const SplitPath asGiven = splitPath(path);
    if (asGiven.name.empty() || asGiven.name == "." || asGiven.name == "..") return failed(EINVAL);
    const ResolvedPath target = resolveReplaceableFile(path);
    if (target.error != 0) return failed(target.error, target.reason);

    std::string temporary;
    const int fd = createTemporary(temporaryFilePrefix(target.path), options.mode.value_or(0666), temporary);
    if (fd < 0) return failed(errno);

    int error = 0;
    if (options.keepOwnerAndMode && target.exists) {
        if (::fchown(fd, target.status.st_uid, target.status.st_gid) != 0) {
            // Not the owner: the new file stays ours, with the old permissions.
        }
        if (::fchmod(fd, target.status.st_mode & 07777) != 0) error = errno;
    } else if (options.mode && ::fchmod(fd, *options.mode) != 0) {
        // Made under the umask; the reader is often another user.
        error = errno;
    }
    if (error == 0) error = writeAll(fd, contents, ops);
    if (error == 0 && ops.fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    ReplaceOutcome outcome = error != 0 ? failed(error) : refuseNonRegular(path, target.path);
    if (outcome.error == 0 && ops.rename(temporary.c_str(), target.path.c_str()) != 0) outcome = failed(errno);
    if (outcome.error != 0) {
        ::unlink(temporary.c_str());
        return outcome;
    }
    outcome.replaced = true;
    if (const int synced = syncDirectory(splitPath(target.path).directory, ops); synced != 0) {
        outcome.error = synced;
        outcome.reason = std::strerror(synced);
    }
    return outcome;
}

int replaceFileAtomically(const std::string &path, std::string_view contents, mode_t mode, const AtomicFileOps &ops) {
    return replaceFile(path, contents, ReplaceOptions{mode, false}, ops).error;
}

}  // namespace syncwright
