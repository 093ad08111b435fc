// velkctl's command line: the commands and their arguments (CLI11), the
// device to use, and how every outcome becomes an exit status.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "values.h"
#include "velk_version.h"

namespace velk::cli {
namespace {

const char kDefaultDevice[] = "VELKpci0";

const char kFooter[] = R"(Without a COMMAND, velkctl shows the status. Every command takes --help.

Exit status:
  0  done (status: and the board is synchronized)
  1  a board operation failed; the message names the library's status
  2  the command line was refused
  3  status: the board is not synchronized

Environment:
  VELK_DEVICE      the board when -d is not given (otherwise VELKpci0)
  VELK_DEVICE_DIR  the directory of the device (otherwise /dev)
)";

// The value of an option that has no default, when it was given (empty too).
std::optional<std::string> given(const CLI::Option *option, const std::string &value) {
    // Asks the option's count and not the string, since an option left out and one given an empty
    // value both leave the string empty.
    return option->count() > 0 ? std::optional<std::string>(value) : std::nullopt;
}

// The whole command line, with the place every argument is read into.
class CommandLine {
public:
    // CLI11 keeps references to the members and the lambdas capture `this`, so the object must
    // stay where it is until the chosen action has been made.
    CommandLine();

    CLI::App app{
        "Operates a VELK timing board: reads and sets its time, heartbeat, match,\n"
        "time-tag events, synchronization, position, versions and registers.",
        "velkctl"};
    std::string device;
    bool json = false;

    // `make` runs after parsing, so its lambda sees the final values of the members. It checks the
    // arguments and returns the Action, which does the work when called. With `usesDevice` false,
    // run() neither chooses nor checks a device name.
    struct Entry {
        std::function<Action()> make;
        bool usesDevice = true;
    };
    // Each command that does something, by its CLI11 node.
    std::map<const CLI::App *, Entry> commands;

    // The node the command line reached: the deepest parsed command.
    const CLI::App *reached() const;

private:
    CLI::App *add(CLI::App &parent, const std::string &name, const std::string &help, std::function<Action()> make);
    // A command that only groups others ("heartbeat": set, wait).
    CLI::App *group(const std::string &name, const std::string &help);
    // --timeout S of the three waits.
    void addTimeout(CLI::App *command);
    // --realtime of the commands that take events as they come.
    void addRealtime(CLI::App *command);

