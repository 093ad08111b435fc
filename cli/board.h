// The board as velkctl uses it: one open handle for the length of a
// command, the library's statuses turned into messages, and a failed call
// thrown as Failure (exit status 1).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "velk_api.h"

namespace velk::cli {

// What a status means, for messages: "year out of range".
const char *statusMeaning(VelkStatus status);

// A board operation that did not succeed. `call` names the library call
// when a command makes several ("FPGA version"), else it is empty; `lead`
// replaces the usual description of the status ("no heartbeat within 2 s").
class Failure : public std::runtime_error {
public:
    Failure(VelkStatus status, std::string call, std::string lead = {});
    // A failure that is not the library's (a directory that cannot be read).
    explicit Failure(const std::string &message) : std::runtime_error(message), status_(VELK_SUCCESS) {}
    VelkStatus status() const { return status_; }
    const std::string &call() const { return call_; }
    // The message, with the call's name unless the command is named so.
    std::string message(const std::string &command) const;

private:
    VelkStatus status_;
    std::string call_;
};

// Throws Failure unless `status` is VELK_SUCCESS.
void check(VelkStatus status, const char *call = "");

// The device directory as the library resolves it: $VELK_DEVICE_DIR, or /dev.
std::string deviceDirectory();

// A device name the library can open: one plain file name. Throws UsageError.
void checkDeviceName(const std::string &name, const std::string &from);

class BoardSession {
public:
    // Opens the board; throws Failure (with the reason the device could not
    // be opened) when that fails.
    explicit BoardSession(const std::string &name);
    ~BoardSession();
    BoardSession(const BoardSession &) = delete;
    BoardSession &operator=(const BoardSession &) = delete;

    VelkBoard *handle() const { return board_; }
    uint16_t model() const { return board_->model; }
    const std::string &name() const { return name_; }
    // Closes the board now; throws Failure when the library cannot.
    void close();

private:
    std::string name_;
    VelkBoard *board_ = nullptr;
};

// VELK_open with the library's "Last error" line kept off standard output,
// where it would break a JSON document. `openError` receives the errno the
// line carried, when the device could not be opened.
VelkStatus openQuietly(VelkBoard **board, const char *name, int &openError);

// Whether the board is synchronized to its reference.
bool readSynchronized(BoardSession &b);

// "0x9070"
std::string modelText(uint16_t model);

// Models 0x7000 and 0x7100 take the year in the set-time request and a
// heartbeat type and start of their own.
bool selectableClockModel(uint16_t model);

}  // namespace velk::cli
