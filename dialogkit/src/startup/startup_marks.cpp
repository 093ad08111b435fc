/*
 * Keeps one process-wide callback and hands it each milestone, dropping milestones while it is
 * null.
 */
#include "startup_marks.h"

namespace dialogkit {
namespace {

StartupMark programMark = nullptr;

}  // namespace

void setStartupMark(StartupMark mark) { programMark = mark; }

void markStartup(const char *milestone) {
    if (programMark != nullptr) programMark(milestone);
}

}  // namespace dialogkit
