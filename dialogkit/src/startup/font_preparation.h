// The fonts made ready beside the rest of a dialog program's start-up. Reading
// the system's font configuration (fontconfig parses a few dozen XML files)
// takes more of it than anything else of ours and needs nothing of Qt, and
// filling Qt's font database from it needs only the application: a thread
// does both while the application is made and made ready.
#pragma once

#include <atomic>

#include "dialogkit/thread_beside.h"

namespace dialogkit {

class FontPreparation {
public:
    // Starts reading the configuration (when no thread is to be had, Qt reads
    // it itself when it needs it).
    FontPreparation() : thread_([this] { prepare(); }) {}
    // Waits for what was started; the database is left alone if the
    // application was never made.
    ~FontPreparation();
    FontPreparation(const FontPreparation &) = delete;
    FontPreparation &operator=(const FontPreparation &) = delete;

    // The application exists: the database can be filled once the
    // configuration is read.
    void applicationMade();
    // Waits until both are done. Until then nothing else may ask Qt for a
    // font: Qt would read the configuration a second time beside it.
    void waitReady();

private:
    enum Stage { kWaiting, kApplicationMade, kNoApplication };

    void prepare();

    std::atomic<int> stage_{kWaiting};
    ThreadBeside thread_;  // last: it starts when the stage is made
};

}  // namespace dialogkit
