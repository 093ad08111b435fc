#include "without_display.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace dialogkit {
namespace {

const char *programName = "";
QtMessageHandler passOn = nullptr;

const char *setValue(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The variables that choose the window system, as they are set; the
// message names them so that the one at fault can be seen.
std::string windowSystemSettings() {
    std::string said;
    const auto add = [&said](const std::string &part) { said += (said.empty() ? "" : ", ") + part; };
    for (const char *name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"})
        if (const char *value = setValue(name)) add(std::string(name) + "=" + value);
    if (!setValue("DISPLAY") && !setValue("WAYLAND_DISPLAY")) add("neither DISPLAY nor WAYLAND_DISPLAY is set");
    return said;
}

// Qt's own lines before the fatal one (which plugin, which display) are
// passed on as they come; the fatal one, which would abort, is answered.
void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type != QtFatalMsg) {
        if (passOn != nullptr) passOn(type, context, message);
        return;
    }
    std::fprintf(stderr,
                 "%s: cannot start: no window system could be reached (%s); "
                 "QT_QPA_PLATFORM=offscreen runs it without one\n",
                 programName, windowSystemSettings().c_str());
    std::fflush(stderr);
    // The application is half made: nothing of it may be torn down.
    std::_Exit(1);
}

}  // namespace

EndWithoutDisplay::EndWithoutDisplay(const char *program) {
    if (program == nullptr || *program == '\0') program = "the program";  // started with no arguments at all
    const char *slash = std::strrchr(program, '/');
    programName = slash != nullptr ? slash + 1 : program;
    passOn = qInstallMessageHandler(handle);
}

EndWithoutDisplay::~EndWithoutDisplay() { qInstallMessageHandler(passOn); }

}  // namespace dialogkit
