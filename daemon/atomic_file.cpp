/*
 * Replaces a file by filling a temporary one beside it and renaming that over the path, so that
 * whoever opens the path gets the old contents or the new, not a mixture. Errors come back as
 * errno values, 0 meaning success, and the first one is kept through the cleanup. Writing,
 * flushing and renaming go through AtomicFileOps, which lets a caller substitute them.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace syncwright {
namespace {

struct SplitPath {
    std::string directory;  // never empty: "." for a bare name
    std::string name;
};

// "/x" gives "/" and "x"; "dir/" gives an empty name, which replaceFileAtomically() refuses.
SplitPath splitPath(const std::string &path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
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
        // Without this, a write that keeps accepting nothing would loop for ever.
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int syncDirectory(const std::string &directory, const AtomicFileOps &ops) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // errno is saved before close(), which may overwrite it.
    int error = ops.fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot flush a directory; the rename stands anyway.
    if (error == EINVAL) error = 0;
    return error;
}

}  // namespace

AtomicFileOps AtomicFileOps::system() {
    return AtomicFileOps{
        [](int fd, const void *data, std::size_t size) { return ::write(fd, data, size); },
        [](int fd) { return ::fsync(fd); },
        [](const char *from, const char *to) { return std::rename(from, to); },
    };
}

// The temporary stays in the target's directory because rename() cannot cross file systems: "a"
// gives ".a.tmp-" and "/d/a" gives "/d/.a.tmp-".
std::string temporaryFilePrefix(const std::string &path) {
    const SplitPath split = splitPath(path);
    const std::string directory = path.find('/') == std::string::npos ? "" : split.directory;
    const std::string prefix = "." + split.name + ".tmp-";
    if (directory.empty()) return prefix;
    return directory == "/" ? "/" + prefix : directory + "/" + prefix;
}

int replaceFileAtomically(const std::string &path, std::string_view contents, mode_t mode,
                          const AtomicFileOps &ops) {
    const SplitPath split = splitPath(path);
    if (split.name.empty() || split.name == "." || split.name == "..") return EINVAL;

    std::string temporary = temporaryFilePrefix(path) + "XXXXXX";
    // mkostemp() overwrites the six X characters in place, so temporary then holds the real name
    // for the rename or unlink.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return errno;

    int error = writeAll(fd, contents, ops);
    // The data is flushed before the rename, as a crash could otherwise leave the new name on
    // incomplete contents.
    if (error == 0 && ops.fsync(fd) != 0) error = errno;
    // mkostemp makes the file 0600; the reader is usually another user.
    if (error == 0 && fchmod(fd, mode) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ops.rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // An error from here comes after the rename, so the path already has the new contents even
    // though the result is nonzero.
    return syncDirectory(split.directory, ops);
}

}  // namespace syncwright
