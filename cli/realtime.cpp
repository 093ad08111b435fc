/*
 * Asks the kernel first for the scheduling priority and then for locked memory, and words any
 * refusal for the user. Refusals travel as errno values in a RealtimeOutcome rather than as
 * exceptions, so the caller can carry on without either.
 */
#include "realtime.h"

#include <cerrno>
#include <cstring>

#include <sched.h>
#include <sys/mman.h>

namespace velk::cli {

RealtimeOutcome enterRealtime() {
    RealtimeOutcome outcome;
    sched_param param{};
    param.sched_priority = kRealtimePriority;
    if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) != 0) {
        outcome.scheduling = errno;
        return outcome;
    }
    // A refused lock leaves the granted priority in force; as a refused priority has already
    // returned, at most one of the two fields is nonzero.
    if (mlockall(MCL_CURRENT | MCL_FUTURE) != 0) outcome.locking = errno;
    return outcome;
}

std::vector<std::string> realtimeRefusals(const RealtimeOutcome &outcome) {
    std::vector<std::string> messages;
    if (outcome.scheduling != 0)
        messages.push_back("--realtime: no real-time priority (" + std::string(std::strerror(outcome.scheduling)) +
                           "): it needs CAP_SYS_NICE or an RLIMIT_RTPRIO of at least " +
                           std::to_string(kRealtimePriority) + "; going on at normal priority");
    if (outcome.locking != 0)
        messages.push_back("--realtime: memory not locked (" + std::string(std::strerror(outcome.locking)) +
                           "): it needs CAP_IPC_LOCK or a larger RLIMIT_MEMLOCK; going on with memory that can be "
                           "paged out");
    return messages;
}

}  // namespace velk::cli
