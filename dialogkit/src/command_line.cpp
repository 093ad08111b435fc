#include "dialogkit/command_line.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QImageReader>
#include <cstring>
#include <system_error>
#include <thread>

#include "startup_marks.h"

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

// Reading the system's font configuration (fontconfig parses a few dozen XML
// files) takes more of a dialog program's start-up than anything else of
// ours, and needs nothing of Qt: a thread reads it while the application is
// made. It must be done before anything asks Qt for a font, or Qt would read
// it a second time beside it.
class FontConfiguration {
public:
    FontConfiguration() {
        try {
            reader_ = std::thread([] { FcInit(); });
        } catch (const std::system_error &) {
            // No thread to be had: Qt reads the configuration when it needs it.
        }
    }
    ~FontConfiguration() { waitRead(); }
    FontConfiguration(const FontConfiguration &) = delete;
    FontConfiguration &operator=(const FontConfiguration &) = delete;

    void waitRead() {
        if (reader_.joinable()) reader_.join();
    }

private:
    std::thread reader_;
};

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
    FontConfiguration fonts;
    auto application = std::make_unique<QApplication>(argc, argv);
    markStartup("application-made");
    // While the configuration is read, what the first window needs and that
    // asks for no font: the style, and the image format plugins that the
    // first icon shown (the style's own, at the latest) would load.
    QApplication::style();
    QImageReader::supportedImageFormats();
    markStartup("images-ready");
    fonts.waitRead();
    markStartup("fonts-ready");
    parse(*application, program);
    return application;
}

}  // namespace dialogkit
