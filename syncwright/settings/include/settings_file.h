// "daemon.ini": the window's settings, a text file read as whitespace-separated
// items and written one item per line:
//
//   device name          one word of at most 39 characters
//   interval (seconds)   a signed decimal number, kept as unsigned 32 bits
//   start at launch      a signed decimal number; nonzero sets it
//   local                optional; exactly this word turns local mode on
//
// Plain C++ (no Qt), so every rule is tested without a display.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "atomic_file.h"

namespace syncwright {

inline constexpr const char *kSettingsFileName = "daemon.ini";
inline constexpr std::size_t kMaxSettingsWordLength = 39;
// Only this much of a settings file is read: its four items take well under
// a hundred bytes, and a huge file must not hold the window up.
inline constexpr std::size_t kMaxSettingsBytes = 4096;

struct Settings {
    std::string deviceName;
    uint32_t interval = 0;    // seconds
    int enableOnStartup = 0;  // 0 or 1
    bool useLocalTime = false;

    friend bool operator==(const Settings &, const Settings &) = default;
};

// What the window shows when there is no file to read: "velkpci0", 300
// seconds, start at launch ticked, local mode off.
Settings defaultSettings();

enum class SettingsSource {
    // No file, or one that cannot be read (a directory, a device, a read
    // error): the defaults.
    Defaults,
    // Device name, interval and flag all read (and "local" looked for).
    File,
    // Reading stopped at an item that does not read: an empty or short file,
    // text where a number belongs, a first word longer than 39 characters or
    // holding a NUL. The items read before it keep their values; from it on
    // the device name and the flag take their defaults and the interval is 0.
    Partial,
};

struct LoadedSettings {
    Settings settings;
    SettingsSource source = SettingsSource::Defaults;
    // The flag was read from the file and is nonzero. A flag that comes from
    // the defaults ticks the box but does not start anything.
    bool startAtLaunch = false;
    // Not 0 when the file was refused (EACCES: a symbolic link another user
    // owns, met anywhere on the path): the defaults are used, and the window
    // tells the user why.
    int refusal = 0;
    // For the defaults: why no file was read ("No such file or directory",
    // "it is a FIFO, not a regular file", the refused link), for a message.
    std::string problem;
};

// The settings in `text`, the contents of a settings file; only its first
// kMaxSettingsBytes count.
LoadedSettings parseSettings(std::string_view text);

// Reads the settings file at `path`. Only a regular file is read; anything
// else there (nothing, a directory, a FIFO) gives the defaults. Never blocks
// on a FIFO and reads no more of the file than its four items need, and
// never more than kMaxSettingsBytes. The path is followed as saving follows
// it (resolveTrustedPath): a symbolic link owned by another user, the file's
// or a directory's on the way, is refused (EACCES in `refusal`, the defaults
// used).
LoadedSettings loadSettings(const std::string &path);

// The text written for `settings`: the device name up to any NUL and "\n",
// the interval as a signed decimal (%d) and "\n", 1 or 0 and "\n", and
// "local\n" when local mode is on.
std::string formatSettings(const Settings &settings);

// The system calls saveSettings makes that can fail half-way.
using SettingsFileOps = AtomicFileOps;

// Replaces the settings file at `path` with `settings`, atomically (see
// replaceFile): a failure at any step leaves the old file as it was. A file
// that already exists keeps its owner and permissions; a symbolic link of
// this user or root keeps pointing where it did, and its target is
// replaced, while one owned by another user anywhere on the path is refused
// (EACCES), as is anything but a regular file (EISDIR, EEXIST). The error is
// 0 once the new file is in place.
ReplaceOutcome saveSettings(const std::string &path, const Settings &settings,
                            const SettingsFileOps &ops = SettingsFileOps::system());

}  // namespace syncwright
