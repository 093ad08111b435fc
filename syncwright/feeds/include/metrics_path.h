// The metrics file's path as the programs look at it before a run (the
// window's SYNCWRIGHT_METRICS_FILE, the service's --metrics-file); the file
// itself is the metrics feed's own.
#pragma once

#include <string>

namespace syncwright {

// Why `path` cannot take the metrics file, looked at without writing: empty
// for a path with nothing there yet or a regular file (through links of this
// user or root); otherwise "it is a character device, not a regular file",
// another user's link on the way, and the like. Checked at start, before any
// reading; every write checks again.
std::string metricsPathProblem(const std::string &path);

}  // namespace syncwright
