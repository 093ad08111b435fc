/*
 * Shows the driver, FPGA and firmware versions beside the program's own fixed version line. The
 * constructor only binds three texts to their fields; readVersions fills them and has to run
 * before the dialog opens, because nothing here refreshes the fields later. The three read
 * functions need only a board handle and no dialog. Each gives the library a zero-filled local
 * buffer and returns a string that ends at the first NUL.
 */
#include "about_dialog.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "panel_artwork.h"
#include "panel_ids.h"

namespace velkpanel {

using dialogkit::kDefaultButton;
using dialogkit::kIdOk;

namespace {

dialogkit::DialogTemplate aboutTemplate() {
    constexpr dialogkit::ControlFlags kVersionField = kEditField | kReadOnly;
    // clang-format off
    return dialogkit::DialogTemplate{kAboutDialogId, kProgramCaption, {235, 166}, {
        // id                 kind                     caption                    x    y    w    h  flags
        {kAboutIconControl,   ControlKind::Picture,    "",                         7,   7,  21,  20},
        {kNoControlId,        ControlKind::Label,      "VELK/ORBA Control Utility Version 1.510",
                                                                                  35,  13, 193,   8},
        {kNoControlId,        ControlKind::Label,      "Driver Version:",          7,  40,  62,   8},
        {kAboutDriverEdit,    ControlKind::Edit,       "",                        72,  38, 156,  14, kVersionField},
        {kNoControlId,        ControlKind::Label,      "FPGA Version:",            7,  58,  62,   8},
        {kAboutFpgaEdit,      ControlKind::Edit,       "",                        72,  56, 156,  14, kVersionField},
        {kNoControlId,        ControlKind::Label,      "Firmware Version:",        7,  76,  62,   8},
        {kAboutFirmwareEdit,  ControlKind::Edit,       "",                        72,  74, 156,  14, kVersionField},
        {kNoControlId,        ControlKind::Label,
         "Without a board, choose DEMO at start, or serve an emulated board with "
         "velk-emulator and point VELK_DEVICE_DIR at its directory. README.md tells how.",
                                                                                   7,  98, 221,  32},
        {kIdOk,               ControlKind::PushButton, "OK",                      92, 143,  50,  14,
                                                                                  kTabStop | kDefaultButton},
    }};
    // clang-format on
}

}  // namespace

// No handler is attached to OK here; closing the box is left to the base class.
CAboutDlg::CAboutDlg(QWidget *parent) : OperationDialog(aboutTemplate(), parent) {
    exchange().text(kAboutFirmwareEdit, firmwareText).text(kAboutDriverEdit, driverText).text(kAboutFpgaEdit, fpgaText);
    setPicture(kAboutIconControl, QPixmap::fromImage(iconImage(32)));
}

bool CAboutDlg::onInitDialog() {
    // The base class sets up the dialog first, so the focus chosen below is not overridden by it.
    OperationDialog::onInitDialog();
    // The box's one action has the focus, not a version field.
    focusControl(kIdOk);
    return true;
}

// The board handle must be set before this call outside demonstration mode, since it goes straight
// to the three read functions.
void CAboutDlg::readVersions() {
    if (session().demoMode()) {
        firmwareText = fpgaText = driverText = "DEMO";
        return;
    }
    firmwareText = readFirmwareText(board);
    fpgaText = readFpgaText(board);
    driverText = readDriverText(board);
}

// Each pass reads the whole block again but tests only byte i. With a steady block 01 02 00 04,
// passes 0 and 1 both write "01-02-00-04", and pass 2 finds the zero and stops, leaving that text
// as the result.
std::string readFirmwareText(VelkBoard *board) {
    std::array<char, 17> text{};
    std::array<uint8_t, 4> block{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        VELK_getFirmware(board, block.data());
        // The test comes before the formatting, so a zero byte ends the loop without disturbing
        // the text of the pass before.
        if (block[i] == 0) break;
        // Four two-digit bytes and three dashes make 11 characters, which fit with the final NUL
        // in the 17-byte buffer.
        std::snprintf(text.data(), text.size(), "%02X-%02X-%02X-%02X", block[0], block[1], block[2], block[3]);
    }
    return std::string(text.data(), strnlen(text.data(), text.size()));
}

std::string readFpgaText(VelkBoard *board) {
    std::array<char, 64> text{};
    // The status is dropped; if the library writes nothing, the zero-filled buffer gives an empty
    // string.
    VELK_getFPGA(board, text.data());
    return std::string(text.data(), strnlen(text.data(), text.size()));
}

std::string readDriverText(VelkBoard *board) {
    std::array<char, 8> text{};
    VELK_getDriver(board, text.data());
    // The last byte is never counted: eight bytes without a NUL give seven characters, while "1.2"
    // gives three.
    return std::string(text.data(), strnlen(text.data(), text.size() - 1));
}

}  // namespace velkpanel
