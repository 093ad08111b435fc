// Readings as log lines: at the debug level every reading with its offset
// and delay; at the notice level each change of outcome (the board stops
// being synchronized, readings come back), so a quiet log still tells the
// story and a verbose one tells every reading.
#pragma once

#include <optional>
#include <string>

#include "log.h"
#include "reading_sink.h"

namespace syncwright {

class ReadingLogSink final : public ReadingSink {
public:
    explicit ReadingLogSink(Log &log) : log_(log) {}
    void take(const Reading &reading) override;

    // "offset +0.250000123 s, delay 0.000031200 s, board 2024-03-01T10:20:30.500000Z, 8 reads"
    static std::string describeMade(const Reading &reading);
    // "board time 1700-01-04T20:31:05.000000Z: not served (more than 100 years from the host clock's
    // 2027-01-04T20:31:05.000000Z)"
    static std::string describeNotServed(const Reading &reading);

private:
    // What the last reading came to: its result, "made without an instant",
    // or made with a board time too far from the host's to be served.
    enum class Outcome { Made, MadeWithoutInstant, NotServed, NotMade };
    Log &log_;
    std::optional<Outcome> last_;
    ReadingResult lastResult_ = ReadingResult::Made;
};

}  // namespace syncwright
