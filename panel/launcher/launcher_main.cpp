// velkpanel's main. Making the toolkit's libraries ready (the dynamic loader
// binding tens of thousands of symbols) takes half of the start-up, and
// reading the font configuration a good part of the rest; neither needs the
// other. So the program's own part, velkpanel-program.so with everything that
// needs the toolkit, is loaded here while a thread reads the configuration;
// the toolkit then finds it read.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

#include "dialogkit/font_configuration.h"
#include "dialogkit/thread_beside.h"
#include "program_entry.h"

namespace {

// Starts reading the font configuration beside; null when that could not be
// done (the toolkit then reads the configuration itself). The font
// configuration library is opened here rather than linked: every library the
// program is linked to is searched first for each of the symbols that
// loading the toolkit binds.
std::unique_ptr<dialogkit::ThreadBeside> readFontConfiguration() {
    void *fontconfig = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL);
    using Init = int (*)();  // FcBool FcInit(void)
    auto init = fontconfig != nullptr ? reinterpret_cast<Init>(dlsym(fontconfig, "FcInit")) : nullptr;
    if (init == nullptr) return nullptr;
    return std::make_unique<dialogkit::ThreadBeside>([init] { dialogkit::readFontConfiguration(init); });
}

// The program's part: VELKPANEL_PROGRAM_PART from the directory this program
// is in (its real one, links followed), where the build puts it and where
// it is installed alike. Empty when that directory cannot be told.
std::string programPartPath() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof self) return {};
    std::string path(self, static_cast<std::size_t>(length));
    path.erase(path.rfind('/') + 1);
    return path + VELKPANEL_PROGRAM_PART;
}

}  // namespace

int main(int argc, char **argv) {
    const velkpanel::StartupMoment entered = velkpanel::startupMoment("main");
    const std::unique_ptr<dialogkit::ThreadBeside> reader = readFontConfiguration();
    // Bound as the loader binds a program's libraries at exec, each as it
    // asks (now, for those built so; binding every library now took a tenth
    // of the start-up more).
    const std::string part = programPartPath();
    void *program = part.empty() ? nullptr : dlopen(part.c_str(), RTLD_LAZY | RTLD_LOCAL);
    const velkpanel::StartupMoment loaded = velkpanel::startupMoment("program-loaded");
    if (reader) reader->join();
    const velkpanel::StartupMoment configured = velkpanel::startupMoment("fonts-read");
    using Entry = decltype(&velkpanel_program_main);
    auto entry = program != nullptr ? reinterpret_cast<Entry>(dlsym(program, VELKPANEL_PROGRAM_ENTRY)) : nullptr;
    if (entry == nullptr) {
        const char *why = part.empty() ? "the program's own directory is unknown" : dlerror();
        std::fprintf(stderr, "velkpanel: the program's part cannot be loaded: %s\n", why);
        return 1;
    }
    const velkpanel::StartupMoment passed[] = {entered, loaded, configured};
    return entry(argc, argv, passed, static_cast<int>(std::size(passed)));
}
