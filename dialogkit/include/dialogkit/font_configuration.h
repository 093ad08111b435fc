// Reading the system's font configuration ahead of the toolkit, which finds
// it read. Plain C++ without Qt or a link to the font library: the program's
// launcher (velkpanel) opens that library itself.
#pragma once

extern "C" {
// The leak checker's switch for the calling thread, when the program is built
// with it.
void __lsan_disable() __attribute__((weak));
void __lsan_enable() __attribute__((weak));
}

namespace dialogkit {

// Reads it through `init` (the font library's FcInit). What is read lives as
// long as the process: the toolkit frees it when its application ends, but a
// program ended from its command line (--help, a bad option) never gets
// there, so the leak checker is told not to count it.
inline void readFontConfiguration(int (*init)()) {
    if (__lsan_disable != nullptr) __lsan_disable();
    init();
    if (__lsan_enable != nullptr) __lsan_enable();
}

}  // namespace dialogkit
