// Who holds a System V shared-memory segment attached: the processes of this
// IPC namespace whose memory maps name it (the kernel keeps only a count,
// shm_nattch). Read from /proc, so a process in another PID namespace is
// not seen, nor one this process may not examine (another user's, to a
// root without CAP_SYS_PTRACE, as a service with no capability is): the
// count tells that some attachment went unseen, and the unexamined
// processes are listed.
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

struct ShmAttachers {
    std::vector<ShmAttacher> seen;  // with segment `id` attached, this process among them when it is
    std::vector<pid_t> unexamined;  // whose namespace or maps could not be read
};

ShmAttachers shmAttachersOf(int id);

}  // namespace syncwright
