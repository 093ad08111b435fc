// syncwright-headless: `syncwright --headless` without Qt, for the system
// service. Same command line, same code, same messages; it only lacks the
// window, so a machine running the service needs no Qt libraries.
#include <cstdio>
#include <cstring>

#include "headless.h"
#include "print_config.h"
#include "ptp4l_release.h"

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--print-config") == 0) return syncwright::printConfigMain(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--ptp4l-release") == 0) return syncwright::ptp4lReleaseMain(argc, argv);
    if (argc < 2 || std::strcmp(argv[1], "--headless") != 0) {
        std::fputs(
            "syncwright-headless: this is syncwright without its window; run it as\n"
            "  syncwright-headless --headless [OPTIONS]   (--headless --help lists them)\n"
            "  syncwright-headless --print-config chrony|ntpd [OPTIONS]\n"
            "  syncwright-headless --ptp4l-release [SOCKET]\n",
            stderr);
        return syncwright::kHeadlessUsage;
    }
    return syncwright::headlessMain(argc, argv);
}
