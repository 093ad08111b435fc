// Pictures of dialogs: each program lists its dialogs in a DialogGallery and
// builds a small "render-dialogs DIR" tool that writes one PNG per dialog,
// for reviewing layouts without running the program.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace dialogkit {

class Dialog;

// The dialog as it looks when it opens: initialised (its messages recorded,
// not shown) and laid out, drawn offscreen. The dialog is left hidden.
QImage renderDialog(Dialog &dialog);

// Renders the dialog into a PNG file; false with *error set if it cannot.
bool renderDialogToPng(Dialog &dialog, const QString &path, QString *error = nullptr);

class DialogGallery {
public:
    using Factory = std::function<std::unique_ptr<Dialog>()>;
    struct Entry {
        QString name;  // the file name without ".png"
        Factory make;
    };

    void add(QString name, Factory make);
    const std::vector<Entry> &entries() const { return entries_; }

    // Writes DIR/NAME.png for every entry (creating DIR). Returns the files
    // written; on a failure stops with *error set.
    QStringList renderAll(const QString &directory, QString *error = nullptr) const;

private:
    std::vector<Entry> entries_;
};

// The whole of a "render-dialogs DIR" program: makes the application
// (offscreen unless a platform is chosen), lets fill list the dialogs,
// renders them and prints each file written. Returns the exit status:
// 0 done, 1 a file could not be written, 2 wrong arguments.
int renderDialogsMain(int argc, char **argv, const std::function<void(DialogGallery &)> &fill);

}  // namespace dialogkit
