// Replacing a file so that a reader, or a crash at any moment, only ever
// sees the old contents or the new ones in full. The one writer of the
// files the programs keep: the settings file and the metrics file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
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

struct ReplaceOptions {
    // The new file's permissions; without it, what a new file gets under
    // the umask (0666 less the umask).
    std::optional<mode_t> mode;
    // A file already there passes its owner and permissions on to the new
    // one, as far as this process may give them (`mode` is then only for a
    // file made new).
    bool keepOwnerAndMode = false;
};

struct ReplaceOutcome {
    // 0, or the errno of the step that failed or of the refusal.
    int error = 0;
    // What went wrong, for a message: the refusal's own words, or the
    // errno's text. Empty on success.
    std::string reason;
    // The new contents are in place (a failure can still follow: the
    // directory flush).
    bool replaced = false;
};

// The prefix of the temporary files that replaceFile makes for `path` in
// its directory: "." + the file's name + ".tmp-". Hidden, and never ending
// in the file's own extension, so a collector that reads "*.prom" from the
// directory never picks one up.
std::string temporaryFilePrefix(const std::string &path);

// Replaces the file at `path` with `contents`. The path is followed as
// resolveTrustedPath does (this user's and root's links only: a link of
// this user's keeps pointing where it did and its target is replaced); what
// is replaced must be a regular file or nothing, looked at again just
// before the rename, so a device, FIFO, socket or directory put there at
// any time is never replaced (EEXIST, EISDIR). A new file made beside it
// (temporaryFilePrefix + random characters) is written, flushed to disk,
// renamed over the old one, and then the directory is flushed so the rename
// itself survives a power cut. A failure before the rename removes the new
// file and leaves the old one as it was. EINVAL for a path that names no
// file, such as "" or one ending in "/".
ReplaceOutcome replaceFile(const std::string &path, std::string_view contents, const ReplaceOptions &options = {},
                           const AtomicFileOps &ops = AtomicFileOps::system());

// replaceFile with the new file given `mode`; 0 or the errno.
int replaceFileAtomically(const std::string &path, std::string_view contents, mode_t mode,
                          const AtomicFileOps &ops = AtomicFileOps::system());

}  // namespace syncwright
