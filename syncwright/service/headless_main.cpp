// syncwright-headless: `syncwright --headless` without Qt, for the system
// service. Same command line, same code, same messages; it only lacks the
// window, so a machine running the service needs no Qt libraries.
#include <cstdio>
#include <cstring>

#include "headless.h"
#include "print_config.h"

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--print-config") == 0) return syncwright::printConfigMain(argc, argv);
    if (argc < 2 || std::strcmp(argv[1], "--headless") != 0) {
        std::fputs(
            "syncwright-headless: this is syncwright without its window; run it as\n"
            "  syncwright-headless --headless [OPTIONS]   (--headless --help lists them)\n"
            "  syncwright-headless --print-config chrony|ntpd [OPTIONS]\n",
            stderr);
        return syncwright::kHeadlessUsage;
    }
    return syncwright::headlessMain(argc, argv);
}