    // Numbers are kept as text and parsed by the command functions, which refuse bad ones with
    // UsageError. Commands share members where they take the same argument, as peek and poke do
    // with offset_; that works because one command runs per command line.
    std::vector<std::string> when_;
    std::string year_, sync_, micros_, setting_, offset_, value_, count_, duration_;
    // The default lives here, as text: an option that is not given leaves its member untouched,
    // and the command parses "10" as if it had been typed.
    std::string timeout_ = "10";
    std::string simulate_ = "1";
    std::string day_, time_;
    // Kept so that given() can ask, after parsing, whether the option was on the command line.
    const CLI::Option *countOption_ = nullptr;
    const CLI::Option *durationOption_ = nullptr;
    bool stop_ = false;
    bool realtime_ = false;
    HeartbeatOptions heartbeat_;
    MeasureOptions measure_;
    std::string output_, characteristic_, plot_;
    const CLI::Option *outputOption_ = nullptr, *characteristicOption_ = nullptr, *plotOption_ = nullptr;
};

CLI::App *CommandLine::add(CLI::App &parent, const std::string &name, const std::string &help,
                           std::function<Action()> make) {
    CLI::App *command = parent.add_subcommand(name, help);
    // Keyed by the node's address, which is what reached() returns to run(). The entry starts with
    // usesDevice true; the constructor turns it off where needed.
    commands[command] = Entry{std::move(make)};
    return command;
}

CLI::App *CommandLine::group(const std::string &name, const std::string &help) {
    CLI::App *command = app.add_subcommand(name, help);
    // A group gets no entry in `commands`. Without this rule a bare "velkctl heartbeat" would
    // parse, find no entry in run() and show the status instead of being refused.
    command->require_subcommand(1);
    return command;
}

void CommandLine::addTimeout(CLI::App *command) {
    command->add_option("--timeout", timeout_, "seconds to wait at most (fraction allowed; default 10)")
        ->type_name("S");
}

void CommandLine::addRealtime(CLI::App *command) {
    command->add_flag(
        "--realtime", realtime_,
        "real-time priority (SCHED_FIFO " + std::to_string(kRealtimePriority) + ") and locked memory, when permitted");
}

CommandLine::CommandLine() {
    app.add_option("-d,--device", device, "the board's device name (default $VELK_DEVICE, else VELKpci0)")
        ->type_name("NAME");
    app.add_flag("--json", json, "write JSON (one document, or one object a line for streams)");
    app.set_version_flag("--version", std::string("velkctl ") + VELK_VERSION_STRING);
    // No command at all is allowed, since run() then falls back to status.
    app.require_subcommand(0, 1);
    // Lets a command pass options it does not know up to its parent, so "velkctl time --json"
    // works like "velkctl --json time". Subcommands inherit the setting when they are created, so
    // it has to come before the first add().
    app.fallthrough();
    app.footer(kFooter);

    // The list opens the boards it finds by itself. With usesDevice left on, an unusable
    // VELK_DEVICE would stop it before it began.
    commands[add(app, "list", "the boards in the device directory, with model and synchronization", [] {
        return listCommand();
    })].usesDevice = false;
    add(app, "status", "model, synchronization, time, date, versions, position (the default)",
        [] { return statusCommand(); });

    // Made with add() and not group(), because "velkctl time" is a command of its own besides
    // being the parent of "time set".
    CLI::App *time = add(app, "time", "the board's time of year", [] { return timeCommand(); });
    // CLI11 checks just the number of words here, one or two; which words go together is for
    // timeSetCommand() to decide, so "now 12:00:00" passes this point and is refused there.
    add(*time, "set", "set the time of year: DAY HH:MM:SS, or now (the host's UTC time and year)",
        [this] { return timeSetCommand(when_); })
        ->add_option("WHEN", when_, "DAY (1-366) and HH:MM:SS, or now")
        ->required()
        ->expected(1, 2);
    add(*group("year", "the board's year"), "set", "set the year (1990-2999)", [this] { return yearSetCommand(year_); })
        ->add_option("YYYY", year_, "the year")
        ->required();
    add(app, "date", "the board's calendar date", [] { return dateCommand(); });

    CLI::App *heartbeat = group("heartbeat", "the periodic heartbeat output");
    CLI::App *hbSet =
        add(*heartbeat, "set", "program the heartbeat", [this] { return heartbeatSetCommand(heartbeat_); });
    // The options of this command carry no CLI11 check on their values; the text reaches
    // heartbeatSetCommand() as it was typed.
    hbSet->add_option("--freq", heartbeat_.frequency, "frequency in hertz")->type_name("HZ")->required();
    hbSet->add_option("--type", heartbeat_.type, "pulse (default) or square")->type_name("pulse|square");
    hbSet->add_option("--start", heartbeat_.start, "now (default) or at the next cycle")->type_name("now|next");
    hbSet->add_option("--clock", heartbeat_.clock, "counter clock of models 0x7000 and 0x7100 (default 10MHz)")
        ->type_name("10MHz|3MHz|1MHz|1kHz");
    addTimeout(
        add(*heartbeat, "wait", "wait for the next heartbeat", [this] { return heartbeatWaitCommand(timeout_); }));

    CLI::App *match = group("match", "the match: an event at a programmed time of year");
    CLI::App *matchSet =
        add(*match, "set", "program the match time", [this] { return matchSetCommand(stop_, day_, time_); });
    matchSet->add_flag("--stop", stop_, "a stop match (default: start)");
    matchSet->add_option("DAY", day_, "day of year, 1-366")->required();
    matchSet->add_option("TIME", time_, "HH:MM:SS[.ffffff]")->required();
    addTimeout(add(*match, "wait", "wait for the match", [this] { return matchWaitCommand(timeout_); }));

    CLI::App *events = group("events", "time-tag events");
    CLI::App *eventsWait = add(*events, "wait", "wait for the next event and show it",
                               [this] { return eventsWaitCommand(timeout_, realtime_); });
    addTimeout(eventsWait);
    addRealtime(eventsWait);
    // N may be left out, in which case simulate_ still holds its initial "1".
    add(*events, "simulate", "record N events of the board's current time (default 1)", [this] {
        return eventsSimulateCommand(simulate_);
    })->add_option("N", simulate_, "how many (1-1000000)");
    add(*events, "flush", "empty the event FIFO", [] { return eventsFlushCommand(); });
    CLI::App *drain =
        add(*events, "drain", "show every event as it comes until the count, the duration or Ctrl-C, then a summary",
            [this] {
                // The option pointers are null while this lambda is being created and are filled
                // in just below. It reads them through `this` when the action is made, by which
                // time they are set.
                return eventsDrainCommand(given(countOption_, count_), given(durationOption_, duration_), realtime_);
            });
    countOption_ = drain->add_option("--count", count_, "stop after N events")->type_name("N");
    durationOption_ = drain->add_option("--duration", duration_, "stop after S seconds")->type_name("S");
    addRealtime(drain);

    CLI::App *measure =
        add(*group("holdover", "the board's own holdover, measured"), "measure",
            "freewheel for DURATION, time-tagging a reference's 1PPS on the event input, then synchronize again and "
            "fit the drift",
            [this] {
                // The three file options become optionals at this point, so the command can tell
                // "no file wanted" from a file name that was given but empty.
                measure_.output = given(outputOption_, output_);
                measure_.characteristic = given(characteristicOption_, characteristic_);
                measure_.plot = given(plotOption_, plot_);
                return holdoverMeasureCommand(measure_);
            });
    measure->add_option("--duration", measure_.duration, "how long to freewheel: seconds, or with s, m, h or d")
        ->type_name("DURATION")
        ->required();
    measure->add_option("--spec", measure_.limits, "time errors whose crossing to tell (default 1us,10us,100us,1ms)")
        ->type_name("LIST");
    outputOption_ = measure->add_option("--output", output_, "the pulses' JSON lines to FILE, not standard output")
                        ->type_name("FILE");
    characteristicOption_ =
        measure->add_option("--characteristic", characteristic_, "write the board's oscillator characteristic")
            ->type_name("FILE");
    plotOption_ = measure->add_option("--plot", plot_, "a PNG of the error, the limits and the fit (needs gnuplot)")
                      ->type_name("FILE.png");

    add(app, "position", "latitude, longitude and altitude (models with a satellite receiver)",
        [] { return positionCommand(); });
    add(app, "satellites", "the number of satellites tracked", [] { return satellitesCommand(); });
    // MODE may be absent, and sync_ is then empty, which syncCommand() takes as a request to read
    // the state. The IsMember check matters to that function as well: it treats any other word
    // than "synchronize" as freewheel.
    add(app, "sync", "whether the board is synchronized; or set its mode", [this] { return syncCommand(sync_); })
        ->add_option("MODE", sync_, "freewheel or synchronize")
        ->check(CLI::IsMember({"freewheel", "synchronize"}));
    add(*group("delay", "the propagation delay correction"), "set", "set the correction in microseconds",
        [this] { return delaySetCommand(micros_); })
        ->add_option("US", micros_, "microseconds, may be negative")
        ->required();
    add(*group("oscillator", "the oscillator (models 0x7000 and 0x7100)"), "set", "set the oscillator (0-4)",
        [this] { return oscillatorSetCommand(setting_); })
        ->add_option("SETTING", setting_, "0 to 4")
        ->required();
    add(app, "versions", "driver, FPGA and firmware versions", [] { return versionsCommand(); });
    add(app, "peek", "read a register", [this] { return peekCommand(offset_); })
        ->add_option("ADDR", offset_, "register offset, 0 to 0xFFFF")
        ->required();
    // Uses the same offset_ as peek and adds value_; both are parsed in pokeCommand(), before a
    // board is opened.
    CLI::App *poke = add(app, "poke", "write a register", [this] { return pokeCommand(offset_, value_); });
    poke->add_option("ADDR", offset_, "register offset, 0 to 0xFFFF")->required();
    poke->add_option("VALUE", value_, "32-bit value")->required();
    add(app, "reset-firmware", "restart the board's firmware (takes 10 seconds)",
        [] { return resetFirmwareCommand(); });
}

// Also called by run() after a parse error, to name the command in the message, so it must cope
// with a command line that was read only in part.
const CLI::App *CommandLine::reached() const {
    const CLI::App *node = &app;
    for (bool deeper = true; deeper;) {
        deeper = false;
        // An empty filter makes CLI11 return the subcommands whether or not they were parsed,
        // hence the test of parsed(). The walk goes down one level per round: the root, then
        // "time", then "set", and stops when no child was parsed.
        for (const CLI::App *sub : node->get_subcommands({})) {
            if (sub->parsed() > 0) {
                node = sub;
                deeper = true;
                break;
            }
        }
    }
    return node;
}

// "time set" for the node of `velkctl time set`.
std::string pathOf(const CLI::App *node) {
    std::string path;
    // Climbs from the node and puts each name in front: "set", then "time set". The root has no
    // parent and is left out, so the path of the root itself is empty.
    for (; node != nullptr && node->get_parent() != nullptr; node = node->get_parent())
        path = node->get_name() + (path.empty() ? "" : " " + path);
    return path;
}

// -d, else $VELK_DEVICE, else the default.
std::string chosenDevice(const CLI::App &app, const std::string &option) {
    const char *env = std::getenv("VELK_DEVICE");
    // Goes by the count, so that `-d ""` is taken as a given name and refused, not replaced by the
    // environment or the default.
    const bool given = app.get_option("--device")->count() > 0;
    // A VELK_DEVICE that is set but empty is used as well, and then refused by checkDeviceName().
    // This differs from VELK_DEVICE_DIR, where empty counts as not set.
    const std::string name = given ? option : env != nullptr ? env : kDefaultDevice;
    // The second argument names the source to blame in the message: VELK_DEVICE only when the name
    // really came from there.
    checkDeviceName(name, given || env == nullptr ? "-d" : "VELK_DEVICE");
    return name;
}

// CLI11 reads `--json=` as `--json`: a flag given an empty value would be
// on. Refused instead, as an empty value is for every other option.
void refuseEmptyFlagValues(const std::vector<std::string> &args, const CLI::App &reached) {
    for (const std::string &arg : args) {
        if (arg == "--") return;  // what follows is no option
        // Four characters is the shortest match, as in "--x=". Short options and flags with a
        // value after the equals sign are passed over.
        if (arg.size() < 4 || !arg.starts_with("--") || !arg.ends_with("=")) continue;
        // Drops the two dashes and the equals sign: "--json=" has 7 characters, so 4 are taken
        // from position 2, giving "json".
        const std::string name = arg.substr(2, arg.size() - 3);
        // Goes from the reached command up to the root, because fallthrough accepts a parent's
        // flags after the command. An option whose expected maximum is 0 is a flag; one that takes
        // a value, such as --timeout, is not refused here.
        for (const CLI::App *node = &reached; node != nullptr; node = node->get_parent())
            for (const CLI::Option *option : node->get_options())
                if (option->get_expected_max() == 0 && option->check_lname(name))
                    throw UsageError("--" + name + " was given an empty value: give --" + name + " alone");
    }
}

}  // namespace

