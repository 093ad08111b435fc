// The commands that read and set the board: list, status, time, date, year,
// position, satellites, sync, delay, oscillator, versions, registers, reset.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <sys/stat.h>

#include "commands.h"
#include "time_of_year.h"
#include "utc_instant.h"
#include "values.h"

namespace velk::cli {
namespace {

// `format` must consume exactly one unsigned value. The buffer holds 15 characters, enough for the
// longest format used here, "0x%08X" with 10; longer text would be cut.
std::string hex(const char *format, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// --- readings ----------------------------------------------------------------

TimeOfYear readTime(BoardSession &b) {
    VelkTime t{};
    check(VELK_getTime(b.handle(), &t), "time");
    return TimeOfYear::of(t);
}

VelkDate readDate(BoardSession &b) {
    VelkDate d{};
    check(VELK_getDate(b.handle(), &d), "date");
    return d;
}

std::string dateText(const VelkDate &d) {
    char text[24];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{d.year}, unsigned{d.month}, unsigned{d.day});
    return text;
}

Json dateJson(const VelkDate &d) { return {{"year", d.year}, {"month", d.month}, {"day", d.day}}; }

struct Versions {
    std::string driver;
    std::string firmware;
    // Empty becomes null in JSON and "none on this model" in the text.
    std::optional<std::string> fpga;  // none on models without one
};

// The driver's text up to its end or its seventh byte, anything unprintable
// shown as \xNN.
std::string printable(const char *text, std::size_t size) {
    // `size` bounds the loop because the library may fill the buffer without leaving a terminator.
    std::string shown;
    for (std::size_t i = 0; i < size && text[i] != '\0'; ++i) {
        // Without the cast a byte such as 0xE9 could be a negative char and be printed as
        // \xFFFFFFE9 instead of \xE9.
        const auto c = static_cast<unsigned char>(text[i]);
        shown += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : hex("\\x%02X", c);
    }
    return shown;
}

// Makes three library calls and names each one for check(), so that a failure tells which version
// could not be read.
Versions readVersions(BoardSession &b) {
    Versions v;
    char driver[7] = {};
    check(VELK_getDriver(b.handle(), driver), "driver version");
    v.driver = printable(driver, sizeof driver);
    uint8_t firmware[4] = {};
    check(VELK_getFirmware(b.handle(), firmware), "firmware version");
    char text[16];
    // The four bytes are shown as hexadecimal pairs: 0x01, 0x20, 0x00, 0x0A become "01-20-00-0A".
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X", firmware[0], firmware[1], firmware[2], firmware[3]);
    v.firmware = text;
    char fpga[8] = {};
    // A missing FPGA is an answer and not an error: that one status leaves the field empty, and
    // any other goes through check(), which throws unless it is success.
    if (const VelkStatus s = VELK_getFPGA(b.handle(), fpga); s != VELK_NOT_SUPPORTED) {
        check(s, "FPGA version");
        v.fpga = printable(fpga, sizeof fpga);
    }
    return v;
}

void addVersions(Report &r, const Versions &v) {
    r.add("driver", v.driver, "driver", v.driver);
    r.add("fpga", v.fpga ? Json(*v.fpga) : Json(nullptr), "FPGA", v.fpga.value_or("none on this model"));
    r.add("firmware", v.firmware, "firmware", v.firmware);
}

// A latitude or longitude as the board gives it: whole degrees, 180 added
// for the southern or western half, and minutes to four decimals.
struct Angle {
    unsigned degrees;
    double minutes;
    char hemisphere;
    double decimalDegrees;  // negative south and west
};

Angle angleOf(const VelkPosition &p, bool latitude) {
    // South 34 degrees arrives as 214: taking 180 off gives 34 and the negative half. With 30.5
    // minutes the decimal value is 34 + 30.5 / 60, rounded to 34.5083333, and then made negative.
    const bool negative = p.degrees >= 180;
    // The minutes are rounded again after widening to double, which would otherwise bring digits
    // into the JSON that the four decimals do not have.
    Angle a{negative ? p.degrees - 180u : p.degrees, std::round(double{p.minutes} * 1e4) / 1e4,
            latitude ? (negative ? 'S' : 'N') : (negative ? 'W' : 'E'), 0};
    a.decimalDegrees = std::round((a.degrees + a.minutes / 60.0) * 1e7) / 1e7 * (negative ? -1 : 1);
    return a;
}

std::string angleText(const Angle &a) {
    char text[64];
    // The minutes are padded to seven characters, so 5.25 is shown as 05.2500 and the columns of
    // both angles keep their width.
    std::snprintf(text, sizeof text, "%u\u00B0 %07.4f' %c  (%.7f)", a.degrees, a.minutes, a.hemisphere,
                  a.decimalDegrees);
    return text;
}

Json angleJson(const Angle &a) {
    return {{"degrees", a.degrees},
            {"minutes", a.minutes},
            {"hemisphere", std::string(1, a.hemisphere)},
            {"decimal_deg", a.decimalDegrees}};
}

struct Position {
    Angle latitude, longitude;
    double altitudeM;
    unsigned satellites;
};

// None on models without a satellite receiver.
std::optional<Position> readPosition(BoardSession &b) {
    float altitude = 0;
    // The altitude call doubles as the test for a receiver, so it comes first. After it has
    // succeeded, "not supported" from one of the later calls is thrown like any other failure.
    const VelkStatus s = VELK_getAltitude(b.handle(), &altitude);
    if (s == VELK_NOT_SUPPORTED) return std::nullopt;
    check(s, "altitude");
    VelkPosition latitude{}, longitude{};
    check(VELK_getLatitude(b.handle(), &latitude), "latitude");
    check(VELK_getLongitude(b.handle(), &longitude), "longitude");
    VelkSatInfo sats{};
    check(VELK_getSatInfo(b.handle(), &sats), "satellites");
    // The altitude is rounded to a tenth of a metre, 123.456 to 123.5, so JSON and text show the
    // same figure.
    return Position{angleOf(latitude, true), angleOf(longitude, false), std::round(double{altitude} * 10) / 10,
                    sats.tracked};
}

std::string metres(double m) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f m", m);
    return text;
}

// Leaves out the satellite count although Position carries it; statusCommand() adds that entry
// itself.
void addPosition(Report &r, const Position &p) {
    r.add("latitude", angleJson(p.latitude), "latitude", angleText(p.latitude));
    r.add("longitude", angleJson(p.longitude), "longitude", angleText(p.longitude));
    r.add("altitude_m", p.altitudeM, "altitude", metres(p.altitudeM));
}

// Boards of the device directory: its sockets and character devices whose
// names begin with "velk" in any case, other than emulator control sockets.
// Nothing else is opened: opening an arbitrary device can have effects.
std::vector<std::string> boardNames(const std::string &dir) {
    std::error_code error;
    std::filesystem::directory_iterator entries(dir, error);
    // An unreadable directory ends the command with a Failure that carries no library status,
    // whereas an entry whose type cannot be read is just skipped further down.
    if (error) throw Failure("cannot read " + dir + ": " + error.message());
    std::vector<std::string> names;
    for (const auto &entry : entries) {
        const std::string name = entry.path().filename().string();
        // Four characters are enough to compare: "VELKpci0" gives "velk". A shorter name yields a
        // shorter string, which does not match.
        std::string lower = name.substr(0, 4);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower != "velk" || name.ends_with(".control")) continue;
        // status() follows symbolic links, so a link to a character device or a socket counts as a
        // board.
        const auto type = entry.status(error).type();
        if (!error && (type == std::filesystem::file_type::socket || type == std::filesystem::file_type::character))
            names.push_back(name);
    }
    // Directory order is unspecified; sorting keeps the list the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Wraps a command body so that the board is opened when the action runs, not when it is made. If
// the body throws, the BoardSession destructor closes the board and the first error is the one
// reported.
Action onBoard(BoardAction action) {
    return [action = std::move(action)](Context &c) {
        BoardSession board(c.device);
        const int exit = action(c, board);
        // Closed explicitly so that a failing close is thrown and turns the exit status into a
        // failure, even though the body has printed its result by then.
        board.close();
        return exit;
    };
}

Action singleCall(VelkStatus (*call)(VelkBoard *), Report done) {
    // The report is prepared in advance and printed only once the call has succeeded. check() gets
    // no call name, as there is a single call to blame.
    return onBoard([call, done = std::move(done)](Context &c, BoardSession &b) {
        check(call(b.handle()));
        c.out.print(done);
        return kDone;
    });
}

Action listCommand() {
    return [](Context &c) {
        const std::string dir = deviceDirectory();
        Json boards = Json::array();
        // The heading is an ordinary row, so it takes part in the column widths below.
        std::vector<std::array<std::string, 3>> rows{{"NAME", "MODEL", "SYNC"}};
        for (const std::string &name : boardNames(dir)) {
            // The try block covers one board, so a board that cannot be opened or read becomes a
            // row with its error, the others are still listed, and the exit status stays kDone.
            try {
                BoardSession board(name);
                const std::string model = modelText(board.model());
                const bool synchronized = readSynchronized(board);
                // Closed before the results are stored; a failure to close then yields one error
                // row and not a second row for the same board.
                board.close();
                boards.push_back({{"name", name}, {"model", model}, {"synchronized", synchronized}});
                rows.push_back({name, model, synchronized ? "synchronized" : "not synchronized"});
            } catch (const Failure &f) {
                boards.push_back({{"name", name}, {"error", f.what()}});
                rows.push_back({name, "-", f.what()});
            }
        }
        std::size_t width[2] = {0, 0};
        for (const auto &row : rows)
            for (std::size_t i = 0; i < 2; ++i) width[i] = std::max(width[i], row[i].size());
        std::string text;
        for (const auto &row : rows) {
            // Pads to the widest cell plus two spaces: with "VELKpci0" as the longest name, "NAME"
            // is followed by 8 - 4 + 2 = 6 spaces. The last column is not padded.
            text += row[0] + std::string(width[0] - row[0].size() + 2, ' ') + row[1] +
                    std::string(width[1] - row[1].size() + 2, ' ') + row[2] + "\n";
        }
        c.out.print(Json{{"device_dir", dir}, {"boards", boards}}, text);
        return kDone;
    };
}

Action statusCommand() {
    return onBoard([](Context &c, BoardSession &b) {
        // The readings are taken before anything is printed, so a failure part way through leaves
        // no half-finished report on the output.
        const bool synchronized = readSynchronized(b);
        const TimeOfYear time = readTime(b);
        const VelkDate date = readDate(b);
        const Versions versions = readVersions(b);
        const std::optional<Position> position = readPosition(b);
        // Boards with a satellite receiver follow GPS, the others a time code.
        const std::string reference = position ? "GPS" : "time code";

        Report r;
        r.add("device", c.device, "device", c.device + " (" + deviceDirectory() + "/" + c.device + ")");
        r.add("path", deviceDirectory() + "/" + c.device);
        r.add("model", modelText(b.model()), "model", modelText(b.model()));
        r.add("synchronized", synchronized, "sync",
              (synchronized ? "synchronized to " : "not synchronized, reference ") + reference);
        r.add("reference", position ? "gps" : "time-code");
        // The board's date and the host's clock both go into the year reference by which the time
        // of year is dated. The dated form is for JSON; the text shows the plain time of year.
        const DatedTime dated = utcOf(time, yearReference(date, c.host.utcNow()));
        r.add("time", datedTimeJson(time, dated), "time", timeText(time));
        r.add("date", dateJson(date), "date", dateText(date));
        addVersions(r, versions);
        if (position) {
            addPosition(r, *position);
            r.add("satellites", position->satellites, "satellites", std::to_string(position->satellites));
        } else {
            r.add("position", nullptr, "position", "no satellite receiver on this model");
        }
        c.out.print(r);
        // An unsynchronized board still gets its full report; the difference is in the exit status
        // alone.
        return synchronized ? kDone : kNotSynchronized;
    });
}

Action timeCommand() {
    return onBoard([](Context &c, BoardSession &b) {
        const TimeOfYear t = readTime(b);
        // The year only where it is shown: JSON.
        const Json json = c.out.json() ? datedTimeJson(t, utcOf(t, readYearReference(b, c.host))) : timeJson(t);
        c.out.print(Report().merge(json).add("", nullptr, "time", timeText(t)));
        return kDone;
    });
}

Action timeSetCommand(const std::vector<std::string> &when) {
    const bool now = !when.empty() && when[0] == "now";
    // "now" must stand alone and a typed time needs both words, so "now 12:00:00" and a lone "120"
    // are refused.
    if (now ? when.size() != 1 : when.size() != 2) throw UsageError("give DAY HH:MM:SS, or now alone");
    std::optional<uint16_t> day;
    ClockTime clock;
    // Parsed while the action is being made, so a bad day or time is refused before the board is
    // opened.
    if (!now) {
        day = parseDayOfYear(when[0]);
        clock = parseClockTime(when[1], false);
    }
    return onBoard([now, day, clock](Context &c, BoardSession &b) {
        VelkTime t{};
        std::optional<uint16_t> year;
        if (now) {
            using namespace std::chrono;
            // The board counts from the whole second it is given: send the
            // next one as it begins.
            const auto second = ceil<seconds>(c.host.utcNow());
            // At 12:00:00.3 the target is 12:00:01, and the fields sent below are those of the
            // target. Sending without the wait would set the board 0.7 s ahead.
            c.host.sleepUntil(second);
            // The date comes from the target second and not from the moment the command began:
            // started at 23:59:59.4 on 31 December, it sends day 1 of the new year.
            const auto midnight = floor<days>(second);
            const year_month_day date{midnight};
            const hh_mm_ss<seconds> of{second - midnight};
            // Days since 1 January plus one, so 1 February is 31 + 1 = 32 and 31 December of a
            // leap year is 366.
            t.days = static_cast<uint16_t>((midnight - sys_days{date.year() / January / 1}).count() + 1);
            t.hours = static_cast<uint8_t>(of.hours().count());
            t.minutes = static_cast<uint8_t>(of.minutes().count());
            t.seconds = static_cast<uint8_t>(of.seconds().count());
            year = static_cast<uint16_t>(static_cast<int>(date.year()));
        } else {
            // `day` has a value here, because it is filled in exactly when `now` is false.
            t.days = *day;
            t.hours = clock.hours;
            t.minutes = clock.minutes;
            t.seconds = clock.seconds;
            // These models take the year with the time: keep the board's.
            if (selectableClockModel(b.model())) year = readDate(b).year;
        }
        t.secsDouble = t.seconds;
        // The year stays 0 for a typed time on a model that does not take the year in this
        // request.
        t.year = year.value_or(0);
        check(VELK_setTime(b.handle(), &t));
        // The other models take the year on its own.
        if (now && !selectableClockModel(b.model())) {
            // The year goes low byte first: 2025 is 0x07E9 and is sent as E9 07 00 00. This call
            // follows the time, so if it fails the time has already been set; the name "year" in
            // the message tells the two apart.
            const uint8_t block[4] = {static_cast<uint8_t>(*year & 0xFF), static_cast<uint8_t>(*year >> 8), 0, 0};
            check(VELK_setYear(b.handle(), block), "year");
        }
        // TimeOfYear takes its seconds in microseconds, so 30 seconds are stored as 30,000,000.
        // What is printed is the time that was sent, not one read back from the board.
        const TimeOfYear set{t.days, t.hours, t.minutes, t.seconds * 1'000'000u, year};
        c.out.print(Report().merge(timeJson(set)).add("", nullptr, "time set", timeText(set)));
        return kDone;
    });
}

Action yearSetCommand(const std::string &text) {
    // The range keeps the value within 16 bits, so the cast loses nothing.
    const auto year = static_cast<uint16_t>(parseWhole(text, "YEAR", 1990, 2999));
    return onBoard([year](Context &c, BoardSession &b) {
        // Low byte first, as in timeSetCommand().
        const uint8_t block[4] = {static_cast<uint8_t>(year & 0xFF), static_cast<uint8_t>(year >> 8), 0, 0};
        check(VELK_setYear(b.handle(), block));
        c.out.print(Report().add("year", year, "year set", std::to_string(year)));
        return kDone;
    });
}

Action dateCommand() {
    return onBoard([](Context &c, BoardSession &b) {
        const VelkDate d = readDate(b);
        c.out.print(Report().merge(dateJson(d)).add("", nullptr, "date", dateText(d)));
        return kDone;
    });
}

Action positionCommand() {
    return onBoard([](Context &c, BoardSession &b) {
        const std::optional<Position> p = readPosition(b);
        // Asked for by name, a missing receiver is a failure with exit status 1; statusCommand()
        // reports the same case as a null position and carries on.
        if (!p) throw Failure(VELK_NOT_SUPPORTED, "");
        Report r;
        addPosition(r, *p);
        c.out.print(r);
        return kDone;
    });
}

Action satellitesCommand() {
    return onBoard([](Context &c, BoardSession &b) {
        VelkSatInfo info{};
        check(VELK_getSatInfo(b.handle(), &info));
        c.out.print(Report().add("satellites", info.tracked, "satellites", std::to_string(info.tracked)));
        return kDone;
    });
}

Action syncCommand(const std::string &mode) {
    // Without a mode the command only reads. It returns kDone for an unsynchronized board too,
    // unlike status, which has an exit status for that.
    if (mode.empty()) {
        return onBoard([](Context &c, BoardSession &b) {
            const bool synchronized = readSynchronized(b);
            c.out.print(
                Report().add("synchronized", synchronized, "sync", synchronized ? "synchronized" : "not synchronized"));
            return kDone;
        });
    }
    // Anything but "synchronize" means freewheel; the command line lets no third word through.
    const uint8_t byte = mode == "synchronize" ? 1 : 0;
    return onBoard([mode, byte](Context &c, BoardSession &b) {
        uint8_t block[4] = {byte, 0, 0, 0};
        check(VELK_synchControl(b.handle(), block));
        c.out.print(Report().add("mode", mode, "sync mode", mode));
        return kDone;
    });
}

Action delaySetCommand(const std::string &text) {
    const int32_t micros = parseInt32(text, "US");
    return onBoard([micros](Context &c, BoardSession &b) {
        // The library takes the correction by address; the lambda's own copy lives for the length
        // of the call.
        check(VELK_setPropDelayCorr(b.handle(), &micros));
        c.out.print(Report().add("delay_us", micros, "propagation delay", std::to_string(micros) + " us"));
        return kDone;
    });
}

Action oscillatorSetCommand(const std::string &text) {
    // The bounds 0 to 4 are enforced before the cast, so the byte sent is the number that was
    // typed.
    const auto setting = static_cast<uint8_t>(parseWhole(text, "SETTING", 0, 4));
    return onBoard([setting](Context &c, BoardSession &b) {
        const uint8_t block[4] = {setting, 0, 0, 0};
        check(VELK_setOscillator(b.handle(), block));
        c.out.print(Report().add("oscillator", setting, "oscillator", std::to_string(setting)));
        return kDone;
    });
}

Action versionsCommand() {
    return onBoard([](Context &c, BoardSession &b) {
        // A model without an FPGA does not make this fail, as readVersions() leaves that version
        // empty.
        Report r;
        addVersions(r, readVersions(b));
        c.out.print(r);
        return kDone;
    });
}

namespace {

// Shared by peek and poke, which differ in the label. The widths are fixed, so offset 16 holding
// 255 reads "0x0010 = 0x000000FF".
void printRegister(Context &c, const char *label, const VelkRegister &reg) {
    c.out.print(Report()
                    .add("offset", reg.offset)
                    .add("value", reg.value)
                    .add("", nullptr, label, hex("0x%04X", reg.offset) + " = " + hex("0x%08X", reg.value)));
}

}  // namespace

Action peekCommand(const std::string &offset) {
    // The upper limit 0xFFFF makes the narrowing to 16 bits lossless.
    const auto at = static_cast<uint16_t>(parseRegisterNumber(offset, "ADDR", 0xFFFF));
    return onBoard([at](Context &c, BoardSession &b) {
        // The offset goes in and the library writes the value into the same structure, which is
        // why it is not const here as it is in pokeCommand().
        VelkRegister reg{at, 0};
        check(VELK_peek(b.handle(), &reg));
        printRegister(c, "register", reg);
        return kDone;
    });
}

Action pokeCommand(const std::string &offset, const std::string &value) {
    const VelkRegister reg{static_cast<uint16_t>(parseRegisterNumber(offset, "ADDR", 0xFFFF)),
                           static_cast<uint32_t>(parseRegisterNumber(value, "VALUE", 0xFFFFFFFF))};
    return onBoard([reg](Context &c, BoardSession &b) {
        check(VELK_poke(b.handle(), &reg));
        // Shows the value that was sent; the register is not read back.
        printRegister(c, "register set", reg);
        return kDone;
    });
}

Action resetFirmwareCommand() {
    // "restarted" is printed once VELK_resetFirmware has returned success; any other status ends
    // in Failure and nothing is printed on the output.
    return singleCall(VELK_resetFirmware, Report().add("firmware_reset", true, "firmware", "restarted"));
}

}  // namespace velk::cli
