// Where the start-up of a program that asked for it (startApplication with a
// mark) has got to: the framework's own milestones, passed on to the
// program's mark. Nothing is marked for a program that did not ask.
#pragma once

#include "dialogkit/command_line.h"

namespace dialogkit {

void setStartupMark(StartupMark mark);
void markStartup(const char *milestone);

}  // namespace dialogkit