// Parses, checks and then runs one command, and maps the outcome to an exit status. `where` holds
// the command's path for messages and stays empty until it is known, so the handlers below can use
// it at whatever stage the exception came.
int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err, Host &host) {
    CommandLine line;
    std::string where;
    const auto usage = [&](const std::string &message) {
        err << "velkctl: " << (where.empty() ? "" : where + ": ") << shortened(message) << "\nTry 'velkctl "
            << (where.empty() ? "" : where + " ") << "--help'.\n";
        return kUsage;
    };
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        try {
            // CLI11 consumes the vector it is handed, which is why it gets a copy; `args` is
            // needed again for refuseEmptyFlagValues().
            line.app.parse(reversed);
        } catch (const CLI::CallForHelp &e) {
            // The help and version requests derive from ParseError, so their handlers must stand
            // before that one, or asking for help would be reported as a usage error. exit()
            // prints the text and returns 0 for them.
            return line.app.exit(e, out, err);
        } catch (const CLI::CallForAllHelp &e) {
            return line.app.exit(e, out, err);
        } catch (const CLI::CallForVersion &e) {
            return line.app.exit(e, out, err);
        } catch (const CLI::ParseError &e) {
            where = pathOf(line.reached());
            return usage(e.what());
        }
        const CLI::App *node = line.reached();
        where = pathOf(node);
        // Has to follow the parse, since the flags to compare with depend on the command reached.
        refuseEmptyFlagValues(args, *node);
        const auto found = line.commands.find(node);
        // A command line without a command ends at the root, which has no entry, and gets the one
        // of "status".
        const CommandLine::Entry entry =
            found != line.commands.end() ? found->second : line.commands.at(line.app.get_subcommand("status"));
        Output output(out, line.json);
        Context context{output, host, "", err};
        if (entry.usesDevice) context.device = chosenDevice(line.app, line.device);
        // Argument errors surface here, before the action opens a board, so a mistyped value
        // leaves the hardware untouched.
        const Action action = entry.make();
        // Set this late on purpose of the messages: an error in the device name of a bare
        // "velkctl" points to "velkctl --help", while a failure during the action is reported
        // under "status".
        if (where.empty()) where = "status";
        return action(context);
    } catch (const UsageError &e) {
        return usage(e.what());
    } catch (const Failure &e) {
        // Failure is a std::runtime_error, so this handler must come before the general one, which
        // would lose the name of the failed call.
        err << "velkctl: " << (where.empty() ? "" : where + ": ") << e.message(where) << '\n';
        return kFailed;
    } catch (const std::exception &e) {
        err << "velkctl: " << (where.empty() ? "" : where + ": ") << e.what() << '\n';
        return kFailed;
    }
}

std::vector<std::string> commandPaths() {
    CommandLine line;
    std::vector<std::string> paths;
    // The map is ordered by node address, which says nothing about the names, so the paths are
    // sorted afterwards. Groups such as "heartbeat" do not appear, having no entry.
    for (const auto &[node, entry] : line.commands) paths.push_back(pathOf(node));
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace velk::cli
