// velkctl's commands. Each factory reads the command's arguments (throwing
// UsageError for any it refuses, before the board is touched) and returns
// the action that carries the command out.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "board.h"
#include "report.h"
#include "velkctl.h"

namespace velk::cli {

struct Context {
    Output &out;
    Host &host;
    std::string device;  // the board's device name
    std::ostream &err;   // messages that are not the command's result
};

using Action = std::function<int(Context &)>;
using BoardAction = std::function<int(Context &, BoardSession &)>;

// Opens the context's board, runs `action` on it and closes the board.
Action onBoard(BoardAction action);
// A command that is one call taking the board alone; `done` is its report.
Action singleCall(VelkStatus (*call)(VelkBoard *), Report done);

// Board, time and settings (board_commands.cpp).
Action listCommand();
Action statusCommand();
Action timeCommand();
Action timeSetCommand(const std::vector<std::string> &when);
Action yearSetCommand(const std::string &year);
Action dateCommand();
Action positionCommand();
Action satellitesCommand();
Action syncCommand(const std::string &mode);
Action delaySetCommand(const std::string &micros);
Action oscillatorSetCommand(const std::string &setting);
Action versionsCommand();
Action peekCommand(const std::string &offset);
Action pokeCommand(const std::string &offset, const std::string &value);
Action resetFirmwareCommand();

// Heartbeat, match and time-tag events (event_commands.cpp).
struct HeartbeatOptions {
    std::string type = "pulse";
    std::string start = "now";
    std::string frequency;
    std::string clock = "10MHz";
};
Action heartbeatSetCommand(const HeartbeatOptions &options);
Action heartbeatWaitCommand(const std::string &timeout);
Action matchSetCommand(bool stop, const std::string &day, const std::string &time);
Action matchWaitCommand(const std::string &timeout);
Action eventsWaitCommand(const std::string &timeout, bool realtime);
Action eventsSimulateCommand(const std::string &count);
Action eventsFlushCommand();
// A limit not given is none; one given empty is refused like any other.
Action eventsDrainCommand(const std::optional<std::string> &count, const std::optional<std::string> &duration,
                          bool realtime);

// A holdover measured on the event input's 1PPS (holdover/holdover_measure.cpp).
struct MeasureOptions {
    std::string duration;
    std::string limits = "1us,10us,100us,1ms";
    std::optional<std::string> output, characteristic, plot;  // files, when given
};
Action holdoverMeasureCommand(const MeasureOptions &options);

}  // namespace velk::cli
