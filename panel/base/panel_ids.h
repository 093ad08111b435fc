// Resource and command ids of velkpanel: dialogs, menu 129's commands, the
// window menu's About item and the controls that code refers to.
#pragma once

namespace velkpanel {

// Dialogs.
inline constexpr int kAboutDialogId = 100;
inline constexpr int kMainDialogId = 102;
inline constexpr int kSelectBoardDialogId = 144;

// Menu 129: File, Help and the operation commands.
inline constexpr int kCmdExit = 32771;
inline constexpr int kCmdTimeRetrieve = 32772;
inline constexpr int kCmdTimeSet = 32773;
inline constexpr int kCmdHeartbeatSet = 32774;
inline constexpr int kCmdHeartbeatCheck = 32792;
inline constexpr int kCmdMatchCheck = 32775;
inline constexpr int kCmdMatchSet = 32776;
inline constexpr int kCmdAbout = 32777;
inline constexpr int kCmdDateSetYear = 32778;
inline constexpr int kCmdDateRetrieve = 32779;
inline constexpr int kCmdEventSimulate = 32780;
inline constexpr int kCmdEventCheck = 32781;
inline constexpr int kCmdSyncStatus = 32785;
inline constexpr int kCmdSyncControl = 32791;
inline constexpr int kCmdPropagationSet = 32786;
inline constexpr int kCmdSatAltitude = 32787;
inline constexpr int kCmdSatLatitude = 32788;
inline constexpr int kCmdSatLongitude = 32789;
inline constexpr int kCmdSatInfo = 32790;

// The window menu's About item: string 101 with system command 0x0010. Any
// command whose id with the low four bits cleared is 0x0010 opens the box.
inline constexpr int kSysCmdAbout = 0x0010;
inline constexpr const char *kStringAboutItem = "&About Velkpanel...";  // string 101

// Controls.
inline constexpr int kMainPictureControl = 141;  // shows bitmap 141
inline constexpr int kAboutIconControl = 128;    // shows icon 128
inline constexpr int kAboutFirmwareEdit = 1016;
inline constexpr int kAboutDriverEdit = 1017;
inline constexpr int kAboutFpgaEdit = 1018;
inline constexpr int kSelectPciRadio = 1027;
inline constexpr int kSelectCpciRadio = 1028;
inline constexpr int kSelectPc104Radio = 1029;
inline constexpr int kSelectDemoRadio = 1034;
inline constexpr int kSelectNameEdit = 1031;
inline constexpr int kSelectOkButton = 1004;
// The clock fields (days, hours, minutes, seconds) of the time, match and
// event dialogs.
inline constexpr int kDaysField = 1000;
inline constexpr int kHoursField = 1003;
inline constexpr int kMinutesField = 1001;
inline constexpr int kSecondsField = 1002;

// The caption of the main window and the About box.
inline constexpr const char *kProgramCaption = "VELK/ORBA Control Utility";
// The program's name: message box captions, --version.
inline constexpr const char *kProgramName = "Velkpanel";

}  // namespace velkpanel
