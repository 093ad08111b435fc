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

// Names the program and handles its command line, then makes the GUI
// application. Returns only when the program is to run.
std::unique_ptr<QApplication> startApplication(int &argc, char **argv, const ProgramDescription &program);

}  // namespace dialogkit
