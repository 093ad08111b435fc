/*
 * Carries out one line of control text against the emulated board and returns the answer as a
 * string. runControlCommand splits the line into words, looks the first one up in kCommands,
 * checks the argument count against that row and calls the row's function. That function parses
 * its arguments, calls the board and builds the reply. The functions index the words without
 * checking how many there are, so they depend on the bounds in the table. Nothing is kept here
 * between calls: the board and the hook for dropping connections both arrive in the
 * ControlContext.
 */
#include "control.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "calendar.h"
#include "oscillator/oscillator_class.h"
#include "velk_protocol.h"

namespace velk::emu {
namespace {

// The limits quoted in this text are also written into the functions below. Only the log depth and
// the frequency range are tied to the code, by the assertions after the text, so a change to
// another limit has to be made in both places.
const char kHelp[] =
    "status                              one line with the board's whole state\n"
    "fail COUNT busy|not-ready|error [REQUEST]\n"
    "                                    fail the next COUNT requests (of REQUEST: a name\n"
    "                                    such as time or wait-event, or a code such as 0x80812024)\n"
    "clear-faults                        forget pending failures and the reply delay\n"
    "delay MS                            delay every reply by MS milliseconds\n"
    "stall | resume                      stop or restart the board's clock\n"
    "reference on|off                    restore or drop the time reference\n"
    "time DAY HH:MM:SS[.ffffff]          set the time of year\n"
    "year YEAR                           set the year\n"
    "offset SECONDS                      set the board's time to the host clock plus SECONDS\n"
    "                                    (to the microsecond, e.g. 0.250000; -1e9 to 1e9)\n"
    "frequency PPM                       the board's clock gains PPM millionths of a second\n"
    "                                    per second (negative: loses), -100000 to 100000;\n"
    "                                    an oscillator of none only\n"
    "oscillator CLASS[:SEED] | CLASS SEED\n"
    "                                    the board's oscillator: tcxo, ocxo or rubidium, drawn\n"
    "                                    from its class by SEED (0 unless given); or none, a\n"
    "                                    fixed frequency error (0 until frequency sets it). While\n"
    "                                    synchronized the board follows the reference; once the\n"
    "                                    reference is off or freewheel asked for, its time drifts\n"
    "                                    as x0 + y0 t + D t^2/2 + a random walk of frequency.\n"
    "                                    Choosing one leaves the board's time where it is\n"
    "truth                               the board's true time error: 'ok error_ns=E y0=Y D=A\n"
    "                                    since=S x0_ns=X wander_ns=W oscillator=CLASS seed=N',\n"
    "                                    S the seconds since the holdover began and X the error\n"
    "                                    then (none while following the reference)\n"
    "pps on|off                          a pulse on the event input at every whole second of the\n"
    "                                    host clock, jittered by tens of nanoseconds (by the\n"
    "                                    oscillator's SEED), tagged with the board's own time\n"
    "event                               record an external time-tag event now\n"
    "event-rate HZ                       generate external events at HZ per second, at least\n"
    "                                    0.000001 (0 stops)\n"
    "latitude DEGREES                    decimal degrees, negative for south\n"
    "longitude DEGREES                   decimal degrees, negative for west\n"
    "altitude METRES                     0 to 429496729.5\n"
    "satellites COUNT [EXTRA]            satellites tracked and the extra byte\n"
    "driver TEXT                         driver version text, at most 7 characters\n"
    "firmware XX XX XX XX                the four firmware version bytes, hexadecimal\n"
    "fpga MAJOR MINOR                    FPGA version numbers, 0 to 255\n"
    "register OFFSET VALUE               set a register (numbers decimal or 0x hex)\n"
    "drop                                end every connection to the board\n"
    "requests                            how many requests the board received\n"
    "mark                                set the log's mark after the last request received\n"
    "log                                 the requests since the mark (or the start); the board\n"
    "                                    keeps the last 4096. A line 'ok lines=N dropped=D'\n"
    "                                    (D: requests since the mark no longer kept), then N\n"
    "                                    lines 'n=NUMBER code=0xCODE name=NAME in=SIZE out=SIZE\n"
    "                                    input=HEX', oldest first, numbered from 1 at start\n"
    "help                                this text\n";
static_assert(RequestLog::kDepth == 4096, "the help text tells the log's depth");
static_assert(BoardTimeline::kMaxFrequencyPpm == 100000, "the help text tells the frequency's range");

// The words are views into line, so they are valid only while the caller's text is. There is no
// quoting, so an argument cannot contain a blank. A carriage return counts as a blank, which keeps
// it off the last word of a line ending in CR LF. An empty or blank line gives no words.
std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        // After trailing blanks both indexes stand at the end of the line. Without this test
        // "stall " would yield an extra empty word and fail the argument count.
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

// Accepts a word only if all of it is a number that fits T: for uint8_t, "255" passes while "256",
// "-1" and "12x" give nullopt. Callers rely on this and choose T to get their range check.
template <typename T>
std::optional<T> parseInteger(std::string_view s, int base = 10) {
    // The 0x prefix is recognized only when the caller left the base at 10; from_chars itself does
    // not skip one. "0x10" becomes "10" in base 16, that is 16. A bare "0x" is too short for this
    // branch and then fails because the x is left over.
    if (base == 10 && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return value;
}

// Like parseInteger, it needs the whole word to be used up. from_chars also accepts "inf" and
// "nan", and a NaN would slip through the callers' range checks because every ordered comparison
// with it is false; the isfinite test stops both here.
std::optional<double> parseReal(std::string_view s) {
    double value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A number counts only if the request table holds it; otherwise the word is tried as a name,
// matched exactly. A returned code is therefore one that findRequest knows or one taken straight
// from the table.
std::optional<uint32_t> parseRequest(std::string_view s) {
    if (auto code = parseInteger<uint32_t>(s); code && protocol::findRequest(*code)) return code;
    for (const auto &r : protocol::kRequests)
        if (s == r.name) return r.code;
    return std::nullopt;
}

// Decimal degrees to the board's whole degrees (plus 180 for the southern or
// western half) and minutes times 10,000.
Position positionOf(double degrees) {
    const bool negative = degrees < 0;
    double magnitude = std::fabs(degrees);
    auto whole = static_cast<uint32_t>(magnitude);
    // The fraction of a degree is scaled to ten-thousandths of a minute and rounded. For -33.5,
    // whole is 33 and this gives 0.5 * 600000 = 300000, so the result is 213 degrees and 300000.
    auto minutes = static_cast<uint32_t>(std::llround((magnitude - whole) * 60.0 * 10000.0));
    // Rounding can reach a full 60 minutes: 12.9999999999 gives 12 and 600000, which has to be
    // carried to 13 degrees and 0.
    if (minutes >= 600000) {
        ++whole;
        minutes -= 600000;
    }
    // The cast to 16 bits holds because the callers limit the input to 180 degrees either way, so
    // the sum is at most 360.
    return Position{static_cast<uint16_t>(whole + (negative ? 180 : 0)), minutes};
}

std::string error(const std::string &what) { return "error: " + what; }

// One row of the command table. minArgs and maxArgs count the words after the command's name,
// while run receives all words with the name at index 0. A function may thus read up to index
// minArgs freely, and must check the size before reading further.
struct Command {
    const char *name;
    std::size_t minArgs, maxArgs;
    std::string (*run)(ControlContext &, const std::vector<std::string_view> &);
};

// All arguments are checked before the board is touched, so a line that is refused leaves no fault
// behind.
std::string runFail(ControlContext &c, const std::vector<std::string_view> &a) {
    const auto count = parseInteger<unsigned>(a[1]);
    if (!count) return error("COUNT must be a whole number");
    Fault fault;
    if (a[2] == "busy")
        fault = Fault::Busy;
    else if (a[2] == "not-ready")
        fault = Fault::NotReady;
    else if (a[2] == "error")
        fault = Fault::Error;
    else
        return error("fault must be busy, not-ready or error");
    // Stays empty when no REQUEST is given, which asks for the fault whatever the request. An
    // unknown REQUEST is an error, so that a misspelt name does not widen the fault to all
    // requests.
    std::optional<uint32_t> code;
    if (a.size() > 3) {
        code = parseRequest(a[3]);
        if (!code) return error("unknown request '" + std::string(a[3]) + "'");
    }
    c.board.failNext(*count, fault, code);
    return "ok";
}

std::string runDelay(ControlContext &c, const std::vector<std::string_view> &a) {
    const auto ms = parseInteger<uint32_t>(a[1]);
    if (!ms) return error("MS must be a whole number of milliseconds");
    c.board.setReplyDelay(std::chrono::milliseconds(*ms));
    return "ok";
}

std::string runReference(ControlContext &c, const std::vector<std::string_view> &a) {
    // Other words have to be refused here: the call below only compares with "on", so "ON" or "1"
    // would otherwise switch the reference off.
    if (a[1] != "on" && a[1] != "off") return error("reference takes on or off");
    c.board.setReference(a[1] == "on");
    return "ok";
}

std::string runTime(ControlContext &c, const std::vector<std::string_view> &a) {
    const auto day = parseInteger<uint16_t>(a[1]);
    const std::string_view t = a[2];
    if (!day || *day < 1 || *day > 366) return error("DAY must be 1 to 366");
    // The length is tested first because the indexing here and the substr calls below need those
    // positions to exist. Hours and minutes must have two digits each, so "1:02:03" is refused.
    if (t.size() < 8 || t[2] != ':' || t[5] != ':') return error("time must be HH:MM:SS[.ffffff]");
    const auto h = parseInteger<uint8_t>(t.substr(0, 2));
    const auto m = parseInteger<uint8_t>(t.substr(3, 2));
    const auto s = parseReal(t.substr(6));
    if (!h || *h > 23 || !m || *m > 59 || !s || *s < 0 || *s >= 60) return error("time must be HH:MM:SS[.ffffff]");
    // The kept board time is whole 400-year cycles from the year the board
    // shows, so it has the same length.
    const int32_t year = toTimeOfYear(c.board.boardTime()).year;
    // Finds out whether the year has a day 366 by converting there and back: in a common year such
    // as 2023, day 366 lands on the first day of 2024, and the year read back differs.
    if (toTimeOfYear(fromTimeOfYear(year, *day, 0, 0, 0)).year != year) return error("DAY must be 1 to 365 this year");
    // Seconds are rounded to whole microseconds: 12.3456789 becomes 12345679.
    c.board.setTimeOfYear(*day, *h, *m, std::llround(*s * 1e6));
    return "ok";
}

std::string runYear(ControlContext &c, const std::vector<std::string_view> &a) {
    const auto year = parseInteger<uint16_t>(a[1]);
    if (!year) return error("YEAR must be 0 to 65535");
    c.board.setYear(*year);
    return "ok";
}

std::string runOffset(ControlContext &c, const std::vector<std::string_view> &a) {
    const auto seconds = parseReal(a[1]);
    // The limit also keeps the conversion below in range: 1e9 seconds are 1e15 microseconds, well
    // within 64 bits.
    if (!seconds || std::fabs(*seconds) > 1e9) return error("SECONDS must be -1e9 to 1e9");
    c.board.setOffset(std::chrono::microseconds(std::llround(*seconds * 1e6)));
    return "ok";
}

std::string runFrequency(ControlContext &c, const std::vector<std::string_view> &a) {
    const auto ppm = parseReal(a[1]);
    if (!ppm || std::fabs(*ppm) > BoardTimeline::kMaxFrequencyPpm) return error("PPM must be -100000 to 100000");
    // The board itself decides whether a frequency may be set, and a false return is reported as
    // the wrong kind of oscillator. The range has already been checked, so the two errors stay
    // distinct.
    if (!c.board.setFrequencyPpm(*ppm)) return error("frequency is for an oscillator of none (see oscillator)");
    return "ok";
}

// Accepts the seed in two spellings, "ocxo:7" and "ocxo 7", and brings both to a name and a seed
// text before looking anything up.
std::string runOscillator(ControlContext &c, const std::vector<std::string_view> &a) {
    std::string_view name = a[1];
    std::optional<std::string_view> seedText;
    if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
        if (a.size() > 2) return error("give SEED after a colon or as a word, not both");
        // With "ocxo:" this is present but empty, so it fails as a number below instead of falling
        // back to seed 0.
        seedText = name.substr(colon + 1);
        name = name.substr(0, colon);
    } else if (a.size() > 2) {
        seedText = a[2];
    }
    const oscillator::OscillatorClass *chosen = oscillator::findOscillatorClass(name);
    // A null class is valid only together with the name "none"; it is then passed to the board as
    // null, and runTruth likewise reads a null oscillator as none.
    if (chosen == nullptr && name != "none") {
        std::string names;
        for (const oscillator::OscillatorClass &known : oscillator::oscillatorClasses())
            names += std::string(known.name) + ", ";
        // The loop leaves a ", " after the last name, and the two characters are cut off here.
        return error("CLASS must be " + names.substr(0, names.size() - 2) + " or none");
    }
    uint64_t seed = 0;
    if (seedText) {
        const auto parsed = parseInteger<uint64_t>(*seedText);
        if (!parsed) return error("SEED must be a whole number, 0 to 18446744073709551615");
        seed = *parsed;
    }
    c.board.setOscillator(chosen, seed);
    return "ok";
}

// Reports one of three cases. In holdover the figures come from the holdover record. With no
// oscillator class and no holdover, y0 is the fixed frequency error. With a class but no holdover,
// the numbers stay zero and since and x0 read "none".
std::string runTruth(ControlContext &c, const std::vector<std::string_view> &) {
    const BoardTruth t = c.board.truth();
    double y0 = 0, aging = 0, wander = 0;
    std::string since = "none", x0 = "none";
    if (t.holdover) {
        y0 = t.holdover->frequencyOffset;
        aging = t.holdover->aging;
        wander = t.holdover->wander;
        char text[32];
        std::snprintf(text, sizeof text, "%.9f", std::chrono::duration<double>(t.holdover->since).count());
        since = text;
        x0 = std::to_string(t.holdover->errorAtLoss.count());
    } else if (t.oscillator == nullptr) {
        // Parts per million become a plain fraction, the unit y0 has in holdover too: 50 ppm is
        // printed as 5.000000000e-05.
        y0 = t.frequencyPpm * 1e-6;
    }
    char line[256];
    // The cast makes the count match PRId64 whatever integer type the duration uses. The wander is
    // held in seconds and printed in nanoseconds, hence the factor 1e9.
    std::snprintf(line, sizeof line,
                  "ok error_ns=%" PRId64 " y0=%.9e D=%.9e since=%s x0_ns=%s wander_ns=%.3f oscillator=%s seed=%" PRIu64,
                  static_cast<int64_t>(t.error.count()), y0, aging, since.c_str(), x0.c_str(), wander * 1e9,
                  t.oscillator != nullptr ? t.oscillator->name : "none", t.seed);
    return line;
}

std::string runPps(ControlContext &c, const std::vector<std::string_view> &a) {
    if (a[1] != "on" && a[1] != "off") return error("pps takes on or off");
    c.board.setPulses(a[1] == "on");
    return "ok";
}

std::string runEventRate(ControlContext &c, const std::vector<std::string_view> &a) {
    const auto hz = parseReal(a[1]);
    // Zero is let through separately because it stops the generator, while a positive rate below
    // kMinRate is refused. The message and the help text spell the minimum out, so they must
    // follow a change of the constant.
    if (!hz || *hz < 0 || *hz > 1e6 || (*hz > 0 && *hz < EventGenerator::kMinRate))
        return error("HZ must be 0, or 0.000001 to 1000000");
    c.board.setEventRate(*hz);
    return "ok";
}

std::string runLatitude(ControlContext &c, const std::vector<std::string_view> &a) {
    const auto d = parseReal(a[1]);
    if (!d || std::fabs(*d) > 90) return error("latitude must be -90 to 90 degrees");
    c.board.setLatitude(positionOf(*d));
    return "ok";
}

std::string runLongitude(ControlContext &c, const std::vector<std::string_view> &a) {
    const auto d = parseReal(a[1]);
    if (!d || std::fabs(*d) > 180) return error("longitude must be -180 to 180 degrees");
    c.board.setLongitude(positionOf(*d));
    return "ok";
}

std::string runAltitude(ControlContext &c, const std::vector<std::string_view> &a) {
    const auto m = parseReal(a[1]);
    // The bound is the largest 32-bit value, in tenths of a metre. It is compared before rounding,
    // so whatever passes still fits the cast: 429496729.5 gives exactly 4294967295.
    if (!m || *m < 0 || *m * 10 > 4294967295.0) return error("altitude must be 0 to 429496729.5 metres");
    c.board.setAltitudeTenths(static_cast<uint32_t>(std::llround(*m * 10)));
    return "ok";
}

std::string runSatellites(ControlContext &c, const std::vector<std::string_view> &a) {
    const auto n = parseInteger<uint8_t>(a[1]);
    // A missing EXTRA becomes a present 0, while an unreadable one becomes an empty optional, so
    // only the latter is reported as an error.
    const auto extra = a.size() > 2 ? parseInteger<uint8_t>(a[2]) : std::optional<uint8_t>(0);
    if (!n || !extra) return error("satellites take numbers 0 to 255");
    c.board.setSatellites(*n, *extra);
    return "ok";
}

std::string runDriver(ControlContext &c, const std::vector<std::string_view> &a) {
    // Counts bytes, so a character that takes several in UTF-8 uses up more than one of the seven.
    if (a[1].size() > 7) return error("driver text is at most 7 characters");
    c.board.setDriverText(std::string(a[1]));
    return "ok";
}

std::string runFirmware(ControlContext &c, const std::vector<std::string_view> &a) {
    std::array<uint8_t, 4> bytes{};
    for (std::size_t i = 0; i < 4; ++i) {
        // With base 16 passed explicitly, "10" means 16 and "1F" means 31. The 0x prefix is not
        // stripped for this base, so "0x1F" is refused.
        const auto b = parseInteger<uint8_t>(a[i + 1], 16);
        if (!b) return error("firmware takes four hexadecimal bytes");
        bytes[i] = *b;
    }
    // Set only once all four bytes have been read, so a bad last byte does not leave a
    // half-changed version.
    c.board.setFirmware(bytes);
    return "ok";
}

std::string runFpga(ControlContext &c, const std::vector<std::string_view> &a) {
    const auto major = parseInteger<uint8_t>(a[1]);
    const auto minor = parseInteger<uint8_t>(a[2]);
    if (!major || !minor) return error("fpga takes two numbers 0 to 255");
    c.board.setFpga(*major, *minor);
    return "ok";
}

std::string runRegister(ControlContext &c, const std::vector<std::string_view> &a) {
    const auto offset = parseInteger<uint16_t>(a[1]);
    const auto value = parseInteger<uint32_t>(a[2]);
    if (!offset || !value) return error("register takes OFFSET (16 bits) and VALUE (32 bits)");
    c.board.setRegister(*offset, *value);
    return "ok";
}

// The answer to log: a count line, then one line per request.
std::string runLog(ControlContext &c, const std::vector<std::string_view> &) {
    const LogExcerpt excerpt = c.board.logSinceMark();
    // Readers take the number of further lines from this count, so it must come from the same
    // excerpt the loop below walks, and each request must add exactly one line.
    std::string answer =
        "ok lines=" + std::to_string(excerpt.requests.size()) + " dropped=" + std::to_string(excerpt.dropped);
    std::size_t number = excerpt.firstNumber;
    for (const LoggedRequest &r : excerpt.requests) {
        const protocol::Request *request = protocol::findRequest(r.code);
        char head[128];
        // Each record begins with its newline, so the answer ends without one. The out figure is
        // the size in the request table, not what was sent: a request that failed is answered
        // without data. A code that is not in the table is shown as "unknown" with size 0.
        std::snprintf(head, sizeof head, "\nn=%zu code=0x%08" PRIX32 " name=%s in=%zu out=%u input=", number++, r.code,
                      request != nullptr ? request->name : "unknown", r.input.size(),
                      request != nullptr ? unsigned{request->outSize} : 0u);
        answer += head;
        // The input is added byte by byte because its length varies and head holds only the fixed
        // part. A request without input ends in "input=".
        for (uint8_t b : r.input) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", b);
            answer += hex;
        }
    }
    return answer;
}

// Declared ahead because the help row of the table calls it, while its body walks the finished
// table.
std::string commandNames();

// The first row with a matching name wins, and help lists the names in this order. The lambdas
// must capture nothing, since run is a plain function pointer; whatever they need has to come
// through the context.
const Command kCommands[] = {
    {"help", 0, 0, [](ControlContext &, const auto &) { return commandNames(); }},
    {"status", 0, 0, [](ControlContext &c, const auto &) { return "ok " + c.board.status(); }},
    {"fail", 2, 3, runFail},
    {"clear-faults", 0, 0,
     [](ControlContext &c, const auto &) {
         c.board.clearFaults();
         // The explicit std::string is needed: a bare literal would make the lambda return a const
         // char pointer, and it would no longer convert to the type of run.
         return std::string("ok");
     }},
    {"delay", 1, 1, runDelay},
    {"stall", 0, 0,
     [](ControlContext &c, const auto &) {
         c.board.stall();
         return std::string("ok");
     }},
    {"resume", 0, 0,
     [](ControlContext &c, const auto &) {
         c.board.resume();
         return std::string("ok");
     }},
    {"reference", 1, 1, runReference},
    {"time", 2, 2, runTime},
    {"year", 1, 1, runYear},
    {"offset", 1, 1, runOffset},
    {"frequency", 1, 1, runFrequency},
    {"oscillator", 1, 2, runOscillator},
    {"truth", 0, 0, runTruth},
    {"pps", 1, 1, runPps},
    {"event", 0, 0,
     [](ControlContext &c, const auto &) {
         c.board.pushExternalEvent();
         return std::string("ok");
     }},
    {"event-rate", 1, 1, runEventRate},
    {"latitude", 1, 1, runLatitude},
    {"longitude", 1, 1, runLongitude},
    {"altitude", 1, 1, runAltitude},
    {"satellites", 1, 2, runSatellites},
    {"driver", 1, 1, runDriver},
    {"firmware", 4, 4, runFirmware},
    {"fpga", 2, 2, runFpga},
    {"register", 2, 2, runRegister},
    {"drop", 0, 0,
     [](ControlContext &c, const auto &) {
         // The hook may be left empty in a context. Calling an empty std::function throws, so the
         // command then just answers ok.
         if (c.dropConnections) c.dropConnections();
         return std::string("ok");
     }},
    {"requests", 0, 0, [](ControlContext &c, const auto &) { return "ok " + std::to_string(c.board.requestCount()); }},
    {"mark", 0, 0,
     [](ControlContext &c, const auto &) {
         c.board.markLog();
         return std::string("ok");
     }},
    {"log", 0, 0, runLog},
};

std::string commandNames() {
    std::string names = "ok commands:";
    for (const Command &c : kCommands) names += std::string(" ") + c.name;
    return names;
}

}  // namespace

const char *controlHelp() { return kHelp; }

// The words passed on point into line, which must stay valid for the whole call; the answer is a
// string of its own and may outlive it. Names are matched exactly, including case.
std::string runControlCommand(ControlContext &context, std::string_view line) {
    const std::vector<std::string_view> words = split(line);
    if (words.empty()) return error("empty command");
    for (const Command &c : kCommands) {
        if (words[0] != c.name) continue;
        const std::size_t args = words.size() - 1;
        // This is what makes the direct indexing in the functions valid: "fail 3" has one argument
        // where two are needed and is turned away before runFail reads a[2].
        if (args < c.minArgs || args > c.maxArgs)
            return error(std::string("wrong number of arguments for '") + c.name + "'");
        return c.run(context, words);
    }
    return error("unknown command '" + std::string(words[0]) + "' (try help)");
}

}  // namespace velk::emu
