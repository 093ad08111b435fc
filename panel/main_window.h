// CVelkpanelDlg, dialog 102: the main window. Its initialisation asks for the
// board (CVelkSelectBoard) and opens it, or sets up demonstration mode; a
// board that does not open is reported and the window ends unseen. The menu
// bar runs the About box and the registered operation dialogs; a right click
// on the window offers "&About Velkpanel..." (system command 16).
//
// The board belongs to the window until releaseBoard(): VELK_close, or free
// for the demonstration handle.
#pragma once

#include <QFuture>
#include <QIcon>
#include <QImage>
#include <array>
#include <string>

#include "dialogkit/dialog.h"
#include "operation_registry.h"
#include "velk_api.h"

class QMenu;

namespace velkpanel {

dialogkit::DialogTemplate mainWindowTemplate();

// The client area's picture: picture from the origin, scaled down to fit a
// smaller client area (proportions kept); in a larger one (a dialog font
// wider or taller than the one the layout was drawn in) its last column and
// row, the backdrop, are drawn on to the edges.
QImage pictureForClient(const QImage& picture, QSize client);

// The start-up copies the selected name into a zeroed 20-byte buffer: at
// most 19 bytes and the NUL. A longer name is cut at the last whole UTF-8
// character that fits, so the buffer never overflows.
using DeviceNameBuffer = std::array<char, 20>;
DeviceNameBuffer deviceNameBuffer(const std::string& name);

class CVelkpanelDlg : public dialogkit::Dialog {
public:
    explicit CVelkpanelDlg(const OperationRegistry& operations = programOperations(), QWidget* parent = nullptr);
    ~CVelkpanelDlg() override;  // releases a board still held

    VelkBoard* board = nullptr;  // from VELK_open, or the demonstration handle
    bool demoMode = false;
    QIcon icon;

    // Takes board (and its mode) instead of asking for one when the window
    // starts: the window owns it from now on. For dialog pictures and tests.
    void adoptBoard(VelkBoard* board, bool demoMode);
    // Ends the board: VELK_close with its status ignored (also for a null
    // handle), or free for the demonstration handle. board is null after.
    void releaseBoard();

    // The window's own menu, offered on a right click; built by the
    // initialisation.
    QMenu* windowMenu() const { return windowMenu_; }
    // A command of the window menu: 16 (and 17..31) opens the About box.
    void sendSystemCommand(int id);

protected:
    bool onInitDialog() override;
    void onCommand(int id) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CVelkpanelDlg(const OperationRegistry& operations, QWidget* parent, QFuture<QImage> picture);
    void buildWindowMenu();
    void selectAndOpenBoard();
    void showAbout();
    void runOperation(int commandId);

    const OperationRegistry& operations_;
    QFuture<QImage> picture_;
    QMenu* windowMenu_ = nullptr;
    bool boardChosen_ = false;
};

}  // namespace velkpanel
