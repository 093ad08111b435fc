/*
 * Finds the processes that have a given shared-memory segment attached by walking /proc once. Each
 * process is first matched by IPC namespace, then by its memory maps, and only a match has its
 * name and user read. Processes come and go during the walk, so the result is no snapshot of a
 * single moment.
 */
#include "shm_attachers.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "printable_text.h"

namespace syncwright {
namespace {

// readlink() adds no terminator, so the string is built from the returned length. An empty result
// means the link could not be read, and shmAttachersOf() relies on that.
std::string linkOf(const std::string &path) {
    char target[256];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// The mappings of segment `id` in a maps file: System V segments show as
// "/SYSV<key>" files whose inode number is the segment's id. False when the
// file cannot be read.
bool mappingsOf(const std::string &mapsPath, int id, std::size_t &found) {
    std::ifstream maps(mapsPath);
    found = 0;
    if (!maps) return false;
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, name;
        unsigned long long inode = 0;
        // A mapping without a name fails to parse here and is skipped.
        if (!(fields >> range >> perms >> offset >> device >> inode >> name)) continue;
        // The inode number alone is not enough: an ordinary file's may equal the id.
        if (inode == static_cast<unsigned long long>(id) && name.starts_with("/SYSV")) ++found;
    }
    return true;
}

void readStatus(const std::string &statusPath, ShmAttacher &attacher) {
    std::ifstream status(statusPath);
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Name:")) {
            const std::size_t at = line.find_first_not_of(" \t", 5);
            attacher.name = printable(at == std::string::npos ? "" : line.substr(at));
        } else if (line.starts_with("Uid:")) {
            std::istringstream ids(line.substr(4));
            unsigned long real = 0, effective = 0;
            // The line gives the real id first and the effective one second.
            if (ids >> real >> effective) attacher.uid = static_cast<uid_t>(effective);
        }
    }
}

}  // namespace

ShmAttachers shmAttachersOf(int id) {
    ShmAttachers attachers;
    const std::string ourNamespace = linkOf("/proc/self/ns/ipc");
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return attachers;
    while (const dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Leaves out entries that are not wholly a number, such as "self" or "meminfo".
        if (pid <= 0 || *end != '\0') continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        // Ids are per IPC namespace: the same id elsewhere is another segment.
        const std::string theirNamespace = linkOf(dir + "/ns/ipc");
        // An unreadable namespace is not taken for a foreign one: it goes on and is listed as
        // unexamined below.
        if (!theirNamespace.empty() && theirNamespace != ourNamespace) continue;
        ShmAttacher attacher;
        attacher.pid = static_cast<pid_t>(pid);
        if (theirNamespace.empty() || !mappingsOf(dir + "/maps", id, attacher.mappings)) {
            // A process that ended during the walk has lost its directory and is left out; one
            // still there is reported.
            if (access(dir.c_str(), F_OK) == 0) attachers.unexamined.push_back(attacher.pid);  // not just gone
            continue;
        }
        if (attacher.mappings == 0) continue;
        readStatus(dir + "/status", attacher);
        attachers.seen.push_back(std::move(attacher));
    }
    closedir(proc);
    return attachers;
}

}  // namespace syncwright
