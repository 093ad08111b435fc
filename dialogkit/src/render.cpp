/*
 * Renders dialogs to images and PNG files without putting them on the screen. renderDialogsMain()
 * starts Qt, lets the caller fill a gallery and renders it into a directory; an entry's factory is
 * run when its turn comes, and its dialog is destroyed before the next is made. Failures travel
 * back as text through an optional error pointer.
 */
#include "dialogkit/render.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <cstdio>
#include <utility>

#include "dialogkit/dialog.h"
#include "dialogkit/recording_messages.h"

namespace dialogkit {

QImage renderDialog(Dialog &dialog) {
    // Initialisation may report something; a picture must not wait for a box.
    Messages *previous = &dialog.messages();
    // This recorder lives on the stack, so the dialog must get its previous messages back before
    // the function returns.
    RecordingMessages quiet(previous->programName());
    dialog.setMessages(&quiet);

    const bool wasOffScreen = dialog.testAttribute(Qt::WA_DontShowOnScreen);
    // With this attribute show() goes through the normal show and layout steps without a visible
    // window.
    dialog.setAttribute(Qt::WA_DontShowOnScreen, true);
    dialog.show();
    const QImage image = dialog.grab().toImage();
    dialog.hide();
    dialog.setAttribute(Qt::WA_DontShowOnScreen, wasOffScreen);
    dialog.setMessages(previous);
    return image;
}

bool renderDialogToPng(Dialog &dialog, const QString &path, QString *error) {
    const QImage image = renderDialog(dialog);
    if (image.isNull() || !image.save(path, "PNG")) {
        if (error != nullptr) *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

void DialogGallery::add(QString name, Factory make) { entries_.push_back(Entry{std::move(name), std::move(make)}); }

// Stops at the first failure and returns the paths written until then, so the list can be short
// when an error is set.
QStringList DialogGallery::renderAll(const QString &directory, QString *error) const {
    QStringList written;
    if (!QDir().mkpath(directory)) {
        if (error != nullptr) *error = QStringLiteral("cannot create directory %1").arg(directory);
        return written;
    }
    for (const auto &entry : entries_) {
        const QString path = QDir(directory).filePath(entry.name + QStringLiteral(".png"));
        const std::unique_ptr<Dialog> dialog = entry.make();
        if (!dialog) {
            if (error != nullptr) *error = QStringLiteral("no dialog for %1").arg(entry.name);
            return written;
        }
        if (!renderDialogToPng(*dialog, path, error)) return written;
        written.append(path);
    }
    return written;
}

int renderDialogsMain(int argc, char **argv, const std::function<void(DialogGallery &)> &fill) {
    // Has to precede QApplication, which picks the platform plugin when constructed; a value
    // already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = argc;
    QApplication application(qtArgc, argv);
    // Qt has removed the options it knows from this list, so one directory should remain after the
    // program name.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2 || arguments[1].startsWith(u'-')) {
        const QString program = QFileInfo(arguments.value(0, QStringLiteral("render-dialogs"))).fileName();
        std::fprintf(stderr, "usage: %s DIR\nWrites a PNG picture of each dialog into DIR.\n", qPrintable(program));
        return 2;
    }
    DialogGallery gallery;
    fill(gallery);
    QString error;
    const QStringList written = gallery.renderAll(arguments[1], &error);
    for (const QString &path : written) std::printf("%s\n", qPrintable(path));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "render-dialogs: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

}  // namespace dialogkit
