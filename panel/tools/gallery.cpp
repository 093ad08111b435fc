/*
 * Registers a maker for each dialog picture: the main window, the board selection, the About box,
 * then one per registered operation. The makers run later and keep a copy of the handover, but
 * only a reference to the operations, which must therefore outlive the gallery.
 */
#include "gallery.h"

#include <QRegularExpression>

#include "about_dialog.h"
#include "main_window.h"
#include "select_board_dialog.h"

namespace velkpanel {
namespace {

// "131-retrieve-time" for dialog 131 captioned "Retrieve Time".
QString pictureName(const dialogkit::Dialog &dialog) {
    QString slug = dialog.windowTitle().toLower();
    // Runs of other characters become one hyphen, then hyphens at the ends go: "Set Time..." gives
    // "set-time-", then "set-time".
    slug.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    slug.remove(QRegularExpression(QStringLiteral("^-+|-+$")));
    return QStringLiteral("%1-%2").arg(dialog.templateId()).arg(slug);
}

}  // namespace

void fillGallery(dialogkit::DialogGallery &gallery, Session &session, const OperationRegistry &operations) {
    gallery.add(QStringLiteral("102-main-window"), [] {
        auto window = std::make_unique<CVelkpanelDlg>();
        // With a board adopted, the window does not ask for one when it starts.
        window->adoptBoard(makeDemonstrationBoard(), true);
        return window;
    });
    gallery.add(QStringLiteral("144-select-timing-board"), [] { return std::make_unique<CVelkSelectBoard>(); });
    const Handover handover = handoverFrom(session);
    gallery.add(QStringLiteral("100-about"), [handover] {
        auto about = std::make_unique<CAboutDlg>();
        about->takeHandover(handover);
        about->readVersions();
        return about;
    });
    for (int id : operations.commandIds()) {
        // This dialog is made only to read its caption and number.
        const QString name = pictureName(*operations.make(id, handover));
        gallery.add(name, [&operations, id, handover] { return operations.make(id, handover); });
    }
}

}  // namespace velkpanel
