/*
 * Ties one open board handle to a C++ object and turns library statuses into exceptions with
 * readable text. A failing call passes through check(), which throws Failure; the text is composed
 * when the exception is built, and the call's name is added when it is printed. BoardSession opens
 * through openQuietly(), which swaps the process's standard output for a pipe while VELK_open
 * runs, so output from another thread at that moment would land in the pipe.
 */
#include "board.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "values.h"

namespace velk::cli {
namespace {

// How a message begins for each kind of status.
std::string leadOf(VelkStatus status) {
    switch (status) {
    case VELK_OPEN_FAILED: return "the device could not be opened";
    case VELK_NO_MEMORY: return "out of memory";
    case VELK_CLOSE_FAILED: return "closing the device failed";
    case VELK_NO_HANDLE: return "no board handle";
    case VELK_NOT_SUPPORTED: return "not available on this board model";
    case VELK_NOT_READY: return "the board is not ready";
    case VELK_REQUEST_FAILED: return "the request failed";
    case VELK_BUSY: return "the board is busy";
    default:
        // Relies on the codes from VELK_BAD_VALUE to VELK_BAD_CORRECTION being contiguous; a code
        // of another kind placed between them would get this text too.
        return status >= VELK_BAD_VALUE && status <= VELK_BAD_CORRECTION ? "the board refused the value"
                                                                         : "unexpected result";
    }
}

std::string describe(VelkStatus status, const std::string &lead) {
    return (lead.empty() ? leadOf(status) : lead) + " (status " + std::to_string(status) + ": " +
           statusMeaning(status) + ")";
}

}  // namespace

const char *statusMeaning(VelkStatus status) {
    switch (status) {
    case VELK_SUCCESS: return "done";
    case VELK_OPEN_FAILED: return "open failed";
    case VELK_NO_MEMORY: return "no memory";
    case VELK_CLOSE_FAILED: return "close failed";
    case VELK_NO_HANDLE: return "no handle";
    case VELK_NOT_SUPPORTED: return "not supported on this model";
    case VELK_BAD_VALUE: return "value out of range";
    case VELK_BAD_YEAR: return "year out of range";
    case VELK_BAD_DAY: return "day out of range";
    case VELK_BAD_HOUR: return "hours out of range";
    case VELK_BAD_MINUTE: return "minutes out of range";
    case VELK_BAD_SECOND: return "seconds out of range";
    case VELK_BAD_CORRECTION: return "correction out of range";
    case VELK_NOT_READY: return "not ready or timed out";
    case VELK_REQUEST_FAILED: return "request failed";
    case VELK_BUSY: return "busy";
    default: return "unknown status";
    }
}

Failure::Failure(VelkStatus status, std::string call, std::string lead)
    : std::runtime_error(describe(status, lead)), status_(status), call_(std::move(call)) {}

std::string Failure::message(const std::string &command) const {
    // "FPGA version" failing under the command "versions" is named in front; "time" failing under
    // "time" is not, since run() already prints the command.
    return call_.empty() || call_ == command ? what() : call_ + ": " + what();
}

void check(VelkStatus status, const char *call) {
    if (status != VELK_SUCCESS) throw Failure(status, call);
}

std::string deviceDirectory() {
    const char *dir = std::getenv("VELK_DEVICE_DIR");
    return dir != nullptr && dir[0] != '\0' ? dir : "/dev";
}

void checkDeviceName(const std::string &name, const std::string &from) {
    // A slash or a dot name would leave the device directory, and an embedded NUL would cut the
    // name short once it is passed as a C string.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || name.size() > NAME_MAX)
        throw UsageError(from + " must be a device name (one file name in " + deviceDirectory() + "), not " +
                         echoed(name));
}

VelkStatus openQuietly(VelkBoard **board, const char *name, int &openError) {
    openError = 0;
    // Text buffered earlier must reach the real output before descriptor 1 is replaced, or it
    // would end up in the pipe.
    std::fflush(stdout);
    int pipeFds[2];
    const int saved = dup(STDOUT_FILENO);
    // Without a spare descriptor or a pipe the board is still opened, but the library's line is
    // not captured and openError stays 0.
    if (saved < 0 || pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (saved >= 0) ::close(saved);
        return VELK_open(board, name);
    }
    dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[1]);
    const VelkStatus status = VELK_open(board, name);
    // Pushes the library's buffered text into the pipe; left until after the next line, it would
    // go to the real output.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // The only writer is gone, so the read ends at what the library wrote.
    char line[128] = {};
    std::size_t got = 0;
    // Reads at most 127 bytes, so the zeroed last byte still ends the string for sscanf.
    for (ssize_t n; got + 1 < sizeof line && (n = read(pipeFds[0], line + got, sizeof line - 1 - got)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(pipeFds[0]);
    unsigned error = 0;
    // The number is hexadecimal: "Last error d" gives 13, which is EACCES on Linux.
    if (status == VELK_OPEN_FAILED && std::sscanf(line, "Last error %x", &error) == 1)
        openError = static_cast<int>(error);
    return status;
}

BoardSession::BoardSession(const std::string &name) : name_(name) {
    int openError = 0;
    const VelkStatus status = openQuietly(&board_, name.c_str(), openError);
    if (status == VELK_SUCCESS) return;
    std::string lead = "cannot open " + name + " (" + deviceDirectory() + "/" + name + ")";
    if (openError != 0) lead += ": " + std::string(std::strerror(openError));
    throw Failure(status, "", lead);
}

BoardSession::~BoardSession() {
    // The status is dropped because a destructor may run while another exception unwinds; close()
    // is the way to learn of a failure.
    if (board_ != nullptr) VELK_close(board_);
}

void BoardSession::close() {
    // Cleared before the call, so that the destructor does not close the handle a second time when
    // this throws.
    VelkBoard *board = board_;
    board_ = nullptr;
    if (const VelkStatus status = VELK_close(board); status != VELK_SUCCESS) throw Failure(status, "close");
}

bool readSynchronized(BoardSession &b) {
    uint8_t block[4] = {};
    check(VELK_synchStatus(b.handle(), block), "sync status");
    return block[0] != 0;
}

std::string modelText(uint16_t model) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", model);
    return text;
}

bool selectableClockModel(uint16_t model) { return model == 0x7000 || model == 0x7100; }

}  // namespace velk::cli
