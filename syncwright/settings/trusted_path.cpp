/*
 * Walks a path name by name and replaces symbolic links with their targets, so that callers get a
 * path with no links left in it as of the walk. Names still to visit wait in a queue while the
 * resolved part grows beside it; a link puts its target's names at the front of that queue. The
 * walk ends with an error, with a path whose file does not exist yet, or with the file's status. A
 * second entry point also turns away existing targets that are not regular files.
 */
#include "trusted_path.h"

#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace syncwright {
namespace {

// As the kernel allows.
constexpr int kMaxLinks = 40;

// Empty names are dropped, so "/a//b/" gives a, b; the caller has to note a leading slash itself.
std::deque<std::string> namesOf(const std::string &path) {
    std::deque<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// `directory` + "/" + `name`, where "" is the current directory.
std::string join(const std::string &directory, const std::string &name) {
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

bool endsWithParent(const std::string &path) {
    return path == ".." || (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0);
}

// `path` without its last name. Only ever called on a path with no links
// in it, where that is the same as going to "..".
std::string parentOf(const std::string &path) {
    // With no name left to drop, ".." is added instead: "" becomes ".." and ".." becomes "../..",
    // while "a" becomes "".
    if (path.empty() || endsWithParent(path)) return join(path, "..");
    if (path == "/") return path;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string readLink(const std::string &path) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink cuts a long target without an error, so a result that fills the buffer may be
        // incomplete and is read again at twice the size.
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

ResolvedPath failure(int error, std::string reason = {}) {
    ResolvedPath resolved;
    resolved.error = error;
    resolved.reason = std::move(reason);
    return resolved;
}

}  // namespace

const char *fileKindName(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "a special file";
}

std::string describeNonRegular(const std::string &given, const std::string &target, mode_t mode) {
    return (target == given ? std::string("it is ") : "its target " + target + " is ") + fileKindName(mode) +
           ", not a regular file";
}

ResolvedPath resolveTrustedPath(const std::string &path) {
    if (path.empty()) return failure(ENOENT);
    std::deque<std::string> pending = namesOf(path);
    std::string current = path.front() == '/' ? "/" : "";
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            current = parentOf(current);
            continue;
        }
        const std::string candidate = join(current, name);
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) != 0) {
            // Only a missing name counts as a new file; other errors, such as ENOTDIR for a file
            // used as a directory, end the walk.
            if (errno != ENOENT) return failure(errno);
            // Nothing more to follow: the rest is where a new file would go.
            ResolvedPath missing;
            missing.path = candidate;
            for (const std::string &rest : pending) missing.path = join(missing.path, rest);
            return missing;
        }
        if (!S_ISLNK(st.st_mode)) {
            current = candidate;
            continue;
        }
        // A link is followed only if the effective user or root owns it. The EACCES set here is
        // what loadSettings reports as a refusal.
        if (st.st_uid != ::geteuid() && st.st_uid != 0) {
            return failure(EACCES, candidate + " is a symbolic link owned by another user (uid " +
                                       std::to_string(st.st_uid) + ")");
        }
        // The count covers the whole walk, so a loop of links ends at the 41st.
        if (++links > kMaxLinks) return failure(ELOOP, candidate + ": too many symbolic links");
        const std::string target = readLink(candidate);
        if (target.empty()) return failure(errno != 0 ? errno : ENOENT);
        std::deque<std::string> names = namesOf(target);
        // With "a/f" and a link a to "b/c", the queue becomes b, c, f. A relative target continues
        // from the link's own directory, as current has not moved.
        pending.insert(pending.begin(), names.begin(), names.end());
        if (target.front() == '/') current = "/";
    }
    ResolvedPath resolved;
    resolved.path = current.empty() ? "." : current;
    resolved.exists = ::lstat(resolved.path.c_str(), &resolved.status) == 0;
    return resolved;
}

// A missing file passes without error. On a refusal the path and status stay filled in beside the
// error.
ResolvedPath resolveReplaceableFile(const std::string &path) {
    ResolvedPath resolved = resolveTrustedPath(path);
    if (resolved.error != 0 || !resolved.exists || S_ISREG(resolved.status.st_mode)) return resolved;
    resolved.error = S_ISDIR(resolved.status.st_mode) ? EISDIR : EEXIST;
    resolved.reason = describeNonRegular(path, resolved.path, resolved.status.st_mode);
    return resolved;
}

}  // namespace syncwright
