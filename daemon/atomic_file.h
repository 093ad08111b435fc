// Replacing a file so that a reader, or a crash at any moment, only ever
// sees the old contents or the new ones in full.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace syncwright {

// The system calls that can fail half-way, replaceable by tests that need a
// full disk or a failing rename.
struct AtomicFileOps {
    std::function<ssize_t(int fd, const void *data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(const char *from, const char *to)> rename;

    static AtomicFileOps system();
};

// The prefix of the temporary files that replaceFileAtomically makes for
// `path` in its directory: "." + the file's name + ".tmp-". Hidden, and never
// ending in the file's own extension, so a collector that reads "*.prom" from
// the directory never picks one up.
std::string temporaryFilePrefix(const std::string &path);

// Replaces the file at `path` with `contents`: a new file made beside it
// (temporaryFilePrefix + six random characters) is written, flushed to
// disk, given `mode`, renamed over `path`, and then the directory is
// flushed so the rename itself survives a power cut. A failure before the
// rename removes the new file and leaves the old one as it was. Returns 0,
// or the errno of the step that failed (EINVAL for a path that names no
// file, such as "" or one ending in "/").
int replaceFileAtomically(const std::string &path, std::string_view contents, mode_t mode,
                          const AtomicFileOps &ops = AtomicFileOps::system());

}  // namespace syncwright
