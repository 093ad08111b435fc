#include "chrony_socket_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "trusted_path.h"

namespace syncwright {

std::string chronySocketProblem(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // Not there (yet), or its folder not ours to look in: the sends say.
        return errno == ENOTDIR ? std::string("a part of it is not a directory") : std::string();
    }
    if (S_ISSOCK(st.st_mode)) return {};
    return std::string("it is ") + fileKindName(st.st_mode) + ", not a socket";
}

}  // namespace syncwright
