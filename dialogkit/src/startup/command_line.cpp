#include "dialogkit/command_line.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QImageReader>
#include <cstring>

#include "font_preparation.h"
#include "startup_marks.h"
#include "without_display.h"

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

std::unique_ptr<QApplication> startApplication(int &argc, char **argv, const ProgramDescription &program,
                                               StartupMark mark) {
    QCoreApplication::setApplicationName(program.name);
    QCoreApplication::setApplicationVersion(program.version);
    if (asksForHelpOrVersion(argc, argv)) {
        // Answered without a GUI application, so that no display is needed.
        QCoreApplication application(argc, argv);
        parse(application, program);
    }
    setStartupMark(mark);
    FontPreparation fonts;
    std::unique_ptr<QApplication> application;
    {
        const EndWithoutDisplay withoutDisplay(argc > 0 ? argv[0] : nullptr);
        application = std::make_unique<QApplication>(argc, argv);
    }
    fonts.applicationMade();
    markStartup("application-made");
    // While the fonts are made ready, what the first window needs and that
    // asks for no font: the style, and the image format plugins that the
    // first icon shown (the style's own, at the latest) would load.
    QApplication::style();
    QImageReader::supportedImageFormats();
    markStartup("images-ready");
    fonts.waitReady();
    markStartup("fonts-ready");
    parse(*application, program);
    return application;
}

}  // namespace dialogkit
