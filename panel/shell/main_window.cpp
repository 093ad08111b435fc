/*
 * Lays out the main window, gets a board when the window starts and then turns menu commands into
 * modal dialogs. Board, messages and random source belong to one Session, either the caller's or
 * one the window owns, and each dialog is given a handover made from it as the dialog opens.
 * adoptBoard() has to come before the window is run, because the initialisation asks for a board
 * unless one was chosen already.
 */
#include "main_window.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <cstring>
#include <ctime>

#include "about_dialog.h"
#include "panel_artwork.h"
#include "main_menu.h"
#include "panel_ids.h"
#include "select_board_dialog.h"
#include "startup_probe.h"

namespace velkpanel {

using dialogkit::ControlKind;
using dialogkit::kNoControlId;

namespace {

dialogkit::DialogTemplate mainWindowTemplate() {
    // The client area holds nothing but the board picture (bitmap 141) from
    // its origin.
    return dialogkit::DialogTemplate{kMainDialogId,
                                     kProgramCaption,
                                     {325, 271},
                                     {{kMainPictureControl, ControlKind::Picture, "", 0, 0, 325, 271}},
                                     dialogkit::kMinimizeBox};
}

}  // namespace

DeviceNameBuffer deviceNameBuffer(const std::string &name) {
    DeviceNameBuffer buffer{};
    // One byte stays free for the NUL, which the zeroed buffer supplies. Take 18 ASCII letters and
    // a two-byte é, 20 bytes in all: length starts at 19, name[19] is the second byte of é, so
    // length drops to 18 and the whole é is left out.
    std::size_t length = std::min(name.size(), buffer.size() - 1);
    // Back off to the start of a UTF-8 character (continuation bytes are 10xxxxxx).
    if (length < name.size())
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    std::memcpy(buffer.data(), name.data(), length);
    return buffer;
}

CVelkpanelDlg::CVelkpanelDlg(Session &session, const OperationRegistry &operations, QWidget *parent)
    : CVelkpanelDlg(nullptr, &session, operations, parent) {}

CVelkpanelDlg::CVelkpanelDlg(const OperationRegistry &operations, QWidget *parent)
    : CVelkpanelDlg(std::make_unique<Session>(), nullptr, operations, parent) {}

// The public constructors pass either ownSession or session, with the other null. ownSession_ must
// stay declared before session_, whose initialiser reads it.
CVelkpanelDlg::CVelkpanelDlg(std::unique_ptr<Session> ownSession, Session *session, const OperationRegistry &operations,
                             QWidget *parent)
    : Dialog(mainWindowTemplate(), parent),
      icon(programIcon()),
      ownSession_(std::move(ownSession)),
      session_(session != nullptr ? session : ownSession_.get()),
      operations_(operations) {
    setMessages(session_->messages());
    // An application window of its own (listed in the task bar), fixed in
    // size, with a minimize button and no maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    if (auto *picture = controlAs<QLabel>(kMainPictureControl)) {
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Right clicks go through to the window's menu.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    setMenuBar(buildMenuBar(
        this, [this](int id) { return id == kCmdExit || id == kCmdAbout || operations_.contains(id); },
        [this](int id) { onCommand(id); }));
    markStartup("window-menu");
}

CVelkpanelDlg::~CVelkpanelDlg() = default;

void CVelkpanelDlg::adoptBoard(VelkBoard *newBoard, bool demo) {
    session_->board().adopt(newBoard, demo);
    boardChosen_ = true;
}

void CVelkpanelDlg::releaseBoard() { session_->board().release(); }

bool CVelkpanelDlg::onInitDialog() {
    Dialog::onInitDialog();
    if (windowMenu_ == nullptr) buildWindowMenu();
    setWindowIcon(icon);
    if (!boardChosen_) {
        // Set before asking, so initialising the window again does not ask a second time.
        boardChosen_ = true;
        selectAndOpenBoard();
    }
    auto *picture = controlAs<QLabel>(kMainPictureControl);
    // Reached even when the board did not open, since onOk() does not leave this method. The
    // picture is made once, for the label's size at this moment.
    if (picture != nullptr && picture->pixmap().isNull())
        picture->setPixmap(QPixmap::fromImage(boardPictureForClient(picture->size())));
    return false;
}

void CVelkpanelDlg::buildWindowMenu() {
    windowMenu_ = new QMenu(this);
    windowMenu_->setObjectName(QStringLiteral("windowMenu"));
    QAction *about = windowMenu_->addAction(QString::fromUtf8(kStringAboutItem));
    about->setObjectName(QString::number(kSysCmdAbout));
    connect(about, &QAction::triggered, this, [this] { sendSystemCommand(kSysCmdAbout); });
}

void CVelkpanelDlg::selectAndOpenBoard() {
    DeviceNameBuffer name{};
    {
        // The block destroys the selection dialog before the board is opened or a failure
        // reported; only the copied name outlives it.
        CVelkSelectBoard selection(this);
        selection.setMessages(&messages());
        selection.exec();  // however it ended, its name counts
        name = deviceNameBuffer(selection.deviceName);
    }

    // The match is exact, so "demo" is tried as a device name. The empty name left by the title
    // bar's close is no cancel either: it goes on to open().
    if (std::strcmp(name.data(), "DEMO") == 0) {
        session_->board().makeDemonstration();
        session_->random().seed(static_cast<uint32_t>(std::time(nullptr)));
        return;
    }
    if (session_->board().open(name.data()) != VELK_SUCCESS) {
        report(QStringLiteral("Could Not Open Device!! [%1]").arg(QString::fromUtf8(name.data())));
        onOk();  // ends the window before it is seen, as Exit would
    }
}

void CVelkpanelDlg::onCommand(int id) {
    if (id == kCmdExit)
        onOk();
    else if (id == kCmdAbout)
        showAbout();
    else if (operations_.contains(id))
        runOperation(id);
    else
        Dialog::onCommand(id);
}

void CVelkpanelDlg::sendSystemCommand(int id) {
    // The mask clears the low four bits: 31 (0x1F) becomes 16 and matches, while 32 (0x20) stays
    // 32 and does not.
    if ((id & 0xFFF0) == kSysCmdAbout) showAbout();
}

void CVelkpanelDlg::contextMenuEvent(QContextMenuEvent *event) {
    if (windowMenu_ != nullptr) windowMenu_->exec(event->globalPos());
}

void CVelkpanelDlg::showAbout() {
    CAboutDlg about(this);
    about.takeHandover(handover());
    about.setMessages(&messages());
    about.readVersions();
    about.exec();
}

Handover CVelkpanelDlg::handover() { return handoverFrom(*session_); }

// The dialog lives for this call only: the unique_ptr deletes it on return, which also takes it
// off the window's list of children. Its flags go along with the parent because setParent() with a
// parent alone would make it a plain child widget inside the window.
void CVelkpanelDlg::runOperation(int commandId) {
    std::unique_ptr<OperationDialog> dialog = operations_.make(commandId, handover());
    if (!dialog) return;
    // Owned by the main window, which it blocks while it runs.
    dialog->setParent(this, dialog->windowFlags());
    dialog->setMessages(&messages());
    dialog->exec();  // its result is not looked at
}

}  // namespace velkpanel
