// --realtime of the commands that take events as they come: a modest
// real-time scheduling priority and memory locked in RAM, so that a busy
// machine neither delays the next wait nor pages out what it runs.
#pragma once

#include <string>
#include <vector>

namespace velk::cli {

// SCHED_FIFO priority: above every process of normal priority, below the
// kernel's interrupt threads (50) and the usual time servers' priorities.
inline constexpr int kRealtimePriority = 10;

// What asking for it gave: 0 or the errno of each part. Memory is locked
// only once the priority is granted (otherwise nothing changed).
struct RealtimeOutcome {
    int scheduling = 0;  // sched_setscheduler
    int locking = 0;     // mlockall
};

// Asks for both for this process: SCHED_FIFO at kRealtimePriority (not
// passed on to child processes), then every page locked, now and to come.
RealtimeOutcome enterRealtime();

// One message for each part refused, saying what was missing and how the
// command goes on; none when all was granted.
std::vector<std::string> realtimeRefusals(const RealtimeOutcome &outcome);

}  // namespace velk::cli
