// A measured characteristic: what is written reads back to the same figures
// and so the same envelope; what is not a characteristic is refused with the
// line and the reason.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "oscillator/characteristic.h"
#include "temp_dir.h"

namespace {

using namespace oscillator;

// Elapsed times in seconds, from the start to one week (7 * 86400 = 604800), at which the tests
// compare two envelopes.
const double kHours[] = {0, 1, 60, 3600, 6 * 3600, 86400, 7 * 86400};

Characteristic measuredOcxo() {
    Characteristic c;
    c.name = "VELKpci0 measured 2027-01-04T22:00:00Z";
    // The name holds spaces and colons, so it survives only if the reader takes the rest of the
    // line as the value.
    c.frequencyOffset = 3.4512345678901234e-10;
    // A third has no short decimal form, so a writer that rounded to the stream's default six
    // digits would fail the exact comparison after reading back.
    c.agingPerDay = 1.0 / 3 * 1e-9;
    c.wanderPerDay = 2.5e-9;
    c.measuredSeconds = 600;
    return c;
}

TEST(Characteristic, AWrittenFileReadsBackToTheSameEnvelope) {
    const velk::testing::TempDir dir;
    const std::string path = dir.path() + "/board.osc";
    const Characteristic written = measuredOcxo();
    {
        // The inner block destroys the stream, which flushes and closes the file before it is
        // read.
        std::ofstream out(path);
        writeCharacteristic(out, written);
    }
    const Characteristic read = readCharacteristicFile(path);
    EXPECT_EQ(read.name, written.name);
    EXPECT_EQ(read.frequencyOffset, written.frequencyOffset);
    EXPECT_EQ(read.agingPerDay, written.agingPerDay);
    EXPECT_EQ(read.wanderPerDay, written.wanderPerDay);
    EXPECT_EQ(read.measuredSeconds, written.measuredSeconds);
    // Exact equality of doubles is fair here: the same function runs on fields already shown to be
    // equal.
    for (double t : kHours) EXPECT_EQ(holdoverEnvelope(read, t), holdoverEnvelope(written, t)) << t;
    // The offset alone gives 3600 * 3.45e-10, about 1.24e-6, after an hour; a strictly greater
    // envelope shows that the other figures add to it.
    EXPECT_GT(holdoverEnvelope(read, 3600), 3600 * written.frequencyOffset);
}

// A characteristic with a class's figures has the class's envelope: one
// form E(t) for both.
TEST(Characteristic, HasTheEnvelopeOfAClassWithItsFigures) {
    for (const OscillatorClass &k : oscillatorClasses()) {
        SCOPED_TRACE(k.name);
        // Filled by position, so the order must follow the struct's fields; the final 0 is
        // measuredSeconds.
        const Characteristic c{k.name, k.frequencyOffset, k.agingPerDay, k.wanderPerDay, 0};
        std::stringstream file;
        writeCharacteristic(file, c);
        // A measuredSeconds of 0 stands for unknown: the writer leaves the line out and the reader
        // falls back to 0.
        EXPECT_EQ(file.str().find("measured_seconds"), std::string::npos) << "not told when not known";
        const Characteristic read = readCharacteristic(file);
        for (double t : kHours) EXPECT_EQ(holdoverEnvelope(read, t), holdoverEnvelope(k, t)) << t;
    }
}

TEST(Characteristic, ReadsCommentsBlankLinesAndAnyOrder) {
    // The header may follow comments and blank lines. Its carriage return must be dropped, or the
    // version would read as "1\r" and be refused; indents, tabs and trailing spaces are dropped
    // too.
    std::istringstream in(
        "# made by hand\n\n"
        "velk-oscillator-characteristic 1\r\n"
        "  wander_per_day 1e-10\n"
        "aging_per_day\t5e-10\n"
        "# the offset last\n"
        "frequency_offset 4.5e-10   \n");
    const Characteristic c = readCharacteristic(in);
    // Neither a name nor measured_seconds is in the input, so both are optional and keep their
    // empty values.
    EXPECT_EQ(c.name, "");
    EXPECT_EQ(c.frequencyOffset, 4.5e-10);
    EXPECT_EQ(c.agingPerDay, 5e-10);
    EXPECT_EQ(c.wanderPerDay, 1e-10);
    EXPECT_EQ(c.measuredSeconds, 0);
}

TEST(Characteristic, RefusesWhatIsNotOneWithTheLineAndTheReason) {
    const std::string head = "velk-oscillator-characteristic 1\n";
    const std::string figures = "frequency_offset 1e-9\naging_per_day 1e-10\nwander_per_day 1e-10\n";
    const struct {
        std::string file;
        // Only the start of the expected message, so a case may stop before the quoted value. A
        // missing key has no line number, as it is known only once the whole input is read.
        std::string message;
    } cases[] = {
        {"", "empty: not a characteristic"},
        {"# only a comment\n", "empty: not a characteristic"},
        {"frequency_offset 1e-9\n",
         "line 1: not a characteristic: the first line must be "
         "'velk-oscillator-characteristic 1', not 'frequency_offset 1e-9'"},
        {"velk-oscillator-characteristic 2\n" + figures,
         "line 1: version '2' is not read here: this program reads version 1"},
        {"velk-oscillator-characteristic\n" + figures, "line 1: version '' is not read here"},
        {head + "frequency_offset 1e-9\naging_per_day 1e-10\n", "no wander_per_day line"},
        {head + "aging_per_day 1e-10\nwander_per_day 1e-10\n", "no frequency_offset line"},
        {head + figures + "frequency_offset 2e-9\n", "line 5: frequency_offset given twice"},
        {head + figures + "colour blue\n", "line 5: unknown key 'colour'"},
        {head + "frequency_offset -1e-9\n", "line 2: frequency_offset must be a number, 0 or more, not '-1e-9'"},
        {head + "frequency_offset nan\n", "line 2: frequency_offset must be a number, 0 or more, not 'nan'"},
        {head + "aging_per_day inf\n", "line 2: aging_per_day must be a number, 0 or more, not 'inf'"},
        {head + "wander_per_day 1e999\n", "line 2: wander_per_day must be a number"},
        {head + "wander_per_day 1e-10x\n", "line 2: wander_per_day must be a number"},
        {head + "wander_per_day\n", "line 2: wander_per_day must be a number, 0 or more, not ''"},
        {head + "measured_seconds ten\n", "line 2: measured_seconds must be a number"},
        {head + std::string(70000, '#') + "\n", "more than 64 KiB"},
    };
    for (const auto &c : cases) {
        // Cut to 200 characters so that the case of 70000 does not flood a failure report.
        SCOPED_TRACE(c.file.substr(0, 200));
        std::istringstream in(c.file);
        try {
            readCharacteristic(in);
            // Reached only when the reader accepts the input.
            ADD_FAILURE() << "read";
        } catch (const CharacteristicError &e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message) << e.what();
        }
    }
}

