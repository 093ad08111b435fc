#include "font_preparation.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QStringList>

extern "C" {
// The leak checker's switch for the calling thread, when the program is built
// with it.
void __lsan_disable() __attribute__((weak));
void __lsan_enable() __attribute__((weak));
}

namespace dialogkit {
namespace {

// What is read lives as long as the process: the toolkit frees it when its
// application ends, but a program ended from its command line (--help, a bad
// option) never gets there, so the leak checker is told not to count it.
void readFontConfiguration() {
    if (__lsan_disable != nullptr) __lsan_disable();
    FcInit();
    if (__lsan_enable != nullptr) __lsan_enable();
}

}  // namespace

FontPreparation::~FontPreparation() {
    int waiting = kWaiting;
    if (stage_.compare_exchange_strong(waiting, kNoApplication)) stage_.notify_one();
    waitReady();
}

void FontPreparation::applicationMade() {
    stage_ = kApplicationMade;
    stage_.notify_one();
}

void FontPreparation::waitReady() { thread_.join(); }

void FontPreparation::prepare() {
    readFontConfiguration();
    stage_.wait(kWaiting);
    // Qt's font database is safe to use from any thread.
    if (stage_ == kApplicationMade) QFontDatabase::families();
}

}  // namespace dialogkit
