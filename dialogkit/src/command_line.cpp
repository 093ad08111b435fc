/*
 * Sets the program's name and version, then creates the QApplication and runs the command line
 * through the parser. Help and version requests are found first by a plain scan of argv.
 */
#include "dialogkit/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstring>

namespace dialogkit {
namespace {

void parse(const QCoreApplication &application, const ProgramDescription &program) {
    QCommandLineParser parser;
    parser.setApplicationDescription(program.description);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(application);  // prints and exits for --help, --version and errors
}

bool asksForHelpOrVersion(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char *option : {"-h", "--help", "--help-all", "-?", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0) return true;
    }
    return false;
}

}  // namespace

std::unique_ptr<QApplication> startApplication(int &argc, char **argv, const ProgramDescription &program) {
    QCoreApplication::setApplicationName(program.name);
    QCoreApplication::setApplicationVersion(program.version);
    if (asksForHelpOrVersion(argc, argv)) {
        // Answered without a GUI application, so that no display is needed.
        QCoreApplication application(argc, argv);
        // Normally exits the process. If the parser does not see an option, as in "-- --help", it
        // returns, and this block destroys its application before the QApplication is made, since
        // only one may exist.
        parse(application, program);
    }
    auto application = std::make_unique<QApplication>(argc, argv);
    parse(*application, program);
    return application;
}

}  // namespace dialogkit
