// The chrony feed's socket path, looked at before a run: chronyd makes the
// socket when it starts, so nothing there yet is fine, and so is a socket;
// anything else there (a file, a directory, a FIFO) is no chronyd's and
// would swallow or refuse every sample, so the run refuses it at start.
#pragma once

#include <string>

namespace syncwright {

// Empty when `path` can be the socket; otherwise "it is a regular file, not a
// socket" and the like.
std::string chronySocketProblem(const std::string &path);

}  // namespace syncwright
