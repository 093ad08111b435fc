// What the soak process holds: descriptors, threads and memory, read from
// /proc/self and the allocator.
#pragma once

#include <cstddef>
#include <string>

namespace velk::soak {

struct ProcessFigures {
    std::size_t descriptors = 0;  // entries of /proc/self/fd
    std::size_t threads = 0;      // entries of /proc/self/task
    std::size_t rssKiB = 0;       // VmRSS
    std::size_t heapInUse = 0;    // bytes the allocator has handed out (mallinfo2)
};

ProcessFigures measureProcess();

std::string describe(const ProcessFigures &figures);

}  // namespace velk::soak
