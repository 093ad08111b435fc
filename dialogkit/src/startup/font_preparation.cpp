#include "font_preparation.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QStringList>

#include "dialogkit/font_configuration.h"

namespace dialogkit {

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
    readFontConfiguration(FcInit);
    stage_.wait(kWaiting);
    // Qt's font database is safe to use from any thread.
    if (stage_ == kApplicationMade) QFontDatabase::families();
}

}  // namespace dialogkit
