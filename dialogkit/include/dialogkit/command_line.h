// The command line of a dialogkit program, handled as Qt programs handle it:
// --help and --version print their answer and end the process, and any
// other option is an error. --help and --version need no display.
#pragma once

#include <QApplication>
#include <QString>
#include <memory>

namespace dialogkit {

struct ProgramDescription {
    QString name;         // "Velkpanel"
    QString version;      // "1.2.0"
    QString description;  // the text --help shows above the options
};

// Called with a milestone's name (a string literal) as the start-up passes
// it, for a program that reports where its start-up goes.
using StartupMark = void (*)(const char *milestone);

// Names the program and handles its command line, then makes the GUI
// application. Returns only when the program is to run, with the system's
// font configuration read (beside the making of the application, which does
// not need it). `mark`, when given, is called at the milestones on the way:
// "application-made", "images-ready", "fonts-ready", and for the first
// dialog of the run "dialog-font" (its font loaded) and "dialog-controls".
std::unique_ptr<QApplication> startApplication(int &argc, char **argv, const ProgramDescription &program,
                                               StartupMark mark = nullptr);

}  // namespace dialogkit
