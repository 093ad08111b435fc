// "daemon.ini" as the window reads it: the input is the file. What loads
// from the file must be what the same text parses to, and saving what
// loaded and loading it again must give the same settings, now read whole.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings_file.h"

namespace {

using namespace syncwright;

// Loading may stop reading a long file early; below this every byte counts.
constexpr std::size_t kReadWhole = 1024;

std::string g_dir;
std::string g_path;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

void removeDir() {
    unlink(g_path.c_str());
    rmdir(g_dir.c_str());
}

void writeFile(const std::string &path, std::string_view text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    require(fd >= 0);
    require(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
    close(fd);
}

bool sameLoad(const LoadedSettings &a, const LoadedSettings &b) {
    return a.settings == b.settings && a.source == b.source && a.startAtLaunch == b.startAtLaunch;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Memory-backed when there is /dev/shm: every input writes and renames a file.
    const char *tmp = std::getenv("TMPDIR");
    const std::string base = access("/dev/shm", W_OK) == 0      ? "/dev/shm"
                             : tmp != nullptr && tmp[0] != '\0' ? tmp
                                                                : "/tmp";
    std::string pattern = base + "/velk-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    g_dir = pattern;
    g_path = g_dir + "/" + kSettingsFileName;
    std::atexit(removeDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    writeFile(g_path, text);
    const LoadedSettings loaded = loadSettings(g_path);
    if (size <= kReadWhole) require(sameLoad(loaded, parseSettings(text)));

    // No fsync: the file lives only as long as this process.
    SettingsFileOps ops = SettingsFileOps::system();
    ops.fsync = [](int) { return 0; };
    require(saveSettings(g_path, loaded.settings, ops).error == 0);
    const LoadedSettings again = loadSettings(g_path);
    require(again.source == SettingsSource::File && again.settings == loaded.settings);
    // The saved text is the one formatting gives, and it parses the same.
    require(sameLoad(again, parseSettings(formatSettings(loaded.settings))));
    return 0;
}