TEST(Characteristic, AFileThatCannotBeReadIsNamed) {
    const velk::testing::TempDir dir;
    const std::string missing = dir.path() + "/none.osc";
    // The inner try checks the text, then rethrows so that EXPECT_THROW still sees the exception
    // and checks its type.
    EXPECT_THROW(
        try { readCharacteristicFile(missing); } catch (const CharacteristicError &e) {
            EXPECT_EQ(std::string(e.what()), missing + ": No such file or directory");
            throw;
        },
        CharacteristicError);
    const std::string bad = dir.path() + "/bad.osc";
    // The temporary stream is destroyed at the end of this statement, so the file is complete
    // before the read.
    std::ofstream(bad) << "hello\n";
    try {
        readCharacteristicFile(bad);
        ADD_FAILURE() << "read";
    } catch (const CharacteristicError &e) {
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // path comes before the reader's own message.
        EXPECT_EQ(std::string(e.what()).rfind(bad + ": line 1: not a characteristic", 0), 0u) << e.what();
    }
}

// A name with a line break is written on one line, so the file stays readable.
TEST(Characteristic, WritesANameOnOneLine) {
    Characteristic c = measuredOcxo();
    // Written as it stands, the second half would become a frequency_offset line of its own; the
    // break must turn into a space.
    c.name = "board\nfrequency_offset 1";
    std::stringstream file;
    writeCharacteristic(file, c);
    EXPECT_EQ(readCharacteristic(file).name, "board frequency_offset 1");
}

}  // namespace
