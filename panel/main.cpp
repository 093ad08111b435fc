// velkpanel: the control utility for the VELK timing board.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstring>

#include "artwork.h"
#include "resource_ids.h"
#include "startup_probe.h"
#include "velkpanel_app.h"

namespace {

void describeProgram() {
    QCoreApplication::setApplicationName(QString::fromUtf8(velkpanel::kProgramName));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELKPANEL_VERSION));
}

// Parses the command line as Qt programs do: --help and --version answer and
// end the program; anything else unknown is an error.
void parseCommandLine(const QCoreApplication& application) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Control utility for the VELK timing board. At start it asks for the board's device name\n"
        "(or DEMO for demonstration mode without a board). Devices are looked up in /dev, or in\n"
        "$VELK_DEVICE_DIR when that is set (where velk-emulator serves emulated boards)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(application);
}

// --help and --version need no display: answer them before the GUI starts.
bool asksForHelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "--help-all", "-?", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    describeProgram();
    if (asksForHelpOrVersion(argc, argv)) {
        QCoreApplication application(argc, argv);
        parseCommandLine(application);  // prints and exits
        return 0;
    }

    QApplication application(argc, argv);
    parseCommandLine(application);
    QGuiApplication::setDesktopFileName(QStringLiteral("velkpanel"));
    QApplication::setWindowIcon(velkpanel::programIcon());

    const auto probe = velkpanel::installStartupProbe();
    velkpanel::CVelkpanelApp app;
    return app.initInstance() ? application.exec() : 0;
}
