// CAboutDlg, dialog 100: the program's version and the board's driver, FPGA
// and firmware versions. Whoever opens the box hands it over (board and the
// session) and calls readVersions() before running it, so each opening reads
// them anew.
#pragma once

#include <string>

#include "operation_dialog.h"

namespace velkpanel {

class CAboutDlg : public OperationDialog {
public:
    explicit CAboutDlg(QWidget *parent = nullptr);

    std::string firmwareText;  // control 1016
    std::string driverText;    // control 1017
    std::string fpgaText;      // control 1018

    // Fills the three texts: "DEMO" each in demonstration mode (the
    // session's, not the handed-over flag), without a library call; otherwise from the board,
    // every status ignored, a failed read leaving its text empty.
    void readVersions();

protected:
    bool onInitDialog() override;
};

// The firmware text: the block is read up to four times, until its byte i is
// 0 on read i; each read with a non-zero byte i is shown as
// "%02X-%02X-%02X-%02X". Empty when the first byte is 0.
std::string readFirmwareText(VelkBoard *board);
// The FPGA text; empty for models without an FPGA version.
std::string readFpgaText(VelkBoard *board);
// The driver text: up to its first NUL, at most 7 characters.
std::string readDriverText(VelkBoard *board);

}  // namespace velkpanel
