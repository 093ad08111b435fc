// Following a path the way a program that often runs as root must: a
// symbolic link is followed only when this user or root owns it. Anyone
// else's link, met anywhere on the way (a directory as well as the file),
// could point the program at a file of theirs choosing, so it is refused.
#pragma once

#include <sys/stat.h>

#include <string>

namespace syncwright {

struct ResolvedPath {
    // 0, or why the path is refused or cannot be followed: EACCES for
    // another user's link, ELOOP for too many links, ENOTDIR, or the errno
    // of a look-up that failed other than for a missing name.
    int error = 0;
    // For a refusal: what was refused and why, e.g. "/srv/link is a
    // symbolic link owned by another user (uid 1001)"; empty otherwise.
    std::string reason;
    // The path with every link replaced by what it points at (absolute
    // when a link was absolute, else relative as given). Where a name on
    // the way does not exist, the rest is kept as written.
    std::string path;
    // The last name exists; `status` is its own (never a link's).
    bool exists = false;
    struct stat status {};
};

// Resolves `path` name by name, following the links this user or root owns.
ResolvedPath resolveTrustedPath(const std::string &path);

// "a character device", "a FIFO", "a directory"...: what a file of `mode` is.
const char *fileKindName(mode_t mode);

// "it is a FIFO, not a regular file", or "its target T is ..." when `given`
// led to another `target`.
std::string describeNonRegular(const std::string &given, const std::string &target, mode_t mode);

// For a file about to be replaced or created: the path resolved as above,
// refused as well (EISDIR for a directory, EEXIST for anything else) when
// something other than a regular file is there.
ResolvedPath resolveReplaceableFile(const std::string &path);

}  // namespace syncwright
