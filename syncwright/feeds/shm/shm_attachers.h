// Who holds a System V shared-memory segment attached: the processes of this
// IPC namespace whose memory maps name it (the kernel keeps only a count,
// shm_nattch). Read from /proc, so a process in another PID namespace is
// not seen: the count tells that some attachment went unseen.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace syncwright {

struct ShmAttacher {
    pid_t pid = 0;
    uid_t uid = 0;     // the effective one
    std::string name;  // as /proc/PID/status says it, control bytes escaped
    std::size_t mappings = 0;
};

// The processes with segment `id` attached, this one among them when it is.
std::vector<ShmAttacher> shmAttachersOf(int id);

}  // namespace syncwright
