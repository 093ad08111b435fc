// metrics_writer_loop PATH: replaces PATH with the two loop texts in turn,
// for ever, until it is killed.
#include <cstdio>
#include <cstring>

#include "atomic_file.h"
#include "metrics_loop_text.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: metrics_writer_loop PATH\n");
        return 2;
    }
    const std::string texts[] = {syncwright::testing::loopText(1), syncwright::testing::loopText(2)};
    for (unsigned long i = 0;; ++i) {
        if (const int error = syncwright::replaceFileAtomically(argv[1], texts[i % 2], 0644)) {
            std::fprintf(stderr, "metrics_writer_loop: %s\n", std::strerror(error));
            return 1;
        }
    }
}
