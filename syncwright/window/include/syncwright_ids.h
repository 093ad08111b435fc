// Syncwright's resources: the window's dialog and control ids, and the texts
// the window shows.
#pragma once

namespace syncwright {

// The program's name: message box captions, --version.
inline constexpr const char *kProgramName = "Syncwright";

inline constexpr int kWindowDialogId = 102;

inline constexpr int kStartButton = 1001;
inline constexpr int kExitButton = 1002;
inline constexpr int kStopButton = 1003;
inline constexpr int kDeviceNameEdit = 1004;
inline constexpr int kIntervalEdit = 1006;
inline constexpr int kEnableOnStartupCheck = 1007;

// The chart of the recent readings.
inline constexpr int kReadingsDialogId = 103;
inline constexpr int kReadingsStateText = 1101;
inline constexpr int kReadingsChartArea = 1102;
inline constexpr int kReadingsCloseButton = 1103;

inline constexpr long long kMinInterval = 1;
inline constexpr long long kMaxInterval = 2147483647;

namespace text {
inline constexpr const char *kCaption = "Timing Card Syncwright Version 1.300";
inline constexpr const char *kTrayTip = "VELK Server";
inline constexpr const char *kDeviceOpenErrorCaption = "Device Open Error";
inline constexpr const char *kDeviceOpenError = "Unable to open timing device.  Try different device name.";
inline constexpr const char *kLoadingIconError = "Error (%1): Loading Icon";
inline constexpr const char *kStartingDaemonError = "Error Starting Daemon!!";
inline constexpr const char *kShuttingDownCaption = "Shutting Down Syncwright";
inline constexpr const char *kShuttingDownWarning = "Shutting down the daemon will eliminate host synchronization!!";
inline constexpr const char *kStopBeforeExit = "Syncwright must be stopped before exiting!";
// A name that does not fit the 32-byte device name of the shared state.
inline constexpr const char *kDeviceNameTooLong = "Device name too long.  Use at most 31 characters.";
inline constexpr const char *kDeviceNameHasNul = "Device name holds a NUL character.  Try different device name.";
// %1: the settings file's name, %2: why it could not be written.
inline constexpr const char *kSettingsNotSaved = "Unable to write %1 (%2).  The settings were not saved.";
// %1: the settings file's name, %2: why it was not read.
inline constexpr const char *kSettingsNotRead = "Unable to read %1 (%2).  The default settings are used.";
// The chart of the recent readings, and the menu entry that opens it.
inline constexpr const char *kReadingsCaption = "Syncwright Readings";
inline constexpr const char *kReadingHistoryItem = "Reading &History...";
inline constexpr const char *kNoReadingsYet = "No readings yet";
}  // namespace text

}  // namespace syncwright
