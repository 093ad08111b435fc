// CVelkpanelDlg, dialog 102: the main window. Its initialisation asks for the
// board (CVelkSelectBoard) and opens it, or sets up demonstration mode; a
// board that does not open is reported and the window ends unseen. The menu
// bar runs the About box and the registered operation dialogs; a right click
// on the window offers "&About Velkpanel..." (system command 16).
//
// The board is held by the run's session; the window releases it with
// releaseBoard() (VELK_close, or free for the demonstration handle), or the
// session does when it ends.
#pragma once

#include <QIcon>
#include <array>
#include <memory>
#include <string>

#include "dialogkit/dialog.h"
#include "program_operations.h"
#include "session.h"
#include "velk_api.h"

class QMenu;

namespace velkpanel {

// The start-up copies the selected name into a zeroed 20-byte buffer: at
// most 19 bytes and the NUL. A longer name is cut at the last whole UTF-8
// character that fits, so the buffer never overflows.
using DeviceNameBuffer = std::array<char, 20>;
DeviceNameBuffer deviceNameBuffer(const std::string &name);

class CVelkpanelDlg : public dialogkit::Dialog {
public:
    // The window of a run whose session is given (and must outlive it).
    explicit CVelkpanelDlg(Session &session, const OperationRegistry &operations = programOperations(),
                           QWidget *parent = nullptr);
    // A window with a session of its own: real clock, real boxes.
    explicit CVelkpanelDlg(const OperationRegistry &operations = programOperations(), QWidget *parent = nullptr);
    ~CVelkpanelDlg() override;

    Session &session() { return *session_; }
    // The board in use: from VELK_open, or the demonstration handle; null
    // until the start-up sets it.
    VelkBoard *board() const { return session_->board().get(); }
    bool demoMode() const { return session_->demoMode(); }
    QIcon icon;

    // Takes board (and its mode) instead of asking for one when the window
    // starts: the session owns it from now on. For dialog pictures and tests.
    void adoptBoard(VelkBoard *board, bool demoMode);
    // Ends the board: VELK_close with its status ignored (also for a null
    // handle), or free for the demonstration handle. board() is null after.
    void releaseBoard();

    // A command of the window menu: 16 (and 17..31) opens the About box.
    void sendSystemCommand(int id);

protected:
    bool onInitDialog() override;
    void onCommand(int id) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    CVelkpanelDlg(std::unique_ptr<Session> ownSession, Session *session, const OperationRegistry &operations,
                  QWidget *parent);
    void buildWindowMenu();
    void selectAndOpenBoard();
    void showAbout();
    void runOperation(int commandId);
    Handover handover();

    std::unique_ptr<Session> ownSession_;
    Session *session_;
    const OperationRegistry &operations_;
    QMenu *windowMenu_ = nullptr;
    bool boardChosen_ = false;
};

}  // namespace velkpanel
