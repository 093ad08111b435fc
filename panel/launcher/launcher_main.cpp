// velkpanel's main. Making the toolkit's libraries ready (the dynamic loader
// binding tens of thousands of symbols) takes half of the start-up, and
// reading the font configuration a good part of the rest; neither needs the
// other. So the program's own part, velkpanel-program.so with everything that
// needs the toolkit, is loaded here while a thread reads the configuration;
// the toolkit then finds it read.
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <iterator>
#include <system_error>
#include <thread>

#include "program_entry.h"

int main(int argc, char **argv) {
    const velkpanel::StartupMoment entered = velkpanel::startupMoment("main");
    std::thread reader;
    try {
        reader = std::thread([] { FcInit(); });
    } catch (const std::system_error &) {
        // No thread to be had: the toolkit reads the configuration itself.
    }
    // Found through the program's run path: beside it in the build tree, in
    // its private directory once installed.
    void *program = dlopen("velkpanel-program.so", RTLD_NOW | RTLD_LOCAL);
    const velkpanel::StartupMoment loaded = velkpanel::startupMoment("program-loaded");
    if (reader.joinable()) reader.join();
    const velkpanel::StartupMoment configured = velkpanel::startupMoment("fonts-read");
    using Entry = decltype(&velkpanel_program_main);
    auto entry = program != nullptr ? reinterpret_cast<Entry>(dlsym(program, VELKPANEL_PROGRAM_ENTRY)) : nullptr;
    if (entry == nullptr) {
        std::fprintf(stderr, "velkpanel: the program's part cannot be loaded: %s\n", dlerror());
        return 1;
    }
    const velkpanel::StartupMoment passed[] = {entered, loaded, configured};
    return entry(argc, argv, passed, static_cast<int>(std::size(passed)));
}
